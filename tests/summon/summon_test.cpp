// The summon on the fake platform, in virtual time: the order of its steps and their moments,
// the in-flight flag, hiding the main window, the wait for the front application, and the
// background task that completes the context (and never a newer summon's).
#include "agent/log_preview.h"
#include "agent/summon.h"
#include "core/log.h"
#include "fake_main_thread.h"
#include "tests/agent/agent_fixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <stdexcept>
#include <thread>

using namespace orr;
using namespace orr::agent;
using namespace std::chrono_literals;

namespace {

// What the sources were asked, with the virtual moment (ms since the fixture started).
class Timeline {
public:
    // Moments are counted from construction, so a test's first step is at 0 whatever the clock's
    // own starting value.
    explicit Timeline(ManualClock& clock)
        : m_clock(clock)
        , m_start(clock.monotonic_now())
    {
    }

    // Called from several threads. The moment is read while the lock is held, so the order of the
    // entries agrees with their stamps, as in "selection end @250".
    void record(const std::string& what)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(what + " @" + std::to_string(now_ms()));
        m_changed.notify_all();
    }
    // Takes no lock of its own, because record() calls it with the mutex already held.
    long now_ms() const
    {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.monotonic_now() - m_start).count());
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    // Waits (real time, bounded) until `count` entries start with `prefix`.
    bool wait_for(const std::string& prefix, size_t count = 1)
    {
        // The mutex is released while waiting, so sources can go on recording. The result is false
        // when five seconds pass without enough matching entries.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] {
            return size_t(std::count_if(m_entries.begin(), m_entries.end(), [&](const std::string& e) {
                return e.starts_with(prefix);
            })) >= count;
        });
    }
    // Looks once and does not wait. A false answer means something only when the thread that would
    // record the entry is known to be asleep or finished.
    bool has(const std::string& prefix) const
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(
            m_entries.begin(), m_entries.end(), [&](const std::string& e) { return e.starts_with(prefix); });
    }

private:
    ManualClock& m_clock;
    Clock::MonotonicTime m_start;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_entries;
};

// A summon on virtual time with scripted sources. The test starts it, waits until the expected
// number of threads sleep on the clock, advances by the exact duration and reads the timeline, the
// log and the stored context. The main thread is declared after the runtime and the agent, so it
// is stopped before they go.
struct SummonFixture {
    ScopedLogCapture log;
    ScopedLogPreviews previews { true };
    ManualClock clock;
    agent::testing::EventRecorder events;
    Agent agent { AgentServices { events.emitter(), nullptr, nullptr, nullptr } };
    Timeline timeline { clock };
    Runtime runtime { clock };
    orr::testing::FakeMainThread main { runtime };

    // What the sources answer.
    std::string selection = "selected words";
    FrontApp front { "Firefox", "https://example.com/a" };
    // Zero means that the job answers without touching the clock. It then never counts as a
    // sleeper, and wait_for_sleepers(1) can mean the selection capture alone.
    std::chrono::milliseconds front_app_takes { 0 };
    Screenshot screenshot { "iVBORw0KGgo=", "captured" };
    bool screenshot_throws = false;
    std::optional<std::string> page_text = "the page";
    std::chrono::milliseconds screenshot_takes { 0 };
    // Runs on the background task's thread before the screenshot is recorded, so a test can hold
    // the task there or change the windows at that point.
    std::function<void()> before_screenshot;

    std::shared_ptr<Summoner> summoner = std::make_shared<Summoner>();
    // Counts captures that have begun. The new value is also the summon's ordinal, used to wait
    // for that summon's own front-app entry.
    std::atomic<size_t> selections { 0 };

