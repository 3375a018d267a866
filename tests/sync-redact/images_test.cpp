/*
 * Tests the replacement of inline Base64 images in JSON lines by references made from the digest
 * of the decoded bytes. Most tests run whole lines through extract_inline_images and compare the
 * rewritten text and the number of images taken out. The later ones call capture_image and the
 * media type check directly to pin the Base64, size and type rules. Expected references are built
 * here from the raw bytes with a separate encoder, so they do not depend on the code under test
 * for their Base64.
 */
#include "core/encoding.h"
#include "orrivale-sync/redact/images.h"
#include "orrivale-sync/redact/redact.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace orrivale_sync::redact;

namespace {

// Standard Base64 with padding, three bytes to four letters. The casts to unsigned char matter: a
// byte such as 0x89 could otherwise be negative and spill sign bits into the other positions.
std::string base64(const std::string& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Packs three bytes into 24 bits and cuts them into four groups of six: "Man" is 0x4D616E
        // and gives "TWFu".
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8)
            | static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One byte left over fills two letters, the second with four zero bits at its end: "a" gives
    // "YQ==".
    if (bytes.size() - i == 1) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (bytes.size() - i == 2) {
        // Two bytes left over fill three letters, the last with two zero bits at its end: "Ma"
        // gives "TWE=".
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Stand-ins for image files: the rules look at the Base64 text and its digest, not the format.
const std::string kImageBytes = std::string("\x89PNG\r\n\x1a\n", 8) + "first image";
// This is 20 bytes and the first image is 19, so the two samples end in one and two padding signs.
const std::string kOtherBytes = std::string("\x89PNG\r\n\x1a\n", 8) + "second image";
// Globals in one source file are initialised from top to bottom, so the byte strings must stay
// above the values computed from them.
const std::string kImage = base64(kImageBytes);
const std::string kOther = base64(kOtherBytes);
const std::string kRef = std::string(kImageReferencePrefix) + orr::sha256_hex(kImageBytes);
const std::string kOtherRef = std::string(kImageReferencePrefix) + orr::sha256_hex(kOtherBytes);
const std::string kOmitted(kImageOmitted);

// The payloads member counts the distinct images handed back, so it can be lower than the number
// of references in the text and is 0 where an image is merely omitted.
struct LineCase {
    std::string name;
    std::string input;
    std::string expected;
    size_t payloads;
};

// Each input is a separate call, so no images carry over from one case to the next.
void check(const std::vector<LineCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExtractedChunk out = extract_inline_images(c.input);
        EXPECT_EQ(out.text, c.expected);
        EXPECT_EQ(out.images.size(), c.payloads);
    }
}

} // namespace

// Covers strings that are data URLs as a whole, wherever they stand in the JSON value.
TEST(InlineImages, DataUrlRule)
{
    check({
        { "data URL member", "{\"b\":2, \"u\":\"data:image/png;base64," + kImage + "\"}\n",
            "{\"b\":2,\"u\":\"" + kRef + "\"}\n", 1 },
        { "upper-case header", "[\"DATA:IMAGE/PNG;BASE64," + kImage + "\"]", "[\"" + kRef + "\"]", 1 },
        { "top-level string", "\"data:image/webp;base64," + kImage + "\"", "\"" + kRef + "\"", 1 },
        { "parameter before the marker", "{\"u\":\"data:image/png;charset=x;base64," + kImage + "\"}",
            "{\"u\":\"" + kRef + "\"}", 1 },
        { "SVG is omitted", "{\"u\":\"data:image/svg+xml;base64," + kImage + "\"}", "{\"u\":\"" + kOmitted + "\"}", 0 },
        { "image/jpg is omitted", "{\"u\":\"data:image/jpg;base64," + kImage + "\"}", "{\"u\":\"" + kOmitted + "\"}",
            0 },
        { "without the marker the line stays as written", "{ \"u\" : \"data:image/png," + kImage + "\" }",
            "{ \"u\" : \"data:image/png," + kImage + "\" }", 0 },
        { "not at the start of the string", "{\"u\":\"see data:image/png;base64," + kImage + "\"}",
            "{\"u\":\"see data:image/png;base64," + kImage + "\"}", 0 },
        { "inside JSON text held in a string", "{\"u\":\"{\\\"x\\\":\\\"data:image/png;base64," + kImage + "\\\"}\"}",
            "{\"u\":\"{\\\"x\\\":\\\"data:image/png;base64," + kImage + "\\\"}\"}", 0 },
        { "text after the data", "{\"u\":\"data:image/png;base64," + kImage + " more\"}",
            "{\"u\":\"" + kOmitted + "\"}", 0 },
        { "line breaks in the data",
            "{\"u\":\"data:image/png;base64," + kImage.substr(0, 8) + "\\n" + kImage.substr(8) + "\"}",
            "{\"u\":\"" + kOmitted + "\"}", 0 },
        { "URL-safe letters", "{\"u\":\"data:image/png;base64,ab-_\"}", "{\"u\":\"" + kOmitted + "\"}", 0 },
        { "media type too short", "{\"u\":\"data:image;base64," + kImage + "\"}",
            "{\"u\":\"data:image;base64," + kImage + "\"}", 0 },
        { "escaped letters still form the header", "{\"u\":\"\\u0064ata:image/gif;base64," + kImage + "\"}",
            "{\"u\":\"" + kRef + "\"}", 1 },
    });
}

