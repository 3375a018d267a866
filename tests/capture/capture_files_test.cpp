// The screenshot files on Linux: where they live, how they are created, and the PNG and
// shrinking work behind them. Needs no display.
#include "agent/screen_capture.h"
#include "core/encoding.h"
#include "platform/fake/screen_fake.h"
#include "platform/linux/capture_files_posix.h"
#include "platform/linux/image_shrink.h"
#include "platform/linux/png_codec.h"

#include "largest_allocation.h"
#include "test_scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

using namespace orr;
using namespace orr::platform;
using namespace orr::platform::linux_backend;
namespace fs = std::filesystem;

namespace {

// Uses lstat so that a symbolic link is judged itself and not by its target. The mask drops the
// file type but keeps the setuid, setgid and sticky bits, so a stray one would fail a comparison
// with 0600. If the call fails, the zeroed struct gives mode 0.
mode_t mode_of(const fs::path& path)
{
    struct stat info { };
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A picture whose every pixel is different, so a round trip that mixes anything up shows.
Image pattern(uint32_t width, uint32_t height)
{
    Image image(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = image.row(y) + x * 4;
            // Distinct for sides up to 256: 7 and 3 are odd, so neither product repeats within a
            // byte. The second byte settles the row and the first then settles the column. Pixel
            // (2, 1), for example, gets 15, 3, 3.
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(y * 3);
            p[2] = uint8_t(x ^ y);
            // The decoder fills the fourth byte with 0xff, so the same value here lets a round
            // trip be compared as a whole buffer.
            p[3] = 0xff;
        }
    return image;
}

ImageRef picture(Image image)
{
    return std::make_shared<const Image>(std::move(image));
}

// Colours are given in memory order: blue, green, red. The shared picture from the fake is copied,
// so the caller owns the result and may change it.
Image solid(uint32_t width, uint32_t height, uint8_t b, uint8_t g, uint8_t r)
{
    return *fake::solid_image(width, height, b, g, r);
}

// Gives an empty string when the file cannot be opened, so a vanished file fails a comparison with
// its expected text.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Sets a variable for one scope, or removes it when given nullopt, and puts the earlier state back
// at the end. The environment belongs to the whole process, so no other thread should be using it
// meanwhile. The name is kept as a pointer and must outlive the object; the callers pass literals.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value)
        : m_name(name)
    {
        // Copied into a string, because the pointer from getenv may stop being valid once setenv
        // changes the variable.
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? (void)::setenv(name, value->c_str(), 1) : (void)::unsetenv(name);
    }
    ~ScopedEnv() { m_old ? (void)::setenv(m_name, m_old->c_str(), 1) : (void)::unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(CaptureDirectory, TheRuntimeDirectoryElseTheCacheFolder)
{
    struct Case {
        const char* name;
        std::optional<std::string> runtime, cache, home;
        std::string expected;
    };
    const Case cases[] = {
        { "the session's runtime directory", "/run/user/1000", "/c", "/h", "/run/user/1000/orrivale" },
        { "no runtime directory: the cache folder", std::nullopt, "/c", "/h", "/c/com.orrivale.app/private" },
        { "a relative runtime directory is not trusted", "run", "/c", "/h", "/c/com.orrivale.app/private" },
        { "no cache folder set: the default one in the home folder", std::nullopt, std::nullopt, "/h",
            "/h/.cache/com.orrivale.app/private" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three variables are fixed in each round, so the result cannot depend on the session
        // that runs the tests.
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime), cache("XDG_CACHE_HOME", c.cache), home("HOME", c.home);
        EXPECT_EQ(private_capture_directory(), c.expected);
    }
}

// Nothing here creates the directory beforehand, so new_path has to. Its mode is read before a
// file is written, which shows that it is private from the start.
TEST(CaptureFilesPosix, TheDirectoryAndEachFileAreThisUsersAloneAndEveryNameIsNew)
{
    fs::path dir = orr::testing::fresh_scratch("modes") / "runtime" / "orrivale";
    // A strict umask such as 077 would turn a carelessly requested 0777 into 0700 and hide the
    // mistake. With 0, the modes seen are the ones requested.
    mode_t old_mask = ::umask(0); // the modes must not depend on the caller's umask
    auto files = make_capture_files(dir.string());
    auto first = files->new_path("orrivale_cap");
    auto second = files->new_path("orrivale_cap");
    ASSERT_TRUE(first.is_ok() && second.is_ok());
    EXPECT_NE(first.value(), second.value());
    EXPECT_EQ(fs::path(first.value()).parent_path(), dir);
    EXPECT_TRUE(fs::path(first.value()).filename().string().starts_with("orrivale_cap."));
    EXPECT_EQ(mode_of(dir), 0700u);

    ASSERT_TRUE(files->write_png(first.value(), picture(pattern(3, 2))).is_ok());
    ::umask(old_mask);
    EXPECT_EQ(mode_of(first.value()), 0600u);
    EXPECT_TRUE(files->exists(first.value()));
    files->remove(first.value());
    EXPECT_FALSE(files->exists(first.value()));
    EXPECT_FALSE(files->exists(second.value())) << "new_path creates nothing";
}

// A directory that already exists is not simply accepted: 0755 becomes 0700 on the first new_path.
// A link is refused even though it leads to an ordinary directory, because following it would put
// screenshots somewhere else.
TEST(CaptureFilesPosix, ALooseDirectoryOfOursIsTightenedAndALinkIsRefused)
{
    fs::path root = orr::testing::fresh_scratch("directory");
    fs::path loose = root / "loose";
    fs::create_directories(loose);
    fs::permissions(loose, fs::perms(0755));
    ASSERT_TRUE(make_capture_files(loose.string())->new_path("x").is_ok());
    EXPECT_EQ(mode_of(loose), 0700u);

    fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, root / "link");
    auto refused = make_capture_files((root / "link").string())->new_path("x");
    EXPECT_TRUE(refused.is_error());
}

TEST(CaptureFilesPosix, AFileOrLinkAlreadyAtThePathIsNeverWrittenThrough)
{
    fs::path dir = orr::testing::fresh_scratch("planted") / "orrivale";
    auto files = make_capture_files(dir.string());
    fs::path victim = dir.parent_path() / "victim";
    std::ofstream(victim) << "keep me";

    auto linked = files->new_path("orrivale_cap");
    ASSERT_TRUE(linked.is_ok());
    // Stands in for something appearing at the path after the name was handed out and before the
    // file is written. The write must create the file itself or fail.
    fs::create_symlink(victim, linked.value());
    auto through_link = files->write_png(linked.value(), picture(pattern(4, 4)));
    ASSERT_TRUE(through_link.is_error());
    // The standard Linux answer, EEXIST, of a create that insists on a new file. It applies to the
    // link as such, so its target is not opened.
    EXPECT_EQ(through_link.error().message(), "File exists (os error 17)");
    EXPECT_EQ(read_file(victim), "keep me");

    auto occupied = files->new_path("orrivale_cap");
    ASSERT_TRUE(occupied.is_ok());
    // The same refusal for an ordinary file: an existing one is neither truncated nor replaced.
    std::ofstream(occupied.value()) << "someone else's";
    EXPECT_TRUE(files->write_png(occupied.value(), picture(pattern(4, 4))).is_error());
    EXPECT_EQ(read_file(occupied.value()), "someone else's");
}

TEST(CaptureFilesPosix, AWholeCaptureUsesOnlyPrivateUniqueFilesAndRemovesThem)
{
    // Records each file as it is written, to look at it before the capture removes it.
    class Watching final : public CaptureFiles {
    public:
        explicit Watching(std::unique_ptr<CaptureFiles> inner)
            : m_inner(std::move(inner))
        {
        }
        Result<std::string> new_path(std::string_view stem) override { return m_inner->new_path(stem); }
        Result<void> write_png(const std::string& path, ImageRef image) override
        {
            // The result is held back while the mode is noted, because the capture removes the
            // file soon after and there would be nothing left to look at.
            auto written = m_inner->write_png(path, image);
            seen[path] = mode_of(path);
            return written;
        }
        void shrink(const std::string& full, uint32_t limit, const std::string& scaled) override
        {
            // A shrink reports no result, so its success is judged by whether the scaled file
            // exists. Without that check, mode_of would fail the test for a picture that needed no
            // copy.
            m_inner->shrink(full, limit, scaled);
            if (m_inner->exists(scaled))
                seen[scaled] = mode_of(scaled);
        }
        bool exists(const std::string& path) override { return m_inner->exists(path); }
        Result<std::string> read(const std::string& path) override { return m_inner->read(path); }
        void remove(const std::string& path) override { m_inner->remove(path); }
        // Maps each path to the mode the file had when written. Being keyed by path, it would also
        // fall short of two entries if both files shared a name.
        std::map<std::string, mode_t> seen;

    private:
        std::unique_ptr<CaptureFiles> m_inner;
    };

    fs::path dir = orr::testing::fresh_scratch("whole") / "orrivale";
    Watching files(make_capture_files(dir.string()));
    fake::FakeScreenSource screen;
    screen.set_main_display(1);
    // Larger than the 1280 limit, so the capture has to go through the shrinking step: 1920
    // becomes 1280, two thirds, and 1080 becomes 720.
    screen.set_display_image(1, fake::solid_image(1920, 1080, 10, 20, 30));
    agent::AgentFlags flags;
    agent::Screenshot shot = agent::capture_screenshot({ screen, files, flags });

    ASSERT_EQ(shot.status, "captured");
    ASSERT_EQ(files.seen.size(), 2u) << "the full-size file and its shrunk copy";
    for (const auto& [path, mode] : files.seen) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fs::path(path).parent_path(), dir);
        EXPECT_FALSE(path.starts_with("/tmp/"));
        EXPECT_EQ(mode, 0600u);
        EXPECT_FALSE(fs::exists(path)) << "removed once read";
    }
    // Works back from what the capture returns, so it proves that the shrunk picture was sent and
    // not the full-size one.
    auto decoded = decode_png(base64_decode_strict(*shot.base64).value());
    ASSERT_TRUE(decoded.is_ok());
    EXPECT_EQ(decoded.value().width, 1280u);
    EXPECT_EQ(decoded.value().height, 720u);
}

