// The selected-text capture over the recording fakes, on a manual clock.
#include "agent/log_preview.h"
#include "agent/selection.h"
#include "core/log.h"
#include "platform/fake/desktop_fakes.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace orr;
using namespace orr::agent;
using namespace std::chrono_literals;
using platform::ClipboardSnapshot;
using platform::KeyDirection;

namespace {

// Plays both the user's desktop and the passing of time: application_copies() sets what the front
// application does on a copy, and capture() runs the code under test up to its end. The fakes take
// the clock in their constructor, so the clock is declared before them.
struct SelectionFixture {
    ManualClock clock;
    platform::fake::DesktopFakes fakes { clock };

    SelectionPorts ports() { return { &fakes.clipboard, &fakes.keyboard, &fakes.trust, &clock }; }

    // The frontmost application answers the copy's key-down by putting `selection` on the
    // clipboard (none: it has nothing selected and leaves the clipboard alone).
    void application_copies(std::optional<std::string> selection)
    {
        // Reacting to the key-down alone changes the clipboard once for each chord. An empty
        // string differs from no selection: it replaces the clipboard with empty text. The
        // callback captures this, so the fixture must not be moved once it is set.
        fakes.keyboard.on_key([this, selection](uint16_t, KeyDirection direction) {
            if (direction == KeyDirection::Down && selection)
                fakes.clipboard.set_contents(ClipboardSnapshot { *selection, {} });
        });
    }

    // Runs a capture on its own thread and moves the clock past its wait.
    std::string capture()
    {
        // The capture blocks on the manual clock, so it needs a thread of its own while this one
        // moves the time.
        auto result = std::async(std::launch::async, [this] { return capture_selected_text(ports()); });
        // Moving the clock before the capture sleeps would spend the time too early, and get()
        // below would then wait without end.
        EXPECT_TRUE(clock.wait_for_sleepers(1));
        clock.advance(copy_settle_time);
        return result.get();
    }
};

// One clipboard state and what the application does with the copy, followed by the expected
// result, the full log in order and the restore. `before` is both the starting clipboard and what
// must be there at the end.
struct Case {
    const char* name;
    ClipboardSnapshot before;
    std::optional<std::string> selection; // what the copy puts on the clipboard
    bool trusted;
    std::string result;
    std::vector<std::string> lines;
    // Written without its time, which the loop puts in front.
    std::string restored; // the restore call, as the fake logs it
};

} // namespace