    SummonFixture()
    {
        summoner->windows = { &agent, main.app.get(), &runtime, main.native.get() };
        summoner->sources.selected_text = [this] {
            // The front-app job was handed to the pool before the capture began. Waiting for it
            // here (in real time, bounded) keeps the pool's start-up delay out of the moments the
            // test checks; an instant job is waited for to its end.
            size_t summon = ++selections;
            // A slow job is waited for only until it starts. Its end needs the clock to move,
            // which the test does later, so waiting for the end would just use up the five
            // seconds.
            if (!timeline.wait_for(front_app_takes > 0ms ? "front_app start" : "front_app end", summon))
                timeline.record("front_app not started before the selection");
            timeline.record("selection start");
            // The source of the 250 ms that the tests advance by. It sleeps on the manual clock
            // and returns only when a test moves that clock.
            clock.sleep_for(250ms);
            timeline.record("selection end");
            return selection;
        };
        summoner->sources.front_app_and_url = [this] {
            timeline.record("front_app start");
            if (front_app_takes > 0ms)
                clock.sleep_for(front_app_takes);
            timeline.record("front_app end");
            return front;
        };
        summoner->sources.screenshot = [this] {
            if (before_screenshot)
                before_screenshot();
            timeline.record("screenshot start");
            if (screenshot_takes > 0ms)
                clock.sleep_for(screenshot_takes);
            timeline.record("screenshot end");
            // Thrown after the end was recorded, so the timeline looks the same for a crash as for
            // a success and only the outcome differs.
            if (screenshot_throws)
                throw std::runtime_error("capture crashed");
            return screenshot;
        };
        summoner->sources.page_text = [this](const std::optional<std::string>& app) {
            timeline.record("page_text " + app.value_or("<none>"));
            return page_text;
        };
        (void)agent.enable_agent("user-1");
    }

    ~SummonFixture()
    {
        // A summon that a failing test left asleep on the clock is let run out, so that the test
        // fails instead of hanging the executable (a std::async future would wait in its destructor).
        for (int i = 0; m_running.load() > 0 && i < 10000; ++i) {
            clock.advance(1s);
            std::this_thread::yield();
        }
        // The threads use the fixture's members, so they have to be joined here, before any member
        // is destroyed.
        for (auto& caller : m_callers)
            caller.join();
    }

