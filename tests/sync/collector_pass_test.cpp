// One collector pass against the fake service: the source-list exchange, its failures, and the
// in-flight flag that admits one pass at a time.
#include "fake_collector_service.h"
#include "orrivale-sync/pass/collector.h"
#include "orrivale-sync/service/errors.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

using namespace orrivale_sync;
using orr::sync_test::FakeCollectorService;
using orr::sync_test::ScriptedReply;
using orr::sync_test::sources_path;

namespace {

// A fake service and a collector with fixed clock, host name and installation key. The collector
// is declared last so that it is destroyed first, while the clock it points to and the service
// still exist.
struct PassFixture {
    std::filesystem::path root = orr::sync_test::scratch_dir();
    orr::ManualClock clock;
    FakeCollectorService service;
    std::unique_ptr<Collector> collector;

    PassFixture()
    {
        CollectorEnvironment env = CollectorEnvironment::system();
        env.clock = &clock;
        // The request carries only the part before the first dot, "devbox".
        env.host_name = [] { return std::optional<std::string>("devbox.lan"); };
        env.new_uuid = [] { return std::string("11111111-2222-4333-8444-555555555555"); };
        env.log = [](std::string_view) {};
        std::filesystem::create_directories(root / "home");
        // The time limit also bounds the test that holds a reply back: the reply has to be
        // released within these three seconds, or the first pass fails.
        collector = std::make_unique<Collector>(root / "home", root / "data", "This Mac", env,
            HttpOptions { .total_timeout = std::chrono::milliseconds(3000) });
    }

    orr::Result<SyncReport> pass(const std::string& token = "tok")
    {
        return collector->sync_once(service.base_url(), token);
    }
};

} // namespace

TEST(CollectorPass, AnnouncesTheDeviceToTheSourceList)
{
    PassFixture f;
    auto report = f.pass("tok-9");
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(report.is_ok()) << render_error_chain(report.error());
    EXPECT_EQ(report.value(), SyncReport {});
    auto requests = f.service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, sources_path);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer tok-9");
    // Comparing the raw text also fixes the order of the members, which a comparison of parsed
    // JSON would not.
    EXPECT_EQ(requests[0].body,
        R"({"installation_key":"11111111-2222-4333-8444-555555555555","name":"devbox","platform":"macos","known_folders":[]})");
}

TEST(CollectorPass, SourceListFailuresEndThePass)
{
    // A 204 counts as success by its status and fails only when its empty body is decoded. The
    // UTF-16 body is built with an explicit length of 8, since its zero bytes would otherwise end
    // the string after "d".
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string rendered;
    } cases[] = {
        { "401", { .status = 401, .body = "nope" }, "Orrivale did not accept the sign-in token" },
        { "503", { .status = 503, .body = "down", .content_type = "text/plain" },
            "source list returned 503 Service Unavailable: down" },
        { "599", { .status = 599, .body = "" }, "source list returned 599 <unknown status code>: " },
        // The quoted body is text by its declared charset; bytes that are not text become U+FFFD.
        { "500 in UTF-16",
            { .status = 500, .body = std::string("d\0o\0w\0n\0", 8), .content_type = "text/plain; charset=utf-16le" },
            "source list returned 500 Internal Server Error: down" },
        { "502 with a stray byte", { .status = 502, .body = "a\xffz", .content_type = "text/plain" },
            "source list returned 502 Bad Gateway: a\xef\xbf\xbdz" },
        { "204 empty", { .status = 204, .body = "" }, "error decoding response body: " },
        { "missing field", { .status = 200, .body = R"({"device_id":"d","coding_projects":[]})" },
            "error decoding response body: missing field `folders`" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case starts the request count at zero and the running flag at
        // false.
        PassFixture f;
        f.service.script(sources_path, c.reply);
        auto report = f.pass();
        ASSERT_TRUE(report.is_error());
        // Only the beginning is compared, because decoding errors may go on with the parser's own
        // wording.
        EXPECT_EQ(render_error_chain(report.error()).substr(0, c.rendered.size()), c.rendered);
        EXPECT_EQ(f.service.request_count(), 1u);
        // The flag has to fall on the error path too; if it stayed set, every later pass would
        // return at once without doing anything.
        EXPECT_FALSE(f.collector->is_pass_running());
    }
}

