// The progress gate, the remaining counts and what a failed report leaves behind.
#include "fake_collector_service.h"
#include "orrivale-sync/pass/progress.h"

#include <gtest/gtest.h>

using namespace orrivale_sync;
using orr::sync_test::FakeCollectorService;
using orr::sync_test::progress_path;

namespace {
// These values must reappear as installation_key, name and platform in the exact JSON body
// expected further down.
const DeviceIdentity device { "k", "box", "macos" };
}

// Each row gets a fresh gate. Where recorded is set, body "a" counts as sent at t0, and the gate
// is then asked about c.body at c.since later.
TEST(ProgressGate, Table)
{
    using namespace std::chrono;
    // An hour past the clock's zero leaves room for the -100 s row, which lands at 3500 s instead
    // of below zero.
    const MonotonicTime t0 = MonotonicTime {} + hours(1);
    struct Case {
        const char* name;
        bool recorded;
        std::string body;
        bool force;
        milliseconds since;
        bool due;
    } cases[] = {
        { "nothing recorded", false, "a", false, milliseconds(0), true },
        { "same body 30 s later", true, "a", false, seconds(30), false },
        { "same body 599.9 s later", true, "a", false, milliseconds(599'900), false },
        { "same body 600 s later", true, "a", false, seconds(600), true },
        { "other body", true, "b", false, seconds(1), true },
        { "forced", true, "a", true, seconds(0), true },
        { "clock reads earlier", true, "a", false, seconds(-100), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressGate gate;
        if (c.recorded)
            gate.sent("a", t0);
        EXPECT_EQ(gate.due(c.body, c.force, t0 + c.since), c.due);
    }
}

// /p/sub and /p/other both name /p as their second field, so they count under one key. The time
// now - 604'800 = 1'395'200 is still recent, one second earlier is not, and now itself is, which
// gives 3 remaining and 2 recent.
TEST(NoteRemaining, RecentWindowIsInclusive)
{
    const double now = 2'000'000.0;
    sources::CodingSource project { "/p/sub", "/p", std::nullopt };
    RemainingMap remaining;
    note_remaining(remaining, project, now - 604'800.0, now);
    note_remaining(remaining, project, now - 604'801.0, now);
    note_remaining(remaining, sources::CodingSource { "/p/other", "/p", std::nullopt }, now, now);
    EXPECT_EQ(remaining, (RemainingMap { { "/p", { 3, 2 } } }));
}

// The clock moves by only two steps of 30 s, well inside the 600 s after which an unchanged body
// is due again, so elapsed time never explains a send here.
TEST(SendSyncProgress, SentOnceWhileUnchangedAndNotRecordedOnFailure)
{
    orr::ManualClock clock;
    CollectorEnvironment env = CollectorEnvironment::system();
    env.clock = &clock;
    std::vector<std::string> lines;
    env.log = [&](std::string_view line) { lines.emplace_back(line); };
    FakeCollectorService service;
    auto client = HttpClient::create().release_value();
    ProgressGate gate;
    RemainingMap remaining { { "/b", {} }, { "/a", {} } };
    std::vector<TraceFailure> failures;
    std::string base = service.base_url();
    PassContext pass { *client, base, "tok", device };
    ProgressReport report { pass, remaining, failures, [](const std::string& directory) {
                               return directory == "/a" ? std::optional<std::string>("host/a") : std::nullopt;
                           } };

    // One request uses up the 500; the next report to this path gets the fake's default reply.
    service.script(progress_path, { .status = 500, .body = "x" });
    send_sync_progress(report, gate, env);
    ASSERT_EQ(lines,
        (std::vector<std::string> {
            "[LocalIntegrations] progress report failed: sync-progress returned 500 Internal Server Error\n" }));
    clock.advance(std::chrono::seconds(30));
    send_sync_progress(report, gate, env); // not recorded before, so sent again
    clock.advance(std::chrono::seconds(30));
    send_sync_progress(report, gate, env); // accepted last time: held back
    auto sent = service.requests(progress_path);
    ASSERT_EQ(sent.size(), 2u);
    // The /a entry comes before /b although the map was filled the other way round, and a
    // directory without a remote gives null.
    EXPECT_EQ(sent[1].body,
        R"({"installation_key":"k","name":"box","platform":"macos","projects":[)"
        R"({"project_directory":"/a","remaining":0,"remaining_recent":0,"project_remote":"host/a"},)"
        R"({"project_directory":"/b","remaining":0,"remaining_recent":0,"project_remote":null}],"failures":[]})");

    // A 401 is only logged here.
    remaining["/a"].remaining = 1;
    service.script(progress_path, { .status = 401, .body = "" });
    send_sync_progress(report, gate, env);
    EXPECT_EQ(lines.back(), "[LocalIntegrations] progress report failed: sync-progress returned 401 Unauthorized\n");
    // Something waiting: sent at every pass even when unchanged.
    send_sync_progress(report, gate, env);
    // The same body was accepted just before and the clock has not moved, so the nonzero count is
    // what lets this one through. The 500, the accepted one, the 401 and these two make 5.
    send_sync_progress(report, gate, env);
    EXPECT_EQ(service.requests(progress_path).size(), 5u);
}
