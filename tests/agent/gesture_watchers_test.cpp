// The chord and hold watchers: their poll steps as tables on virtual time, the threads over a
// manual clock and fake modifiers, and the hold's action with the pending position.
#include "agent/gesture_watchers.h"
#include "agent_fixture.h"
#include "core/log.h"
#include "platform/fake/input_tap_fake.h"

#include <gtest/gtest.h>

using namespace orr;
using namespace orr::agent;
using namespace std::chrono_literals;
using orr::agent::testing::AgentFixture;
using orr::agent::testing::EmittedEvent;

namespace {

// One bit each, so a poll's flags are an OR of them: ctrl | shift is 0x60000.
constexpr uint64_t cmd = 0x100000, opt = 0x80000, ctrl = 0x40000, shift = 0x20000, caps = 0x10000;

// One poll: at `at` ms the flags are `flags`; `key` marks a key the tap saw before this poll.
struct Poll {
    int at;
    uint64_t flags;
    bool key = false;
};

// The 1000 hours move the polls away from the clock's epoch, so a poll at 0 ms differs from a
// default-constructed time. Differences between polls are unchanged by it.
Clock::MonotonicTime at_ms(int ms)
{
    return Clock::MonotonicTime {} + std::chrono::milliseconds(ms) + 1000h;
}

// The polls at which the chord fires.
std::vector<int> chord_firings(const std::vector<Poll>& polls, bool live)
{
    // The watch and the key note live across all polls of one call and start fresh for the next,
    // so table rows can't affect each other.
    ChordWatch watch;
    std::atomic<bool> other_key { false };
    std::vector<int> fired;
    for (const Poll& poll : polls) {
        // The loop only ever sets the note, as the tap would. Clearing it is left to the step
        // under test, which takes the atomic itself and not a copy.
        if (poll.key)
            other_key.store(true);
        if (chord_step(watch, poll.flags, live, at_ms(poll.at), other_key))
            fired.push_back(poll.at);
    }
    return fired;
}

// Drives hold_step the way chord_firings drives chord_step, but leaves out None, so an expected
// list names just the polls at which something is to be done.
std::vector<std::pair<int, HoldAction>> hold_actions(const std::vector<Poll>& polls, bool live)
{
    HoldWatch watch;
    std::atomic<bool> other_key { false };
    std::vector<std::pair<int, HoldAction>> actions;
    for (const Poll& poll : polls) {
        if (poll.key)
            other_key.store(true);
        HoldAction action = hold_step(watch, poll.flags, live, at_ms(poll.at), other_key);
        if (action != HoldAction::None)
            actions.emplace_back(poll.at, action);
    }
    return actions;
}

} // namespace

