// What the desktop-context tests need of the X session: a window manager that keeps the EWMH
// properties (openbox, started here when none runs), fixture programs started and stopped by the
// test, and a reader of other clients' clipboard (xclip).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orr::testing {

// A child process the test owns; killed and reaped when the object goes away.
class Program {
public:
    Program() = default;
    // With `with_input`, the program's standard input is a pipe that send() writes to.
    explicit Program(const std::vector<std::string>& argv, const std::vector<std::string>& extra_environment = {},
        bool with_input = false)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        int input[2] = { -1, -1 };
        if (with_input && ::pipe2(input, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (with_input)
            posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        for (const auto& entry : extra_environment)
            environment.push_back(entry);
        std::vector<char*> env;
        for (auto& entry : environment)
            env.push_back(entry.data());
        env.push_back(nullptr);
        if (::posix_spawnp(&m_pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_output = fds[0];
        if (with_input) {
            ::close(input[0]);
            m_input = input[1];
        }
    }

    void send(const std::string& line)
    {
        std::string text = line + "\n";
        if (m_input >= 0)
            (void)!::write(m_input, text.data(), text.size());
    }
    Program(Program&& other) noexcept { *this = std::move(other); }
    Program& operator=(Program&& other) noexcept
    {
        std::swap(m_pid, other.m_pid);
        std::swap(m_output, other.m_output);
        std::swap(m_input, other.m_input);
        return *this;
    }
    ~Program() { stop(); }

    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        if (m_output >= 0)
            ::close(m_output);
        m_output = -1;
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
    }

    pid_t pid() const { return m_pid; }

    // Waits for a line of standard output equal to `line`.
    bool wait_for_line(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return wait_for_line_where([&](const std::string& got) { return got == line; }, limit).has_value();
    }

    // The rest of the first line of standard output that starts with `prefix`.
    std::optional<std::string> wait_for_line_starting(
        const std::string& prefix, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        auto line = wait_for_line_where([&](const std::string& got) { return got.starts_with(prefix); }, limit);
        return line ? std::optional<std::string>(line->substr(prefix.size())) : std::nullopt;
    }

    // The first line of standard output that `wanted` accepts; the lines before it are dropped.
    template <typename Pred>
    std::optional<std::string> wait_for_line_where(Pred wanted, std::chrono::milliseconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            size_t at;
            while ((at = m_buffer.find('\n')) != std::string::npos) {
                std::string got = m_buffer.substr(0, at);
                m_buffer.erase(0, at + 1);
                if (wanted(got))
                    return got;
            }
            pollfd fd { m_output, POLLIN, 0 };
            if (::poll(&fd, 1, 50) > 0) {
                char chunk[512];
                ssize_t n = ::read(m_output, chunk, sizeof chunk);
                if (n <= 0)
                    return std::nullopt;
                m_buffer.append(chunk, static_cast<size_t>(n));
            }
        }
        return std::nullopt;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    int m_input = -1;
    std::string m_buffer;
};

// Whether a window manager that keeps the EWMH properties runs on the display: the root names a
// check window, and that window names itself. A manager that has ended (one another test program
// started) leaves the root's property behind, naming a window that is gone.
inline bool has_ewmh_window_manager()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    auto named_window = [&](xcb_window_t window) -> std::optional<xcb_window_t> {
        auto* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        std::optional<xcb_window_t> named;
        if (reply && xcb_get_property_value_length(reply) == 4)
            named = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return named;
    };
    bool found = false;
    if (atom && atom->atom != XCB_NONE) {
        auto check = named_window(root);
        found = check && named_window(*check) == check;
    }
    std::free(atom);
    xcb_disconnect(connection);
    return found;
}

// Makes sure a window manager runs: starts openbox, once for the test program, when none does,
// and waits until it manages the display. It runs until the test program ends (restarting it
// between tests would leave a moment with two managers, or none).
inline bool ensure_window_manager()
{
    if (has_ewmh_window_manager())
        return true;
    static Program openbox({ "openbox", "--sm-disable" });
    for (int i = 0; i < 500 && !has_ewmh_window_manager(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return has_ewmh_window_manager();
}

} // namespace orr::testing
