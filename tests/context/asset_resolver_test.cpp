/*
 * Checks how a request path becomes a served key, its bytes and its MIME type. The lookup tests
 * fill a MemoryTable, take an AssetTable from it, call resolve() and compare the key that comes
 * back with the path that went in. Two tests plant entries that cannot be decoded or lie outside
 * the blob and expect the lookup to carry on past them. The closing tests cover functions that
 * take a key alone: cross-origin permission, frame refusal and the MIME type. Each AssetTable is
 * given a span over bytes held elsewhere, so the owner is kept in a local beside it.
 */
#include <gtest/gtest.h>

#include "context/asset_resolver.h"
#include "context/mime.h"
#include "memory_table.h"

using namespace orr::context;
using orr::context::testing::brotli;
using orr::context::testing::MemoryTable;

namespace {

// Keys are stored decoded, with a real space, raw UTF-8 bytes and a literal percent sign, so an
// escaped request has to be decoded before it can match. Nothing is stored for the bare directory
// "/assets", which makes "/assets/" a miss.
MemoryTable site()
{
    MemoryTable table;
    table.add("/index.html", "<main page>")
        .add("/privacy.html", "<privacy>")
        .add("/docs/index.html", "<docs>")
        .add("/a b.png", "spaced")
        .add("/caf\xc3\xa9.txt", "accent")
        .add("/\xef\xbf\xbd.txt", "replacement")
        .add("/%zz", "literal percent")
        .add("/assets/app-1.js", "export {}");
    return table;
}

} // namespace

