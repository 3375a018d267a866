// The application side: base URLs, the shared collector, the missing-token warning, the loop's
// timing on a manual clock, requested passes and the command bodies.
#include "core/runtime.h"
#include "fake_collector_service.h"
#include "local_integrations/local_integrations.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

using namespace orr::local_integrations;
using orr::sync_test::FakeCollectorService;
using orr::sync_test::ScriptedReply;
using orr::sync_test::sources_path;

namespace {

// Nothing in these tests serves this address. A test that gives it to the fixture would get no
// answer from the fake service if a pass used it instead of the URL it was handed.
constexpr const char* production = "https://api.orrivale.example";

// Answers from a list of scripted results (the last one repeats) and records each URL asked for.
class FakeTokens final : public orrivale_sync::SessionTokenSource {
public:
    // Passes started by the runtime may call this while the test reads `asked`, so the URL and the
    // answer are handled under one lock.
    orr::Result<std::optional<std::string>> session_token(const std::string& base_url) override
    {
        std::lock_guard lock(m_mutex);
        m_asked.push_back(base_url);
        // An answer is removed only while another follows. With A and B scripted, the calls get A,
        // B, B and so on; with nothing scripted, each gets "tok".
        if (m_answers.size() > 1) {
            auto answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        return m_answers.empty() ? orr::Result<std::optional<std::string>>(std::optional<std::string>("tok"))
                                 : m_answers.front();
    }
    void answer(std::initializer_list<orr::Result<std::optional<std::string>>> answers)
    {
        std::lock_guard lock(m_mutex);
        m_answers.assign(answers.begin(), answers.end());
    }
    std::vector<std::string> asked()
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    std::mutex m_mutex;
    std::deque<orr::Result<std::optional<std::string>>> m_answers;
    std::vector<std::string> m_asked;
};

// The clock and the service are declared before the application and the runtime that use them, so
// they are destroyed after them.
struct AppFixture {
    std::filesystem::path root = orr::sync_test::scratch_dir();
    orr::ManualClock clock;
    FakeCollectorService service;
    std::shared_ptr<FakeTokens> tokens = std::make_shared<FakeTokens>();
    std::mutex log_mutex;
    std::vector<std::string> lines;
    std::optional<std::filesystem::path> home = root / "home";
    std::optional<std::filesystem::path> data = root / "data";
    std::unique_ptr<LocalIntegrations> app;
    std::unique_ptr<orr::Runtime> runtime;

    explicit AppFixture(std::string production_url = {})
    {
        std::filesystem::create_directories(root / "home");
        runtime = std::make_unique<orr::Runtime>(clock);
        LocalIntegrationsConfig config;
        config.production_base_url = production_url.empty() ? service.base_url() : production_url;
        // The folders are looked up through the fixture at each call, so a test can clear or
        // change `home` and `data` after construction. The captured `this` also means that a
        // fixture must stay where it was made.
        config.home_dir = [this] { return home; };
        config.data_dir = [this] { return data; };
        config.tokens = tokens;
        config.runtime = runtime.get();
        config.environment = orrivale_sync::CollectorEnvironment::system();
        config.environment.clock = &clock;
        config.environment.host_name = [] { return std::optional<std::string>("box"); };
        config.environment.new_uuid = [] { return std::string("11111111-2222-4333-8444-555555555555"); };
        // Lines may come from the runtime's tasks as well as from the test, hence the lock here
        // and in `log`.
        config.environment.log = [this](std::string_view line) {
            std::lock_guard lock(log_mutex);
            lines.emplace_back(line);
        };
        config.http.total_timeout = std::chrono::milliseconds(3000);
        app = std::make_unique<LocalIntegrations>(std::move(config));
    }
    ~AppFixture()
    {
        // Tasks refer to the application object; stop them first.
        runtime.reset();
    }

