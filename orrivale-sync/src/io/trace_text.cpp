/*
 * Reads a trace, from memory or from a file, piece by piece, and computes its size and SHA-256
 * digests. open() gives a Reader, whose next() hands out views and calls fill() when the ready
 * text is used up. A file's ill-formed UTF-8 is decoded lossily, so positions, bounds and sizes
 * count bytes of the decoded text. A view into a file's text holds only until the next call,
 * because the buffers are reused.
 */
#include "orrivale-sync/io/trace_text.h"

#include "core/unicode.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orrivale_sync {

namespace {

constexpr size_t read_block = 1 << 20;

} // namespace

size_t lossy_utf8_boundary(std::string_view bytes)
{
    // Every byte that is not a continuation byte starts a unit of the decoder (a character, an
    // ill-formed subpart or a single byte), and no unit is longer than four bytes.
    for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        // ASCII is complete by itself. Any other byte found here is held back with what follows
        // it, even if the character is whole: of 61 E2 82, the last two bytes wait.
        return c < 0x80 ? bytes.size() : bytes.size() - back;
    }
    // Three continuation bytes in a row finish a four-byte character or are strays; later bytes
    // change neither.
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
    reader.m_file.fd = ::open(m_path->c_str(), O_RDONLY | O_CLOEXEC);
    if (reader.m_file.fd < 0)
        return reader.failure(errno);
    return reader;
}

TraceText::Reader::File& TraceText::Reader::File::operator=(File&& other) noexcept
{
    if (this != &other) {
        // The old descriptor is closed before it is replaced, and the source is left with -1 so
        // that only one object closes the new one.
        if (fd >= 0)
            ::close(fd);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

TraceText::Reader::File::~File()
{
    if (fd >= 0)
        ::close(fd);
}

orr::Error TraceText::Reader::failure(int error) const
{
    return orr::Error(std::strerror(error)).with_context("could not read " + m_key);
}

// Reads one block of the file; what of it can be decoded yet becomes the ready text.
orr::Result<void> TraceText::Reader::fill()
{
    // Call only when the ready text is used up: the held-back bytes move to the front and
    // overwrite it.
    size_t kept = m_raw_size - m_raw_used;
    std::memmove(m_raw.data(), m_raw.data() + m_raw_used, kept);
    m_raw_used = 0;
    // Grown once; later reads go into the same room without clearing it first.
    if (m_raw.size() < kept + read_block)
        m_raw.resize(kept + read_block);
    ssize_t got;
    do {
        got = ::read(m_file.fd, m_raw.data() + kept, read_block);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        int error = errno;
        // Keeps the held-back bytes in place, so the state stays consistent after a failed read.
        m_raw_size = kept;
        return failure(error);
    }
    m_raw_size = kept + static_cast<size_t>(got);
    if (got == 0)
        m_at_end = true;
    std::string_view raw = std::string_view(m_raw).substr(0, m_raw_size);
    // At the end of the file nothing can complete the tail any more, so it is decoded as it is.
    size_t boundary = m_at_end ? raw.size() : lossy_utf8_boundary(raw);
    std::string_view block = raw.substr(0, boundary);
    m_raw_used = boundary;
    // A valid block is served straight from the raw buffer, without a copy.
    m_ready_decoded = !orr::is_valid_utf8(block);
    if (m_ready_decoded)
        m_decoded = orr::decode_lossy(block);
    m_ready_at = 0;
    m_ready_end = m_ready_decoded ? m_decoded.size() : boundary;
    return {};
}

orr::Result<std::string_view> TraceText::Reader::next(size_t max)
{
    // With a bound of 100 at position 90, a max of 64 becomes 10. The inner min keeps the
    // subtraction from wrapping below zero.
    if (m_bound)
        max = static_cast<size_t>(std::min<uint64_t>(max, *m_bound - std::min(*m_bound, m_position)));
    if (max == 0)
        return std::string_view();
    std::string_view out;
    if (m_file.fd < 0) {
        out = m_memory.substr(static_cast<size_t>(m_position), max);
    } else {
        // A short read may bring only bytes that are held back, so one fill may not be enough.
        while (m_ready_at == m_ready_end && !m_at_end)
            TRY(fill());
        size_t n = std::min(max, m_ready_end - m_ready_at);
        // The cut may fall inside a character; only the joined pieces are whole text.
        out = std::string_view(m_ready_decoded ? m_decoded : m_raw).substr(m_ready_at, n);
        m_ready_at += n;
        if (out.empty() && m_bound)
            return orr::Error(
                "the file ended at byte " + std::to_string(m_position) + " of " + std::to_string(*m_bound))
                .with_context("could not read " + m_key);
    }
    m_position += out.size();
    return out;
}

orr::Result<size_t> TraceText::Reader::read(std::string& out, size_t max)
{
    std::string_view text = TRY(next(max));
    out.append(text);
    return text.size();
}

orr::Result<TraceScan> scan_trace(const TraceText& text, std::optional<uint64_t> prefix, ScanDigest digest)
{
    TraceText::Reader reader = TRY(text.open());
    orr::Sha256 hash;
    TraceScan scan;
    // An empty prefix is complete before the first read and counts as ending a line.
    if (prefix && *prefix == 0)
        scan.prefix = TraceScan::Prefix { hash.snapshot().finish_hex(), true, hash.snapshot() };
    for (;;) {
        size_t want = read_block;
        // A prefix to check ends a read, so that its digest can be taken there.
        if (prefix && !scan.prefix && *prefix - scan.size < want)
            want = static_cast<size_t>(*prefix - scan.size);
        std::string_view block = TRY(reader.next(want));
        if (block.empty())
            break;
        // Past the prefix, a size-only scan just counts.
        if (digest == ScanDigest::Whole || (prefix && !scan.prefix))
            hash.update(block);
        scan.size += block.size();
        // Snapshots let the running hash go on to the whole digest. A text shorter than the prefix
        // never gets here, and scan.prefix stays empty.
        if (prefix && !scan.prefix && scan.size == *prefix)
            scan.prefix = TraceScan::Prefix { hash.snapshot().finish_hex(), block.back() == '\n', hash.snapshot() };
    }
    if (digest == ScanDigest::Whole)
        scan.digest = hash.finish_hex();
    return scan;
}

orr::Result<std::string> read_all(const TraceText& text)
{
    TraceText::Reader reader = TRY(text.open());
    std::string out;
    while (TRY(reader.read(out, read_block)) != 0) { }
    return out;
}

} // namespace orrivale_sync
