// The feed reader: the strict XML subset, the appcast's items and the version order.
#include "lib/update/update_feed.h"
#include "lib/update/update_xml.h"

#include <gtest/gtest.h>

#include <string>

namespace orr::update {
namespace {

// Exercises the update feed reader from the bottom up: parse_xml turns text into a tree of
// elements or refuses it, parse_appcast takes the items out of an RSS channel, and newest_item and
// compare_versions choose among them. The helper here wraps the given items in one rss and channel
// pair, so a feed case spells out its items alone; the cases about a wrong root or a missing
// channel write their document whole. Refusals are tables of a document and a fragment of the
// expected message, matched as a substring, so the wording around the fragment is free to change.
std::string appcast(const std::string& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"urn:example:appcast\">\n"
           "<channel><title>Pelloch (Orrivale)</title>\n"
        + items + "</channel></rss>\n";
}

TEST(UpdateXml, ReadsElementsAttributesTextAndReferences)
{
    // A byte order mark, the XML declaration and a comment may stand before the root, and a
    // newline after it.
    auto parsed = parse_xml("\xEF\xBB\xBF<?xml version='1.0'?><!-- feed --><root a=\"1 &amp; 2\" b='&#x41;&#66;'>"
                            "x &lt;y&gt; <![CDATA[<b>raw</b>]]><child/><child n=\"2\">t</child></root>\n");
    ASSERT_FALSE(parsed.is_error()) << parsed.error().message();
    const XmlElement& root = parsed.value();
    EXPECT_EQ(root.name, "root");
    EXPECT_EQ(root.attribute("a"), "1 & 2");
    // &#x41; is hexadecimal 65, "A", and &#66; is decimal, "B".
    EXPECT_EQ(root.attribute("b"), "AB");
    // References and CDATA join the surrounding text in one string. The tags inside the CDATA stay
    // characters and add no child, and the "t" of the nested element is not part of the root's
    // text.
    EXPECT_EQ(root.text, "x <y> <b>raw</b>");
    ASSERT_EQ(root.children.size(), 2u);
    // Two children share this name, and the lookup gives the first, the one without attributes.
    EXPECT_EQ(root.child("child")->attributes.size(), 0u);
    EXPECT_EQ(root.children[1].text, "t");
}

TEST(UpdateXml, RefusesWhatIsNotPlainWellFormedXml)
{
    struct Case {
        const char* name;
        std::string document;
        const char* expected;
    };
    // Each document has one defect, and the fragment pins the refusal to it: the doctype case has
    // to fail on the declaration, not on the entity it defines. In the UTF-8 case 0xC3 opens a
    // two-byte sequence, but "(" is no continuation byte. 0xD800 is a surrogate, which XML does
    // not count as a character.
    const Case cases[] = {
        { "empty", "", "expected the root element" },
        { "doctype with an entity", "<!DOCTYPE r [<!ENTITY e \"boom\">]><r>&e;</r>", "document type declarations" },
        { "unknown entity", "<r>&nbsp;</r>", "unknown entity" },
        { "mismatched tag", "<r><a></b></r>", "mismatched closing tag b" },
        { "unclosed element", "<r><a>", "unclosed element" },
        { "repeated attribute", "<r a='1' a='2'/>", "repeated attribute a" },
        { "unquoted attribute", "<r a=1/>", "quoted attribute value" },
        { "'<' in an attribute", "<r a='<'/>", "'<' in an attribute value" },
        { "second root", "<r/><r/>", "content after the root element" },
        { "text after the root", "<r/>tail", "content after the root element" },
        { "unterminated comment", "<r><!-- x</r>", "unterminated comment" },
        { "unterminated CDATA", "<r><![CDATA[x</r>", "unterminated CDATA" },
        { "NUL character reference", "<r>&#0;</r>", "invalid character reference" },
        { "surrogate character reference", "<r>&#xD800;</r>", "invalid character reference" },
        { "reference without a number", "<r>&#x;</r>", "invalid character reference" },
        { "not UTF-8", "<r>\xC3(</r>", "not UTF-8" },
        { "declaration inside", "<r><!ELEMENT r ANY></r>", "declarations are not accepted" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse_xml(c.document);
        // The message can be read only from an error. A failed assertion leaves the whole test, so
        // the rows after it do not run.
        ASSERT_TRUE(parsed.is_error());
        EXPECT_NE(parsed.error().message().find(c.expected), std::string::npos) << parsed.error().message();
    }
}

TEST(UpdateXml, NestingIsBounded)
{
    // The tags balance, so depth is the one thing left to refuse.
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "<a>";
    for (int i = 0; i < 40; ++i)
        deep += "</a>";
    auto refused = parse_xml(deep);
    ASSERT_TRUE(refused.is_error());
    EXPECT_NE(refused.error().message().find("nested too deeply"), std::string::npos);
    // The same 40 levels pass with a limit of 40: the limit is the deepest level still accepted,
    // and the default lies below it.
    EXPECT_FALSE(parse_xml(deep, XmlLimits { 40 }).is_error());
}

TEST(UpdateFeed, ItemVersionsFromElementsOrEnclosureAttributes)
{
    auto items = parse_appcast(appcast(
        // Element form; the element wins over the enclosure attribute.
        "<item><title>New</title><sparkle:version> 20261201093000 </sparkle:version>"
        "<sparkle:shortVersionString>0.6.17</sparkle:shortVersionString>"
        "<enclosure url=\"https://example.invalid/a.tar.gz\" sparkle:version=\"1\" length=\"10\"/></item>\n"
        // Enclosure attributes only.
        "<item><enclosure url=\"https://example.invalid/b.tar.gz\" sparkle:version=\"20261105052610\" "
        "sparkle:shortVersionString=\"0.6.16\"/></item>\n"
        // No display version.
        "<item><sparkle:version>42</sparkle:version></item>\n"));
    ASSERT_FALSE(items.is_error()) << items.error().message();
    ASSERT_EQ(items.value().size(), 3u);
    // The spaces around the element's text are trimmed, and the enclosure's "1" is ignored.
    EXPECT_EQ(items.value()[0].version, "20261201093000");
    EXPECT_EQ(items.value()[0].short_version, "0.6.17");
    EXPECT_EQ(items.value()[1].version, "20261105052610");
    EXPECT_EQ(items.value()[1].short_version, "0.6.16");
    EXPECT_EQ(items.value()[2].version, "42");
    EXPECT_EQ(items.value()[2].short_version, std::nullopt);
    // Without a short version the display falls back to the plain version.
    EXPECT_EQ(items.value()[2].display_version(), "42");
}

TEST(UpdateFeed, AChannelWithoutItemsOffersNothing)
{
    auto items = parse_appcast(appcast(""));
    // An empty channel is a valid feed, distinct from the malformed ones, so callers get an empty
    // list and no error.
    ASSERT_FALSE(items.is_error()) << items.error().message();
    EXPECT_TRUE(items.value().empty());
    EXPECT_EQ(newest_item(items.value()), std::nullopt);
}

TEST(UpdateFeed, MalformedFeedsAreErrors)
{
    struct Case {
        const char* name;
        std::string document;
        const char* expected;
    };
    // The tab written as &#9; is legal XML, so the appcast reader has to refuse it, not the
    // parser. The cut at 120 characters falls inside the channel title, after "Pelloch (", which
    // leaves title, channel and rss open; a change to the helper's header moves that point.
    const Case cases[] = {
        { "an HTML page", "<html><body>Not found</body></html>", "not an RSS feed" },
        { "no channel", "<rss version=\"2.0\"></rss>", "has no channel" },
        { "item without a version", appcast("<item><title>x</title><enclosure url=\"u\"/></item>"), "has no version" },
        { "empty version", appcast("<item><sparkle:version>  </sparkle:version></item>"), "empty version" },
        { "overlong version", appcast("<item><sparkle:version>" + std::string(65, '1') + "</sparkle:version></item>"),
            "unusable version" },
        { "control character in the display version",
            appcast("<item><sparkle:version>2</sparkle:version><sparkle:shortVersionString>0.6&#9;17</"
                    "sparkle:shortVersionString></item>"),
            "unusable short version string" },
        { "truncated download", appcast("<item><sparkle:version>2</sparkle:version></item>").substr(0, 120),
            "not well-formed XML" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto items = parse_appcast(c.document);
        ASSERT_TRUE(items.is_error());
        EXPECT_NE(items.error().message().find(c.expected), std::string::npos) << items.error().message();
    }
}

TEST(UpdateFeed, NewestItemIsTheHighestVersionWhereverItStands)
{
    // The second field merely labels the entries. As text "1.9" would sort above "1.10"; by number
    // 10 beats 9, and "1.10.0" only ties with "1.10".
    std::vector<FeedItem> items = { { "1.9", "a" }, { "1.10", "b" }, { "1.2", "c" }, { "1.10.0", "d" } };
    auto newest = newest_item(items);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->short_version, "b"); // the first of two equal versions
}

TEST(UpdateFeed, VersionOrder)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Runs of digits compare as numbers of any length, leading zeros do not count, and a missing
    // part equals zero. Letters mark something before the release: 1.0b1 is below 1.0, b sorts
    // before rc, and a further number outranks a letter in the same place, as 1.0.1 does 1.0b1.
    const Case cases[] = {
        { "20261105052610", "20261105052610", 0 },
        { "20261201093000", "20261105052610", 1 },
        { "20261105052609", "20261105052610", -1 },
        { "99999999999999999999999", "20261105052610", 1 }, // longer than 64 bits
        { "1.10", "1.9", 1 },
        { "1.0.1", "1.0", 1 },
        { "1.0", "1.0.0", 0 },
        { "01.2", "1.2", 0 },
        { "1.0b1", "1.0", -1 },
        { "1.0b2", "1.0b1", 1 },
        { "1.0rc1", "1.0b9", 1 },
        { "1.0.1", "1.0b1", 1 },
        { "2", "10", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(compare_versions(c.a, c.b), c.expected);
        // Swapping the arguments must flip the sign, so each row covers both directions; equal
        // pairs stay 0.
        EXPECT_EQ(compare_versions(c.b, c.a), -c.expected);
    }
}

} // namespace
} // namespace orr::update
