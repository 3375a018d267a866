// UTF-8 text helpers that never split a sequence.
//
// Counts and cuts are in Unicode scalar values. On ill-formed input every "maximal subpart" of a
// bad sequence (the longest prefix of a well-formed sequence, or one lone byte) counts as one
// unit, exactly as decode_lossy turns it into one U+FFFD; so count_scalars(s) equals the number
// of scalars in decode_lossy(s), and take_scalars cuts only between units.
//
// White space is the Unicode White_Space property (25 code points), not isspace. Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orr {

bool is_white_space(char32_t code_point);

// Removes leading and trailing White_Space code points.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

std::size_t count_scalars(std::string_view utf8);
// The first `count` scalars (all of the text when it holds fewer).
std::string_view take_scalars(std::string_view utf8, std::size_t count);

// Valid UTF-8 in which each maximal subpart of an ill-formed sequence became one U+FFFD.
std::string decode_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of a scalar value (surrogates and values above U+10FFFF become U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

} // namespace orr
