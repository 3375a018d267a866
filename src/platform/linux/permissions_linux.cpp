/*
 * Answers permission questions from what the X session can do, and opens settings panes.
 * Accessibility answers come from the shared trust object, while the screen capture answers all go
 * through one locked screen check. A pane is opened by translating its macOS URL to a command line
 * and starting that detached.
 */
#include "platform/linux/permissions_linux.h"

#include "platform/linux/atspi_bus.h"
#include "platform/linux/x11_desktop.h"

#include <mutex>
#include <string_view>

namespace orr::platform::linux_backend {

namespace {

class LinuxPermissions final : public Permissions {
public:
    LinuxPermissions(ProcessRunner& processes, AccessibilityTrust& trust)
        : m_processes(processes)
        , m_trust(trust)
    {
    }

    bool accessibility_trusted() override { return m_trust.is_process_trusted(); }

    bool accessibility_trusted_with_prompt() override
    {
        (void)enable_accessibility();
        // The outcome of switching accessibility on is dropped; the trust check alone decides the
        // answer.
        return accessibility_trusted();
    }

    bool screen_capture_preflight() override { return screen_readable(); }
    // Asked on a display connection of its own, never behind the accessibility thread's work.
    bool screen_capture_request() override { return screen_readable(); }
    bool main_display_image() override { return screen_readable(); }
    bool has_shareable_content_class() override { return false; }
    void request_shareable_content() override { }

    Result<void> open_settings(const std::string& url) override
    {
        auto command = settings_command(url);
        if (!command)
            return Error("no settings pane for " + url);
        ProcessSpec spec;
        spec.argv = std::move(*command);
        // Success means that the program was started, not that it showed the pane.
        return m_processes.spawn_detached(spec);
    }

private:
    bool screen_readable()
    {
        // Callers on different threads share the one m_desktop, so its use is serialised here;
        // reach it only with this lock held.
        std::lock_guard lock(m_mutex);
        return m_desktop.can_read_screen();
    }

    ProcessRunner& m_processes;
    AccessibilityTrust& m_trust;
    std::mutex m_mutex;
    X11Desktop m_desktop;
};

} // namespace

std::optional<std::vector<std::string>> settings_command(const std::string& url)
{
    constexpr std::string_view settings = "x-apple.systempreferences:com.apple.preference.security?";
    if (!std::string_view(url).starts_with(settings))
        return std::nullopt;
    // What follows the question mark picks the pane: "Privacy_ScreenCapture" gives
    // gnome-control-center with the argument privacy. The match is exact, so a URL with further
    // text after the name gets none.
    std::string_view pane = std::string_view(url).substr(settings.size());
    if (pane == "Privacy_ScreenCapture")
        return std::vector<std::string> { "gnome-control-center", "privacy" };
    if (pane == "Privacy_Accessibility")
        return std::vector<std::string> { "gnome-control-center", "universal-access" };
    return std::nullopt;
}

std::unique_ptr<Permissions> make_permissions(ProcessRunner& processes, AccessibilityTrust& trust)
{
    return std::make_unique<LinuxPermissions>(processes, trust);
}

} // namespace orr::platform::linux_backend
