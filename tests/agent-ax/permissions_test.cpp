// The permission report, the order of the probe reply and the debug log's file.
#include "agent/debug_log.h"
#include "agent/install_accessibility_commands.h"
#include "agent/permissions.h"

#include "commands/bodies.h"
#include "core/log.h"
#include "core/runtime.h"
#include "platform/fake/permissions_fake.h"

#include "reply_answers.h"
#include "test_scratch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orr::agent {
namespace {

namespace fs = std::filesystem;

// Bundles the addresses of a test's local objects, which have to outlive the commands that use
// them. A test passes null for a service its command does not need.
PermissionServices services_of(
    platform::Permissions* permissions, platform::ProcessRunner* processes, const DebugLog* log)
{
    PermissionServices services;
    services.permissions = permissions;
    services.processes = processes;
    services.log = log;
    return services;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// and nothing is thrown.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Screen recording counts as granted when either the preflight or the live request says so:
// preflight false with request true gives true, as does the reverse, and only the row with both
// false gives false. The log line keeps the two answers apart, while the reply carries just the
// combined one.
TEST(CheckPermissions, ReportsAndLogsWhatTheSystemAnswers)
{
    struct Case {
        bool trusted, preflight, request;
        const char* reply;
        const char* line;
    };
    const Case cases[] = {
        { true, true, true, R"({"accessibility":true,"platform_supported":true,"screen_recording":true})",
            "check_macos_permissions: accessibility=true preflight=true live=true screen_recording=true" },
        { false, false, true, R"({"accessibility":false,"platform_supported":true,"screen_recording":true})",
            "check_macos_permissions: accessibility=false preflight=false live=true screen_recording=true" },
        { true, false, false, R"({"accessibility":true,"platform_supported":true,"screen_recording":false})",
            "check_macos_permissions: accessibility=true preflight=false live=false screen_recording=false" },
        { true, true, false, R"({"accessibility":true,"platform_supported":true,"screen_recording":true})",
            "check_macos_permissions: accessibility=true preflight=true live=false screen_recording=true" },
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the rows share the same expectations.
        SCOPED_TRACE(c.line);
        // New fakes for each row, so the request count checked at the end covers one call.
        platform::fake::FakePermissions permissions;
        permissions.trusted = c.trusted;
        permissions.preflight = c.preflight;
        permissions.request = c.request;
        ManualClock clock;
        DebugLog log("", clock);
        PermissionServices services = services_of(&permissions, nullptr, &log);
        ScopedLogCapture lines;
        EXPECT_EQ(dump_json(check_macos_permissions(services)), c.reply);
        // Comparing the full list also fails when a check logs more than its one line.
        EXPECT_EQ(lines.lines(), std::vector<std::string> { std::string("[Agent] ") + c.line });
        // The request is made on every check, also after a granted preflight.
        EXPECT_EQ(permissions.capture_requests, 1);
    }
}

// The command is synchronous for the page, yet its body returns a deferred reply and the result
// arrives through the reply handle. The wait is bounded to five seconds, so a lost reply fails the
// test and does not hang it.
TEST(CheckPermissions, TheSynchronousCommandAnswersFromATask)
{
    platform::fake::FakePermissions permissions;
    ManualClock clock;
    DebugLog log("", clock);
    AccessibilityCommandServices services;
    services.permissions = services_of(&permissions, nullptr, &log);
    CommandBodies bodies;
    install_accessibility_commands(bodies, services);

    orr::testing::Answers answers;
    Runtime runtime;
    CommandContext ctx("check_macos_permissions", "main", nullptr, nullptr, &runtime, answers.handle());
    ScopedLogCapture lines;
    EXPECT_TRUE(bodies.check_macos_permissions(ctx).is_deferred());
    auto outcome = answers.first_outcome(std::chrono::seconds(5));
    // Has to stop the test on an error, because the next line reads the value.
    ASSERT_TRUE(outcome.is_ok()) << outcome.error().message();
    EXPECT_EQ(outcome.value()["platform_supported"], true);
}

// The reply callback records how many log lines exist at that moment. Zero shows that the page got
// its answer before the probes wrote anything, even though they go on logging afterwards.
TEST(RequestPermissions, RepliesBeforeTheFirstProbeLine)
{
    platform::fake::FakePermissions permissions;
    ManualClock clock;
    DebugLog log("", clock);
    AccessibilityCommandServices services;
    // Fails every run with an operating system text, so no real process is started and the probes
    // have to reach their last line despite the failures.
    struct NoProcesses final : platform::ProcessRunner {
        Result<platform::ProcessOutput> run(
            const platform::ProcessSpec&, std::optional<std::chrono::milliseconds>) override
        {
            return Error("No such file or directory (os error 2)");
        }
        Result<void> spawn_detached(const platform::ProcessSpec&) override { return Error("unused"); }
    } processes;
    services.permissions = services_of(&permissions, &processes, &log);
    CommandBodies bodies;
    install_accessibility_commands(bodies, services);

    ScopedLogCapture lines;
    std::mutex mutex;
    std::condition_variable changed;
    // Empty until the callback runs, which tells "no reply came" from "a reply came with zero
    // lines". The mutex guards it because the callback may run on another thread than the test's.
    std::optional<std::size_t> lines_at_reply;
    Runtime runtime;
    CommandContext ctx(
        "request_macos_permissions", "main", nullptr, nullptr, &runtime, ReplyHandle([&](ReplyOutcome o) {
            EXPECT_TRUE(o.is_ok() && o.value().is_null());
            std::lock_guard lock(mutex);
            lines_at_reply = lines.lines().size();
            changed.notify_all();
        }));
    EXPECT_TRUE(bodies.request_macos_permissions(ctx).is_deferred());
    auto done = [&] { return lines.contains("check_accessibility EXIT"); };
    // Polls for the closing log line for at most 500 * 10 ms, about five seconds.
    for (int i = 0; i < 500 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(done());
    // Taken before lines_at_reply is read, and held to the end of the test.
    std::lock_guard lock(mutex);
    ASSERT_TRUE(lines_at_reply.has_value());
    EXPECT_EQ(*lines_at_reply, 0u);
    EXPECT_EQ(permissions.prompts, 1);
}

// Covers both outcomes of the settings commands: a null value when the pane opens, and the
// system's error text unchanged when it does not.
TEST(SettingsPanes, OpenTheirUrlsOrPassTheSystemsTextOn)
{
    platform::fake::FakePermissions permissions;
    ManualClock clock;
    DebugLog log("", clock);
    AccessibilityCommandServices services;
    services.permissions = services_of(&permissions, nullptr, &log);
    CommandBodies bodies;
    install_accessibility_commands(bodies, services);
    // These commands answer directly, so the context needs neither a runtime nor a working reply
    // handle.
    CommandContext ctx("open_accessibility_settings", "main", nullptr, nullptr, nullptr, ReplyHandle());

    EXPECT_TRUE(bodies.open_accessibility_settings(ctx).value().is_null());
    EXPECT_TRUE(bodies.open_screen_recording_settings(ctx).value().is_null());
    // The list is in call order, accessibility first.
    EXPECT_EQ(permissions.opened,
        (std::vector<std::string> { "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
            "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture" }));

    // Set after the two successful calls, so the same command is seen to succeed and then to fail.
    permissions.open_failure = "No such file or directory (os error 2)";
    CommandReply failed = bodies.open_screen_recording_settings(ctx);
    ASSERT_TRUE(failed.is_error());
    EXPECT_EQ(failed.error().message(), "No such file or directory (os error 2)");
}

// The test does not create the folders under the scratch root, so the log has to make them, and
// both the file and its folder must be closed to other users.
TEST(DebugLog, AppendsOneStampedLinePerMessageToAPrivateFile)
{
    fs::path root = orr::testing::fresh_test_scratch();
    fs::path path = root / "state" / "com.orrivale.app" / "pelloch-debug.log";
    // The fraction .75 tells cutting off from rounding: the stamp must be 1700000123, where
    // rounding would give 1700000124.
    ManualClock clock(1'700'000'123.75);
    DebugLog log(path.string(), clock);
    ScopedLogCapture lines;
    log.write("check_accessibility ENTER");
    clock.set_wall_seconds(1'700'000'124.0);
    log.write("second");

    EXPECT_EQ(read_file(path), "[1700000123] check_accessibility ENTER\n[1700000124] second\n");
    EXPECT_EQ(lines.lines(), (std::vector<std::string> { "[Agent] check_accessibility ENTER", "[Agent] second" }));
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A clock before the epoch writes 0.
    clock.set_wall_seconds(-5);
    log.write("early");
    // Compares the end only, because the two earlier lines are still in the file.
    EXPECT_TRUE(read_file(path).ends_with("[0] early\n"));
}

// With a symbolic link at the log's path, the write must neither follow the link nor replace it:
// the target keeps its text and the link is still there afterwards.
TEST(DebugLog, RefusesALinkPlantedAtItsPath)
{
    fs::path root = orr::testing::fresh_test_scratch();
    fs::path victim = root / "victim.txt";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the log is used.
    std::ofstream(victim) << "precious\n";
    fs::path path = root / "pelloch-debug.log";
    fs::create_symlink(victim, path);
    ManualClock clock;
    DebugLog log(path.string(), clock);
    ScopedLogCapture lines;
    log.write("probe");
    EXPECT_EQ(read_file(victim), "precious\n");
    EXPECT_TRUE(fs::is_symlink(path));
    // The standard-error line still goes out.
    EXPECT_TRUE(lines.contains("[Agent] probe"));
}

// An absolute XDG_STATE_HOME is used as it is, while a relative one is ignored in favour of
// .local/state under HOME.
TEST(DebugLog, TheDefaultPathIsInTheStateFolder)
{
    const char* saved_state = std::getenv("XDG_STATE_HOME");
    // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
    std::string saved = saved_state ? saved_state : "";
    ::setenv("XDG_STATE_HOME", "/srv/state", 1);
    EXPECT_EQ(DebugLog::default_path(), "/srv/state/com.orrivale.app/pelloch-debug.log");
    ::setenv("XDG_STATE_HOME", "relative/state", 1);
    ::setenv("HOME", getenv("HOME") ? getenv("HOME") : "/root", 1);
    EXPECT_EQ(
        DebugLog::default_path(), std::string(getenv("HOME")) + "/.local/state/com.orrivale.app/pelloch-debug.log");
    // From here the pointer only tells whether the variable was set; the value comes from the
    // copy. A variable that was unset is removed again, so later tests in the process see the
    // environment they would have had.
    if (saved_state)
        ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}

} // namespace
} // namespace orr::agent
