// The main window's behaviour on the recording fake: closing hides it, its focus decides the
// island's level, and a reopen brings it back; window operations that fail stop nothing.
#include "lib/shell/main_window.h"
#include "platform/fake/fake_app.h"

#include <gtest/gtest.h>

using namespace orr;
using namespace orr::shell;
using platform::WindowEventKind;
using platform::fake::FakeApp;

namespace {

// Connects a fake application to handle_main_window_event and creates one window for each label.
// The handler keeps a pointer to this object, so a Windows must stay where it was built and not be
// copied or moved.
struct Windows {
    FakeApp app;

    explicit Windows(std::initializer_list<const char*> labels)
    {
        app.set_window_event_handler([this](platform::Window& window, platform::WindowEvent& event) {
            handle_main_window_event(app, window, event);
        });
        for (const char* label : labels) {
            platform::WindowSpec spec;
            spec.label = label;
            MUST(app.create_window(spec));
        }
        // Runs what creating the windows posted and then empties the log, so that operations()
        // reports only what the test itself caused.
        app.drain();
        app.log().clear();
    }

    // The window operations that reached the fake, after the posted ones ran.
    std::vector<std::string> operations()
    {
        // Operations are posted rather than run at once; reading the log without draining first
        // could miss them.
        app.drain();
        return app.log().entries_starting_with("window.");
    }
};

} // namespace

TEST(MainWindow, CloseHidesItAndTheProcessKeepsItsPage)
{
    Windows w { "main" };
    // The event comes back after the handler has seen it, so the handler's decision can be read
    // from prevent_close.
    auto event = w.app.fake_window("main")->send_event(WindowEventKind::CloseRequested);
    EXPECT_TRUE(event.prevent_close);
    EXPECT_EQ(w.operations(), std::vector<std::string> { "window.hide main" });
    auto main = w.app.window("main");
    ASSERT_TRUE(main);
    // Hidden is not closed: the window and its web view must both survive, and only the visibility
    // changes.
    EXPECT_FALSE(main->is_closed());
    EXPECT_NE(main->web_view(), nullptr);
    EXPECT_FALSE(main->is_visible().value());
}

TEST(MainWindow, FocusDecidesWhetherTheIslandFloats)
{
    struct Case {
        WindowEventKind kind;
        std::vector<std::string> operations;
    };
    const Case cases[] = {
        { WindowEventKind::FocusGained, { "window.set_always_on_top agent-island false" } },
        { WindowEventKind::FocusLost, { "window.set_level agent-island 50" } },
        { WindowEventKind::Destroyed, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Each row gets its own windows, so no operation from an earlier row is left in the log.
        Windows w { "main", "agent-island" };
        w.app.fake_window("main")->send_event(c.kind);
        EXPECT_EQ(w.operations(), c.operations);
    }
}

TEST(MainWindow, OnlyTheMainWindowsEventsCount)
{
    Windows w { "main", "agent-island", "cursor-companion" };
    for (const char* label : { "agent-island", "cursor-companion" }) {
        // The island exists here, so an empty log shows that the handler looked at which window
        // sent the event, not that it had nothing to change.
        w.app.fake_window(label)->send_event(WindowEventKind::FocusLost);
        w.app.fake_window(label)->send_event(WindowEventKind::FocusGained);
    }
    EXPECT_TRUE(w.operations().empty());
    // Closing another window is not prevented.
    auto event = w.app.fake_window("cursor-companion")->send_event(WindowEventKind::CloseRequested);
    EXPECT_FALSE(event.prevent_close);
    // With the close not prevented, the fake drops the window, and looking it up gives null.
    EXPECT_EQ(w.app.window("cursor-companion"), nullptr);
}

TEST(MainWindow, WithoutAnIslandFocusChangesDoNothing)
{
    // No island is created, so the handler has to cope with a lookup that finds nothing.
    Windows w { "main" };
    w.app.fake_window("main")->send_event(WindowEventKind::FocusGained);
    w.app.fake_window("main")->send_event(WindowEventKind::FocusLost);
    EXPECT_TRUE(w.operations().empty());
}

TEST(MainWindow, ReopenLowersTheIslandThenUnminimisesShowsAndFocusesMain)
{
    Windows w { "main", "agent-island" };
    // One failing operation keeps none of the others from being sent.
    w.app.fail_next("show main", "the window system refused");
    handle_app_reopen(w.app);
    // The refused show is still listed, since the fake records the attempt, and the focus after it
    // proves that the sequence went on.
    EXPECT_EQ(w.operations(),
        (std::vector<std::string> {
            "window.set_always_on_top agent-island false",
            "window.unminimize main",
            "window.show main",
            "window.focus main",
        }));
}

TEST(MainWindow, ReopenSkipsWindowsThatDoNotExist)
{
    // The empty braces call the initializer_list constructor with no labels: the handler is
    // installed, but there is neither a main window nor an island.
    Windows w {};
    handle_app_reopen(w.app);
    EXPECT_TRUE(w.operations().empty());
}
