// The RECORD tap against a real X server (Xvfb) driven by XTest: key presses arrive with macOS key
// codes and the flags word, clicks with their place; and the chord watcher over the real tap and
// modifier state summons once for a clean Super+Alt.
#include <gtest/gtest.h>

#include "agent/gesture_watchers.h"
#include "agent/input_monitor.h"
#include "core/log.h"
#include "platform/linux/input_tap_x11.h"
#include "platform/linux/modifiers_x11.h"
#include "platform/linux/pointer_x11.h"
#include "x11_session.h"

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace orr;
using namespace std::chrono_literals;
using orr::testing::X11Session;
using platform::TapEvent;
namespace type = platform::tap_event;

namespace {

constexpr uint64_t cmd = 0x100000, opt = 0x80000, ctrl = 0x40000, shift = 0x20000, caps = 0x10000;

// A tap serving on a thread of its own, collecting what it sees.
class RunningTap {
public:
    explicit RunningTap(platform::TapLocationWanted wanted = {})
    {
        auto source = platform::linux_backend::make_input_tap_source();
        auto tap = source->create(
            [this](const TapEvent& event) {
                std::lock_guard lock(m_mutex);
                m_events.push_back(event);
                m_changed.notify_all();
            },
            std::move(wanted));
        if (tap.is_error()) {
            m_error = tap.error().message();
            return;
        }
        m_tap = tap.release_value();
        m_thread = std::jthread([this](std::stop_token stop) { m_tap->run(stop); });
    }

    bool ok() const { return m_tap != nullptr; }
    const std::string& error() const { return m_error; }

    // Waits until the recording reaches us: presses F12 until one arrives, then forgets them.
    void wait_recording(X11Session& x)
    {
        for (int i = 0; i < 100; ++i) {
            x.tap(XK_F12);
            if (wait_count(1, 50ms))
                break;
        }
        ASSERT_TRUE(wait_count(1, 10ms)) << "no recorded event arrived";
        std::this_thread::sleep_for(50ms);
        clear();
    }
    bool wait_count(size_t count, std::chrono::milliseconds timeout = 2s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_events.size() >= count; });
    }
    std::vector<TapEvent> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TapEvent> m_events;
    std::string m_error;
    std::unique_ptr<platform::InputTap> m_tap;
    std::jthread m_thread;
};

TapEvent key(uint32_t code, uint64_t flags, platform::Point at)
{
    return { type::key_down, code, flags, at };
}

} // namespace

// Events whose place no one wants are not located (no request to the server for the monitors).
TEST(X11InputTap, OnlyTheEventsWhosePlaceIsWantedAreLocated)
{
    X11Session x;
    ASSERT_TRUE(x.ok()) << "needs an X display (run under xvfb-run)";
    x.move_pointer(300, 200);
    RunningTap tap([](uint32_t type) { return type == type::left_mouse_down; });
    ASSERT_TRUE(tap.ok()) << tap.error();
    tap.wait_recording(x);
    x.tap(XK_k);
    XTestFakeButtonEvent(x.display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(x.display(), 1, False, CurrentTime);
    XTestFakeButtonEvent(x.display(), 3, True, CurrentTime);
    XTestFakeButtonEvent(x.display(), 3, False, CurrentTime);
    XSync(x.display(), False);
    ASSERT_TRUE(tap.wait_count(3));
    EXPECT_EQ(tap.events(),
        (std::vector<TapEvent> {
            key(40, 0, {}),
            { type::left_mouse_down, platform::unknown_mac_keycode, 0, { 300, 200 } },
            { type::right_mouse_down, platform::unknown_mac_keycode, 0, {} },
        }));
}

TEST(X11InputTap, KeyPressesArriveWithMacCodesAndFlags)
{
    X11Session x;
    ASSERT_TRUE(x.ok()) << "needs an X display (run under xvfb-run)";
    x.move_pointer(300, 200);
    // Held before the tap exists: the flags word starts from the server's state.
    x.press(XK_Control_L);
    RunningTap tap;
    ASSERT_TRUE(tap.ok()) << tap.error();
    tap.wait_recording(x);
    x.tap(XK_k);
    x.release(XK_Control_L);

    x.press(XK_Super_L);
    x.tap(XK_Return);
    x.press(XK_Shift_L);
    x.tap(XK_Return);
    x.release_all();
    x.tap(XK_Escape);
    x.press(XK_Super_L);
    x.press(XK_Alt_L);
    x.tap(XK_t);
    x.release_all();
    x.press(XK_Shift_L);
    x.tap(XK_a); // the A key gives code 0, whatever the Shift
    x.release_all();
    x.tap(XK_Caps_Lock);
    x.tap(XK_c);
    x.tap(XK_Caps_Lock);
    x.tap(XK_1);

    ASSERT_TRUE(tap.wait_count(8));
    std::this_thread::sleep_for(100ms);
    platform::Point at { 300, 200 };
    // Modifier keys themselves are not presses; only the other keys are, with the modifiers held.
    EXPECT_EQ(tap.events(),
        (std::vector<TapEvent> {
            key(40, ctrl, at),
            key(36, cmd, at),
            key(36, cmd | shift, at),
            key(53, 0, at),
            key(17, cmd | opt, at),
            key(0, shift, at),
            key(8, caps, at),
            key(18, 0, at),
        }));
}

TEST(X11InputTap, AHeldKeyRepeatsAsKeyDowns)
{
    X11Session x;
    ASSERT_TRUE(x.ok()) << "needs an X display (run under xvfb-run)";
    RunningTap tap;
    ASSERT_TRUE(tap.ok()) << tap.error();
    tap.wait_recording(x);
    x.press(XK_Super_L);
    x.press(XK_Return);
    // The server repeats a held key after its delay (660 ms by default), then 25 times a second.
    std::this_thread::sleep_for(1200ms);
    x.release_all();
    x.tap(XK_F12);
    ASSERT_TRUE(tap.wait_count(3));
    std::this_thread::sleep_for(50ms);
    size_t advances = 0;
    for (const auto& event : tap.events())
        advances += event.keycode == 36 && event.flags == cmd;
    EXPECT_GT(advances, 1u) << "each repeated press is a key-down of its own";
}

TEST(X11InputTap, LeftAndRightPressesAreClicksAndTheWheelIsNot)
{
    X11Session x;
    ASSERT_TRUE(x.ok()) << "needs an X display (run under xvfb-run)";
    RunningTap tap;
    ASSERT_TRUE(tap.ok()) << tap.error();
    tap.wait_recording(x);
    auto press = [&](unsigned button, int root_x, int root_y) {
        x.move_pointer(root_x, root_y);
        XTestFakeButtonEvent(x.display(), button, True, CurrentTime);
        XTestFakeButtonEvent(x.display(), button, False, CurrentTime);
        XSync(x.display(), False);
    };
    press(1, 10, 20);
    for (unsigned wheel : { 2u, 4u, 5u, 6u, 7u })
        press(wheel, 30, 30);
    press(3, 640, 480);
    x.tap(XK_F12); // a marker: everything before it has been recorded once it arrives
    ASSERT_TRUE(tap.wait_count(3));
    auto events = tap.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], (TapEvent { type::left_mouse_down, platform::unknown_mac_keycode, 0, { 10, 20 } }));
    EXPECT_EQ(events[1], (TapEvent { type::right_mouse_down, platform::unknown_mac_keycode, 0, { 640, 480 } }));
    EXPECT_EQ(events[2].type, type::key_down);
}

