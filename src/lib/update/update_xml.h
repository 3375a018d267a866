// A small, strict XML reader for the update feed: the whole document in, one element tree out.
//
// It reads what an RSS feed uses: the XML declaration and processing instructions (skipped),
// comments, elements with attributes, character data, CDATA sections, the five predefined
// entities and character references. It refuses everything else instead of guessing: a document
// type declaration (so no entity can expand), an unknown entity, mismatched or unclosed tags, a
// repeated attribute, text or a second element outside the root, bytes that are not UTF-8, and
// nesting deeper than max_depth. Namespace prefixes stay part of the names ("sparkle:version").
//
// Pure function of its input; any thread. Memory is bounded by the input's size.
#pragma once

#include "core/result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orr::update {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlElement> children;
    // The element's own character data (CDATA included), concatenated, references resolved.
    std::string text;

    std::optional<std::string_view> attribute(std::string_view key) const;
    // The first child element with this name, or null.
    const XmlElement* child(std::string_view child_name) const;
};

struct XmlLimits {
    size_t max_depth = 32;
};

// The document's root element, or an error that names the problem and its byte offset.
Result<XmlElement> parse_xml(std::string_view document, XmlLimits limits = {});

} // namespace orr::update
