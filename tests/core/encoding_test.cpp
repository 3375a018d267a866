/*
 * Checks the base64, SHA-256 and UUID functions against known answers and against one another. A
 * table fixes which texts the strict base64 decoder takes, then a round trip feeds encoder output
 * back into it. The one-shot SHA-256 calls are pinned to fixed digests and then serve as the
 * reference for the incremental class. Generated UUIDs are judged by a local form checker that
 * first has to prove itself on hand-written samples.
 */
#include "core/encoding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace std::string_literals;

TEST(Base64, StrictDecoderAcceptsOnlyCanonicalText)
{
    // A base64 symbol carries six bits, so padded text has bits left over that belong to no byte.
    // In `Zg==` the symbols are 25 and 32, or 011001 100000: eight bits make `f` and the last four
    // are zero. `Zh==` ends in 33, or 100001, which gives the same `f` with a spare bit set;
    // accepting it would let two texts stand for one value.
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> decoded; // none: the decoder refuses it
    } cases[] = {
        { "empty", "", ""s },
        { "one byte", "Zg==", "f"s },
        { "two bytes", "Zm8=", "fo"s },
        { "three bytes", "Zm9v", "foo"s },
        { "longer", "Zm9vYmFy", "foobar"s },
        { "plus and slash", "+/+/", "\xFB\xFF\xBF"s },
        { "zero bytes", "AAA=", "\0\0"s },
        { "padding missing", "Zg", std::nullopt },
        { "padding short", "Zg=", std::nullopt },
        { "padding surplus", "Zg===", std::nullopt },
        { "three padding characters", "Z===", std::nullopt },
        { "only padding", "====", std::nullopt },
        { "padding inside", "Zg==Zg==", std::nullopt },
        { "padding before a symbol", "Zg=a", std::nullopt },
        { "padding first", "=Zm9", std::nullopt },
        { "spare bits set after one byte", "Zh==", std::nullopt },
        { "spare bits set after two bytes", "Zm9=", std::nullopt },
        { "line break", "Zm9v\nYmFy", std::nullopt },
        { "trailing line break", "Zm9vYmF\n", std::nullopt },
        { "blank", "Zm 9", std::nullopt },
        { "URL-safe alphabet", "-_-_", std::nullopt },
        { "non-ASCII", "Zm9\xC3", std::nullopt },
        { "NUL", "Zm9\0"s, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = orr::base64_decode_strict(c.text);
        if (c.decoded) {
            ASSERT_TRUE(decoded.is_ok()) << decoded.error().message();
            EXPECT_EQ(decoded.value(), *c.decoded);
        } else {
            ASSERT_TRUE(decoded.is_error());
            EXPECT_FALSE(decoded.error().message().empty());
        }
    }
}

TEST(Base64, EncodingRoundTripsEveryLengthAndByte)
{
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        std::string encoded = orr::base64_encode(bytes);
        // Every started group of three bytes costs four characters: 0 bytes give 0, 1 to 3 give 4,
        // and 4 give (4 + 2) / 3 * 4 = 8.
        ASSERT_EQ(encoded.size(), (bytes.size() + 2) / 3 * 4);
        auto decoded = orr::base64_decode_strict(encoded);
        ASSERT_TRUE(decoded.is_ok()) << encoded;
        ASSERT_EQ(decoded.value(), bytes);
        // 167 is odd, so the low byte takes all 256 values within 256 steps (13, 180, 91 and so
        // on). Growing by one byte a round also covers the three possible remainders of the length
        // modulo 3.
        bytes.push_back(static_cast<char>((i * 167 + 13) & 0xFF));
    }
    EXPECT_EQ(orr::base64_encode("foob"), "Zm9vYg==");
    EXPECT_EQ(orr::base64_encode("fooba"), "Zm9vYmE=");
}

TEST(Sha256, MatchesPublishedVectors)
{
    // The third input is 56 bytes long, so its padding and 8-byte length no longer fit in the same
    // 64-byte block and a second block is needed. The million letters exercise a long run of
    // blocks.
    struct Case {
        std::string input;
        const char* hex;
    } cases[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 20));
        EXPECT_EQ(orr::sha256_hex(c.input), c.hex);
        EXPECT_EQ(orr::hex_lower(orr::sha256(c.input)), c.hex);
    }
}

TEST(Sha256, IncrementalDigestsAndSnapshotsMatchOneShotDigests)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text.push_back(static_cast<char>(i * 31));

    orr::Sha256 running;
    std::size_t at = 0;
    std::size_t step = 1;
    while (at < text.size()) {
        std::size_t take = std::min(step, text.size() - at);
        running.update(std::string_view(text).substr(at, take));
        at += take;
        // Pieces of 1, 4, 13, 40, 121, 364, 1093 and 3280 bytes reach 4916, and a last one of 84
        // completes the 5000. None of these cuts falls on a multiple of the 64-byte block, so
        // partly filled blocks must carry over between updates.
        step = step * 3 + 1;
        // A snapshot is the digest of the prefix read so far and leaves the running digest alone.
        orr::Sha256 snapshot = running.snapshot();
        EXPECT_EQ(snapshot.finish_hex(), orr::sha256_hex(text.substr(0, at)));
    }
    // The copy has to be taken before the next line, because finishing resets `running`.
    orr::Sha256 copy(running);
    EXPECT_EQ(running.finish_hex(), orr::sha256_hex(text));
    // A copy is independent: finishing the original did not touch it.
    copy.update("more");
    EXPECT_EQ(copy.finish_hex(), orr::sha256_hex(text + "more"));
    // Finishing starts over.
    running.update("abc");
    EXPECT_EQ(running.finish_hex(), orr::sha256_hex("abc"));
    // A moved-from digest starts over too instead of failing.
    orr::Sha256 moved = std::move(running);
    running.update("abc");
    EXPECT_EQ(running.finish_hex(), orr::sha256_hex("abc"));
    // `running` had just been finished when it was moved, so `moved` holds an empty digest, and
    // the later update of `running` must not show up in it.
    EXPECT_EQ(moved.finish_hex(), orr::sha256_hex(""));
}

// 8-4-4-4-12 lower-case hex digits, version nibble 4, variant bits 10.
bool has_uuid_v4_form(const std::string& text)
{
    // The length check comes first because the indexes 14 and 19 used below rely on it.
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    // Index 14 opens the third group and holds the version. Index 19 opens the fourth, where the
    // digits 8, 9, a and b are the ones whose top bits are 10.
    return text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

TEST(UuidV4, HasVersionFourFormAndIsRandom)
{
    for (const char* bad : { "", "1b4e28ba-2fa1-11d2-883f-0016d3cca427", "1B4E28BA-2FA1-41D2-883F-0016D3CCA427",
             "1b4e28ba-2fa1-41d2-c83f-0016d3cca427", "1b4e28ba2fa141d2883f0016d3cca427" })
        EXPECT_FALSE(has_uuid_v4_form(bad)) << bad;
    EXPECT_TRUE(has_uuid_v4_form("1b4e28ba-2fa1-41d2-883f-0016d3cca427"));
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string uuid = orr::uuid_v4();
        ASSERT_TRUE(has_uuid_v4_form(uuid)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

} // namespace