TEST(PngCodec, ARoundTripKeepsEveryPixel)
{
    // The sides are odd and unequal, so swapped width and height or a wrong row length would show
    // up in the comparison.
    Image image = pattern(97, 31);
    auto encoded = encode_png(image);
    ASSERT_TRUE(encoded.is_ok());
    EXPECT_TRUE(encoded.value().starts_with("\x89PNG\r\n\x1a\n"));
    auto decoded = decode_png(encoded.value());
    ASSERT_TRUE(decoded.is_ok()) << decoded.error().message();
    EXPECT_EQ(decoded.value().width, 97u);
    EXPECT_EQ(decoded.value().height, 31u);
    EXPECT_EQ(decoded.value().bgrx, image.bgrx);
}

TEST(PngCodec, BrokenInputIsAnErrorNotACrash)
{
    std::string png = encode_png(pattern(40, 40)).value();
    // Three kinds of bad input: a wrong signature, which has its own message; a file cut in half,
    // whose start is still good; and a picture without any pixels, refused when encoding.
    EXPECT_EQ(decode_png("GIF89a....").error().message(), "not a PNG file");
    EXPECT_TRUE(decode_png(std::string_view(png).substr(0, png.size() / 2)).is_error());
    EXPECT_TRUE(encode_png(Image()).is_error());
}

