// A browser's active page through AT-SPI: its document object, its address and title, and the
// text a reader would see.
//
// The document is the showing "document web" object of the browser's active window (the toolkit's
// own search first, a bounded walk where it has none). Firefox names the address in the document
// attribute "DocURL", Chromium and its family in "URI". The text is gathered from the document's
// descendants in document order: an object's own text, with the objects it embeds (links, and in
// Chromium every block) put in place of their marks; blocks end with a line feed; hidden objects
// are left out, those scrolled out of view are not (the page's text, not the part on screen).
// The walk stops at `max_scalars` characters or the deadline.
//
// Accessibility thread only; every read is bounded (atspi_bus.h).
#pragma once

#include "platform/linux/atspi_bus.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace orr::platform::linux_backend {

struct BrowserPage {
    std::optional<std::string> url;
    std::optional<std::string> title;
};

// The showing document of `pid`'s active window (the one named `window_title` when no window says
// it is active).
std::optional<AccessibleRef> active_document(AtspiBus& bus, int pid, const std::string& window_title);

BrowserPage read_page(AtspiBus& bus, const AccessibleRef& document);

std::string page_text(AtspiBus& bus, const AccessibleRef& document, std::size_t max_scalars,
    std::chrono::steady_clock::time_point deadline);

} // namespace orr::platform::linux_backend
