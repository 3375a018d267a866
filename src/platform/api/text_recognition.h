// Text recognition in a decoded image.
//
// One recogniser serves the text-recognition search. It is slow (hundreds of milliseconds on a
// screenshot) and is called from a worker thread, never from the GTK main thread; a back-end may
// serialise calls. Lines come in reading order, each with the top reading and its box, and the
// words it is made of, each with its own box (a line may join neighbouring controls: "Export
// report Cancel").
#pragma once

#include "core/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orr::platform {

// 8-bit RGB pixels, rows top to bottom, no padding between rows.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

struct RecognizedWord {
    std::string text;
    // As the line's box.
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct RecognizedLine {
    std::string text;
    // The line's box as fractions of the image (0 to 1), origin at the image's lower-left corner.
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    // In reading order; empty when the recogniser gives no words.
    std::vector<RecognizedWord> words;
};

class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    virtual Result<std::vector<RecognizedLine>> recognize(const RgbImage& image) = 0;
};

} // namespace orr::platform
