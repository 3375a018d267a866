/*
 * Splits page addresses and grant patterns into comparable parts and matches one against the
 * other. Page addresses go through the general URL parser, while patterns are split by hand
 * because they may hold "*" as a host label or port. Both sides are brought to the same form, with
 * a lower-case host and an empty port for the scheme's default, so url_pattern_matches() can
 * compare plain strings. glob_matches() is independent of this and works on whole texts.
 */
#include "context/page_url.h"

#include "core/ascii.h"
#include "core/url.h"

namespace orr::context {

namespace {

// Scheme as the URL standard allows it: a letter, then letters, digits, "+", "-", ".".
std::optional<size_t> scheme_length(std::string_view url)
{
    if (url.empty() || !is_ascii_alpha(url[0]))
        return std::nullopt;
    for (size_t i = 1; i < url.size(); ++i) {
        char c = url[i];
        if (c == ':')
            return i;
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<PageUrl> parse_page_url(std::string_view url)
{
    auto parsed = parse_url(url);
    if (parsed.is_error())
        return std::nullopt;
    const Url& whole = parsed.value();
    PageUrl parts;
    parts.scheme = whole.scheme;
    // Hosts of other schemes are kept as written by the parser; the check compares them folded.
    parts.host = whole.host ? ascii_lowercase(*whole.host) : std::string();
    if (whole.port)
        parts.port = std::to_string(*whole.port);
    parts.path = whole.path;
    return parts;
}

std::optional<UrlPattern> parse_url_pattern(std::string_view pattern)
{
    auto scheme_end = scheme_length(pattern);
    if (!scheme_end)
        return std::nullopt;
    UrlPattern parsed;
    parsed.scheme = ascii_lowercase(pattern.substr(0, *scheme_end));
    std::string_view rest = pattern.substr(*scheme_end + 1);
    if (!rest.starts_with("//"))
        return std::nullopt;
    rest.remove_prefix(2);
    auto path_start = rest.find('/');
    std::string_view authority = rest.substr(0, path_start);
    if (path_start != std::string_view::npos && rest.substr(path_start) != "/")
        return std::nullopt;

    std::string_view host = authority;
    // An empty port means "none or the default" and nullopt means "any", so a pattern without a
    // port starts out as the strict case, not the open one.
    parsed.port = std::string();
    if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        std::string_view port = authority.substr(colon + 1);
        if (port == "*") {
            parsed.port.reset();
        } else {
            if (port.empty())
                return std::nullopt;
            for (char c : port) {
                if (!is_ascii_digit(c))
                    return std::nullopt;
            }
            auto standard = default_port(parsed.scheme);
            if (!(standard && port == std::to_string(*standard)))
                parsed.port = std::string(port);
        }
    }
    // A wildcard is accepted only as the whole first label: "*.example.net" passes, but "*",
    // "a.*.net" and "*.*.net" are refused.
    std::string_view bare_host = host.starts_with("*.") ? host.substr(2) : host;
    if (bare_host.empty() || bare_host.find('*') != std::string_view::npos)
        return std::nullopt;
    parsed.host = ascii_lowercase(host);
    return parsed;
}

bool url_pattern_matches(const UrlPattern& pattern, const PageUrl& url)
{
    if (pattern.scheme != url.scheme)
        return false;
    if (pattern.host.starts_with("*.")) {
        std::string_view suffix = std::string_view(pattern.host).substr(1); // ".example.net"
        // The suffix keeps its dot, so "a.example.net" matches but "badexample.net" does not. The
        // size test also refuses a host that is nothing but the suffix.
        if (url.host.size() <= suffix.size() || !std::string_view(url.host).ends_with(suffix))
            return false;
    } else if (pattern.host != url.host) {
        return false;
    }
    return !pattern.port || *pattern.port == url.port;
}

bool glob_matches(std::string_view glob, std::string_view text)
{
    // Iterative matching with one backtrack point for the last "*": linear in practice and never
    // recursive, whatever the label.
    size_t g = 0, t = 0;
    size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (g < glob.size() && (glob[g] == '?' || glob[g] == text[t])) {
            ++g;
            ++t;
        } else if (g < glob.size() && glob[g] == '*') {
            star = g++;
            resume = t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last "*" takes one more character and matching restarts behind it.
            // With "a*bc" and "abbc", the "*" first takes nothing, "c" fails against the second
            // "b", and the retry from there succeeds.
            g = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Once the text is used up, leftover "*" may stand for nothing; any other leftover character
    // means no match.
    while (g < glob.size() && glob[g] == '*')
        ++g;
    return g == glob.size();
}

} // namespace orr::context
