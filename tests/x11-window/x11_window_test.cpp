// The window host on a real X server: the product executable's main window, and the test shell
// (window_shell.cpp) for what its pages see. Runs under Xvfb with a private D-Bus session.
#include "test_scratch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The environment of a child that keeps all of its data inside `home`.
std::vector<std::string> child_environment(const fs::path& home, std::vector<std::string> extra)
{
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text = *entry;
        if (text.starts_with("HOME=") || text.starts_with("XDG_DATA_HOME=") || text.starts_with("XDG_CACHE_HOME=")
            || text.starts_with("XDG_CONFIG_HOME="))
            continue;
        // Proxy settings of the caller are replaced where a test gives its own.
        std::string_view name = text.substr(0, text.find('='));
        bool overridden = false;
        for (const auto& e : extra)
            overridden = overridden || std::string_view(e).substr(0, e.find('=')) == name;
        if (overridden)
            continue;
        out.emplace_back(text);
    }
    out.push_back("HOME=" + home.string());
    out.push_back("XDG_DATA_HOME=" + (home / "data").string());
    out.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    out.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    out.push_back("GDK_BACKEND=x11");
    for (auto& e : extra)
        out.push_back(std::move(e));
    return out;
}

struct Child {
    pid_t pid = -1;
    int output = -1; // the child's standard output
};

Child spawn(const std::string& program, const std::vector<std::string>& environment)
{
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    std::vector<char*> argv { const_cast<char*>(program.c_str()), nullptr };
    std::vector<char*> envp;
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    Child child;
    if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    child.output = pipe_fds[0];
    return child;
}

// Reads the child's "RESULT <name> <json>" lines until every writer closed the pipe (a restarted
// process inherits it) or the deadline passed.
std::map<std::string, nlohmann::json> read_results(int fd, std::chrono::seconds limit)
{
    std::map<std::string, nlohmann::json> results;
    std::string buffer;
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p { fd, POLLIN, 0 };
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char chunk[4096];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<size_t>(n));
    }
    size_t start = 0;
    while (start < buffer.size()) {
        size_t end = buffer.find('\n', start);
        if (end == std::string::npos)
            end = buffer.size();
        std::string line = buffer.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with("RESULT "))
            continue;
        size_t space = line.find(' ', 7);
        if (space == std::string::npos)
            continue;
        auto value = nlohmann::json::parse(line.substr(space + 1), nullptr, false);
        std::string name = line.substr(7, space - 7);
        // Messages arrive as JSON text inside a JSON string.
        if (value.is_string()) {
            auto inner = nlohmann::json::parse(value.get<std::string>(), nullptr, false);
            if (!inner.is_discarded())
                value = inner;
        }
        results[name] = value;
    }
    return results;
}

int wait_for_exit(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<std::string> window_name(Display* display, Window window)
{
    Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
            == Success
        && data) {
        std::string name(reinterpret_cast<char*>(data), count);
        XFree(data);
        return name;
    }
    return std::nullopt;
}

struct FoundWindow {
    Window id = 0;
    int width = 0;
    int height = 0;
    bool mapped = false;
};

// A top-level window whose _NET_WM_NAME is `name` and whose _NET_WM_PID is `pid`.
std::optional<FoundWindow> find_window(Display* display, const std::string& name, pid_t pid)
{
    Window root = DefaultRootWindow(display);
    Window parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return std::nullopt;
    Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    // Besides the main window the process owns small unmapped windows with the same name (the
    // toolkit's group leader, the tray's): the largest is the main window, mapped or not.
    std::optional<FoundWindow> found;
    for (unsigned int i = 0; i < count; ++i) {
        auto title = window_name(display, children[i]);
        if (!title || *title != name)
            continue;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        bool ours = false;
        if (XGetWindowProperty(
                display, children[i], net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
                == Success
            && data) {
            ours = items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
            XFree(data);
        }
        if (!ours)
            continue;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes)
            && (!found || long(attributes.width) * attributes.height > long(found->width) * found->height))
            found
                = FoundWindow { children[i], attributes.width, attributes.height, attributes.map_state == IsViewable };
    }
    if (children)
        XFree(children);
    return found;
}

