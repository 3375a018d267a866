// The osascript host, the link opener and the version and sidecar children, through the real
// process runner against fake commands on PATH.
#include "fake_commands.h"

#include "agent/app_context.h"
#include "agent/applescripts.h"
#include "agent/front_app.h"
#include "agent/open_url.h"
#include "agent/osascript_host.h"
#include "core/log.h"
#include "core/runtime.h"
#include "platform/linux/process_posix.h"

#include <fcntl.h>
#include <unistd.h>

using namespace orr;
using namespace orr::agent;
using platform::ScriptKind;

namespace {

// These tests drive the agent's child processes through the real process runner, with shell
// scripts standing in for osascript, xdg-open, defaults and curl. The base fixture puts the
// scripts first on PATH and records their arguments and input, while each script's body decides
// its output and exit status. A test installs its fakes, calls the agent code, then reads the
// result and the recorded files. Narrowing PATH to the scratch bin folder makes a program missing
// on purpose.
class ScriptChildren : public orr::testing::FakeCommands {
protected:
    // The runner must stay declared before the host: members are built in this order and destroyed
    // in reverse, and the host is constructed from the runner.
    std::unique_ptr<platform::ProcessRunner> runner = platform::linux_backend::make_process_runner();
    OsascriptHost host { *runner };
};

} // namespace

TEST_F(ScriptChildren, RunsOsascriptWithTheScriptAsItsOnlyExpressionAndNoInput)
{
    fake("osascript", "printf 'Google Chrome|||https://example.com/\\n'; printf 'warn' >&2; exit 0");
    // Arguments are recorded without the program name, so "-e" and the script are the complete
    // list.
    auto outcome = host.run({ ScriptKind::FrontAppAndUrl, front_app_and_url_script(), {} });
    ASSERT_TRUE(outcome.is_ok()) << outcome.error().message();
    EXPECT_EQ(argv_of("osascript"), (std::vector<std::string> { "-e", front_app_and_url_script() }));
    EXPECT_EQ(read("osascript.stdin"), "") << "standard input is closed";
    EXPECT_EQ(outcome.value().exit_code, 0);
    EXPECT_EQ(outcome.value().stdout_bytes, "Google Chrome|||https://example.com/\n");
    EXPECT_EQ(outcome.value().stderr_bytes, "warn");

    // This runs the fake a second time. The "|||" splits the name from the link, and the final
    // newline is not part of the link.
    EXPECT_EQ(capture_front_app_and_url(host), (FrontApp { "Google Chrome", "https://example.com/" }));
}

TEST_F(ScriptChildren, ReadsFailuresAsTheQueriesDo)
{
    ScopedLogCapture log;
    // Standard output holds a usable link, but the exit status of 1 makes the query discard it.
    // Only the text on standard error is logged, without its newline.
    fake("osascript", "printf 'https://x\\n'; printf 'boom\\n' >&2; exit 1");
    EXPECT_EQ(capture_source_url(host), std::nullopt);
    EXPECT_EQ(log.lines(), std::vector<std::string> { "[Agent] source URL osascript failed: boom" });

    // The shell kills itself, so the child did start: the result is ok, with a signal and no exit
    // code. Only a failed start is an error result.
    fake("osascript", "kill -9 $$");
    auto killed = host.run({ ScriptKind::SourceUrl, source_url_script(), {} });
    ASSERT_TRUE(killed.is_ok());
    EXPECT_EQ(killed.value().exit_code, std::nullopt);
    EXPECT_EQ(killed.value().signal, 9);

    remove_fake("osascript");
    // With the fake gone, the system folders must leave PATH too, or an osascript installed there
    // would be found.
    use_path((root() / "bin").string());
    auto missing = host.run({ ScriptKind::SourceUrl, source_url_script(), {} });
    ASSERT_TRUE(missing.is_error());
    EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
    log.clear();
    EXPECT_EQ(capture_source_url(host), std::nullopt);
    EXPECT_TRUE(log.lines().empty()) << "a script that never started is not logged";
}

