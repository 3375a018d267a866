// The desktop-entry catalog on fixture XDG data folders, and opening an application from it.
#include "agent/installed_apps.h"
#include "platform/linux/desktop_entries.h"
#include "test_scratch.h"
#include "turkish_locale.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace orr;
using namespace orr::platform;
using namespace orr::platform::linux_backend;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Each test writes entry files into a fresh scratch folder, reads them through DesktopCatalog or
// read_desktop_entries, and checks what is listed, matched to a window or launched. entry() places
// a body under one of three data folders, app() builds a minimal valid body, and dirs() hands the
// folders to the code under test. The language and desktop variables are process-wide, so the
// listing test sets them before it builds its catalog.
class DesktopEntries : public ::testing::Test {
protected:
    void SetUp() override { m_root = orr::testing::fresh_test_scratch(); }

    // Writes an entry file under <dir>/applications/<relative>.
    void entry(const std::string& dir, const std::string& relative, const std::string& body)
    {
        fs::path path = m_root / dir / "applications" / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << body;
    }
    // The order is the precedence: an entry in an earlier folder hides one with the same id in a
    // later folder. Tests write only into the folders they need, so a folder named here may not
    // exist.
    std::vector<fs::path> dirs() const { return { m_root / "home", m_root / "system", m_root / "vendor" }; }
    fs::path root() const { return m_root; }

    // The extra lines stay in the same group because they follow directly. A key given there a
    // second time, such as Exec, comes after the default one.
    static std::string app(const std::string& name, const std::string& extra = "")
    {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
    }

private:
    fs::path m_root;
};

// Puts the id and both names into one string, so a single vector comparison checks the fields, the
// order and the absence of further entries.
std::vector<std::string> names(const std::vector<AppEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.id + "=" + e.name + "/" + e.localized_name);
    return out;
}

} // namespace

TEST_F(DesktopEntries, ListsTheVisibleApplicationsOnceEach)
{
    ::setenv("LANGUAGE", "de", 1);
    // The German name reaches only localized_name; name keeps the untranslated text, which gives
    // "editor=Text Editor/Texteditor".
    entry("home", "editor.desktop", app("Text Editor", "Name[de]=Texteditor\n"));
    entry("system", "editor.desktop", app("Shadowed Editor"));
    // Hidden=true still claims the id: the visible entry of the same name in the later vendor
    // folder must not come back in its place.
    entry("system", "hidden-here.desktop", app("Hidden Here", "Hidden=true\n"));
    entry("vendor", "hidden-here.desktop", app("Shadowed By Hidden"));
    entry("system", "helper.desktop", app("Helper", "NoDisplay=true\n"));
    entry("system", "missing-tool.desktop", app("Missing Tool", "TryExec=orr-no-such-program\n"));
    // A subfolder becomes part of the id, joined with a dash, as "xfce/term.desktop" gives
    // "xfce-term". This one is left out because the current desktop is XFCE.
    entry("system", "kde/konsole.desktop", app("Konsole", "OnlyShowIn=KDE;\n"));
    entry("system", "xfce/term.desktop", app("XFCE Terminal", "OnlyShowIn=XFCE;\n"));
    entry("system", "link.desktop", "[Desktop Entry]\nType=Link\nName=A Link\nURL=https://example.com\n");
    entry("system", "broken.desktop", "this is not an entry file\n[[[\n");
    entry("system", "noname.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
    // The byte 0xFF never occurs in valid UTF-8, so the whole entry is dropped rather than listed
    // with a damaged name.
    entry("system", "badname.desktop", app("Bad \xFF Name"));
    entry("system", "chromium.desktop", app("Chromium Web Browser", "StartupWMClass=chromium\n"));
    entry("system", "readme.txt", app("Not An Entry"));
    // A folder scan meets this link like any other name, but opening it fails. The scan has to
    // pass over it and go on.
    fs::create_symlink(root() / "nowhere.desktop", root() / "system/applications/dangling.desktop");

    // In the order of the folders; the known browser by its fixed name.
    std::vector<std::string> expected = {
        "editor=Text Editor/Texteditor",
        "chromium=Chromium/Chromium Web Browser",
        "xfce-term=XFCE Terminal/XFCE Terminal",
    };
    ::setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
    DesktopCatalog catalog(dirs());
    EXPECT_EQ(names(catalog.entries()), expected);

    // Identities still know the entries the list leaves out.
    auto all = catalog.all_entries();
    const DesktopEntry* helper = entry_for_window(all, "helper", "Helper");
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->name, "Helper");
    const DesktopEntry* browser = entry_for_window(all, "chromium", "Chromium");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->id, "chromium");
    // Neither the instance nor the class belongs to an entry, and the answer is null rather than a
    // nearest guess.
    EXPECT_EQ(entry_for_window(all, "Navigator", "Unknown"), nullptr);

    // The same names reach the installed list, in byte order.
    EXPECT_EQ(agent::list_installed_apps(catalog, {}),
        (std::vector<std::string> { "Chromium", "Text Editor", "XFCE Terminal" }));
    ::unsetenv("XDG_CURRENT_DESKTOP");
}

