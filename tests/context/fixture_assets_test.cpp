/*
 * Runs the resolver over the table returned by fixture_assets() instead of one assembled in the
 * test. One test sends requests through resolve() and checks key, type, a piece of the content and
 * the cross-origin rule. The other two walk the table's entries directly, decompressing them to
 * check the recorded sizes and to recompute the script hashes the table lists.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "context/asset_resolver.h"
#include "orr_fixture_assets.h"

using namespace orr::context;

namespace {

// Builds a hash source in the form Content-Security-Policy uses: the SHA-256 digest in padded
// base64, inside single quotes that are part of the value.
std::string script_hash_of(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    // Base64 turns every 3 bytes, rounded up, into 4 characters: 32 digest bytes give 4 * 11 = 44.
    // EVP_EncodeBlock also writes a terminating NUL, which lands on the string's own terminator.
    std::string encoded(4 * ((length + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, static_cast<int>(length));
    return "'sha256-" + encoded + "'";
}

} // namespace

TEST(FixtureAssets, ServesEntryPagesAssetsAndFallbacks)
{
    const AssetTable& table = fixture_assets();
    struct Case {
        std::string_view request;
        std::string_view served;
        std::string_view mime;
        std::string_view contains;
    };
    // "%2D" is a hyphen, so both spellings of the script reach one key. The wasm marker needs its
    // explicit length: it starts with a NUL, and as a plain literal it would become an empty view,
    // which is found in any content.
    const Case cases[] = {
        { "/", "/index.html", "text/html; charset=utf-8", "<title>Orrivale</title>" },
        { "/index.html", "/index.html", "text/html; charset=utf-8", "/assets/main-TEST.js" },
        { "/island.html", "/island.html", "text/html; charset=utf-8", "<title>Orrivale Agent</title>" },
        { "/companion.html", "/companion.html", "text/html; charset=utf-8", "<title>Zizuza Companion</title>" },
        { "/privacy", "/privacy.html", "text/html; charset=utf-8", "<title>Privacy Policy - Orrivale</title>" },
        { "/privacy/", "/privacy.html", "text/html; charset=utf-8", "Privacy Policy" },
        { "/assets/main-TEST.js", "/assets/main-TEST.js", "text/javascript; charset=utf-8", "export const booted" },
        { "/assets/main%2DTEST.js", "/assets/main-TEST.js", "text/javascript; charset=utf-8", "export const booted" },
        { "/vendor/orrivale-kit/kit.js", "/vendor/orrivale-kit/kit.js", "text/javascript; charset=utf-8",
            "orrivaleKitFixture" },
        { "/assets/decoder-TEST.wasm", "/assets/decoder-TEST.wasm", "application/wasm", std::string_view("\0asm", 4) },
        { "/favicon-32x32.png", "/favicon-32x32.png", "image/png", "\x89PNG" },
        { "/.well-known/apple-app-site-association", "/.well-known/apple-app-site-association", "application/json",
            "\"applinks\"" },
        // Unknown routes are the main page, typed as what is served.
        { "/assets/missing.js", "/index.html", "text/html; charset=utf-8", "<title>Orrivale</title>" },
        { "/assets/", "/index.html", "text/html; charset=utf-8", "<title>Orrivale</title>" },
        { "/captures/123", "/index.html", "text/html; charset=utf-8", "<title>Orrivale</title>" },
        { "/%zz", "/index.html", "text/html; charset=utf-8", "<title>Orrivale</title>" },
        { "/../etc/passwd", "/index.html", "text/html; charset=utf-8", "<title>Orrivale</title>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        auto resolved = resolve(table, c.request);
        ASSERT_TRUE(resolved.is_ok()) << resolved.error().message();
        EXPECT_EQ(resolved.value().key, c.served);
        EXPECT_EQ(resolved.value().mime, c.mime);
        EXPECT_NE(resolved.value().bytes.find(c.contains), std::string::npos);
        // The permission is asked of the served key, so a request that falls back to the main page
        // does not gain it.
        EXPECT_EQ(allows_any_origin(resolved.value().key), c.served.starts_with("/vendor/"));
    }
}

TEST(FixtureAssets, EveryEntryDecodesToItsRecordedSize)
{
    const AssetTable& table = fixture_assets();
    // With an empty table the loop below would pass without checking anything.
    ASSERT_FALSE(table.entries().empty());
    for (size_t i = 0; i < table.entries().size(); ++i) {
        const AssetEntry& entry = table.entries()[i];
        SCOPED_TRACE(entry.key);
        if (i > 0) {
            // The strict comparison proves that the keys are sorted and also that none occurs
            // twice.
            EXPECT_LT(table.entries()[i - 1].key, entry.key);
        }
        auto bytes = decompress_entry(table, entry);
        ASSERT_TRUE(bytes.is_ok()) << bytes.error().message();
        EXPECT_EQ(bytes.value().size(), entry.raw_len);
    }
    EXPECT_TRUE(table.page_hashes().empty());
}

TEST(FixtureAssets, ScriptHashesAreTheDigestsOfTheDecompressedScripts)
{
    const AssetTable& table = fixture_assets();
    std::vector<std::string> expected;
    for (const auto& entry : table.entries()) {
        // Both suffixes are needed, since a name ending in ".mjs" does not end in ".js".
        if (!entry.key.ends_with(".js") && !entry.key.ends_with(".mjs"))
            continue;
        auto bytes = decompress_entry(table, entry);
        ASSERT_TRUE(bytes.is_ok()) << entry.key;
        expected.push_back(script_hash_of(bytes.value()));
    }
    std::vector<std::string> listed(table.script_hashes().begin(), table.script_hashes().end());
    // Sorting both lists leaves their order out of the comparison, while a missing, extra or
    // repeated hash still fails it.
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
    // Two empty lists would compare equal, so the count proves that scripts were really hashed.
    ASSERT_EQ(expected.size(), 3u) << "main-TEST.js, decoder-TEST.mjs and the vendor script";
    // The opening quote and "sha256-" take 8 characters, the base64 text 44 and the closing quote
    // 1, which makes 53.
    for (const auto& hash : listed)
        EXPECT_EQ(hash.size(), 53u) << hash;
}