TEST(CollectorPass, EmptyTokenIsSentAsAnEmptyBearer)
{
    PassFixture f;
    f.service.script(sources_path, { .status = 401 });
    auto report = f.pass("");
    ASSERT_TRUE(report.is_error());
    EXPECT_EQ(report.error().message(), unauthorized_message);
    auto header = f.service.requests()[0].header("authorization");
    // White space at the end of a header value may be dropped in transit, so both spellings are
    // accepted.
    EXPECT_TRUE(header == "Bearer" || header == "Bearer ") << header;
}

// A line break would end the Authorization header and turn the rest of the token into a header of
// its own, so the pass must fail before it sends a request.
TEST(CollectorPass, TokenWithALineBreakSendsNothing)
{
    PassFixture f;
    auto report = f.pass("tok\r\nX-Evil: 1");
    ASSERT_TRUE(report.is_error());
    EXPECT_NE(report.error().message().find("could not be sent"), std::string::npos);
    EXPECT_EQ(f.service.request_count(), 0u);
}

TEST(CollectorPass, UnparsableBaseUrlSendsNothing)
{
    PassFixture f;
    auto report = f.collector->sync_once("", "tok");
    ASSERT_TRUE(report.is_error());
    EXPECT_EQ(f.service.request_count(), 0u);
}

TEST(CollectorPass, SecondPassDuringARunningPassDoesNothing)
{
    PassFixture f;
    f.service.script(sources_path, { .body = orr::sync_test::sources_body("d"), .hold = true });
    // If a later assertion returns early, the future's destructor waits for this pass. The fixture
    // is declared before it and so outlives the thread that uses it.
    auto first = std::async(std::launch::async, [&] { return f.pass(); });
    // The first pass must have reached the service before the second starts; otherwise the second
    // could take the flag and the roles would be swapped.
    ASSERT_TRUE(f.service.wait_for_held());
    EXPECT_TRUE(f.collector->is_pass_running());

    // A pass that finds the flag taken is not an error: it returns at once with an empty report
    // and adds no request.
    auto second = f.pass();
    ASSERT_TRUE(second.is_ok());
    EXPECT_EQ(second.value(), SyncReport {});
    EXPECT_EQ(f.service.request_count(), 1u);

    f.service.release_held();
    ASSERT_TRUE(first.get().is_ok());
    EXPECT_FALSE(f.collector->is_pass_running());
    // The flag is free again: the next pass runs.
    ASSERT_TRUE(f.pass().is_ok());
    // Two requests for three calls: the first pass and the one after the release.
    EXPECT_EQ(f.service.request_count(), 2u);
}

TEST(CollectorPass, IdentityFailureSendsNothing)
{
    PassFixture f;
    // With a regular file in this place, no directory can be created below it, so storing the
    // installation identity fails before the exchange with the service.
    std::filesystem::path blocked = f.root / "blocked";
    {
        // The temporary stream is closed at the end of this statement, so the file exists before
        // the collector runs.
        std::ofstream(blocked) << "x";
    }
    CollectorEnvironment env = f.collector->environment();
    Collector collector(f.root / "home", blocked / "data", "This Mac", env);
    auto report = collector.sync_once(f.service.base_url(), "tok");
    ASSERT_TRUE(report.is_error());
    // A search with rfind from position 0 can match only at the start, so this tests the prefix
    // and leaves the path and system text open.
    EXPECT_EQ(report.error().message().rfind("could not create ", 0), 0u);
    EXPECT_EQ(f.service.request_count(), 0u);
}
