/*
 * Cuts a text into chunks that end at line feeds where possible, and plans how to go on when the
 * service reports a different state. A chunk reader is opened at an offset, hashes its way there
 * or takes a given hash, and then yields consecutive chunks. Each fingerprint covers the text from
 * its first byte through the chunk's end, so chunks must be hashed in order and once each. The
 * conflict plan uses the same prefix digest to decide whether sending can resume where the service
 * stands.
 */
#include "orrivale-sync/pass/chunking.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace orrivale_sync {

namespace {

constexpr size_t read_block = 1 << 20;

// Where the chunk from `start` ends, from `buffered`: the text from `start` on as far as it has
// been read (the whole text is `length` bytes). None when more must be read first. `searched`
// carries how far an earlier call for the same chunk looked for a line feed (0 at first).
std::optional<uint64_t> chunk_end(
    std::string_view buffered, uint64_t start, uint64_t length, uint64_t max, size_t& searched)
{
    // Unsigned, so start must not exceed length.
    const uint64_t remaining = length - start;
    if (buffered.size() < std::min(max, remaining))
        return std::nullopt;
    // A rest that fits is taken whole, with or without a final line feed.
    if (remaining <= max)
        return length;
    // Looks for the last line feed in the window: with start 100, max 10 and line feeds at offsets
    // 3 and 7, the chunk ends at 108. If there is none, the search goes forward from the window's
    // end, so a long line gives a chunk larger than max.
    if (searched == 0) {
        size_t last = buffered.substr(0, max).rfind('\n');
        if (last != std::string_view::npos)
            return start + last + 1;
        searched = max;
    }
    // No line feed in the window: the chunk runs on to the next one, or to the end.
    size_t next = buffered.find('\n', searched);
    if (next != std::string_view::npos)
        return start + next + 1;
    // These bytes hold no line feed, so a later call with a longer buffer begins after them.
    searched = buffered.size();
    if (buffered.size() == remaining)
        return length;
    return std::nullopt;
}

} // namespace

std::vector<uint64_t> chunk_ends(std::string_view text, uint64_t start, uint64_t max)
{
    std::vector<uint64_t> ends;
    // Runs at least once, so an empty text gives the single end 0. For "aa\nbb\ncc" with max 5 the
    // ends are 3 and 8.
    do {
        size_t searched = 0;
        // The whole rest of the text is passed, so an end is always found.
        start = *chunk_end(text.substr(start), start, text.size(), max, searched);
        ends.push_back(start);
    } while (start < text.size());
    return ends;
}

orr::Result<ChunkReader> ChunkReader::open(const TraceText& text, uint64_t start, const orr::Sha256* hash_through_start)
{
    std::optional<uint64_t> length = text.bound();
    if (!length)
        return orr::Error("the text to cut has no known size");
    // Later steps subtract the start from the length, which would wrap if the start lay beyond it.
    if (start > *length)
        return orr::Error(
            "offset " + std::to_string(start) + " is beyond the text's " + std::to_string(*length) + " bytes");
    ChunkReader chunks(TRY(text.open()), *length);
    while (chunks.m_start < start) {
        std::string_view block
            = TRY(chunks.m_reader.next(static_cast<size_t>(std::min<uint64_t>(read_block, start - chunks.m_start))));
        if (block.empty())
            return orr::Error(
                "the text ended at byte " + std::to_string(chunks.m_start) + " of " + std::to_string(*length));
        // A given hash must cover exactly the first `start` bytes. The bytes are still read in
        // that case, to move the reader forward and to see whether the last one ends a line.
        if (!hash_through_start)
            chunks.m_hash.update(block);
        chunks.m_start += block.size();
        chunks.m_start_ends_a_line = block.back() == '\n';
    }
    if (hash_through_start)
        chunks.m_hash = *hash_through_start;
    return chunks;
}

orr::Result<void> ChunkReader::read_more(size_t bytes)
{
    // One read may give fewer bytes than asked for, so this repeats until all have arrived; an
    // early end is an error.
    while (bytes > 0) {
        size_t got = TRY(m_reader.read(m_buffer, bytes));
        if (got == 0)
            return orr::Error(
                "the text ended at byte " + std::to_string(m_reader.position()) + " of " + std::to_string(m_length));
        bytes -= got;
    }
    return {};
}

orr::Result<ChunkReader::Chunk> ChunkReader::next(uint64_t max)
{
    Chunk chunk = TRY(next_unhashed(max));
    chunk.fingerprint = fingerprint(chunk.text);
    return chunk;
}

std::string ChunkReader::fingerprint(std::string_view chunk_text)
{
    // Advances the running hash, so a second call for the same chunk would spoil this and all
    // later fingerprints.
    m_hash.update(chunk_text);
    return m_hash.snapshot().finish_hex();
}

