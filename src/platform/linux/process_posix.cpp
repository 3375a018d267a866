/*
 * Starts child processes and either gathers their output or lets them run on their own. A start
 * resolves the program, sets up the child's streams and spawns it; collect() then drains the pipes
 * and reaps the child, while a detached child gets a thread that only reaps it. With a deadline,
 * collect() moves to a thread of its own and hands its result back through a shared slot. Both
 * ways end in waitpid, without which a finished child would stay a zombie.
 */
#include "platform/linux/process_posix.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orr::platform {

// For ENOENT this gives "No such file or directory (os error 2)" in an English locale.
std::string os_error_text(int errno_value)
{
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in `buffer`.
    const char* text = strerror_r(errno_value, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(errno_value) + ")";
}

} // namespace orr::platform

namespace orr::platform::linux_backend {
namespace {

// Sole owner of a descriptor, with -1 for none. Moving leaves -1 behind, so just one object closes
// it.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept
    {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Forgetting the number matters: the system may reuse it, and a second close would hit a
        // stranger's file.
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// The first of the pair is the read end, the second the write end. The close-on-exec flag is set
// in the same call, so that a program started by another thread at that moment cannot inherit an
// end.
Result<std::pair<Fd, Fd>> make_pipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return Error(os_error_text(errno));
    return std::pair { Fd(fds[0]), Fd(fds[1]) };
}

// The child's own environment decides when one is given, even if it has no PATH; ours is not
// consulted then. The view points into that environment and must not outlive it.
std::string_view path_of(const ProcessSpec& spec)
{
    if (spec.environment) {
        for (const auto& entry : *spec.environment) {
            if (entry.starts_with("PATH="))
                return std::string_view(entry).substr(5);
        }
        return {};
    }
    const char* path = std::getenv("PATH");
    return path ? std::string_view(path) : std::string_view {};
}

// The file that execvp would run, or the errno it would fail with.
Result<std::string> resolve_program(const ProcessSpec& spec)
{
    const std::string& name = spec.argv.front();
    if (name.empty())
        return Error(os_error_text(ENOENT));
    // A name with a slash is not searched for or checked here; if it is missing, the spawn reports
    // it.
    if (name.find('/') != std::string::npos)
        return name;
    std::string_view path = path_of(spec);
    if (path.empty())
        path = "/usr/local/bin:/usr/bin:/bin";
    // A file that is found but not executable turns the final error into EACCES, yet the search
    // goes on, since a later directory may hold one that can run.
    int failure = ENOENT;
    while (true) {
        size_t colon = path.find(':');
        std::string_view dir = path.substr(0, colon);
        // An empty entry, as in the middle of "/bin::/usr/bin", means the current directory.
        std::string candidate = dir.empty() ? "." : std::string(dir);
        candidate += '/';
        candidate += name;
        struct stat info { };
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
            failure = EACCES;
        }
        if (colon == std::string_view::npos)
            break;
        path.remove_prefix(colon + 1);
    }
    return Error(os_error_text(failure));
}

// The read ends stay at -1 unless the output is captured.
struct SpawnedChild {
    pid_t pid = -1;
    Fd out;
    Fd err;
};

enum class Output { Capture, Inherit, Discard };

Result<SpawnedChild> start(const ProcessSpec& spec, Output output)
{
    if (spec.argv.empty())
        return Error("no program to start");
    std::string program = TRY(resolve_program(spec));

    SpawnedChild child;
    // The write ends belong to this function and close when it returns. If the parent kept them
    // open, the pipes would never reach their end and collect() would wait forever.
    Fd out_write;
    Fd err_write;
    if (output == Output::Capture) {
        auto [out_read, out_w] = TRY(make_pipe());
        auto [err_read, err_w] = TRY(make_pipe());
        child.out = std::move(out_read);
        child.err = std::move(err_read);
        out_write = std::move(out_w);
        err_write = std::move(err_w);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its input gets the end of file at once instead of taking ours.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output == Output::Capture) {
        // The copies made by dup2 do not carry the close-on-exec flag, so they survive into the
        // program while the originals do not.
        posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
        posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
    } else if (output == Output::Discard) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Descriptors opened elsewhere without O_CLOEXEC (libraries do that) must not leak either.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // Our threads may block signals or ignore SIGPIPE; a child starts with the defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const auto& arg : spec.argv)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // Both arrays must end in a null pointer; their entries point into the strings of spec, which
    // outlives the spawn.
    argv.push_back(nullptr);
    std::vector<char*> envp;
    char** env = environ;
    if (spec.environment) {
        for (const auto& entry : *spec.environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        // A given environment replaces ours completely; nothing is merged in.
        env = envp.data();
    }

    // The program is already a resolved path, so no second PATH search takes place. The error
    // comes back as the return value, not in errno.
    int status = ::posix_spawn(&child.pid, program.c_str(), &actions, &attributes, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (status != 0)
        return Error(os_error_text(status));
    return child;
}

// With a limit of 10 and 8 bytes held, a chunk of 5 adds only 2. The caller goes on reading past
// the limit, because a child facing a full pipe would stall.
void append_bounded(std::string& to, const char* data, size_t size, size_t limit)
{
    if (to.size() < limit)
        to.append(data, std::min(size, limit - to.size()));
}

// Reads both pipes to their end, then reaps the child. Blocks the calling thread.
ProcessOutput collect(SpawnedChild& child, size_t limit)
{
    ProcessOutput output;
    // Both pipes are watched together: reading one to its end first could deadlock with a child
    // that is blocked writing to the other.
    pollfd fds[2] = { { child.out.get(), POLLIN, 0 }, { child.err.get(), POLLIN, 0 } };
    std::string* sinks[2] = { &output.stdout_bytes, &output.stderr_bytes };
    // A child writing to our own streams has no pipes to drain.
    int open_count = (fds[0].fd >= 0) + (fds[1].fd >= 0);
    char buffer[65536];
    while (open_count > 0) {
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, a hang-up included, so bytes still in the pipe are taken
            // before the read returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // poll skips negative descriptors, so the finished pipe drops out while the other
                // is still watched. Closing is left to the reset calls below.
                fds[i].fd = -1;
                --open_count;
                continue;
            }
            append_bounded(*sinks[i], buffer, static_cast<size_t>(n), limit);
        }
    }
    child.out.reset();
    child.err.reset();

    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) { }
    // A child that exited sets only the exit code, one killed by a signal only the signal.
    if (WIFEXITED(status))
        output.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        output.signal = WTERMSIG(status);
    return output;
}

