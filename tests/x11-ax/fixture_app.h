// The GTK fixture application run as a child: started, read from and told what to do.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

// Runs a helper program as a child process and talks to it in text lines over two pipes, one to
// its standard input and one from its standard output. The constructor spawns the child.
// wait_ready() takes the next output line as the readiness report, so it has to come before other
// reads, and all reads share one buffer. A failed start throws nothing: reads then give "" and
// wait_ready() a Ready whose pid is 0, which callers must check.
extern char** environ;

namespace orr::testing {

class FixtureApp {
public:
    struct Ready {
        unsigned long window = 0;
        int pid = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };

    explicit FixtureApp(std::vector<std::string> arguments)
    {
        int to_child[2], from_child[2];
        // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 copies made below on
        // standard input and output do not carry the flag.
        if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
        std::string program = ORR_AX_FIXTURE;
        std::vector<char*> argv { program.data() };
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The child's ends must be closed here, or the parent would hold a writer itself and never
        // see end of file.
        close(to_child[0]);
        close(from_child[1]);
        m_input = to_child[1];
        m_output = from_child[0];
    }
    ~FixtureApp()
    {
        if (m_input >= 0)
            close(m_input);
        if (m_pid > 0) {
            // Reaping after the signal leaves no zombie; the wait lasts until the child has gone.
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            close(m_output);
    }
    FixtureApp(const FixtureApp&) = delete;
    FixtureApp& operator=(const FixtureApp&) = delete;

    // The next line the fixture prints, or "" when none came within `limit`.
    std::string read_line(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // One read may bring several lines or half of one. With "a\nb" buffered, "a" is
            // returned and "b" stays for the next call.
            if (auto end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p { m_output, POLLIN, 0 };
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return "";
            char chunk[512];
            ssize_t n = read(m_output, chunk, sizeof chunk);
            if (n <= 0)
                return "";
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    Ready wait_ready(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::istringstream line(read_line(limit));
        std::string word;
        Ready ready;
        line >> word >> ready.window >> ready.pid >> ready.x >> ready.y >> ready.width >> ready.height;
        // Any other first word, or none, gives the zeroed Ready.
        return word == "ready" ? ready : Ready {};
    }

    void send(const std::string& command)
    {
        std::string line = command + "\n";
        (void)!write(m_input, line.data(), line.size());
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
};

} // namespace orr::testing