TEST(AssetResolver, FollowsTheLookupChain)
{
    MemoryTable memory = site();
    // table() passes a span over the blob inside memory, so memory must stay alive for as long as
    // table is used.
    AssetTable table = memory.table();
    struct Case {
        std::string_view request;
        std::string_view served;
        std::string_view bytes;
    };
    // "/privacy" has no entry of its own and is found with ".html" added, while "/docs" is found
    // with "/index.html" added. "/%2" is an incomplete escape, stays as written and matches no
    // key. "/%2e%2e/privacy.html" decodes to "/../privacy.html", which is looked up as plain text
    // and not folded to "/privacy.html", so the main page answers.
    const Case cases[] = {
        { "/", "/index.html", "<main page>" },
        { "", "/index.html", "<main page>" },
        { "/index.html", "/index.html", "<main page>" },
        { "/privacy", "/privacy.html", "<privacy>" },
        { "/privacy/", "/privacy.html", "<privacy>" },
        { "/privacy.html", "/privacy.html", "<privacy>" },
        { "/docs", "/docs/index.html", "<docs>" },
        { "/docs/", "/docs/index.html", "<docs>" },
        { "/assets/", "/index.html", "<main page>" },
        { "/assets/app-1.js", "/assets/app-1.js", "export {}" },
        { "/assets/missing.js", "/index.html", "<main page>" },
        { "/learn/v4/abc", "/index.html", "<main page>" },
        { "/a%20b.png", "/a b.png", "spaced" },
        { "/caf%C3%A9.txt", "/caf\xc3\xa9.txt", "accent" },
        // A byte that is not UTF-8 reads as U+FFFD; an invalid escape stays literal.
        { "/%FF.txt", "/\xef\xbf\xbd.txt", "replacement" },
        { "/%zz", "/%zz", "literal percent" },
        { "/%2", "/index.html", "<main page>" },
        // Only one trailing slash is dropped, and the table is a map, not a directory.
        { "/privacy//", "/index.html", "<main page>" },
        { "/../etc/passwd", "/index.html", "<main page>" },
        { "/%2e%2e/privacy.html", "/index.html", "<main page>" },
        { "privacy", "/privacy.html", "<privacy>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        auto resolved = resolve(table, c.request);
        // An ASSERT leaves the test here, because value() below needs a successful result. The
        // EXPECT lines let the remaining cases run after a mismatch.
        ASSERT_TRUE(resolved.is_ok()) << resolved.error().message();
        EXPECT_EQ(resolved.value().key, c.served);
        EXPECT_EQ(resolved.value().bytes, c.bytes);
        // The type follows the served key. "/privacy" has no extension and would give
        // application/json by itself, but what is sent is "/privacy.html".
        EXPECT_EQ(resolved.value().mime, mime_for_key(c.served));
    }
}

TEST(AssetResolver, AFallbackCarriesTheTypeOfTheFileServed)
{
    MemoryTable memory = site();
    AssetTable table = memory.table();
    auto resolved = resolve(table, "/assets/missing.js");
    ASSERT_TRUE(resolved.is_ok());
    // A type taken from the request would be JavaScript, although the bytes sent are those of
    // "/index.html". The literal also keeps this check independent of mime_for_key.
    EXPECT_EQ(resolved.value().mime, "text/html; charset=utf-8");
}

// Each case damages "/privacy.html" in one way and leaves its neighbours intact, so a change of
// served key can come from that entry alone.
TEST(AssetResolver, AnEntryThatDoesNotDecodeCountsAsMissing)
{
    std::string good = brotli("<privacy>");
    std::string garbage = "\xff\xff\xff\xff not brotli";
    std::string truncated = good.substr(0, good.size() - 1);
    std::string trailing = good + "x";

    struct Case {
        std::string_view name;
        std::string stream;
        uint64_t recorded_len;
    };
    // "<privacy>" is 9 bytes long. The first three cases record that true size over a bad stream,
    // and the others put a wrong size over the good stream. The sizes 8 and 10 show that the
    // decoded length must match exactly, not merely fit.
    const Case cases[] = {
        { "not a Brotli stream", garbage, 9 },
        { "truncated stream", truncated, 9 },
        { "bytes after the stream", trailing, 9 },
        { "recorded size too small", good, 8 },
        { "recorded size too large", good, 10 },
        { "recorded size zero", good, 0 },
        // Allocating the recorded size first would throw std::bad_alloc or exhaust memory.
        { "recorded size of a terabyte", good, uint64_t(1) << 40 },
        { "recorded size beyond any allocation", good, ~uint64_t(0) >> 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryTable memory;
        memory.add("/index.html", "<main page>")
            .add("/privacy/index.html", "<privacy index>")
            .add_stream("/privacy.html", c.stream, c.recorded_len);
        AssetTable table = memory.table();

        const AssetEntry* entry = table.find("/privacy.html");
        // The entry is still listed in the table; it is decoding that fails. This separates a
        // damaged file from one that was never added.
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(decompress_entry(table, *entry).is_error());
        // The chain goes on to the next candidate, then to the main page.
        auto direct = resolve(table, "/privacy.html");
        ASSERT_TRUE(direct.is_ok());
        // "/privacy/index.html" is a candidate for the request "/privacy" but not for
        // "/privacy.html", hence the two different results.
        EXPECT_EQ(direct.value().key, "/index.html");
        auto clean = resolve(table, "/privacy");
        ASSERT_TRUE(clean.is_ok());
        EXPECT_EQ(clean.value().key, "/privacy/index.html");
        EXPECT_EQ(clean.value().bytes, "<privacy index>");
    }
}

// The entries are written by hand because MemoryTable computes its offsets from the blob and
// cannot produce one that lies outside it.
TEST(AssetResolver, AnEntryOutsideTheBlobCountsAsMissing)
{
    std::string stream = brotli("<main page>");
    // "/outside.html" begins just past the last byte. "/wraps.html" begins at 2^64 - 1 with length
    // 2, so offset plus length wraps round to 1 and would look in range to a check that simply
    // adds them. The array is in key order, as MemoryTable::table() would leave it.
    const AssetEntry entries[] = {
        { "/index.html", 0, stream.size(), 11, "text/html; charset=utf-8" },
        { "/outside.html", stream.size(), 4, 4, "text/html; charset=utf-8" },
        { "/wraps.html", ~uint64_t(0), 2, 4, "text/html; charset=utf-8" },
    };
    AssetTable table(entries, std::span(reinterpret_cast<const uint8_t*>(stream.data()), stream.size()), {});
    for (std::string_view request : { "/outside.html", "/wraps.html" }) {
        auto resolved = resolve(table, request);
        ASSERT_TRUE(resolved.is_ok());
        EXPECT_EQ(resolved.value().key, "/index.html") << request;
    }
}

TEST(AssetResolver, FailsOnlyWithoutADecodableMainPage)
{
    MemoryTable without_index;
    without_index.add("/privacy.html", "<privacy>");
    AssetTable table = without_index.table();
    // A missing main page does no harm while another candidate matches; the error appears once the
    // chain has run out.
    EXPECT_TRUE(resolve(table, "/privacy").is_ok());
    auto missing = resolve(table, "/nothing");
    ASSERT_TRUE(missing.is_error());
    EXPECT_EQ(missing.error().message(), "Asset `index.html` not found");

    MemoryTable corrupt_index;
    // The recorded size equals the 7 bytes given, so it is the content, not Brotli data, that
    // makes this fail.
    corrupt_index.add_stream("/index.html", "garbage", 7);
    AssetTable corrupt = corrupt_index.table();
    EXPECT_TRUE(resolve(corrupt, "/").is_error());

    EXPECT_TRUE(resolve(AssetTable {}, "/").is_error());
}

TEST(AssetResolver, DecodesEmptyAndLargeFiles)
{
    std::string large(3 * 1024 * 1024 + 17, '\0');
    // Bits 13 to 20 of the product become the byte, for example 187 at index 1. The varied content
    // makes a lost or misplaced block show up, which a constant fill would hide.
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 2654435761u) >> 13);
    MemoryTable memory;
    memory.add("/index.html", "").add("/big.bin", large);
    AssetTable table = memory.table();

    // A recorded size of zero is valid when the stream really decodes to nothing, so an empty main
    // page is a success and not a missing file.
    auto empty = resolve(table, "/");
    ASSERT_TRUE(empty.is_ok());
    EXPECT_EQ(empty.value().bytes, "");
    auto big = resolve(table, "/big.bin");
    ASSERT_TRUE(big.is_ok());
    EXPECT_EQ(big.value().key, "/big.bin");
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 3 MiB each.
    EXPECT_TRUE(big.value().bytes == large);
}

