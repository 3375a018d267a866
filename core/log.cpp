/*
 * Joins tag and message into one string, then appends it to the current capture or, without one,
 * writes it to standard error. One global mutex guards the capture pointer and each capture's own
 * mutex guards its lines; log_line takes them in that order.
 */
#include "core/log.h"

#include <cerrno>
#include <unistd.h>

namespace orr {

namespace {

std::mutex g_capture_mutex;
ScopedLogCapture* g_capture = nullptr;

void write_all(int fd, const char* data, std::size_t size)
{
    // One write(2) for the whole line; the loop only finishes a short write or an interruption.
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // Any other error drops the rest of the text, and callers are not told.
            return;
        }
        // After 10 of 30 bytes, the next pass writes 20 from offset 10.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

} // namespace

void write_to_stderr(std::string_view text)
{
    write_all(STDERR_FILENO, text.data(), text.size());
}

void log_line(std::string_view tag, std::string_view message)
{
    std::string line;
    line.reserve(tag.size() + message.size() + 1);
    line.append(tag);
    line.append(message);
    {
        // Held through append, so a capture's destructor cannot finish while a line is going in.
        std::lock_guard lock(g_capture_mutex);
        if (g_capture) {
            g_capture->append(std::move(line));
            return;
        }
    }
    line.push_back('\n');
    write_all(STDERR_FILENO, line.data(), line.size());
}

ScopedLogCapture::ScopedLogCapture()
{
    std::lock_guard lock(g_capture_mutex);
    m_previous = g_capture;
    g_capture = this;
}

ScopedLogCapture::~ScopedLogCapture()
{
    std::lock_guard lock(g_capture_mutex);
    if (g_capture == this)
        g_capture = m_previous;
}

std::vector<std::string> ScopedLogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, which stays valid while other threads keep logging.
    return m_lines;
}

bool ScopedLogCapture::contains(std::string_view needle) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& line : m_lines) {
        // An empty needle matches any stored line.
        if (line.find(needle) != std::string::npos)
            return true;
    }
    return false;
}

void ScopedLogCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

void ScopedLogCapture::append(std::string line)
{
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
}

} // namespace orr
