// The selected-text capture: the text the user has selected in the frontmost application.
//
// The capture reads the clipboard, makes the frontmost application copy its selection with a
// synthetic Cmd+C (the platform's copy chord), waits 250 ms on the clock, reads the clipboard
// again, puts back what it held before (on every path), and keeps the second reading only when it
// is new. It never fails; every fault ends in "".
//
// The copy goes by the front window's class: Cmd+C (Control+C here) in most applications,
// Shift added in terminal emulators, whose Control+C interrupts the program running in them, and
// no key at all in terminals that have no copy chord (xterm, rxvt, st): there the text the user
// selected is read from the primary selection and the clipboard is not touched.
//
// One capture runs at a time in the process (a mutex of its own, held across the whole capture,
// never the state lock), so two overlapping captures cannot leave the user's clipboard holding a
// selection. Blocking: run it on a task's worker, never on the GTK main thread. The clipboard
// calls are bounded by the clipboard service, so a hung clipboard owner cannot hold it up for
// long.
#pragma once

#include "core/clock.h"
#include "platform/api/accessibility_trust.h"
#include "platform/api/clipboard.h"
#include "platform/api/keyboard.h"
#include "platform/api/modifiers.h"

#include <chrono>
#include <string>

namespace orr::agent {

struct SelectionPorts {
    platform::Clipboard* clipboard = nullptr;
    platform::KeyboardSynth* keyboard = nullptr;
    platform::AccessibilityTrust* trust = nullptr;
    Clock* clock = nullptr;
};

inline constexpr std::chrono::milliseconds copy_settle_time { 250 };
inline constexpr size_t clipboard_preview_scalars = 40;

// The new selection, or "" when the clipboard is empty after the copy or holds what it held before.
std::string capture_selected_text(const SelectionPorts& ports);

enum class CopyRoute {
    copy_chord, // Cmd+C
    shifted_copy_chord, // Cmd+Shift+C
    primary_selection, // no key; the selection as it stands
};

// How the application of the front window (none: unknown) is made to give up its selection.
CopyRoute copy_route_for(const std::optional<platform::WindowClass>& front);

// Posts C (key code 8) with `mac_flags`, down then up without a pause, when the process is
// trusted.
void simulate_copy(const SelectionPorts& ports, uint64_t mac_flags = platform::mac_flags::command);

} // namespace orr::agent
