#include "context/asset_resolver.h"

#include <algorithm>
#include <array>
#include <brotli/decode.h>
#include <memory>

#include "context/mime.h"
#include "core/unicode.h"

namespace orr::context {

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decoding as the URL standard does it: "%" followed by two hex digits is one byte,
// anything else stays literal. The bytes are then read as UTF-8 with U+FFFD for what is not.
std::string percent_decode_lossy(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return orr::decode_lossy(bytes);
}

std::string to_lookup_path(std::string_view request_path)
{
    if (request_path.ends_with('/'))
        request_path.remove_suffix(1);
    std::string decoded = percent_decode_lossy(request_path);
    if (decoded.empty())
        return "index.html";
    if (decoded.front() == '/')
        decoded.erase(0, 1);
    return decoded;
}

// Output room before the stream has shown how much it holds.
constexpr size_t kFirstOutputBytes = 64 * 1024;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

} // namespace

Result<std::string> decompress_entry(const AssetTable& table, const AssetEntry& entry)
{
    std::span<const uint8_t> input = table.compressed_bytes(entry);
    if (input.empty() || input.size() != entry.compressed_len)
        return Error("asset entry lies outside the table");
    if (entry.raw_len > std::string().max_size())
        return Error("asset entry is too large");

    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder)
        return Error("out of memory for the Brotli decoder");

    // The recorded size is only trusted as a limit: the output grows with what the stream really
    // decodes to, so a corrupt record of 2^40 bytes costs no more than its stream holds.
    const size_t limit = static_cast<size_t>(entry.raw_len);
    std::string output;
    output.resize(std::min(limit, kFirstOutputBytes + input.size() * 8));
    size_t produced = 0;
    uint8_t spare = 0;
    size_t available_in = input.size();
    const uint8_t* next_in = input.data();
    for (;;) {
        size_t available_out = output.size() - produced;
        uint8_t* next_out = available_out == 0 ? &spare : reinterpret_cast<uint8_t*>(output.data()) + produced;
        BrotliDecoderResult result
            = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        produced = output.size() - available_out;
        if (result == BROTLI_DECODER_RESULT_SUCCESS)
            break;
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            if (output.size() == limit)
                return Error("asset entry decodes to more than its recorded size");
            output.resize(std::min(limit, std::max(output.size() * 2, kFirstOutputBytes)));
            continue;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
            return Error("asset entry is truncated");
        return Error(std::string("asset entry does not decode: ")
            + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
    if (produced != limit)
        return Error("asset entry decodes to less than its recorded size");
    if (available_in != 0)
        return Error("asset entry has bytes after its stream");
    return output;
}

Result<ResolvedAsset> resolve(const AssetTable& table, std::string_view request_path)
{
    std::string path = to_lookup_path(request_path);
    const std::array<std::string, 4> candidates = {
        "/" + path,
        "/" + path + ".html",
        "/" + path + "/index.html",
        "/index.html",
    };
    for (const auto& key : candidates) {
        const AssetEntry* entry = table.find(key);
        if (!entry)
            continue;
        auto bytes = decompress_entry(table, *entry);
        if (bytes.is_error())
            continue;
        std::string_view mime = entry->mime.empty() ? mime_for_key(key) : entry->mime;
        return ResolvedAsset { key, bytes.release_value(), mime };
    }
    return Error("Asset `index.html` not found");
}

bool allows_any_origin(std::string_view served_key)
{
    return served_key.starts_with("/vendor/");
}

bool refuses_framing(std::string_view served_key)
{
    return served_key == "/connect.html";
}

} // namespace orr::context
