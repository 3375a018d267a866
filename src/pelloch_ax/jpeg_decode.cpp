/*
 * Decodes JPEG bytes in two steps over the same input: the header gives the size, which is checked
 * against the limits, and only then is the pixel buffer allocated and filled. A unique_ptr holds
 * the decompressor, so every return path destroys it.
 */
#include "pelloch_ax/jpeg_decode.h"

#include <turbojpeg.h>

#include <memory>
#include <string>

namespace orr::pelloch_ax {

namespace {

struct DecompressorDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Decompressor = std::unique_ptr<void, DecompressorDeleter>;

// Copies TurboJPEG's message into a string, so it outlives the decompressor that is destroyed on
// return.
std::string error_text(void* handle)
{
    const char* text = tjGetErrorStr2(handle);
    return text ? text : "unknown error";
}

} // namespace

Result<platform::RgbImage> decode_jpeg(std::string_view bytes)
{
    Decompressor handle(tjInitDecompress());
    if (!handle)
        return Error("JPEG decoding failed: no decompressor");
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    auto size = static_cast<unsigned long>(bytes.size());

    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colorspace) != 0)
        return Error("not a JPEG image: " + error_text(handle.get()));
    // Both limits are needed: 10000x6000 passes the side check but has 60 million pixels, while
    // 20000x10 has few pixels but too long a side.
    if (width <= 0 || height <= 0 || width > max_jpeg_side || height > max_jpeg_side
        || static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > max_jpeg_pixels)
        return Error("JPEG image too large: " + std::to_string(width) + "x" + std::to_string(height));

    platform::RgbImage image;
    image.width = width;
    image.height = height;
    // Three bytes per pixel and no row padding, matching TJPF_RGB and the pitch of 0 below; the
    // largest accepted image takes 150 million bytes.
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // At most 500 progressive scans: a crafted file with thousands of them costs minutes of CPU.
    if (tjDecompress2(handle.get(), data, size, image.pixels.data(), width, 0, height, TJPF_RGB, TJFLAG_LIMITSCANS)
        != 0) {
        // A warning (a truncated file, say) still leaves a decoded image behind, as image viewers show it.
        if (tjGetErrorCode(handle.get()) != TJERR_WARNING)
            return Error("JPEG decoding failed: " + error_text(handle.get()));
    }
    return image;
}

} // namespace orr::pelloch_ax