    std::vector<std::string> log()
    {
        std::lock_guard lock(log_mutex);
        return lines;
    }
    // Waits in real time, since the manual clock moves only when a test advances it: 500 tries of
    // 10 ms, about 5 s, then false.
    bool wait_for_log(size_t count)
    {
        for (int i = 0; i < 500; ++i) {
            if (log().size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

} // namespace

TEST(BackendUrl, Table)
{
    struct Case {
        std::optional<std::string> text;
        const char* url;
    } cases[] = {
        { std::nullopt, production },
        { "", production },
        { "   ", production },
        { "\t\n", production },
        { "https://x///", "https://x" },
        { "https://x/ ", "https://x" },
        { " https://x", "https://x" },
        { " https://API.example.com/ ", "https://api.example.com" },
        { "///", "error: Missing backend URL" },
        { "http://.example.com", "error: Backend URL has no host" },
        { "http://127.0.0.1:9", "http://127.0.0.1:9" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<none>"));
        auto url = backend_url(c.text, production);
        // Both outcomes are folded into one string, so a row can expect a URL or an error without
        // a second column.
        EXPECT_EQ(url.is_ok() ? url.value() : "error: " + url.error().message(), c.url);
    }
}

TEST(LocalIntegrationsPass, MissingTokenWarnsOncePerStretch)
{
    AppFixture f;
    using Answer = orr::Result<std::optional<std::string>>;
    // By pass: no token warns (1 line), none again is silent (1), an empty token counts as a token
    // and ends the stretch (1), none warns anew (2), "t" adds nothing (2).
    f.tokens->answer({ Answer(std::nullopt), Answer(std::nullopt), Answer(std::optional<std::string>("")),
        Answer(std::nullopt), Answer(std::optional<std::string>("t")) });
    const std::string warning = "[LocalIntegrations] no orrivale_session cookie for " + f.service.base_url()
        + " - nothing will sync until sign-in stores one\n";

    std::vector<size_t> lines_after_each;
    for (int pass = 0; pass < 5; ++pass) {
        // A missing token is not a failure: the pass ends without an error text, and only the log
        // tells of it.
        EXPECT_EQ(f.app->sync_once(f.service.base_url()), std::nullopt);
        lines_after_each.push_back(f.log().size());
    }
    EXPECT_EQ(lines_after_each, (std::vector<size_t> { 1, 1, 1, 2, 2 }));
    EXPECT_EQ(f.log()[0], warning);
    EXPECT_EQ(f.log()[1], warning);
    // Only the passes with a token (the empty one included) reached the service.
    EXPECT_EQ(f.service.requests(sources_path).size(), 2u);
}

TEST(LocalIntegrationsPass, FailuresBecomeOneText)
{
    {
        AppFixture f;
        f.tokens->answer({ orr::Result<std::optional<std::string>>(orr::Error("cookie store is closed")) });
        EXPECT_EQ(f.app->sync_once(f.service.base_url()), "cookie store is closed");
        // The token is looked up before any request, so a failed lookup never reaches the service.
        EXPECT_EQ(f.service.request_count(), 0u);
    }
    {
        AppFixture f;
        f.home.reset();
        EXPECT_EQ(f.app->sync_once(f.service.base_url()), "home directory is unavailable");
        EXPECT_EQ(f.app->device_json().error().message(), "home directory is unavailable");
        EXPECT_EQ(f.app->discover_json().error().message(), "home directory is unavailable");
        // Not remembered: once the folders can be found the collector is made.
        f.home = f.root / "home";
        f.data.reset();
        EXPECT_EQ(f.app->sync_once(f.service.base_url()), "app data directory is unavailable");
        f.data = f.root / "data";
        EXPECT_EQ(f.app->sync_once(f.service.base_url()), std::nullopt);
    }
    {
        AppFixture f;
        f.service.script(sources_path, { .status = 503, .body = "down" });
        EXPECT_EQ(f.app->sync_once(f.service.base_url()), "source list returned 503 Service Unavailable: down");
    }
}

TEST(LocalIntegrationsPass, OneCollectorForTheProcess)
{
    AppFixture f;
    auto first = f.app->collector();
    auto second = f.app->collector();
    ASSERT_TRUE(first.is_ok());
    // Compares addresses: both calls must hand out the same object, not two equal ones.
    EXPECT_EQ(first.value().get(), second.value().get());
}

TEST(LocalIntegrationsCommands, DeviceReplyAndErrors)
{
    AppFixture f;
    auto reply = f.app->device_json();
    ASSERT_TRUE(reply.is_ok());
    EXPECT_EQ(reply.value(),
        R"({"installation_key":"11111111-2222-4333-8444-555555555555","name":"box","platform":"macos"})");

    AppFixture blocked;
    {
        std::ofstream(blocked.root / "file") << "x";
    }
    // Set after the application object was made but before its first use. The folder lies below a
    // regular file, so it cannot be created.
    blocked.data = blocked.root / "file" / "data";
    auto failed = blocked.app->device_json();
    ASSERT_TRUE(failed.is_error());
    EXPECT_EQ(failed.error().message().rfind("could not create ", 0), 0u);
}

TEST(LocalIntegrationsLoop, FirstPassAfterFiveSecondsThenThirtyAfterEachEnd)
{
    AppFixture f;
    f.app->start_sync_loop();
    // The loop must be asleep before the clock moves. If time were advanced first, its 5 s would
    // be counted from the later moment and the steps below would miss the pass.
    ASSERT_TRUE(f.clock.wait_for_sleepers(1));
    f.clock.advance(std::chrono::milliseconds(4999));
    // A real pause gives a pass that started too early the time to show up as a request; without
    // it the zero could be read too soon.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(f.service.request_count(), 0u);
    f.clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(f.service.wait_for_requests(1));
    // The loop asked for the production base URL.
    EXPECT_EQ(f.tokens->asked().front(), f.service.base_url());

    ASSERT_TRUE(f.clock.wait_for_sleepers(1));

    // The second pass stays on its source list while 20 s go by: the third starts 30 s after
    // it ends, not on a fixed 30 s schedule (which would start it 10 s after the end).
    f.service.script(sources_path, { .body = orr::sync_test::sources_body("d"), .hold = true });
    f.clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(f.service.wait_for_held());
    f.clock.advance(std::chrono::seconds(20));
    f.service.release_held();
    // A sleeper again means that the second pass has ended and the 30 s wait has begun, so the
    // request count taken next is final.
    ASSERT_TRUE(f.clock.wait_for_sleepers(1));
    size_t after_second = f.service.request_count();
    f.clock.advance(std::chrono::milliseconds(29999));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(f.service.request_count(), after_second);
    f.clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(f.service.wait_for_requests(after_second + 1));
}

TEST(LocalIntegrationsLoop, FailedPassIsLoggedAndRepeatedWithoutBackOff)
{
    AppFixture f;
    f.service.script(sources_path, { .status = 500, .body = "x" });
    f.service.script(sources_path, { .status = 500, .body = "x" });
    f.app->start_sync_loop();
    ASSERT_TRUE(f.clock.wait_for_sleepers(1));
    // The first failure comes at 5 s and the next 30 s after it. A growing wait would leave the
    // second log line missing.
    f.clock.advance(std::chrono::seconds(5));
    ASSERT_TRUE(f.wait_for_log(1));
    EXPECT_EQ(f.log()[0], "[LocalIntegrations] sync pass failed: source list returned 500 Internal Server Error: x\n");
    ASSERT_TRUE(f.clock.wait_for_sleepers(1));
    f.clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(f.wait_for_log(2));
    EXPECT_EQ(f.log()[1], f.log()[0]);
}

TEST(LocalIntegrationsTrigger, RunsAtOnceWithTheGivenUrl)
{
    // The configured base URL differs from the service's, so the request can arrive only if the
    // pass uses the URL given to the trigger.
    AppFixture f(production);
    f.service.script(sources_path, { .status = 401 });
    f.app->trigger_sync(f.service.base_url() + "//");
    ASSERT_TRUE(f.wait_for_log(1));
    EXPECT_EQ(f.log()[0], "[LocalIntegrations] requested sync failed: Orrivale did not accept the sign-in token\n");
    // The token source sees the URL without its trailing slashes, the same form that other passes
    // ask for.
    EXPECT_EQ(f.tokens->asked(), (std::vector<std::string> { f.service.base_url() }));
}

TEST(LocalIntegrationsTrigger, TriggerDuringAPassIsDropped)
{
    AppFixture f;
    f.service.script(sources_path, { .body = orr::sync_test::sources_body("d"), .hold = true });
    // The held source list keeps this pass running, so the next trigger is sure to meet a pass in
    // flight.
    f.app->trigger_sync(f.service.base_url());
    ASSERT_TRUE(f.service.wait_for_held());

    f.app->trigger_sync(f.service.base_url());
    // The second pass looks up its token, then stops at the in-flight flag.
    for (int i = 0; i < 500 && f.tokens->asked().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(f.tokens->asked().size(), 2u);
    f.service.release_held();
    // The runtime goes before the final counts, so that no task is left to add a request or a log
    // line after them.
    f.runtime.reset();
    EXPECT_EQ(f.service.request_count(), 1u);
    // Dropping a trigger is not an error: it leaves no line in the log.
    EXPECT_TRUE(f.log().empty());
}