void reap_in_background(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
}

class PosixProcessRunner final : public ProcessRunner {
public:
    Result<ProcessOutput> run(const ProcessSpec& spec, std::optional<std::chrono::milliseconds> deadline) override
    {
        SpawnedChild child
            = TRY(start(spec, spec.output == OutputStreams::Inherit ? Output::Inherit : Output::Capture));
        size_t limit = spec.max_output_bytes;
        if (!deadline)
            return collect(child, limit);

        // The collection runs on its own thread so that the caller can walk away from it; the
        // thread keeps draining the pipes (the child never blocks on a full pipe) and reaps it.
        struct Shared {
            std::mutex mutex;
            std::condition_variable done;
            std::optional<ProcessOutput> output;
        };
        // Ownership is shared because either side may finish last: after a timeout the thread
        // still writes its result here.
        auto shared = std::make_shared<Shared>();
        std::thread([shared, child = std::move(child), limit]() mutable {
            ProcessOutput output = collect(child, limit);
            std::lock_guard lock(shared->mutex);
            shared->output = std::move(output);
            shared->done.notify_all();
        }).detach();

        std::unique_lock lock(shared->mutex);
        // The predicate covers a result that arrived before the wait began as well as spurious
        // wake-ups. A timeout does not kill the child; it runs on, and its output is dropped in
        // the end.
        if (!shared->done.wait_for(lock, *deadline, [&] { return shared->output.has_value(); })) {
            return Error(
                "`" + spec.argv.front() + "` did not finish within " + std::to_string(deadline->count()) + " ms");
        }
        return std::move(*shared->output);
    }

    Result<void> spawn_detached(const ProcessSpec& spec) override
    {
        SpawnedChild child
            = TRY(start(spec, spec.output == OutputStreams::Inherit ? Output::Inherit : Output::Discard));
        // Only a failed start reaches the caller; how the child ends is not reported.
        reap_in_background(child.pid);
        return {};
    }
};

} // namespace

std::unique_ptr<ProcessRunner> make_process_runner()
{
    return std::make_unique<PosixProcessRunner>();
}

} // namespace orr::platform::linux_backend
