// The text-recognition search with the real Tesseract engine, on images drawn at test time.
#include "platform/linux/text_recognition_tesseract.h"

#include "core/encoding.h"
#include "core/json.h"
#include "pelloch_ax/ocr_search.h"
#include "pelloch_ax/text.h"
#include "platform/fake/text_recognition_fake.h"
#include "text_image.h"

#include <gtest/gtest.h>

namespace orr::platform::linux_backend {
namespace {

using orr::testing::render_text_image;
using orr::testing::TextImage;

// Kept for the process's life, as in the product (the engines are never unloaded).
TextRecognizer& recognizer()
{
    static TextRecognizer* engine = make_tesseract_recognizer().release();
    return *engine;
}

json search(std::string_view target, const TextImage& image)
{
    return parse_json(pelloch_ax::find_ocr_element(&recognizer(), target, base64_encode(image.jpeg()))).value().value;
}

TEST(TesseractSearch, FindsTheExactLineAmongSimilarOnes)
{
    TextImage image = render_text_image(640, 400, { { "Save As", 60, 80, 22 }, { "Save", 60, 260, 22 } });
    const auto& save = image.placed[1];

    json answer = search("save", image);
    ASSERT_EQ(answer["found"], true) << answer.dump();
    EXPECT_EQ(answer["confidence"], 1.0);
    // The box of "Save", in fractions of the image with the origin at the top.
    EXPECT_NEAR(answer["y"].get<double>(), static_cast<double>(save.y) / image.height, 0.02);
    EXPECT_NEAR(answer["x"].get<double>(), static_cast<double>(save.x) / image.width, 0.02);
    EXPECT_NEAR(answer["h"].get<double>(), static_cast<double>(save.height) / image.height, 0.03);
    EXPECT_GT(answer["w"].get<double>(), 0.0);
}

// Two buttons side by side read as one line; each target is answered with its own words.
TEST(TesseractSearch, ControlsSideBySideEachGetTheirOwnBox)
{
    // Close enough for the recogniser to read "Export report Cancel" as one line.
    int export_width = render_text_image(640, 200, { { "Export report", 40, 80, 22 } }).placed[0].width;
    TextImage image = render_text_image(
        640, 200, { { "Export report", 40, 80, 22 }, { "Cancel", 40 + export_width + 24, 80, 22 } });
    platform::RgbImage rgb { image.width, image.height, image.rgb };
    auto lines = recognizer().recognize(rgb);
    ASSERT_TRUE(lines.is_ok());
    ASSERT_EQ(lines.value().size(), 1u) << "one line";
    const auto& cancel = image.placed[1];
    const auto& report = image.placed[0];
    {
        auto find = [&](std::string_view target) { return search(target, image); };
        json answer = find("Cancel");
        ASSERT_EQ(answer["found"], true) << answer.dump();
        double left = answer["x"].get<double>() * image.width;
        double right = left + answer["w"].get<double>() * image.width;
        EXPECT_NEAR(left, cancel.x, 8);
        EXPECT_LT(right, cancel.x + cancel.width + 8);

        answer = find("Export report");
        ASSERT_EQ(answer["found"], true) << answer.dump();
        left = answer["x"].get<double>() * image.width;
        right = left + answer["w"].get<double>() * image.width;
        EXPECT_NEAR(left, report.x, 8);
        EXPECT_LT(right, cancel.x) << "the box ends before Cancel";
    }
}

TEST(TesseractSearch, ABlankImageHasNoText)
{
    EXPECT_EQ(search("Save", render_text_image(320, 200, {})),
        json::parse(R"({"ok":true,"found":false,"reason":"no_text"})"));
}

TEST(TesseractRecognizer, LinesComeInReadingOrderWithLowerLeftBoxes)
{
    TextImage image
        = render_text_image(800, 300, { { "First line here", 40, 40, 24 }, { "Second line below", 40, 180, 24 } });
    platform::RgbImage rgb { image.width, image.height, image.rgb };
    auto lines = recognizer().recognize(rgb);
    ASSERT_TRUE(lines.is_ok());
    ASSERT_EQ(lines.value().size(), 2u);
    EXPECT_EQ(lines.value()[0].text, "First line here");
    EXPECT_EQ(lines.value()[1].text, "Second line below");
    // Measured from the bottom: the first line's box starts higher up.
    EXPECT_GT(lines.value()[0].y, lines.value()[1].y);
    const auto& first = image.placed[0];
    EXPECT_NEAR(lines.value()[0].y + lines.value()[0].height, 1.0 - static_cast<double>(first.y) / image.height, 0.02);
}

TEST(TesseractRecognizer, SharingTheLinesOutKeepsTheWholePageAnswer)
{
    // A screenshot large enough to be read line by line by several engines.
    TextImage image = orr::testing::render_application_screenshot(1568, 980);
    platform::RgbImage rgb { image.width, image.height, image.rgb };
    static TesseractRecognizer* whole = TesseractRecognizer::create(1).release();
    static TesseractRecognizer* shared = TesseractRecognizer::create(3).release();
    auto one = whole->recognize(rgb);
    auto several = shared->recognize(rgb);
    ASSERT_TRUE(one.is_ok());
    ASSERT_TRUE(several.is_ok());
    ASSERT_GT(one.value().size(), 40u);
    ASSERT_EQ(one.value().size(), several.value().size());
    std::size_t same_text = 0;
    for (std::size_t i = 0; i < one.value().size(); ++i) {
        const auto& a = one.value()[i];
        const auto& b = several.value()[i];
        EXPECT_DOUBLE_EQ(a.x, b.x) << i;
        EXPECT_DOUBLE_EQ(a.y, b.y) << i;
        EXPECT_DOUBLE_EQ(a.width, b.width) << i;
        EXPECT_DOUBLE_EQ(a.height, b.height) << i;
        same_text += pelloch_ax::normalized_label(a.text) == pelloch_ax::normalized_label(b.text) ? 1 : 0;
        // Read by itself, a line's words still lie where they are on the page.
        for (const auto* reading : { &a, &b }) {
            EXPECT_FALSE(reading->words.empty()) << i;
            for (const auto& word : reading->words) {
                EXPECT_GE(word.x, reading->x - 0.005) << i << " " << word.text;
                EXPECT_LE(word.x + word.width, reading->x + reading->width + 0.005) << i << " " << word.text;
                EXPECT_GE(word.y, reading->y - 0.01) << i << " " << word.text;
                EXPECT_LE(word.y + word.height, reading->y + reading->height + 0.01) << i << " " << word.text;
            }
        }
    }
    // A line read by itself may differ in a letter or two, never in many lines.
    EXPECT_GE(same_text, one.value().size() - 2);

    // And the searches over either reading answer alike.
    platform::fake::FakeTextRecognizer read_whole, read_shared;
    read_whole.answer(one.value());
    read_shared.answer(several.value());
    std::string jpeg = base64_encode(image.jpeg());
    for (const char* target : { "Save Changes", "Quarterly Reports", "Export", "due date", "Meeting Notes" }) {
        SCOPED_TRACE(target);
        std::string answer = pelloch_ax::find_ocr_element(&read_whole, target, jpeg);
        EXPECT_NE(answer.find("\"found\":true"), std::string::npos) << answer;
        // A word read in its line alone may be found a pixel wider or narrower.
        json whole_answer = parse_json(answer).value().value;
        json shared_answer = parse_json(pelloch_ax::find_ocr_element(&read_shared, target, jpeg)).value().value;
        EXPECT_EQ(whole_answer["confidence"], shared_answer["confidence"]);
        for (const char* side : { "x", "y", "w", "h" })
            EXPECT_NEAR(whole_answer[side].get<double>(), shared_answer[side].get<double>(), 0.002) << side;
    }
}

} // namespace
} // namespace orr::platform::linux_backend
