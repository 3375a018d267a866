// The update bridge end to end: a real fetch over TLS on loopback, the feed reader, the events
// and the result window (recorded by the fake), with this test's thread as the main thread.
#include "feed_server.h"

#include "context/capabilities.h"
#include "core/log.h"
#include "core/runtime.h"
#include "lib/plugins/event/event_hub.h"
#include "lib/plugins/plugin_router.h"
#include "lib/update/update_bridge.h"
#include "platform/api/bridge_services.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/update_ui_fake.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace orr::update {
namespace {

using update_test::FeedServer;
using update_test::Route;
using Kind = platform::UpdateMessage::Kind;

// The feed has a single item whose enclosure carries both versions. They are pasted into XML
// attributes unescaped, so callers must pass text without quotes, ampersands or angle brackets.
std::string feed_with(const std::string& version, const std::string& short_version)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:sparkle=\"urn:example:appcast\"><channel>"
           "<title>Pelloch (Orrivale)</title><item><title>Release</title>"
           "<enclosure url=\"https://example.invalid/pelloch.tar.gz\" length=\"1\" type=\"application/octet-stream\" "
           "sparkle:version=\""
        + version + "\" sparkle:shortVersionString=\"" + short_version + "\"/></item></channel></rss>";
}

// The main loop of these tests: closures posted to it run on the test thread in run_until().
class MainQueue {
public:
    // May be called from any thread. The closure is only stored here and does not run until the
    // test thread is inside run_until().
    void post(std::function<void()> fn)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(fn));
        }
        m_changed.notify_all();
    }

    // Runs closures one at a time and asks `done` before each, so it stops as soon as the
    // condition holds. Closures still queued then stay there for the next call.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        // One deadline covers the whole call and does not start again with each closure. It bounds
        // the waiting only; a closure that is already running is not cut short.
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (done())
                return true;
            std::function<void()> next;
            {
                std::unique_lock lock(m_mutex);
                // When time runs out the condition is asked once more, since it may have come true
                // without anything being posted.
                if (!m_changed.wait_until(lock, deadline, [&] { return !m_queue.empty(); }))
                    return done();
                next = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // The closure runs after the lock is released, because it may post another one, and
            // post() takes the same mutex.
            next();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
};

struct Event {
    std::string name;
    nlohmann::json payload;
};

// Collects the events the bridge sends. Its lock allows an event to arrive from another thread
// while the test reads, and the readers hand out copies, so a list taken earlier does not change
// when a later check adds to it.
class EventLog {
public:
    UpdateEventSink sink()
    {
        // The returned function keeps a pointer to this log, so the log must outlive the bridge
        // that holds the sink.
        return [this](std::string_view event, const nlohmann::json& payload) -> Result<void> {
            std::lock_guard lock(m_mutex);
            m_events.push_back({ std::string(event), payload });
            return {};
        };
    }
    std::vector<Event> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        // events() takes the lock itself. Holding it here as well would deadlock, since a
        // std::mutex cannot be locked twice by one thread.
        for (const Event& e : events())
            out.push_back(e.name);
        return out;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

class UpdateBridgeTest : public ::testing::Test {
protected:
    UpdateBridgeTest()
    {
        // Work the runtime sends to the main thread lands in the queue, so it runs only while a
        // test is inside finish() or run_until().
        runtime.set_main_poster([this](std::function<void()> fn) { main.post(std::move(fn)); });
    }

    // Describes an installed build 20261105052610, shown as 0.6.16, that trusts the host's own
    // certificate. The fetch may take 10 seconds, less than the 20 that run_until() allows, so a
    // stalled fetch is reported as a failed check before the test gives up waiting.
    UpdateBridgeConfig config_for(const std::string& url, const FeedServer& host) const
    {
        UpdateBridgeConfig config;
        config.feed_url = url;
        config.product_name = "Pelloch (Orrivale)";
        config.bundle_version = "20261105052610";
        config.short_version = "0.6.16";
        config.fetch.ca_file = host.certificate_file();
        config.fetch.total_timeout = std::chrono::seconds(10);
        return config;
    }

    // `adjust` runs after the defaults are set, so a case can override any of them. Each call
    // replaces the fixture's bridge, which ends the life of a reference returned earlier. The
    // event log and the recorded windows are kept, so tests that call this in a loop compare
    // against counts taken beforehand.
    UpdateBridge& bridge_for(const std::string& path, std::function<void(UpdateBridgeConfig&)> adjust = {})
    {
        UpdateBridgeConfig config = config_for(server.url(path), server);
        if (adjust)
            adjust(config);
        bridge = std::make_unique<UpdateBridge>(std::move(config), runtime, events.sink(), ui);
        return *bridge;
    }

