/*
 * Covers splitting a page URL into scheme, host, port and path, and matching the result against
 * URL patterns. Patterns and URLs are parsed separately, and url_pattern_matches() then compares
 * the two parsed values, so the matching cases rely on the normalization checked first. Glob
 * matching of plain labels is tested on its own at the end.
 */
#include <gtest/gtest.h>

#include "context/page_url.h"

using namespace orr::context;

TEST(PageUrl, SplitsSchemeHostPortAndPath)
{
    struct Case {
        std::string_view url;
        std::string_view scheme, host, port, path;
    };
    // A default port becomes empty even when written "0443". What stands before "@" is user
    // information, not the host, but "#", "?" and, for http, a backslash end the host first, so a
    // later "@localhost" has no say in it. "about:blank" has no host, and its path has no leading
    // slash. In the last case ".." removes the "%7e" segment, and the host keeps its final dot.
    const Case cases[] = {
        { "orrivale://localhost/index.html", "orrivale", "localhost", "", "/index.html" },
        { "ORRIVALE://LocalHost/x", "orrivale", "localhost", "", "/x" },
        { "http://localhost:5173/", "http", "localhost", "5173", "/" },
        { "http://localhost:80/a", "http", "localhost", "", "/a" },
        { "https://localhost:443", "https", "localhost", "", "/" },
        { "https://localhost:0443/", "https", "localhost", "", "/" },
        { "http://user:pw@localhost:1/p?q#f", "http", "localhost", "1", "/p" },
        { "http://localhost@example.com/", "http", "example.com", "", "/" },
        { "http://example.com#@localhost/", "http", "example.com", "", "/" },
        { "http://example.com?@localhost/", "http", "example.com", "", "/" },
        { "http://example.com\\@localhost/", "http", "example.com", "", "/@localhost/" },
        { "http://[::1]:8080/x", "http", "[::1]", "8080", "/x" },
        { "http:localhost:3000/", "http", "localhost", "3000", "/" },
        { "about:blank", "about", "", "", "blank" },
        { "custom://host/path", "custom", "host", "", "/path" },
        { "http://LOCALHOST.:1/%7e/../x", "http", "localhost.", "1", "/x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = parse_page_url(c.url);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->path, c.path);
    }
}

TEST(PageUrl, RejectsWhatTheUrlStandardRefuses)
{
    // "\" may not stand in a host of a scheme other than the special ones.
    for (std::string_view url : { "", "/index.html", "localhost", "1http://x/", "ht tp://x/", "http://[::1/",
             "http://host:8o/", "custom://host\\path", "http://exa mple.com/" })
        EXPECT_FALSE(parse_page_url(url).has_value()) << url;
}

TEST(UrlPattern, MatchesSchemeHostAndPort)
{
    struct Case {
        std::string_view pattern;
        std::string_view url;
        bool matches;
    };
    // Port "*" accepts any port, the default included, while a pattern without a port accepts the
    // default alone: ":80" matches and ":81" does not. "*." needs at least one label in front, so
    // "mesh.example" fails, and its dot keeps "amesh.example" out. Paths are not compared.
    const Case cases[] = {
        { "http://localhost:*", "http://localhost:5173/any/path?q", true },
        { "http://localhost:*", "http://localhost/", true },
        { "http://localhost:*", "https://localhost/", false },
        { "http://localhost:*", "http://localhost.example.com/", false },
        { "http://localhost:*", "http://127.0.0.1/", false },
        { "http://*.mesh.example:*", "http://a.mesh.example:9/", true },
        { "http://*.mesh.example:*", "http://a.b.mesh.example/", true },
        { "http://*.mesh.example:*", "http://mesh.example/", false },
        { "http://*.mesh.example:*", "http://amesh.example/", false },
        { "http://localhost:8080", "http://localhost:8080/", true },
        { "http://localhost:8080", "http://localhost:8081/", false },
        { "http://localhost", "http://localhost:80/", true },
        { "http://localhost", "http://localhost:81/", false },
        { "http://localhost/", "http://localhost/deep", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " vs " + std::string(c.url));
        auto pattern = parse_url_pattern(c.pattern);
        auto url = parse_page_url(c.url);
        // Both are optionals that are dereferenced below, so a parse failure has to end the test
        // here.
        ASSERT_TRUE(pattern && url);
        EXPECT_EQ(url_pattern_matches(*pattern, *url), c.matches);
    }
    // Refused are a missing scheme, an empty host, a host that is just "*", a star inside a label,
    // a path beyond "/" and a colon without a port.
    for (std::string_view bad :
        { "localhost:*", "http://", "http://*", "http://a*b.example", "http://x/path", "http://x:" })
        EXPECT_FALSE(parse_url_pattern(bad).has_value()) << bad;
}

TEST(Glob, MatchesWholeLabels)
{
    struct Case {
        std::string_view glob, text;
        bool matches;
    };
    // A glob has to cover the whole text, so "main" matches neither "main2" nor "mai". In
    // "aXbYbZc" the second star can stretch over "YbZ" to reach the final "c"; without that "c"
    // nothing satisfies the end of the pattern. An empty glob matches empty text alone.
    const Case cases[] = {
        { "*", "main", true },
        { "*", "", true },
        { "main", "main", true },
        { "main", "main2", false },
        { "main", "mai", false },
        { "agent-*", "agent-island", true },
        { "agent-*", "cursor-companion", false },
        { "*-companion", "cursor-companion", true },
        { "a*b*c", "aXbYbZc", true },
        { "a*b*c", "aXbYbZ", false },
        { "m?in", "main", true },
        { "", "", true },
        { "", "main", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(glob_matches(c.glob, c.text), c.matches) << c.glob << " " << c.text;
}
