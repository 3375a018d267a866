// Whole passes over a fixture home folder against the model service, with a manual clock:
// first upload, growth, rewrites, refusals, retries, device switches, a 401 mid-pass, the
// per-pass limit, the quiet period, a broken store that stops nothing else, and a collector
// process killed in the middle of a pass.
#include "core/encoding.h"
#include "fake_collector_service.h"
#include "orrivale-sync/pass/chunking.h"
#include "orrivale-sync/pass/collector.h"
#include "orrivale-sync/redact/trace_chunk.h"
#include "orrivale-sync/service/errors.h"
#include "scratch.h"
#include "trace_model.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <tuple>

using namespace orrivale_sync;
using orr::sync_test::FakeCollectorService;
using orr::sync_test::folder_files_path;
using orr::sync_test::progress_path;
using orr::sync_test::ScriptedReply;
using orr::sync_test::sources_path;
using orr::sync_test::TraceModel;
using orr::sync_test::traces_path;
namespace fs = std::filesystem;

namespace {

// Sets access and modification time alike. The fraction becomes nanoseconds, so 1799999990.5 gives
// 1799999990 s and 500000000 ns; the quiet-period cases need ages finer than a second.
void set_mtime(const fs::path& path, double seconds)
{
    struct timespec times[2];
    for (auto& time : times) {
        // Rounding down, not toward zero, keeps the nanosecond part from going negative for times
        // before 1970.
        time.tv_sec = static_cast<time_t>(std::floor(seconds));
        time.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    }
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// `first` lets a text continue another: lines(cwd, 5) followed by lines(cwd, 3, 5) equals
// lines(cwd, 8), with n running from 0 to 7. `cwd` goes into the JSON unescaped, so it must hold
// no quote or backslash.
std::string lines(const std::string& cwd, size_t count, size_t first = 0)
{
    std::string text;
    for (size_t i = first; i < first + count; ++i)
        text += "{\"type\":\"user\",\"cwd\":\"" + cwd + "\",\"n\":" + std::to_string(i) + ",\"text\":\"hello "
            + std::to_string(i) + "\"}\n";
    return text;
}

// A fixed start lets tests write wall times as literals: a file 60 s old was modified at
// 1799999940. The spawned child starts from the same value.
constexpr double world_start = 1'800'000'000.0;

// The collector of a test world at `root`, as the application makes it.
std::unique_ptr<Collector> collector_at(
    const fs::path& root, orr::Clock& clock, std::function<void(std::string_view)> log)
{
    CollectorEnvironment env = CollectorEnvironment::system();
    env.clock = &clock;
    env.host_name = [] { return std::optional<std::string>("box"); };
    env.new_uuid = [] { return std::string("11111111-2222-4333-8444-555555555555"); };
    env.log = std::move(log);
    // Points the search for the OpenCode store into the test's own folder, so a store of the user
    // running the tests is not read.
    env.xdg_data_home = (root / "xdg").string();
    return std::make_unique<Collector>(
        root / "home", root / "data", "This Mac", env, HttpOptions { .total_timeout = std::chrono::seconds(30) });
}

// `collector` is declared last and so destroyed first, while the clock, the log and the service it
// uses still exist. Its log callback holds `this`, so a world must not be moved.
struct PassWorld {
    fs::path root = orr::sync_test::scratch_dir();
    fs::path home = root / "home";
    fs::path project = root / "w" / "app";
    orr::ManualClock clock { world_start };
    FakeCollectorService service;
    TraceModel model;
    std::mutex log_mutex;
    std::vector<std::string> log_lines;
    std::unique_ptr<Collector> collector;

    PassWorld()
    {
        fs::create_directories(home / ".claude" / "projects" / "-w-app");
        fs::create_directories(project);
        model.attach(service);
        set_projects("device-1");
        collector = make_collector();
    }
    // Whatever a test scripts on top, the collector never sent the model a malformed request.
    ~PassWorld() { EXPECT_EQ(model.faults(), std::vector<std::string> {}); }

    // Each collector made here works on the same home and data folders. Putting a new one in place
    // of the old therefore acts as an application restart: only what is on disk carries over.
    std::unique_ptr<Collector> make_collector()
    {
        return collector_at(root, clock, [this](std::string_view line) {
            std::lock_guard lock(log_mutex);
            log_lines.emplace_back(line);
        });
    }

    // `folders` is raw JSON text and goes into the answer as it stands. Calling this again changes
    // what later passes are told, including the device id.
    void set_projects(const std::string& device_id, const std::string& folders = "[]")
    {
        std::string p = project.string();
        service.set_sources_body(orr::sync_test::sources_body(
            device_id, "[{\"directory\":\"" + p + "\",\"project_directory\":\"" + p + "\"}]", folders));
    }

    fs::path transcript_path(const std::string& session)
    {
        return home / ".claude" / "projects" / "-w-app" / (session + ".jsonl");
    }

    // Writes a transcript modified `age` seconds before the clock's now.
    void write(const std::string& session, const std::string& text, double age = 60.0)
    {
        fs::path path = transcript_path(session);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        // The time is set after the write, which would itself stamp the file with the real time.
        // The age counts from the manual clock, so advancing that clock later makes the file
        // older.
        set_mtime(path, clock.wall_seconds() - age);
    }

    orr::Result<SyncReport> pass() { return collector->sync_once(service.base_url(), "tok"); }

    // The bodies come in the order of the service's request record, so tests can index them by
    // upload. A body that is not valid JSON throws here and fails the test.
    std::vector<nlohmann::json> bodies(std::string_view path)
    {
        std::vector<nlohmann::json> out;
        for (const auto& request : service.requests(path))
            out.push_back(nlohmann::json::parse(request.body));
        return out;
    }

    std::vector<std::string> paths()
    {
        std::vector<std::string> out;
        for (const auto& request : service.requests())
            out.push_back(request.path);
        return out;
    }

    std::vector<std::string> log()
    {
        std::lock_guard lock(log_mutex);
        return log_lines;
    }

    fs::path checkpoint_file(const std::string& device)
    {
        return root / "data" / ("local-integration-trace-versions-" + device + ".json");
    }
};

// Expected texts go through the redaction the collector itself uses. The tests thus check how
// content is cut, sent and joined, not what redaction removes.
std::string redacted(std::string_view text)
{
    return redact::extract_images_and_redact(text).text;
}

} // namespace

TEST(TranscriptPass, FirstPassUploadsThenAnUnchangedPassSendsOnlyTheSourceList)
{
    PassWorld w;
    const std::string cwd = w.project.string();
    const std::string text = lines(cwd, 5);
    w.write("s1", text);

    auto first = w.pass();
    ASSERT_TRUE(first.is_ok()) << render_error_chain(first.error());
    EXPECT_EQ(first.value().stored, 1u);
    // The order matters: the source list names the device and the projects, the traces follow, and
    // progress is reported after them.
    EXPECT_EQ(w.paths(), (std::vector<std::string> { sources_path, traces_path, progress_path }));
    auto chunk = w.bodies(traces_path)[0];
    EXPECT_EQ(chunk["harness"], "claude_code");
    EXPECT_EQ(chunk["session_id"], "s1");
    EXPECT_EQ(chunk["project_directory"], cwd);
    EXPECT_EQ(chunk["sync_mode"], "replace");
    EXPECT_EQ(w.model.held("s1")->content, redacted(text));
    EXPECT_TRUE(fs::exists(w.checkpoint_file("device-1")));
    auto progress = w.bodies(progress_path)[0];
    EXPECT_EQ(progress["projects"],
        nlohmann::json::parse("[{\"project_directory\":\"" + cwd
            + "\",\"remaining\":0,\"remaining_recent\":0,\"project_remote\":null}]"));

    w.clock.advance(std::chrono::seconds(30));
    auto second = w.pass();
    ASSERT_TRUE(second.is_ok());
    // A default report means nothing stored, refused, deferred or remaining.
    EXPECT_EQ(second.value(), SyncReport {});
    // Three requests from the first pass and one source list from this one; an unchanged progress
    // report is not sent again.
    EXPECT_EQ(w.paths().size(), 4u);
    EXPECT_EQ(w.paths().back(), sources_path);

    // A new collector on the same data folder (an application restart) sends nothing either.
    w.collector = w.make_collector();
    // Only the checkpoint file can tell the new collector that the transcript was uploaded, so
    // this fails if the first pass did not write it.
    ASSERT_TRUE(w.pass().is_ok());
    EXPECT_EQ(w.service.requests(traces_path).size(), 1u);
}

TEST(TranscriptPass, GrowthSendsOnlyTheNewLinesAndARewriteStartsOver)
{
    PassWorld w;
    const std::string cwd = w.project.string();
    const std::string first = lines(cwd, 5);
    w.write("s1", first);
    ASSERT_TRUE(w.pass().is_ok());

    const std::string grown = first + lines(cwd, 3, 5);
    w.clock.advance(std::chrono::seconds(30));
    // Eleven seconds old is just past the 10 s quiet period, so the file is taken in this pass,
    // and its modification time differs from the first one.
    w.write("s1", grown, 11.0);
    ASSERT_TRUE(w.pass().is_ok());
    auto chunks = w.bodies(traces_path);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1]["sync_mode"], "append");
    // Size and fingerprint describe the file's text before redaction, while the content sent is
    // redacted. Mixing up the two would make the base of an append fail to match.
    EXPECT_EQ(chunks[1]["base_source_size"], first.size());
    EXPECT_EQ(chunks[1]["base_source_fingerprint"], orr::sha256_hex(first));
    EXPECT_EQ(chunks[1]["source_fingerprint"], orr::sha256_hex(grown));
    EXPECT_EQ(chunks[1]["redacted_content"], redacted(lines(cwd, 3, 5)));
    EXPECT_EQ(w.model.held("s1")->content, redacted(grown));

    // Rewritten with other text: the old prefix no longer matches, the service's copy is replaced.
    const std::string rewritten = lines(cwd, 12, 100);
    w.clock.advance(std::chrono::seconds(30));
    // Twelve lines against eight before, so the new text is also longer. A shorter one would be
    // kept out by the service, as the shrunk-transcript test shows.
    w.write("s1", rewritten, 11.0);
    ASSERT_TRUE(w.pass().is_ok());
    EXPECT_EQ(w.model.held("s1")->content, redacted(rewritten));
    chunks = w.bodies(traces_path);
    EXPECT_EQ(chunks[2]["sync_mode"], "replace");
    // The upload opens with a replace, and it ends with a rewrite because the service still holds
    // the other text.
    EXPECT_EQ(chunks.back()["sync_mode"], "rewrite");

    // A modification time that changes without the text: recorded, nothing sent.
    size_t sent = w.service.requests(traces_path).size();
    w.clock.advance(std::chrono::seconds(30));
    // The last write left the time at 11 s before the old now. Now is 30 s later, so 20 s before
    // it lies 19 s after the old time: the version changes and the text does not.
    set_mtime(w.transcript_path("s1"), w.clock.wall_seconds() - 20);
    auto touched = w.pass();
    ASSERT_TRUE(touched.is_ok());
    EXPECT_EQ(touched.value(), SyncReport {});
    EXPECT_EQ(w.service.requests(traces_path).size(), sent);
}

