/*
 * Turns a source file into a Brotli stream kept in a cache directory and returns the sizes and
 * path that describe it. The file is read whole, its key selects the encoder settings, and the
 * stream's file name is built from the SHA-256 of the raw bytes plus those settings. Unchanged
 * content therefore reuses its stream, while new content or settings lead to a new name. Streams
 * are written under a temporary name and then renamed, so a reader never meets a half-written
 * entry.
 */
#include "compress.h"

#include <atomic>
#include <brotli/encode.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

#include "context/mime.h"
#include "core/encoding.h"

namespace orr::asset_pack {

namespace fs = std::filesystem;

namespace {

struct Settings {
    int quality;
    int window_bits;
    BrotliEncoderMode mode;
};

// The precompressed check comes first and wins over the MIME type: such data hardly shrinks again,
// so it gets the cheap quality 4.
Settings settings_for(std::string_view key)
{
    if (orr::context::is_precompressed_key(key))
        return { 4, 22, BROTLI_MODE_GENERIC };
    std::string_view mime = orr::context::mime_for_key(key);
    if (mime.starts_with("font/"))
        return { BROTLI_MAX_QUALITY, 24, BROTLI_MODE_FONT };
    if (mime.starts_with("text/") || mime == "application/json" || mime == "image/svg+xml" || mime == "application/xml")
        return { BROTLI_MAX_QUALITY, 24, BROTLI_MODE_TEXT };
    return { BROTLI_MAX_QUALITY, 24, BROTLI_MODE_GENERIC };
}

bool is_script(std::string_view key)
{
    return key.ends_with(".js") || key.ends_with(".mjs");
}

Result<std::string> read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error("cannot open " + path.string() + ": " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return Error("cannot read " + path.string());
    return bytes;
}

Result<std::string> compress(std::string_view raw, const Settings& settings)
{
    size_t capacity = BrotliEncoderMaxCompressedSize(raw.size());
    // Brotli returns 0 here when the bound does not fit in size_t.
    if (capacity == 0)
        return Error("file too large to compress");
    std::string out(capacity, '\0');
    // Passed in as the room available and overwritten with the bytes produced, which the resize
    // then cuts to.
    size_t size = capacity;
    if (!BrotliEncoderCompress(settings.quality, settings.window_bits, settings.mode, raw.size(),
            reinterpret_cast<const uint8_t*>(raw.data()), &size, reinterpret_cast<uint8_t*>(out.data())))
        return Error("Brotli compression failed");
    out.resize(size);
    return out;
}

Result<void> write_atomically(const fs::path& target, std::string_view bytes)
{
    // The process id separates concurrent runs and the counter separates threads within one, so no
    // two writers share a temporary file.
    static std::atomic<unsigned> counter { 0 };
    fs::path temporary = target;
    temporary += ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing before the check catches errors that surface only when buffered bytes are
        // flushed.
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return Error("cannot write " + temporary.string());
        }
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        return Error("cannot write " + target.string() + ": " + error.message());
    }
    return {};
}

} // namespace

Result<PackedFile> pack_file(const SourceFile& source, const fs::path& cache_dir)
{
    std::string raw = TRY(read_file(source.path));
    Settings settings = settings_for(source.key);
    Sha256Digest sha = sha256(raw);
    std::string_view digest(reinterpret_cast<const char*>(sha.data()), sha.size());

    // Every setting that affects the output is in the name: text at top quality ends in
    // "-q11-w24-m1.br".
    fs::path stream_path = cache_dir
        / (hex_lower(digest) + "-q" + std::to_string(settings.quality) + "-w" + std::to_string(settings.window_bits)
            + "-m" + std::to_string(static_cast<int>(settings.mode)) + ".br");

    std::error_code error;
    uint64_t compressed_len = fs::file_size(stream_path, error);
    // Even empty input compresses to at least one byte, so a zero-length entry is no valid stream
    // and is rebuilt.
    if (error || compressed_len == 0) {
        std::string stream = TRY(compress(raw, settings).context("compress " + source.key));
        TRY(write_atomically(stream_path, stream));
        compressed_len = stream.size();
    }

    PackedFile packed { source.key, raw.size(), compressed_len, stream_path, std::nullopt };
    // Uses the raw 32-byte digest of the uncompressed script, not its hex form, as a
    // Content-Security-Policy hash source requires.
    if (is_script(source.key))
        packed.script_hash = "'sha256-" + base64_encode(digest) + "'";
    return packed;
}

} // namespace orr::asset_pack
