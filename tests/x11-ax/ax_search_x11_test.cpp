// The accessibility module over the real AT-SPI back-end: GTK fixture applications under Xvfb with
// a session bus and the accessibility bus. The test plays the window manager's part by naming
// the active window in _NET_ACTIVE_WINDOW.
#include "tests/x11-agent/x11_session.h"

#include "core/json.h"
#include "fixture_app.h"
#include "pelloch_ax/module.h"
#include "pelloch_ax/pelloch_ax.h"
#include "platform/linux/accessibility_atspi.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <thread>

namespace orr {
namespace {

using namespace std::chrono_literals;
using orr::testing::FixtureApp;

json query(const std::function<pelloch_string*()>& entry)
{
    pelloch_string* answer = pelloch_string_retain(entry());
    std::string text(pelloch_string_data(answer), pelloch_string_size(answer));
    pelloch_string_release(answer);
    pelloch_autorelease_drain();
    return json::parse(text);
}

json find(std::string_view target)
{
    return query([&] {
        pelloch_string* argument = pelloch_string_create(target.data(), target.size());
        pelloch_string* answer = pelloch_find_ax_element(argument);
        pelloch_string_release(argument);
        return answer;
    });
}

json focused()
{
    return query([] { return pelloch_focused_ax_element(); });
}

// Polls until `done` holds or `limit` passes: applications register with the accessibility
// bus a moment after their window maps.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

class AtspiModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static auto queue = platform::linux_backend::make_atspi_queue();
        static auto accessibility = platform::linux_backend::make_atspi_accessibility();
        static auto observer = platform::linux_backend::make_atspi_observer_source();
        static auto text = std::unique_ptr<platform::TextRecognizer>();
        pelloch_ax::ModuleHost host;
        host.queue = queue.get();
        host.accessibility = accessibility.get();
        host.observer = observer.get();
        host.clock = &SystemClock::instance();
        host.own_pid = getpid();
        pelloch_ax::install(host);
    }

    void SetUp() override { ASSERT_TRUE(m_x.ok()) << "no X display"; }
    void TearDown() override { set_active(0); }

    void set_active(unsigned long window)
    {
        Atom active = XInternAtom(m_x.display(), "_NET_ACTIVE_WINDOW", False);
        if (window == 0) {
            XDeleteProperty(m_x.display(), m_x.root(), active);
        } else {
            Window value = window;
            XChangeProperty(m_x.display(), m_x.root(), active, XA_WINDOW, 32, PropModeReplace,
                reinterpret_cast<unsigned char*>(&value), 1);
        }
        XSync(m_x.display(), False);
    }

