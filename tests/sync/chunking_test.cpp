// Chunk boundaries at MiB scale, conflict plans and incremental prefix digests.
#include "core/encoding.h"
#include "orrivale-sync/pass/chunking.h"

#include <gtest/gtest.h>

using namespace orrivale_sync;

namespace {

constexpr uint64_t M = chunk_window_bytes;

// `size` bytes of 'x' with newlines at the given offsets.
std::string text_with_newlines(uint64_t size, std::initializer_list<uint64_t> newlines)
{
    std::string text(size, 'x');
    for (uint64_t at : newlines)
        text[at] = '\n';
    return text;
}

} // namespace

TEST(ChunkEnds, BoundaryTable)
{
    struct Case {
        const char* name;
        std::string text;
        uint64_t start;
        std::vector<uint64_t> ends;
    } cases[] = {
        { "short without newline", "abc", 0, { 3 } },
        { "empty", "", 0, { 0 } },
        { "start at the end", "ab\n", 3, { 3 } },
        { "exactly the window", text_with_newlines(M, {}), 0, { M } },
        { "window plus one, newline is byte M", text_with_newlines(M + 1, { M - 1 }), 0, { M, M + 1 } },
        { "last newline in the window wins", text_with_newlines(2 * M, { 10, M - 100, M + 5 }), 0,
            { M - 99, M + 6, 2 * M } },
        { "no newline in the window runs on", text_with_newlines(M + 500, { M + 100 }), 0, { M + 101, M + 500 } },
        { "no newline at all", text_with_newlines(M + 500, {}), 0, { M + 500 } },
        { "first newline beyond is the last byte", text_with_newlines(M + 500, { M + 499 }), 0, { M + 500 } },
        { "from an append base", text_with_newlines(M + 200, { 99, M + 50 }), 100, { M + 51, M + 200 } },
        { "rest fits after a cut", text_with_newlines(M + 10, { 5 }), 0, { 6, M + 10 } },
        { "several windows", text_with_newlines(3 * M, { M - 1, 2 * M - 1, 3 * M - 1 }), 0, { M, 2 * M, 3 * M } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chunk_ends(c.text, c.start, M), c.ends);
    }
}

TEST(ChunkEnds, ALineFeedJustPastTheWindowIsNotACut)
{
    // A cut falls after a line feed, which no UTF-8 sequence holds, so a character is never split;
    // what the window's edge decides is which line feed: one at byte M would make a chunk of
    // M + 1 bytes, so the cut is at the line feed before it.
    EXPECT_EQ(chunk_ends(text_with_newlines(M + 100, { 1000, M }), 0, M), (std::vector<uint64_t> { 1001, M + 100 }));
    // One byte earlier, the line feed ends a chunk of exactly M bytes.
    EXPECT_EQ(chunk_ends(text_with_newlines(M + 100, { 1000, M - 1 }), 0, M), (std::vector<uint64_t> { M, M + 100 }));
}

TEST(ConflictResume, Table)
{
    const std::string text = "one\ntwo\nthree";
    const std::string prefix_fp = orr::sha256_hex("one\n");
    struct Case {
        const char* name;
        bool replace_from_scratch;
        std::optional<ConflictDetail> detail;
        ConflictPlan plan;
    } cases[] = {
        { "no detail", true, std::nullopt, PlanRestartRewrite {} },
        { "aligned prefix with its digest", false, ConflictDetail { 4, prefix_fp }, PlanResume { 4, prefix_fp } },
        { "not after a newline", false, ConflictDetail { 3, orr::sha256_hex("one") }, PlanRestartRewrite {} },
        { "digest differs", false, ConflictDetail { 4, orr::sha256_hex("two\n") }, PlanRestartRewrite {} },
        { "size zero, empty digest", true, ConflictDetail { 0, orr::sha256_hex("") },
            PlanResume { 0, orr::sha256_hex("") } },
        { "whole text is not newline-ended", false, ConflictDetail { 13, orr::sha256_hex(text) },
            PlanRestartRewrite {} },
        { "beyond the text after a replace", true, ConflictDetail { 14, "x" }, PlanTreatAsStored {} },
        { "beyond the text after an append", false, ConflictDetail { 14, "x" }, PlanRestartReplace {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(conflict_resume(text, c.replace_from_scratch, c.detail), c.plan);
    }
    EXPECT_EQ(conflict_resume("a\n", false, ConflictDetail { 2, orr::sha256_hex("a\n") }),
        (ConflictPlan { PlanResume { 2, orr::sha256_hex("a\n") } }));
}

TEST(TraceVersion, SixDigitsAfterThePoint)
{
    EXPECT_EQ(trace_version(1700000000.5, 42), "1700000000.500000:42");
    EXPECT_EQ(trace_version(0.0, 0), "0.000000:0");
    EXPECT_EQ(trace_version(1.0000004, 7), "1.000000:7");
    EXPECT_EQ(trace_version(1.0000006, 7), "1.000001:7");
}
