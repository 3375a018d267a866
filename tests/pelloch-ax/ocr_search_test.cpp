/*
 * Drives find_ocr_element with a fake recognizer, from refused images through scoring to the box
 * that is answered. The fake supplies the recognized lines, so the picture only has to decode;
 * what it shows does not matter. Line boxes are fractions of the image with y measured from the
 * bottom edge, while answers measure it from the top, so an expected y is 1 - y - h. Answers are
 * compared as whole fixed texts or as parsed JSON. The last tests call decode_jpeg directly for
 * its size limits and pixel layout.
 */
#include "pelloch_ax/ocr_search.h"

#include "core/encoding.h"
#include "core/json.h"
#include "jpeg_fixtures.h"
#include "pelloch_ax/answers.h"
#include "pelloch_ax/jpeg_decode.h"
#include "platform/fake/text_recognition_fake.h"

#include <gtest/gtest.h>

namespace orr::pelloch_ax {
namespace {

using platform::RecognizedLine;
using namespace testing;

// Each test gets a fresh fixture, so calls() counts that test's recognitions alone. The image is
// 64 wide and 48 high, unequal on purpose of the size check: swapped sides would show in
// last_size().
struct OcrSearchTest : ::testing::Test {
    platform::fake::FakeTextRecognizer recognizer;
    std::string image = base64_encode(solid_jpeg(64, 48));