TEST(TranscriptPass, RefusedTranscriptIsReportedAndSkippedUntilItChanges)
{
    PassWorld w;
    const std::string cwd = w.project.string();
    w.write("s1", lines(cwd, 4));
    // The scripted reply is used for the first upload in place of the model's answer, so the model
    // never stores this transcript.
    w.service.script(traces_path, { .status = 413, .body = R"({"detail":"too large"})" });

    auto first = w.pass();
    ASSERT_TRUE(first.is_ok());
    ASSERT_EQ(first.value().failures.size(), 1u);
    // The reason is taken from the answer's "detail" field, and the last value is the size of the
    // whole transcript.
    EXPECT_EQ(
        first.value().failures[0], (TraceFailure { "claude_code", "s1", cwd, 413, "too large", lines(cwd, 4).size() }));
    EXPECT_EQ(w.log(), (std::vector<std::string> { "[LocalIntegrations] trace s1 refused (413): too large\n" }));
    auto progress = w.bodies(progress_path);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0]["failures"][0]["reason"], "too large");

    // Same version: skipped. The report without the refusal differs, so it goes out once more.
    w.clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(w.pass().is_ok());
    // A refusal is remembered for this version of the file, so the unchanged transcript is not
    // offered again.
    EXPECT_EQ(w.service.requests(traces_path).size(), 1u);
    EXPECT_EQ(w.service.requests(progress_path).size(), 2u);

    w.clock.advance(std::chrono::seconds(30));
    // New text under a new modification time is another version, which lifts the refusal.
    w.write("s1", lines(cwd, 6), 15.0);
    auto changed = w.pass();
    ASSERT_TRUE(changed.is_ok());
    EXPECT_EQ(changed.value().stored, 1u);
    EXPECT_EQ(w.model.held("s1")->content, redacted(lines(cwd, 6)));
}

