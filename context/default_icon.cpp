#include "context/default_icon.h"

#include <array>

namespace orr::context {

namespace {

constexpr size_t kIconBytes = kDefaultIconWidth * kDefaultIconHeight * 4;

// A dark disc with a light ring: the mark reads at tray size and on light or dark panels.
constexpr std::array<uint8_t, kIconBytes> make_icon()
{
    std::array<uint8_t, kIconBytes> pixels {};
    for (uint32_t y = 0; y < kDefaultIconHeight; ++y) {
        for (uint32_t x = 0; x < kDefaultIconWidth; ++x) {
            // Distances in half pixels from the centre, so the centre falls between pixels.
            int dx = static_cast<int>(2 * x + 1) - static_cast<int>(kDefaultIconWidth);
            int dy = static_cast<int>(2 * y + 1) - static_cast<int>(kDefaultIconHeight);
            int d2 = dx * dx + dy * dy;
            size_t at = (static_cast<size_t>(y) * kDefaultIconWidth + x) * 4;
            if (d2 > 30 * 30)
                continue;
            bool ring = d2 >= 12 * 12 && d2 <= 18 * 18;
            pixels[at + 0] = ring ? 0xfe : 0x2e;
            pixels[at + 1] = ring ? 0xfe : 0x2e;
            pixels[at + 2] = ring ? 0xfd : 0x2e;
            pixels[at + 3] = 0xff;
        }
    }
    return pixels;
}

constexpr std::array<uint8_t, kIconBytes> kIcon = make_icon();

} // namespace

std::span<const uint8_t, kDefaultIconWidth * kDefaultIconHeight * 4> default_icon_rgba()
{
    return kIcon;
}

} // namespace orr::context
