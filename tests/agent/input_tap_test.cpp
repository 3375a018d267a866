// The input tap's callback (the watchers' notes, the companion's events) and the once-or-retry
// start of its thread, over a tap source the test drives.
#include "agent/input_monitor.h"
#include "agent_fixture.h"
#include "core/log.h"
#include "platform/fake/input_tap_fake.h"

#include <gtest/gtest.h>

#include <system_error>

using namespace orr;
using namespace orr::agent;
using orr::agent::testing::AgentFixture;
using orr::agent::testing::EmittedEvent;
using platform::TapEvent;
namespace type = platform::tap_event;

namespace {

// Modifier bits of an event's flags word. Each is a single bit, so a chord is their OR: cmd | opt
// is 0x180000 and ctrl | shift is 0x60000.
constexpr uint64_t cmd = 0x100000, opt = 0x80000, ctrl = 0x40000, shift = 0x20000, caps = 0x10000;
// key_a is 0, so a zero code is a real key and cannot stand for "no key";
// platform::unknown_mac_keycode does that.
constexpr uint32_t key_return = 36, key_k = 40, key_a = 0;

TapEvent key(uint32_t code, uint64_t flags)
{
    return { type::key_down, code, flags, {} };
}
// A click has no key, so it carries the unknown code rather than 0, which would read as the A key.
// `kind` is a raw event type, which lets a test also build types the callback does not report.
TapEvent click(uint32_t kind, double x, double y)
{
    return { kind, platform::unknown_mac_keycode, 0, { x, y } };
}

// Expected events are compared whole, name and payload. The payload of key_action tells that a key
// was pressed but not which one, so an ordinary key and an unknown one give equal events.
const EmittedEvent advance { "companion-advance", nullptr };
const EmittedEvent cancel { "companion-cancel", nullptr };
const EmittedEvent key_action { "companion-user-action", json { { "kind", "key" } } };

} // namespace

// With guidance off the callback can still set two notes on the agent's flags, which record that
// another key went down while a chord was held. Each case sends one event and reads both notes
// back.
TEST(InputTapCallback, GuidanceOffEmitsNothingButKeepsTheGestureNotes)
{
    struct Case {
        TapEvent event;
        // Expected when Command and Option are both in the flags. Further modifiers do not undo
        // it: cmd | opt | shift still counts, cmd alone or opt | shift does not.
        bool chord;
        // Expected when Control and Shift are both in the flags, whatever else is held. One press
        // with all four modifiers therefore sets both notes.
        bool coach;
    };
    const Case cases[] = {
        { key(key_k, cmd | opt), true, false },
        { key(key_k, cmd | opt | shift), true, false },
        { key(key_k, ctrl | shift), false, true },
        // The hold watcher ignores a Control+Shift hold with Command, but the note is only about
        // Control and Shift being down.
        { key(key_k, ctrl | shift | cmd), false, true },
        { key(key_k, cmd | opt | ctrl | shift), true, true },
        { key(key_k, cmd), false, false },
        { key(key_k, opt | shift), false, false },
        // Clicks are not key presses.
        { { type::left_mouse_down, platform::unknown_mac_keycode, cmd | opt | ctrl | shift, {} }, false, false },
    };
    for (const Case& c : cases) {
        // The notes live on the agent, so a fixture shared by the cases could carry a true from
        // one case into the next, which expects false.
        AgentFixture f;
        // No tap is passed: these events do not ask for one to be enabled again.
        input_tap_callback(f.agent->flags(), f.events.emitter(), nullptr, c.event);
        EXPECT_EQ(f.agent->flags().other_key_during_chord.load(), c.chord) << c.event.flags;
        EXPECT_EQ(f.agent->flags().other_key_during_coach.load(), c.coach) << c.event.flags;
        EXPECT_TRUE(f.events.events().empty());
    }
}