namespace {

// PNG stores its numbers with the highest byte first, so 16384, or 0x4000, becomes 00 00 40 00
// whatever the byte order of the machine.
std::string be32(uint32_t value)
{
    return { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
}

// The length counts the data alone, while the checksum covers type and data. The checksum must be
// right: a decoder could otherwise refuse the file for a damaged chunk, and the test would say
// nothing about the claimed size.
std::string png_chunk(const std::string& type, const std::string& data)
{
    uint32_t crc = 0xffffffff;
    for (unsigned char byte : type + data) {
        crc ^= byte;
        // Subtracting the lowest bit from zero gives all ones or zero, so the polynomial is
        // applied exactly when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    return be32(uint32_t(data.size())) + type + data + be32(~crc);
}

// A PNG file of an 8-bit RGB header claiming `width` × `height` and one tiny IDAT.
std::string claimed_png(uint32_t width, uint32_t height)
{
    // The explicit length is needed because the literal holds zero bytes, at which a plain
    // conversion would stop. Two sides of 4 bytes and these 5 make the 13 bytes of a PNG header.
    std::string header = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    std::string empty_zlib("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", empty_zlib)
        + png_chunk("IEND", "");
}

} // namespace

// A header that claims a huge picture is refused before the picture is allocated, whether the
// sides are beyond libpng's limits or the data after the header could never hold them; a real
// picture that compresses very well still decodes.
TEST(PngCodec, AHeaderIsTrustedOnlyAsFarAsTheDataCanHoldIt)
{
    struct Case {
        const char* name;
        uint32_t width, height;
    };
    for (const Case& c :
        { Case { "16384 x 16384 in a few bytes", 16384, 16384 }, Case { "a side beyond the decoder's limit", 40000, 1 },
            Case { "a million rows of one pixel", 1, 1'000'000 } }) {
        SCOPED_TRACE(c.name);
        std::string png = claimed_png(c.width, c.height);
        // Reset after the file is built, so the largest allocation measured belongs to the decoder
        // and not to the test's own strings.
        reset_largest_allocation();
        auto decoded = decode_png(png);
        EXPECT_TRUE(decoded.is_error());
        // The bar is 1 MiB. At 4 bytes a pixel the first case claims 1 GiB and the third 4,000,000
        // bytes, so allocating either picture would show. The second needs just 160,000 bytes and
        // rests on the error check.
        EXPECT_LT(largest_allocation(), size_t(1) << 20) << "allocated from the header alone";
    }

    Image solid(3000, 2000);
    for (size_t i = 0; i < solid.bgrx.size(); ++i)
        solid.bgrx[i] = i % 4 == 3 ? 0xff : 0x40; // the decoder fills X with 0xff
    std::string png = encode_png(solid).value();
    // The picture takes 24,000,000 bytes, so the file must stay below 120,000. That makes sure the
    // decoder's size check meets an honest file with a very high ratio and lets it through.
    ASSERT_LT(png.size() * 200, solid.bgrx.size()) << "the fixture should compress far";
    auto decoded = decode_png(png);
    ASSERT_TRUE(decoded.is_ok()) << decoded.error().message();
    EXPECT_EQ(decoded.value().width, 3000u);
    EXPECT_EQ(decoded.value().bgrx, solid.bgrx);
}

TEST(ImageShrink, TheLongerSideFitsTheLimitAndTheAspectIsKept)
{
    struct Case {
        PixelSize size;
        uint32_t limit;
        PixelSize expected;
    };
    // For 3000 x 2000 and a limit of 1280, the short side is 2000 * 1280 / 3000 = 853.3, giving
    // 853. Pictures within the limit keep their size and are not enlarged. In the last row 3 *
    // 1280 / 20000 is about 0.19, and the side is held at 1 so that the picture does not vanish.
    const Case cases[] = {
        { { 3000, 2000 }, 1280, { 1280, 853 } },
        { { 3000, 2000 }, 1568, { 1568, 1045 } },
        { { 2000, 3000 }, 1280, { 853, 1280 } },
        { { 2560, 1440 }, 1568, { 1568, 882 } },
        { { 1920, 1080 }, 1280, { 1280, 720 } },
        { { 800, 600 }, 1280, { 800, 600 } },
        { { 1280, 720 }, 1280, { 1280, 720 } },
        { { 20000, 3 }, 1280, { 1280, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::to_string(c.size.width) + "x" + std::to_string(c.size.height) + " to " + std::to_string(c.limit));
        EXPECT_EQ(fitted_size(c.size, c.limit), c.expected);
    }
}

TEST(ImageShrink, TheShrinkingStepWritesTheFittedCopyOrNothing)
{
    fs::path dir = orr::testing::fresh_scratch("shrink") / "orrivale";
    auto files = make_capture_files(dir.string());
    struct Case {
        uint32_t width, height, limit;
        std::optional<PixelSize> scaled;
    };
    const Case cases[] = {
        { 3000, 2000, 1280, PixelSize { 1280, 853 } },
        { 3000, 2000, 1568, PixelSize { 1568, 1045 } },
        { 800, 600, 1280, std::nullopt },
    };
    // The object that wrote the file shrinks the picture it kept; another one reads the file.
    auto reader = make_capture_files(dir.string());
    for (const auto& c : cases) {
        // Both paths must give the same result: the first object may use the picture it still has,
        // while the reader has to decode the file.
        for (CaptureFiles* shrinking : { files.get(), reader.get() }) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " + std::to_string(c.limit)
                + (shrinking == files.get() ? " (kept picture)" : " (read back)"));
            std::string full = files->new_path("orrivale_cap").value();
            std::string scaled = files->new_path("orrivale_cap_s").value();
            ASSERT_TRUE(files->write_png(full, picture(solid(c.width, c.height, 40, 80, 120))).is_ok());
            shrinking->shrink(full, c.limit, scaled);
            // No scaled file appears when the picture already fits, so a caller has to check for
            // it before reading it.
            ASSERT_EQ(files->exists(scaled), c.scaled.has_value());
            if (!c.scaled)
                continue;
            EXPECT_EQ(mode_of(scaled), 0600u);
            Image result = decode_png(files->read(scaled).value()).value();
            EXPECT_EQ((PixelSize { result.width, result.height }), *c.scaled);
            // Fractional box weights add up exactly: a flat colour stays the same colour.
            EXPECT_EQ(result.bgrx, solid(result.width, result.height, 40, 80, 120).bgrx);
        }
    }
    // Shrinking has no way to report an error, so a missing source shows only through the missing
    // output.
    files->shrink((dir / "missing.png").string(), 1280, (dir / "out.png").string());
    EXPECT_FALSE(files->exists((dir / "out.png").string())) << "a failed shrink leaves nothing";
}

TEST(ImageShrink, EachTargetPixelIsTheMeanOfTheAreaItCovers)
{
    // Columns black, white, black, white...: halving the width gives the mean, mid grey.
    Image stripes(8, 2);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            std::fill_n(stripes.row(y) + x * 4, 3, uint8_t(x % 2 ? 255 : 0));
    // Each target pixel covers two columns and two rows: (0 + 255 + 0 + 255) / 4 = 127.5, which
    // rounds up to 128. Cutting the fraction off would give 127.
    Image half = shrink_image(stripes, { 4, 1 });
    for (uint32_t x = 0; x < 4; ++x)
        EXPECT_EQ(int(half.row(0)[x * 4]), 128) << "pixel " << x;

    // Three source pixels to two: the middle one is split half and half.
    Image three(3, 1);
    const uint8_t values[] = { 0, 90, 180 };
    for (uint32_t x = 0; x < 3; ++x)
        std::fill_n(three.row(0) + x * 4, 3, values[x]);
    // Each target pixel covers 1.5 source pixels. A method that picks the nearest source pixel
    // could only give 0, 90 or 180, so 30 and 150 prove the weighting.
    Image two = shrink_image(three, { 2, 1 });
    EXPECT_EQ(int(two.row(0)[0]), 30); // (0 * 1 + 90 * 0.5) / 1.5
    EXPECT_EQ(int(two.row(0)[4]), 150); // (90 * 0.5 + 180 * 1) / 1.5
}

} // namespace
