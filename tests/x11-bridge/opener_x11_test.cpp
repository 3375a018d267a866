// The GTK opener against GIO's real handler lookup: a desktop entry of the test's own, found
// through a private XDG tree, is started for its scheme, and the answer comes from the main
// loop once the launch finished.
#include "platform/linux/bridge_services_gtk.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

using namespace orr;
namespace fs = std::filesystem;

namespace {

fs::path g_root;

void write_file(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::optional<std::string> read_file(const fs::path& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Turns the main loop until `done` holds or a generous deadline passes.
template <typename Done> bool spin_until(Done done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
    return true;
}

class OpenerUnderGio : public ::testing::Test {
protected:
    // GLib reads the XDG directories once, at first use: they are set before anything asks.
    static void SetUpTestSuite()
    {
        const char* scratch = std::getenv("ORR_TEST_SCRATCH");
        g_root = fs::absolute(fs::path(scratch ? scratch : "opener-x11-scratch") / "xdg");
        fs::remove_all(g_root);
        fs::path handler = g_root / "bin" / "record-url";
        // Writes the URL it was given where the test reads it, whole or not at all.
        write_file(handler, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.out.tmp\" && mv \"$0.out.tmp\" \"$0.out\"\n");
        fs::permissions(handler, fs::perms::owner_all);
        write_file(g_root / "data" / "applications" / "orr-record-url.desktop",
            "[Desktop Entry]\nType=Application\nName=URL recorder\nNoDisplay=true\nExec=" + handler.string()
                + " %u\nMimeType=x-scheme-handler/orrtest;\n");
        write_file(g_root / "config" / "mimeapps.list",
            "[Default Applications]\nx-scheme-handler/orrtest=orr-record-url.desktop\n");
        setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (g_root / "system-data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (g_root / "system-config").c_str(), 1);
    }

    static fs::path recorded() { return g_root / "bin" / "record-url.out"; }
};

TEST_F(OpenerUnderGio, AnswersOnceTheLaunchFinishedWithItsOutcome)
{
    auto services = platform::linux_gtk::create_bridge_services();
    struct Case {
        const char* url;
        bool handled;
    } cases[] = {
        { "orrtest://open/item?id=42&from=page", true },
        { "orrtest-unclaimed:anything", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        fs::remove(recorded());
        std::optional<Result<void>> outcome;
        services->open_url(c.url, [&outcome](Result<void> launched) { outcome = std::move(launched); });
        // The caller's loop keeps running while the handler is looked up and started.
        EXPECT_FALSE(outcome.has_value());
        ASSERT_TRUE(spin_until([&] { return outcome.has_value(); })) << "the launch never answered";
        if (c.handled) {
            EXPECT_TRUE(outcome->is_ok()) << outcome->error().message();
            ASSERT_TRUE(spin_until([&] { return fs::exists(recorded()); })) << "the handler never ran";
            EXPECT_EQ(read_file(recorded()), c.url);
        } else {
            ASSERT_TRUE(outcome->is_error());
            // GIO's own text goes to the page ("Operation not supported" when no program claims the scheme).
            EXPECT_FALSE(outcome->error().message().empty());
            EXPECT_FALSE(fs::exists(recorded()));
        }
    }
}

} // namespace
