// The parts of a page address that the access check compares: scheme, host and port.
//
// Web views report normalised addresses, but the check must not be talked into a wrong host by
// an unusual one, so addresses are split by the program's one URL parser (core/url.h): the
// scheme and host compare without ASCII case, a scheme's default port is the same as no port,
// and an address the URL standard refuses matches nothing. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orr::context {

struct PageUrl {
    std::string scheme; // lower case, without ":"
    std::string host; // lower case; empty when the address has no authority
    std::string port; // digits, empty for none or the scheme's default
    std::string path; // the parser's path: "/" at least for http(s), "blank" for about:blank
};

// Splits an absolute address; nullopt when it has no valid scheme.
std::optional<PageUrl> parse_page_url(std::string_view url);

// A remote grant context such as "http://localhost:*" or "http://*.example.net:*": a literal
// scheme, a host that is literal or starts with "*." (at least one more label in front), and a
// port that is literal, "*" (any, including none) or absent (none). A path of "" or "/" and the
// absence of query and fragment match everything, which is the only form the table uses.
struct UrlPattern {
    std::string scheme;
    std::string host;
    std::optional<std::string> port; // nullopt: any port
};

std::optional<UrlPattern> parse_url_pattern(std::string_view pattern);
bool url_pattern_matches(const UrlPattern&, const PageUrl&);

// Shell-style glob over a whole text: "*" matches any run of characters, "?" one character.
bool glob_matches(std::string_view glob, std::string_view text);

} // namespace orr::context
