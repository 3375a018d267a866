// The screenshot chain on a scripted screen: which picture calls are made with the agent's
// windows open or not, the statuses, the per-display rules of capture_all_screens, and what
// becomes of the files.
#include "agent/screen_capture.h"
#include "core/encoding.h"
#include "core/log.h"
#include "platform/fake/capture_files_fake.h"
#include "platform/fake/screen_fake.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace orr;
using namespace orr::agent;
using platform::fake::FakeCaptureFiles;
using platform::fake::FakeScreenSource;
using platform::fake::solid_image;

namespace {

// One display, number 7, is the main one, the active one and the one under the pointer, and it has
// a 1920 by 1080 picture. Tests change only the part they are about.
struct CaptureFixture {
    FakeScreenSource screen;
    FakeCaptureFiles files;
    AgentFlags flags;

    CaptureFixture()
    {
        screen.set_main_display(7);
        screen.set_displays_at_pointer({ 7 });
        screen.set_active_displays({ 7 });
        screen.set_display_image(7, solid_image(1920, 1080));
    }
    // Tests read the calls back from the fixture's own fakes after the capture, so the result
    // works on those fakes and must not outlive the fixture.
    ScreenCapture capture() { return { screen, files, flags }; }
    // A number of 0 means that the window is not open.
    void open_agent_windows(uint32_t island, uint32_t companion)
    {
        flags.island_window_id = island;
        flags.companion_window_id = companion;
    }
    // The calls that make or compose pictures, in order.
    std::vector<std::string> picture_calls() const
    {
        std::vector<std::string> out;
        // Leaves out the pointer and display queries and the permission calls, which the tests
        // count separately with count_calls.
        for (const auto& call : screen.calls())
            if (call.starts_with("display_image") || call.starts_with("on_screen_windows")
                || call.starts_with("image_"))
                out.push_back(call);
        return out;
    }
    std::vector<std::string> stems() const
    {
        std::vector<std::string> out;
        for (const auto& call : files.calls())
            if (call.starts_with("new_path "))
                out.push_back(call.substr(9));
        return out;
    }
};

using Calls = std::vector<std::string>;

TEST(ScreenshotChain, LeavesTheAgentWindowsOutByTheFirstCallThatGivesAPicture)
{
    // With an agent window open the chain tries a composition of the other windows, then the
    // picture below an agent window, then the plain display, and stops at the first picture. With
    // none open it asks for the plain display alone.
    struct Case {
        const char* name;
        uint32_t island;
        uint32_t companion;
        // No value means the list could not be had, which is different from a list that holds only
        // agent windows; both skip the composition.
        std::optional<std::vector<uint32_t>> on_screen;
        // These three say which of the picture calls has something to give; a false one is set to
        // nullptr below.
        bool composed;
        bool below;
        bool display;
        Calls calls;
        const char* status;
    };
    // In the island row the list 9, 5, 3 loses the island's 5, and 9 and 3 are composed in the
    // order of the list. That gives a picture, so neither of the later calls is made. When a
    // picture below is needed, the island is the reference if it is open, otherwise the companion.
    const Case cases[] = {
        { "no agent window: the plain display, no window list", 0, 0, std::vector<uint32_t> { 1, 2 }, true, true, true,
            { "display_image 7" }, "captured" },
        { "no agent window and no display picture: no second try", 0, 0, std::vector<uint32_t> { 1 }, true, true, false,
            { "display_image 7" }, "permission_denied" },
        { "island open: every other window composed", 5, 0, std::vector<uint32_t> { 9, 5, 3 }, true, true, true,
            { "on_screen_windows", "image_from_windows 7 [9,3]" }, "captured" },
        { "the list drops 0 and both agent windows", 5, 6, std::vector<uint32_t> { 0, 5, 6, 2 }, true, true, true,
            { "on_screen_windows", "image_from_windows 7 [2]" }, "captured" },
        { "composition fails: the windows below the island", 5, 6, std::vector<uint32_t> { 2 }, false, true, true,
            { "on_screen_windows", "image_from_windows 7 [2]", "image_below_window 7 5" }, "captured" },
        { "companion alone: the windows below the companion", 0, 6, std::vector<uint32_t> { 6, 2 }, false, true, true,
            { "on_screen_windows", "image_from_windows 7 [2]", "image_below_window 7 6" }, "captured" },
        { "only agent windows on screen: no composition asked for", 5, 0, std::vector<uint32_t> { 5 }, true, true, true,
            { "on_screen_windows", "image_below_window 7 5" }, "captured" },
        { "no window list at all", 5, 0, std::nullopt, true, true, true,
            { "on_screen_windows", "image_below_window 7 5" }, "captured" },
        { "below fails too: the plain display", 5, 0, std::vector<uint32_t> { 2 }, false, false, true,
            { "on_screen_windows", "image_from_windows 7 [2]", "image_below_window 7 5", "display_image 7" },
            "captured" },
        { "nothing gives a picture", 5, 0, std::vector<uint32_t> { 2 }, false, false, false,
            { "on_screen_windows", "image_from_windows 7 [2]", "image_below_window 7 5", "display_image 7" },
            "permission_denied" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureFixture f;
        f.open_agent_windows(c.island, c.companion);
        f.screen.set_window_list(c.on_screen);
        f.screen.set_composed_image(7, c.composed ? solid_image(1920, 1080) : nullptr);
        f.screen.set_below_image(7, c.below ? solid_image(1920, 1080) : nullptr);
        // Replaces the picture the fixture's constructor gave display 7, so that a false case
        // really has none.
        f.screen.set_display_image(7, c.display ? solid_image(1920, 1080) : nullptr);
        ScopedLogCapture log;
        Screenshot shot = capture_screenshot(f.capture());
        EXPECT_EQ(f.picture_calls(), c.calls);
        EXPECT_EQ(shot.status, c.status);
        bool denied = std::string_view(c.status) == "permission_denied";
        EXPECT_EQ(shot.base64.has_value(), !denied);
        // The denied status, the missing picture, the one request for access and the log line
        // belong together: a capture has all four or none of them.
        EXPECT_EQ(f.screen.count_calls("request_access"), denied ? 1u : 0u);
        EXPECT_EQ(log.contains("[Agent] capture returned null - likely Screen Recording not granted"), denied);
    }
}

TEST(ScreenshotChain, LogsTheCaptureAndEncodesTheShrunkFile)
{
    CaptureFixture f;
    // A false preflight is logged and nothing more; the capture goes ahead and ends as captured.
    f.screen.set_preflight(false);
    ScopedLogCapture log;
    Screenshot shot = capture_screenshot(f.capture());

    // The fake's file contents tell where they came from: a width limit of 1280 applied to a 1920
    // by 1080 PNG. Matching them proves that the shrunk copy was read and not the full-size file.
    std::string expected = base64_encode("shrunk 1280 png 1920x1080");
    EXPECT_EQ(shot, (Screenshot { expected, "captured" }));
    // The whole log is compared, so an extra line or another order fails. The last line counts the
    // characters of the base64 text, not the bytes of the file.
    EXPECT_EQ(log.lines(),
        (std::vector<std::string> {
            "[Agent] CGPreflightScreenCaptureAccess = false (informational; not gating)",
            "[Agent] Capturing display id=7",
            "[Agent] Captured display: 1920px wide",
            "[Agent] Screenshot encoded: " + std::to_string(expected.size()) + " chars",
        }));
    EXPECT_EQ(f.stems(), (std::vector<std::string> { "orrivale_cap", "orrivale_cap_s" }));
    // The shrink has to be the fourth call on the files, and it names the full-size file, the
    // width limit and the target in that order.
    EXPECT_EQ(f.files.calls()[3], "shrink mem/orrivale_cap.1.png 1280 mem/orrivale_cap_s.2.png");
}

TEST(ScreenshotChain, TheDisplayUnderThePointerElseTheMainDisplay)
{
    struct Case {
        const char* name;
        std::optional<platform::Point> pointer;
        std::vector<uint32_t> at_pointer;
        uint32_t captured;
    };
    // The first row takes 8 from the list 8, 7 although 7 is the main display. The last row does
    // list a display at the pointer, but without a pointer position it must not be used, so 7 is
    // captured.
    const Case cases[] = {
        { "the first display at the pointer", platform::Point { 3000, 10 }, { 8, 7 }, 8 },
        { "the pointer over no display", platform::Point { -5, -5 }, {}, 7 },
        { "the pointer cannot be read", std::nullopt, { 8 }, 7 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureFixture f;
        f.screen.set_pointer(c.pointer);
        f.screen.set_displays_at_pointer(c.at_pointer);
        // Display 7 has its picture from the fixture; 8 needs one too, or the capture would end
        // without a picture.
        f.screen.set_display_image(8, solid_image(800, 600));
        ScopedLogCapture log;
        (void)capture_screenshot(f.capture());
        EXPECT_TRUE(log.contains("[Agent] Capturing display id=" + std::to_string(c.captured)));
        EXPECT_EQ(f.picture_calls(), (Calls { "display_image " + std::to_string(c.captured) }));
        if (c.pointer) {
            // The 8 belongs to the query and is not the display's number: the row with no display
            // at the pointer expects the same call. Without a pointer position no query is
            // expected.
            EXPECT_EQ(f.screen.count_calls("displays_with_point 8"), 1u);
        }
    }
}

TEST(ScreenshotChain, ReadsTheWindowNumbersOnceAtTheStart)
{
    // No composed picture and no picture below is set, so the chain runs to its end and shows both
    // uses of the window numbers: the filter on the list and the reference window.
    CaptureFixture f;
    f.open_agent_windows(5, 0);
    f.screen.set_window_list(std::vector<uint32_t> { 5, 2 });
    // The island closes and a companion opens while the capture runs.
    f.screen.on_call([&](const std::string& call) {
        // The numbers change just as the window list is asked for. Read again after that, they
        // would drop 2 instead of 5 from the list and make 2 the reference, where the expected
        // calls still have [2] and 5.
        if (call == "on_screen_windows") {
            f.flags.island_window_id = 0;
            f.flags.companion_window_id = 2;
        }
    });
    ScopedLogCapture log;
    (void)capture_screenshot(f.capture());
    EXPECT_EQ(f.picture_calls(),
        (Calls { "on_screen_windows", "image_from_windows 7 [2]", "image_below_window 7 5", "display_image 7" }));
}

TEST(ScreenshotFiles, WhatIsReadAndWhatBecomesOfTheFiles)
{
    struct Case {
        const char* name;
        bool fail_writes;
        bool skip_shrinking;
        // When set, this replaces the contents the fake would write; an empty string is a file of
        // no bytes, while no value leaves the fake's usual text.
        std::optional<std::string> written;
        std::optional<std::string> read_failure;
        std::optional<std::string> base64_of;
        const char* status;
        // Without a value the log is not checked for that row.
        std::optional<std::string> last_line;
    };
    // In the empty-file row shrinking is skipped, so the full-size file is read. It encodes to 0
    // characters, which is logged first and only then turned into the status failed, with no
    // picture in the reply.
    const Case cases[] = {
        { "the shrunk copy when it was made", false, false, std::nullopt, std::nullopt, "shrunk 1280 png 1920x1080",
            "captured", std::nullopt },
        { "the full-size file when the shrunk one is missing", false, true, std::nullopt, std::nullopt, "png 1920x1080",
            "captured", std::nullopt },
        { "an empty file fails after the encoded line", false, true, std::string(), std::nullopt, std::nullopt,
            "failed", "[Agent] Screenshot encoded: 0 chars" },
        { "a read error fails with its text", false, false, std::nullopt, "Permission denied (os error 13)",
            std::nullopt, "failed", "[Agent] Failed to read screenshot file: Permission denied (os error 13)" },
        { "a write error fails without a line", true, false, std::nullopt, std::nullopt, std::nullopt, "failed",
            "[Agent] Captured display: 1920px wide" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureFixture f;
        f.files.fail_writes(c.fail_writes);
        f.files.skip_shrinking(c.skip_shrinking);
        f.files.set_written_contents(c.written);
        f.files.fail_reads(c.read_failure);
        ScopedLogCapture log;
        Screenshot shot = capture_screenshot(f.capture());
        EXPECT_EQ(shot.status, c.status);
        EXPECT_EQ(shot.base64, c.base64_of ? std::optional(base64_encode(*c.base64_of)) : std::nullopt);
        if (c.last_line) {
            EXPECT_EQ(log.lines().back(), *c.last_line);
        }
        // This holds for the failing rows as well: a read error must not leave the written files
        // behind.
        EXPECT_TRUE(f.files.files().empty()) << "every file is removed once the capture is done";
        // Here a picture was taken and only its file went wrong, so the status is failed and the
        // user is not asked for access.
        EXPECT_EQ(f.screen.count_calls("request_access"), 0u);
    }
}

// Displays 10 and 11 are active with the pointer on the second. Display 7 keeps its picture from
// the base fixture but is not in the active list, so it must not turn up in the results.
struct TwoDisplays : CaptureFixture {
    TwoDisplays()
    {
        screen.set_active_displays({ 10, 11 });
        screen.set_displays_at_pointer({ 11 });
        screen.set_display_image(10, solid_image(1920, 1080));
        screen.set_display_image(11, solid_image(2560, 1440));
    }
};

TEST(AllScreens, EveryDisplayWithItsSizeAndTheCursorMark)
{
    TwoDisplays f;
    ScopedLogCapture log;
    AllScreens all = capture_all_screens(f.capture());

    EXPECT_EQ(all.status, "captured");
    ASSERT_EQ(all.screens.size(), 2u);
    // Width and height are those of the picture as captured, while the base64 holds the copy
    // shrunk with the limit 1568, not the 1280 of the single screenshot.
    EXPECT_EQ(all.screens[0], (ScreenEntry { base64_encode("shrunk 1568 png 1920x1080"), 1920, 1080, 0, false }));
    EXPECT_EQ(all.screens[1], (ScreenEntry { base64_encode("shrunk 1568 png 2560x1440"), 2560, 1440, 1, true }));
    // Each display has its own pair of stems, numbered by its position in the list, so the files
    // of two displays cannot be mistaken for each other.
    EXPECT_EQ(f.stems(),
        (std::vector<std::string> { "orrivale_cap_0", "orrivale_cap_0_s", "orrivale_cap_1", "orrivale_cap_1_s" }));
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "[Agent] Capturing 2 display(s)" }));
    EXPECT_EQ(f.screen.count_calls("displays_with_point 16"), 1u);
    EXPECT_EQ(f.screen.count_calls("active_displays 16"), 1u);
    EXPECT_TRUE(f.files.files().empty());

    json reply = all_screens_reply(all);
    // Compared as text, so the key names and their alphabetical order are checked along with the
    // values.
    EXPECT_EQ(dump_json(reply["screens"][1]),
        "{\"base64\":\"" + all.screens[1].base64
            + "\",\"height\":1440,\"index\":1,\"is_cursor_display\":true,\"width\":2560}");
    EXPECT_EQ(reply["screenshot_status"], "captured");
}

TEST(AllScreens, ADisplayWithoutAPictureMakesItPartialAndIsNotCounted)
{
    TwoDisplays f;
    f.screen.set_display_image(10, nullptr);
    ScopedLogCapture log;
    AllScreens all = capture_all_screens(f.capture());

    EXPECT_EQ(all.status, "partial");
    ASSERT_EQ(all.screens.size(), 1u);
    // The index counts the entries that were kept: display 11 is second in the list, but it is the
    // first to give a picture and so gets 0.
    EXPECT_EQ(all.screens[0].index, 0u);
    EXPECT_TRUE(all.screens[0].is_cursor_display);
    // The files carry the display's position in the list, not the entry's index.
    EXPECT_EQ(f.stems(), (std::vector<std::string> { "orrivale_cap_1", "orrivale_cap_1_s" }));
    EXPECT_TRUE(log.contains("[Agent] display 10 capture returned null (permission?)"));
    // One missing picture among several only makes the status partial; access is asked for when no
    // display gave an entry, as the next test shows.
    EXPECT_EQ(f.screen.count_calls("request_access"), 0u);
}

TEST(AllScreens, FailuresOtherThanAMissingPictureSkipTheDisplayQuietly)
{
    struct Case {
        const char* name;
        bool fail_writes;
        std::optional<std::string> read_failure;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        { "every write fails", true, std::nullopt, std::nullopt },
        { "every read fails", false, "Input/output error (os error 5)",
            "[Agent] Failed to read screen 1 file: Input/output error (os error 5)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoDisplays f;
        f.files.fail_writes(c.fail_writes);
        f.files.fail_reads(c.read_failure);
        ScopedLogCapture log;
        AllScreens all = capture_all_screens(f.capture());
        EXPECT_TRUE(all.screens.empty());
        // With no entry left the status is permission_denied and access is requested, even though
        // the cause here lies with the files. A single screenshot reports failed for the same
        // errors.
        EXPECT_EQ(all.status, "permission_denied");
        EXPECT_EQ(f.screen.count_calls("request_access"), 1u);
        if (c.line) {
            EXPECT_TRUE(log.contains(*c.line));
        }
        // The read case logs the line with the display count and one failure for each of the two
        // displays, three in all. A failed write adds nothing, so only the first line remains.
        EXPECT_EQ(log.lines().size(), c.line ? 3u : 1u);
    }
}

TEST(AllScreens, WithNoDisplayReportedTheCursorDisplayIsCaptured)
{
    CaptureFixture f;
    // An empty list does not mean an empty reply: the display at the pointer, 7, takes its place
    // and is counted as one display.
    f.screen.set_active_displays({});
    ScopedLogCapture log;
    AllScreens all = capture_all_screens(f.capture());
    EXPECT_TRUE(log.contains("[Agent] Capturing 1 display(s)"));
    ASSERT_EQ(all.screens.size(), 1u);
    EXPECT_TRUE(all.screens[0].is_cursor_display);
    EXPECT_EQ(f.picture_calls(), (Calls { "display_image 7" }));
}

TEST(AllScreens, ThePictureBelowIsAlwaysTakenBelowTheCompanion)
{
    TwoDisplays f;
    // Only the island is open, so the reference is the companion's 0. capture_screenshot would use
    // the island's 5 here. No composed picture and no picture below is set, so each display goes
    // through its whole chain.
    f.open_agent_windows(5, 0);
    f.screen.set_window_list(std::vector<uint32_t> { 5, 2 });
    (void)capture_all_screens(f.capture());
    EXPECT_EQ(f.picture_calls(),
        (Calls {
            "on_screen_windows",
            "image_from_windows 10 [2]",
            "image_below_window 10 0",
            "display_image 10",
            "image_from_windows 11 [2]",
            "image_below_window 11 0",
            "display_image 11",
        }))
        << "one window list for every display; the reference is the companion even when it is not open";
}

} // namespace