// Without a stored next-step key the match is Command+Return, and it is exact over Command,
// Option, Control and Shift. Caps Lock, Fn and device bits drop out, so 0x110000 (cmd | caps)
// still advances, while cmd | shift is just another key press. Escape cancels whatever modifiers
// are held.
TEST(InputTapCallback, GuidanceOnTurnsPressesIntoTheCompanionsEvents)
{
    struct Case {
        TapEvent event;
        // The complete list for one event. An empty list means that nothing may go out, and one
        // event too many fails the comparison as well.
        std::vector<EmittedEvent> emitted;
    };
    const Case cases[] = {
        { key(key_return, cmd), { advance } },
        { key(key_return, cmd | caps), { advance } },
        { key(key_return, cmd | 0x800000 | 0x2000), { advance } }, // Fn and device bits
        { key(key_return, cmd | shift), { key_action } },
        { key(key_return, 0), { key_action } },
        { key(escape_keycode, 0), { cancel } },
        { key(escape_keycode, cmd | opt | ctrl | shift), { cancel } },
        { key(key_a, cmd), { key_action } },
        { key(platform::unknown_mac_keycode, cmd), { key_action } },
        { click(type::left_mouse_down, 10.5, 20),
            { { "companion-user-action", json { { "kind", "mouse" }, { "x", 10.5 }, { "y", 20 } } } } },
        { click(type::right_mouse_down, -3, 7),
            { { "companion-user-action", json { { "kind", "mouse" }, { "x", -3 }, { "y", 7 } } } } },
        // Anything else the source might hand over is not reported.
        { click(2, 1, 1), {} },
        { click(25, 1, 1), {} },
        { click(22, 1, 1), {} },
    };
    for (const Case& c : cases) {
        AgentFixture f;
        f.agent->flags().guidance_active.store(true);
        input_tap_callback(f.agent->flags(), f.events.emitter(), nullptr, c.event);
        EXPECT_EQ(f.events.events(), c.emitted) << "type " << c.event.type << " key " << c.event.keycode;
    }
}

// Compares the serialized text, because the text also fixes what pages receive for a whole
// coordinate: 512 goes out as 512.0, not as an integer.
TEST(InputTapCallback, TheMousePayloadKeepsItsKeysInOrder)
{
    AgentFixture f;
    f.agent->flags().guidance_active.store(true);
    input_tap_callback(f.agent->flags(), f.events.emitter(), nullptr, click(type::right_mouse_down, 512, 100.5));
    // Stops the test on a wrong count, since the next line reads element 0.
    ASSERT_EQ(f.events.events().size(), 1u);
    EXPECT_EQ(f.events.events()[0].payload.dump(), R"({"kind":"mouse","x":512.0,"y":100.5})");
}

// The next-step key is read for each event, not fixed at the start. With Control+Shift+A stored,
// Command+Return falls back to an ordinary key action and Control+Shift+A advances.
TEST(InputTapCallback, FollowsTheNextStepKeyOfTheMoment)
{
    AgentFixture f;
    f.agent->flags().guidance_active.store(true);
    // Key code and modifiers are packed into one value, so a single store replaces both and the
    // callback does not meet a new code with old modifiers.
    f.agent->flags().advance_key.store(AgentFlags::pack_advance(key_a, ctrl | shift));
    input_tap_callback(f.agent->flags(), f.events.emitter(), nullptr, key(key_return, cmd));
    input_tap_callback(f.agent->flags(), f.events.emitter(), nullptr, key(key_a, ctrl | shift));
    // An unknown key never matches, not even a next-step key on the A key (code 0).
    input_tap_callback(f.agent->flags(), f.events.emitter(), nullptr, key(platform::unknown_mac_keycode, ctrl | shift));
    EXPECT_EQ(f.events.events(), (std::vector<EmittedEvent> { key_action, advance, key_action }));
}