    // Lets the running check end and its window come up.
    void finish()
    {
        // A failed ASSERT inside a helper leaves only the helper; the test that called finish()
        // goes on with its own checks.
        ASSERT_TRUE(main.run_until([&] { return !bridge->is_checking(); })) << "the check did not end";
    }

    MainQueue main;
    platform::fake::FakeUpdateUi ui;
    EventLog events;
    FeedServer server;
    Runtime runtime;
    // Declared last so that it is destroyed first, while the runtime, the event log, the window
    // fake and the queue it was given still exist.
    std::unique_ptr<UpdateBridge> bridge;
};

TEST_F(UpdateBridgeTest, ANewerItemIsFoundAndShownWithItsVersion)
{
    // Only the status and the body are given; the other members keep their defaults, so the answer
    // comes at once and without a redirect.
    server.route("/appcast.xml", { 200, feed_with("20261201093000", "0.6.17") });
    ASSERT_FALSE(bridge_for("/appcast.xml").check_for_updates().is_error());
    finish();

    auto log = events.events();
    // Must be an ASSERT, because the lines below index the first two events.
    ASSERT_EQ(events.names(), (std::vector<std::string> { "sparkle://check-started", "sparkle://update-found" }));
    EXPECT_EQ(log[0].payload, (nlohmann::json { { "background", false } }));
    EXPECT_EQ(log[1].payload["version"], "20261201093000");
    EXPECT_EQ(log[1].payload["short_version"], "0.6.17");
    EXPECT_EQ(log[1].payload["current_version"], "20261105052610");
    EXPECT_EQ(log[1].payload["current_short_version"], "0.6.16");

    // First the window that says it is checking, then the result in its place.
    auto shown = ui.messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, Kind::Info);
    EXPECT_EQ(shown[0].title, "Pelloch (Orrivale)");
    EXPECT_EQ(shown[0].headline, "Checking for updates\u2026");
    EXPECT_EQ(shown[1].kind, Kind::Info);
    EXPECT_EQ(shown[1].title, "Pelloch (Orrivale)");
    EXPECT_EQ(shown[1].headline, "A new version of Pelloch (Orrivale) is available");
    EXPECT_NE(shown[1].details.find("Version 0.6.17 is available; you have 0.6.16."), std::string::npos)
        << shown[1].details;
    EXPECT_EQ(server.request_count(), 1);
}

TEST_F(UpdateBridgeTest, AnEqualOrOlderNewestItemIsNotAnUpdate)
{
    struct Case {
        const char* name;
        std::string feed;
    };
    // The third case is one below the installed build, ...609 against ...610, so it must lose even
    // though it calls itself 9.9.9. A feed without items counts as up to date and not as an error.
    const Case cases[] = {
        { "equal build", feed_with("20261105052610", "0.6.16") },
        { "older build", feed_with("20260901000000", "0.6.10") },
        // The display version is never what decides.
        { "older build with a higher display version", feed_with("20261105052609", "9.9.9") },
        { "no items", "<rss version=\"2.0\"><channel><title>t</title></channel></rss>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/appcast.xml", { 200, c.feed });
        // Windows and events pile up over the loop, so each case is measured from the counts
        // before it. A check asked for by the user adds two of each: the start and the result.
        size_t shown_before = ui.messages().size();
        size_t events_before = events.events().size();
        ASSERT_FALSE(bridge_for("/appcast.xml").check_for_updates().is_error());
        finish();

        auto log = events.events();
        ASSERT_EQ(log.size(), events_before + 2);
        EXPECT_EQ(log.back().name, "sparkle://update-not-found");
        EXPECT_EQ(log.back().payload["current_version"], "20261105052610");
        auto shown = ui.messages();
        ASSERT_EQ(shown.size(), shown_before + 2);
        EXPECT_EQ(shown.back().kind, Kind::Info);
        EXPECT_EQ(shown.back().headline, "You're up to date");
        EXPECT_EQ(shown.back().details, "Pelloch (Orrivale) 0.6.16 is the newest version available.");
    }
}

