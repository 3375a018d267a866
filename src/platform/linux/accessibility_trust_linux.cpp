/*
 * Answers two separate questions: process trust is an XTEST check on a display connection this
 * object owns, serialised by its mutex, while the bus question is a connection attempt on the
 * accessibility thread's shared bus object.
 */
#include "platform/linux/accessibility_trust_linux.h"

#include "platform/linux/atspi_bus.h"
#include "platform/linux/x11_desktop.h"

#include <mutex>

namespace orr::platform::linux_backend {
namespace {

class LinuxAccessibilityTrust final : public AccessibilityTrust {
public:
    bool is_process_trusted() override
    {
        std::lock_guard lock(m_mutex);
        return m_desktop.has_xtest();
    }

private:
    std::mutex m_mutex;
    X11Desktop m_desktop;
};

} // namespace

bool accessibility_bus_available_on_thread()
{
    return thread_bus().connect();
}

std::unique_ptr<AccessibilityTrust> make_accessibility_trust()
{
    return std::make_unique<LinuxAccessibilityTrust>();
}

} // namespace orr::platform::linux_backend
