// ASCII folding touches A-Z only: never other bytes, UTF-8 included.
#include "core/ascii.h"

#include <gtest/gtest.h>

TEST(AsciiCase, FoldsOnlyTheLatinCapitals)
{
    struct Case {
        std::string_view text;
        std::string_view lower;
    };
    // A lone 0xC9 is a capital letter in Latin-1, yet it stays as it is, because folding goes by
    // byte value and not by locale.
    const Case cases[] = {
        { "HTTPS://API.Example.COM", "https://api.example.com" },
        { "@[`{", "@[`{" }, // the neighbours of A-Z and a-z
        { "\xC3\x89TAT \xC9", "\xC3\x89tat \xC9" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(orr::ascii_lowercase(c.text), c.lower);
        EXPECT_TRUE(orr::equals_ignoring_ascii_case(c.text, c.lower));
    }
    // These two letters differ by 0x20 in their second byte, just as "A" and "a" do, so a fold
    // that ignored that bit everywhere would call them equal.
    EXPECT_FALSE(orr::equals_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));
    EXPECT_FALSE(orr::equals_ignoring_ascii_case("abc", "abcd"));
    EXPECT_TRUE(orr::starts_with_ignoring_ascii_case("Content-Type: x", "content-type:"));
    EXPECT_FALSE(orr::starts_with_ignoring_ascii_case("Content", "content-type:"));
}
