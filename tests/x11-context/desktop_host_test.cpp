// The desktop script host on a real X session with openbox: the fixture window as the frontmost
// application, the running applications, one-line values; and, where Debian's Chromium is
// installed, a page's address and text read through AT-SPI.
#include "desktop_session.h"

#include "agent/app_context.h"
#include "agent/front_app.h"
#include "core/log.h"
#include "core/unicode.h"
#include "platform/linux/app_version_dpkg.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/desktop_script_host.h"
#include "platform/linux/process_posix.h"
#include "test_scratch.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace orr;
using namespace orr::platform;
using namespace orr::platform::linux_backend;
using namespace std::chrono_literals;
using orr::testing::Program;
namespace fs = std::filesystem;

namespace {

// Runs the desktop script host against a live X session and checks what it and the agent's context
// functions report about the window in front. SetUp writes a scratch application entry, makes sure
// a window manager runs, then builds the host from the catalog and the process runner. A test
// brings up a fixture window or a browser, waits until the host itself reports it in front, and
// compares the answers. The Program objects must stay in scope while the host is queried, because
// destroying one kills its process.
class DesktopHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
        m_root = orr::testing::fresh_test_scratch();
        fs::create_directories(m_root / "data/applications");
        // The fixture program sets its program name to orr-context-fixture, and GTK capitalises
        // the first letter for the window class, hence the capital O here. The temporary stream
        // closes at the end of the statement, so the entry is on disk before the catalog is built.
        std::ofstream(m_root / "data/applications/orr-context-fixture.desktop")
            << "[Desktop Entry]\nType=Application\nName=Context "
               "Fixture\nExec=true\nStartupWMClass=Orr-context-fixture\n";
        ASSERT_TRUE(orr::testing::ensure_window_manager()) << "openbox is installed by scripts/install-deps.sh";
        catalog = std::make_unique<DesktopCatalog>(std::vector<fs::path> { m_root / "data" });
        host = make_desktop_script_host(*catalog, *runner);
    }

    // Polls the host for up to 500 rounds of 20 ms until the title matches. The comparison uses
    // one_line(title) because the host prints a title on a single line, so a raw title with a line
    // break would never match. Checks are EXPECT, since gtest's ASSERT needs a function that
    // returns void.
    Program window(const std::string& title)
    {
        Program fixture({ ORR_CONTEXT_FIXTURE, "window", title });
        EXPECT_TRUE(fixture.wait_for_line("ready"));
        // The window manager names it active a moment after it maps.
        for (int i = 0; i < 500 && active_title() != one_line(title); ++i)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(active_title(), one_line(title)) << "the window manager made the new window active";
        return fixture;
    }

    // The second line of the context: the front window's title.
    std::string active_title()
    {
        auto printed = host->run({ ScriptKind::ActiveContext, "", {} });
        // A failed query counts as an empty title, so the loop in window() simply tries again.
        if (printed.is_error())
            return {};
        std::string text = printed.value().stdout_bytes;
        size_t first = text.find('\n');
        // For "App\nTitle\n" the first break is at 3 and the next at 9, so this takes 9 - 3 - 1 =
        // 5 characters from position 4, "Title". With no second break the length is huge and
        // substr stops at the end of the text.
        return first == std::string::npos ? std::string()
                                          : text.substr(first + 1, text.find('\n', first + 1) - first - 1);
    }

    fs::path root() const { return m_root; }

    // Members are destroyed in reverse order, so the host goes before the catalog and runner it
    // was built from.
    std::unique_ptr<ProcessRunner> runner = make_process_runner();
    std::unique_ptr<DesktopCatalog> catalog;
    std::unique_ptr<ScriptHost> host;

private:
    fs::path m_root;
};

} // namespace

TEST_F(DesktopHost, TheFixtureWindowIsTheFrontApplicationWithoutAPage)
{
    Program fixture = window("Context Fixture Window");
    EXPECT_EQ(agent::capture_front_app_and_url(*host), (agent::FrontApp { "Context Fixture", std::nullopt }));

    ScopedLogCapture log;
    EXPECT_EQ(agent::capture_source_url(*host), std::nullopt);
    EXPECT_TRUE(log.lines().empty()) << "no browser is not a failure";
    ManualClock clock;
    Runtime runtime(clock);
    EXPECT_EQ(agent::capture_page_text(*host, runtime, "Context Fixture"), std::nullopt);

    auto name = host->run({ ScriptKind::FrontAppName, "", {} });
    ASSERT_TRUE(name.is_ok());
    EXPECT_EQ(name.value().stdout_bytes, "Context Fixture\n");
}

