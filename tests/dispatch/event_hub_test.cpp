// Which listeners an emit reaches, and the script that carries it into a page.
#include "lib/plugins/event/event_hub.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace orr;
using nlohmann::json;

namespace {

// A hub whose main thread is the test: posted deliveries wait in a queue until run().
struct HubFixture {
    std::vector<std::function<void()>> posted;
    std::vector<std::pair<std::string, std::string>> scripts; // window, script
    // The lambda keeps a pointer to this fixture, so the fixture must stay where it was built. The
    // hub is declared last, so both vectors exist before it and outlive it.
    EventHub hub { [this](std::function<void()> task) { posted.push_back(std::move(task)); } };

    HubFixture()
    {
        hub.set_script_runner(
            [this](const std::string& label, const std::string& script) { scripts.emplace_back(label, script); });
    }
    void run()
    {
        // The batch is moved out first, so a task that posts another during delivery fills a fresh
        // queue for the next run() and cannot invalidate this loop. A moved-from vector has
        // unspecified contents, hence the clear().
        auto tasks = std::move(posted);
        posted.clear();
        for (auto& t : tasks)
            t();
    }
    // window -> handler ids the script named, for the one event delivered since the last call.
    std::map<std::string, std::string> reached()
    {
        std::map<std::string, std::string> out;
        for (const auto& [label, script] : scripts) {
            // Finds the comma before the id list and steps onto its bracket:
            // `_dispatch("companion-step",[3,4],{"n":1});0` yields `[3,4]`. The payload comes
            // later, so its own brackets are not matched.
            auto ids_start = script.find(",[") + 1;
            auto ids_end = script.find(']', ids_start) + 1;
            // A second script for the same window would overwrite the first, so an expected
            // `[3,4]` also shows that both ids travelled in one script.
            out[label] = script.substr(ids_start, ids_end - ids_start);
        }
        scripts.clear();
        return out;
    }
};

} // namespace

TEST(EventHub, EmitReachesEveryListenerAndEmitToOnlyTheNamedWindow)
{
    HubFixture f;
    ASSERT_TRUE(f.hub.listen("main", "companion-step", EventTarget::any(), 1).is_ok());
    ASSERT_TRUE(f.hub.listen("agent-island", "companion-step", EventTarget::any(), 7).is_ok());
    ASSERT_TRUE(
        f.hub.listen("cursor-companion", "companion-step", EventTarget::labeled("cursor-companion"), 3).is_ok());
    // The window that listens and the target differ here: emit reaches id 4, while emit_to reaches
    // it neither through "cursor-companion" nor through "main".
    ASSERT_TRUE(f.hub.listen("cursor-companion", "companion-step", EventTarget::labeled("main"), 4).is_ok());
    ASSERT_TRUE(f.hub.listen("main", "other-event", EventTarget::any(), 9).is_ok());

    // An empty `to` means emit, which ignores targets. A named window needs both a listener living
    // there and a target that admits it; a name with no listeners still succeeds and delivers
    // nothing.
    struct Case {
        std::optional<std::string> to;
        std::map<std::string, std::string> expected;
    } cases[] = {
        { std::nullopt, { { "main", "[1]" }, { "agent-island", "[7]" }, { "cursor-companion", "[3,4]" } } },
        { "cursor-companion", { { "cursor-companion", "[3]" } } },
        { "main", { { "main", "[1]" } } },
        { "nobody", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.value_or("(all)"));
        auto emitted = c.to ? f.hub.emit_to(*c.to, "companion-step", json { { "n", 1 } })
                            : f.hub.emit("companion-step", json { { "n", 1 } });
        ASSERT_TRUE(emitted.is_ok());
        EXPECT_TRUE(f.scripts.empty()) << "delivery must wait for the main thread";
        f.run();
        EXPECT_EQ(f.reached(), c.expected);
    }
}

TEST(EventHub, EmitFromAWorkerIsDeliveredOnTheMainThread)
{
    HubFixture f;
    ASSERT_TRUE(f.hub.listen("main", "agent-status-changed", EventTarget::any(), 1).is_ok());
    // A failed ASSERT in the lambda returns from the lambda only, so the test body would carry on
    // to the checks below.
    std::thread worker([&] { ASSERT_TRUE(f.hub.emit("agent-status-changed", json { { "enabled", true } }).is_ok()); });
    // The fixture's vectors have no lock, so the worker must finish before the test reads them.
    worker.join();
    EXPECT_TRUE(f.scripts.empty());
    f.run();
    ASSERT_EQ(f.scripts.size(), 1u);
    // The closing `;0` makes the script evaluate to a plain number, whatever _dispatch returns.
    EXPECT_EQ(
        f.scripts[0].second, R"(window.__ORRIVALE_IPC__._dispatch("agent-status-changed",[1],{"enabled":true});0)");
}