TEST(InputTapCallback, ADisabledNotificationEnablesTheTapAgainAndNothingElse)
{
    platform::fake::FakeInputTapSource source;
    // The tap's own handler does nothing: the test calls input_tap_callback itself and needs the
    // tap only as the object to be enabled again.
    auto tap = source.create([](const TapEvent&) {}).release_value();
    for (uint32_t notification : { type::disabled_by_timeout, type::disabled_by_user_input }) {
        AgentFixture f;
        f.agent->flags().guidance_active.store(true);
        // The notification carries a key code and all four modifiers on purpose. Taken for a key
        // press, it would set the chord note and, with guidance on, emit an event.
        input_tap_callback(
            f.agent->flags(), f.events.emitter(), tap.get(), { notification, key_k, cmd | opt | ctrl | shift, {} });
        EXPECT_TRUE(f.events.events().empty());
        EXPECT_FALSE(f.agent->flags().other_key_during_chord.load());
    }
    // The count belongs to the source, which outlives the fixtures, so it adds up over both
    // notifications: one enable for each.
    EXPECT_EQ(source.enables(), 2);
}

TEST(InputTapCallback, AFailedEmitIsIgnored)
{
    AgentFixture f;
    f.events.fail_emits();
    f.agent->flags().guidance_active.store(true);
    input_tap_callback(f.agent->flags(), f.events.emitter(), nullptr, key(key_return, cmd));
    input_tap_callback(f.agent->flags(), f.events.emitter(), nullptr, key(escape_keycode, 0));
    // The fake records an event even when its emit fails. Two entries show that the first failure
    // neither escaped the callback nor kept the second press from being sent.
    EXPECT_EQ(f.events.events().size(), 2u);
}

// The starts cover both moments of a repeat: the second may come before the thread has its tap,
// the third comes while the tap is serving. Neither may create another tap.
TEST(InputMonitor, StartsOneTapAndServesItsEvents)
{
    AgentFixture f;
    platform::fake::FakeInputTapSource source;
    InputMonitor monitor(f.agent->flags(), &source, f.events.emitter());
    monitor.start();
    monitor.start();
    // The tap is created on the monitor's own thread, so the test has to wait until it serves
    // before counting creations or delivering events.
    ASSERT_TRUE(source.wait_serving());
    monitor.start();
    EXPECT_EQ(source.creations(), 1);
    EXPECT_TRUE(monitor.started());
    EXPECT_TRUE(f.agent->flags().input_monitor_live.load());

    f.agent->flags().guidance_active.store(true);
    ASSERT_TRUE(source.deliver(key(escape_keycode, 0)));
    // A disabled notification takes the same route as a key press but ends in an enable. That is
    // why the event list below holds the cancel alone.
    ASSERT_TRUE(source.deliver({ type::disabled_by_timeout, 0, 0, {} }));
    EXPECT_EQ(f.events.events(), std::vector<EmittedEvent> { cancel });
    EXPECT_EQ(source.enables(), 1);
}

// The pointer's place costs the tap a request to the display: it is worked out only for a click
// during guidance, the one event whose place goes out.
TEST(InputMonitor, TheTapLocatesOnlyClicksDuringGuidance)
{
    AgentFixture f;
    platform::fake::FakeInputTapSource source;
    InputMonitor monitor(f.agent->flags(), &source, f.events.emitter());
    monitor.start();
    ASSERT_TRUE(source.wait_serving());
    for (bool guidance : { false, true }) {
        SCOPED_TRACE(guidance);
        // Guidance changes while the tap is already serving, so the answers must follow the flag
        // at the time of the question, not its value when the tap was made.
        f.agent->flags().guidance_active.store(guidance);
        EXPECT_EQ(source.location_wanted(type::left_mouse_down), guidance);
        EXPECT_EQ(source.location_wanted(type::right_mouse_down), guidance);
        EXPECT_FALSE(source.location_wanted(type::key_down));
    }
}

