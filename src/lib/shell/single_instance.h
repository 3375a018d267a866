// One running instance of the application per data folder.
//
// The first launch takes an exclusive lock on "instance.lock" in the data folder (released by the
// kernel when the process ends, however it ends) and answers later launches on a local socket
// beside it. A later launch with the same data folder finds the lock taken, asks the running
// instance to show itself (the reopen of the running application) and ends with status 0 once it
// answered. An instance that is ending no longer answers: a restart starts the new process while
// the old one still holds the lock, so a launch that gets no answer waits for the lock, briefly.
//
// acquire() runs on the main thread before the application exists. The listener has a thread of
// its own and calls the reopen handler there; the handler posts to the main loop. Descriptors
// are close-on-exec, so a process this one starts never holds the lock.
#pragma once

#include "core/result.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <thread>

namespace orr::shell {

// The error code of an instance that holds the lock and does not answer.
inline constexpr std::string_view instance_not_answering = "instance-not-answering";

struct InstanceOptions {
    // How long a launch that got no answer waits for the lock.
    std::chrono::milliseconds lock_wait { 5000 };
    // How long a launch waits for the running instance to answer its reopen.
    std::chrono::milliseconds answer_wait { 2000 };
};

enum class InstanceRole {
    Primary, // this process holds the lock: it is the instance
    HandedOff, // another instance runs and was asked to show itself
};

class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Errors: the lock file cannot be opened or locked (the reason), or, with the code
    // instance_not_answering, another instance keeps the lock without answering.
    Result<InstanceRole> acquire(const std::filesystem::path& data_directory, InstanceOptions options = {});

    // Starts answering later launches (Primary only); `reopen` runs on the listener's thread.
    Result<void> listen(std::function<void()> reopen);
    // Stops answering; the lock stays held until release() or the end of the process.
    void stop_listening();
    // Gives the lock up.
    void release();

private:
    void serve(std::function<void()> reopen);

    std::filesystem::path m_socket_path;
    int m_lock_fd = -1;
    int m_listen_fd = -1;
    int m_wake_fd = -1;
    std::thread m_listener;
};

} // namespace orr::shell
