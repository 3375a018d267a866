// The text functions both searches score with: tokens, the normalised label and the core tokens.
//
// Every text is first brought to Unicode NFC, so composed and decomposed spellings of the same
// characters compare equal, then lower-cased with the full, locale-independent mapping ("İ"
// becomes "i̇", two code points), then cut at every code point outside the general categories
// L, M and N. Results are UTF-8 in NFC. Pure functions, safe from any thread; invalid UTF-8 in the
// input reads as U+FFFD, which is a separator.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orr::pelloch_ax {

// The pieces between separators, in order, repeats kept, empty pieces dropped.
std::vector<std::string> tokenize(std::string_view text);

// The tokens joined by single spaces; "" for a text without letters, marks or digits.
std::string normalized_label(std::string_view text);
std::string join_tokens(const std::vector<std::string>& tokens);

// The distinct tokens longer than one code point that are not stop words.
std::set<std::string> core_tokens(std::string_view text);
std::set<std::string> core_tokens_of(const std::vector<std::string>& tokens);

// Extended grapheme clusters in `text`, counting no further than `limit` (a cheap bound check).
std::size_t count_graphemes(std::string_view text, std::size_t limit);

} // namespace orr::pelloch_ax