TEST(SelectedText, FollowsTheCaptureStepsForEachKindOfClipboard)
{
    // The preview stops after 40 characters: 13 for the first line with its newline and 27 of the
    // second. The newline counts as one although it is logged as a backslash and an "n". The whole
    // text has 59 characters, and its outer blanks are kept in the result.
    const std::string long_selection = "  first line\nsecond line that goes past forty characters  \n";
    // Text counts as captured when it is not empty and differs from the clipboard before the copy.
    // A selection equal to the old text therefore gives nothing, because it looks the same as a
    // copy that did nothing. Without the accessibility permission no key is sent, but the steps
    // around it still run.
    const Case cases[] = {
        { "nothing selected", { "kept", {} }, std::nullopt, true, "",
            { "[Agent] AXIsProcessTrusted = true", "[Agent] clipboard before copy: \"kept\"",
                "[Agent] CGEventPost Cmd+C sent", "[Agent] clipboard after copy:  \"kept\"",
                "[Agent] no new text captured (same or empty)" },
            "clipboard.restore \"kept\"" },
        { "selection equal to the clipboard", { "same", {} }, "same", true, "",
            { "[Agent] AXIsProcessTrusted = true", "[Agent] clipboard before copy: \"same\"",
                "[Agent] CGEventPost Cmd+C sent", "[Agent] clipboard after copy:  \"same\"",
                "[Agent] no new text captured (same or empty)" },
            "clipboard.restore \"same\"" },
        // The picture is saved with the snapshot and served back, not replaced by "".
        { "image-only clipboard", { "", { { "image/png", "image/png", 8, "\x89PNG" } } }, "hello", true, "hello",
            { "[Agent] AXIsProcessTrusted = true", "[Agent] clipboard before copy: \"\"",
                "[Agent] CGEventPost Cmd+C sent", "[Agent] clipboard after copy:  \"hello\"",
                "[Agent] captured text (5 chars)" },
            "clipboard.restore \"\" image/png" },
        { "copy leaves the clipboard empty", { "old", {} }, "", true, "",
            { "[Agent] AXIsProcessTrusted = true", "[Agent] clipboard before copy: \"old\"",
                "[Agent] CGEventPost Cmd+C sent", "[Agent] clipboard after copy:  \"\"",
                "[Agent] no new text captured (same or empty)" },
            "clipboard.restore \"old\"" },
        { "selection past the preview length", { "old", {} }, long_selection, true, long_selection,
            { "[Agent] AXIsProcessTrusted = true", "[Agent] clipboard before copy: \"old\"",
                "[Agent] CGEventPost Cmd+C sent",
                "[Agent] clipboard after copy:  \"  first line\\nsecond line that goes past \"",
                "[Agent] captured text (59 chars)" },
            "clipboard.restore \"old\"" },
        { "characters outside ASCII count once", { "", {} }, "héllo wörl", true, "héllo wörl",
            { "[Agent] AXIsProcessTrusted = true", "[Agent] clipboard before copy: \"\"",
                "[Agent] CGEventPost Cmd+C sent", "[Agent] clipboard after copy:  \"héllo wörl\"",
                "[Agent] captured text (10 chars)" },
            "clipboard.restore \"\"" },
        { "accessibility not granted", { "old", {} }, "never copied", false, "",
            { "[Agent] AXIsProcessTrusted = false", "[Agent] clipboard before copy: \"old\"",
                "[Agent] Accessibility NOT granted - cannot simulate Cmd+C", "[Agent] clipboard after copy:  \"old\"",
                "[Agent] no new text captured (same or empty)" },
            "clipboard.restore \"old\"" },
    };
    // The expected lines quote the clipboard text, which is logged only while previews are on.
    ScopedLogPreviews previews(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionFixture f;
        f.fakes.clipboard.set_contents(c.before);
        f.fakes.trust.set_trusted(c.trusted);
        f.application_copies(c.selection);
        ScopedLogCapture log;

        EXPECT_EQ(f.capture(), c.result);
        EXPECT_EQ(log.lines(), c.lines);

        std::string trust = c.trusted ? "true" : "false";
        // The trust is asked on both sides of the save, and the clipboard has to be saved before a
        // key can change it.
        std::vector<std::string> calls
            = { "@0ms trust.query " + trust, "@0ms clipboard.save", "@0ms trust.query " + trust };
        if (c.trusted) {
            calls.push_back("@0ms keyboard.post 8 down 0x100000");
            calls.push_back("@0ms keyboard.post 8 up 0x100000");
        }
        // The read and the restore come after the full settle time, which also passes when no key
        // was sent. Restoring before reading would lose the copied text.
        calls.push_back("@250ms clipboard.read");
        calls.push_back("@250ms " + c.restored);
        EXPECT_EQ(f.fakes.log.entries(), calls);
        // Compares the whole snapshot, so a picture that was on the clipboard must be back as well
        // as the text.
        EXPECT_EQ(f.fakes.clipboard.contents(), c.before) << "the clipboard holds what it held before";
    }
}

