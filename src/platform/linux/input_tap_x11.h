// The input tap on X11: the RECORD extension, listen-only, on two connections of its own (one to
// control the recording, one that receives the recorded events).
//
// Recorded are key presses and releases and button presses of every client. A key press becomes
// a key-down event with the key's macOS key code: the X keycode's XKB key name gives the W3C code
// ("AC01" is "KeyA"), which gives the code (mac_keys.h); a key without one gets
// unknown_mac_keycode. Modifier keys only change the flags word, which the tap keeps from the
// presses and releases it records, starting from the server's state when the tap was made.
// Button 1 is a left click and button 3 a right one; the middle button and the wheel (2, 4-7) are
// not clicks. Positions are converted to global points (geometry_x11.h).
//
// The tap never logs what it records.
#pragma once

#include "platform/api/input_tap.h"

#include <memory>
#include <optional>
#include <string_view>

namespace orr::platform::linux_backend {

// The W3C code of an XKB key name (the evdev names: "AC01", "RTRN", "LFSH", ...); none for a name
// the table does not know.
std::optional<std::string_view> w3c_code_of_xkb_name(std::string_view name);

// Fails ("the X server has no RECORD extension", or the display cannot be opened) when no tap can
// be made; the caller logs it.
std::unique_ptr<InputTapSource> make_input_tap_source();

} // namespace orr::platform::linux_backend
