/*
 * Checks that settings_command turns two macOS privacy-pane addresses into the argument list of a
 * GNOME settings call.
 */
#include "platform/linux/permissions_linux.h"

#include <gtest/gtest.h>

namespace orr::platform::linux_backend {
namespace {

TEST(SettingsCommand, TheTwoPrivacyPanesOpenInTheDesktopSettings)
{
    using Argv = std::vector<std::string>;
    EXPECT_EQ(settings_command("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"),
        (Argv { "gnome-control-center", "privacy" }));
    EXPECT_EQ(settings_command("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"),
        (Argv { "gnome-control-center", "universal-access" }));
    // An unlisted pane under the right scheme and a listed pane under a wrong one both give
    // nullopt, so the whole address counts.
    EXPECT_EQ(settings_command("x-apple.systempreferences:com.apple.preference.security?Privacy_Camera"), std::nullopt);
    EXPECT_EQ(settings_command("https://example.com/?Privacy_Accessibility"), std::nullopt);
}

} // namespace
} // namespace orr::platform::linux_backend
