// How values are written into log lines (the agent's and the notifications').
//
// debug_form: a text in double quotes, with `"`, `\`, tab, carriage return and line feed as
// backslash escapes and every other non-printable character (general categories Cc, Cf, Zl,
// Zp, Cs, Co, Cn) as \u{hex}, lower-case hex without leading zeros. Ill-formed UTF-8 is read
// lossily first. An optional text is None or Some(<debug form>).
//
// float_text: the shortest decimal that reads back as the same double, never in exponent form
// and without a ".0" for whole numbers (1440, 1512.5, -0.25); NaN and inf as NaN and inf.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orr {

std::string debug_form(std::string_view text);
std::string debug_option(const std::optional<std::string>& text);
std::string float_text(double value);

} // namespace orr