    std::string find(std::string_view target, std::string_view base64)
    {
        return find_ocr_element(&recognizer, target, base64);
    }
    // The lines must reach the fake before the search starts, because the search asks for them
    // during the call.
    json found(std::string_view target, std::vector<RecognizedLine> lines)
    {
        recognizer.answer(std::move(lines));
        return parse_json(find(target, image)).value().value;
    }
};

// The words stay empty, so the answer can only carry the box of the whole line. Tests that need
// boxes for single words fill them in afterwards.
RecognizedLine line(const char* text, double x = 0.1, double y = 0.7, double w = 0.2, double h = 0.05)
{
    return RecognizedLine { text, x, y, w, h, {} };
}

TEST_F(OcrSearchTest, ImagesThatAreNotStrictBase64JpegAreRefused)
{
    std::string jpeg = solid_jpeg(8, 8);
    std::string encoded = base64_encode(jpeg);
    // Eight characters are two whole base64 groups, so both parts stay well formed and the line
    // break alone is the reason for refusal.
    std::string with_breaks = encoded.substr(0, 8) + "\n" + encoded.substr(8);
    // The first five cases break the strict base64 form: "-_-_" has a valid length and fails only
    // by its alphabet. The next ones decode to something that is no JPEG, or to nothing. The last
    // two have a proper header whose stated size is over the limit, 16385 by a single pixel.
    const struct {
        const char* name;
        std::string base64;
    } cases[] = {
        { "data URL prefix", "data:image/jpeg;base64," + encoded },
        { "line break", with_breaks },
        { "trailing space", encoded + " " },
        { "missing padding", encoded.substr(0, encoded.size() - 1) },
        { "URL-safe alphabet", std::string("-_-_") },
        { "PNG bytes", base64_encode(tiny_png()) },
        { "text bytes", base64_encode("not an image at all") },
        { "empty", "" },
        { "JPEG header claiming 60000 x 60000", base64_encode(header_only_jpeg(60000, 60000)) },
        { "JPEG wider than 16384", base64_encode(header_only_jpeg(16385, 8)) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find("Save", c.base64), answer::decode_failed);
    }
    // Checked once after the loop, this covers all ten cases: none of them got as far as the
    // recognizer.
    EXPECT_EQ(recognizer.calls(), 0);
}

TEST_F(OcrSearchTest, AnEmptyTargetIsAnsweredBeforeTheImageIsLookedAt)
{
    // Both images in this test would be refused on their own, so this answer shows that the target
    // is checked first. A lone dash counts as empty too, since no token is left of it.
    EXPECT_EQ(find("", "data:!!"), answer::empty_target);
    EXPECT_EQ(find("—", base64_encode(tiny_png())), answer::empty_target);
    EXPECT_EQ(recognizer.calls(), 0);
}

TEST_F(OcrSearchTest, RecognitionFailuresAndEmptyResults)
{
    recognizer.fail("engine broke");
    EXPECT_EQ(find("Save", image), answer::ocr_failed);
    // Setting an answer, even one without lines, ends the failure set above. A successful
    // recognition without lines is a different result from a failed one.
    recognizer.answer({});
    EXPECT_EQ(find("Save", image), answer::no_text);
    EXPECT_EQ(recognizer.last_size(), std::make_pair(64, 48));
    // A missing recognizer is answered like a broken engine, so callers may pass null where no
    // recognition is available.
    EXPECT_EQ(find_ocr_element(nullptr, "Save", image), answer::ocr_failed);
}

// "Save" scores 2.0 as an exact match, and "Save As" scores 1.4: the full share of 1 plus 0.4 for
// containing the target. Trying both orders shows that the score decides and not the position.
TEST_F(OcrSearchTest, TheExactLineWinsOverAContainingOneInEitherOrder)
{
    for (bool save_first : { true, false }) {
        SCOPED_TRACE(save_first);
        RecognizedLine save = line("Save", 0.1, 0.8, 0.1, 0.04);
        RecognizedLine save_as = line("Save As", 0.5, 0.3, 0.2, 0.04);
        json answer = found("save", save_first ? std::vector { save, save_as } : std::vector { save_as, save });
        EXPECT_EQ(answer["found"], true);
        EXPECT_EQ(answer["confidence"], 1.0);
        EXPECT_DOUBLE_EQ(answer["x"].get<double>(), 0.1);
        // The box's upper edge lies at 0.8 + 0.04 = 0.84 from the bottom, which is 0.16 from the
        // top.
        EXPECT_DOUBLE_EQ(answer["y"].get<double>(), 1.0 - 0.8 - 0.04);
    }
}

TEST_F(OcrSearchTest, ScoringTable)
{
    struct Case {
        const char* name;
        const char* target;
        std::vector<RecognizedLine> lines;
        std::optional<double> x; // none: not found
    };
    // A winner needs at least 0.5 and, below 1.5, a lead of 0.15. "Save As" gets 2/3 + 0.4 = 1.07
    // for "Save as PDF" and "PDF" gets 1/3 + 0.4 = 0.73, so the first one wins. Two exact lines at
    // 2.0 need no lead, but two at 1.4 do and cancel each other out.
    const Case cases[] = {
        { "two exact lines: the earlier one", "Export", { line("Export", 0.1), line("Export", 0.6) }, 0.1 },
        { "no core tokens, exact", "click the button", { line("Click the button", 0.3) }, 0.3 },
        { "no core tokens, containment alone", "click the button", { line("Click the button below") }, std::nullopt },
        { "punctuation lines are skipped", "Export", { line("—"), line("..."), line("Export", 0.4) }, 0.4 },
        { "only punctuation", "Export", { line("—"), line("•") }, std::nullopt },
        { "share and containment ahead by the margin", "Save as PDF", { line("Save As", 0.2), line("PDF") }, 0.2 },
        { "no role bonus: 1.4 against 1.4", "save", { line("Save As"), line("Save all") }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json answer = found(c.target, c.lines);
        if (c.x) {
            EXPECT_EQ(answer["found"], true);
            EXPECT_DOUBLE_EQ(answer["x"].get<double>(), *c.x);
        } else {
            // This holds for the case with only punctuation as well: lines were recognized, so the
            // answer is low_confidence and not no_text.
            EXPECT_EQ(answer, json::parse(answer::low_confidence));
        }
    }
}

TEST_F(OcrSearchTest, TheBoxIsTurnedToATopLeftOrigin)
{
    json answer = found("Export", { line("Export", 0.1, 0.7, 0.2, 0.05) });
    // The seven fields are ok, found, confidence, x, y, w and h. The count makes the test fail if
    // another one is added.
    EXPECT_EQ(answer.size(), 7u);
    EXPECT_EQ(answer["ok"], true);
    EXPECT_DOUBLE_EQ(answer["x"].get<double>(), 0.1);
    EXPECT_NEAR(answer["y"].get<double>(), 0.25, 1e-12);
    EXPECT_DOUBLE_EQ(answer["w"].get<double>(), 0.2);
    EXPECT_DOUBLE_EQ(answer["h"].get<double>(), 0.05);
}

// Text recognition may read two controls side by side as one line: each target gets the box of
// its own words, not the line's (whose centre can lie in the other control).
TEST_F(OcrSearchTest, ATargetInALineOfSeveralControlsGetsItsOwnWordsBox)
{
    // The joined line spans x from 0.1 to 0.7, so its centre at 0.4 lies in "report". A click
    // there would miss "Cancel", which starts at 0.55.
    RecognizedLine joined = line("Export report Cancel", 0.1, 0.5, 0.6, 0.05);
    joined.words = { { "Export", 0.1, 0.5, 0.15, 0.05 }, { "report", 0.27, 0.5, 0.15, 0.05 },
        { "Cancel", 0.55, 0.51, 0.15, 0.04 } };
    struct Case {
        const char* target;
        double x, w, y, h;
    };
    // A box over several words runs from the first left edge to the last right edge: "Export
    // report" ends at 0.27 + 0.15 = 0.42, which makes it 0.32 wide, gap included. For "export the
    // report" the stop word prevents containment, so "Export report" and the whole line both score
    // a share of 1, and the shorter run wins.
    const Case cases[] = {
        { "Cancel", 0.55, 0.15, 1.0 - 0.51 - 0.04, 0.04 },
        { "Export report", 0.1, 0.42 - 0.1, 1.0 - 0.5 - 0.05, 0.05 },
        { "export the report", 0.1, 0.42 - 0.1, 1.0 - 0.5 - 0.05, 0.05 }, // the fewest words that score best
        { "Export report Cancel", 0.1, 0.6, 1.0 - 0.5 - 0.05, 0.05 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // "Settings" comes first and matches nothing, so the box has to come from the line that
        // won and not from the first one.
        json answer = found(c.target, { line("Settings", 0.1, 0.9), joined });
        ASSERT_EQ(answer["found"], true) << answer.dump();
        EXPECT_NEAR(answer["x"].get<double>(), c.x, 1e-9);
        EXPECT_NEAR(answer["w"].get<double>(), c.w, 1e-9);
        EXPECT_NEAR(answer["y"].get<double>(), c.y, 1e-9);
        EXPECT_NEAR(answer["h"].get<double>(), c.h, 1e-9);
    }
}

// The fixture has no pixel data behind its header, so the stated width and height are all the
// decoder has for its refusal.
TEST(DecodeJpeg, RefusesOversizedImagesFromTheHeaderAlone)
{
    auto huge = decode_jpeg(header_only_jpeg(60000, 60000));
    ASSERT_TRUE(huge.is_error());
    EXPECT_EQ(huge.error().message(), "JPEG image too large: 60000x60000");
    // 10000 x 6000 is 60 megapixels: within the side limit, over the pixel count.
    EXPECT_EQ(decode_jpeg(header_only_jpeg(10000, 6000)).error().message(), "JPEG image too large: 10000x6000");
}

TEST(DecodeJpeg, DecodesToRgbRows)
{
    // The three channels differ, so a swapped channel order fails below. A row of 33 pixels takes
    // 99 bytes, so rows padded to a multiple of four would change the total size.
    auto image = decode_jpeg(solid_jpeg(33, 17, 0x204080));
    ASSERT_TRUE(image.is_ok());
    EXPECT_EQ(image.value().width, 33);
    EXPECT_EQ(image.value().height, 17);
    ASSERT_EQ(image.value().pixels.size(), 33u * 17u * 3u);
    // JPEG is lossy, so even a solid colour may come back a few steps off.
    EXPECT_NEAR(image.value().pixels[0], 0x20, 3);
    EXPECT_NEAR(image.value().pixels[1], 0x40, 3);
    EXPECT_NEAR(image.value().pixels[2], 0x80, 3);
}

TEST(DecodeJpeg, AFileCutOffBeforeItsPixelsStillDecodes)
{
    // Like an image viewer, the decoder fills what is missing; the size comes from the header.
    auto result = decode_jpeg(header_only_jpeg(64, 64));
    ASSERT_TRUE(result.is_ok()) << result.error().message();
    EXPECT_EQ(result.value().pixels.size(), 64u * 64u * 3u);
}

} // namespace
} // namespace orr::pelloch_ax
