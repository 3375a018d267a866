#include "platform/linux/accessibility_trust_linux.h"

#include "platform/linux/keyboard_xtest.h"

#include <gio/gio.h>

namespace orr::platform::linux_backend {
namespace {

constexpr int bus_timeout_ms = 500;

class LinuxAccessibilityTrust final : public AccessibilityTrust {
public:
    bool is_process_trusted() override { return display_has_xtest() && accessibility_bus_reachable(); }
};

} // namespace

bool accessibility_bus_reachable()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
        nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, bus_timeout_ms, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    bool reachable = address && *address;
    g_variant_unref(reply);
    return reachable;
}

std::unique_ptr<AccessibilityTrust> make_accessibility_trust()
{
    return std::make_unique<LinuxAccessibilityTrust>();
}

} // namespace orr::platform::linux_backend
