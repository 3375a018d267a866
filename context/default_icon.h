// The default window icon, also used by the tray: 32 x 32 pixels of raw RGBA, 8 bits a channel,
// rows top to bottom (4,096 bytes), generated at compile time.
#pragma once

#include <cstdint>
#include <span>

namespace orr::context {

inline constexpr uint32_t kDefaultIconWidth = 32;
inline constexpr uint32_t kDefaultIconHeight = 32;

std::span<const uint8_t, kDefaultIconWidth * kDefaultIconHeight * 4> default_icon_rgba();

} // namespace orr::context
