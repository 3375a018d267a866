#include "platform/linux/desktop_services.h"

#include "platform/linux/accessibility_trust_linux.h"
#include "platform/linux/app_version_dpkg.h"
#include "platform/linux/clipboard_x11.h"
#include "platform/linux/desktop_script_host.h"
#include "platform/linux/keyboard_xtest.h"
#include "platform/linux/opener_linux.h"
#include "platform/linux/process_posix.h"

namespace orr::platform::linux_backend {

Result<std::unique_ptr<DesktopServices>> make_desktop_services(Runtime& runtime)
{
    auto services = std::make_unique<DesktopServices>();
    services->processes = make_process_runner();
    services->clipboard = TRY(make_x11_clipboard());
    services->keyboard = make_xtest_keyboard_or_unavailable();
    services->trust = make_accessibility_trust();
    services->catalog = std::make_unique<DesktopCatalog>();
    services->scripts = make_desktop_script_host(*services->catalog, *services->processes);
    services->opener = make_file_manager_opener(*services->processes, runtime);
    services->versions = make_dpkg_version_source(*services->processes);
    return services;
}

} // namespace orr::platform::linux_backend