TEST(SelectedText, LogsOnlyTheLengthOfClipboardTextUnlessPreviewsAreOn)
{
    SelectionFixture f;
    f.fakes.clipboard.set_contents({ "hunter2 is my password", {} });
    f.application_copies("a selected secret");
    // Set explicitly, so the test does not depend on the default.
    ScopedLogPreviews previews(false);
    ScopedLogCapture log;

    EXPECT_EQ(f.capture(), "a selected secret");
    // "hunter2 is my password" has 22 characters and "a selected secret" has 17. The lengths still
    // tell an unchanged clipboard from a new one in many cases, without the text itself.
    EXPECT_TRUE(log.contains("[Agent] clipboard before copy: <22 chars>"));
    EXPECT_TRUE(log.contains("[Agent] clipboard after copy:  <17 chars>"));
    EXPECT_FALSE(log.contains("hunter2"));
    EXPECT_FALSE(log.contains("secret"));
}

TEST(SelectedText, AKeyEventThatCannotBeMadeIsSkippedAndTheOtherStillPosted)
{
    SelectionFixture f;
    f.fakes.clipboard.set_contents({ "old", {} });
    // The first event to fail is the key-down, the one the application answers with its copy.
    f.fakes.keyboard.fail_next(1);
    ScopedLogCapture log;

    // With no copy made, the clipboard still reads "old" after the wait, and unchanged text gives
    // an empty result.
    EXPECT_EQ(f.capture(), "");
    auto posts = f.fakes.log.entries_starting_with("@0ms keyboard.post");
    EXPECT_EQ(posts,
        (std::vector<std::string> { "@0ms keyboard.post 8 down 0x100000 failed", "@0ms keyboard.post 8 up 0x100000" }));
    EXPECT_TRUE(log.contains("[Agent] CGEventPost Cmd+C sent"));
}

// Two captures that overlap (a summon and a recapture) share the clipboard: the second one may
// save only after the first has put the user's text back, or it would restore the selection.
TEST(SelectedText, OverlappingCapturesLeaveTheUsersClipboardText)
{
    SelectionFixture f;
    f.fakes.clipboard.set_contents({ "the user's text", {} });
    f.application_copies("selected");
    ScopedLogCapture log;

    auto first = std::async(std::launch::async, [&] { return capture_selected_text(f.ports()); });
    ASSERT_TRUE(f.clock.wait_for_sleepers(1));
    auto second = std::async(std::launch::async, [&] { return capture_selected_text(f.ports()); });
    // A second capture that did not wait would save and sleep now, next to the first one.
    EXPECT_FALSE(f.clock.wait_for_sleepers(2, 200ms));
    EXPECT_EQ(f.fakes.log.entries_starting_with("@0ms clipboard.save").size(), 1u);

    // Lets the first capture read, restore and finish, after which the second may start.
    f.clock.advance(copy_settle_time);
    EXPECT_EQ(first.get(), "selected");
    // The second capture starts its own wait at this point, so it has to be asleep before the
    // clock moves again.
    ASSERT_TRUE(f.clock.wait_for_sleepers(1));
    f.clock.advance(copy_settle_time);
    // Also shows that the second capture saved the user's text. Had it saved "selected", the copy
    // would have looked unchanged and the result would be empty.
    EXPECT_EQ(second.get(), "selected");

    EXPECT_EQ(f.fakes.clipboard.contents().text, "the user's text");
    // The second save carries the time at which the first capture ended, not the time at which the
    // second was requested.
    EXPECT_EQ(f.fakes.log.entries_starting_with("@250ms clipboard.save").size(), 1u);
}

