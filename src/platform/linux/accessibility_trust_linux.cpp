#include "platform/linux/accessibility_trust_linux.h"

#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_thread.h"
#include "platform/linux/x11_desktop.h"

#include <chrono>

namespace orr::platform::linux_backend {
namespace {

class LinuxAccessibilityTrust final : public AccessibilityTrust {
public:
    bool is_process_trusted() override
    {
        auto trusted = AtspiThread::instance().run_for(accessibility_trusted_on_thread, std::chrono::seconds(1));
        return trusted.value_or(false);
    }
};

} // namespace

bool accessibility_trusted_on_thread()
{
    return thread_bus().connect() && thread_desktop().has_xtest();
}

std::unique_ptr<AccessibilityTrust> make_accessibility_trust()
{
    return std::make_unique<LinuxAccessibilityTrust>();
}

} // namespace orr::platform::linux_backend