TEST(AssetResolver, OnlyVendorFilesAllowAnyOrigin)
{
    // The prefix is "/vendor/" with its closing slash, anchored at the start of the key. That
    // excludes "/vendors/a.js" as well as a vendor directory further down.
    const std::pair<std::string_view, bool> cases[] = {
        { "/vendor/orrivale-kit/kit.js", true },
        { "/vendor/a.css", true },
        { "/vendor", false },
        { "/vendors/a.js", false },
        { "/assets/vendor/a.js", false },
        { "/index.html", false },
    };
    for (const auto& [key, allowed] : cases)
        EXPECT_EQ(allows_any_origin(key), allowed) << key;
}

TEST(AssetResolver, OnlyTheConnectPageRefusesFrames)
{
    // The whole key has to match: "/connect.html.map" rules out a prefix test and
    // "/assets/connect.html" a suffix test.
    const std::pair<std::string_view, bool> cases[] = {
        { "/connect.html", true },
        { "/index.html", false },
        { "/island.html", false },
        { "/connect.html.map", false },
        { "/assets/connect.html", false },
    };
    for (const auto& [key, refused] : cases)
        EXPECT_EQ(refuses_framing(key), refused) << key;
}

TEST(Mime, FollowsTheServedKeysExtension)
{
    // The last extension decides, in either case, so "main.js.map" is JSON and "A.PNG" is a PNG. A
    // dot in a directory name or at the start of the file name does not begin an extension. A key
    // without one gives application/json, while an unknown extension gives
    // application/octet-stream.
    const std::pair<std::string_view, std::string_view> cases[] = {
        { "/index.html", "text/html; charset=utf-8" },
        { "/legacy.htm", "text/html; charset=utf-8" },
        { "/assets/main-X.js", "text/javascript; charset=utf-8" },
        { "/pdfjs/worker.mjs", "text/javascript; charset=utf-8" },
        { "/assets/main.css", "text/css; charset=utf-8" },
        { "/serve.json", "application/json" },
        { "/assets/main.js.map", "application/json" },
        { "/favicon.svg", "image/svg+xml" },
        { "/a.png", "image/png" },
        { "/A.PNG", "image/png" },
        { "/a.jpg", "image/jpeg" },
        { "/a.jpeg", "image/jpeg" },
        { "/a.webp", "image/webp" },
        { "/a.gif", "image/gif" },
        { "/a.avif", "image/avif" },
        { "/favicon.ico", "image/x-icon" },
        { "/f.ttf", "font/ttf" },
        { "/f.otf", "font/otf" },
        { "/f.woff", "font/woff" },
        { "/f.woff2", "font/woff2" },
        { "/v.mp4", "video/mp4" },
        { "/v.webm", "video/webm" },
        { "/pdfjs/openjpeg.wasm", "application/wasm" },
        { "/LICENSE.txt", "text/plain; charset=utf-8" },
        { "/feed.xml", "application/xml" },
        { "/cmaps/a.bcmap", "application/octet-stream" },
        { "/fonts/a.pfb", "application/octet-stream" },
        { "/a.unknown", "application/octet-stream" },
        { "/.well-known/apple-app-site-association", "application/json" },
        { "/.well-known/x.txt", "text/plain; charset=utf-8" },
        { "/dir.v2/file", "application/json" },
        { "/.hidden", "application/json" },
    };
    for (const auto& [key, mime] : cases)
        EXPECT_EQ(mime_for_key(key), mime) << key;
}