TEST(TranscriptPass, RetryWaitsForItsBackOffAndIsReportedMeanwhile)
{
    PassWorld w;
    const std::string cwd = w.project.string();
    w.write("s1", lines(cwd, 4));
    w.service.script(traces_path, { .status = 503, .body = "" });

    auto first = w.pass();
    ASSERT_TRUE(first.is_ok());
    // A failure that may pass counts twice, as deferred and as remaining, but it is not listed
    // among the failures.
    EXPECT_EQ(first.value().deferred, 1u);
    EXPECT_EQ(first.value().remaining, 1u);
    // The answer has no body, so the status text also takes the place of the message and appears
    // twice.
    EXPECT_EQ(w.log(),
        (std::vector<std::string> {
            "[LocalIntegrations] trace s1 will retry: 503 Service Unavailable: 503 Service Unavailable\n" }));

    // 29 s later the back-off (30 s) has not run out: deferred, and the report goes out again.
    w.clock.advance(std::chrono::seconds(29));
    auto waiting = w.pass();
    ASSERT_TRUE(waiting.is_ok());
    EXPECT_EQ(waiting.value().deferred, 1u);
    // A transcript that is waiting costs no upload request, while the pass still counts it as
    // deferred.
    EXPECT_EQ(w.service.requests(traces_path).size(), 1u);
    EXPECT_EQ(w.service.requests(progress_path).size(), 2u);
    EXPECT_EQ(w.bodies(progress_path)[1]["projects"][0]["remaining"], 1);
    EXPECT_EQ(w.bodies(progress_path)[1]["projects"][0]["remaining_recent"], 1);

    // 29 s and 1 s make exactly 30 s, so the retry is due at the limit itself and not only after
    // it.
    w.clock.advance(std::chrono::seconds(1));
    auto retried = w.pass();
    ASSERT_TRUE(retried.is_ok());
    EXPECT_EQ(retried.value().stored, 1u);
    EXPECT_EQ(w.model.held("s1")->content, redacted(lines(cwd, 4)));
}

TEST(TranscriptPass, AnotherDeviceIdStartsFromNothing)
{
    PassWorld w;
    const std::string cwd = w.project.string();
    w.write("s1", lines(cwd, 4));
    ASSERT_TRUE(w.pass().is_ok());
    // From here on the service answers with another device id, as it would after a switch, while
    // the files stay the same.
    w.set_projects("device-2");
    w.clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(w.pass().is_ok());
    auto chunks = w.bodies(traces_path);
    ASSERT_GE(chunks.size(), 2u);
    // A replace, although the file did not change: what was recorded for device-1 says nothing
    // about what the service holds for device-2.
    EXPECT_EQ(chunks[1]["sync_mode"], "replace");
    // The switch leaves the first device's record in place, each id having a file of its own.
    EXPECT_TRUE(fs::exists(w.checkpoint_file("device-1")));
    EXPECT_TRUE(fs::exists(w.checkpoint_file("device-2")));
}

