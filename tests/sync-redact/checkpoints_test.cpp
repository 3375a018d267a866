/*
 * Tests how trace checkpoints are written as JSON, read back, kept per device, and used to decide
 * when to retry and where an append may start. The file tests drive one TraceCheckpoints object
 * through load, change and persist, then compare the bytes on disk. The retry tests pass the clock
 * in as a number, so no test waits. Tests that touch the disk use differently named scratch
 * folders, so emptying one does not disturb another.
 */
#include "orrivale-sync/pass/checkpoints.h"

#include "core/encoding.h"
#include "core/log.h"
#include "orrivale-sync/redact/redact.h"

#include "test_scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace orrivale_sync;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps line feeds and other bytes exactly as given; the stream closes on return, so
// the file is complete before the code under test opens it.
void write(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Has the length of a SHA-256 digest in hex. The append test also uses it as a well-formed digest
// that does not match the empty prefix.
const std::string kFp = std::string(64, 'a');

} // namespace

// Pins the exact member order and spelling of the three checkpoint forms, then checks that a mixed
// map survives a round trip.
TEST(TraceCheckpoints, JsonForms)
{
    EXPECT_EQ(checkpoint_json(CurrentCheckpoint { "1.500000:10", 10, kFp }),
        "{\"version\":\"1.500000:10\",\"source_size\":10,\"source_fingerprint\":\"" + kFp + "\"}");
    // Absent accepted members are written as null and not left out, and quotes inside the reason
    // are escaped.
    EXPECT_EQ(checkpoint_json(FailedCheckpoint { "2.000000:5", 413, "too \"big\"", std::nullopt, std::nullopt }),
        "{\"failed_version\":\"2.000000:5\",\"status\":413,\"reason\":\"too \\\"big\\\"\",\"accepted_size\":null,"
        "\"accepted_fingerprint\":null}");
    EXPECT_EQ(checkpoint_json(FailedCheckpoint { "v", 400, "r", 7, "fp" }),
        "{\"failed_version\":\"v\",\"status\":400,\"reason\":\"r\",\"accepted_size\":7,\"accepted_fingerprint\":"
        "\"fp\"}");
    EXPECT_EQ(checkpoint_json(LegacyCheckpoint { "3.000000:1" }), "\"3.000000:1\"");
    EXPECT_EQ(serialize_trace_versions({}), "{}");

    // The failed entry has an accepted size but no fingerprint, so the round trip also requires
    // the reader to take a written null as an absent value.
    CheckpointMap all = { { "/a.jsonl", CurrentCheckpoint { "v", 1, "f" } },
        { "db#s1", FailedCheckpoint { "v", 500, "r", 3, std::nullopt } }, { "/b.jsonl", LegacyCheckpoint { "w" } } };
    EXPECT_EQ(parse_trace_versions(serialize_trace_versions(all)), all);
}

