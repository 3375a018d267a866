// The X11 global-shortcut service against Xvfb: grabs, lock keys, repeats and a taken combination.
#include <gtest/gtest.h>

#include "agent/agent.h"
#include "agent/shortcuts.h"
#include "core/log.h"
#include "main_queue.h"
#include "platform/linux/shortcuts_x11.h"
#include "x11_session.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

using namespace orr;
using namespace orr::platform;
using namespace std::chrono_literals;
using orr::testing::MainQueue;
using orr::testing::X11Session;

namespace {

const KeyCombination super_shift_space { shortcut_modifier::super | shortcut_modifier::shift, "Space" };

struct Recorder {
    std::vector<ShortcutState> states;
    std::vector<uint32_t> press_times;
    ShortcutHandler handler()
    {
        return [this](ShortcutState state, uint32_t time) {
            states.push_back(state);
            if (state == ShortcutState::Pressed)
                press_times.push_back(time);
        };
    }
};

void press_combination(X11Session& x, std::chrono::milliseconds hold)
{
    x.press(XK_Super_L);
    x.press(XK_Shift_L);
    x.press(XK_space);
    std::this_thread::sleep_for(hold);
    x.release_all();
}

TEST(X11Shortcuts, FiresOncePerPressWithAndWithoutTheLockKeys)
{
    X11Session x;
    ASSERT_TRUE(x.ok()) << "needs an X display (run under xvfb-run)";
    MainQueue main;
    auto service = linux_backend::make_shortcut_service(main.poster()).release_value();
    Recorder recorder;
    ASSERT_TRUE(service->register_shortcut(super_shift_space, recorder.handler()).is_ok());

    struct Case {
        const char* name;
        bool num_lock;
        bool caps_lock;
        std::chrono::milliseconds hold;
    };
    const Case cases[] = {
        { "plain tap", false, false, 50ms },
        { "NumLock on", true, false, 50ms },
        { "CapsLock on", false, true, 50ms },
        { "both locks, held past the auto-repeat delay", true, true, 1200ms },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        x.set_num_lock(c.num_lock);
        if (c.caps_lock)
            x.tap(XK_Caps_Lock);
        recorder.states.clear();
        press_combination(x, c.hold);
        main.run_for(300ms);
        if (c.caps_lock)
            x.tap(XK_Caps_Lock);
        EXPECT_EQ(recorder.states, (std::vector<ShortcutState> { ShortcutState::Pressed, ShortcutState::Released }));
    }
    x.set_num_lock(false);
    // Each press carries the server's time of its key event (a window opened for it needs it to
    // take the focus), later presses later times.
    ASSERT_EQ(recorder.press_times.size(), std::size(cases));
    EXPECT_NE(recorder.press_times.front(), 0u);
    EXPECT_TRUE(std::is_sorted(recorder.press_times.begin(), recorder.press_times.end()));
    EXPECT_LT(recorder.press_times.front(), recorder.press_times.back());

    // Other modifiers make another combination; after unregistering nothing arrives.
    recorder.states.clear();
    x.press(XK_Control_L);
    press_combination(x, 50ms);
    main.run_for(200ms);
    EXPECT_TRUE(recorder.states.empty());
    ASSERT_TRUE(service->unregister_shortcut(super_shift_space).is_ok());
    press_combination(x, 50ms);
    main.run_for(200ms);
    EXPECT_TRUE(recorder.states.empty());
    EXPECT_TRUE(service->unregister_shortcut(super_shift_space).is_error());
}

TEST(X11Shortcuts, ACombinationHeldByAnotherClientIsRefusedAndLeavesNothingBehind)
{
    X11Session other;
    ASSERT_TRUE(other.ok());
    KeyCode space = XKeysymToKeycode(other.display(), XK_space);
    // The other program grabs only the NumLock variant; ours fails part-way and must undo the rest.
    XGrabKey(other.display(), space, Mod4Mask | ShiftMask | Mod2Mask, other.root(), True, GrabModeAsync, GrabModeAsync);
    XSync(other.display(), False);

    MainQueue main;
    auto service = linux_backend::make_shortcut_service(main.poster()).release_value();
    Recorder recorder;
    auto refused = service->register_shortcut(super_shift_space, recorder.handler());
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(refused.error().message(), "Super+Shift+Space is already in use by another application");
    EXPECT_EQ(refused.error().code(), platform::shortcut_held_elsewhere);

    // The variants made before the refusal were released: once the other program lets go,
    // a fresh client can grab the bare combination.
    XUngrabKey(other.display(), space, Mod4Mask | ShiftMask | Mod2Mask, other.root());
    XSync(other.display(), False);
    X11Session third;
    auto third_service = linux_backend::make_shortcut_service(main.poster()).release_value();
    EXPECT_TRUE(third_service->register_shortcut(super_shift_space, recorder.handler()).is_ok());
}

TEST(X11Shortcuts, StartUpRunsOnWhenTheDefaultIsTaken)
{
    X11Session other;
    ASSERT_TRUE(other.ok());
    KeyCode space = XKeysymToKeycode(other.display(), XK_space);
    XGrabKey(other.display(), space, Mod4Mask | ShiftMask, other.root(), True, GrabModeAsync, GrabModeAsync);
    XSync(other.display(), False);

    MainQueue main;
    auto service = linux_backend::make_shortcut_service(main.poster()).release_value();
    agent::Agent agent(agent::AgentServices { {}, nullptr, nullptr, service.get() });
    ScopedLogCapture log;
    EXPECT_TRUE(agent::setup_global_shortcut(agent).is_ok());
    EXPECT_EQ(log.lines(),
        std::vector<std::string> {
            "[Agent] Global shortcut unavailable: Super+Shift+Space is already in use by another application" });

    // The user picks another combination, which works.
    auto changed = agent::set_agent_hotkey(agent, { true, false, true, false, "KeyK" });
    ASSERT_TRUE(changed.is_ok()) << changed.error().message();
    {
        X11Session x;
        x.press(XK_Super_L);
        x.press(XK_Shift_L);
        x.tap(XK_k);
        x.release_all();
    }
    main.run_for(300ms);
    EXPECT_EQ(agent.flags().shortcut_presses.load(), 1u);

    // Taking the user's new combination elsewhere makes set_agent_hotkey answer the error text.
    KeyCode j = XKeysymToKeycode(other.display(), XK_j);
    XGrabKey(other.display(), j, Mod4Mask | ShiftMask, other.root(), True, GrabModeAsync, GrabModeAsync);
    XSync(other.display(), False);
    auto taken = agent::set_agent_hotkey(agent, { true, false, true, false, "KeyJ" });
    ASSERT_TRUE(taken.is_error());
    EXPECT_EQ(taken.error().message(), "Super+Shift+KeyJ is already in use by another application");
    EXPECT_EQ(agent::get_agent_hotkey(agent).value(), (HotkeySpec { true, false, true, false, "KeyK" }).to_json());
}

// Holds the event thread's first sleep until the test lets it go, so the test can act in the
// moment between its last look at XCB's queue and the sleep.
class SleepGate {
public:
    linux_backend::BeforeWait hook()
    {
        return [this] {
            std::unique_lock lock(m_mutex);
            if (m_used)
                return;
            m_used = true;
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        };
    }
    bool wait_until_held()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [this] { return m_held; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_used = false;
    bool m_held = false;
    bool m_open = false;
};

// A press that reaches the service while a register or unregister call waits on the server is
// read into XCB's queue by that call; the event thread, asleep on the then empty socket, must
// still deliver it at once rather than at the next X event.
TEST(X11Shortcuts, APressReadDuringAnotherCallIsDeliveredWithoutFurtherXTraffic)
{
    const KeyCombination control_alt_j { shortcut_modifier::control | shortcut_modifier::alt, "KeyJ" };
    struct Case {
        const char* name;
        bool register_second_first;
        std::function<Result<void>(ShortcutService&)> exchange;
    };
    const Case cases[] = {
        { "a registration", false,
            [&](ShortcutService& s) { return s.register_shortcut(control_alt_j, [](ShortcutState, uint32_t) {}); } },
        { "an unregistration", true, [&](ShortcutService& s) { return s.unregister_shortcut(control_alt_j); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        X11Session x;
        ASSERT_TRUE(x.ok()) << "needs an X display (run under xvfb-run)";
        MainQueue main;
        SleepGate gate;
        auto service = linux_backend::make_shortcut_service(main.poster(), gate.hook()).release_value();
        struct OpenOnExit {
            SleepGate& gate;
            ~OpenOnExit() { gate.open(); }
        } open_on_exit { gate };
        ASSERT_TRUE(gate.wait_until_held());

        Recorder recorder;
        ASSERT_TRUE(service->register_shortcut(super_shift_space, recorder.handler()).is_ok());
        if (c.register_second_first) {
            ASSERT_TRUE(service->register_shortcut(control_alt_j, [](ShortcutState, uint32_t) {}).is_ok());
        }
        // The press is on the service's socket once the server answered our own connection.
        x.press(XK_Super_L);
        x.press(XK_Shift_L);
        x.press(XK_space);
        ASSERT_TRUE(c.exchange(*service).is_ok());
        gate.open();
        main.run_for(500ms);
        EXPECT_EQ(recorder.states, std::vector<ShortcutState> { ShortcutState::Pressed });

        x.release_all();
        main.run_for(300ms);
        EXPECT_EQ(recorder.states, (std::vector<ShortcutState> { ShortcutState::Pressed, ShortcutState::Released }));
    }
}

} // namespace