TEST(TranscriptPass, UnauthorizedMidPassKeepsOnlyWhatTheServiceAcceptedAndTheNextPassResumes)
{
    PassWorld w;
    const std::string cwd = w.project.string();
    w.write("newer", lines(cwd, 3), 20.0);
    w.write("older", lines(cwd, 3, 50), 40.0);
    w.set_projects("device-1", "[{\"id\":\"f\",\"directory\":\"" + (w.root / "notes").string() + "\",\"files\":[]}]");
    // The counter runs on through both passes: chunk 1 is "newer", chunk 2 is "older" and gets the
    // 401, and chunk 3 is "older" again and is accepted.
    int chunk = 0;
    w.service.set_model([&](const orr::sync_test::RecordedRequest& request) -> std::optional<ScriptedReply> {
        // The path is tested first, so only trace requests are counted. With the order turned
        // round, the source list would shift the 401 to another request.
        if (request.path == traces_path && ++chunk == 2)
            return ScriptedReply { .status = 401 };
        return w.model.answer(request);
    });

    auto failed = w.pass();
    ASSERT_TRUE(failed.is_error());
    EXPECT_EQ(render_error_chain(failed.error()), unauthorized_message);
    // The file holds what the service accepted before the 401, and nothing of the refused one.
    {
        std::ifstream file(w.checkpoint_file("device-1"));
        auto stored = nlohmann::json::parse(file);
        // One entry, for "newer": its acceptance was saved even though the pass as a whole failed.
        EXPECT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[w.transcript_path("newer").string()]["source_size"], lines(cwd, 3).size());
    }
    // A refused token ends the pass at once, so neither the progress report nor any folder upload
    // follows it.
    EXPECT_TRUE(w.service.requests(progress_path).empty());
    EXPECT_TRUE(w.service.requests(folder_files_path).empty());

    w.clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(w.pass().is_ok());
    auto chunks = w.bodies(traces_path);
    // Two from the failed pass and one from this pass. "newer" is not sent again, because its
    // checkpoint outlived the error.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0]["session_id"], "newer");
    EXPECT_EQ(chunks[2]["session_id"], "older");
    std::ifstream file(w.checkpoint_file("device-1"));
    auto stored = nlohmann::json::parse(file);
    EXPECT_TRUE(stored.contains(w.transcript_path("newer").string()));
    EXPECT_TRUE(stored.contains(w.transcript_path("older").string()));
}

TEST(TranscriptPass, FiftyUploadsPerPassAndTheRestRemain)
{
    PassWorld w;
    const std::string cwd = w.project.string();
    // Ages run from 100 s for s0 to 159 s for s59. Newest first, the 50 uploads are s0 to s49, and
    // s50 to s59 wait for the next pass.
    for (int i = 0; i < 60; ++i)
        w.write("s" + std::to_string(i), lines(cwd, 1, i), 100.0 + i);
    auto first = w.pass();
    ASSERT_TRUE(first.is_ok());
    EXPECT_EQ(first.value().stored, 50u);
    EXPECT_EQ(first.value().remaining, 10u);
    // Transcripts over the limit are remaining but not deferred, since no back-off holds them and
    // the next pass takes them.
    EXPECT_EQ(first.value().deferred, 0u);
    EXPECT_EQ(w.bodies(progress_path)[0]["projects"][0]["remaining"], 10);
    // Newest first: the ten oldest wait.
    EXPECT_EQ(w.bodies(traces_path).back()["session_id"], "s49");

    w.clock.advance(std::chrono::seconds(30));
    auto second = w.pass();
    ASSERT_TRUE(second.is_ok());
    EXPECT_EQ(second.value().stored, 10u);
    EXPECT_EQ(second.value().remaining, 0u);

    // Only stored transcripts count toward the 50: a refused and a retried one do not.
    PassWorld mixed;
    // s0 meets the 413 and s1 the 503, so s2 to s51 are exactly the 50 that can be stored. If
    // either failure used up a place, only 49 or fewer would be.
    for (int i = 0; i < 52; ++i)
        mixed.write("s" + std::to_string(i), lines(mixed.project.string(), 1, i), 100.0 + i);
    mixed.service.script(traces_path, { .status = 413, .body = R"({"detail":"no"})" });
    mixed.service.script(traces_path, { .status = 503, .body = "" });
    auto limited = mixed.pass();
    ASSERT_TRUE(limited.is_ok());
    EXPECT_EQ(limited.value().stored, 50u);
    EXPECT_EQ(limited.value().failures.size(), 1u);
    EXPECT_EQ(limited.value().deferred, 1u);
    // Only the retried transcript remains; the refused one is listed as a failure instead.
    EXPECT_EQ(limited.value().remaining, 1u);
}

