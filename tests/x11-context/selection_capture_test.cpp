// The selected-text capture on a real X server: a GTK entry's selection copied while the user
// still holds the agent's shortcut, and the user's clipboard (text or picture) put back.
#include "desktop_session.h"

#include "../x11-agent/main_queue.h"
#include "../x11-agent/x11_session.h"
#include "tests/x11-clipboard/hung_owner.h"

#include "agent/log_preview.h"
#include "agent/selection.h"
#include "core/clock.h"
#include "core/log.h"
#include "platform/linux/accessibility_trust_linux.h"
#include "platform/linux/clipboard_x11.h"
#include "platform/linux/keyboard_xtest.h"
#include "platform/linux/process_posix.h"
#include "platform/linux/shortcuts_x11.h"

#include <future>

using namespace orr;
using namespace orr::platform;
using namespace std::chrono_literals;
using orr::testing::Program;
using orr::testing::X11Session;

namespace {

class DesktopSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE(orr::testing::ensure_window_manager());
        clipboard = linux_backend::make_x11_clipboard().release_value();
        auto made = linux_backend::make_xtest_keyboard();
        ASSERT_TRUE(made.is_ok()) << made.error().message();
        keyboard = made.release_value();
        trust = linux_backend::make_accessibility_trust();
        ASSERT_TRUE(trust->is_process_trusted()) << "XTEST and the AT-SPI bus (run under dbus-run-session)";
    }

    agent::SelectionPorts ports() { return { clipboard.get(), keyboard.get(), trust.get(), &SystemClock::instance() }; }

    Program focused_entry(const std::string& text, int start, int end)
    {
        Program entry({ ORR_CONTEXT_FIXTURE, "entry", text, std::to_string(start), std::to_string(end) });
        EXPECT_TRUE(entry.wait_for_line("ready")) << "the fixture window got the focus";
        return entry;
    }

    // Another client's copy: xclip owns the clipboard with `text`.
    void other_client_copies(const std::string& text)
    {
        ProcessSpec spec;
        spec.argv = { "sh", "-c", "printf '%s' \"$1\" | xclip -selection clipboard -i", "sh", text };
        // xclip stays behind to serve the clipboard, so it is not waited for.
        ASSERT_TRUE(runner->spawn_detached(spec).is_ok());
        for (int i = 0; i < 100 && read_as_other_client() != text; ++i)
            std::this_thread::sleep_for(20ms);
    }

    std::string read_as_other_client(const std::string& target = "UTF8_STRING")
    {
        ProcessSpec spec;
        spec.argv = { "xclip", "-selection", "clipboard", "-t", target, "-o" };
        auto output = runner->run(spec, 5s);
        return output.is_ok() ? output.value().stdout_bytes : "<xclip failed>";
    }

    std::unique_ptr<ProcessRunner> runner = linux_backend::make_process_runner();
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<KeyboardSynth> keyboard;
    std::unique_ptr<AccessibilityTrust> trust;
};

bool modifiers_held(X11Session& x, unsigned mask)
{
    Window root, child;
    int rx, ry, wx, wy;
    unsigned state = 0;
    XQueryPointer(x.display(), x.root(), &root, &child, &rx, &ry, &wx, &wy, &state);
    return (state & mask) == mask;
}

} // namespace

TEST_F(DesktopSelection, CopiesTheSelectionWhileTheShortcutIsStillHeld)
{
    other_client_copies("the user's clipboard");
    Program entry = focused_entry("Hello selected world", 6, 14);

    orr::testing::MainQueue main;
    auto shortcuts = linux_backend::make_shortcut_service(main.poster()).release_value();
    std::optional<std::string> captured;
    const KeyCombination summon { shortcut_modifier::super | shortcut_modifier::shift, "Space" };
    ASSERT_TRUE(shortcuts
                    ->register_shortcut(summon,
                        [&](ShortcutState state, uint32_t) {
                            if (state == ShortcutState::Pressed)
                                captured = agent::capture_selected_text(ports());
                        })
                    .is_ok());

    X11Session x;
    x.press(XK_Super_L);
    x.press(XK_Shift_L);
    x.press(XK_space);
    ASSERT_TRUE(main.run_until([&] { return captured.has_value(); }, 5s));
    EXPECT_TRUE(modifiers_held(x, Mod4Mask | ShiftMask)) << "the user's modifiers are down again after the copy";
    x.release_all();

    EXPECT_EQ(*captured, "selected");
    EXPECT_EQ(read_as_other_client(), "the user's clipboard");
}

TEST_F(DesktopSelection, APictureOnTheClipboardSurvivesACapture)
{
    Program picture({ ORR_CONTEXT_FIXTURE, "image", "16" });
    ASSERT_TRUE(picture.wait_for_line("ready"));
    std::string png = read_as_other_client("image/png");
    ASSERT_TRUE(png.starts_with("\x89PNG")) << "the fixture serves a PNG";

    Program entry = focused_entry("copy this please", 5, 9);
    EXPECT_EQ(agent::capture_selected_text(ports()), "this");
    EXPECT_TRUE(read_as_other_client("image/png") == png);
    EXPECT_EQ(read_as_other_client(), "") << "and no text";
}

TEST_F(DesktopSelection, AHungClipboardOwnerCostsTheCaptureItsBoundAndNoMore)
{
    // A client that takes the clipboard and never answers; nothing is focused to copy from. The
    // capture gives up on each of its bounded steps; a wait for the owner is let go by a safety
    // net far above them, so that the test fails instead of hanging.
    orr::testing::HungOwner hung;
    auto capturing = std::async(std::launch::async, [&] { return agent::capture_selected_text(ports()); });
    bool ended = capturing.wait_for(60s) == std::future_status::ready;
    if (!ended)
        hung.refuse_from_now_on();
    EXPECT_TRUE(ended) << "the capture waited for the owner instead of giving up on its bounds";
    EXPECT_EQ(capturing.get(), "");
    // The save before the copy (the targets, then the text at most once) and the read after it.
    EXPECT_LE(hung.requests(), 3u) << "a bounded read of the clipboard was asked again";
}
