// Installed applications: the bundle scan on fixture trees, the catalog union, opening by name
// and the reveal rule.
#include "agent/installed_apps.h"
#include "platform/fake/desktop_fakes.h"
#include "test_scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace orr;
using namespace orr::agent;
namespace fs = std::filesystem;

namespace {

// Gives each test a fresh scratch folder in which folder() and file() build a tree from relative
// paths. The home folder lies in the same tree, so nothing is read from the real applications or
// home folder of the machine.
class BundleTree : public ::testing::Test {
protected:
    void SetUp() override { m_root = orr::testing::fresh_test_scratch(); }
    void folder(const std::string& path) { fs::create_directories(m_root / path); }
    // Creates the parent folders first, since opening an output file does not create them.
    void file(const std::string& path)
    {
        fs::create_directories((m_root / path).parent_path());
        std::ofstream(m_root / path) << "x";
    }
    fs::path root() const { return m_root; }
    std::string home() const { return (m_root / "home").string(); }

private:
    fs::path m_root;
};

} // namespace

TEST_F(BundleTree, ScansEachFolderAndOneLevelOfVendorFolders)
{
    folder("Applications/Safari.app/Contents");
    folder("Applications/Zoom.app");
    folder("Applications/iMovie.app");
    folder("Applications/Some Suite/Some Tool.app");
    // One level too deep: the scan enters "Some Suite" but not the folders inside it.
    folder("Applications/Some Suite/Deeper/Too Deep.app");
    // A folder that is itself a bundle is listed and not searched, so "Inner" stays out.
    folder("Applications/Outer.app/Inner.app");
    folder("Applications/Shouting.APP");
    // Nothing is left of this name without its ending, so it gives no entry.
    folder("Applications/.app");
    // The ending of the name decides, not the kind of entry: a plain file called ".app" is listed
    // too.
    file("Applications/Plain File.app");
    file("Applications/notes.txt");
    folder("System/Applications/Utilities/Terminal.app");
    folder("System/Applications/Mail.app");
    // The same name in a second folder must not give a second entry.
    folder("home/Applications/Safari.app");
    folder("home/Applications/Mine.app");
    folder("elsewhere/Linked Suite/Linked Tool.app");
    // A vendor folder reached through a symbolic link is searched like a real one.
    fs::create_directory_symlink(root() / "elsewhere/Linked Suite", root() / "Applications/Linked Suite");
    // A name that is not valid UTF-8 is left out of the list altogether, not repaired.
    folder(std::string("Applications/Bad \xFF Name.app"));

    // The order goes by character code, in which capitals precede small letters, so "iMovie" comes
    // after "Zoom".
    std::vector<std::string> expected
        = { "Linked Tool", "Mail", "Mine", "Outer", "Plain File", "Safari", "Some Tool", "Terminal", "Zoom", "iMovie" };
    EXPECT_EQ(scan_app_bundles(application_folders(root(), home())), expected);
}

TEST_F(BundleTree, WithoutHomeOnlyTheFixedFoldersAreScanned)
{
    folder("System/Applications/Utilities/Terminal.app");
    folder("home/Applications/Mine.app");
    auto folders = application_folders(root(), std::nullopt);
    // Without a home there are three folders, and "Mine" in the home folder's Applications is not
    // found.
    EXPECT_EQ(folders.size(), 3u);
    EXPECT_EQ(scan_app_bundles(folders), std::vector<std::string> { "Terminal" });
    // Folders that do not exist give an empty list and no error.
    EXPECT_TRUE(scan_app_bundles(application_folders(root() / "missing", std::nullopt)).empty());
}

TEST_F(BundleTree, TheListIsTheOrderedUnionWithTheCatalog)
{
    folder("Applications/Zoom.app");
    ManualClock clock;
    platform::fake::DesktopFakes fakes(clock);
    // Each entry has an id, a name and the name shown in the user's language. The list takes the
    // second, "Text Editor" and not "Texteditor". "Zoom" is both a bundle and a catalog entry and
    // appears once.
    fakes.catalog.set_entries({ { "org.gnome.gedit", "Text Editor", "Texteditor" }, { "zoom", "Zoom", "Zoom" },
        { "firefox-esr", "Firefox ESR", "Firefox ESR" } });
    EXPECT_EQ(list_installed_apps(fakes.catalog, application_folders(root(), home())),
        (std::vector<std::string> { "Firefox ESR", "Text Editor", "Zoom" }));
}