TEST(TranscriptPass, QuietPeriodAndProjectBounds)
{
    // Both limits include their own value. A file exactly 10 s old is taken and one of 9.9 s is
    // not. A file of 60 s was modified at 1799999940, which passes as `sync_after`, while
    // 1799999990 shuts it out.
    struct Case {
        const char* name;
        double age;
        std::string sync_after; // JSON, or empty for none
        bool uploaded;
    } cases[] = {
        { "9.9 s old", 9.9, "", false },
        { "10 s old", 10.0, "", true },
        { "older than sync_after", 60.0, "1799999990.0", false },
        { "at sync_after", 60.0, "1799999940.0", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so no checkpoint or request count carries over from the one
        // before.
        PassWorld w;
        const std::string p = w.project.string();
        std::string after = c.sync_after.empty() ? "" : ",\"sync_after\":" + c.sync_after;
        w.service.set_sources_body(orr::sync_test::sources_body(
            "device-1", "[{\"directory\":\"" + p + "\",\"project_directory\":\"" + p + "\"" + after + "}]"));
        w.write("s1", lines(p, 2), c.age);
        auto report = w.pass();
        ASSERT_TRUE(report.is_ok());
        EXPECT_EQ(w.service.requests(traces_path).size(), c.uploaded ? 1u : 0u);
        // A transcript left out by the quiet period or the lower bound is not counted as work
        // still to do.
        EXPECT_EQ(report.value().remaining + report.value().deferred, 0u);
    }
}

TEST(TranscriptPass, TranscriptOutsideEveryProjectIsLeftAlone)
{
    PassWorld w;
    // The file lies in the same folder as the other transcripts, and only the `cwd` in its lines
    // points elsewhere. The project is therefore decided by the content and not by where the file
    // is stored.
    w.write("elsewhere", lines((w.root / "other").string(), 2));
    auto report = w.pass();
    ASSERT_TRUE(report.is_ok());
    EXPECT_TRUE(w.service.requests(traces_path).empty());
}

TEST(TranscriptPass, BrokenStoreBacksOffAloneAndFoldersStillSync)
{
    PassWorld w;
    const std::string cwd = w.project.string();
    // An OpenCode store whose sessions list but cannot be rendered (no part table).
    fs::create_directories(w.root / "xdg" / "opencode");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((w.root / "xdg" / "opencode" / "opencode.db").c_str(), &db), SQLITE_OK);
    // The session is dated 30 s back in milliseconds, past the quiet period, and its directory is
    // the enabled project. It is thus picked for upload and fails only when its text is to be
    // read.
    std::string sql = "create table session(id text primary key, directory text, time_updated integer);"
                      "create table message(id text primary key, session_id text, time_created integer, data text);"
                      "insert into session values('oc1', '"
        + cwd + "', " + std::to_string(static_cast<int64_t>((w.clock.wall_seconds() - 30) * 1000)) + ");";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the pass, so the collector opens a finished database that no other connection
    // holds.
    sqlite3_close(db);

    fs::path notes = w.root / "notes";
    fs::create_directories(notes);
    std::ofstream(notes / "a.md") << "note";
    // Dated 100 s back by the manual clock; otherwise the note would carry the real time of the
    // test run.
    set_mtime(notes / "a.md", w.clock.wall_seconds() - 100);
    w.set_projects("device-1", "[{\"id\":\"f\",\"directory\":\"" + notes.string() + "\",\"files\":[]}]");
    w.write("s1", lines(cwd, 2), 60.0);

    auto report = w.pass();
    ASSERT_TRUE(report.is_ok()) << render_error_chain(report.error());
    EXPECT_EQ(report.value().stored, 1u);
    // The deferred one is oc1. Its failure holds back neither s1 nor the folder upload checked
    // next.
    EXPECT_EQ(report.value().deferred, 1u);
    EXPECT_EQ(w.service.requests(folder_files_path).size(), 1u);
    auto log = w.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("[LocalIntegrations] trace oc1 will retry: ", 0), 0u) << log[0];

    // A store that is not a database at all: listed as a failure once, the files still go.
    PassWorld broken;
    fs::create_directories(broken.root / "xdg" / "opencode");
    std::ofstream(broken.root / "xdg" / "opencode" / "opencode.db") << "not a database";
    broken.write("s1", lines(broken.project.string(), 2));
    ASSERT_TRUE(broken.pass().is_ok());
    broken.clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(broken.pass().is_ok());
    EXPECT_EQ(broken.service.requests(traces_path).size(), 1u);
    // Two passes met the broken store, but it is logged once, so a lasting fault does not fill the
    // log every 30 s.
    ASSERT_EQ(broken.log().size(), 1u);
    EXPECT_EQ(broken.log()[0].rfind("[LocalIntegrations] OpenCode sessions could not be listed: ", 0), 0u);
}

TEST(TranscriptPass, StartingOverBacksOff)
{
    PassWorld w;
    // The model now answers every upload with a conflict, so starting over can never succeed.
    w.model.set_conflict_forever(true);
    w.write("s1", lines(w.project.string(), 2));
    auto first = w.pass();
    ASSERT_TRUE(first.is_ok());
    EXPECT_EQ(first.value().remaining, 1u);
    // The pass gives up after four requests. Without a bound on starting over it would never end.
    EXPECT_EQ(w.service.requests(traces_path).size(), 4u);
    w.clock.advance(std::chrono::seconds(10));
    auto second = w.pass();
    ASSERT_TRUE(second.is_ok());
    // 10 s later the transcript is still backing off: it is counted as deferred and nothing is
    // sent.
    EXPECT_EQ(second.value().deferred, 1u);
    EXPECT_EQ(w.service.requests(traces_path).size(), 4u);
}

TEST(TranscriptPass, NoEnabledProjectMeansNoTranscriptWork)
{
    PassWorld w;
    w.service.set_sources_body(orr::sync_test::sources_body("device-1"));
    w.write("s1", lines(w.project.string(), 2));
    auto report = w.pass();
    ASSERT_TRUE(report.is_ok());
    // Without a project there is nothing to report on either, so even the progress request is left
    // out.
    EXPECT_EQ(w.paths(), (std::vector<std::string> { sources_path }));
}

