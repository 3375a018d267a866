// The process runner against small fake programs written to a scratch bin folder.
#include "platform/linux/process_posix.h"
#include "test_scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace orr;
using namespace orr::platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Gives each test its own folder with a bin directory for fake programs and a fresh runner. A test
// writes a script with fake_command, runs it through spec(), and reads back what it left in the
// folder.
class ProcessRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = orr::testing::fresh_test_scratch();
        fs::create_directories(m_root / "bin");
        m_runner = linux_backend::make_process_runner();
    }

    // Writes an executable sh script named `name` into the scratch bin folder.
    void fake_command(const std::string& name, const std::string& body, bool executable = true)
    {
        fs::path path = m_root / "bin" / name;
        // The stream is a temporary, so the script is flushed and closed by the end of this
        // statement, before its mode is set and before anything runs it.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
    }

    // Programs are looked up in the scratch bin folder first, through the child's own PATH.
    ProcessSpec spec(std::vector<std::string> argv)
    {
        ProcessSpec s;
        s.argv = std::move(argv);
        // The scratch bin comes first so that a fake wins over a system program of the same name.
        // The system folders stay because the scripts themselves call wc, readlink, head and
        // timeout. SCRATCH tells a script where to leave its files.
        s.environment = std::vector<std::string> { "PATH=" + (m_root / "bin").string() + ":/usr/bin:/bin",
            "SCRATCH=" + m_root.string() };
        return s;
    }

    // A file that does not exist yet reads as an empty string, which wait_for_pid_file relies on
    // while it polls.
    std::string read(const std::string& name)
    {
        std::ifstream in(m_root / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Waits until the process is gone from /proc (reaped, not a zombie) or the time is up.
    static bool gone_within(pid_t pid, std::chrono::milliseconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            // A zombie keeps its /proc entry until its parent waits for it, so a missing entry
            // proves that the child was reaped as well as ended.
            if (!fs::exists("/proc/" + std::to_string(pid)))
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Polls 250 times at 20 ms, about five seconds, and gives -1 when no pid turns up. Callers
    // check for a positive pid before they use it.
    pid_t wait_for_pid_file(const std::string& name)
    {
        for (int i = 0; i < 250; ++i) {
            std::string text = read(name);
            // The final newline shows that echo has written the whole number; without this check a
            // partly written pid could be taken for another process.
            if (!text.empty() && text.back() == '\n')
                return static_cast<pid_t>(std::stol(text));
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    fs::path m_root;
    std::unique_ptr<ProcessRunner> m_runner;
};

TEST_F(ProcessRunnerTest, ArgumentsReachTheProgramUntouchedByAnyShell)
{
    fake_command("show-args", R"(for a in "$@"; do printf '[%s]\n' "$a"; done)");
    // Each argument would change if a shell saw it: it would be split, run, dropped as empty,
    // unquoted or expanded to file names. The brackets printed by the script make the empty one
    // visible as [].
    std::vector<std::string> argv
        = { "show-args", "two words", "$(touch \"$SCRATCH/pwned\")", "; rm -rf x", "", "'quoted'", "*" };
    auto output = m_runner->run(spec(argv)).value();
    EXPECT_EQ(output.stdout_bytes, "[two words]\n[$(touch \"$SCRATCH/pwned\")]\n[; rm -rf x]\n[]\n['quoted']\n[*]\n");
    EXPECT_EQ(output.exit_code, 0);
    // The output alone would not show a substitution that also ran, so the file it would have
    // created is checked too.
    EXPECT_FALSE(fs::exists(m_root / "pwned"));
}

TEST_F(ProcessRunnerTest, StandardInputIsClosedAndBothOutputsAreCaptured)
{
    // wc reads to the end of its input and counts 0 bytes, so the child neither waits for input
    // nor takes the test's own. readlink then names what descriptor 0 really is.
    fake_command("reader", R"sh(printf 'in=%s\n' "$(wc -c)"; readlink /proc/self/fd/0; echo oops >&2)sh");
    auto output = m_runner->run(spec({ "reader" })).value();
    EXPECT_EQ(output.stdout_bytes, "in=0\n/dev/null\n");
    EXPECT_EQ(output.stderr_bytes, "oops\n");
}

TEST_F(ProcessRunnerTest, ExitCodesAndSignals)
{
    // Exactly one of the two fields is set in each case: a child that ended by a signal has no
    // exit code, and one that exited has no signal.
    struct Case {
        const char* body;
        std::optional<int> exit_code;
        std::optional<int> signal;
    };
    // $$ is the script's own shell, so the signal ends the very process the runner waits for.
    const Case cases[] = {
        { "exit 0", 0, std::nullopt },
        { "exit 3", 3, std::nullopt },
        { "exit 255", 255, std::nullopt },
        { "kill -TERM $$", std::nullopt, SIGTERM },
        { "kill -KILL $$", std::nullopt, SIGKILL },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        fake_command("ends", c.body);
        auto output = m_runner->run(spec({ "ends" })).value();
        EXPECT_EQ(output.exit_code, c.exit_code);
        EXPECT_EQ(output.signal, c.signal);
        // For a signal the right side compares nullopt with 0, which is false, so such an end does
        // not count as success.
        EXPECT_EQ(output.succeeded(), c.exit_code == 0);
    }
}

TEST_F(ProcessRunnerTest, StartFailuresCarryTheSystemText)
{
    fake_command("not-executable", "exit 0", false);
    struct Case {
        std::string program;
        const char* text;
    };
    // Each failure is tried as a bare name, found through PATH, and as a full path. For the bare
    // "not-executable", the refusal met in the scratch bin must win over the "not found" of the
    // folders searched after it.
    const Case cases[] = {
        { "no-such-program-here", "No such file or directory (os error 2)" },
        { (m_root / "bin" / "missing").string(), "No such file or directory (os error 2)" },
        { "not-executable", "Permission denied (os error 13)" },
        { (m_root / "bin" / "not-executable").string(), "Permission denied (os error 13)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        auto result = m_runner->run(spec({ c.program }));
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error().message(), c.text);
        // A detached start has to report the same failure to its caller at once, although nobody
        // waits for the child afterwards.
        auto detached = m_runner->spawn_detached(spec({ c.program }));
        ASSERT_TRUE(detached.is_error());
        EXPECT_EQ(detached.error().message(), c.text);
    }
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
}

TEST_F(ProcessRunnerTest, AnAbandonedWaitReturnsAtTheDeadlineAndLeavesNoZombie)
{
    // The child ends only when the test opens the gate, so the wait can only have returned at its
    // deadline while the child still ran.
    fs::path gate = m_root / "gate";
    // Opening a FIFO for reading blocks until someone opens it for writing, which is how the child
    // is held without a sleep of a guessed length.
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    // (The timeout only keeps a runner that ignores its deadline from hanging the test.)
    fake_command(
        "slow", R"(echo $$ > "$SCRATCH/slow.pid"; timeout 60 sh -c 'read line < "$1"' - "$SCRATCH/gate"; echo done)");
    auto result = m_runner->run(spec({ "slow" }), 200ms);
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().message(), "`slow` did not finish within 200 ms");

    // The pid comes from the script because the failed result carries only an error.
    pid_t pid = wait_for_pid_file("slow.pid");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(fs::exists("/proc/" + std::to_string(pid))) << "the child runs on after the caller left";
    {
        // Opening the write end and sending a line lets the child's read finish; closing the
        // stream at the end of the block flushes it.
        std::ofstream open_gate(gate);
        open_gate << "go\n";
    }
    // By now no caller is waiting, so the runner itself must still collect the child.
    EXPECT_TRUE(gone_within(pid, 5s)) << "the abandoned child was not reaped";
}

TEST_F(ProcessRunnerTest, AWaitWithinItsDeadlineGivesTheOutput)
{
    fake_command("quick", "echo fast");
    auto output = m_runner->run(spec({ "quick" }), 5000ms).value();
    EXPECT_EQ(output.stdout_bytes, "fast\n");
}

TEST_F(ProcessRunnerTest, DetachedChildrenAreReaped)
{
    // The script also writes to both outputs, which nobody reads, and must still reach its end and
    // be reaped.
    fake_command("forget-me", R"(echo $$ > "$SCRATCH/detached.pid"; echo ignored; echo ignored >&2)");
    ASSERT_TRUE(m_runner->spawn_detached(spec({ "forget-me" })).is_ok());
    pid_t pid = wait_for_pid_file("detached.pid");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(gone_within(pid, 5s)) << "the detached child stayed a zombie";
}

TEST_F(ProcessRunnerTest, NoDescriptorOfOursReachesTheChild)
{
    // A descriptor opened without O_CLOEXEC, as libraries sometimes do.
    int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    // dup2 leaves close-on-exec off on the copy, so 57 would survive into the child unless the
    // runner closes it. A number well above the usual ones also catches a runner that closes just
    // the first few.
    int high = ::dup2(leaky, 57);
    ASSERT_EQ(high, 57);
    auto output = m_runner->run(spec({ "ls", "-1", "/proc/self/fd" })).value();
    ::close(leaky);
    ::close(high);

    std::set<std::string> fds;
    std::istringstream lines(output.stdout_bytes);
    for (std::string line; std::getline(lines, line);)
        fds.insert(line);
    // 0, 1 and 2, and the one ls opens to read the folder.
    EXPECT_EQ(fds, (std::set<std::string> { "0", "1", "2", "3" }));
}

TEST_F(ProcessRunnerTest, OutputBeyondTheLimitIsDrainedAndDropped)
{
    // 3,000,000 bytes are far more than a pipe holds. If the runner stopped reading at its limit
    // of 1,048,576, head would block and "end" would not be written.
    fake_command("chatty", "head -c 3000000 /dev/zero; echo end >&2");
    ProcessSpec s = spec({ "chatty" });
    s.max_output_bytes = 1 << 20;
    auto output = m_runner->run(s, 10000ms).value();
    // The limit cuts the kept bytes exactly, and neither the exit code nor the other output
    // suffers from it.
    EXPECT_EQ(output.stdout_bytes.size(), size_t(1) << 20);
    EXPECT_EQ(output.stderr_bytes, "end\n");
    EXPECT_EQ(output.exit_code, 0);
}

TEST_F(ProcessRunnerTest, TheChildsOwnPathDecidesWhichProgramRuns)
{
    fake_command("ls", "echo fake ls");
    EXPECT_EQ(m_runner->run(spec({ "ls" })).value().stdout_bytes, "fake ls\n");
    // The same name with a PATH that leaves out the scratch bin must reach the real ls, so the
    // lookup follows the spec's environment each time.
    ProcessSpec system = spec({ "ls", "-d", "/" });
    system.environment = std::vector<std::string> { "PATH=/usr/bin:/bin" };
    EXPECT_EQ(m_runner->run(system).value().stdout_bytes, "/\n");
}

} // namespace
