/*
 * Reads the appcast into FeedItems and ranks their versions. parse_appcast walks the channel's
 * items, takes each value through item_value and checks it before storing it; newest_item then
 * picks the top one with compare_versions. That comparison cuts both texts into tokens of digits
 * or of other characters and ranks them pair by pair, with rest_order deciding when one text runs
 * out first.
 */
#include "lib/update/update_feed.h"

#include "core/unicode.h"
#include "lib/update/update_xml.h"

#include <algorithm>

namespace orr::update {

namespace {

// Version texts longer than this are not versions; they also end up in a dialog.
constexpr size_t kMaxVersionBytes = 64;

// The cast keeps bytes of 0x80 and above, as in UTF-8 text, from looking negative and so counting
// as below 0x20 where char is signed.
bool has_control_character(std::string_view text)
{
    return std::any_of(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The element's text or, failing that, the enclosure attribute of the same name.
std::optional<std::string> item_value(const XmlElement& item, std::string_view key)
{
    // An element that is present wins even when its text is empty; the attribute is then not
    // consulted, and check_version_text rejects the empty value.
    if (const XmlElement* element = item.child(key))
        return std::string(trim_white_space(element->text));
    if (const XmlElement* enclosure = item.child("enclosure"))
        if (auto value = enclosure->attribute(key))
            return std::string(trim_white_space(*value));
    return std::nullopt;
}

Result<void> check_version_text(const std::string& text, std::string_view what)
{
    if (text.empty())
        return Error("an item of the update feed has an empty " + std::string(what));
    if (text.size() > kMaxVersionBytes || has_control_character(text))
        return Error("an item of the update feed has an unusable " + std::string(what));
    return {};
}

// text is a view into the version passed to tokens, so that string must outlive the tokens.
struct Token {
    bool number;
    std::string_view text;
};

std::vector<Token> tokens(std::string_view version)
{
    std::vector<Token> out;
    size_t i = 0;
    while (i < version.size()) {
        if (version[i] == '.') {
            ++i;
            continue;
        }
        // A run also ends where digits meet other characters: "1.0b12" gives 1, 0, b, 12.
        bool number = version[i] >= '0' && version[i] <= '9';
        size_t start = i;
        while (i < version.size() && version[i] != '.' && (version[i] >= '0' && version[i] <= '9') == number)
            ++i;
        out.push_back({ number, version.substr(start, i - start) });
    }
    return out;
}

int compare_numbers(std::string_view a, std::string_view b)
{
    auto strip = [](std::string_view digits) {
        size_t first = digits.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : digits.substr(first);
    };
    a = strip(a);
    b = strip(b);
    // With leading zeros gone, the longer number is the larger, and no conversion is needed that
    // could overflow: "012" against "9" becomes two digits against one, so the result is 1. Equal
    // lengths compare as text, which for digits is numeric order.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool is_zero(const Token& token)
{
    return token.number && token.text.find_first_not_of('0') == std::string_view::npos;
}

// How the tokens left over in the longer version (from `from` on) rank it against the shorter.
int rest_order(const std::vector<Token>& longer, size_t from)
{
    while (from < longer.size() && is_zero(longer[from]))
        ++from;
    if (from == longer.size())
        return 0;
    return longer[from].number ? 1 : -1;
}

} // namespace

int compare_versions(std::string_view a, std::string_view b)
{
    std::vector<Token> left = tokens(a);
    std::vector<Token> right = tokens(b);
    size_t common = std::min(left.size(), right.size());
    for (size_t i = 0; i < common; ++i) {
        const Token& l = left[i];
        const Token& r = right[i];
        if (l.number != r.number)
            return l.number ? 1 : -1;
        int order = l.number ? compare_numbers(l.text, r.text) : l.text.compare(r.text);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    if (left.size() > common)
        return rest_order(left, common);
    // rest_order speaks for the longer version, here b, so its sign is turned round to speak for
    // a.
    if (right.size() > common)
        return -rest_order(right, common);
    return 0;
}

Result<std::vector<FeedItem>> parse_appcast(std::string_view document)
{
    XmlElement root = TRY(parse_xml(document));
    if (root.name != "rss")
        return Error("the update feed is not an RSS feed");
    const XmlElement* channel = root.child("channel");
    if (!channel)
        return Error("the update feed has no channel");

    std::vector<FeedItem> items;
    for (const XmlElement& element : channel->children) {
        if (element.name != "item")
            continue;
        FeedItem item;
        auto version = item_value(element, "sparkle:version");
        if (!version)
            return Error("an item of the update feed has no version");
        TRY(check_version_text(*version, "version"));
        item.version = std::move(*version);
        if (auto short_version = item_value(element, "sparkle:shortVersionString")) {
            TRY(check_version_text(*short_version, "short version string"));
            item.short_version = std::move(*short_version);
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<FeedItem> newest_item(const std::vector<FeedItem>& items)
{
    const FeedItem* newest = nullptr;
    for (const FeedItem& item : items)
        if (!newest || compare_versions(item.version, newest->version) > 0)
            newest = &item;
    if (!newest)
        return std::nullopt;
    return *newest;
}

} // namespace orr::update