TEST(ChordStep, FiresOncePerCleanChordAtTheRightMoment)
{
    struct Case {
        const char* name;
        bool live;
        std::vector<Poll> polls;
        std::vector<int> fired;
    };
    // With a live tap the chord is decided at the release, because a key typed in between still
    // spoils it; without one it fires at the press. Letting go of either key ends the chord: in
    // the Option-then-Command row Option is still down at 180. The spacing runs from the last
    // firing and its bound is inclusive: after a firing at 90, a release at 1090 is 1000 ms later
    // and refused, while one at 1290 is exactly 1200 ms later and fires.
    const Case cases[] = {
        { "live: fires at the release", true,
            { { 0, 0 }, { 90, cmd | opt }, { 180, cmd | opt }, { 270, 0 }, { 360, 0 } }, { 270 } },
        { "live: a key during the chord", true, { { 0, 0 }, { 90, cmd | opt }, { 180, cmd | opt, true }, { 270, 0 } },
            {} },
        { "live: a key before the press is forgotten", true, { { 0, 0, true }, { 90, cmd | opt }, { 180, 0 } },
            { 180 } },
        { "live: with Shift too", true, { { 0, 0 }, { 90, cmd | opt | shift }, { 180, 0 } }, { 180 } },
        { "live: Command alone", true, { { 0, 0 }, { 90, cmd }, { 180, 0 } }, {} },
        { "live: Option, then Command", true, { { 0, opt }, { 90, cmd | opt }, { 180, opt }, { 270, 0 } }, { 180 } },
        { "not live: fires at the press", false, { { 0, 0 }, { 90, cmd | opt }, { 180, cmd | opt }, { 270, 0 } },
            { 90 } },
        { "not live: a key changes nothing", false, { { 0, 0 }, { 90, cmd | opt, true }, { 180, 0, true } }, { 90 } },
        { "two chords 1.0 s apart", true, { { 0, cmd | opt }, { 90, 0 }, { 1000, cmd | opt }, { 1090, 0 } }, { 90 } },
        { "two chords 1.3 s apart", true, { { 0, cmd | opt }, { 90, 0 }, { 1300, cmd | opt }, { 1390, 0 } },
            { 90, 1390 } },
        { "the spacing is exactly 1.2 s", true, { { 0, cmd | opt }, { 90, 0 }, { 1200, cmd | opt }, { 1290, 0 } },
            { 90, 1290 } },
        // The refused chord at 1000 leaves the spacing counted from 90: the one at 1390 fires.
        { "a refused firing keeps the spacing", true,
            { { 0, cmd | opt }, { 90, 0 }, { 900, cmd | opt }, { 1000, 0 }, { 1300, cmd | opt }, { 1390, 0 } },
            { 90, 1390 } },
        { "not live: spacing from the press", false,
            { { 0, cmd | opt }, { 90, 0 }, { 1100, cmd | opt }, { 1190, 0 }, { 1300, cmd | opt } }, { 0, 1300 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(chord_firings(c.polls, c.live), c.fired) << c.name;
}

TEST(ChordStep, ConsumesTheTapsNoteOnce)
{
    ChordWatch watch;
    std::atomic<bool> other_key { false };
    EXPECT_FALSE(chord_step(watch, cmd | opt, true, at_ms(0), other_key));
    other_key.store(true);
    // The release both refuses the chord and resets the note. A note left set could spoil a later
    // chord that no key had interrupted.
    EXPECT_FALSE(chord_step(watch, 0, true, at_ms(90), other_key));
    EXPECT_FALSE(other_key.load());
}

TEST(HoldStep, FiresOncePerHoldAfter140Milliseconds)
{
    using A = HoldAction;
    struct Case {
        const char* name;
        bool live;
        std::vector<Poll> polls;
        std::vector<std::pair<int, HoldAction>> actions;
    };
    // The 140 ms count from the first poll that shows Control and Shift without Command or Option.
    // In the last row that poll is at 100, so 239 is 139 ms in and 240 fires. A release gives
    // ClearPending only when a hold had begun and had not fired: the row released at 5020 after
    // its firing gives nothing more, and neither does the Command row, where no hold began. A key
    // typed during a hold blocks the firing only with a live tap, and the release then clears.
    const Case cases[] = {
        { "139 ms is too short, 140 fires", true, { { 0, ctrl | shift }, { 139, ctrl | shift }, { 140, ctrl | shift } },
            { { 140, A::Fire } } },
        { "held 5 s: one firing", true,
            { { 0, ctrl | shift }, { 200, ctrl | shift }, { 1000, ctrl | shift }, { 5000, ctrl | shift }, { 5020, 0 } },
            { { 200, A::Fire } } },
        { "released at 100 ms: the pending position goes", true,
            { { 0, ctrl | shift }, { 100, ctrl | shift }, { 120, 0 } }, { { 120, A::ClearPending } } },
        { "with Command: no hold", true, { { 0, ctrl | shift | cmd }, { 200, ctrl | shift | cmd }, { 220, 0 } }, {} },
        { "with Option: no hold", true, { { 0, ctrl | shift | opt }, { 200, ctrl | shift | opt } }, {} },
        { "Caps Lock does not matter", true, { { 0, ctrl | shift | caps }, { 200, ctrl | shift | caps } },
            { { 200, A::Fire } } },
        { "a key typed during the hold (tap live)", true,
            { { 0, ctrl | shift }, { 60, ctrl | shift, true }, { 200, ctrl | shift }, { 220, 0 } },
            { { 220, A::ClearPending } } },
        { "a key typed during the hold (no tap)", false,
            { { 0, ctrl | shift }, { 60, ctrl | shift, true }, { 200, ctrl | shift } }, { { 200, A::Fire } } },
        { "a key before the press is forgotten", true, { { 0, 0, true }, { 20, ctrl | shift }, { 180, ctrl | shift } },
            { { 180, A::Fire } } },
        { "each hold fires on its own", true,
            { { 0, ctrl | shift }, { 150, ctrl | shift }, { 170, 0 }, { 190, ctrl | shift }, { 340, ctrl | shift } },
            { { 150, A::Fire }, { 340, A::Fire } } },
        { "Command let go during the hold starts it then", true,
            { { 0, ctrl | shift | cmd }, { 100, ctrl | shift }, { 239, ctrl | shift }, { 240, ctrl | shift } },
            { { 240, A::Fire } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(hold_actions(c.polls, c.live), c.actions) << c.name;
}

namespace {

// The watchers over a manual clock, fake modifiers, the pointer and a companion the test plays.
struct Watching {
    // Members are built from top to bottom and destroyed in reverse. The monitor needs the agent's
    // flags and the tap source, and ports() takes the addresses of members above the watchers, so
    // watchers has to stay last: it is then built when those exist and goes away before them.
    AgentFixture f;
    ManualClock clock;
    platform::fake::FakeInputTapSource source;
    InputMonitor monitor { f.agent->flags(), &source, f.events.emitter() };
    // The callbacks in ports() can run on a watcher's side while the test thread reads these,
    // hence the atomics.
    std::atomic<int> summons { 0 };
    std::atomic<int> openings { 0 };
    std::atomic<bool> companion_open { false };
    // Empty means that opening succeeds and marks the companion open. A value is returned as it
    // is, and companion_open stays false.
    std::optional<Result<void>> opening_result;
    Runtime runtime { clock };
    GestureWatchers watchers { ports() };

    // The callbacks capture this, so a Watching must not be copied or moved once built.
    GestureWatcherPorts ports()
    {
        GestureWatcherPorts p;
        p.agent = f.agent.get();
        p.input_monitor = &monitor;
        p.runtime = &runtime;
        // Counts the call and then fails, so one test can check both that the summons happened and
        // that its error text reaches the log.
        p.summon = [this]() -> Result<void> {
            ++summons;
            return Error("the island could not open");
        };
        p.companion_exists = [this] { return companion_open.load(); };
        p.open_companion = [this]() -> Result<void> {
            // Counted before the result is chosen, so a failed opening counts as well; the failure
            // table expects 1 for it.
            ++openings;
            if (opening_result)
                return *opening_result;
            companion_open.store(true);
            return {};
        };
        return p;
    }

    // A failed ASSERT returns from this helper only, and the calling test goes on. The same holds
    // for run_polls.
    void enable() { ASSERT_TRUE(f.agent->enable_agent("u1").is_ok()); }

    // Lets one watcher thread poll `polls` times, `interval` apart on the manual clock: each step
    // waits until the thread sleeps, moves the clock to its deadline and waits for its poll.
    void run_polls(int polls, std::chrono::milliseconds interval)
    {
        for (int i = 0; i < polls; ++i) {
            // The clock may move only once the thread sleeps. Moved earlier, the thread could work
            // out its deadline from the new time, and this step would wake nobody.
            ASSERT_TRUE(clock.wait_for_sleepers(1));
            // Read while the thread sleeps, so the count can't change before the clock moves.
            int before = f.modifiers.queries();
            clock.advance(interval);
            // The wait is on real time, since the manual clock stands still here. It gives up
            // after 5000 pauses of 200 microseconds, at least one second, and the assertion below
            // then reports a poll that did not come.
            for (int spin = 0; spin < 5000 && f.modifiers.queries() == before; ++spin)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            ASSERT_GT(f.modifiers.queries(), before);
        }
        // Returns with the thread asleep again, so the caller can change the flags between two
        // polls and not in the middle of one.
        ASSERT_TRUE(clock.wait_for_sleepers(1));
    }
    // The division drops any remainder: 270 makes three chord polls, and in the next helper 100
    // makes five hold polls. The divisors have to agree with the interval constants, or the polls
    // cover a different time from the one asked for.
    void run_chord_for(int ms) { run_polls(ms / 90, chord_poll_interval); }
    void run_hold_for(int ms) { run_polls(ms / 20, hold_poll_interval); }
};

// For effects that may land after the polling thread sleeps again. It tries for about two seconds
// of real time, 1000 pauses of 2 ms, and once more after the last pause.
template <typename Pred> bool eventually(Pred pred)
{
    for (int i = 0; i < 1000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return pred();
}

} // namespace

TEST(GestureWatchers, EachStartsOnceAndStartsTheTapFirst)
{
    Watching w;
    w.watchers.start_cmd_option_watcher();
    w.watchers.start_cmd_option_watcher();
    w.watchers.start_coach_stuck_watcher();
    w.watchers.start_coach_stuck_watcher();
    ASSERT_TRUE(w.source.wait_serving());
    // Four start calls for two watchers still create a single tap, which both share.
    EXPECT_EQ(w.source.creations(), 1);
    // Two polling threads sleep on the clock.
    EXPECT_TRUE(w.clock.wait_for_sleepers(2));
    // Real time for a wrongly started third thread to reach its sleep, so that the exact count
    // below would show it.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(w.clock.sleeper_count(), 2u);
}

TEST(GestureWatchers, ASuperAltChordSummonsAndLogsTheSummonsFailure)
{
    ScopedLogCapture log;
    Watching w;
    w.watchers.start_cmd_option_watcher();
    // The tap has to be serving before the chord is pressed. Without a live tap the chord fires at
    // the press, and the zero expected while the keys are held would not hold.
    ASSERT_TRUE(w.source.wait_serving());
    w.f.modifiers.set_flags(cmd | opt);
    w.run_chord_for(270);
    EXPECT_EQ(w.summons.load(), 0);
    w.f.modifiers.set_flags(0);
    w.run_chord_for(270);
    // The log line is awaited first because it follows the summons: once it is there, the counter
    // has been raised and can be read at once.
    ASSERT_TRUE(eventually([&] { return log.contains("chord handler error"); }));
    EXPECT_EQ(w.summons.load(), 1);
    EXPECT_TRUE(log.contains("[Agent] Cmd+Option chord handler error: the island could not open"));
}

TEST(GestureWatchers, AHoldWithTheCompanionOpenTellsItWhereThePointerIs)
{
    Watching w;
    w.enable();
    // An open companion gets the position as an event and is not opened again, which is why
    // openings stays 0.
    w.companion_open.store(true);
    w.f.pointer.set_position({ 512, 100.5 });
    w.watchers.start_coach_stuck_watcher();
    ASSERT_TRUE(w.source.wait_serving());
    w.f.modifiers.set_flags(ctrl | shift);
    // 5000 ms are 250 polls with the keys down, far past the 140 ms, so a firing that repeated
    // within one hold would show up as further events.
    w.run_hold_for(5000);
    w.f.modifiers.set_flags(0);
    w.run_hold_for(100);
    auto coach = [&] {
        std::vector<EmittedEvent> found;
        // The recorder also takes what the agent and the input monitor emit, so the events are
        // picked by name.
        for (const auto& e : w.f.events.events())
            if (e.name == "coach-stuck")
                found.push_back(e);
        return found;
    };
    ASSERT_TRUE(eventually([&] { return !coach().empty(); }));
    // eventually() returns at the first event; the pause leaves time for a second one to arrive
    // before the count is checked.
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(coach().size(), 1u);
    EXPECT_EQ(coach()[0].payload.dump(), R"({"x":512.0,"y":100.5})");
    EXPECT_EQ(w.openings.load(), 0);
}

TEST(GestureWatchers, AShortHoldClearsAPositionTheCompanionDidNotTake)
{
    Watching w;
    // Puts a position in place directly, as if an earlier hold had stored it and nobody had taken
    // it.
    ASSERT_TRUE(w.watchers.coach_stuck_for_testing().with_lock("", [](auto& v) { v = CoachStuck { 1, 2 }; }).is_ok());
    w.watchers.start_coach_stuck_watcher();
    ASSERT_TRUE(w.source.wait_serving());
    w.f.modifiers.set_flags(ctrl | shift);
    // Five polls within 100 ms stay below the 140 ms limit, so the hold doesn't fire, and its
    // release has to clear the stored position.
    w.run_hold_for(100);
    w.f.modifiers.set_flags(0);
    w.run_hold_for(40);
    EXPECT_EQ(w.watchers.take_coach_stuck(), json(nullptr));
}

TEST(CoachStuck, AClosedCompanionGetsThePositionOnceFromTheTake)
{
    ScopedLogCapture log;
    Watching w;
    w.enable();
    w.f.pointer.set_position({ 1440, -20 });
    // Calls the hold's action directly, with no watcher thread or tap. As the companion is closed,
    // the position is stored, the companion is opened, and the first take empties the store, so
    // the second gets null.
    w.watchers.handle_coach_stuck();
    EXPECT_EQ(w.openings.load(), 1);
    EXPECT_EQ(w.watchers.take_coach_stuck().dump(), R"({"x":1440.0,"y":-20.0})");
    EXPECT_EQ(w.watchers.take_coach_stuck(), json(nullptr));
    EXPECT_EQ(log.lines(), std::vector<std::string> { "[Coach] Stuck at (1440, -20)" });
    EXPECT_TRUE(w.f.events.events().empty() || w.f.events.events().back().name != "coach-stuck");
}

TEST(CoachStuck, FailuresAreLoggedAndStopTheAction)
{
    struct Case {
        const char* name;
        // Runs on a fresh Watching before the action and sets up the one condition that the row is
        // about.
        std::function<void(Watching&)> arrange;
        std::vector<std::string> log;
        int openings;
        json pending;
    };
    // The rows show how far the action gets. A disabled agent, a broken state lock or a missing
    // pointer ends it before the "Stuck at" line and before any opening. A failed opening comes
    // after the position was stored, so the position can still be taken. A broken pending lock
    // loses the position but does not stop the opening; (0, 0) is where the untouched fake pointer
    // stands.
    const Case cases[] = {
        { "disabled", [](Watching&) {}, { "[Coach] Agent not enabled, ignoring stuck hotkey" }, 0, nullptr },
        { "broken state lock",
            [](Watching& w) {
                w.enable();
                w.f.agent->state().mark_broken();
            },
            { "[Coach] hold-to-peek show error: poisoned lock: another task failed inside" }, 0, nullptr },
        { "no pointer",
            [](Watching& w) {
                w.enable();
                w.f.pointer.set_failure("Failed to create CGEvent");
            },
            { "[Coach] hold-to-peek show error: Failed to create CGEvent" }, 0, nullptr },
        { "the companion cannot open: the position stays pending",
            [](Watching& w) {
                w.enable();
                w.f.pointer.set_position({ 3, 4 });
                w.opening_result
                    = Result<void>(Error("Failed to create cursor companion window: no compositing manager"));
            },
            { "[Coach] Stuck at (3, 4)",
                "[Coach] hold-to-peek show error: Failed to create cursor companion window: no compositing manager" },
            1, json { { "x", 3 }, { "y", 4 } } },
        { "broken pending lock: nothing stored, the companion still opens",
            [](Watching& w) {
                w.enable();
                w.watchers.coach_stuck_for_testing().mark_broken();
            },
            { "[Coach] Stuck at (0, 0)" }, 1, nullptr },
    };
    for (const Case& c : cases) {
        // Declared before the Watching, so the capture is still in place while that is built and
        // torn down. The lines are compared as a whole list, so one extra line fails the row.
        ScopedLogCapture log;
        Watching w;
        c.arrange(w);
        w.watchers.handle_coach_stuck();
        EXPECT_EQ(log.lines(), c.log) << c.name;
        EXPECT_EQ(w.openings.load(), c.openings) << c.name;
        // The table writes 3 and 4 as integers; they compare equal to the floating-point
        // coordinates that are stored.
        EXPECT_EQ(w.watchers.take_coach_stuck(), c.pending) << c.name;
        for (const auto& e : w.f.events.events())
            EXPECT_NE(e.name, "coach-stuck") << c.name;
    }
}

TEST(CoachStuck, ADisabledAgentLogsOncePerHold)
{
    ScopedLogCapture log;
    Watching w;
    w.watchers.start_coach_stuck_watcher();
    ASSERT_TRUE(w.source.wait_serving());
    for (int hold = 0; hold < 2; ++hold) {
        w.f.modifiers.set_flags(ctrl | shift);
        // 50 polls per hold: a message logged at each poll past the limit would give far more than
        // the two lines expected.
        w.run_hold_for(1000);
        w.f.modifiers.set_flags(0);
        // Two polls with no keys let the watcher see the release, without which the second round
        // would merely continue the first hold.
        w.run_hold_for(40);
    }
    ASSERT_TRUE(eventually([&] { return log.lines().size() >= 2; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(log.lines(), std::vector<std::string>(2, "[Coach] Agent not enabled, ignoring stuck hotkey"));
}
