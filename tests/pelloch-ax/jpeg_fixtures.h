// JPEG bytes made at test time with TurboJPEG.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orr::pelloch_ax::testing {

// A JPEG of `width` x `height` RGB pixels, every pixel `rgb`.
inline std::string solid_jpeg(int width, int height, std::uint32_t rgb = 0xFFFFFF)
{
    // The cast comes first so the product is computed in size_t and not in int. A 16 x 16 image
    // takes 768 bytes.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        // The color is packed as 0xRRGGBB and each cast keeps the low eight bits: 0x123456 gives
        // 0x12, 0x34 and 0x56.
        pixels[i] = static_cast<unsigned char>(rgb >> 16);
        pixels[i + 1] = static_cast<unsigned char>(rgb >> 8);
        pixels[i + 2] = static_cast<unsigned char>(rgb);
    }
    tjhandle handle = tjInitCompress();
    // A null pointer and a zero size let TurboJPEG allocate the output itself, which is why it is
    // given back with tjFree.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The 0 after the width is the pitch and means rows without padding, which is how the pixels
    // were filled in.
    int rc = tjCompress2(handle, pixels.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
    // Copied before the buffer is freed; a failure becomes an empty string, so the cleanup runs
    // before the throw.
    std::string bytes = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : std::string();
    tjFree(out);
    tjDestroy(handle);
    if (bytes.empty())
        throw std::runtime_error("tjCompress2 failed");
    return bytes;
}

// The headers of a real JPEG claiming `width` x `height`, cut off right after the start-of-scan
// header: no pixel data at all.
inline std::string header_only_jpeg(int width, int height)
{
    std::string bytes = solid_jpeg(16, 16);
    // The length 2 is given explicitly so that the search uses exactly the two marker bytes.
    std::size_t frame = bytes.find("\xFF\xC0", 0, 2);
    std::size_t scan = bytes.find("\xFF\xDA", 0, 2);
    if (frame == std::string::npos || scan == std::string::npos)
        throw std::runtime_error("unexpected JPEG layout");
    // SOF0: marker, length (2), precision (1), height (2), width (2).
    bytes[frame + 5] = static_cast<char>(height >> 8);
    bytes[frame + 6] = static_cast<char>(height & 0xFF);
    // Both sizes are stored high byte first in 16 bits: 1000 is 0x03E8 and is written as 0x03,
    // 0xE8. A value above 65535 would lose its upper bits.
    bytes[frame + 7] = static_cast<char>(width >> 8);
    bytes[frame + 8] = static_cast<char>(width & 0xFF);
    std::size_t scan_length
        = (static_cast<unsigned char>(bytes[scan + 2]) << 8) | static_cast<unsigned char>(bytes[scan + 3]);
    // The length counts its own two bytes but not the marker, hence the extra 2. A three-component
    // scan header has length 12, so 14 bytes are kept from the marker on.
    return bytes.substr(0, scan + 2 + scan_length);
}

// A valid 1 x 1 PNG.
inline std::string tiny_png()
{
    static const unsigned char png[] = {
        0x89,
        0x50,
        0x4E,
        0x47,
        0x0D,
        0x0A,
        0x1A,
        0x0A,
        0x00,
        0x00,
        0x00,
        0x0D,
        0x49,
        0x48,
        0x44,
        0x52,
        0x00,
        0x00,
        0x00,
        0x01,
        0x00,
        0x00,
        0x00,
        0x01,
        0x08,
        0x06,
        0x00,
        0x00,
        0x00,
        0x1F,
        0x15,
        0xC4,
        0x89,
        0x00,
        0x00,
        0x00,
        0x0D,
        0x49,
        0x44,
        0x41,
        0x54,
        0x78,
        0x9C,
        0x63,
        0xF8,
        0xFF,
        0xFF,
        0x3F,
        0x00,
        0x05,
        0xFE,
        0x02,
        0xFE,
        0xA7,
        0x35,
        0x81,
        0x84,
        0x00,
        0x00,
        0x00,
        0x00,
        0x49,
        0x45,
        0x4E,
        0x44,
        0xAE,
        0x42,
        0x60,
        0x82,
    };
    // The size is passed because the data contains zero bytes, at which a plain C string would
    // end.
    return std::string(reinterpret_cast<const char*>(png), sizeof(png));
}

} // namespace orr::pelloch_ax::testing
