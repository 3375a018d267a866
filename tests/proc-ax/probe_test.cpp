// The permission probe sequence with a fake screen-capture program, through the real process runner.
#include "agent/permissions.h"

#include "core/log.h"
#include "platform/fake/permissions_fake.h"
#include "platform/linux/process_posix.h"
#include "test_scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace orr::agent {
namespace {

namespace fs = std::filesystem;

// Wires check_accessibility to fake permissions, a real process runner and a shell script in place
// of the capture program. Tests set the fakes first, then call probe() and compare the log lines
// and the files left behind.
class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = orr::testing::fresh_test_scratch();
        fs::create_directories(m_root / "private");
        // The services hold plain pointers to members of this fixture, which therefore keeps
        // ownership and has to outlive every probe.
        m_services.permissions = &m_permissions;
        m_services.processes = m_runner.get();
        m_services.log = &m_log;
        m_services.probe_file = (m_root / "private" / "_pelloch_capture_probe.png").string();
        m_services.screencapture_program = (m_root / "screencapture").string();
    }

    // The fake program: records its arguments and whether the probe file was there when it started.
    void fake_screencapture(const std::string& body)
    {
        fs::path path = m_root / "screencapture";
        std::ofstream(path) << "#!/bin/sh\n"
                            << "echo \"$@\" > '" << (m_root / "arguments").string() << "'\n"
                            << "if [ -e \"$4\" ]; then echo yes; else echo no; fi > '"
                            << (m_root / "found_before").string() << "'\n"
                            << body << "\n";
        fs::permissions(path, fs::perms(0755));
    }

    std::string read(const std::string& name)
    {
        std::ifstream in(m_root / name);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        return text;
    }

    // The capture must be in place before the call, as it collects the lines logged while it
    // exists.
    std::vector<std::string> probe()
    {
        ScopedLogCapture lines;
        check_accessibility(m_services);
        return lines.lines();
    }

    fs::path m_root;
    platform::fake::FakePermissions m_permissions;
    std::unique_ptr<platform::ProcessRunner> m_runner = platform::linux_backend::make_process_runner();
    ManualClock m_clock;
    // Built from m_clock, so the clock has to stay declared above it: members are initialised in
    // order of declaration.
    DebugLog m_log { "", m_clock };
    PermissionServices m_services;
};

// The full sequence, with every answer negative except the access request and the program's exit
// code. A refused permission does not cut the sequence short: all later steps still run and log.
TEST_F(ProbeTest, LogsEveryProbeInOrder)
{
    fake_screencapture("exit 0");
    m_permissions.trusted_after_prompt = false;
    m_permissions.display_image = false;
    EXPECT_EQ(probe(),
        (std::vector<std::string> {
            "[Agent] check_accessibility ENTER",
            "[Agent] AXIsProcessTrustedWithOptions returned false",
            "[Agent] CGRequestScreenCaptureAccess returned true",
            "[Agent] CGDisplayCreateImage null=true",
            "[Agent] trigger_screencapturekit_registration ENTER",
            "[Agent] SCShareableContent class NOT found at runtime",
            "[Agent] screencapture CLI rc=Some(0) stderr=",
            "[Agent] check_accessibility EXIT",
        }));
    EXPECT_EQ(read("arguments"), "-x -t png " + m_services.probe_file + "\n");
    // One probe may ask the user only once.
    EXPECT_EQ(m_permissions.prompts, 1);
}

TEST_F(ProbeTest, AFrameworkThatIsPresentIsAskedForItsContent)
{
    fake_screencapture("exit 0");
    m_permissions.shareable_content_class = true;
    std::vector<std::string> lines = probe();
    // Stops the test before the fixed indexes below could read past the end of a shorter log.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[5], "[Agent] SCShareableContent class found");
    EXPECT_EQ(lines[6], "[Agent] SCShareableContent.getShareableContentWithCompletionHandler invoked");
    EXPECT_EQ(m_permissions.shareable_content_requests, 1);
}

// The stale file must be removed before the program starts, and the one the program writes must be
// removed although it exits with 1.
TEST_F(ProbeTest, TheProbeFileIsGoneBeforeAndAfterWhateverTheProgramDid)
{
    std::ofstream(m_services.probe_file) << "left from an earlier run";
    fake_screencapture("printf 'PNG' > \"$4\"\nprintf 'boom\\n' >&2\nexit 1");
    std::vector<std::string> lines = probe();
    EXPECT_EQ(read("found_before"), "no\n");
    EXPECT_FALSE(fs::exists(m_services.probe_file));
    // The program's line is next to last, just before EXIT. Its "boom\n" is logged without the
    // line break, which keeps the log at one line per step.
    EXPECT_EQ(lines.at(lines.size() - 2), "[Agent] screencapture CLI rc=Some(1) stderr=boom");
}

TEST_F(ProbeTest, AProgramEndedByASignalHasNoExitCode)
{
    // Spaces, the line break and the tab around the text are all trimmed: "  partial\n\t" becomes
    // "partial".
    fake_screencapture("printf '  partial\\n\\t' >&2\nkill -TERM $$");
    std::vector<std::string> lines = probe();
    EXPECT_EQ(lines.at(lines.size() - 2), "[Agent] screencapture CLI rc=None stderr=partial");
}

// When the program cannot be started, a different line takes the place of the rc line. The
// sequence still reaches EXIT and the stale file is still removed.
TEST_F(ProbeTest, AMissingProgramIsTheSpawnFailureLine)
{
    m_services.screencapture_program = (m_root / "nowhere" / "screencapture").string();
    std::ofstream(m_services.probe_file) << "stale";
    std::vector<std::string> lines = probe();
    EXPECT_EQ(
        lines.at(lines.size() - 2), "[Agent] screencapture CLI spawn failed: No such file or directory (os error 2)");
    EXPECT_EQ(lines.back(), "[Agent] check_accessibility EXIT");
    EXPECT_FALSE(fs::exists(m_services.probe_file));
}

TEST_F(ProbeTest, StandardErrorIsReadAsLossyUtf8)
{
    // Octal 377 is the byte 0xFF, which cannot occur in UTF-8. It is replaced by U+FFFD, the bytes
    // EF BF BD, and the text around it is kept.
    fake_screencapture("printf 'bad \\377 byte\\n' >&2\nexit 2");
    std::vector<std::string> lines = probe();
    EXPECT_EQ(lines.at(lines.size() - 2), "[Agent] screencapture CLI rc=Some(2) stderr=bad \xEF\xBF\xBD byte");
}

} // namespace
} // namespace orr::agent