    // An unmapped window that names `pid` as its process, for the active-window property.
    unsigned long window_of_pid(int pid)
    {
        Window window = XCreateSimpleWindow(m_x.display(), m_x.root(), 0, 0, 10, 10, 0, 0, 0);
        long value = pid;
        XChangeProperty(m_x.display(), window, XInternAtom(m_x.display(), "_NET_WM_PID", False), XA_CARDINAL, 32,
            PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
        XSync(m_x.display(), False);
        return window;
    }

    orr::testing::X11Session m_x;
};

TEST_F(AtspiModuleTest, FindsTheExportButtonWithItsFrameInPoints)
{
    FixtureApp app({ "--at", "260,170" });
    FixtureApp::Ready ready = app.wait_ready();
    ASSERT_GT(ready.pid, 0);
    set_active(ready.window);

    json answer;
    ASSERT_TRUE(eventually([&] { return (answer = find("export"))["found"] == true; })) << answer.dump();
    EXPECT_EQ(answer["role"], "AXButton");
    EXPECT_EQ(answer["title"], "Export");
    EXPECT_EQ(answer["confidence"], 1.0);
    EXPECT_EQ(answer["x"], ready.x);
    EXPECT_EQ(answer["y"], ready.y);
    EXPECT_EQ(answer["w"], ready.width);
    EXPECT_EQ(answer["h"], ready.height);

    // Points are measured from the primary monitor's corner.
    m_x.add_monitor("AX-PRIMARY", 100, 40, 1600, 900, true);
    answer = find("Export");
    EXPECT_EQ(answer["x"], ready.x - 100);
    EXPECT_EQ(answer["y"], ready.y - 40);

    EXPECT_EQ(find("Save as")["title"], "Save As");
    EXPECT_EQ(find("Print")["reason"], "low_confidence");
}

TEST_F(AtspiModuleTest, TheFocusedEntryIsATextField)
{
    FixtureApp app({});
    FixtureApp::Ready ready = app.wait_ready();
    ASSERT_GT(ready.pid, 0);
    set_active(ready.window);

    json answer;
    ASSERT_TRUE(eventually([&] { return (answer = focused())["ok"] == true; })) << answer.dump();
    EXPECT_EQ(answer["role"], "AXTextField");
    EXPECT_TRUE(answer.contains("w"));
    EXPECT_GT(answer["w"].get<double>(), 1.0);
}

// One element with thousands of children: the search reads them in one go and spends its time
// examining them, and the focused entry at the end of them is known without searching.
TEST_F(AtspiModuleTest, AWideElementIsSearchedWithinTheBudget)
{
    const struct {
        const char* kind;
        int count;
    } cases[] = { { "buttons", 2500 }, { "labels", 20000 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        FixtureApp app({ "--wide", c.kind, std::to_string(c.count) });
        FixtureApp::Ready ready = app.wait_ready(60s); // 20,000 widgets take GTK a while to lay out
        ASSERT_GT(ready.pid, 0);
        set_active(ready.window);

        json answer;
        ASSERT_TRUE(eventually([&] { return (answer = find("Export"))["found"] == true; })) << answer.dump();
        EXPECT_EQ(answer["title"], "Export");
        EXPECT_EQ(answer["x"], ready.x);

        ASSERT_TRUE(eventually([&] { return (answer = focused())["ok"] == true; })) << answer.dump();
        EXPECT_EQ(answer["role"], "AXTextField");
        EXPECT_GT(answer["y"].get<double>(), ready.y) << "the entry after the grid's rows";
    }
}

TEST_F(AtspiModuleTest, ABrowserInFrontIsLeftToTextRecognition)
{
    FixtureApp app({ "--class", "Chromium" });
    FixtureApp::Ready ready = app.wait_ready();
    ASSERT_GT(ready.pid, 0);
    set_active(ready.window);
    EXPECT_EQ(find("Export")["reason"], "browser_use_ocr");
}

TEST_F(AtspiModuleTest, NothingInFrontIsNoFrontmostApplication)
{
    set_active(0);
    EXPECT_EQ(find("Export")["reason"], "no_frontmost_app");
    EXPECT_EQ(focused()["reason"], "no_focused_element");
}

// The counter once it has stopped moving: an application that comes to the front may report
// a few layout changes of its own.
int64_t settled_sequence()
{
    int64_t value = pelloch_ax_change_seq();
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(250ms);
        int64_t now = pelloch_ax_change_seq();
        if (now == value)
            return now;
        value = now;
    }
    return value;
}

TEST_F(AtspiModuleTest, TheCounterMovesOnNewWindowsAndActivations)
{
    FixtureApp first({});
    FixtureApp::Ready a = first.wait_ready();
    FixtureApp second({ "--at", "700,150" });
    FixtureApp::Ready b = second.wait_ready();
    ASSERT_GT(a.pid, 0);
    ASSERT_GT(b.pid, 0);
    // Both registered with the accessibility bus before the observer starts.
    set_active(a.window);
    ASSERT_TRUE(eventually([&] { return find("Export")["found"] == true; }));
    set_active(b.window);
    ASSERT_TRUE(eventually([&] { return find("Export")["found"] == true; }));
    unsigned long own_window = window_of_pid(getpid());
    unsigned long own_other_window = window_of_pid(getpid());
    set_active(0);

    pelloch_start_ax_observer();
    int64_t before = settled_sequence();

    // Our own window in front: one activation, nothing bound, so exactly one.
    set_active(own_window);
    ASSERT_TRUE(eventually([&] { return pelloch_ax_change_seq() == before + 1; }, 5s));
    // Another window of the same process is no application activation.
    set_active(own_other_window);
    EXPECT_EQ(settled_sequence(), before + 1);

    // Application A in front, then a new window of it.
    set_active(a.window);
    ASSERT_TRUE(eventually([&] { return pelloch_ax_change_seq() >= before + 2; }, 5s));
    before = settled_sequence();
    first.send("open");
    ASSERT_EQ(first.read_line(), "opened");
    EXPECT_TRUE(eventually([&] { return pelloch_ax_change_seq() > before; }, 5s));

    // B comes to the front: the observer moves to it, and A's windows no longer count.
    before = settled_sequence();
    set_active(b.window);
    ASSERT_TRUE(eventually([&] { return pelloch_ax_change_seq() > before; }, 5s));
    before = settled_sequence();
    first.send("open");
    ASSERT_EQ(first.read_line(), "opened");
    EXPECT_EQ(settled_sequence(), before);
    second.send("open");
    ASSERT_EQ(second.read_line(), "opened");
    EXPECT_TRUE(eventually([&] { return pelloch_ax_change_seq() > before; }, 5s));

    // Stopped: nothing counts any more, and the value stays.
    pelloch_stop_ax_observer();
    int64_t stopped = settled_sequence();
    set_active(a.window);
    second.send("open");
    ASSERT_EQ(second.read_line(), "opened");
    EXPECT_EQ(settled_sequence(), stopped);
    XDestroyWindow(m_x.display(), own_window);
    XDestroyWindow(m_x.display(), own_other_window);
}

TEST_F(AtspiModuleTest, AQueryAnswersWhileOurOwnWindowIsInFront)
{
    // Our own GTK window, answered by this process's own accessibility bridge on this thread's
    // main loop, while the query runs from another thread.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), gtk_button_new_with_label("Mine"));
    gtk_window_move(GTK_WINDOW(window), 50, 600);
    gtk_widget_show_all(window);
    for (int i = 0; i < 50; ++i)
        gtk_main_iteration_do(FALSE);
    set_active(GDK_WINDOW_XID(gtk_widget_get_window(window)));

    // Runs the query on another thread while this one serves the main loop.
    auto find_while_serving = [](std::string_view target, std::chrono::milliseconds& took) {
        json answer;
        std::atomic<bool> finished { false };
        auto began = std::chrono::steady_clock::now();
        std::thread worker([&] {
            answer = find(target);
            finished = true;
        });
        while (!finished)
            gtk_main_iteration_do(FALSE);
        worker.join();
        took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        return answer;
    };
    json answer;
    std::chrono::milliseconds took {};
    for (int attempt = 0; attempt < 100 && answer["found"] != true; ++attempt)
        answer = find_while_serving("Mine", took);
    EXPECT_EQ(answer["found"], true) << answer.dump();
    EXPECT_EQ(answer["title"], "Mine");
    // The walk stops at 0.8 s; a query waiting on our own main loop would take the time-outs.
    EXPECT_LT(took.count(), 2000);
    gtk_widget_destroy(window);
    for (int i = 0; i < 20; ++i)
        gtk_main_iteration_do(FALSE);
}

} // namespace
} // namespace orr