TEST_F(DesktopHost, TheContextKeepsEachValueOnItsLine)
{
    // Stays open behind the second window, so that one application has two windows when the
    // running applications are listed.
    Program other = window("Behind");
    Program fixture = window("Title line one\nline two\tand a tab");
    auto versions = make_dpkg_version_source(*runner);
    agent::RunningAppsCache cache;
    json context
        = agent::get_active_app_context({ host.get(), versions.get(), runner.get(), &SystemClock::instance() }, cache);

    EXPECT_EQ(context["app"], "Context Fixture");
    EXPECT_EQ(context["window_title"], "Title line one line two and a tab");
    EXPECT_EQ(context["url"], nullptr);
    EXPECT_EQ(context["tab_title"], nullptr);
    EXPECT_EQ(context["app_state"], nullptr);
    // Both fixture windows are one application.
    EXPECT_EQ(context["running_apps"], json({ "Context Fixture" }));

    auto printed = host->run({ ScriptKind::ActiveContext, "", {} });
    ASSERT_TRUE(printed.is_ok());
    std::string expected_path = fs::canonical(ORR_CONTEXT_FIXTURE).string();
    // Six lines: name, title, two empty ones, the executable's path and another empty one. A value
    // that is absent still keeps its line, so later values stay in place.
    EXPECT_EQ(printed.value().stdout_bytes,
        "Context Fixture\nTitle line one line two and a tab\n\n\n" + expected_path + "\n\n");
}

TEST_F(DesktopHost, ReadsTheAddressAndTextOfAChromiumPage)
{
    if (::access("/usr/bin/chromium", X_OK) != 0)
        GTEST_SKIP() << "Debian's chromium is not installed; the page path is covered only where it is";
    ASSERT_TRUE(enable_accessibility()) << "the session's accessibility switch";
    std::ofstream(root() / "page.html")
        << "<html><head><title>Fixture Page</title></head><body><h1>Heading here</h1>"
           "<p>First paragraph with <a href=\"#x\">a link</a> inside.</p>"
           "<div style=\"display:none\">hidden words</div><ul><li>item one</li><li>item two</li></ul>";
    // Far more text than one screen shows: the page's text is read, not only what is in view.
    std::string paragraphs;
    for (int i = 1; i <= 600; ++i)
        paragraphs += "<p>Paragraph " + std::to_string(i) + " of the long page, with some words.</p>";
    // Appends to the page begun above, whose body was left open, and closes it here.
    std::ofstream(root() / "page.html", std::ios::app) << paragraphs << "</body></html>";
    std::string url = "file://" + (root() / "page.html").string();
    // A profile of its own keeps Chromium from handing the address to an instance already running
    // and exiting.
    std::vector<std::string> argv = { "chromium", "--no-first-run", "--disable-gpu", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", "--force-renderer-accessibility",
        "--user-data-dir=" + (root() / "profile").string(), url };
    // Chromium refuses to start as root with its sandbox on. Inserting at position 1 keeps the
    // program name first.
    if (::geteuid() == 0)
        argv.insert(argv.begin() + 1, "--no-sandbox");
    Program browser(argv);

    agent::FrontApp front;
    // Allows about 30 seconds for the browser to start and expose its page; on a timeout the last
    // answer fails the comparison below.
    for (int i = 0; i < 300 && front.url != url; ++i) {
        std::this_thread::sleep_for(100ms);
        front = agent::capture_front_app_and_url(*host);
    }
    EXPECT_EQ(front, (agent::FrontApp { "Chromium", url }));

    ManualClock clock;
    Runtime runtime(clock);
    auto text = agent::capture_page_text(*host, runtime, "Chromium");
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->starts_with("Heading here\nFirst paragraph with a link inside.\n• item one\n• item two\n"
                                  "Paragraph 1 of the long page, with some words.\nParagraph 2 "))
        << text->substr(0, 200);
    // The paragraphs alone exceed 28,000 characters, so the text must be cut. The count is in
    // scalars, not bytes: each of the two bullets takes three bytes in UTF-8, which makes 8004
    // bytes.
    EXPECT_EQ(count_scalars(*text), 8000u) << "the Part's bound";
    EXPECT_EQ(text->find("hidden words"), std::string::npos);

    agent::RunningAppsCache cache;
    json context
        = agent::get_active_app_context({ host.get(), nullptr, runner.get(), &SystemClock::instance() }, cache);
    EXPECT_EQ(context["url"], url);
    EXPECT_EQ(context["tab_title"], "Fixture Page");
}