TEST_F(UpdateBridgeTest, FailuresGiveTheErrorEventAndWindow)
{
    // A second host that speaks plain HTTP. It offers a newer version, so if the bridge did fetch
    // from it, the check would find an update instead of failing. It makes no certificate and so
    // leaves the scratch folder of the HTTPS host alone.
    FeedServer plain(FeedServer::Scheme::Http);
    plain.route("/appcast.xml", { 200, feed_with("20261201093000", "0.6.17") });

    struct Case {
        const char* name;
        Route route;
        std::function<void(UpdateBridgeConfig&)> adjust;
        const char* expected;
    };
    // The limits are lowered so that the cases are small and quick. The 4096 leading spaces alone
    // pass the bound of 1024 bytes, and an answer held back for 1500 ms misses a time-out of 300
    // ms. In the certificate case the feed itself is good, so only the cleared ca_file can make
    // the check fail.
    const Case cases[] = {
        { "malformed feed", { 200, "<rss><channel><item>" }, {}, "not well-formed XML" },
        { "HTML instead of a feed", { 200, "<html><body>hello</body></html>" }, {}, "not an RSS feed" },
        { "not found", { 404, "" }, {}, "the update feed answered HTTP 404" },
        { "server error", { 503, "" }, {}, "the update feed answered HTTP 503" },
        { "body over the bound", { 200, std::string(4096, ' ') + feed_with("2", "2") },
            [](UpdateBridgeConfig& c) { c.fetch.max_body_bytes = 1024; }, "larger than 1024 bytes" },
        { "answer slower than the time-out", { 200, feed_with("2", "2"), "", false, std::chrono::milliseconds(1500) },
            [](UpdateBridgeConfig& c) { c.fetch.total_timeout = std::chrono::milliseconds(300); },
            "could not fetch the update feed" },
        { "certificate not trusted", { 200, feed_with("20261201093000", "0.6.17") },
            [](UpdateBridgeConfig& c) { c.fetch.ca_file.clear(); }, "could not fetch the update feed" },
        { "redirect to plain http", { 302, "", plain.url("/appcast.xml") }, {}, "could not fetch the update feed" },
        { "plain http feed URL", { 200, "" }, [&](UpdateBridgeConfig& c) { c.feed_url = plain.url("/appcast.xml"); },
            "the update feed must be an https URL" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/appcast.xml", c.route);
        size_t shown_before = ui.messages().size();
        // Created anew for each case, so the log comparison at the end of the loop sees the lines
        // of this check alone and can demand exactly one.
        ScopedLogCapture lines;
        ASSERT_FALSE(bridge_for("/appcast.xml", c.adjust).check_for_updates().is_error());
        finish();

        auto log = events.events();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().name, "sparkle://error");
        // Falls back to an empty text if the event carries no message, which then fails the search
        // below instead of throwing.
        std::string message = log.back().payload.value("message", "");
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        // The window says it plainly; the reason is in the event and the log.
        auto shown = ui.messages();
        ASSERT_EQ(shown.size(), shown_before + 2);
        EXPECT_EQ(shown.back().kind, Kind::Error);
        EXPECT_EQ(shown.back().headline, "The update check failed");
        EXPECT_EQ(shown.back().details, "Failed to check for updates");
        EXPECT_EQ(lines.lines(), (std::vector<std::string> { "failed to check for updates: " + message }));
    }
    // Neither the refused URL nor the downgrading redirect ever reached the plain-http host.
    EXPECT_EQ(plain.request_count(), 0);
}

TEST_F(UpdateBridgeTest, ASecondCheckWhileOneRunsIsIgnored)
{
    // The last value makes the route wait for the gate, which keeps the first check running for as
    // long as the test needs.
    server.route("/appcast.xml", { 200, feed_with("20261201093000", "0.6.17"), "", true });
    UpdateBridge& updates = bridge_for("/appcast.xml");
    ASSERT_FALSE(updates.check_for_updates().is_error());
    // Once the request is held, the first check cannot end before the gate opens, so the calls
    // below are certain to meet a running check.
    ASSERT_TRUE(server.wait_until_held());
    EXPECT_TRUE(updates.is_checking());

    // A request that is ignored still returns success. That it did nothing shows in the counts
    // further down: one fetch, one pair of events and one pair of windows.
    EXPECT_FALSE(updates.check_for_updates().is_error());
    EXPECT_FALSE(updates.check_for_updates_in_background().is_error());
    server.open_gate();
    finish();

    EXPECT_EQ(server.request_count(), 1);
    EXPECT_EQ(events.names(), (std::vector<std::string> { "sparkle://check-started", "sparkle://update-found" }));
    EXPECT_EQ(ui.messages().size(), 2u); // checking, then the result

    // Once it has ended, the next request runs a check of its own.
    ASSERT_FALSE(updates.check_for_updates().is_error());
    finish();
    EXPECT_EQ(server.request_count(), 2);
    EXPECT_EQ(ui.messages().size(), 4u);
}

