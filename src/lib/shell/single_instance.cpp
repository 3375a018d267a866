/*
 * Lets one process per data folder be the running instance and has later launches call on it
 * instead. acquire() tries a file lock without blocking; a launch that loses it sends a request
 * over a local socket and, without an answer, retries the lock for a while. The winner can then
 * call listen(), whose thread stays in serve() until stop_listening() wakes it through an eventfd.
 * A descriptor member is -1 while nothing is open, and the methods test that on entry.
 */
#include "lib/shell/single_instance.h"

#include "core/encoding.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace orr::shell {

namespace {

constexpr std::string_view reopen_request = "reopen\n";
constexpr std::string_view reopen_answer = "ok\n";

std::string system_error(std::string_view what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// The socket beside the lock, or, when that path does not fit an AF_UNIX address, a name in the
// abstract namespace that only this user's launches of this data folder derive.
sockaddr_un socket_address(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string text = path.string();
    // The closing zero must fit too. sun_path has 108 bytes on Linux, so a path of 107 bytes is
    // still used and one of 108 takes the abstract name.
    if (text.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
        return address;
    }
    std::string name
        = "com.orrivale.app-" + std::to_string(::getuid()) + "-" + sha256_hex(folder.string()).substr(0, 32);
    // On Linux a leading zero byte marks an abstract name. No file is made for it, so listen()
    // skips unlink and chmod.
    address.sun_path[0] = '\0';
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return address;
}

socklen_t address_length(const sockaddr_un& address)
{
    if (address.sun_path[0] != '\0')
        return sizeof(sockaddr_un);
    // An abstract name ends where the length says, not at a zero byte, so the unused rest of
    // sun_path must stay out. bind() and connect() have to pass the same length, or they mean
    // different names.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(address.sun_path + 1));
}

bool wait_readable(int fd, std::chrono::milliseconds limit)
{
    pollfd p { fd, POLLIN, 0 };
    for (;;) {
        int ready = ::poll(&p, 1, static_cast<int>(limit.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

bool write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        // MSG_NOSIGNAL makes a vanished peer a failed send instead of a SIGPIPE, which by default
        // ends the process. After a partial send the loop goes on with the rest.
        ssize_t written = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Reads until `expected` arrived or the peer stopped; false on anything else.
bool read_exactly(int fd, std::string_view expected, std::chrono::milliseconds limit)
{
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.size() < expected.size()) {
        // One deadline covers the whole message, so a peer that sends byte by byte does not get a
        // fresh limit for each.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait_readable(fd, left))
            return false;
        char buffer[16];
        ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, expected.size() - got.size()), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got == expected;
}

// Asks the instance listening at `address` to show itself; true once it answered.
bool hand_off(const sockaddr_un& address, std::chrono::milliseconds answer_wait)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A socket file whose owner has ended refuses the connection at once, so acquire() moves on to
    // the lock without spending answer_wait.
    bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), address_length(address)) == 0
        && write_all(fd, reopen_request) && read_exactly(fd, reopen_answer, answer_wait);
    ::close(fd);
    return answered;
}

} // namespace

SingleInstance::~SingleInstance()
{
    // The listener goes first: the socket file is then removed while the lock is still held, so it
    // cannot be the next instance's.
    stop_listening();
    release();
}

Result<InstanceRole> SingleInstance::acquire(const std::filesystem::path& data_directory, InstanceOptions options)
{
    if (m_lock_fd >= 0)
        return InstanceRole::Primary;
    std::error_code created;
    std::filesystem::create_directories(data_directory, created);
    std::filesystem::path lock_path = data_directory / "instance.lock";
    m_socket_path = data_directory / "instance.sock";
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Error(system_error("instance lock " + lock_path.string()));
    // True means locked, false means held elsewhere or interrupted and worth another try, and no
    // value means flock() itself failed.
    auto take = [&]() -> std::optional<bool> {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EWOULDBLOCK || errno == EINTR)
            return false;
        return std::nullopt;
    };
    auto taken = take();
    if (!taken) {
        Error failure(system_error("instance lock " + lock_path.string()));
        ::close(fd);
        return failure;
    }
    if (!*taken) {
        if (hand_off(socket_address(m_socket_path, data_directory), options.answer_wait)) {
            ::close(fd);
            return InstanceRole::HandedOff;
        }
        // Nobody answers: an instance that is ending (a restart) still holds the lock.
        auto deadline = std::chrono::steady_clock::now() + options.lock_wait;
        // With the default lock_wait of 5000 ms, the 25 ms sleeps allow up to about 200 tries.
        while (taken && !*taken && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            taken = take();
        }
        if (!taken || !*taken) {
            ::close(fd);
            return Error(
                "another instance of the application runs for " + data_directory.string() + " and does not answer",
                std::string(instance_not_answering));
        }
    }
    m_lock_fd = fd;
    return InstanceRole::Primary;
}

