// A page whose web process ended comes back by a reload, once per interval, and the log says why.
#include "core/log.h"
#include "lib/shell/page_recovery.h"
#include "platform/fake/fake_app.h"

#include <gtest/gtest.h>

using namespace orr;
using namespace orr::shell;
using platform::WebProcessEnd;
using platform::fake::FakeApp;

namespace {

struct Pages {
    FakeApp app;
    ManualClock clock;

    Pages()
    {
        install_page_recovery(app, clock);
        for (const char* label : { "main", "agent-island" }) {
            platform::WindowSpec spec;
            spec.label = label;
            spec.url = "index.html";
            MUST(app.create_window(spec));
        }
        app.drain();
        app.log().clear();
    }

    platform::fake::FakeWebView& view(const char* label) { return *app.fake_window(label)->fake_web_view(); }
    std::vector<std::string> reloads() { return app.log().entries_starting_with("webview.reload"); }
};

} // namespace

TEST(PageRecovery, AnEndedProcessReloadsItsOwnWindowOncePerInterval)
{
    Pages pages;
    ScopedLogCapture log;

    pages.view("main").end_web_process(WebProcessEnd::Crashed);
    EXPECT_EQ(pages.reloads(), std::vector<std::string> { "webview.reload main" });
    EXPECT_TRUE(log.contains("the page of window `main` stopped: its web process crashed; reloading it"));

    // Down again at once: left as it is, and said so; another window is not held back by it.
    pages.clock.advance(page_reload_interval - std::chrono::milliseconds(1));
    pages.view("main").end_web_process(WebProcessEnd::MemoryLimit);
    EXPECT_EQ(pages.reloads().size(), 1u);
    EXPECT_TRUE(log.contains("using too much memory; not reloaded, it stopped within 10 s of its last reload"));
    pages.view("agent-island").end_web_process(WebProcessEnd::Crashed);
    EXPECT_EQ(pages.reloads(), (std::vector<std::string> { "webview.reload main", "webview.reload agent-island" }));

    // Once the interval has passed since the last reload, the next end reloads again.
    pages.clock.advance(std::chrono::milliseconds(1));
    pages.view("main").end_web_process(WebProcessEnd::MemoryLimit);
    EXPECT_EQ(pages.reloads().size(), 3u);
}

TEST(PageRecovery, AProcessTheApplicationEndedIsOnlyLogged)
{
    Pages pages;
    ScopedLogCapture log;
    pages.view("main").end_web_process(WebProcessEnd::Ended);
    EXPECT_TRUE(pages.reloads().empty());
    EXPECT_TRUE(log.contains("the page of window `main` stopped: its web process was ended by the application"));
    // It does not use up the window's reload.
    pages.view("main").end_web_process(WebProcessEnd::Crashed);
    EXPECT_EQ(pages.reloads().size(), 1u);
}