TEST_F(UpdateBridgeTest, ABackgroundCheckShowsOnlyANewerVersion)
{
    struct Case {
        const char* name;
        Route route;
        const char* event;
        bool shown;
    };
    // The event is sent in all three cases; only the window depends on the outcome. A failed
    // background check therefore leaves its trace in the event and opens no window.
    const Case cases[] = {
        { "newer", { 200, feed_with("20261201093000", "0.6.17") }, "sparkle://update-found", true },
        { "up to date", { 200, feed_with("20261105052610", "0.6.16") }, "sparkle://update-not-found", false },
        { "error", { 500, "" }, "sparkle://error", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/appcast.xml", c.route);
        size_t shown_before = ui.messages().size();
        ASSERT_FALSE(bridge_for("/appcast.xml").check_for_updates_in_background().is_error());
        finish();

        auto log = events.events();
        ASSERT_GE(log.size(), 2u);
        // The log keeps growing over the cases, so the pair that belongs to this one is read from
        // the end.
        EXPECT_EQ(log[log.size() - 2].name, "sparkle://check-started");
        EXPECT_EQ(log[log.size() - 2].payload["background"], true);
        EXPECT_EQ(log.back().name, c.event);
        EXPECT_EQ(log.back().payload["background"], true);
        // A newer version adds one window and not two, because a background check does not put up
        // the one that says it is checking.
        EXPECT_EQ(ui.messages().size(), shown_before + (c.shown ? 1 : 0));
    }
}

// Answers nothing the update bridge's command needs; any call is a fault of the test.
class NoServices final : public platform::BridgeServices {
public:
    Result<double> scale_factor(platform::Window&) override { return Error("unexpected"); }
    Result<void> start_dragging(platform::Window&) override { return Error("unexpected"); }
    std::vector<platform::MonitorInfo> monitors() override { return {}; }
    Result<void> set_theme(platform::Window&, std::optional<std::string>) override { return Error("unexpected"); }
    void pick_folder(platform::Window&, platform::FolderPickerOptions,
        std::function<void(Result<std::optional<std::string>>)> done) override
    {
        // The callback is still called, so a caller that waits for its answer gets an error and is
        // not left hanging.
        done(Error("unexpected"));
    }
    void open_url(const std::string&, std::function<void(Result<void>)> done) override { done(Error("unexpected")); }
};

TEST_F(UpdateBridgeTest, ThePagesCallAnswersAtOnceWhileTheCheckRuns)
{
    server.route("/appcast.xml", { 200, feed_with("20261201093000", "0.6.17"), "", true });
    UpdateBridge& updates = bridge_for("/appcast.xml");

    platform::fake::FakeApp app;
    EventHub hub([this](std::function<void()> fn) { main.post(std::move(fn)); });
    NoServices services;
    // The router gets the check as a plain function. It refers to the bridge by reference, so the
    // bridge must not be replaced while the router is in use.
    PluginRouter router(app, hub, services, [&updates] { return updates.check_for_updates(); });

    // Stays empty until the reply handle is called, which lets the test tell "no answer yet" from
    // an answer that is an error.
    std::optional<ReplyOutcome> answer;
    router.dispatch(
        PluginRequest { std::string(context::kUpdateBridgePlugin), "check_for_updates", nlohmann::json::object(),
            "main", ReplyHandle([&answer](ReplyOutcome outcome) { answer = std::move(outcome); }) });

    // Answered before the feed host has even been allowed to reply.
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->is_error()) << answer->error().message();
    // Success carries a JSON null; the outcome of the check reaches the page through events and
    // not through this reply.
    EXPECT_EQ(answer->value(), nullptr);
    EXPECT_TRUE(updates.is_checking());
    // Even the window that says it is checking has not come up, as the queue has not been run yet.
    // finish() runs it, and the count then reaches two.
    EXPECT_TRUE(ui.messages().empty());

    ASSERT_TRUE(server.wait_until_held());
    server.open_gate();
    finish();
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[1].headline, "A new version of Pelloch (Orrivale) is available");
}

TEST_F(UpdateBridgeTest, TheMenuItemStartsACheckAndReportsARequestThatFails)
{
    server.route("/appcast.xml", { 200, feed_with("20261105052610", "0.6.16") });
    UpdateBridge& updates = bridge_for("/appcast.xml");
    // Captures from before the first check, so the later test for no lines also shows that a check
    // which finds nothing new logs nothing.
    ScopedLogCapture log;

    // The item takes the same path as a check asked for by the user, so it brings two windows:
    // checking, then the result.
    check_for_updates_from_menu([&updates] { return updates.check_for_updates(); });
    finish();
    EXPECT_EQ(events.names().back(), "sparkle://update-not-found");
    EXPECT_EQ(ui.messages().size(), 2u);

    // Without a bridge nothing happens; a request that fails is one untagged line.
    check_for_updates_from_menu({});
    EXPECT_TRUE(log.lines().empty());
    // The error here comes from the request itself, before any check has begun. Its line starts
    // with the same words as the one for a failed fetch.
    check_for_updates_from_menu([]() -> Result<void> { return Error("the update bridge is not running"); });
    EXPECT_EQ(
        log.lines(), (std::vector<std::string> { "failed to check for updates: the update bridge is not running" }));
}

} // namespace
} // namespace orr::update
