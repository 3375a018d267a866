// Images with text drawn at test time (cairo and pango with a Debian font), for text recognition.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orr::testing {

struct TextItem {
    std::string text;
    int x = 0;
    int y = 0;
    double size = 16; // pixels
    bool bold = false;
};

// Where a text landed: its logical box in pixels, top-left origin.
struct PlacedText {
    std::string text;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct TextImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // rows top to bottom
    std::vector<PlacedText> placed;

    std::string jpeg(int quality = 90) const;
};

// Dark text on white, in "DejaVu Sans".
TextImage render_text_image(int width, int height, const std::vector<TextItem>& items);

// A desktop application's window filling the image: a menu bar, a toolbar of buttons, a sidebar
// list, a form and paragraphs of text; about 80 lines, sized like a screenshot of a 1440-point
// display. The same scene every time.
TextImage render_application_screenshot(int width, int height);

} // namespace orr::testing