orr::Result<ChunkReader::Chunk> ChunkReader::next_unhashed(uint64_t max)
{
    // A text in memory is cut where it lies: no buffer, no copy.
    if (auto unread = m_reader.unread_memory(); unread && unread->size() == m_length - m_start) {
        size_t searched = 0;
        uint64_t end = *chunk_end(*unread, m_start, m_length, max, searched);
        Chunk chunk;
        chunk.text = TRY(m_reader.next(static_cast<size_t>(end - m_start)));
        return finish_chunk(std::move(chunk), end);
    }
    // The last chunk is a view into the buffer, so its bytes are dropped only now; each call
    // thereby ends the life of the view returned before.
    if (m_consumed > 0) {
        m_buffer.erase(0, m_consumed);
        m_consumed = 0;
    }
    // A window and a read block, so that the buffer is not copied as it fills.
    m_buffer.reserve(static_cast<size_t>(std::min(max, m_length - m_start)) + read_block);
    size_t searched = 0;
    std::optional<uint64_t> end;
    while (!(end = chunk_end(m_buffer, m_start, m_length, max, searched))) {
        uint64_t unread = m_length - m_start - m_buffer.size();
        uint64_t window = std::min(max, m_length - m_start);
        // Fills the window first and then goes block by block. With max 1,000,000, 3,000,000 bytes
        // left and no line feed, the reads ask for 1,000,000, then 1,048,576, then the last
        // 951,424.
        uint64_t wanted = m_buffer.size() < window ? window - m_buffer.size() : read_block;
        TRY(read_more(static_cast<size_t>(std::min(wanted, unread))));
    }
    Chunk chunk;
    chunk.text = std::string_view(m_buffer).substr(0, static_cast<size_t>(*end - m_start));
    m_consumed = chunk.text.size();
    return finish_chunk(std::move(chunk), *end);
}

ChunkReader::Chunk ChunkReader::finish_chunk(Chunk chunk, uint64_t end)
{
    chunk.end = end;
    m_start_ends_a_line = chunk.text.empty() || chunk.text.back() == '\n';
    m_start = end;
    return chunk;
}

namespace {

// `prefix_holds(size, fingerprint)`: whether the text's first `size` bytes end a line (or are
// none) and have that digest.
template <typename PrefixHolds>
ConflictPlan plan_after_conflict(
    uint64_t length, bool replace_from_scratch, std::optional<ConflictDetail> detail, PrefixHolds prefix_holds)
{
    if (!detail)
        return PlanRestartRewrite {};
    // Checked before the prefix, which cannot be taken beyond the text's end. With 500 bytes here
    // and 800 expected, the text counts as stored if this was already a replacement from scratch;
    // otherwise a replacement is started.
    if (detail->expected_size > length) {
        if (replace_from_scratch)
            return PlanTreatAsStored {};
        return PlanRestartReplace {};
    }
    if (prefix_holds(detail->expected_size, detail->expected_fingerprint))
        return PlanResume { detail->expected_size, std::move(detail->expected_fingerprint) };
    return PlanRestartRewrite {};
}

} // namespace

orr::Result<ConflictPlan> conflict_resume(
    const TraceText& text, bool replace_from_scratch, std::optional<ConflictDetail> detail)
{
    // The callback can only answer yes or no, so a read error is kept here and returned in place
    // of the plan made from that false.
    std::optional<orr::Error> failure;
    ConflictPlan plan = plan_after_conflict(text.bound().value_or(0), replace_from_scratch, std::move(detail),
        [&](uint64_t size, const std::string& fingerprint) {
            auto prefix = ChunkReader::open(text, size);
            if (prefix.is_error()) {
                failure = prefix.error();
                return false;
            }
            return prefix.value().start_ends_a_line() && prefix.value().start_fingerprint() == fingerprint;
        });
    if (failure)
        return *failure;
    return plan;
}

ConflictPlan conflict_resume(std::string_view text, bool replace_from_scratch, std::optional<ConflictDetail> detail)
{
    return plan_after_conflict(
        text.size(), replace_from_scratch, std::move(detail), [&](uint64_t size, const std::string& fingerprint) {
            // The test for zero comes first because there is no byte before the start to look at.
            return (size == 0 || text[size - 1] == '\n') && orr::sha256_hex(text.substr(0, size)) == fingerprint;
        });
}

std::string trace_version(double mtime, uint64_t size)
{
    char buffer[128];
    // Fixed notation with six decimals, independent of the locale: 1700000000.5 and 42 give
    // "1700000000.500000:42". A number too long for the buffer leaves the part before the colon
    // empty.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, mtime, std::chars_format::fixed, 6);
    std::string out(buffer, ec == std::errc() ? end : buffer);
    out += ':';
    out += std::to_string(size);
    return out;
}

} // namespace orrivale_sync