TEST(X11InputTap, PointsCountFromThePrimaryMonitor)
{
    X11Session x;
    ASSERT_TRUE(x.ok()) << "needs an X display (run under xvfb-run)";
    x.add_monitor("ORR-LEFT", 0, 0, 960, 1080, false);
    x.add_monitor("ORR-PRIMARY", 960, 0, 960, 1080, true);
    RunningTap tap;
    ASSERT_TRUE(tap.ok()) << tap.error();
    tap.wait_recording(x);
    x.move_pointer(100, 40);
    XTestFakeButtonEvent(x.display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(x.display(), 1, False, CurrentTime);
    XSync(x.display(), False);
    ASSERT_TRUE(tap.wait_count(1));
    EXPECT_EQ(tap.events()[0].location, (platform::Point { -860, 40 }));
}

TEST(X11InputTap, TheXkbNamesOfTheMainKeysHaveW3cCodes)
{
    using platform::linux_backend::w3c_code_of_xkb_name;
    EXPECT_EQ(w3c_code_of_xkb_name("AC01"), "KeyA");
    EXPECT_EQ(w3c_code_of_xkb_name("RTRN"), "Enter");
    EXPECT_EQ(w3c_code_of_xkb_name("ESC"), "Escape");
    EXPECT_EQ(w3c_code_of_xkb_name("LWIN"), "MetaLeft");
    EXPECT_EQ(w3c_code_of_xkb_name("I120"), std::nullopt);
}

namespace {

// The product's chord watcher over the real tap, modifier state and pointer.
struct RealWatchers {
    std::unique_ptr<platform::ModifierSource> modifiers = platform::linux_backend::make_modifier_source();
    std::unique_ptr<platform::PointerSource> pointer = platform::linux_backend::make_pointer_source();
    std::unique_ptr<platform::InputTapSource> source = platform::linux_backend::make_input_tap_source();
    agent::Agent agent { agent::AgentServices { {}, modifiers.get(), pointer.get(), nullptr } };
    agent::InputMonitor monitor { agent.flags(), source.get(), {} };
    std::atomic<int> summons { 0 };
    Runtime runtime;
    agent::GestureWatchers watchers { ports() };

    agent::GestureWatcherPorts ports()
    {
        agent::GestureWatcherPorts p;
        p.agent = &agent;
        p.input_monitor = &monitor;
        p.runtime = &runtime;
        p.summon = [this]() -> Result<void> {
            ++summons;
            return {};
        };
        return p;
    }
};

} // namespace

TEST(X11ChordWatcher, ASuperAltChordSummonsOnceAndAShortcutDoesNot)
{
    X11Session x;
    ASSERT_TRUE(x.ok()) << "needs an X display (run under xvfb-run)";
    ScopedLogCapture log;
    RealWatchers w;
    w.watchers.start_cmd_option_watcher();
    for (int i = 0; i < 200 && !w.agent.flags().input_monitor_live.load(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(w.agent.flags().input_monitor_live.load());
    std::this_thread::sleep_for(200ms); // the recording is enabled after the tap goes live

    x.press(XK_Super_L);
    x.press(XK_Alt_L);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(w.summons.load(), 0) << "with the tap live the chord fires at the release";
    x.release_all();
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(w.summons.load(), 1);

    // Super+Alt+T, well past the spacing: part of a shortcut, no summon.
    std::this_thread::sleep_for(1s);
    x.press(XK_Super_L);
    x.press(XK_Alt_L);
    std::this_thread::sleep_for(200ms);
    x.tap(XK_t);
    std::this_thread::sleep_for(200ms);
    x.release_all();
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(w.summons.load(), 1);
    // The tap saw every key and logged none of them.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}