TEST(InputMonitor, ARefusedTapLogsOnceAndTheNextStartTriesAgain)
{
    ScopedLogCapture log;
    AgentFixture f;
    platform::fake::FakeInputTapSource source;
    // Set before the start, because the thread asks for its tap as soon as it runs.
    source.refuse(true);
    InputMonitor monitor(f.agent->flags(), &source, f.events.emitter());
    monitor.start();
    ASSERT_TRUE(source.wait_creations(1));
    // The failing thread clears the flags as it ends.
    for (int i = 0; i < 500 && monitor.started(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The loop above polls at most 500 times with 2 ms between, about a second. A flag that is
    // never cleared fails here instead of hanging the test.
    EXPECT_FALSE(monitor.started());
    EXPECT_FALSE(f.agent->flags().input_monitor_live.load());
    EXPECT_EQ(log.lines(),
        std::vector<std::string> { "[Agent] input monitor: CGEventTapCreate failed (Input Monitoring not granted?)" });

    source.refuse(false);
    monitor.start();
    ASSERT_TRUE(source.wait_serving());
    // The refused attempt counts as a creation too: one refused, one served.
    EXPECT_EQ(source.creations(), 2);
    EXPECT_TRUE(f.agent->flags().input_monitor_live.load());
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(InputMonitor, ATapWhoseConnectionEndsIsCreatedAgainByTheNextStart)
{
    AgentFixture f;
    platform::fake::FakeInputTapSource source;
    InputMonitor monitor(f.agent->flags(), &source, f.events.emitter());
    monitor.start();
    ASSERT_TRUE(source.wait_serving());
    source.end_tap();
    ASSERT_TRUE(source.wait_not_serving());
    // The tap stops serving before the thread has cleared its flags. A start made in between could
    // still pass for a repeat and be ignored, so the test waits for started() to turn false.
    for (int i = 0; i < 500 && monitor.started(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(f.agent->flags().input_monitor_live.load());
    monitor.start();
    ASSERT_TRUE(source.wait_serving());
    EXPECT_EQ(source.creations(), 2);
}

// The last constructor argument replaces how the monitor makes its thread. The first call throws
// the error std::thread throws when resources run out. start() must swallow it and take back its
// "started" mark, or the second start would do nothing.
TEST(InputMonitor, AThreadThatCannotBeMadeLeavesTheStartOpenForALaterTry)
{
    AgentFixture f;
    platform::fake::FakeInputTapSource source;
    int attempts = 0;
    InputMonitor monitor(f.agent->flags(), &source, f.events.emitter(), [&](std::function<void()> body) {
        if (++attempts == 1)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        start_detached_thread(std::move(body));
    });
    monitor.start();
    EXPECT_FALSE(monitor.started());
    EXPECT_EQ(source.creations(), 0);
    monitor.start();
    ASSERT_TRUE(source.wait_serving());
    EXPECT_EQ(attempts, 2);
}

TEST(InputMonitor, LogsNoKeyOfWhatItSees)
{
    ScopedLogCapture log;
    AgentFixture f;
    platform::fake::FakeInputTapSource source;
    {
        // The inner block ends the monitor before the log is read, so a line written while it
        // shuts down would be caught as well.
        InputMonitor monitor(f.agent->flags(), &source, f.events.emitter());
        monitor.start();
        ASSERT_TRUE(source.wait_serving());
        // The same input runs with guidance off, where presses can only set notes, and with
        // guidance on, where they become events. Both paths must leave the log empty.
        for (bool guidance : { false, true }) {
            f.agent->flags().guidance_active.store(guidance);
            for (uint32_t code : { 0u, 8u, 36u, 40u, 53u, 0xFFFFu })
                source.deliver(key(code, code == 8 ? cmd : 0));
            source.deliver(click(type::left_mouse_down, 4, 5));
        }
    }
    EXPECT_TRUE(log.lines().empty());
    // What reaches the pages does not name the key either.
    for (const auto& event : f.events.events())
        EXPECT_FALSE(event.payload.is_object() && event.payload.contains("key")) << event.payload.dump();
}
