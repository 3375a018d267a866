// The diagnostic log: single lines on standard error.
//
// A line is a bracketed component tag with a blank ("[Agent] ", "[Coach] ", "[Zizuza] ",
// "[LocalIntegrations] ", "[Notifications] ", or empty for an untagged line), a short sentence,
// and a line feed, written with one write(2) so that lines from different threads never
// interleave. There are no levels and no framework. Callable from any thread.
//
// Tests put a ScopedLogCapture on the stack: while it lives, lines go to it instead of stderr.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orr {

void log_line(std::string_view tag, std::string_view message);

// Writes `text` to standard error with one write(2) (finishing a short or interrupted one), past
// any capture: for the last words of a process that is about to end.
void write_to_stderr(std::string_view text);

// Collects every line logged by any thread while it lives (tag + message, without the line
// feed). Captures nest: the innermost one receives the lines, and the previous one is restored
// when it ends.
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    std::vector<std::string> lines() const;
    // Whether some line contains `needle`.
    bool contains(std::string_view needle) const;
    void clear();

private:
    friend void log_line(std::string_view, std::string_view);
    void append(std::string line);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    ScopedLogCapture* m_previous;
};

} // namespace orr
