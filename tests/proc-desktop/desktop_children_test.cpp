// The desktop host's browser command lines and the dpkg version lookup, against fake programs
// on PATH.
#include "../proc-script/fake_commands.h"

#include "platform/linux/app_version_dpkg.h"
#include "platform/linux/desktop_script_host.h"
#include "platform/linux/process_posix.h"

using namespace orr;
using namespace orr::platform;
using namespace orr::platform::linux_backend;
using namespace std::chrono_literals;

namespace {

// Runs the desktop script host and the version lookup with the real process runner, while the
// programs they start are fakes that record their arguments.
class DesktopChildren : public orr::testing::FakeCommands {
protected:
    std::unique_ptr<ProcessRunner> runner = make_process_runner();
    // Points at a folder that is not there, so the tests do not depend on desktop entries found
    // through it.
    DesktopCatalog catalog { { "/nonexistent-data-dir" } };

    // Builds a new host for each request. launcher_wait is how long it waits for a browser's
    // launcher; the default leaves a fake ample time to exit.
    Result<ProcessOutput> open(ScriptKind kind, const std::string& app, const std::string& url,
        std::chrono::milliseconds launcher_wait = 5000ms)
    {
        auto host = make_desktop_script_host(catalog, *runner, { 1500ms, launcher_wait });
        ScriptRequest request { kind, "the script text", {} };
        request.params.app_name = app;
        request.params.url = url;
        return host->run(request);
    }
};

} // namespace

TEST_F(DesktopChildren, OpensALinkWithTheFrontBrowsersOwnCommandLine)
{
    fake("firefox-esr", "exit 0");
    fake("chromium", "exit 0");
    fake("google-chrome", "exit 4");
    // Quotes, a space and a command substitution: through a shell this address would be split and
    // would create "pwned".
    const std::string url = "https://example.com/?q=\"a b\"&x=$(touch pwned)";

    auto firefox = open(ScriptKind::OpenInTabBrowser, "Firefox ESR", url);
    ASSERT_TRUE(firefox.is_ok());
    EXPECT_EQ(firefox.value().exit_code, 0);
    // Firefox needs a flag to open a tab, while Chromium below takes the bare address.
    EXPECT_EQ(argv_of("firefox-esr"), (std::vector<std::string> { "--new-tab", url }));

    auto chromium = open(ScriptKind::OpenInTabBrowser, "Chromium", url);
    ASSERT_TRUE(chromium.is_ok());
    EXPECT_EQ(chromium.value().exit_code, 0);
    EXPECT_EQ(argv_of("chromium"), (std::vector<std::string> { url }));
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    // A launcher's failure is the script's failure, so the caller falls back.
    auto chrome = open(ScriptKind::OpenInTabBrowser, "Google Chrome", url);
    ASSERT_TRUE(chrome.is_ok());
    EXPECT_EQ(chrome.value().exit_code, 4);

    // Only the known browsers, by their exact names.
    for (const char* name : { "Safari", "chromium", "Text Editor" }) {
        // A refusal is a script that ran and failed, not an error. Lower-case "chromium" is
        // refused although "Chromium" was accepted above.
        auto refused = open(ScriptKind::OpenInDocumentBrowser, name, url);
        ASSERT_TRUE(refused.is_ok());
        EXPECT_EQ(refused.value().exit_code, 1) << name;
    }

    // A launcher that became the browser itself is still running, and has the link.
    fake("vivaldi-stable", "sleep 5");
    // The fake sleeps 5 s against a wait of 300 ms, so the 0 below comes from the wait running out
    // and not from the program's exit.
    auto vivaldi = open(ScriptKind::OpenInTabBrowser, "Vivaldi", url, 300ms);
    ASSERT_TRUE(vivaldi.is_ok());
    EXPECT_EQ(vivaldi.value().exit_code, 0);

    remove_fake("opera");
    // Leaves only the scratch bin on PATH, so an Opera installed on the machine cannot be found
    // either. A launcher that cannot start is an error, unlike one that exits with a failure.
    use_path((root() / "bin").string());
    auto missing = open(ScriptKind::OpenInTabBrowser, "Opera", url);
    ASSERT_TRUE(missing.is_error());
    EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

TEST_F(DesktopChildren, VersionsComeFromThePackageDatabaseOncePerPath)
{
    // Answers both steps of a lookup: -S names the packages owning a path, here two, and -W gives
    // a version with spaces around it. The first owner is the one asked about, and the spaces are
    // trimmed.
    fake("dpkg-query",
        "case \"$1\" in\n"
        "-S) printf 'chromium:amd64, chromium-common: %s\\n' \"$2\";;\n"
        "-W) printf ' 126.0.6478.126-1~deb12u1 ';;\n"
        "esac\n"
        "echo x >> '"
            + (root() / "calls").string() + "'");
    auto versions = make_dpkg_version_source(*runner);
    EXPECT_EQ(versions->version_of("/usr/lib/chromium/chromium"), "126.0.6478.126-1~deb12u1");
    EXPECT_EQ(argv_of("dpkg-query"), (std::vector<std::string> { "-W", "-f=${Version}", "chromium:amd64" }));
    EXPECT_EQ(versions->version_of("/usr/lib/chromium/chromium"), "126.0.6478.126-1~deb12u1");
    // One line per dpkg-query run: -S and -W for the first lookup, none for the second.
    EXPECT_EQ(read("calls"), "x\nx\n") << "the second lookup is remembered";

    fake("dpkg-query", "printf 'dpkg-query: no path found matching pattern %s\\n' \"$2\" >&2; exit 1");
    EXPECT_EQ(versions->version_of("/opt/own/tool"), std::nullopt);
    // The last recorded call is still -S, so an unowned path is not followed by a version query.
    EXPECT_EQ(argv_of("dpkg-query"), (std::vector<std::string> { "-S", "/opt/own/tool" }));
    // Clears the record of the earlier calls, so that the check below speaks for the next lookup
    // alone.
    forget_calls("dpkg-query");
    EXPECT_EQ(versions->version_of("-not-a-path"), std::nullopt);
    EXPECT_FALSE(called("dpkg-query")) << "only absolute paths are looked up";
}
