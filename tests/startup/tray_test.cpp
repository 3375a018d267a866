// The tray icon's menu and click rule against the recording fakes, and its set-up step.
#include "startup_fixture.h"

#include "lib/shell/tray.h"
#include "platform/fake/notifications_fake.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orr;
using namespace orr::shell;
using orr::platform::TrayButton;
using orr::platform::TrayButtonState;
using orr::platform::TrayEvent;
using orr::platform::fake::FakeApp;
using orr::platform::fake::FakeTrayService;
using orr::shell::testing::RecordedStartup;
using orr::shell::testing::run_with_a_later_step;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Opens two windows, so that a handler acting on the wrong one, or on both, shows up in the log.
// The creation entries are cleared, and a test starts from an empty log.
class TrayTest : public ::testing::Test {
protected:
    TrayTest()
    {
        for (const char* label : { "main", "agent-island" }) {
            platform::WindowSpec spec;
            spec.label = label;
            (void)app.create_window(spec);
        }
        app.log().clear();
    }
    // The dot in the prefix keeps out create_window entries and leaves the calls made on existing
    // windows.
    std::vector<std::string> window_calls() { return app.log().entries_starting_with("window."); }

    FakeApp app;
};

} // namespace

TEST_F(TrayTest, ShowShowsThenFocusesMainWithoutUnminimisingAndQuitEndsWithZero)
{
    // Main is minimised first so that an unminimise call would have a reason to appear. The exact
    // list below shows that it does not.
    ASSERT_TRUE(app.window("main")->minimize().is_ok());
    app.log().clear();
    handle_tray_menu(app, "tray_show");
    EXPECT_THAT(window_calls(), ElementsAre("window.show main", "window.focus main"));
    app.log().clear();
    // Ids are matched exactly: "Tray_show" differs from the real id in one capital and must do
    // nothing, like the empty id and ids of other menus.
    for (const char* other : { "zoom_in", "check_for_updates", "Tray_show", "" })
        handle_tray_menu(app, other);
    EXPECT_THAT(app.log().entries(), IsEmpty());

    // Idle exit is off, so the loop's status 0 can come only from the quit item handled at the
    // Ready event.
    app.set_exit_when_idle(false);
    int status = app.run([](platform::App& loop, const platform::RunEvent& event) {
        if (event.kind == platform::RunEventKind::Ready)
            handle_tray_menu(loop, "tray_quit");
    });
    EXPECT_EQ(status, 0);
}

TEST_F(TrayTest, OnlyALeftButtonReleaseOnTheIconShowsMain)
{
    using Kind = TrayEvent::Kind;
    struct Case {
        TrayEvent event;
        bool shows;
    };
    const Case cases[] = {
        { { Kind::Click, TrayButton::Left, TrayButtonState::Up }, true },
        { { Kind::Click, TrayButton::Left, TrayButtonState::Down }, false },
        { { Kind::Click, TrayButton::Right, TrayButtonState::Up }, false },
        { { Kind::Click, TrayButton::Middle, TrayButtonState::Up }, false },
        { { Kind::DoubleClick, TrayButton::Left, TrayButtonState::Up }, false },
        { { Kind::Enter, TrayButton::Left, TrayButtonState::Up }, false },
        { { Kind::Move, TrayButton::Left, TrayButtonState::Up }, false },
        { { Kind::Leave, TrayButton::Left, TrayButtonState::Up }, false },
    };
    for (const auto& test : cases) {
        // Packs the row into one number for the failure message: kind 4, button 0 and state 1
        // would print as 401.
        SCOPED_TRACE(int(test.event.kind) * 100 + int(test.event.button) * 10 + int(test.event.state));
        app.log().clear();
        handle_tray_event(app, test.event);
        if (test.shows)
            EXPECT_THAT(window_calls(), ElementsAre("window.show main", "window.focus main"));
        else
            EXPECT_THAT(window_calls(), IsEmpty());
    }
}

TEST_F(TrayTest, NoMainWindowIsSkipped)
{
    // The island window is still open here, so the empty result also shows that the handlers do
    // not turn to another window.
    ASSERT_TRUE(app.window("main")->close().is_ok());
    app.log().clear();
    handle_tray_menu(app, "tray_show");
    handle_tray_event(app, { TrayEvent::Kind::Click, TrayButton::Left, TrayButtonState::Up });
    EXPECT_THAT(window_calls(), IsEmpty());
}

TEST(TraySetup, TheStepCreatesTheIconWithItsMenuAndItsHandlersReachMain)
{
    RecordedStartup startup;
    auto parts = startup.parts();
    FakeTrayService tray;
    // The tray is handed over as a raw pointer to this local, which therefore has to outlive
    // run_application.
    install_tray(parts, [&] { return &tray; });
    (void)parts.setup.install(setup_step::local_integration_sync, [&](AppHandle&) -> Result<void> {
        // This step runs after the tray step, so the icon and its handlers exist. Clearing the log
        // leaves just the calls caused by the next two lines.
        startup.log->clear();
        tray.choose("tray_show");
        tray.send({ TrayEvent::Kind::Click, TrayButton::Left, TrayButtonState::Up });
        return {};
    });
    EXPECT_EQ(run_application(std::move(parts)), 0);
    ASSERT_TRUE(tray.spec.has_value());
    EXPECT_EQ(tray.spec->tooltip, "Orrivale");
    // 32 by 32 pixels with four bytes each, 4096 bytes in all.
    EXPECT_EQ(tray.spec->icon_rgba.size(), 32u * 32u * 4u);
    EXPECT_EQ(tray.spec->menu,
        (std::vector<platform::TrayMenuEntry> { { "tray_show", "Show Orrivale" }, { "tray_quit", "Quit Orrivale" } }));
    // The menu choice gives the first show and focus, the click on the icon the second pair.
    EXPECT_THAT(startup.log->entries_starting_with("window."),
        ElementsAre("window.show main", "window.focus main", "window.show main", "window.focus main"));
}

TEST(TraySetupDeathTest, ATrayThatCannotBeCreatedEndsStartUp)
{
    // This style runs the death test in a freshly started copy of the executable, which suits a
    // start-up that creates threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Three things are checked at once. Code 101 differs from the 0 used when start-up returns,
    // and StrEq compares the whole of stderr, so the line written by the later step would fail the
    // match.
    EXPECT_EXIT(
        {
            RecordedStartup startup;
            auto parts = startup.parts();
            FakeTrayService tray;
            tray.fail_next("the tray icon cannot be created");
            install_tray(parts, [&] { return &tray; });
            run_with_a_later_step(std::move(parts), setup_step::agent_shortcut);
        },
        ::testing::ExitedWithCode(101),
        ::testing::StrEq(
            "Failed to setup app: error encountered during setup hook: the tray icon cannot be created\n"));
}