TEST(OpenApp, LaunchesOnlyAnEntryNamedExactly)
{
    ManualClock clock;
    platform::fake::DesktopFakes fakes(clock);
    // Either of the two names finds an entry, and the id in front of them is what gets launched.
    fakes.catalog.set_entries(
        { { "org.gnome.gedit", "Text Editor", "Texteditor" }, { "gimp", "GNU Image Manipulation Program", "GIMP" } });

    struct Case {
        const char* name;
        std::optional<std::string> launched;
    };
    // Blanks around the name are trimmed, and the rest must match exactly. A different case, a
    // path or something that looks like an option finds no entry, so such text is not passed on to
    // a launch.
    const Case cases[] = {
        { "  Text Editor \n", "org.gnome.gedit" },
        { "Texteditor", "org.gnome.gedit" }, // the name the user sees in their language
        { "GIMP", "gimp" },
        { "text editor", std::nullopt },
        { "/usr/bin/gedit", std::nullopt },
        { "--help", std::nullopt },
        { "Nothing Installed", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the launches of the case before, so that each case is judged by its own.
        fakes.log.clear();
        // A name without an entry is not an error. The call still succeeds, and only the log shows
        // that nothing was launched.
        EXPECT_TRUE(open_app(fakes.catalog, c.name).is_ok());
        auto launches = fakes.log.entries_starting_with("@0ms catalog.launch");
        if (c.launched)
            EXPECT_EQ(launches, std::vector<std::string> { "@0ms catalog.launch " + *c.launched });
        else
            EXPECT_TRUE(launches.empty());
    }

    // A blank name, unlike an unknown one, is refused. The no-break space in the last case counts
    // as blank too, so trimming by ASCII white space alone would not do.
    for (const char* blank : { "", "   ", "\t\n\u00a0" }) {
        auto refused = open_app(fakes.catalog, blank);
        ASSERT_TRUE(refused.is_error());
        EXPECT_EQ(refused.error().message(), "App name required");
    }
    // A launch that fails does reach the caller, with the text of the catalog unchanged.
    fakes.catalog.fail_launches("Failed to execute child process “gedit” (No such file or directory)");
    auto failed = open_app(fakes.catalog, "Text Editor");
    ASSERT_TRUE(failed.is_error());
    EXPECT_EQ(failed.error().message(), "Failed to execute child process “gedit” (No such file or directory)");
}

TEST(RevealAppBundle, ShowsTheBundleOrTheExecutable)
{
    // The bundle is shown when the executable lies in Contents/MacOS below a folder ending in
    // lower-case ".app": "/opt/Name.app/Contents/MacOS/bin" loses its last three parts and leaves
    // "/opt/Name.app". In other cases the executable itself is the target, as for
    // "/Contents/MacOS/bin", where no bundle folder is left. The target is text, so an invalid
    // byte in the path becomes U+FFFD.
    const std::pair<const char*, const char*> cases[] = {
        { "/Applications/Pelloch.app/Contents/MacOS/pelloch", "/Applications/Pelloch.app" },
        { "/opt/Name.app/Contents/MacOS/bin", "/opt/Name.app" },
        { "/usr/bin/orrivale", "/usr/bin/orrivale" },
        { "/opt/x.APP/Contents/MacOS/bin", "/opt/x.APP/Contents/MacOS/bin" },
        { "/Contents/MacOS/bin", "/Contents/MacOS/bin" },
        { "/orrivale", "/orrivale" },
        { "/opt/bad\xFF.app/Contents/MacOS/bin", "/opt/bad\xEF\xBF\xBD.app" },
    };
    for (const auto& [executable, target] : cases) {
        SCOPED_TRACE(executable);
        EXPECT_EQ(reveal_target(executable), target);
    }

    ManualClock clock;
    platform::fake::DesktopFakes fakes(clock);
    // Each of the three calls below overwrites this. The checks can follow directly because the
    // callback has run by the time the call returns.
    std::optional<Result<std::string>> answer;
    reveal_app_bundle(
        fakes.opener, [&](Result<std::string> r) { answer = std::move(r); },
        [] { return Result<fs::path>(fs::path("/opt/Name.app/Contents/MacOS/bin")); });
    ASSERT_TRUE(answer && answer->is_ok());
    // The caller is told the path that was shown, not the path of the executable.
    EXPECT_EQ(answer->value(), "/opt/Name.app");
    EXPECT_EQ(fakes.log.entries(), std::vector<std::string> { "@0ms opener.reveal /opt/Name.app" });

    fakes.opener.fail_reveals("No such file or directory (os error 2)");
    reveal_app_bundle(
        fakes.opener, [&](Result<std::string> r) { answer = std::move(r); },
        [] { return Result<fs::path>(fs::path("/usr/bin/orrivale")); });
    ASSERT_TRUE(answer && answer->is_error());
    EXPECT_EQ(answer->error().message(), "No such file or directory (os error 2)");

    reveal_app_bundle(
        fakes.opener, [&](Result<std::string> r) { answer = std::move(r); },
        [] { return Result<fs::path>(Error("Permission denied (os error 13)")); });
    ASSERT_TRUE(answer && answer->is_error());
    EXPECT_EQ(answer->error().message(), "Permission denied (os error 13)");
    // The two entries are the reveal that worked and the one that failed. The failed lookup of the
    // executable adds none.
    EXPECT_EQ(fakes.log.entries().size(), 2u) << "no reveal without an executable";
}