// Table of whole file texts and the map each must give. A result of nullopt means the whole file
// is refused, which differs from the empty map that an empty object gives.
TEST(TraceCheckpoints, ReadingTriesCurrentThenFailedThenLegacy)
{
    struct Case {
        std::string name;
        std::string text;
        std::optional<CheckpointMap> expected;
    };
    // The forms are tried in order, so an entry with the members of both counts as current.
    // Unknown members are skipped, even with repeated names inside them, but a repeated known
    // member spoils the entry. One unfit entry refuses the file although a later duplicate key
    // would replace it. Sizes must be non-negative integers, so 1.0 is refused too. The NUL case
    // passes its length of 14, since the text would otherwise end at the NUL and look valid.
    const std::vector<Case> cases = {
        { "empty object", " {} \n", CheckpointMap {} },
        { "both variants read as current",
            "{\"k\":{\"version\":\"v\",\"source_size\":4,\"source_fingerprint\":\"f\",\"failed_version\":\"x\"}}",
            CheckpointMap { { "k", CurrentCheckpoint { "v", 4, "f" } } } },
        { "failed without accepted members", "{\"k\":{\"failed_version\":\"v\",\"status\":409,\"reason\":\"r\"}}",
            CheckpointMap { { "k", FailedCheckpoint { "v", 409, "r", std::nullopt, std::nullopt } } } },
        { "failed with only a size",
            "{\"k\":{\"failed_version\":\"v\",\"status\":0,\"reason\":\"r\",\"accepted_size\":9}}",
            CheckpointMap { { "k", FailedCheckpoint { "v", 0, "r", 9, std::nullopt } } } },
        { "extra members are ignored",
            "{\"k\":{\"version\":\"v\",\"source_size\":1,\"source_fingerprint\":\"f\",\"x\":{\"y\":[1,{\"z\":1,\"z\":2}"
            "]}}}",
            CheckpointMap { { "k", CurrentCheckpoint { "v", 1, "f" } } } },
        { "the later of two equal keys wins", "{\"k\":\"a\",\"k\":\"b\"}",
            CheckpointMap { { "k", LegacyCheckpoint { "b" } } } },
        { "status 70000 fits nothing", "{\"k\":{\"failed_version\":\"v\",\"status\":70000,\"reason\":\"r\"}}",
            std::nullopt },
        { "negative size fits nothing", "{\"k\":{\"version\":\"v\",\"source_size\":-1,\"source_fingerprint\":\"f\"}}",
            std::nullopt },
        { "fractional size fits nothing",
            "{\"k\":{\"version\":\"v\",\"source_size\":1.0,\"source_fingerprint\":\"f\"}}", std::nullopt },
        { "a repeated member makes an entry unfit",
            "{\"k\":{\"version\":\"v\",\"version\":\"w\",\"source_size\":1,\"source_fingerprint\":\"f\"}}",
            std::nullopt },
        { "an unfit entry fails the file even if replaced later", "{\"k\":5,\"k\":\"ok\"}", std::nullopt },
        { "accepted size of the wrong kind",
            "{\"k\":{\"failed_version\":\"v\",\"status\":1,\"reason\":\"r\",\"accepted_size\":\"9\"}}", std::nullopt },
        { "null entry", "{\"k\":null}", std::nullopt },
        { "array entry", "{\"k\":[\"v\"]}", std::nullopt },
        { "text after the object", "{}x", std::nullopt },
        // The rule of every reader: nothing outside the value but white space.
        { "byte order mark in front", "\xEF\xBB\xBF{\"k\":\"v\"}", std::nullopt },
        { "junk after a NUL byte", std::string("{\"k\":\"v\"}\0junk", 14), std::nullopt },
        { "not an object", "[]", std::nullopt },
        { "empty file", "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_trace_versions(c.text), c.expected);
    }
}

// The device id becomes part of a file name, so an id with a slash or a NUL byte gives no name at
// all. The explicit length of 3 keeps the NUL inside the string.
TEST(TraceCheckpoints, FileNamesPerDevice)
{
    EXPECT_EQ(trace_versions_file_name("dev-1"), "local-integration-trace-versions-dev-1.json");
    EXPECT_EQ(trace_versions_file_name("a/b"), std::nullopt);
    EXPECT_EQ(trace_versions_file_name(std::string("a\0b", 3)), std::nullopt);
}

// Follows one object through devices A, B, C and back to A to show when the file is read and when
// the state in memory is dropped.
TEST(TraceCheckpoints, LoadOncePerDeviceAndSwitchDevices)
{
    fs::path dir = orr::testing::fresh_scratch("switch");
    write(dir / "local-integration-trace-versions-A.json", "{\"k\":\"va\"}");
    TraceCheckpoints state(dir);
    state.load_trace_versions("A");
    EXPECT_EQ(state.checkpoint("k"), TraceCheckpoint(LegacyCheckpoint { "va" }));
    // Adds a retry entry and an uploaded image next to the checkpoint, so the switch to B can be
    // seen to clear more than the checkpoints.
    state.note_transient_failure("k", 100.0);
    state.note_image_uploaded("claude_code/s/abc");

    // The same id again does not reread the file.
    write(dir / "local-integration-trace-versions-A.json", "{\"k\":\"changed\"}");
    // The file on disk now differs from memory, so the old value and the surviving backoff prove
    // that this call did nothing.
    state.load_trace_versions("A");
    EXPECT_EQ(state.checkpoint("k"), TraceCheckpoint(LegacyCheckpoint { "va" }));
    EXPECT_TRUE(state.backoff("k"));

    // Another id without a file empties all three maps.
    state.load_trace_versions("B");
    EXPECT_EQ(state.checkpoint("k"), std::nullopt);
    EXPECT_EQ(state.backoff("k"), std::nullopt);
    EXPECT_FALSE(state.image_uploaded("claude_code/s/abc"));
    EXPECT_EQ(state.loaded_device_id(), "B");

    // An invalid file leaves the checkpoints empty and the first persist replaces it.
    write(dir / "local-integration-trace-versions-C.json", "{\"k\":");
    state.load_trace_versions("C");
    EXPECT_TRUE(state.all_checkpoints().empty());
    // Size 0 goes with the digest of the empty string, the pair that the append rule accepts for
    // an empty prefix.
    state.set_checkpoint("x", CurrentCheckpoint { "v", 0, orr::sha256_hex("") });
    state.persist_trace_versions("C");
    EXPECT_EQ(read(dir / "local-integration-trace-versions-C.json"),
        "{\"x\":{\"version\":\"v\",\"source_size\":0,\"source_fingerprint\":\"" + orr::sha256_hex("") + "\"}}");

    // Back to A reads its file anew.
    state.load_trace_versions("A");
    // The value comes from the edit made while A was loaded. It also shows that switching away did
    // not write the old map over the file.
    EXPECT_EQ(state.checkpoint("k"), TraceCheckpoint(LegacyCheckpoint { "changed" }));
}

// Checks that a persist replaces the file completely or leaves it alone, and that failures are
// logged and not thrown.
TEST(TraceCheckpoints, PersistIsAtomicAndLogsFailures)
{
    fs::path dir = orr::testing::fresh_scratch("persist");
    // The data folder does not exist yet; the first persist has to create it.
    TraceCheckpoints state(dir / "data");
    state.load_trace_versions("D");
    state.set_checkpoint("a", LegacyCheckpoint { "1" });
    state.persist_trace_versions("D");
    fs::path file = dir / "data" / "local-integration-trace-versions-D.json";
    EXPECT_EQ(read(file), "{\"a\":\"1\"}");

    // A crash between the temporary file and the rename leaves the old file whole.
    state.set_checkpoint("b", LegacyCheckpoint { "2" });
    // The hook runs just before the rename, and its error makes persist stop there with the new
    // content not yet in place.
    state.set_before_rename([](const fs::path&) -> orr::Result<void> { return orr::Error("simulated crash"); });
    {
        orr::ScopedLogCapture log;
        state.persist_trace_versions("D");
        EXPECT_TRUE(log.contains("[LocalIntegrations] could not persist trace versions: simulated crash"));
    }
    EXPECT_EQ(read(file), "{\"a\":\"1\"}");
    // An empty hook restores normal persisting. The entry "b" stayed in memory through the
    // failure, so the next persist writes it without being set again.
    state.set_before_rename({});
    state.persist_trace_versions("D");
    EXPECT_EQ(read(file), "{\"a\":\"1\",\"b\":\"2\"}");

    // A device id that names no file: nothing is read or written, the map still works.
    state.load_trace_versions("x/y");
    state.set_checkpoint("c", LegacyCheckpoint { "3" });
    state.persist_trace_versions("x/y");
    EXPECT_EQ(state.checkpoint("c"), TraceCheckpoint(LegacyCheckpoint { "3" }));
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        files += entry.is_regular_file();
    // Only the file of device D remains: no temporary file is left behind, and the id with a slash
    // created nothing.
    EXPECT_EQ(files, 1u);

    // A data folder that cannot be created shows up as the write failure.
    write(dir / "plain-file", "x");
    // A regular file stands where a parent folder is needed, so creating the folder fails with the
    // system's "Not a directory" text.
    TraceCheckpoints blocked(dir / "plain-file" / "data");
    blocked.load_trace_versions("E");
    orr::ScopedLogCapture log;
    blocked.persist_trace_versions("E");
    EXPECT_TRUE(log.contains("could not persist trace versions: Not a directory"));
}

// Notes ten failures in a row for one key and checks the delay after each, then checks that
// clearing the key makes it due at once.
TEST(TraceCheckpoints, BackoffDoublesToTheHourAndIsDueAtTheEdge)
{
    // The retry state lives in memory; this test neither loads nor persists, so the folder name
    // does not matter.
    TraceCheckpoints state("unused");
    // The delay is 30 * 2^(n-1) seconds for failure n, capped at 3600: the seventh gives 1920, and
    // the eighth would give 3840.
    const double expected[] = { 30, 60, 120, 240, 480, 960, 1920, 3600, 3600, 3600 };
    double now = 1000.0;
    for (double delay : expected) {
        state.note_transient_failure("k", now);
        auto entry = state.backoff("k");
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->next_retry, now + delay);
        // nextafter gives the largest double below the due time, so this and the next line pin the
        // comparison as "at or after".
        EXPECT_FALSE(state.retry_due("k", std::nextafter(now + delay, 0.0)));
        EXPECT_TRUE(state.retry_due("k", now + delay));
        // The next failure comes only 5 seconds later, long before the retry is due. The count
        // still rises, and the new delay runs from the new failure time.
        now += 5;
    }
    EXPECT_EQ(state.backoff("k")->failures, 10u);
    EXPECT_TRUE(state.retry_due("other", 0.0));
    state.clear_retry("k");
    EXPECT_TRUE(state.retry_due("k", 0.0));

    // Very large failure counts must stay at the cap, which a plain shift or doubling in integers
    // would not manage.
    EXPECT_EQ(backoff_delay(64), 3600.0);
    EXPECT_EQ(backoff_delay(UINT32_MAX), 3600.0);
}

