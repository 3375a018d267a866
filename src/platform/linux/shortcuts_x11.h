// The global-shortcut service on X11: passive key grabs on the root window.
//
// Each combination is grabbed four times, bare and with Caps Lock, Num Lock and both, so that
// the lock keys never break it. Super and Alt are the ModN that hold Super_L and Alt_L in the
// server's modifier mapping (Mod4 and Mod1 on usual keymaps). A key name goes to its X keysym
// and from there to the key that carries it in the current layout.
//
// The service owns an XCB connection of its own and a thread that reads its events; checked
// grabs report a refusal (BadAccess: another client holds the combination) to the registering
// caller, without touching Xlib's process-wide error handler that GDK owns. Presses and releases
// are handed to the main thread through `post_main`; the auto-repeat of a held key gives no
// further press.
#pragma once

#include "platform/api/shortcuts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace orr::platform::linux_backend {

using MainPoster = std::function<void(std::function<void()>)>;

// Fails when no X display can be reached.
Result<std::unique_ptr<ShortcutService>> make_shortcut_service(MainPoster post_main);

// The X keysym for a key name of the service (none for a name it does not know).
std::optional<uint32_t> keysym_for_key_code(std::string_view code);

} // namespace orr::platform::linux_backend
