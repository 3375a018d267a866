// Cutting a transcript into upload chunks, the digests of its prefixes, and what to do after a
// conflict answer, over byte offsets into the text. The text is read one chunk at a time
// (trace_text.h), so a transcript of any size is never held whole.
#pragma once

#include "core/encoding.h"
#include "core/result.h"
#include "orrivale-sync/io/trace_text.h"
#include "orrivale-sync/service/upload_answer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orrivale_sync {

inline constexpr uint64_t chunk_window_bytes = 8'388'608;

// The end offsets of the chunks from `start` to the end of `text`, increasing, never empty, the
// last one the text's length. Each chunk but the last ends just after a newline and holds at most
// `max` bytes, unless its window holds no newline: then it runs on to the next newline (or the
// end). The rest becomes the last chunk once it is at most `max` bytes long.
std::vector<uint64_t> chunk_ends(std::string_view text, uint64_t start, uint64_t max);

// The chunks of a bounded text (see chunk_ends) read one at a time from an offset, each with the
// digest of the text from byte 0 through its end. Holds one chunk and one read block.
class ChunkReader {
public:
    // A reader at `start`: the text before it is read and hashed on the way, or, given the hash
    // through `start` (from a scan that just read it), only read. Errors: the text cannot be
    // read, or ends before its bound.
    static orr::Result<ChunkReader> open(
        const TraceText& text, uint64_t start, const orr::Sha256* hash_through_start = nullptr);

    uint64_t start() const { return m_start; }
    uint64_t length() const { return m_length; }
    bool at_end() const { return m_start == m_length; }
    // Whether the text before start() is empty or ends in a line feed, and its digest.
    bool start_ends_a_line() const { return m_start_ends_a_line; }
    std::string start_fingerprint() const { return m_hash.snapshot().finish_hex(); }

    struct Chunk {
        std::string_view text; // valid until the next call
        uint64_t end = 0;
        std::string fingerprint;
    };
    // The chunk from start() on, which then moves to its end. Not at_end().
    orr::Result<Chunk> next(uint64_t max = chunk_window_bytes);
    // The same without its fingerprint, so that the digest can be taken on another thread while
    // the chunk is worked on: fingerprint() must take it before the next call.
    orr::Result<Chunk> next_unhashed(uint64_t max = chunk_window_bytes);
    // The digest of the text through the end of the chunk next_unhashed() just gave.
    std::string fingerprint(std::string_view chunk_text);

private:
    explicit ChunkReader(TraceText::Reader reader, uint64_t length)
        : m_reader(std::move(reader))
        , m_length(length)
    {
    }
    orr::Result<void> read_more(size_t bytes);
    // The chunk's end and the reader's move to its end.
    Chunk finish_chunk(Chunk chunk, uint64_t end);

    TraceText::Reader m_reader;
    uint64_t m_length;
    uint64_t m_start = 0;
    bool m_start_ends_a_line = true;
    orr::Sha256 m_hash;
    std::string m_buffer; // text[m_start, m_start + m_buffer.size()) after m_consumed bytes
    size_t m_consumed = 0;
};

struct PlanResume {
    uint64_t size = 0;
    std::string fingerprint;
    bool operator==(const PlanResume&) const = default;
};
struct PlanRestartReplace {
    bool operator==(const PlanRestartReplace&) const = default;
};
struct PlanRestartRewrite {
    bool operator==(const PlanRestartRewrite&) const = default;
};
struct PlanTreatAsStored {
    bool operator==(const PlanTreatAsStored&) const = default;
};
using ConflictPlan = std::variant<PlanResume, PlanRestartReplace, PlanRestartRewrite, PlanTreatAsStored>;

// `replace_from_scratch`: the refused chunk was sent as "replace" (no base, not rewriting). The
// prefix the service names is read again from byte 0 to check its digest.
orr::Result<ConflictPlan> conflict_resume(
    const TraceText& text, bool replace_from_scratch, std::optional<ConflictDetail> detail);
ConflictPlan conflict_resume(std::string_view text, bool replace_from_scratch, std::optional<ConflictDetail> detail);

// "{mtime:.6}:{size}": the version text of a transcript.
std::string trace_version(double mtime, uint64_t size);

} // namespace orrivale_sync
