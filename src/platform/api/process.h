// Child processes: the one place where the program starts other programs.
//
// A program is started by name (looked up on PATH, the child's PATH when an environment is
// given) or by path, with an argument vector and never through a shell. The child's standard
// input is /dev/null, it inherits no descriptor of ours besides 0, 1 and 2, and its output is
// captured (bounded: what a stream writes past `max_output_bytes` is read and dropped) unless the
// `ProcessSpec` lets it write to our own standard output and error.
//
// `run` waits for the child, with or without a deadline. A wait that passes its deadline is
// abandoned: the caller gets an error at once, the child runs on and is reaped when it ends, so
// no zombie is left. `spawn_detached` starts a child that nobody waits for; it is reaped too.
//
// Failures to start carry the operating system's text in one form, "<strerror> (os error N)"
// ("No such file or directory (os error 2)"). Thread-safe; never call it from the main thread
// for a child that may take long.
#pragma once

#include "core/result.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orr::platform {

enum class OutputStreams {
    Capture, // into ProcessOutput
    Inherit, // the child writes to our standard output and error; nothing is captured
};

struct ProcessSpec {
    // argv[0] is the program: a bare name is looked up on PATH, a name with a '/' is used as is.
    std::vector<std::string> argv;
    // The child's whole environment ("NAME=value"); absent: ours.
    std::optional<std::vector<std::string>> environment;
    std::size_t max_output_bytes = 16 * 1024 * 1024;
    OutputStreams output = OutputStreams::Capture;
};

struct ProcessOutput {
    // Exactly one of the two is set: the exit code of a child that exited, or the signal that
    // ended it.
    std::optional<int> exit_code;
    std::optional<int> signal;
    std::string stdout_bytes;
    std::string stderr_bytes;

    bool succeeded() const { return exit_code == 0; }
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Starts the child and waits for it; with a deadline, gives up waiting after it
    // ("`<program>` did not finish within <N> ms") and leaves the child to end on its own.
    virtual Result<ProcessOutput> run(
        const ProcessSpec& spec, std::optional<std::chrono::milliseconds> deadline = std::nullopt)
        = 0;

    // Starts the child and returns once it runs; nobody waits for it. Its output is discarded
    // unless its `ProcessSpec` lets it inherit our streams.
    virtual Result<void> spawn_detached(const ProcessSpec& spec) = 0;
};

// "<strerror(errno_value)> (os error <errno_value>)".
std::string os_error_text(int errno_value);

} // namespace orr::platform
