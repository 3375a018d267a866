// The bridge script that every window's top frame runs at document start (bridge_script.js).
//
// It defines the frozen `window.__ORRIVALE_IPC__`: `invoke(cmd, args)` (a promise of the reply;
// a rejection is the plain message text), `listen(event, handler, target?)` (a promise of the
// unlisten function), `emit`, `emitTo`, the frozen `platform` record, `windowLabel` and
// `isDesktopShell`. The per-launch secret is closed over, never a readable global.
#pragma once

#include <string>
#include <string_view>

namespace orr {

// The message handler name the script posts to (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view kBridgeHandlerName = "orrivale_ipc";

// `secret` must be hex digits; the label and platform are JSON-encoded into the script.
std::string bridge_script(std::string_view secret, std::string_view window_label, std::string_view platform);

// "linux" or "macos", as the platform record names the running system.
std::string_view platform_name();

} // namespace orr