// Covers objects whose type marks them as an image, or as Base64 with an image media type, and
// whose data member holds the bare Base64.
TEST(InlineImages, ImageObjectRule)
{
    // A rewritten object comes out with its members sorted by name, so type moves behind data. The
    // media type is read from media_type or mimeType, but a media_type that is present and not a
    // string blocks the second name. An image with no usable type is omitted, while a Base64 PDF
    // is left alone. Data that is not a string stops the search there, even with a data URL inside
    // it.
    check({
        { "image with mimeType", "{\"type\":\"image\",\"mimeType\":\"image/png\",\"data\":\"" + kImage + "\"}",
            "{\"data\":\"" + kRef + "\",\"mimeType\":\"image/png\",\"type\":\"image\"}", 1 },
        { "base64 source inside an image item",
            "{\"type\":\"image\",\"source\":{\"type\":\"base64\",\"media_type\":\"IMAGE/PNG\",\"data\":\"" + kImage
                + "\"}}",
            "{\"source\":{\"data\":\"" + kRef
                + "\",\"media_type\":\"IMAGE/PNG\",\"type\":\"base64\"},\"type\":\"image\"}",
            1 },
        { "image without media type", "{\"type\":\"image\",\"data\":\"" + kImage + "\"}",
            "{\"data\":\"" + kOmitted + "\",\"type\":\"image\"}", 0 },
        { "base64 document stays",
            "{\"type\":\"base64\",\"media_type\":\"application/pdf\",\"data\":\"" + kImage + "\"}",
            "{\"type\":\"base64\",\"media_type\":\"application/pdf\",\"data\":\"" + kImage + "\"}", 0 },
        { "data holding a data URL",
            "{\"type\":\"image\",\"media_type\":\"image/png\",\"data\":\"data:image/png;base64," + kImage + "\"}",
            "{\"data\":\"" + kOmitted + "\",\"media_type\":\"image/png\",\"type\":\"image\"}", 0 },
        { "a non-string media_type does not fall back",
            "{\"type\":\"image\",\"media_type\":5,\"mimeType\":\"image/png\",\"data\":\"" + kImage + "\"}",
            "{\"data\":\"" + kOmitted + "\",\"media_type\":5,\"mimeType\":\"image/png\",\"type\":\"image\"}", 0 },
        { "non-string data is not visited",
            "{\"type\":\"image\",\"data\":{\"u\":\"data:image/png;base64," + kImage + "\"}}",
            "{\"type\":\"image\",\"data\":{\"u\":\"data:image/png;base64," + kImage + "\"}}", 0 },
        { "kind written in capitals", "{\"type\":\"IMAGE\",\"media_type\":\"image/avif\",\"data\":\"" + kImage + "\"}",
            "{\"data\":\"" + kRef + "\",\"media_type\":\"image/avif\",\"type\":\"IMAGE\"}", 1 },
    });
}

// One line carries three images, two of them equal, and is sent twice in one chunk. Six references
// appear in the text but only two payloads come back.
TEST(InlineImages, PayloadsAreDeduplicatedAndOrderedByMemberName)
{
    std::string line = "{\"z\":\"data:image/png;base64," + kImage + "\",\"a\":\"data:image/jpeg;base64," + kOther
        + "\",\"m\":[\"data:image/png;base64," + kImage + "\"]}\n";
    ExtractedChunk out = extract_inline_images(line + line);
    std::string rewritten = "{\"a\":\"" + kOtherRef + "\",\"m\":[\"" + kRef + "\"],\"z\":\"" + kRef + "\"}\n";
    EXPECT_EQ(out.text, rewritten + rewritten);
    ASSERT_EQ(out.images.size(), 2u);
    // The JPEG comes first although it stands second in the text: members are visited by name, so
    // "a" goes before "m" and "z".
    EXPECT_EQ(out.images[0], (TraceImagePayload { orr::sha256_hex(kOtherBytes), "image/jpeg", kOther }));
    EXPECT_EQ(out.images[1], (TraceImagePayload { orr::sha256_hex(kImageBytes), "image/png", kImage }));
    EXPECT_EQ(image_refs(out.images)[1], (TraceImageRef { orr::sha256_hex(kImageBytes), "image/png" }));

    // Each chunk is its own call: the image is listed again in the next one.
    EXPECT_EQ(extract_inline_images(line).images.size(), 2u);
}

