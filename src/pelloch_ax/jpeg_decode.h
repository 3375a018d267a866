// JPEG bytes to RGB pixels, with the image's size checked before anything is allocated for it.
//
// The bytes come from a web page, so nothing here may end the process or allocate what the
// header merely claims: TurboJPEG reports errors as values, and an image wider or taller than
// 16,384 pixels or larger than 50 megapixels is refused from its header alone. Safe from any
// thread (one decompressor per call).
#pragma once

#include "core/result.h"
#include "platform/api/text_recognition.h"

#include <cstddef>
#include <string_view>

namespace orr::pelloch_ax {

inline constexpr int max_jpeg_side = 16384;
inline constexpr std::size_t max_jpeg_pixels = 50'000'000;

// Errors: "not a JPEG image: …", "JPEG image too large: {w}x{h}", "JPEG decoding failed: …".
Result<platform::RgbImage> decode_jpeg(std::string_view bytes);

} // namespace orr::pelloch_ax