// Distinct colours in a coarse grid over the window's contents: one or two while nothing is
// drawn (the window's and the web view's plain backgrounds), many once anti-aliased text or
// images are painted. Zero when the contents cannot be read.
constexpr size_t kPaintedColours = 4;

size_t painted_colours(Display* display, const FoundWindow& window)
{
    auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XImage* image = XGetImage(display, window.id, 0, 0, static_cast<unsigned>(window.width),
        static_cast<unsigned>(window.height), AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!image)
        return 0;
    std::set<unsigned long> colours;
    for (int y = 0; y < window.height; y += 3)
        for (int x = 0; x < window.width; x += 3)
            colours.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    return colours.size();
}

bool is_running(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

// Asks the window to close as a window manager's close button does.
void request_close(Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace

// The exit status of `pid` once it ended within `limit`; none when it still runs.
std::optional<int> exit_within(pid_t pid, std::chrono::seconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

#ifdef ORR_ORRIVALE_EXECUTABLE
TEST(ProductWindow, TheExecutableShowsItsPaintedMainWindowHidesItOnCloseAndShowsItForASecondLaunch)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X display; run under xvfb-run";
    fs::path home = orr::testing::fresh_scratch("product");
    // The product's pages talk to the production service and a web-font service; every request
    // goes to a loopback port where nothing listens, so none leaves the machine. WebKit's
    // network process and the collector's HTTP client both take the proxy from the environment.
    const std::string nowhere = "http://127.0.0.1:9";

    const auto environment = child_environment(home,
        { "http_proxy=" + nowhere, "https_proxy=" + nowhere, "HTTP_PROXY=" + nowhere, "HTTPS_PROXY=" + nowhere,
            "ALL_PROXY=" + nowhere, "all_proxy=" + nowhere, "no_proxy=", "NO_PROXY=" });
    Child child = spawn(ORR_ORRIVALE_EXECUTABLE, environment);
    ASSERT_GT(child.pid, 0);

    std::optional<FoundWindow> found;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        found = find_window(display, "Orrivale", child.pid);
        if (found && found->mapped)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The web views' data lives in the application's data directory, created by the back-end.
    bool data_directory = fs::is_directory(home / "data" / "com.orrivale.app" / "webview");

    // What a person sees: the embedded page is painted, not left as the web view's blank
    // background (a broken scheme, type or rendering path all end there).
    size_t colours = 0;
    while (found && found->mapped && colours < kPaintedColours && std::chrono::steady_clock::now() < deadline) {
        colours = painted_colours(display, *found);
        if (colours < kPaintedColours)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    // Closing the main window only hides it: the window and the process stay.
    bool alive_after_close = false;
    bool hidden_after_close = false;
    std::optional<int> second_launch;
    bool shown_again = false;
    if (found && found->mapped) {
        request_close(display, found->id);
        auto close_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!hidden_after_close && std::chrono::steady_clock::now() < close_deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            auto now = find_window(display, "Orrivale", child.pid);
            hidden_after_close = now && now->id == found->id && !now->mapped;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        alive_after_close = is_running(child.pid);

        // A second launch with the same data folder shows the running instance's window and
        // ends, instead of starting an instance of its own.
        Child second = spawn(ORR_ORRIVALE_EXECUTABLE, environment);
        if (second.pid > 0) {
            second_launch = exit_within(second.pid, std::chrono::seconds(20));
            if (!second_launch) {
                kill(second.pid, SIGKILL);
                wait_for_exit(second.pid);
            }
            close(second.output);
        }
        auto show_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!shown_again && std::chrono::steady_clock::now() < show_deadline) {
            auto now = find_window(display, "Orrivale", child.pid);
            shown_again = now && now->id == found->id && now->mapped;
            if (!shown_again)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    kill(child.pid, SIGTERM);
    wait_for_exit(child.pid);
    close(child.output);
    XCloseDisplay(display);

    ASSERT_TRUE(found.has_value()) << "no window named Orrivale appeared";
    EXPECT_TRUE(found->mapped);
    EXPECT_EQ(found->width, 1200);
    EXPECT_EQ(found->height, 800);
    EXPECT_TRUE(data_directory);
    EXPECT_GE(colours, kPaintedColours) << "the main window stayed blank";
    EXPECT_TRUE(hidden_after_close) << "a close request did not leave the main window hidden";
    EXPECT_TRUE(alive_after_close) << "closing the main window ended the process";
    EXPECT_EQ(second_launch, std::optional<int>(0)) << "the second launch did not hand over and end";
    EXPECT_TRUE(shown_again) << "the second launch did not bring the running instance's window back";
}
#endif

TEST(ShellPages, MainWindowLoadsTheEmbeddedPageRunsItsModuleAndFallsBackToTheMainPageAsHtml)
{
    fs::path home = orr::testing::fresh_scratch("page");
    Child child = spawn(ORR_WINDOW_SHELL, child_environment(home, { "ORR_SHELL_SCENARIO=page" }));
    ASSERT_GT(child.pid, 0);
    auto results = read_results(child.output, std::chrono::seconds(45));
    close(child.output);
    EXPECT_EQ(wait_for_exit(child.pid), 0);

    ASSERT_TRUE(results.contains("native"));
    EXPECT_EQ(results["native"]["title"], "Orrivale");
    EXPECT_EQ(results["native"]["width"], 1200);
    EXPECT_EQ(results["native"]["height"], 800);

    ASSERT_TRUE(results.contains("main")) << "the page never reported";
    const auto& page = results["main"];
    ASSERT_FALSE(page.contains("error")) << page.dump();
    EXPECT_EQ(results["main-uri"], "orrivale://localhost/index.html");
    EXPECT_EQ(page["title"], "Orrivale");
    EXPECT_EQ(page["module"], "loaded");
    EXPECT_EQ(page["origin"], "orrivale://localhost");
    EXPECT_EQ(page["secure"], true);
    EXPECT_EQ(page["innerWidth"], 1200);
    EXPECT_EQ(page["innerHeight"], 800);
    EXPECT_EQ(page["missingStatus"], 200);
    EXPECT_EQ(page["missingType"], "text/html; charset=utf-8");
    EXPECT_EQ(page["missingIsIndex"], true);
    EXPECT_EQ(page["missingLength"], page["missingBytes"]);
    EXPECT_EQ(page["missingModuleFails"], true);
    EXPECT_EQ(page["kitType"], "text/javascript; charset=utf-8");
    EXPECT_EQ(page["kitAllowOrigin"], "*");
    EXPECT_TRUE(page["mainAllowOrigin"].is_null());
}

TEST(ShellPages, LocalStorageIsSharedBetweenWindowsAndSurvivesARestartOfTheProcess)
{
    fs::path home = orr::testing::fresh_scratch("storage");
    Child child = spawn(
        ORR_WINDOW_SHELL, child_environment(home, { "ORR_SHELL_SCENARIO=storage", "ORR_SHELL_DIR=" + home.string() }));
    ASSERT_GT(child.pid, 0);
    auto results = read_results(child.output, std::chrono::seconds(60));
    close(child.output);
    EXPECT_EQ(wait_for_exit(child.pid), 0);

    ASSERT_FALSE(results.contains("error")) << results["error"].dump();
    ASSERT_TRUE(results.contains("second")) << "the second window never reported";
    EXPECT_EQ(results["second"]["value"], "written by main");
    ASSERT_TRUE(results.contains("main-after-restart")) << "the restarted process never reported";
    EXPECT_EQ(results["main-after-restart"]["value"], "written by main");
}

TEST(ShellPages, TheOpenerScriptTakesOverNewTabAndModifiedClicksOnWebLinksOnly)
{
    fs::path home = orr::testing::fresh_scratch("links");
    Child child = spawn(ORR_WINDOW_SHELL, child_environment(home, { "ORR_SHELL_SCENARIO=links" }));
    ASSERT_GT(child.pid, 0);
    auto results = read_results(child.output, std::chrono::seconds(45));
    close(child.output);
    EXPECT_EQ(wait_for_exit(child.pid), 0);

    ASSERT_TRUE(results.contains("main")) << "the page never reported";
    const auto& cases = results["main"]["results"];
    ASSERT_TRUE(cases.is_array());
    EXPECT_EQ(cases.size(), 11u);
    for (const auto& one : cases) {
        SCOPED_TRACE(one["name"].get<std::string>());
        EXPECT_EQ(one["opened"], one["expected"]);
        EXPECT_LE(one["calls"].get<int>(), 1);
    }
}