TEST(EventHub, ReloadAndUnlistenRemoveListeners)
{
    HubFixture f;
    // Both registrations share window, event and target, yet each must get its own listener id, or
    // removing one could not spare the other.
    auto kept = f.hub.listen("main", "coach-stuck", EventTarget::any(), 1);
    auto removed = f.hub.listen("main", "coach-stuck", EventTarget::any(), 2);
    ASSERT_TRUE(f.hub.listen("agent-island", "coach-stuck", EventTarget::any(), 5).is_ok());
    ASSERT_TRUE(kept.is_ok() && removed.is_ok());
    EXPECT_NE(kept.value(), removed.value());

    // Window, event and id must all match. The two refusals must also leave the listener in place,
    // since the third call still has to find it.
    EXPECT_FALSE(f.hub.unlisten("agent-island", "coach-stuck", removed.value())) << "another window's listener";
    EXPECT_FALSE(f.hub.unlisten("main", "companion-advance", removed.value())) << "another event";
    EXPECT_TRUE(f.hub.unlisten("main", "coach-stuck", removed.value()));
    ASSERT_TRUE(f.hub.emit("coach-stuck", json { { "x", 1 }, { "y", 2 } }).is_ok());
    f.run();
    EXPECT_EQ(f.reached(), (std::map<std::string, std::string> { { "main", "[1]" }, { "agent-island", "[5]" } }));

    // Drops handler 1, the one left in "main", and leaves the other window's handler 5.
    f.hub.clear_window("main");
    ASSERT_TRUE(f.hub.emit("coach-stuck", nullptr).is_ok());
    f.run();
    EXPECT_EQ(f.reached(), (std::map<std::string, std::string> { { "agent-island", "[5]" } }));
}

TEST(EventHub, EventNamesFollowTheBridgeRule)
{
    HubFixture f;
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        { "agent-status-changed", true },
        { "sparkle://update-available", true },
        { "walkthrough_click", true },
        { "A1:b/c-d_e", true },
        { "", false },
        { "two words", false },
        { "quote\"", false },
        { "semi;colon", false },
        { "caf\xC3\xA9", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The predicate and the three entry points must agree on each name. Deliveries queued here
        // are never run, as only the returned status matters.
        EXPECT_EQ(is_valid_event_name(c.name), c.valid);
        EXPECT_EQ(f.hub.emit(c.name, nullptr).is_ok(), c.valid);
        EXPECT_EQ(f.hub.emit_to("main", c.name, nullptr).is_ok(), c.valid);
        EXPECT_EQ(f.hub.listen("main", c.name, EventTarget::any(), 1).is_ok(), c.valid);
    }
    EXPECT_EQ(f.hub.emit("a b", nullptr).error().message(), "invalid event name `a b`");
}

TEST(EventHub, PayloadIsEncodedNotPastedAndInvalidUtf8IsReplaced)
{
    // The quote would end a pasted string literal early, and the lone 0xC3 is a UTF-8 lead byte
    // without its continuation, which the JSON library's default dump rejects by throwing.
    json payload = { { "title", "</script>\"');alert(1);//" }, { "bad", std::string("x\xC3") } };
    std::string script = EventHub::dispatch_script("desktop-notification-opened", { 3, 4 }, payload);
    // Keys come out sorted because json stores objects in an ordered map, so "bad" precedes
    // "title". The stray byte becomes U+FFFD, written EF BF BD.
    EXPECT_EQ(script,
        "window.__ORRIVALE_IPC__._dispatch(\"desktop-notification-opened\",[3,4],"
        "{\"bad\":\"x\xEF\xBF\xBD\",\"title\":\"</script>\\\"');alert(1);//\"});0");
}

TEST(EventHub, OnePageCannotRegisterWithoutBound)
{
    HubFixture f;
    size_t accepted = 0;
    for (int i = 0; i < 5000; ++i) {
        if (f.hub.listen("main", "companion-step", EventTarget::any(), i).is_ok())
            ++accepted;
    }
    // Only the existence of a limit below 5000 is checked, so its exact value can change without
    // touching this test.
    EXPECT_LT(accepted, 5000u);
    EXPECT_TRUE(f.hub.listen("agent-island", "companion-step", EventTarget::any(), 1).is_ok())
        << "another window is not affected";
    // Clearing the window must also give back its allowance, or a page that reached the limit
    // could not listen again.
    f.hub.clear_window("main");
    EXPECT_TRUE(f.hub.listen("main", "companion-step", EventTarget::any(), 1).is_ok());
}