// Checks that the text is handled line by line, and what happens to line ends, blank lines,
// nesting depth and numbers.
TEST(InlineImages, LinesAndTheirTerminators)
{
    std::string image = "{\"u\":\"data:image/png;base64," + kImage + "\"}";
    std::string rewritten = "{\"u\":\"" + kRef + "\"}";
    // The object itself is one level, so 126 arrays around it make 127 levels, the deepest that is
    // still parsed; the next string has one more.
    std::string deep127 = std::string(126, '[') + image + std::string(126, ']');
    std::string deep128 = std::string(127, '[') + image + std::string(127, ']');
    // Rewriting a line drops its carriage return and normalises numbers, so 1E2 becomes 100.0,
    // while lines without a replacement keep both. A line that is not valid JSON passes with its
    // image still inside, and this includes one nested too deeply or followed by extra text.
    check({
        { "empty text", "", "", 0 },
        { "CRLF is lost on rewrite", image + "\r\n", rewritten + "\n", 1 },
        { "CRLF is kept on pass-through", "{\"a\": 1}\r\n{\"b\":2}", "{\"a\": 1}\r\n{\"b\":2}", 0 },
        { "no line feed added to the last line", "x\n" + image, "x\n" + rewritten, 1 },
        { "not JSON: passes with its image", "note data:image/png;base64," + kImage + "\n",
            "note data:image/png;base64," + kImage + "\n", 0 },
        { "127 levels are parsed", deep127, std::string(126, '[') + rewritten + std::string(126, ']'), 1 },
        { "128 levels are not JSON", deep128, deep128, 0 },
        { "trailing text makes a line not JSON", image + " x", image + " x", 0 },
        { "blank line", "  \n" + image, "  \n" + rewritten, 1 },
        { "numbers are written back from their values",
            "{\"n\":1.50,\"e\":1E2,\"u\":\"data:image/png;base64," + kImage + "\"}",
            "{\"e\":100.0,\"n\":1.5,\"u\":\"" + kRef + "\"}", 1 },
    });
}

// Checks which Base64 texts are accepted, and that a refused one adds no payload.
TEST(InlineImages, StrictBase64)
{
    struct Case {
        std::string text;
        bool taken;
    };
    // The length must be a multiple of four, with padding only at the very end. The bits that
    // padding leaves over must be zero: in "AB==" the B stands for 000001 and only its top two
    // bits carry data, so the set low bit is refused. White space and the URL-safe letters are
    // refused as well.
    const std::vector<Case> cases = {
        { "", true },
        { "AA==", true },
        { "AAA=", true },
        { "AAAA", true },
        { "+/+/", true },
        { "AB==", false }, // spare bits set
        { "AAB=", false },
        { "A===", false },
        { "AA=A", false },
        { "AA", false },
        { "AA==AAAA", false },
        { "AA AA", false },
        { "AA\nA", false },
        { "-_AA", false },
        { "AAA", false },
        { "====", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both containers are new for each case, so a digest remembered from an earlier text
        // cannot change the payload count.
        std::vector<TraceImagePayload> payloads;
        ImageDigests digests;
        auto ref = capture_image("image/png", c.text, payloads, digests);
        EXPECT_EQ(ref.has_value(), c.taken);
        EXPECT_EQ(payloads.size(), c.taken ? 1u : 0u);
    }
    std::vector<TraceImagePayload> payloads;
    ImageDigests digests;
    // Empty text is valid and decodes to zero bytes, so it gives a reference to the digest of the
    // empty string and not a refusal.
    EXPECT_EQ(
        capture_image("image/png", "", payloads, digests), std::string(kImageReferencePrefix) + orr::sha256_hex(""));
}

// The limit applies to the decoded bytes and includes the limit itself. With twenty million as in
// the test name, both texts have 26,666,668 letters and differ only in padding, so the letter
// count alone could not tell them apart.
TEST(InlineImages, SizeLimitIsTwentyMillionBytes)
{
    std::string limit(kMaxImageBytes, '\x5a');
    std::string text = base64(limit);
    std::vector<TraceImagePayload> payloads;
    ImageDigests digests;
    EXPECT_EQ(capture_image("image/png", text, payloads, digests),
        std::string(kImageReferencePrefix) + orr::sha256_hex(limit));
    limit.push_back('\x5a');
    EXPECT_EQ(capture_image("image/png", base64(limit), payloads, digests), std::nullopt);
    // The refused image left the shared list as it was; the one entry is from the first call.
    EXPECT_EQ(payloads.size(), 1u);
}

// Types are compared without regard to case but otherwise exactly: a leading space, a parameter or
// the alias image/jpg is enough for a refusal.
TEST(InlineImages, MediaTypes)
{
    for (const char* type : { "image/png", "IMAGE/GIF", "image/jpeg", "image/webp", "image/Avif" })
        EXPECT_TRUE(supported_image_media_type(type)) << type;
    for (const char* type : { "", "image/jpg", "image/svg+xml", " image/png", "image/png;x=1", "image/tiff" })
        EXPECT_FALSE(supported_image_media_type(type)) << type;
}
