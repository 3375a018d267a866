// The X11 CLIPBOARD selection as the agent's clipboard service.
//
// The service owns an XCB connection, a hidden InputOnly window and a thread that serves them,
// independent of the GTK main loop (which other agent commands may keep busy). Calls from any
// thread are queued to that thread and answered there one at a time; each is bounded (about a
// second for a read or a write), so a selection owner that never answers costs a caller that
// long and no more.
//
// Reading asks the owner for UTF8_STRING, then for STRING (Latin-1, turned into UTF-8); large
// answers come in INCR steps, up to the size cap. Writing takes the selection and serves TARGETS,
// TIMESTAMP, UTF8_STRING, STRING and TEXT until another client takes it; while the service owns
// the selection, reads answer from its own copy. save() keeps every target of a clipboard that
// offers more than text (an image, a file list, rich text), within the cap, and restore() serves
// them all back; large transfers to other clients go in INCR steps too.
#pragma once

#include "core/result.h"
#include "platform/api/clipboard.h"

#include <chrono>
#include <cstddef>
#include <memory>

namespace orr::platform::linux_backend {

struct X11ClipboardLimits {
    // How long one read, save, write or restore may take.
    std::chrono::milliseconds operation_timeout { 1000 };
    // The most data kept from, or held for, the clipboard.
    std::size_t max_bytes = 32u * 1024 * 1024;
};

// Fails when no X display can be reached.
Result<std::unique_ptr<Clipboard>> make_x11_clipboard(X11ClipboardLimits limits = {});

} // namespace orr::platform::linux_backend
