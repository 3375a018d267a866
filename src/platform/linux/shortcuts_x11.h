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
// further press. A press gives up the keyboard grab that the server starts with it, so that keys
// synthesised while the combination is held reach the focused window; the event thread then
// watches the key's state to report its release.
//
// A reply awaited on the caller's thread (register, unregister) makes XCB read whatever else the
// server sent, key events included, into its queue, where the event thread sleeping on the
// socket would not see them; so each of those calls wakes the event thread to drain the queue.
#pragma once

#include "platform/api/shortcuts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace orr::platform::linux_backend {

using MainPoster = std::function<void(std::function<void()>)>;

// Runs on the event thread each time it has taken every event XCB had and is about to sleep.
using BeforeWait = std::function<void()>;

// Fails when no X display can be reached. `before_wait` is for tests that need to act in the
// moment between the event thread's last look at the queue and its sleep.
Result<std::unique_ptr<ShortcutService>> make_shortcut_service(MainPoster post_main, BeforeWait before_wait = {});

// The X keysym for a key name of the service (none for a name it does not know).
std::optional<uint32_t> keysym_for_key_code(std::string_view code);

} // namespace orr::platform::linux_backend