TEST(TranscriptPass, InvalidBytesConvergeOnTheListedVersion)
{
    PassWorld w;
    const std::string cwd = w.project.string();
    // One invalid byte: the text as read is longer (U+FFFD is three bytes) than the file.
    w.write("s1", lines(cwd, 2) + "{\"bad\":\"\xff\"}\n");
    ASSERT_TRUE(w.pass().is_ok());
    ASSERT_EQ(w.service.requests(traces_path).size(), 1u);
    std::ifstream first_file(w.checkpoint_file("device-1"));
    std::string first_text((std::istreambuf_iterator<char>(first_file)), {});

    // Read again, found unchanged, recorded under the listed version; nothing sent.
    w.clock.advance(std::chrono::seconds(30));
    auto second = w.pass();
    ASSERT_TRUE(second.is_ok());
    EXPECT_EQ(second.value(), SyncReport {});
    EXPECT_EQ(w.service.requests(traces_path).size(), 1u);
    std::ifstream second_file(w.checkpoint_file("device-1"));
    std::string second_text((std::istreambuf_iterator<char>(second_file)), {});
    // Nothing was sent, yet the record did change: it now holds the version seen in the listing.
    // If it did not, every later pass would read the whole file again.
    EXPECT_NE(second_text, first_text);

    // From then on the version matches and the file is not read or written.
    w.clock.advance(std::chrono::seconds(30));
    auto before_third = fs::last_write_time(w.checkpoint_file("device-1"));
    ASSERT_TRUE(w.pass().is_ok());
    // The write time stays the same, which shows that the record was left alone and not merely
    // saved with equal content.
    EXPECT_EQ(fs::last_write_time(w.checkpoint_file("device-1")), before_third);
    EXPECT_EQ(w.service.requests(traces_path).size(), 1u);
}

TEST(TranscriptPass, ShrunkTranscriptIsTakenAsStored)
{
    PassWorld w;
    const std::string cwd = w.project.string();
    w.write("s1", lines(cwd, 10));
    ASSERT_TRUE(w.pass().is_ok());
    w.clock.advance(std::chrono::seconds(30));
    w.write("s1", lines(cwd, 5), 20.0);
    auto shrunk = w.pass();
    ASSERT_TRUE(shrunk.is_ok());
    // The upload counts as stored even though the service keeps its longer copy. Counting it as a
    // failure would send it again in every pass.
    EXPECT_EQ(shrunk.value().stored, 1u);
    // The replace met a service holding more; it keeps what it has.
    EXPECT_EQ(w.service.requests(traces_path).size(), 2u);
    EXPECT_EQ(w.model.held("s1")->content, redacted(lines(cwd, 10)));
    w.clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(w.pass().is_ok());
    EXPECT_EQ(w.service.requests(traces_path).size(), 2u);
}

TEST(TranscriptPass, RepeatedPassingFailuresWaitLongerEachTime)
{
    PassWorld w;
    w.write("s1", lines(w.project.string(), 3));
    w.service.script(traces_path, { .status = 503, .body = "" });
    w.service.script(traces_path, { .status = 429, .body = "" });
    // Seconds to advance before each pass, and how many chunk requests have been made after it.
    struct Step {
        int advance;
        size_t chunks;
    } steps[] = {
        { 0, 1 }, // 503: retry in 30 s
        { 29, 1 }, // not yet
        { 1, 2 }, // 429: retry in 60 s
        { 30, 2 }, // not yet
        { 29, 2 }, // not yet
        { 1, 3 }, // accepted
        { 600, 3 }, // stored: nothing more
    };
    // Added up, the passes run at 0, 29, 30, 60, 89, 90 and 690 s. The first failure at 0 allows a
    // retry at 30, and the second failure there doubles the wait, so the next comes at 90.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.advance);
        w.clock.advance(std::chrono::seconds(step.advance));
        ASSERT_TRUE(w.pass().is_ok());
        EXPECT_EQ(w.service.requests(traces_path).size(), step.chunks);
    }
}

TEST(TranscriptPass, FailingFolderKeepsTheTranscriptWorkAndListedFoldersAreNamedLater)
{
    PassWorld w;
    w.write("s1", lines(w.project.string(), 2));
    fs::path notes = w.root / "notes";
    fs::create_directories(notes);
    std::ofstream(notes / "a.md") << "note";
    set_mtime(notes / "a.md", w.clock.wall_seconds() - 100);
    const std::string listed = "[{\"id\":\"f\",\"directory\":\"" + notes.string() + "\",\"files\":[]}]";
    // Without the "files" member the service gives no list, so the collector has to use the one it
    // kept from an earlier answer.
    const std::string unlisted = "[{\"id\":\"f\",\"directory\":\"" + notes.string() + "\"}]";
    // Looks at the newest source request only, that is, at what the latest pass said it knew when
    // it began.
    auto known_folders_sent = [&] { return w.bodies(sources_path).back()["known_folders"]; };

    w.set_projects("device-1", listed);
    w.service.script(folder_files_path, { .status = 500, .body = "busy" });
    auto failed = w.pass();
    ASSERT_TRUE(failed.is_error());
    EXPECT_EQ(render_error_chain(failed.error()), "folder upload returned 500 Internal Server Error: busy");
    // The transcript part of the failed pass stands: stored, written and reported.
    EXPECT_EQ(w.paths(), (std::vector<std::string> { sources_path, traces_path, progress_path, folder_files_path }));
    EXPECT_TRUE(fs::exists(w.checkpoint_file("device-1")));

    // A folder whose sync failed is not cached, so it is not named yet.
    w.clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(w.pass().is_ok());
    // The names go out with the source request, before this pass syncs the folder. The success of
    // this pass can therefore show only in the next one.
    EXPECT_EQ(known_folders_sent(), nlohmann::json::array());
    EXPECT_EQ(w.service.requests(traces_path).size(), 1u);
    EXPECT_EQ(w.service.requests(folder_files_path).size(), 2u);

    // Named while its list is younger than 600 s, even after syncs from the cache.
    w.set_projects("device-1", unlisted);
    w.clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(w.pass().is_ok());
    EXPECT_EQ(known_folders_sent(), nlohmann::json::array({ "f" }));
    // The list came with the second pass. The pass after it ran at an age of 30 s, this one runs
    // at 599 s, and one more second makes 600 s, when the folder is no longer named.
    w.clock.advance(std::chrono::seconds(569));
    ASSERT_TRUE(w.pass().is_ok());
    EXPECT_EQ(known_folders_sent(), nlohmann::json::array({ "f" }));
    w.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(w.pass().is_ok());
    EXPECT_EQ(known_folders_sent(), nlohmann::json::array());
    // Still the failed upload and its repeat: the later passes found the note unchanged and sent
    // no files.
    EXPECT_EQ(w.service.requests(folder_files_path).size(), 2u);
}