// An append may start after a prefix already accepted, provided that the prefix ends in a line
// feed and its digest equals the recorded one.
TEST(TraceCheckpoints, AppendBases)
{
    const std::string text = "line one\nline two\nrest";
    const std::string prefix = "line one\n";
    const std::string whole = "a\nb\n";
    struct Case {
        std::string name;
        std::string text;
        TraceCheckpoint checkpoint;
        std::optional<AppendBase> expected;
    };
    // The text is 22 bytes and its first line takes 9 with the line feed. Size 8 has a matching
    // digest but stops before the line feed, so it is refused; size 99 runs past the end. Size 0
    // needs no line feed, only the digest of the empty string. A failed checkpoint serves as a
    // base only with both accepted members, and a legacy one has no size to use.
    const std::vector<Case> cases = {
        { "current prefix", text, CurrentCheckpoint { "v", 9, orr::sha256_hex(prefix) },
            AppendBase { 9, orr::sha256_hex(prefix) } },
        { "size beyond the text", text, CurrentCheckpoint { "v", 99, orr::sha256_hex(prefix) }, std::nullopt },
        { "prefix not ending in a line feed", text, CurrentCheckpoint { "v", 8, orr::sha256_hex("line one") },
            std::nullopt },
        { "digest differs", text, CurrentCheckpoint { "v", 9, orr::sha256_hex("line two\n") }, std::nullopt },
        { "zero with the empty digest", text, CurrentCheckpoint { "", 0, orr::sha256_hex("") },
            AppendBase { 0, orr::sha256_hex("") } },
        { "zero with another digest", text, CurrentCheckpoint { "", 0, kFp }, std::nullopt },
        { "the whole text", whole, CurrentCheckpoint { "v", 4, orr::sha256_hex(whole) },
            AppendBase { 4, orr::sha256_hex(whole) } },
        { "failed with both accepted members", text, FailedCheckpoint { "v", 413, "r", 9, orr::sha256_hex(prefix) },
            AppendBase { 9, orr::sha256_hex(prefix) } },
        { "failed with only a size", text, FailedCheckpoint { "v", 413, "r", 9, std::nullopt }, std::nullopt },
        { "legacy", text, LegacyCheckpoint { "v" }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trace_append_base(c.text, c.checkpoint), c.expected);
    }
}
