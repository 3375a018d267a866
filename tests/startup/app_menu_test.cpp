// The menu bar, the About panel's credits, the menu-event hook and page zoom, against the
// recording fakes of the platform's menu and zoom services.
#include "startup_fixture.h"

#include "lib/shell/app_menu.h"
#include "lib/shell/page_zoom.h"
#include "platform/fake/menu_fake.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace orr;
using namespace orr::shell;
using orr::platform::MenuRole;
using orr::platform::fake::FakeApp;
using orr::platform::fake::FakeMenuBarService;
using orr::platform::fake::FakePageZoomControl;
using orr::shell::testing::RecordedStartup;
using orr::shell::testing::run_with_a_later_step;
using ::testing::ElementsAre;

namespace {

// One line per submenu: "Title: item | item", an application item as `id "label"`, a shortcut
// after "@" (with "!" when it is bound) and the further keys bound to it, a disabled item with "(off)".
std::vector<std::string> describe(const platform::MenuBarModel& model)
{
    std::vector<std::string> lines;
    for (const auto& submenu : model.menus) {
        std::string line = submenu.title + ":";
        for (size_t i = 0; i < submenu.items.size(); ++i) {
            const auto& item = submenu.items[i];
            line += i == 0 ? " " : " | ";
            // A separator has no other field worth showing, so the rest of the item is skipped.
            if (item.separator) {
                line += "-";
                continue;
            }
            // An item with a role appears by its role name and its label is ignored, so the
            // expected lines do not pin the labels of such items.
            line += item.role == MenuRole::None ? item.id + " \"" + item.label + "\""
                                                : std::string(platform::menu_role_name(item.role));
            if (!item.accelerator.empty())
                line += " @" + item.accelerator + (item.bind_accelerator ? "!" : "");
            for (const auto& more : item.more_accelerators)
                line += " @" + more;
            if (!item.enabled)
                line += " (off)";
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// The environment is trimmed and compared with "production" ignoring case. That value, or a blank
// one, gives no credits whatever the backend is. Otherwise the trimmed environment is shown with
// its case kept, and the backend is added only if something is left of it after trimming.
TEST(AboutCredits, FollowTheEnvironmentAndBackendRule)
{
    struct Case {
        const char* environment;
        const char* backend;
        std::optional<std::string> credits;
    };
    const Case cases[] = {
        { "production", "https://api.example", std::nullopt },
        { " Production ", "https://api.example", std::nullopt },
        { "PRODUCTION", "", std::nullopt },
        { "\tproduction\n", "x", std::nullopt },
        { "", "https://api.example", std::nullopt },
        { "   ", "https://api.example", std::nullopt },
        { "staging", "", "Environment: staging" },
        { "staging", "   ", "Environment: staging" },
        { "staging", " https://x ", "Environment: staging \u00B7 Backend: https://x" },
        { " development ", "http://127.0.0.1:20001",
            "Environment: development \u00B7 Backend: http://127.0.0.1:20001" },
        { "productions", "https://x", "Environment: productions \u00B7 Backend: https://x" },
        // Unicode white space (no-break space, ideographic space, line separator) is trimmed too.
        { "\u00A0production\u3000", "https://x", std::nullopt },
        { "\u2028staging\u00A0", "\u3000https://x\u00A0", "Environment: staging \u00B7 Backend: https://x" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string("[") + test.environment + "] [" + test.backend + "]");
        // Comparing optionals tells "no credits" apart from an empty text.
        EXPECT_EQ(about_credits(test.environment, test.backend), test.credits);
    }
    // The separator is U+00B7 between two blanks, in UTF-8.
    EXPECT_EQ(*about_credits("staging", "b"), "Environment: staging \xC2\xB7 Backend: b");
}

TEST(AppMenuModel, HasTheApplicationMenuFileEditViewAndWindowInOrder)
{
    // ElementsAre also fixes the number of menus and their order, so adding, moving or rebinding
    // an item has to be reflected here.
    EXPECT_THAT(describe(app_menu_model("Pelloch (Orrivale)")),
        ElementsAre(
            "Pelloch (Orrivale): About | - | check_for_updates \"Check for Updates...\" | - | Services | - | Hide | "
            "Hide Others | - | Quit @CmdOrCtrl+Q!",
            "File: Close Window @CmdOrCtrl+W!",
            // Shown, never bound: the page's own editors handle these keys.
            "Edit: Undo @CmdOrCtrl+Z | Redo @CmdOrCtrl+Shift+Z | - | Cut @CmdOrCtrl+X | Copy @CmdOrCtrl+C | "
            "Paste @CmdOrCtrl+V | - | Select All @CmdOrCtrl+A",
            "View: zoom_in \"Zoom In\" @CmdOrCtrl+=! @CmdOrCtrl++ | zoom_out \"Zoom Out\" @CmdOrCtrl+-! | "
            "zoom_reset \"Actual Size\" @CmdOrCtrl+0!",
            "Window: Minimize | Maximize | - | Close Window"));
    // An empty application name falls back to the fixed one, both for the first menu's title and
    // in the About data below.
    EXPECT_EQ(app_menu_model("").menus.front().title, "Orrivale");
    EXPECT_EQ(about_info("", "0.6.16", "production", "https://x"),
        (platform::AboutInfo { "Orrivale", "0.6.16", std::nullopt }));
}

TEST(AppMenuEvent, UpdateCheckGoesToTheBridgeAndEveryOtherIdToZoom)
{
    std::vector<std::string> calls;
    std::vector<std::string> lines;
    AppMenuActions actions;
    actions.check_for_updates = [&]() -> Result<void> {
        calls.push_back("check");
        // The call is recorded first, so the size is 1 on the first choice, which succeeds, and 2
        // on the second, which fails.
        return calls.size() == 2 ? Result<void>(Error("the feed \"x\" is unreachable")) : Result<void>();
    };
    actions.zoom = [&](std::string_view id) { calls.push_back("zoom " + std::string(id)); };
    actions.error_line = [&](std::string_view line) { lines.emplace_back(line); };

    for (const char* id :
        { "check_for_updates", "check_for_updates", "zoom_in", "tray_show", "tray_quit", "Check_for_updates" })
        handle_app_menu_event(actions, id);
    // Two choices, two requests; the tray's ids reach the zoom handler, which passes over them.
    EXPECT_THAT(calls,
        ElementsAre("check", "check", "zoom zoom_in", "zoom tray_show", "zoom tray_quit", "zoom Check_for_updates"));
    // Only the failed check writes a line, and the line brings its own newline.
    EXPECT_THAT(lines, ElementsAre("failed to check for updates: the feed \"x\" is unreachable\n"));

    // No update bridge: nothing happens, and the id is not a zoom id either.
    calls.clear();
    // An empty std::function throws when it is called, so the handler has to test for it first.
    actions.check_for_updates = {};
    handle_app_menu_event(actions, "check_for_updates");
    EXPECT_TRUE(calls.empty());
    // The count is still the one from the earlier failure: a missing bridge is not reported as an
    // error.
    EXPECT_TRUE(lines.size() == 1);
}

TEST(PageZoomSteps, StepInAndOutWithTheTolerance)
{
    struct Case {
        double from;
        bool in;
        std::vector<double> sequence;
    };
    // The steps run 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 2.0. A factor close enough to a step
    // counts as being on it, so 1.0005 goes in to 1.1 and out to 0.9. The rows at 0.0009 and
    // 0.0011 from a step sit on either side of the tolerance. At an end the value repeats, and a
    // start outside the range goes to the nearest end in both directions, as 0.3 goes to 0.5.
    const Case cases[] = {
        { 1.0, true, { 1.1, 1.25, 1.5, 2.0, 2.0 } },
        { 1.0, false, { 0.9, 0.8, 0.67, 0.5, 0.5 } },
        { 1.0005, true, { 1.1, 1.25, 1.5, 2.0, 2.0 } },
        { 1.0005, false, { 0.9, 0.8, 0.67, 0.5, 0.5 } },
        { 0.67 + 0.0004, false, { 0.5 } }, // within the tolerance of 0.67: counts as 0.67
        { 0.67 + 0.0011, false, { 0.67 } }, // beyond it: 0.67 is the next step down
        { 1.1 - 0.0011, true, { 1.1 } },
        { 1.1 - 0.0009, true, { 1.25 } },
        { 0.3, true, { 0.5 } },
        { 0.3, false, { 0.5 } },
        { 3.0, true, { 2.0 } },
        { 3.0, false, { 2.0 } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.from) + (test.in ? " in" : " out"));
        double at = test.from;
        std::vector<double> seen;
        // Each result is stored in "at" and is the start of the next step, so a row follows one
        // continuous walk.
        for (size_t i = 0; i < test.sequence.size(); ++i)
            seen.push_back(at = test.in ? zoom_step_in(at) : zoom_step_out(at));
        // Exact comparison of doubles works because a step returns one of the fixed values instead
        // of computing a new one.
        EXPECT_EQ(seen, test.sequence);
    }
}

// Two windows exist in every test here, so that a change reaching the wrong one would show up in
// the control's states.
class PageZoomTest : public ::testing::Test {
protected:
    PageZoomTest()
    {
        for (const char* label : { "main", "agent-island" }) {
            platform::WindowSpec spec;
            spec.label = label;
            (void)app.create_window(spec);
        }
    }

    FakeApp app;
    FakePageZoomControl control;
    PageZoom zoom;
};

// The applied factors are 1.1, 1.25, 1.1, then after the tray id 1.25, 1.5, 2.0 and 2.0. The last
// one is applied again although it changes nothing, which makes seven log entries.
TEST_F(PageZoomTest, MenuIdsStepTheMainWindowOnlyAndStoreWhatWasApplied)
{
    for (const char* id : { "zoom_in", "zoom_in", "zoom_out", "tray_show", "zoom_in", "zoom_in", "zoom_in", "zoom_in" })
        zoom.handle_menu_event(app, control, id);
    EXPECT_DOUBLE_EQ(zoom.current(), 2.0);
    EXPECT_DOUBLE_EQ(control.states["main"].page, 2.0);
    // Uses count() because operator[] would create the very state whose absence is being checked.
    EXPECT_EQ(control.states.count("agent-island"), 0u);
    EXPECT_EQ(control.log.size(), 7u); // the tray id did nothing
}

TEST_F(PageZoomTest, AFailedApplyKeepsTheStoredFactor)
{
    zoom.handle_menu_event(app, control, "zoom_in");
    // Only the next call fails. Had the factor been stored before it was applied, the third step
    // would reach 1.5 instead of 1.25.
    control.fail_next_zoom("the web view is closed");
    zoom.handle_menu_event(app, control, "zoom_in");
    EXPECT_DOUBLE_EQ(zoom.current(), 1.1);
    // The next step starts from the stored 1.1 again.
    zoom.handle_menu_event(app, control, "zoom_in");
    EXPECT_DOUBLE_EQ(control.states["main"].page, 1.25);
    EXPECT_DOUBLE_EQ(zoom.current(), 1.25);
}

TEST_F(PageZoomTest, NoMainWindowDoesNothing)
{
    // The other window stays open, so the empty log also shows that neither zoom nor pinch falls
    // back to it.
    ASSERT_TRUE(app.window("main")->close().is_ok());
    for (const char* id : { "zoom_in", "zoom_out", "zoom_reset" })
        zoom.handle_menu_event(app, control, id);
    PageZoom::enable_pinch(app, control);
    EXPECT_TRUE(control.log.empty());
    EXPECT_DOUBLE_EQ(zoom.current(), 1.0);
}

TEST_F(PageZoomTest, ABrokenLockReadsOneAndIsNeverWritten)
{
    zoom.handle_menu_event(app, control, "zoom_in");
    zoom.handle_menu_event(app, control, "zoom_in"); // stored 1.25
    // The exception leaves the block while the guard is alive, and unwinding past a held guard is
    // what marks the lock as broken.
    try {
        auto guard = zoom.factor_for_test().lock("x");
        throw std::runtime_error("a holder failed");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(zoom.factor_for_test().is_broken());
    // The stored 1.25 is no longer trusted once the lock is broken, so the default is read
    // instead.
    EXPECT_DOUBLE_EQ(zoom.current(), 1.0);
    // Steps start from 1.0 each time: nothing is stored.
    zoom.handle_menu_event(app, control, "zoom_in");
    zoom.handle_menu_event(app, control, "zoom_in");
    // Both steps reach the window, but each goes from 1.0 to 1.1. If the first had been stored,
    // the second would give 1.25.
    EXPECT_DOUBLE_EQ(control.states["main"].page, 1.1);
}

TEST_F(PageZoomTest, PinchIsIndependentOfPageZoomUntilActualSize)
{
    PageZoom::enable_pinch(app, control);
    control.pinch("agent-island", 2.0); // not enabled there: swallowed
    control.pinch("main", 1.3);
    zoom.handle_menu_event(app, control, "zoom_in");
    // The reference stays usable when a lookup for the other window adds an entry, since map
    // elements do not move.
    auto& main = control.states["main"];
    EXPECT_DOUBLE_EQ(main.page, 1.1);
    EXPECT_DOUBLE_EQ(main.magnification, 1.3);
    // The visible scale is the product of the two: 1.1 times 1.3 is 1.43.
    EXPECT_DOUBLE_EQ(main.effective(), 1.43);
    EXPECT_DOUBLE_EQ(control.states["agent-island"].effective(), 1.0);

    // Unlike the stepping items, the reset clears the pinch magnification as well, in a second
    // call after the page zoom.
    zoom.handle_menu_event(app, control, "zoom_reset");
    EXPECT_DOUBLE_EQ(main.page, 1.0);
    EXPECT_DOUBLE_EQ(main.magnification, 1.0);
    EXPECT_DOUBLE_EQ(zoom.current(), 1.0);
    EXPECT_THAT(control.log,
        ElementsAre("enable_pinch main", "set_page_zoom main 1.100000", "set_page_zoom main 1.000000",
            "reset_magnification main"));
}

// The menu through start-up: installed above "main" by the set-up hook with the About data, its
// items reaching the zoom through the menu-event hook.
TEST(AppMenuStartup, TheSetUpHookInstallsTheMenuAndItsItemsReachTheHook)
{
    RecordedStartup startup;
    auto parts = startup.parts();
    AppMenu menu;
    // The menu takes ownership below. The raw pointers are kept so that the test can drive and
    // inspect the fakes, which therefore have to live until the last check.
    auto* menu_bar = new FakeMenuBarService;
    auto* zoom_control = new FakePageZoomControl;
    menu.menu_bar.reset(menu_bar);
    menu.zoom_control.reset(zoom_control);
    // The blanks are trimmed for the credits, but the capital letter stays: "Environment:
    // Staging".
    menu.environment = " Staging ";
    menu.backend_url = "http://127.0.0.1:20001";
    int checks = 0;
    menu.check_for_updates = [&]() -> Result<void> {
        ++checks;
        return {};
    };
    install_app_menu(parts, menu);
    (void)parts.setup.install(setup_step::local_integration_sync, [&](AppHandle&) -> Result<void> {
        // This runs in a later set-up step, when the menu is already installed and its events have
        // somewhere to go.
        for (const char* id : { "zoom_in", "check_for_updates", "zoom_in" })
            menu_bar->activate(id);
        return {};
    });
    EXPECT_EQ(run_application(std::move(parts)), 0);

    ASSERT_EQ(menu_bar->installed.size(), 1u);
    const auto& installed = menu_bar->installed.front();
    EXPECT_EQ(installed.window, "main");
    EXPECT_EQ(installed.model, app_menu_model("Pelloch (Orrivale)"));
    EXPECT_EQ(installed.about,
        (platform::AboutInfo {
            "Pelloch (Orrivale)", "0.6.16", "Environment: Staging \u00B7 Backend: http://127.0.0.1:20001" }));
    EXPECT_EQ(checks, 1);
    // Pinch is enabled once during set-up. The update item between the two zoom steps leaves no
    // trace here, as it goes to the bridge.
    EXPECT_THAT(zoom_control->log,
        ElementsAre("enable_pinch main", "set_page_zoom main 1.100000", "set_page_zoom main 1.250000"));
}

TEST(AppMenuStartupDeathTest, AMenuThatCannotBeInstalledEndsStartUp)
{
    // This style runs the child by starting the test program afresh, which avoids forking a
    // process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process, so the exit does not end the test program. StrEq compares
    // all of standard error, so one additional line of output there would fail the test.
    EXPECT_EXIT(
        {
            RecordedStartup startup;
            auto parts = startup.parts();
            AppMenu menu;
            auto* menu_bar = new FakeMenuBarService;
            menu_bar->fail_next("menu item `Quit` has an unreadable shortcut");
            menu.menu_bar.reset(menu_bar);
            install_app_menu(parts, menu);
            run_with_a_later_step(std::move(parts), setup_step::notifications);
        },
        ::testing::ExitedWithCode(101),
        ::testing::StrEq(
            "Failed to setup app: error encountered during setup hook: menu item `Quit` has an unreadable shortcut\n"));
}