TEST_F(ScriptChildren, OpensLinksInTheFrontBrowserOrWithXdgOpen)
{
    // The fake osascript names the front application from a file, and answers the open scripts
    // with the exit status in another.
    fake("osascript",
        "case \"$2\" in 'tell application \"System Events\"'*) /bin/cat '" + (root() / "front").string()
            + "'; exit $(/bin/cat '" + (root() / "front-exit").string() + "');; esac\n" + "printf '%s' \"$2\" > '"
            + (root() / "opened").string() + "'; exit $(/bin/cat '" + (root() / "script-exit").string() + "')");
    // The nonzero status is deliberate: every row below still expects open_url to succeed, so what
    // xdg-open returns does not count.
    fake("xdg-open", "exit 3");

    struct Case {
        std::string name;
        std::string url;
        std::string front;
        int front_exit;
        int script_exit;
        std::optional<std::string> script; // the open script the browser got
        std::optional<std::string> xdg_open; // the one argument xdg-open got
    };
    // The link holds both characters that need escaping inside an AppleScript string. Each quote
    // and the backslash get a backslash in front for the script, while xdg-open receives the link
    // unchanged.
    const std::string quoted = "https://a.example/?q=\"b\\c\"";
    const std::string escaped = "https://a.example/?q=\\\"b\\\\c\\\"";
    // A browser script runs only when the front query exits with 0 and the name matches a known
    // browser exactly, so "safari" goes to xdg-open. A script that fails is followed by xdg-open,
    // and that row expects both. Blanks around the link are trimmed, but the case of its scheme is
    // kept.
    const Case cases[] = {
        { "upper-case scheme", "HTTPS://X", "Finder", 0, 0, std::nullopt, "HTTPS://X" },
        { "blanks around", " \t http://x/y \n", "Finder", 0, 0, std::nullopt, "http://x/y" },
        { "the bare prefix", "http://", "Finder", 0, 0, std::nullopt, "http://" },
        { "tab browser", quoted, "Google Chrome", 0, 0, open_in_tab_browser_script("Google Chrome", escaped),
            std::nullopt },
        { "document browser", quoted, "Safari", 0, 0, open_in_document_browser_script("Safari", escaped),
            std::nullopt },
        { "a Linux browser", "https://x", "Chromium", 0, 0, open_in_tab_browser_script("Chromium", "https://x"),
            std::nullopt },
        { "names match exactly", "https://x", "safari", 0, 0, std::nullopt, "https://x" },
        { "a failing script falls back, unescaped", quoted, "Google Chrome", 0, 1,
            open_in_tab_browser_script("Google Chrome", escaped), quoted },
        { "a failing front query falls back", "https://x", "Safari", 1, 0, std::nullopt, "https://x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(root() / "front") << c.front << "\n";
        std::ofstream(root() / "front-exit") << c.front_exit;
        std::ofstream(root() / "script-exit") << c.script_exit;
        // Rows share one scratch folder, so traces of the previous row must go, or an old record
        // would pass for a new call.
        std::filesystem::remove(root() / "opened");
        forget_calls("xdg-open");

        auto opened = open_url({ &host, runner.get() }, c.url);
        ASSERT_TRUE(opened.is_ok()) << opened.error().message();
        if (c.script)
            EXPECT_EQ(read("opened"), *c.script);
        else
            EXPECT_FALSE(std::filesystem::exists(root() / "opened"));
        if (c.xdg_open)
            EXPECT_EQ(wait_for_argv("xdg-open"), std::vector<std::string> { *c.xdg_open });
        else
            EXPECT_FALSE(called("xdg-open"));
    }
}

TEST_F(ScriptChildren, RefusesLinksThatAreNotHttpBeforeRunningAnything)
{
    fake("osascript", "exit 0");
    fake("xdg-open", "exit 0");
    for (const char* url : { "ftp://x", "file:///etc/passwd", "mailto:a@b.example", "http:/x", "", "   ",
             "javascript:alert(1)", "-http://x" }) {
        SCOPED_TRACE(url);
        auto refused = open_url({ &host, runner.get() }, url);
        ASSERT_TRUE(refused.is_error());
        EXPECT_EQ(refused.error().message(), "Only http/https URLs are allowed");
    }
    EXPECT_FALSE(called("osascript"));
    EXPECT_FALSE(called("xdg-open"));
}

TEST_F(ScriptChildren, OnlyAFailureToStartXdgOpenFailsTheLink)
{
    fake("osascript", "printf 'Finder\\n'");
    // The fake osascript still works with this PATH, since it calls its helpers by absolute path.
    // Only xdg-open cannot be found.
    use_path((root() / "bin").string());
    auto failed = open_url({ &host, runner.get() }, "https://x");
    ASSERT_TRUE(failed.is_error());
    EXPECT_EQ(failed.error().message(), "No such file or directory (os error 2)");
}

TEST_F(ScriptChildren, AsksDefaultsForTheBundleVersion)
{
    DefaultsVersionSource versions(*runner);
    fake("defaults", "printf ' 17.4 \\n'");
    EXPECT_EQ(versions.version_of("/Applications/Safari.app/"), "17.4");
    EXPECT_EQ(argv_of("defaults"),
        (std::vector<std::string> { "read", "/Applications/Safari.app/Contents/Info", "CFBundleShortVersionString" }));
    // All trailing slashes are removed before "/Contents/Info" is added, not just one.
    EXPECT_EQ(versions.version_of("/Applications/Two Slashes.app//"), "17.4");
    EXPECT_EQ(argv_of("defaults")[1], "/Applications/Two Slashes.app/Contents/Info");

    // Output of nothing but blanks is trimmed to empty and counts as no version. A nonzero exit
    // also gives none, even with a good number printed.
    fake("defaults", "printf '  \\n'");
    EXPECT_EQ(versions.version_of("/Applications/Safari.app"), std::nullopt);
    fake("defaults", "printf '1.0'; exit 1");
    EXPECT_EQ(versions.version_of("/Applications/Safari.app"), std::nullopt);
}

TEST_F(ScriptChildren, TheContextAsksTheSidecarThroughCurl)
{
    // The two empty lines become the null url and tab_title. The path on the fifth line is what
    // defaults is asked about, and "Resolve.app" loses its suffix in running_apps.
    fake("osascript",
        "printf 'DaVinci Resolve\\nTimeline 1\\n\\n\\n/Applications/DaVinci Resolve.app/\\nResolve.app\\n'");
    fake("defaults", "printf '19.0\\n'");
    fake("curl", "printf '{\"ok\": true, \"page\": \"edit\"}\\n'");
    ManualClock clock;
    DefaultsVersionSource versions(*runner);
    RunningAppsCache cache;
    json answer = get_active_app_context({ &host, &versions, runner.get(), &clock }, cache);

    EXPECT_EQ(
        argv_of("curl"), (std::vector<std::string> { "-s", "--max-time", "0.15", "http://127.0.0.1:8767/state" }));
    EXPECT_EQ(argv_of("osascript"), (std::vector<std::string> { "-e", active_context_script(true) }));
    // In this brace form a list of string-led pairs becomes an object, while the single "Resolve"
    // becomes an array with one element.
    json expected = {
        { "app", "DaVinci Resolve" },
        { "app_state", { { "ok", true }, { "page", "edit" } } },
        { "app_version", "19.0" },
        { "running_apps", { "Resolve" } },
        { "tab_title", nullptr },
        { "url", nullptr },
        { "window_title", "Timeline 1" },
    };
    EXPECT_EQ(answer, expected);
}

TEST_F(ScriptChildren, AChildMayWriteToOurOwnStreams)
{
    fake("talker", "printf 'to our stdout'");
    std::filesystem::path sink = root() / "stdout";
    // Keeps a second descriptor for the real standard output, so that it can be put back after
    // descriptor 1 is pointed at the file.
    int saved = ::dup(1);
    // The close-on-exec flag belongs to this descriptor only. The copy dup2 makes on descriptor 1
    // does not carry it, so the child inherits that one.
    int file = ::open(sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, 1);
    ::close(file);
    platform::ProcessSpec spec;
    spec.argv = { "talker" };
    spec.output = platform::OutputStreams::Inherit;
    // Standard output is restored right after the run, before the next assertions, so that their
    // messages do not end up in the sink file.
    auto outcome = runner->run(spec);
    ::dup2(saved, 1);
    ::close(saved);

    ASSERT_TRUE(outcome.is_ok());
    EXPECT_EQ(outcome.value().exit_code, 0);
    // With inherited streams the runner has nothing to collect; the text went straight to the
    // file.
    EXPECT_EQ(outcome.value().stdout_bytes, "");
    EXPECT_EQ(read("stdout"), "to our stdout");
}
