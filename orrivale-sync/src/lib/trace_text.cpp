/*
 * Delivers decoded text from memory or from a file in pieces, and hashes or collects those pieces.
 * Opening a text yields a reader; for a file it pulls raw bytes into one buffer, decodes what is
 * complete into a second and hands out parts of that. Bounds, positions and scan sizes count
 * decoded bytes, which can differ from the bytes on disk where the input is ill-formed. Both
 * whole-text loops run until the reader returns zero.
 */
#include "orrivale-sync/src/lib/trace_text.h"

#include "core/unicode.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orrivale_sync {

namespace {

constexpr size_t read_block = 1 << 20;

} // namespace

// Returns how many leading bytes can be decoded now without cutting a character whose rest may
// still come. Looks back over at most three bytes for a lead byte and stops before it, even if its
// character is already complete: for 61 C3 A9 the result is 1, and C3 A9 waits for the next block.
size_t lossy_utf8_boundary(std::string_view bytes)
{
    // Every byte that is not a continuation byte starts a unit of the decoder (a character, an
    // ill-formed subpart or a single byte), and no unit is longer than four bytes.
    for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        return c < 0x80 ? bytes.size() : bytes.size() - back;
    }
    // Three continuation bytes at the end either complete a four-byte character or are strays, so
    // nothing needs to wait.
    return bytes.size();
}

TraceText TraceText::file(std::filesystem::path path, std::string key)
{
    TraceText text;
    text.m_path = std::move(path);
    text.m_key = std::move(key);
    return text;
}

TraceText TraceText::bounded(uint64_t size) const
{
    TraceText text = *this;
    text.m_bound = size;
    return text;
}

orr::Result<TraceText::Reader> TraceText::open() const
{
    Reader reader;
    reader.m_bound = m_bound;
    if (!m_path) {
        reader.m_memory = m_bound && *m_bound < m_memory.size() ? m_memory.substr(0, *m_bound) : m_memory;
        reader.m_at_end = true;
        return reader;
    }
    reader.m_key = m_key;
    reader.m_fd = ::open(m_path->c_str(), O_RDONLY | O_CLOEXEC);
    if (reader.m_fd < 0)
        return reader.failure(errno);
    return reader;
}

// The descriptor is exchanged for -1 so that exactly one of the two readers closes it.
TraceText::Reader::Reader(Reader&& other) noexcept
    : m_memory(other.m_memory)
    , m_key(std::move(other.m_key))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_at_end(other.m_at_end)
    , m_bound(other.m_bound)
    , m_position(other.m_position)
    , m_raw(std::move(other.m_raw))
    , m_decoded(std::move(other.m_decoded))
    , m_decoded_at(other.m_decoded_at)
{
}

TraceText::Reader& TraceText::Reader::operator=(Reader&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_memory = other.m_memory;
        m_key = std::move(other.m_key);
        m_fd = std::exchange(other.m_fd, -1);
        m_at_end = other.m_at_end;
        m_bound = other.m_bound;
        m_position = other.m_position;
        m_raw = std::move(other.m_raw);
        m_decoded = std::move(other.m_decoded);
        m_decoded_at = other.m_decoded_at;
    }
    return *this;
}

TraceText::Reader::~Reader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

orr::Error TraceText::Reader::failure(int error) const
{
    return orr::Error(std::strerror(error)).with_context("could not read " + m_key);
}

// Reads one block of the file and decodes what of it can be decoded yet.
orr::Result<void> TraceText::Reader::fill()
{
    size_t kept = m_raw.size();
    m_raw.resize(kept + read_block);
    ssize_t got;
    do {
        got = ::read(m_fd, m_raw.data() + kept, read_block);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // Saved before the resize, since later calls may change errno.
        int error = errno;
        m_raw.resize(kept);
        return failure(error);
    }
    m_raw.resize(kept + static_cast<size_t>(got));
    if (got == 0)
        m_at_end = true;
    // Once the file has ended no more bytes can complete a character, so the held-back tail is
    // decoded as it is.
    size_t boundary = m_at_end ? m_raw.size() : lossy_utf8_boundary(m_raw);
    m_decoded.erase(0, m_decoded_at);
    m_decoded_at = 0;
    m_decoded += orr::decode_lossy(std::string_view(m_raw).substr(0, boundary));
    m_raw.erase(0, boundary);
    return {};
}

orr::Result<size_t> TraceText::Reader::read(std::string& out, size_t max)
{
    // The bound limits the total over all reads: with a bound of 100 and a position of 90, a
    // request for 64 becomes 10. At the bound it becomes 0, which reads as a normal end.
    if (m_bound)
        max = static_cast<size_t>(std::min<uint64_t>(max, *m_bound - std::min(*m_bound, m_position)));
    if (max == 0)
        return size_t { 0 };
    if (m_fd < 0) {
        std::string_view rest = m_memory.substr(static_cast<size_t>(m_position));
        size_t n = std::min(max, rest.size());
        out.append(rest.substr(0, n));
        m_position += n;
        return n;
    }
    // One fill may yield no decoded text, for instance when the file gives a lone lead byte that
    // is held back, so this repeats until there is text or the end.
    while (m_decoded.size() == m_decoded_at && !m_at_end)
        TRY(fill());
    size_t n = std::min(max, m_decoded.size() - m_decoded_at);
    if (n == 0) {
        // A position at the bound has already returned above, so an end here means the file is
        // shorter than promised.
        if (m_bound)
            return orr::Error("the file ended at byte " + std::to_string(m_position) + " of "
                + std::to_string(*m_bound)).with_context("could not read " + m_key);
        return size_t { 0 };
    }
    out.append(std::string_view(m_decoded).substr(m_decoded_at, n));
    m_decoded_at += n;
    m_position += n;
    return n;
}

orr::Result<TraceScan> scan_trace(const TraceText& text, std::optional<uint64_t> prefix)
{
    TraceText::Reader reader = TRY(text.open());
    orr::Sha256 hash;
    TraceScan scan;
    if (prefix && *prefix == 0)
        scan.prefix = TraceScan::Prefix { hash.snapshot().finish_hex(), true };
    std::string block;
    for (;;) {
        block.clear();
        // With a prefix of 1,500,000 the first read asks for 1,048,576 bytes and the second for at
        // most 451,424. A text shorter than the prefix leaves scan.prefix empty.
        size_t want = read_block;
        // A prefix to check ends a read, so that its digest can be taken there.
        if (prefix && !scan.prefix && *prefix - scan.size < want)
            want = static_cast<size_t>(*prefix - scan.size);
        size_t got = TRY(reader.read(block, want));
        if (got == 0)
            break;
        hash.update(block);
        scan.size += got;
        // The snapshot is finished in place of the running hash, which goes on to cover the whole
        // text.
        if (prefix && !scan.prefix && scan.size == *prefix)
            scan.prefix = TraceScan::Prefix { hash.snapshot().finish_hex(), block.back() == '\n' };
    }
    scan.digest = hash.finish_hex();
    return scan;
}

orr::Result<std::string> read_all(const TraceText& text)
{
    TraceText::Reader reader = TRY(text.open());
    std::string out;
    while (TRY(reader.read(out, read_block)) != 0) {
    }
    return out;
}

} // namespace orrivale_sync