Result<void> SingleInstance::listen(std::function<void()> reopen)
{
    if (m_lock_fd < 0)
        return Error("only the running instance answers later launches");
    if (m_listen_fd >= 0)
        return {};
    sockaddr_un address = socket_address(m_socket_path, m_socket_path.parent_path());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Error(system_error("instance socket"));
    // The lock is ours, so a socket file left there belongs to an instance that has ended.
    if (address.sun_path[0] != '\0')
        ::unlink(address.sun_path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), address_length(address)) != 0 || ::listen(fd, 8) != 0) {
        Error failure(system_error("instance socket " + m_socket_path.string()));
        ::close(fd);
        return failure;
    }
    // Only this user's launches may connect (connecting needs write access to the socket file).
    if (address.sun_path[0] != '\0')
        (void)::chmod(address.sun_path, 0600);
    int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        Error failure(system_error("instance socket wake-up"));
        ::close(fd);
        return failure;
    }
    // The descriptors are set before the thread starts, because serve() reads them without a lock.
    m_listen_fd = fd;
    m_wake_fd = wake;
    m_listener = std::thread([this, reopen = std::move(reopen)] { serve(reopen); });
    return {};
}

void SingleInstance::serve(std::function<void()> reopen)
{
    for (;;) {
        pollfd fds[2] = { { m_listen_fd, POLLIN, 0 }, { m_wake_fd, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Tested before accept4(), so a stop wins over a launch waiting in the queue.
        if (fds[1].revents)
            return;
        int peer = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            continue;
        // A peer that says anything else, or nothing for a second, is sent away unanswered.
        if (read_exactly(peer, reopen_request, std::chrono::milliseconds(1000))) {
            // The handler runs before the answer, so the later launch ends only after its request
            // was passed on.
            if (reopen)
                reopen();
            (void)write_all(peer, reopen_answer);
        }
        ::close(peer);
    }
}

void SingleInstance::stop_listening()
{
    if (m_listen_fd < 0)
        return;
    // Any nonzero count makes the eventfd readable and wakes poll(). The join must come before the
    // closes, since serve() still uses both descriptors. Calling this from the reopen handler
    // would make the thread join itself.
    uint64_t one = 1;
    (void)!::write(m_wake_fd, &one, sizeof one);
    if (m_listener.joinable())
        m_listener.join();
    ::close(m_listen_fd);
    ::close(m_wake_fd);
    m_listen_fd = -1;
    m_wake_fd = -1;
    std::error_code ignored;
    std::filesystem::remove(m_socket_path, ignored);
}

// Closing the descriptor drops the lock. The lock file stays on disk: if it were deleted, a launch
// could lock a new file while another process still holds the old one.
void SingleInstance::release()
{
    if (m_lock_fd < 0)
        return;
    ::close(m_lock_fd);
    m_lock_fd = -1;
}

} // namespace orr::shell
