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
#include "platform/linux/atspi_thread.h"
#include "platform/linux/clipboard_x11.h"
#include "platform/linux/keyboard_xtest.h"
#include "platform/linux/process_posix.h"
#include "platform/linux/shortcuts_x11.h"

#include <atomic>
#include <filesystem>
#include <fstream>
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
        ASSERT_TRUE(trust->is_process_trusted()) << "the display offers XTEST";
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

    std::string read_as_other_client(
        const std::string& target = "UTF8_STRING", const std::string& selection = "clipboard")
    {
        ProcessSpec spec;
        spec.argv = { "xclip", "-selection", selection, "-t", target, "-o" };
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

// xterm has no copy chord: Control+C there interrupts the foreground program (a summon over a
// terminal once ended the job in it and closed the terminal). The selection is read with no key.
TEST_F(DesktopSelection, ATerminalsSelectionIsReadWithoutInterruptingItsProgram)
{
    other_client_copies("the user's clipboard");
    char folder_template[] = "/var/tmp/orr-xterm-XXXXXX";
    ASSERT_NE(::mkdtemp(folder_template), nullptr);
    const std::string pid_file = std::string(folder_template) + "/pid";
    // The shell becomes `sleep` (exec keeps the pid), the terminal's foreground job.
    Program terminal({ "xterm", "-geometry", "40x4+0+0", "-fn", "fixed", "-e", "sh", "-c",
        "echo selectme; echo $$ > " + pid_file + "; exec sleep 1000" });
    pid_t job = 0;
    for (int i = 0; i < 500 && job == 0; ++i) {
        std::ifstream in(pid_file);
        if (!(in >> job))
            job = 0;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_GT(job, 0) << "the terminal started its job";
    for (int i = 0; i < 250; ++i) {
        auto front = keyboard->front_window_class();
        if (front && front->klass == "XTerm")
            break;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(keyboard->front_window_class().value_or(WindowClass {}).klass, "XTerm");

    // The user double-clicks the word on the terminal's first row (again, should the terminal not
    // have shown it yet).
    ProcessSpec find;
    find.argv = { "xdotool", "search", "--sync", "--pid", std::to_string(terminal.pid()) };
    auto found = runner->run(find, 10s);
    ASSERT_TRUE(found.is_ok());
    std::string window = found.value().stdout_bytes.substr(0, found.value().stdout_bytes.find('\n'));
    ProcessSpec select;
    select.argv = { "xdotool", "mousemove", "--window", window, "12", "8", "click", "--repeat", "2", "1" };
    for (int i = 0; i < 50 && read_as_other_client("UTF8_STRING", "primary") != "selectme"; ++i) {
        ASSERT_TRUE(runner->run(select, 10s).is_ok());
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(read_as_other_client("UTF8_STRING", "primary"), "selectme");

    ScopedLogCapture log;
    EXPECT_EQ(agent::capture_selected_text(ports()), "selectme");
    EXPECT_FALSE(log.contains("[Agent] CGEventPost Cmd+C sent"));
    EXPECT_EQ(read_as_other_client(), "the user's clipboard");

    // The terminal answers a selection request only after the events queued before it: once it
    // has, it has acted on any stroke the capture sent.
    EXPECT_EQ(read_as_other_client("UTF8_STRING", "primary"), "selectme");
    EXPECT_EQ(::kill(job, 0), 0) << "sleep still runs";
    EXPECT_EQ(::waitpid(terminal.pid(), nullptr, WNOHANG), 0) << "the terminal is still open";
    std::filesystem::remove_all(folder_template);
}

// The trust question behind the copy never waits for the accessibility thread: with element
// searches queued there (held until the capture is over), the selection still arrives.
TEST_F(DesktopSelection, QueuedAccessibilityWorkDoesNotHoldUpTheCopy)
{
    Program entry = focused_entry("queued searches wait", 7, 15);
    std::promise<void> searches_may_end;
    std::shared_future<void> release = searches_may_end.get_future().share();
    std::atomic<int> searches_done = 0;
    for (int i = 0; i < 2; ++i)
        linux_backend::AtspiThread::instance().post([release, &searches_done] {
            release.wait();
            ++searches_done;
        });

    ScopedLogCapture log;
    std::string captured = agent::capture_selected_text(ports());
    int done_while_capturing = searches_done.load();
    searches_may_end.set_value();

    EXPECT_EQ(captured, "searches");
    EXPECT_EQ(done_while_capturing, 0) << "the searches were still queued";
    EXPECT_FALSE(log.contains("[Agent] Accessibility NOT granted - cannot simulate Cmd+C"));
    linux_backend::AtspiThread::instance().run([] {}); // the queue has drained
}
