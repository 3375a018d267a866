/*
 * Runs parse_url over a table of inputs and compares the serialised URL and the host with expected
 * strings, then checks origin() separately. Many rows are different spellings of one address, so
 * the table shows which differences parsing removes: letter case, default ports, number bases,
 * zero groups and Unicode hosts. A null in the second column expects an error, and a null in the
 * third a URL that parses but has no host.
 */
#include "core/url.h"

#include <gtest/gtest.h>

using namespace orr;

TEST(UrlParser, AbsoluteUrlsAsTheUrlStandardSerialisesThem)
{
    // The IPv4 rows show how numbers become four bytes: in 127.1 the last part fills the remaining
    // three, 0177 is octal and 0x7f hexadecimal, and 2130706433 is 127 * 16777216 + 1. Refused are
    // 256 (over one byte), five parts, 0x100000000 (one past 32 bits) and 09, which is not octal.
    struct Case {
        const char* input;
        const char* serialized; // null: does not parse
        // In localhost:3000 the part before the colon is read as a scheme, so the URL parses but
        // has no host.
        const char* host; // null: no host
    };
    // For IPv6 the first of two equally long zero runs is shortened, so 2001:db8:0:0:1:0:0:1
    // becomes 2001:db8::1:0:0:1. An embedded IPv4 tail is rewritten as two hex groups: 127.0 gives
    // 7f00 and 0.1 gives 1.
    const Case cases[] = {
        // Origins, trailing slash, case and white space.
        { "https://api.example.com", "https://api.example.com/", "api.example.com" },
        { "https://api.example.com/", "https://api.example.com/", "api.example.com" },
        { "HTTPS://API.Example.COM:443/v1/", "https://api.example.com/v1/", "api.example.com" },
        { "  https://api.example.com \n", "https://api.example.com/", "api.example.com" },
        { "https://api.exa\tmple.com", "https://api.example.com/", "api.example.com" },
        { "http://localhost:5173", "http://localhost:5173/", "localhost" },
        { "http://localhost:80/x", "http://localhost/x", "localhost" },
        { "https:api.example.com", "https://api.example.com/", "api.example.com" },
        { "https:\\\\api.example.com\\a\\b", "https://api.example.com/a/b", "api.example.com" },
        { "https://user:pw@api.example.com:8443/p?q=1#f", "https://user:pw@api.example.com:8443/p?q=1#f",
            "api.example.com" },
        // IPv4 forms.
        { "http://127.0.0.1:8000", "http://127.0.0.1:8000/", "127.0.0.1" },
        { "http://127.1", "http://127.0.0.1/", "127.0.0.1" },
        { "http://0x7f.1", "http://127.0.0.1/", "127.0.0.1" },
        { "http://0177.0.0.1", "http://127.0.0.1/", "127.0.0.1" },
        { "http://2130706433", "http://127.0.0.1/", "127.0.0.1" },
        { "http://127.0.0.5.", "http://127.0.0.5/", "127.0.0.5" },
        { "http://10.0.0.1", "http://10.0.0.1/", "10.0.0.1" },
        { "http://%31%32%37.0.0.1", "http://127.0.0.1/", "127.0.0.1" },
        { "http://256.0.0.1", nullptr, nullptr },
        { "http://1.2.3.4.5", nullptr, nullptr },
        { "http://0x100000000", nullptr, nullptr },
        { "http://1.2.3.09", nullptr, nullptr },
        // IPv6.
        { "http://[::1]:3000/", "http://[::1]:3000/", "[::1]" },
        { "http://[0:0:0:0:0:0:0:1]", "http://[::1]/", "[::1]" },
        { "http://[2001:DB8:0:0:1:0:0:1]", "http://[2001:db8::1:0:0:1]/", "[2001:db8::1:0:0:1]" },
        { "http://[::ffff:127.0.0.1]", "http://[::ffff:7f00:1]/", "[::ffff:7f00:1]" },
        { "http://[::1", nullptr, nullptr },
        { "http://[1:2:3:4:5:6:7:8:9]", nullptr, nullptr },
        // IDN.
        { "https://b\u00fccher.example", "https://xn--bcher-kva.example/", "xn--bcher-kva.example" },
        { "https://B\u00DCCHER.example", "https://xn--bcher-kva.example/", "xn--bcher-kva.example" },
        { "https://fa\u00df.de", "https://xn--fa-hia.de/", "xn--fa-hia.de" }, // non-transitional
        { "https://\uFF41\uFF50\uFF49.example", "https://api.example/", "api.example" }, // full-width
        { "https://xn--bcher-kva.example", "https://xn--bcher-kva.example/", "xn--bcher-kva.example" },
        // Paths.
        { "https://h/a/./b/../c", "https://h/a/c", "h" },
        { "https://h/a b", "https://h/a%20b", "h" },
        // Not absolute URLs, or bad hosts and ports.
        { "api.example.com", nullptr, nullptr },
        { "/v1/users", nullptr, nullptr },
        { "", nullptr, nullptr },
        { "https://", nullptr, nullptr },
        { "https://exa mple.com", nullptr, nullptr },
        { "https://example.com:99999", nullptr, nullptr },
        { "https://example.com:8o", nullptr, nullptr },
        { "http://ex%00ample.com", nullptr, nullptr },
        // Non-special schemes parse, some without a host.
        { "localhost:3000", "localhost:3000", nullptr },
        { "mailto:someone@example.com", "mailto:someone@example.com", nullptr },
        { "custom://Host/x", "custom://Host/x", "Host" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto parsed = parse_url(c.input);
        // The streamed text is evaluated only when the expectation fails, which is when a value
        // exists to be printed.
        if (!c.serialized) {
            EXPECT_TRUE(parsed.is_error()) << parsed.value().serialize();
            continue;
        }
        // An assertion rather than an expectation, because the lines below take value(), which
        // needs a successful parse. A failure here ends the test, and later rows are not run.
        ASSERT_TRUE(parsed.is_ok()) << parsed.error().message();
        EXPECT_EQ(parsed.value().serialize(), c.serialized);
        if (c.host) {
            EXPECT_TRUE(parsed.value().has_host());
            EXPECT_EQ(parsed.value().host.value_or("<none>"), c.host);
        } else {
            EXPECT_FALSE(parsed.value().has_host());
        }
    }
}

TEST(UrlParser, OriginLeavesPathAndDefaultPortOut)
{
    // 443 is the default for https and is dropped, while 5173 is not the default for http and
    // stays.
    EXPECT_EQ(parse_url("https://api.example.com:443/v1?x").value().origin(), "https://api.example.com");
    EXPECT_EQ(parse_url("http://localhost:5173/").value().origin(), "http://localhost:5173");
    // A URL without a host has no scheme and host pair to name, and the answer is an empty string
    // rather than an error.
    EXPECT_EQ(parse_url("mailto:x@y").value().origin(), "");
}