TEST_F(DesktopEntries, ReadsTheFoldersAgainWhenTheyChange)
{
    entry("system", "one.desktop", app("One"));
    // The same catalog object serves the whole test, so entries() itself has to notice both the
    // added and the removed file.
    DesktopCatalog catalog(dirs());
    EXPECT_EQ(catalog.entries().size(), 1u);
    std::this_thread::sleep_for(20ms); // a new modification time
    entry("system", "two.desktop", app("Two"));
    EXPECT_EQ(catalog.entries().size(), 2u);
    fs::remove(root() / "system/applications/one.desktop");
    EXPECT_EQ(names(catalog.entries()), std::vector<std::string> { "two=Two/Two" });
}

TEST_F(DesktopEntries, TheXdgFoldersComeFromTheEnvironment)
{
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    ::setenv("XDG_DATA_DIRS", "/a:relative:/b", 1);
    // The home folder comes first, and the relative path is dropped because only absolute paths
    // count.
    EXPECT_EQ(xdg_data_dirs(), (std::vector<fs::path> { "/data/home", "/a", "/b" }));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(
        xdg_data_dirs(), (std::vector<fs::path> { "/home/someone/.local/share", "/usr/local/share", "/usr/share" }));
}

TEST_F(DesktopEntries, OpensOnlyAnEntryOfTheCatalog)
{
    fs::path marker = root() / "launched";
    fs::path script = root() / "launch.sh";
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" > '" << marker.string() << "'\n";
    fs::permissions(script, fs::perms(0755));
    // app() has already written Exec=true, so the body holds two Exec lines and the test needs the
    // later one to win.
    entry("system", "fixture.desktop", app("Fixture App", "Exec=" + script.string() + " %U\n"));
    entry("system", "quiet.desktop", app("Quiet App", "NoDisplay=true\n"));
    DesktopCatalog catalog(dirs());

    ASSERT_TRUE(agent::open_app(catalog, "  Fixture App ").is_ok());
    // open_app does not wait for the program it starts, so the marker is polled for up to 250
    // times 20 ms, about five seconds.
    for (int i = 0; i < 250 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(fs::exists(marker)) << "the entry's program ran";

    // Names that are no listed entry start nothing, and are not errors.
    for (const char* name : { "Quiet App", "fixture app", script.c_str(), "true" })
        EXPECT_TRUE(agent::open_app(catalog, name).is_ok()) << name;
    // launch() is given a ready-made entry here, yet checks it against the catalog. A NoDisplay
    // entry counts as not installed, and unlike open_app this call reports an error.
    auto refused = catalog.launch({ "quiet", "Quiet App", "Quiet App" });
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(refused.error().message(), "no application quiet is installed");
}

TEST_F(DesktopEntries, AWindowFindsItsEntryByClassUnderATurkishLocale)
{
    orr::testing::TurkishLocale turkish;
    ASSERT_TRUE(turkish.active());
    entry("system", "gimp.desktop", app("GNU Image Manipulation Program"));
    entry("system", "inkscape.desktop", app("Inkscape"));
    std::vector<DesktopEntry> entries = read_desktop_entries(dirs(), {});
    struct Case {
        const char* instance;
        const char* klass;
        const char* id;
    };
    // The rows cover an instance that differs from the id, an empty instance, and a class that is
    // longer than the id. Case is ignored in all of them.
    for (const Case& c : { Case { "gimp-2.10", "GIMP", "gimp" }, Case { "", "Inkscape", "inkscape" },
             Case { "INKSCAPE", "Org.Inkscape.Inkscape", "inkscape" } }) {
        SCOPED_TRACE(c.klass);
        const DesktopEntry* found = entry_for_window(entries, c.instance, c.klass);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->id, c.id);
    }
}
