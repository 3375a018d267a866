/*
 * Checks that log lines can be captured in memory and that lines written to standard error by many
 * threads arrive whole. The capture test nests two ScopedLogCapture objects and looks at which one
 * received which line. The threading test swaps standard error for a pipe, lets the writers
 * finish, restores it, and then matches the collected text line by line against the expected set.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(ScopedLogCapture, CollectsTaggedLinesAndNests)
{
    orr::ScopedLogCapture outer;
    orr::log_line("[Agent] ", "Agent enabled");
    {
        orr::ScopedLogCapture inner;
        orr::log_line("", "failed to check for updates: offline");
        // With an empty tag the line is the bare message, and the innermost capture receives it
        // alone.
        EXPECT_EQ(inner.lines(), (std::vector<std::string> { "failed to check for updates: offline" }));
    }
    orr::log_line("[Notifications] ", "posted");
    EXPECT_EQ(outer.lines(), (std::vector<std::string> { "[Agent] Agent enabled", "[Notifications] posted" }));
    EXPECT_TRUE(outer.contains("Agent enabled"));
    EXPECT_FALSE(outer.contains("offline"));
    outer.clear();
    EXPECT_TRUE(outer.lines().empty());
}

// Points standard error at a pipe for the life of the object and collects what arrives.
class StderrPipe {
public:
    StderrPipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        m_read = fds[0];
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[1]);
        // The thread drains the pipe while the test writes. The 1600 lines of 1508 bytes come to
        // about 2.4 MB, more than a pipe holds by default, so without a reader the writers would
        // block for good.
        m_reader = std::thread([this] {
            char buffer[65536];
            ssize_t got;
            while ((got = ::read(m_read, buffer, sizeof buffer)) > 0)
                m_text.append(buffer, static_cast<std::size_t>(got));
        });
    }
    // Restores standard error and returns everything written meanwhile.
    std::string finish()
    {
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        // Restoring standard error closed the last write end held here, so the reader sees end of
        // file and the join returns. `m_text` belongs to the reader until then. Call finish()
        // once, before destruction, because destroying a joinable std::thread terminates the
        // program.
        m_reader.join();
        ::close(m_read);
        return m_text;
    }

private:
    int m_read = -1;
    int m_saved = -1;
    std::thread m_reader;
    std::string m_text;
};

TEST(LogLine, LinesFromManyThreadsNeverInterleave)
{
    constexpr int threads = 8;
    constexpr int lines_each = 200;
    std::set<std::string> expected;
    for (int t = 0; t < threads; ++t)
        expected.insert("[Tag" + std::to_string(t) + "] " + std::string(1500, static_cast<char>('a' + t)));

    StderrPipe pipe;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            std::string tag = "[Tag" + std::to_string(t) + "] ";
            std::string message(1500, static_cast<char>('a' + t));
            for (int i = 0; i < lines_each; ++i)
                orr::log_line(tag, message);
        });
    }
    for (auto& writer : writers)
        writer.join();
    std::string text = pipe.finish();

    std::size_t count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "unterminated line";
        std::string line = text.substr(start, end - start);
        // Each tag goes with its own letter, such as `[Tag3] ` with 1500 times `d`, so a mix of
        // two lines matches nothing in the set.
        ASSERT_TRUE(expected.count(line)) << "torn line: " << line.substr(0, 60);
        ++count;
        start = end + 1;
    }
    EXPECT_EQ(count, static_cast<std::size_t>(threads * lines_each));
}

} // namespace
