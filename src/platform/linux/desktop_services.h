// The Linux desktop services of the agent's context capture, made together for the composition
// root: the X11 clipboard, XTEST keys, the accessibility trust, the process runner, the
// desktop-entry catalog, the desktop script host over them, the file-manager opener and the dpkg
// version lookup. Fails when the X display cannot be reached (a display without XTEST only loses
// the synthetic keys).
#pragma once

#include "core/result.h"
#include "core/runtime.h"
#include "platform/api/accessibility_trust.h"
#include "platform/api/app_version.h"
#include "platform/api/clipboard.h"
#include "platform/api/keyboard.h"
#include "platform/api/opener.h"
#include "platform/api/process.h"
#include "platform/api/script_host.h"
#include "platform/linux/desktop_entries.h"

#include <memory>

namespace orr::platform::linux_backend {

struct DesktopServices {
    std::unique_ptr<ProcessRunner> processes;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<KeyboardSynth> keyboard;
    std::unique_ptr<AccessibilityTrust> trust;
    std::unique_ptr<DesktopCatalog> catalog;
    std::unique_ptr<ScriptHost> scripts;
    std::unique_ptr<Opener> opener;
    std::unique_ptr<AppVersionSource> versions;
};

Result<std::unique_ptr<DesktopServices>> make_desktop_services(Runtime& runtime);

} // namespace orr::platform::linux_backend