TEST(TranscriptPass, ProjectWithoutLowerBoundSeesTranscriptsOfEveryAge)
{
    PassWorld w;
    const std::string app = w.project.string();
    const fs::path lib_dir = w.root / "w" / "lib";
    fs::create_directories(lib_dir);
    const std::string lib = lib_dir.string();
    // The bound of lib becomes now - 30. lib-new at 15 s lies inside it and lib-old at 3600 s
    // outside, while app-old has the same age but no bound to fail.
    const double now = w.clock.wall_seconds();
    // lib only wants what changed in the last 30 s; app has no bound, so nothing may be left out
    // of the listing for lib's sake.
    w.service.set_sources_body(orr::sync_test::sources_body("device-1",
        "[{\"directory\":\"" + app + "\",\"project_directory\":\"" + app
            + "\"},"
              "{\"directory\":\""
            + lib + "\",\"project_directory\":\"" + lib + "\",\"sync_after\":" + std::to_string(now - 30) + "}]"));
    w.write("app-old", lines(app, 2), 3600.0);
    w.write("lib-old", lines(lib, 2, 10), 3600.0);
    w.write("lib-new", lines(lib, 2, 20), 15.0);

    auto report = w.pass();
    ASSERT_TRUE(report.is_ok()) << render_error_chain(report.error());
    std::vector<std::string> sessions;
    for (const auto& body : w.bodies(traces_path))
        sessions.push_back(body["session_id"]);
    // The exact list checks three things: lib-old is missing, app-old is present in spite of its
    // age, and the newer file goes first.
    EXPECT_EQ(sessions, (std::vector<std::string> { "lib-new", "app-old" }));
}

namespace {

// A transcript of about `bytes` bytes whose lines look like an agent's: a tool call and its output.
std::string long_lines(const std::string& cwd, const std::string& tag, size_t bytes)
{
    std::string text;
    // The filler makes each line a little over 900 bytes, so megabytes take thousands of lines and
    // there are many line ends at which a chunk can be cut.
    const std::string output(900, 'x');
    // The size is tested before each whole line is added, so the text goes past `bytes` by less
    // than one line and never ends inside one.
    for (size_t n = 0; text.size() < bytes; ++n)
        text += "{\"type\":\"assistant\",\"cwd\":\"" + cwd + "\",\"n\":" + std::to_string(n) + ",\"tag\":\"" + tag
            + "\",\"output\":\"" + output + "\"}\n";
    return text;
}

// The two variables carry the world's root and the service's URL to the child, and their absence
// tells an ordinary run to skip the child test.
constexpr const char* child_root_variable = "ORR_PASS_CHILD_ROOT";
constexpr const char* child_url_variable = "ORR_PASS_CHILD_URL";

// Runs this test binary's TranscriptPassChild.OnePass in a process of its own; returns its id.
pid_t spawn_pass_child(const fs::path& root, const std::string& url)
{
    std::vector<std::string> env_texts;
    for (char** e = environ; *e; ++e)
        env_texts.emplace_back(*e);
    env_texts.push_back(std::string(child_root_variable) + "=" + root.string());
    env_texts.push_back(std::string(child_url_variable) + "=" + url);
    std::vector<char*> envp;
    // Pointers are taken only when the list of texts is complete. Adding a text later could move
    // the strings and leave earlier pointers dangling.
    for (auto& text : env_texts)
        envp.push_back(text.data());
    // The environment array has no length, so a null pointer must end it.
    envp.push_back(nullptr);
    // The link names the program that is running, so the child is this same test binary wherever
    // it was built.
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=TranscriptPassChild.OnePass";
    char* argv[] = { exe.data(), filter.data(), nullptr };
    pid_t pid = 0;
    // posix_spawn returns an error number and not -1, so any value other than zero means that no
    // child was started.
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    return pid;
}

} // namespace

// The pass of a collector process that the test kills; only runs when spawned by it.
TEST(TranscriptPassChild, OnePass)
{
    const char* root = std::getenv(child_root_variable);
    const char* url = std::getenv(child_url_variable);
    if (!root || !url)
        GTEST_SKIP() << "runs only as the child of KilledMidPassResendsOnlyTheChunkInFlight";
    // The child's clock starts where the parent's does, so the files have the ages the test gave
    // them and come in the same order.
    orr::ManualClock clock { world_start };
    // Built by the same function as the parent's collector, so device id, folders and settings
    // agree and the restarted collector can use the child's record.
    auto collector
        = collector_at(root, clock, [](std::string_view line) { std::fputs(std::string(line).c_str(), stderr); });
    (void)collector->sync_once(url, "tok");
}