    // Runs one summon on a thread of the fixture's; the future is ready when it returned.
    std::future<Result<void>> summon(bool hide_main = true, uint32_t event_time = 0)
    {
        // A future from a promise does not wait in its destructor, unlike one from std::async. A
        // test can therefore leave at a failed ASSERT, and the fixture's destructor winds the
        // thread down.
        auto done = std::make_shared<std::promise<Result<void>>>();
        std::future<Result<void>> returned = done->get_future();
        // Raised before the thread exists, so the destructor cannot read 0 while a summon is about
        // to start.
        ++m_running;
        m_callers.emplace_back([this, done, hide_main, event_time] {
            done->set_value(handle_hotkey(summoner, hide_main, event_time));
            --m_running;
        });
        return returned;
    }
    // Runs a plain summon to its end: the selection's 250 ms, then the background's 150 ms.
    Result<void> summon_to_the_end(bool hide_main = true)
    {
        // Fits a fixture with no visible main window and no island still open. Those add sleeps of
        // 150 ms and 100 ms, and the single advance by 250 ms would then not be enough.
        auto summoning = summon(hide_main);
        EXPECT_TRUE(clock.wait_for_sleepers(1));
        clock.advance(250ms);
        EXPECT_EQ(summoning.wait_for(5s), std::future_status::ready);
        auto result = summoning.get();
        // A failed summon starts no background task, so waiting for one would only run into the
        // time limit.
        if (result.is_ok())
            finish_background();
        return result;
    }
    void finish_background()
    {
        // The sleeper is the background task in its 150 ms delay. After the advance, the page text
        // is its last question and the ready line follows that.
        EXPECT_TRUE(clock.wait_for_sleepers(1));
        clock.advance(150ms);
        EXPECT_TRUE(timeline.wait_for("page_text"));
        wait_for_line("[Agent] BG context ready");
        // An empty call through the main loop, so that an announcement posted there has run before
        // the test reads the events.
        main.run([] {});
    }
    void wait_for_line(const std::string& prefix)
    {
        // At most 500 waits of 10 ms, about five seconds. It gives up silently, and the caller's
        // own checks then report what is missing.
        for (int i = 0; i < 500 && !log.contains(prefix); ++i)
            std::this_thread::sleep_for(10ms);
        // The store and the announcement follow the line; let them happen.
        std::this_thread::sleep_for(20ms);
    }
    void open_window(const char* label, bool visible = true, bool fullscreen = false)
    {
        // Windows are created on the thread that runs the fake's loop, and the call returns only
        // when the window exists.
        main.run([&] {
            platform::WindowSpec spec;
            spec.label = label;
            spec.visible = visible;
            spec.fullscreen = fullscreen;
            (void)main.app->create_window(spec);
        });
    }
    std::vector<std::string> lines_with(std::string_view prefix)
    {
        std::vector<std::string> out;
        for (auto& line : log.lines())
            if (line.starts_with(prefix))
                out.push_back(line);
        return out;
    }
    bool logged(std::string_view entry)
    {
        auto entries = main.log->entries();
        // Compares whole entries, so labels and arguments have to match exactly.
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    }
    // Waits (real time, bounded) until the main thread has made this call.
    bool wait_for_call(std::string_view entry)
    {
        for (int i = 0; i < 500; ++i) {
            // Looks from the main thread, so the check falls between two pieces of main-loop work
            // and not in the middle of one.
            if (main.run([&] { return logged(entry); }))
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Reading takes the context away: a second call gives JSON null until something new is stored.
    json take_context() { return agent.get_agent_init_data().value(); }

private:
    std::atomic<int> m_running { 0 };
    std::vector<std::thread> m_callers;
};

TEST(Summon, StepsInOrderWithTheirLinesAndMoments)
{
    SummonFixture f;
    // Makes the summon close an old island first, which adds 100 ms to its length: 250 + 100 =
    // 350.
    f.open_window("agent-island"); // an island still open from before
    auto summoning = f.summon(false);
    ASSERT_TRUE(f.clock.wait_for_sleepers(1));
    f.clock.advance(250ms);
    ASSERT_TRUE(f.timeline.wait_for("selection end"));
    // (The summon may still be looking at the finished front-app job; the close comes after.)
    ASSERT_TRUE(f.wait_for_call("window.close agent-island"));
    ASSERT_TRUE(f.clock.wait_for_sleepers(1)) << "the 100 ms after the old island's close";
    f.clock.advance(100ms);
    ASSERT_EQ(summoning.wait_for(5s), std::future_status::ready);
    ASSERT_TRUE(summoning.get().is_ok());
    EXPECT_EQ(f.timeline.now_ms(), 350);
    f.finish_background();

    // The sizes come from the scripted answers: the base64 text iVBORw0KGgo= is 12 characters long
    // and counted as it stands, undecoded, and "the page" has 8 characters.
    EXPECT_EQ(f.lines_with("[Agent] "),
        (std::vector<std::string> {
            "[Agent] Hotkey fired - enabled=true, user_id=Some(\"user-1\")",
            "[Agent] Captured text: \"selected words\"",
            "[Agent] Front app: Some(\"Firefox\"), source URL: Some(\"https://example.com/a\")",
            "[Agent] Screen logical size: 1440x900",
            "[Agent] BG context ready: screenshot=12 bytes (captured), page_text=8 chars",
        }));
    auto timeline = f.timeline.entries();
    // The front application is asked before the selection capture starts, and both run at once.
    ASSERT_EQ(timeline.size(), 7u);
    EXPECT_EQ(timeline[0], "front_app start @0");
    EXPECT_EQ(timeline[1], "front_app end @0");
    EXPECT_EQ(timeline[2], "selection start @0");
    EXPECT_EQ(timeline[3], "selection end @250");
    // The island: 100 ms after the old one's close, so the summon returned at 350; the
    // background capture 150 ms later; the page text after the screenshot, for the front app.
    EXPECT_EQ(timeline[4], "screenshot start @500");
    EXPECT_EQ(timeline[5], "screenshot end @500");
    EXPECT_EQ(timeline[6], "page_text Firefox @500");

    // The first event comes from enabling the agent in the fixture's constructor. The context
    // event carries null: it only announces that a context can be fetched.
    EXPECT_EQ(f.events.events(),
        (std::vector<agent::testing::EmittedEvent> {
            { "agent-status-changed", json { { "enabled", true } } },
            { "agent-island-context", json(nullptr) },
        }));
    EXPECT_EQ(dump_json(f.take_context()),
        R"({"conversation_id":null,"page_text":"the page","screenshot_base64":"iVBORw0KGgo=","screenshot_status":"captured","selected_text":"selected words","source_url":"https://example.com/a","user_id":"user-1"})");
    EXPECT_FALSE(f.agent.flags().hotkey_in_flight.load());
}

TEST(Summon, WithoutPreviewsTheSelectionIsLoggedAsItsLength)
{
    SummonFixture f;
    // Overrides the fixture's setting, which has previews on, for the rest of this test.
    ScopedLogPreviews off { false };
    f.selection = "pass\u00e9 word"; // 10 characters, 11 bytes
    ASSERT_TRUE(f.summon_to_the_end(false).is_ok());
    EXPECT_EQ(
        f.lines_with("[Agent] Captured text"), (std::vector<std::string> { "[Agent] Captured text: <10 chars>" }));
}

TEST(Summon, TheFirstVersionIsPendingUntilTheBackgroundTaskCompletesIt)
{
    SummonFixture f;
    // Keeps the background task busy long enough to tell the first version from the complete one.
    f.screenshot_takes = 400ms;
    (void)f.agent.set_active_conversation("conv-9");
    auto summoning = f.summon(false);
    ASSERT_TRUE(f.clock.wait_for_sleepers(1));
    f.clock.advance(250ms);
    ASSERT_EQ(summoning.wait_for(5s), std::future_status::ready);
    ASSERT_TRUE(summoning.get().is_ok());

    // The background task is still in its 150 ms delay, so this is the version stored by the
    // summon itself. The conversation set beforehand is already in it.
    EXPECT_EQ(dump_json(f.take_context()),
        R"({"conversation_id":"conv-9","page_text":null,"screenshot_base64":null,"screenshot_status":"pending","selected_text":"selected words","source_url":"https://example.com/a","user_id":"user-1"})");
    EXPECT_EQ(f.take_context(), json(nullptr)) << "taken once";

    ASSERT_TRUE(f.clock.wait_for_sleepers(1));
    f.clock.advance(150ms);
    ASSERT_TRUE(f.timeline.wait_for("screenshot start"));
    ASSERT_TRUE(f.clock.wait_for_sleepers(1));
    f.clock.advance(400ms);
    f.wait_for_line("[Agent] BG context ready");
    // 250 ms of selection, 150 ms of delay and 400 ms of screenshot make 800. Asking for the page
    // text beside the screenshot would have given 400.
    EXPECT_TRUE(f.timeline.has("page_text Firefox @800")) << "sequential: after the screenshot's 400 ms";
    // Taking the first version does not stop the background task: the complete one is stored and
    // can be taken in its turn.
    json complete = f.take_context();
    EXPECT_EQ(complete["screenshot_status"], "captured");
    EXPECT_EQ(complete["conversation_id"], "conv-9");
}

TEST(Summon, TenCallersAtOnceMakeOneSummon)
{
    SummonFixture f;
    std::vector<std::future<Result<void>>> callers;
    callers.push_back(f.summon());
    // From here the in-flight flag is held, because the first summon sleeps until the test
    // advances the clock.
    ASSERT_TRUE(f.clock.wait_for_sleepers(1)) << "the first one is in its selection capture";
    // Callers with and without hiding are mixed, since the flag has to turn both kinds away.
    for (int i = 0; i < 9; ++i)
        callers.push_back(f.summon(i % 2 == 0));
    for (size_t i = 1; i < callers.size(); ++i) {
        ASSERT_EQ(callers[i].wait_for(5s), std::future_status::ready) << "the others return at once";
        // A caller that is turned away gets a success, not an error.
        EXPECT_TRUE(callers[i].get().is_ok());
    }
    EXPECT_EQ(f.lines_with("[Agent] Hotkey fired").size(), 1u);
    f.clock.advance(250ms);
    ASSERT_EQ(callers[0].wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(callers[0].get().is_ok());
    f.finish_background();
    // Checked again after the end, to show that the callers turned away were dropped and not
    // queued for later.
    EXPECT_EQ(f.lines_with("[Agent] Hotkey fired").size(), 1u);
    auto created = f.main.log->entries_starting_with("create_window agent-island");
    EXPECT_EQ(created.size(), 1u);
}

TEST(Summon, CallersReleasedAtTheSameMomentMakeOneSummon)
{
    // The flag must be taken in one step: callers that all read it clear before any of them
    // sets it would each summon. Many rounds of callers released together give a check-then-set
    // its chance to show. The one summon of a round holds the flag in its selection capture, asleep
    // on the clock, until the round lets it go.
    constexpr int rounds = 300;
    constexpr size_t callers_per_round = 8;
    for (int round = 0; round < rounds; ++round) {
        SummonFixture f;
        std::atomic<bool> go { false };
        std::atomic<size_t> returned { 0 };
        std::vector<std::thread> callers;
        for (size_t i = 0; i < callers_per_round; ++i) {
            callers.emplace_back([&] {
                // Spinning keeps the threads awake, so the store below lets them go at nearly the
                // same moment.
                while (!go.load(std::memory_order_acquire)) { }
                (void)handle_hotkey(f.summoner, false, 0);
                ++returned;
            });
        }
        go.store(true, std::memory_order_release);
        // Every caller either returned at once or is in the selection capture, asleep on the clock.
        auto settled = [&] { return returned.load() + f.selections.load() >= callers_per_round; };
        for (int spin = 0; !settled() && spin < 1'000'000; ++spin)
            std::this_thread::yield();
        ASSERT_TRUE(settled());
        const size_t summons = f.selections.load();
        // Waits for as many sleepers as there were captures, so a single advance frees them all,
        // even in a round that went wrong.
        ASSERT_TRUE(f.clock.wait_for_sleepers(summons));
        f.clock.advance(250ms);
        for (auto& caller : callers)
            caller.join();
        f.finish_background();
        // Placed after the joins, because leaving the scope with unjoined threads would terminate
        // the program and hide the message.
        ASSERT_EQ(summons, 1u) << "round " << round << ": callers that came together each summoned";
        EXPECT_FALSE(f.agent.flags().hotkey_in_flight.load());
    }
}

TEST(Summon, TheFlagIsClearedHoweverTheSummonEnds)
{
    struct Case {
        const char* name;
        std::function<void(SummonFixture&)> arrange;
        std::optional<std::string> error;
    };
    // The first three end before anything is captured. Being disabled counts as success, and a
    // missing compositing manager is found before the selection is asked for.
    const Case cases[] = {
        { "disabled", [](SummonFixture& f) { (void)f.agent.disable_agent(); }, std::nullopt },
        { "broken state lock", [](SummonFixture& f) { f.agent.state().mark_broken(); },
            "poisoned lock: another task failed inside" },
        { "island not built", [](SummonFixture& f) { f.main.native->set_compositing_manager(false); },
            "Failed to create island window: no compositing manager" },
        { "success", [](SummonFixture&) {}, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SummonFixture f;
        c.arrange(f);
        auto summoning = f.summon();
        // Only a summon whose island can open touches the front application.
        bool captures = std::string_view(c.name) == "success";
        // The other cases return without sleeping, so waiting for a sleeper there would only time
        // out.
        if (captures) {
            ASSERT_TRUE(f.clock.wait_for_sleepers(1));
            f.clock.advance(250ms);
        }
        ASSERT_EQ(summoning.wait_for(5s), std::future_status::ready);
        auto result = summoning.get();
        EXPECT_EQ(result.is_error(), c.error.has_value());
        if (c.error) {
            EXPECT_EQ(result.error().message(), *c.error);
        }
        EXPECT_FALSE(f.agent.flags().hotkey_in_flight.load());
        EXPECT_EQ(f.timeline.has("selection"), captures);
        if (std::string_view(c.name) == "success")
            f.finish_background();
        // A summon that opened no island must leave no trace: no window created, and no screenshot
        // taken later.
        if (std::string_view(c.name) != "success") {
            EXPECT_TRUE(f.main.log->entries_starting_with("create_window agent-island").empty());
            EXPECT_FALSE(f.timeline.has("screenshot")) << "no background task after a failed or skipped island";
        }
    }
}

TEST(Summon, DisabledItClosesTheCompanionLogsTwoLinesAndCapturesNothing)
{
    SummonFixture f;
    (void)f.agent.disable_agent();
    // Set after the agent was disabled, so that changes seen at the end were made by the summon.
    f.agent.flags().guidance_active = true;
    f.agent.flags().companion_window_id = 77;
    f.agent.flags().companion_ready = true;
    // Removes the user id that enabling had stored, which is why the log line says user_id=None.
    f.agent.state().lock(poisoned_lock_message).value()->user_id.reset();
    f.open_window("cursor-companion");
    auto summoning = f.summon();
    ASSERT_EQ(summoning.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(summoning.get().is_ok());
    // Lets the main loop finish what the summon posted, so the companion's close is in the log
    // before it is looked for.
    f.main.run([] {});
    EXPECT_TRUE(f.logged("window.close cursor-companion"));
    EXPECT_FALSE(f.agent.flags().guidance_active.load());
    EXPECT_EQ(f.agent.flags().companion_window_id.load(), 0u);
    EXPECT_TRUE(f.agent.flags().companion_ready.load()) << "left alone";
    EXPECT_EQ(f.lines_with("[Agent] "),
        (std::vector<std::string> {
            "[Agent] Hotkey fired - enabled=false, user_id=None", "[Agent] Agent not enabled, ignoring hotkey" }));
    EXPECT_TRUE(f.timeline.entries().empty());
}

TEST(Summon, TheCompanionIsClosedBeforeTheStateIsRead)
{
    SummonFixture f;
    f.open_window("cursor-companion");
    // With the lock broken the summon fails as soon as it reads the state. The companion is closed
    // all the same, and no hotkey line appears because that line needs the state's values.
    f.agent.state().mark_broken();
    auto summoning = f.summon();
    ASSERT_EQ(summoning.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(summoning.get().is_error());
    f.main.run([] {});
    EXPECT_TRUE(f.logged("window.close cursor-companion"));
    EXPECT_TRUE(f.lines_with("[Agent] ").empty());
}

TEST(Summon, TheMainWindowIsHiddenOnlyWhenAskedVisibleAndNotFullScreen)
{
    // QueryFails has a visible main window whose visibility cannot be read. It counts as a reason
    // not to hide it.
    enum class Main { Absent, Hidden, Visible, FullScreen, QueryFails };
    struct Case {
        std::optional<bool> hide_main; // none: the command without the argument
        Main main;
        bool hidden;
    };
    const Case cases[] = {
        { std::nullopt, Main::Absent, false },
        { std::nullopt, Main::Hidden, false },
        { std::nullopt, Main::Visible, true },
        { std::nullopt, Main::FullScreen, false },
        { true, Main::Absent, false },
        { true, Main::Hidden, false },
        { true, Main::Visible, true },
        { true, Main::FullScreen, false },
        { true, Main::QueryFails, false },
        { false, Main::Absent, false },
        { false, Main::Hidden, false },
        { false, Main::Visible, false },
        { false, Main::FullScreen, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("hideMain " + (c.hide_main ? std::string(*c.hide_main ? "true" : "false") : "absent") + ", main "
            + std::to_string(int(c.main)));
        SummonFixture f;
        if (c.main != Main::Absent)
            f.open_window("main", c.main != Main::Hidden, c.main == Main::FullScreen);
        if (c.main == Main::QueryFails)
            f.main.app->fail_next("is_visible main", "no answer");
        // A missing argument stands for true, so the first four rows expect the same as the rows
        // that pass true.
        auto summoning = f.summon(c.hide_main.value_or(true));
        // The sleeper is the settling wait when main gets hidden, and otherwise already the
        // selection capture.
        ASSERT_TRUE(f.clock.wait_for_sleepers(1));
        if (c.hidden) {
            EXPECT_FALSE(f.timeline.has("selection")) << "the 150 ms settle comes first";
            f.clock.advance(150ms);
            // Waiting for the entry first makes sure that the next sleeper found is the capture
            // and not the settling wait that just ended.
            ASSERT_TRUE(f.timeline.wait_for("selection start"));
            ASSERT_TRUE(f.clock.wait_for_sleepers(1));
        }
        EXPECT_TRUE(f.timeline.has(c.hidden ? "selection start @150" : "selection start @0"));
        f.clock.advance(250ms);
        ASSERT_EQ(summoning.wait_for(5s), std::future_status::ready);
        EXPECT_TRUE(summoning.get().is_ok());
        f.finish_background();
        EXPECT_EQ(f.logged("window.hide main"), c.hidden);
    }
}

TEST(Summon, ASlowFrontApplicationIsGivenUpAfter1500msFromTheEndOfTheSelection)
{
    SummonFixture f;
    // Longer than 250 + 1500 ms, so the job is still asleep when the summon gives up on it.
    f.front_app_takes = 3000ms;
    auto summoning = f.summon(false);
    ASSERT_TRUE(f.clock.wait_for_sleepers(2)) << "the selection capture and the front-app job";
    f.clock.advance(250ms);
    ASSERT_TRUE(f.timeline.wait_for("selection end"));
    ASSERT_TRUE(f.clock.wait_for_sleepers(2)) << "the job and the summon waiting for it";
    // 250 + 1499 = 1749 ms, one short of the deadline. The 50 ms of real time below would let a
    // summon that gave up early show itself.
    f.clock.advance(1499ms);
    EXPECT_NE(summoning.wait_for(50ms), std::future_status::ready);
    f.clock.advance(1ms);
    ASSERT_EQ(summoning.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(summoning.get().is_ok());
    EXPECT_EQ(f.timeline.now_ms(), 1750) << "the island was asked for at 250 + 1500 ms";
    EXPECT_EQ(
        f.lines_with("[Agent] Front app"), (std::vector<std::string> { "[Agent] Front app: None, source URL: None" }));

    ASSERT_TRUE(f.clock.wait_for_sleepers(2)) << "the job still runs beside the background task";
    f.clock.advance(150ms);
    ASSERT_TRUE(f.timeline.wait_for("page_text"));
    // Without a front application the page text is still asked for, but with no name to go by.
    EXPECT_TRUE(f.timeline.has("page_text <none>"));
    f.wait_for_line("[Agent] BG context ready");
    EXPECT_EQ(f.take_context()["source_url"], json(nullptr));

    // The job ends on its own later; its answer goes nowhere.
    f.clock.advance(1200ms);
    ASSERT_TRUE(f.timeline.wait_for("front_app end"));
    EXPECT_EQ(f.take_context(), json(nullptr));
}

TEST(Summon, ACrashedScreenshotJobGivesFailedAndNoPicture)
{
    SummonFixture f;
    f.screenshot_throws = true;
    // 14 characters but 17 bytes in UTF-8, so the line proves that characters are counted.
    f.page_text = "Grüße aus Köln";
    ASSERT_TRUE(f.summon_to_the_end().is_ok());
    // The crash stays inside the screenshot job. The task goes on to the page text and completes
    // the context with status "failed" and a null picture.
    EXPECT_EQ(f.lines_with("[Agent] BG context ready"),
        (std::vector<std::string> { "[Agent] BG context ready: screenshot=0 bytes (failed), page_text=14 chars" }));
    json context = f.take_context();
    EXPECT_EQ(context["screenshot_base64"], json(nullptr));
    EXPECT_EQ(context["screenshot_status"], "failed");
}

TEST(Summon, NoAnnouncementWithoutAnIslandAndTheCompleteVersionStaysPending)
{
    SummonFixture f;
    // Called from the background task and waited for, so the island is gone before the task gets
    // as far as announcing.
    f.before_screenshot = [&f] { f.main.run([&] { (void)f.main.app->window("agent-island")->close(); }); };
    ASSERT_TRUE(f.summon_to_the_end().is_ok());
    for (const auto& event : f.events.events())
        EXPECT_NE(event.name, "agent-island-context");
    // The complete version is stored whether or not there is an island to tell about it.
    EXPECT_EQ(f.take_context()["screenshot_status"], "captured");
}

TEST(Summon, AnOlderSummonsLateBackgroundTaskNeverTouchesANewerSummonsContext)
{
    SummonFixture f;
    // Summon A's screenshot waits until summon B has finished completely.
    std::promise<void> b_done;
    std::shared_future<void> b_finished = b_done.get_future().share();
    std::atomic<bool> first { true };
    f.before_screenshot = [&] {
        // The exchange lets only the first caller, summon A, wait here. B finds the value false
        // and passes. The wait is bounded, so a failed test cannot block the worker for good.
        if (first.exchange(false))
            (void)b_finished.wait_for(5s);
    };
    f.selection = "A's words";
    auto a = f.summon();
    ASSERT_TRUE(f.clock.wait_for_sleepers(1));
    f.clock.advance(250ms);
    ASSERT_EQ(a.wait_for(5s), std::future_status::ready);
    ASSERT_TRUE(a.get().is_ok());
    ASSERT_TRUE(f.clock.wait_for_sleepers(1)) << "A's background task is waiting its 150 ms";
    f.clock.advance(150ms);
    // A's screenshot now waits for B.
    for (int i = 0; i < 500 && first.load(); ++i)
        std::this_thread::sleep_for(10ms);
    // False means that A's task has reached the hook and is being held there.
    ASSERT_FALSE(first.load());

    // A took its words during its own capture, so the new text reaches B alone and shows whose
    // context is stored.
    f.selection = "B's words";
    f.screenshot = { "QkJC", "captured" };
    auto b = f.summon();
    ASSERT_TRUE(f.clock.wait_for_sleepers(1));
    f.clock.advance(250ms);
    ASSERT_TRUE(f.timeline.wait_for("selection end"));
    // A's island is still open, so B has to close it and sleep 100 ms, which the next two lines
    // wait for and pass.
    ASSERT_TRUE(f.wait_for_call("window.close agent-island"));
    ASSERT_TRUE(f.clock.wait_for_sleepers(1)) << "B closes A's island and waits its 100 ms";
    f.clock.advance(100ms);
    ASSERT_EQ(b.wait_for(5s), std::future_status::ready);
    ASSERT_TRUE(b.get().is_ok());
    f.finish_background();
    json b_context = f.take_context();
    EXPECT_EQ(b_context["selected_text"], "B's words");
    EXPECT_EQ(b_context["screenshot_base64"], "QkJC");
    size_t announcements = 0;
    for (const auto& event : f.events.events())
        announcements += event.name == "agent-island-context";
    // B's announcement is the only one so far. The same count after A's task has ended shows that
    // A added none.
    EXPECT_EQ(announcements, 1u);

    // Now A's task goes on: its context is not stored and nothing is announced.
    b_done.set_value();
    // A's task still logs its ready line, so the second such line marks the point where it would
    // store and announce. The 50 ms after it give a wrong store time to happen.
    for (int i = 0; i < 500 && f.lines_with("[Agent] BG context ready").size() < 2; ++i)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(f.lines_with("[Agent] BG context ready").size(), 2u);
    EXPECT_EQ(f.take_context(), json(nullptr)) << "B's context was taken; A stored nothing";
    announcements = 0;
    for (const auto& event : f.events.events())
        announcements += event.name == "agent-island-context";
    EXPECT_EQ(announcements, 1u);
}

TEST(Summon, TheShortcutTaskLogsAFailure)
{
    SummonFixture f;
    f.agent.state().mark_broken();
    // Nothing is returned to the caller, so the log line is the place where a failure can be seen.
    start_shortcut_summon(f.summoner, 0);
    f.wait_for_line("[Agent] Hotkey handler error");
    EXPECT_EQ(f.lines_with("[Agent] "),
        (std::vector<std::string> { "[Agent] Hotkey handler error: poisoned lock: another task failed inside" }));
}

TEST(Summon, ThePressTimeReachesTheIslandsFocus)
{
    SummonFixture f;
    auto summoning = f.summon(true, 987654);
    ASSERT_TRUE(f.clock.wait_for_sleepers(1));
    f.clock.advance(250ms);
    ASSERT_EQ(summoning.wait_for(5s), std::future_status::ready);
    f.finish_background();
    // The event time given to the summon must arrive unchanged in the call that raises the island.
    EXPECT_TRUE(f.logged("native.make_key_and_order_front agent-island 987654"));
}

TEST(Summon, ReturnsAt1500msWhileTheScriptHostHangs)
{
    // The front-app query never ends on its own: only a wait that can be abandoned lets the
    // summon go on at its deadline (a std::async future would hold it until the query ends).
    ManualClock clock;
    Runtime runtime { clock };
    ScopedLogCapture log;
    agent::testing::EventRecorder events;
    Agent agent { AgentServices { events.emitter(), nullptr, nullptr, nullptr } };
    (void)agent.enable_agent("u");
    // Holds the front-app query until the test lets go. The queries copy the shared future, so
    // they can wait on it independently of the summon.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> selection_ended;
    {
        // In a scope of its own, so that the fake main thread stops before the runtime and the
        // agent declared outside are destroyed.
        orr::testing::FakeMainThread main { runtime };
        auto summoner = std::make_shared<Summoner>();
        summoner->windows = { &agent, main.app.get(), &runtime, main.native.get() };
        summoner->sources.selected_text = [&] {
            clock.sleep_for(250ms);
            selection_ended.set_value();
            return std::string();
        };
        summoner->sources.front_app_and_url = [released] {
            released.wait();
            return FrontApp {};
        };
        summoner->sources.page_text = [released](const std::optional<std::string>&) {
            released.wait();
            return std::optional<std::string>();
        };
        summoner->sources.screenshot = [] { return Screenshot { std::nullopt, "failed" }; };
        auto start = clock.monotonic_now();
        auto summoning = std::async(std::launch::async, [&] { return handle_hotkey(summoner, false, 0); });
        ASSERT_TRUE(clock.wait_for_sleepers(1)) << "the selection capture";
        clock.advance(250ms);
        // Makes sure the capture's sleep is over, so that the sleeper found next is the summon's
        // wait for the query.
        selection_ended.get_future().wait();
        // One sleeper and not two: the hung query blocks on a future and not on the clock.
        ASSERT_TRUE(clock.wait_for_sleepers(1)) << "the summon waiting for the hung query";
        clock.advance(1499ms);
        EXPECT_NE(summoning.wait_for(50ms), std::future_status::ready) << "still within the wait";
        clock.advance(1ms);
        ASSERT_EQ(summoning.wait_for(5s), std::future_status::ready) << "given up while the query still hangs";
        EXPECT_TRUE(summoning.get().is_ok());
        EXPECT_EQ(clock.monotonic_now() - start, 1750ms);
        // Lets the blocked queries return, so that no runtime worker is still waiting on them when
        // the runtime is destroyed.
        release.set_value();
    }
}

} // namespace
