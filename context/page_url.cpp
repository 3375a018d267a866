#include "context/page_url.h"

#include <array>

namespace orr::context {

namespace {

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = ascii_lower(c);
    return out;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct SpecialScheme {
    std::string_view scheme;
    std::string_view default_port;
};

constexpr std::array kSpecialSchemes = {
    SpecialScheme { "http", "80" },
    SpecialScheme { "https", "443" },
    SpecialScheme { "ws", "80" },
    SpecialScheme { "wss", "443" },
    SpecialScheme { "ftp", "21" },
};

const SpecialScheme* special_scheme(std::string_view scheme)
{
    for (const auto& special : kSpecialSchemes) {
        if (special.scheme == scheme)
            return &special;
    }
    return nullptr;
}

// Scheme as the URL standard allows it: a letter, then letters, digits, "+", "-", ".".
std::optional<size_t> scheme_length(std::string_view url)
{
    if (url.empty() || !is_alpha(url[0]))
        return std::nullopt;
    for (size_t i = 1; i < url.size(); ++i) {
        char c = url[i];
        if (c == ':')
            return i;
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    return std::nullopt;
}

bool is_slash(char c, bool special) { return c == '/' || (special && c == '\\'); }

} // namespace

std::optional<PageUrl> parse_page_url(std::string_view url)
{
    auto scheme_end = scheme_length(url);
    if (!scheme_end)
        return std::nullopt;
    PageUrl parts;
    parts.scheme = lower(url.substr(0, *scheme_end));
    std::string_view rest = url.substr(*scheme_end + 1);
    const SpecialScheme* special = special_scheme(parts.scheme);
    bool is_special = special != nullptr;

    // Special schemes take any run of slashes before the authority; others need exactly "//".
    bool has_authority = false;
    if (is_special) {
        size_t slashes = 0;
        while (slashes < rest.size() && is_slash(rest[slashes], true))
            ++slashes;
        has_authority = true;
        rest.remove_prefix(slashes);
    } else if (rest.starts_with("//")) {
        has_authority = true;
        rest.remove_prefix(2);
    }

    if (has_authority) {
        size_t end = 0;
        while (end < rest.size() && !is_slash(rest[end], is_special) && rest[end] != '?' && rest[end] != '#')
            ++end;
        std::string_view authority = rest.substr(0, end);
        rest.remove_prefix(end);
        if (auto at = authority.rfind('@'); at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        std::string_view host = authority;
        std::string_view port;
        if (authority.starts_with('[')) {
            auto close = authority.find(']');
            if (close == std::string_view::npos)
                return std::nullopt;
            host = authority.substr(0, close + 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':')
                    return std::nullopt;
                port = after.substr(1);
            }
        } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        for (char c : port) {
            if (!is_digit(c))
                return std::nullopt;
        }
        while (port.size() > 1 && port[0] == '0')
            port.remove_prefix(1);
        parts.host = lower(host);
        if (!(special && port == special->default_port))
            parts.port = std::string(port);
    }

    size_t path_end = 0;
    while (path_end < rest.size() && rest[path_end] != '?' && rest[path_end] != '#')
        ++path_end;
    parts.path = std::string(rest.substr(0, path_end));
    if (is_special) {
        for (auto& c : parts.path) {
            if (c == '\\')
                c = '/';
        }
    }
    return parts;
}

std::optional<UrlPattern> parse_url_pattern(std::string_view pattern)
{
    auto scheme_end = scheme_length(pattern);
    if (!scheme_end)
        return std::nullopt;
    UrlPattern parsed;
    parsed.scheme = lower(pattern.substr(0, *scheme_end));
    std::string_view rest = pattern.substr(*scheme_end + 1);
    if (!rest.starts_with("//"))
        return std::nullopt;
    rest.remove_prefix(2);
    auto path_start = rest.find('/');
    std::string_view authority = rest.substr(0, path_start);
    if (path_start != std::string_view::npos && rest.substr(path_start) != "/")
        return std::nullopt;

    std::string_view host = authority;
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
                if (!is_digit(c))
                    return std::nullopt;
            }
            const SpecialScheme* special = special_scheme(parsed.scheme);
            if (!(special && port == special->default_port))
                parsed.port = std::string(port);
        }
    }
    std::string_view bare_host = host.starts_with("*.") ? host.substr(2) : host;
    if (bare_host.empty() || bare_host.find('*') != std::string_view::npos)
        return std::nullopt;
    parsed.host = lower(host);
    return parsed;
}

bool url_pattern_matches(const UrlPattern& pattern, const PageUrl& url)
{
    if (pattern.scheme != url.scheme)
        return false;
    if (pattern.host.starts_with("*.")) {
        std::string_view suffix = std::string_view(pattern.host).substr(1);   // ".example.net"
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
            g = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*')
        ++g;
    return g == glob.size();
}

} // namespace orr::context