// A collector process killed (SIGKILL) while a chunk is in flight, the service not yet holding it
// or holding it but not yet answered; a new process then sends that one chunk again at most, and
// the service ends up holding every transcript as its redacted text, once.
TEST(TranscriptPass, KilledMidPassResendsOnlyTheChunkInFlight)
{
    for (bool taken_before_kill : { false, true }) {
        SCOPED_TRACE(taken_before_kill ? "the service took the chunk in flight" : "the chunk in flight never arrived");
        PassWorld w;
        const std::string cwd = w.project.string();
        // Newest first: two chunks of "first", then the second of three of "second" is in flight.
        const std::map<std::string, std::string> texts {
            { "first", long_lines(cwd, "first", 9'000'000) },
            { "second", long_lines(cwd, "second", 17'500'000) },
            { "third", lines(cwd, 4) },
        };
        w.write("first", texts.at("first"), 20.0);
        w.write("second", texts.at("second"), 30.0);
        w.write("third", texts.at("third"), 40.0);
        // Requests 1 and 2 carry "first", 3 is the opening chunk of "second" and 4 its middle one.
        // The kill thus falls inside a transcript that is partly stored.
        constexpr size_t in_flight = 4;

        // Both values are atomic because the service may run the model function on another thread
        // while the test changes or reads them.
        std::atomic<bool> crashing = true;
        std::atomic<size_t> chunks = 0;
        w.service.set_record_bodies(true);
        w.service.set_model([&](const orr::sync_test::RecordedRequest& request) -> std::optional<ScriptedReply> {
            // The tests short-circuit: once `crashing` is false or the path is another one,
            // nothing is counted. Every request but the fourth chunk goes to the model as usual.
            if (!crashing || request.path != traces_path || ++chunks != in_flight)
                return w.model.answer(request);
            // The model is not asked, so it never learns of the chunk. The held answer keeps the
            // child waiting until it is killed.
            if (!taken_before_kill)
                return ScriptedReply { .status = 503, .hold = true };
            // Here the model takes the chunk in before the answer is held back, so the service has
            // it but the child cannot know.
            ScriptedReply answer = *w.model.answer(request);
            answer.hold = true;
            return answer;
        });

        pid_t child = spawn_pass_child(w.root, w.service.base_url());
        ASSERT_GT(child, 0);
        bool reached = w.service.wait_for_held(1, std::chrono::seconds(120));
        // SIGKILL cannot be caught, so the child gets no chance to save or tidy up. What the next
        // collector finds is what was on disk at that moment.
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Checked only after the child has been killed and reaped; an earlier return would leave a
        // process running behind the test.
        ASSERT_TRUE(reached) << "the killed pass never sent chunk " << in_flight;
        // Proves that the child died by the signal. One that had finished its pass would make the
        // rest of the test meaningless.
        ASSERT_TRUE(WIFSIGNALED(status));
        // Cleared before the restart, so the next collector's requests go straight to the model.
        crashing = false;
        w.service.release_held();

        using Sent = std::tuple<std::string, uint64_t, uint64_t>; // session, base size, end
        // Identifies a chunk by its session and the span of source it covers. The first chunk of a
        // transcript has no numeric base and counts from 0.
        auto sent = [](const nlohmann::json& body) {
            const auto& base = body["base_source_size"];
            return Sent { body["session_id"], base.is_number() ? base.get<uint64_t>() : 0, body["source_size"] };
        };
        auto before = w.bodies(traces_path);
        ASSERT_EQ(before.size(), in_flight);
        std::set<Sent> sent_before;
        for (const auto& body : before)
            sent_before.insert(sent(body));

        // A fresh collector on the folder the killed process left behind, so all it knows comes
        // from the child's checkpoint file.
        w.collector = w.make_collector();
        auto restarted = w.pass();
        ASSERT_TRUE(restarted.is_ok()) << render_error_chain(restarted.error());

        auto all = w.bodies(traces_path);
        std::vector<Sent> again;
        for (size_t i = before.size(); i < all.size(); ++i) {
            EXPECT_NE(all[i]["session_id"], "first") << "a transcript the service held was sent again";
            if (all[i]["session_id"] == "second") {
                // Going on with an append shows that the accepted first chunk of "second" was on
                // record before the kill. Without that record the transcript would start over with
                // a replace.
                EXPECT_EQ(all[i]["sync_mode"], "append");
            }
            if (sent_before.count(sent(all[i])))
                again.push_back(sent(all[i]));
        }
        // Exactly one chunk is repeated, and it is the one in flight. This holds in both cases,
        // since the collector cannot tell whether the service took it.
        EXPECT_EQ(again, std::vector<Sent> { sent(before.back()) });
        for (const auto& [session, text] : texts) {
            auto held = w.model.held(session);
            ASSERT_TRUE(held) << session;
            // A plain comparison inside EXPECT_TRUE keeps megabytes of text out of the output when
            // it fails.
            EXPECT_TRUE(held->content == redacted(text)) << session << " is not held byte for byte";
            // The held size counts the text before redaction, so it is compared with the original
            // and not with the content checked above.
            EXPECT_EQ(held->size, text.size()) << session;
        }
    }
}
