// PNG encoding and decoding of opaque pictures, over libpng.
//
// Pictures are written as 8-bit RGB without alpha, with fast compression: screenshots are
// encoded while a summon waits for them, and a slower level buys little on screen content.
// Reading accepts any PNG and gives the opaque picture (alpha dropped). Pure functions; safe from
// any thread.
#pragma once

#include "core/result.h"
#include "platform/api/screen.h"

#include <string>
#include <string_view>

namespace orr::platform::linux_backend {

Result<std::string> encode_png(const Image& image);
// Errors: "not a PNG file" or libpng's own message.
Result<Image> decode_png(std::string_view bytes);

} // namespace orr::platform::linux_backend
