// The update feed: an RSS appcast whose items each describe one release.
//
// An item's build version is its `sparkle:version` element or, failing that, its enclosure's
// `sparkle:version` attribute; its display version is `sparkle:shortVersionString`, looked up the
// same way. The build version is what is compared with the bundle's CFBundleVersion; the display
// version is only shown. Reading is strict: a feed that is not XML, not an RSS channel, or has an
// item without a usable build version is an error rather than a feed with fewer items. A channel
// without items is a valid feed that offers nothing.
//
// Pure functions; any thread.
#pragma once

#include "core/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orr::update {

struct FeedItem {
    std::string version; // build version, e.g. "20261201093000"
    std::optional<std::string> short_version; // display version, e.g. "0.6.17"

    // The text to show the user: the display version when the item has one.
    const std::string& display_version() const { return short_version ? *short_version : version; }
};

// Every item of the feed, in document order.
Result<std::vector<FeedItem>> parse_appcast(std::string_view document);

// The item with the highest build version (the first of equal ones); none for no items.
std::optional<FeedItem> newest_item(const std::vector<FeedItem>& items);

// Orders two version texts: negative when `a` is older than `b`, zero when equal, positive when
// newer. Runs of digits compare as numbers of any length and other runs as text; periods only
// separate. A number is newer than text at the same place; past the end of the shorter one, a
// further number makes a version newer ("1.0.1" > "1.0", trailing zeros change nothing) and
// further text older ("1.0b1" < "1.0").
int compare_versions(std::string_view a, std::string_view b);

} // namespace orr::update