// The chord goes by the front window's class: Control+C is an interrupt in a terminal, so a
// terminal gets Shift added or, where it has no copy chord, no key at all.
TEST(SelectedText, TheCopyChordFollowsTheFrontWindowsClass)
{
    using platform::WindowClass;
    // One front window and the key events it should get. An empty list also selects the other
    // branch of the loop below, where the text comes from the primary selection.
    struct Route {
        const char* name;
        std::optional<WindowClass> front;
        std::vector<std::string> posts; // empty: no key at all
    };
    const std::vector<std::string> plain = { "@0ms keyboard.post 8 down 0x100000", "@0ms keyboard.post 8 up 0x100000" };
    // The same key as in the plain chord, with the flag 0x20000 added for Shift.
    const std::vector<std::string> shifted
        = { "@0ms keyboard.post 8 down 0x120000", "@0ms keyboard.post 8 up 0x120000" };
    // An unknown window gets the plain chord. Konsole is recognised with an empty class, so the
    // instance name alone is enough. The comparison is with whole names, which keeps
    // "xterm-settings" an ordinary application.
    const Route routes[] = {
        { "unknown window", std::nullopt, plain },
        { "GTK entry", WindowClass { "context_fixture", "Context_fixture" }, plain },
        { "Chromium", WindowClass { "chromium", "Chromium" }, plain },
        { "GNOME Terminal", WindowClass { "gnome-terminal-server", "Gnome-terminal" }, shifted },
        { "Konsole, by instance", WindowClass { "konsole", "" }, shifted },
        { "xterm", WindowClass { "xterm", "XTerm" }, {} },
        { "urxvt", WindowClass { "urxvt", "URxvt" }, {} },
        { "st", WindowClass { "st-256color", "st-256color" }, {} },
        // A name that merely contains a terminal's is not one.
        { "an application named after xterm", WindowClass { "xterm-settings", "Xterm-settings" }, plain },
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        SelectionFixture f;
        f.fakes.clipboard.set_contents({ "the user's text", {} });
        // The primary selection and the chord deliver different texts, so the result tells which
        // of the two was used.
        f.fakes.clipboard.set_primary("selected in the terminal");
        f.fakes.keyboard.set_front_window_class(route.front);
        f.application_copies("copied by the chord");

        if (route.posts.empty()) {
            // Nothing to wait for: the selection is read as it stands.
            auto capture = std::async(std::launch::async, [&] { return capture_selected_text(f.ports()); });
            // These five seconds are real time. If the capture does wait, the failure is recorded
            // and the clock moved, so that get() returns and the test does not hang.
            if (capture.wait_for(5s) != std::future_status::ready) {
                ADD_FAILURE() << "the capture waits for a copy";
                f.clock.advance(copy_settle_time);
            }
            EXPECT_EQ(capture.get(), "selected in the terminal");
            EXPECT_TRUE(f.fakes.log.entries_starting_with("@0ms keyboard.post").empty());
            EXPECT_TRUE(f.fakes.log.entries_starting_with("@0ms clipboard.restore").empty())
                << "the clipboard is not touched";
        } else {
            EXPECT_EQ(f.capture(), "copied by the chord");
            EXPECT_EQ(f.fakes.log.entries_starting_with("@0ms keyboard.post"), route.posts);
            // Where a chord is sent, the primary selection is not consulted at all.
            EXPECT_TRUE(f.fakes.log.entries_starting_with("@0ms clipboard.read-primary").empty());
        }
        // Holds on both routes: one restores the clipboard after its copy, the other leaves it
        // alone.
        EXPECT_EQ(f.fakes.clipboard.contents().text, "the user's text");
    }
}

TEST(SelectedText, ATerminalWithNothingSelectedGivesNothing)
{
    SelectionFixture f;
    f.fakes.keyboard.set_front_window_class(platform::WindowClass { "xterm", "XTerm" });
    // The lack of trust must make no difference here, since this route reads the selection without
    // posting a key.
    f.fakes.trust.set_trusted(false); // no synthetic keys: the selection needs none
    f.fakes.clipboard.set_primary("");
    ScopedLogCapture log;
    // Called on the test's own thread with nobody to move the clock, which works because this
    // route does not sleep.
    EXPECT_EQ(capture_selected_text(f.ports()), "");
    EXPECT_TRUE(log.contains("[Agent] no new text captured (same or empty)"));

    // The same window with something selected gives its text, still without trust, so the empty
    // result above came from the empty selection.
    f.fakes.clipboard.set_primary("ls -la");
    EXPECT_EQ(capture_selected_text(f.ports()), "ls -la");
}
