/*
 * Turns the text of an absolute URL into a Url with normalized parts, and turns a Url back into
 * text. parse_url reads the scheme, cuts the fragment and then the query off the end, passes the
 * authority to apply_authority, and gives what is left to parse_path or keeps it as an opaque
 * path. The lowercased scheme decides whether the special rules apply, which govern backslashes,
 * host parsing and the query's encode set. Hosts come out in one canonical form: ASCII domain,
 * dotted IPv4, compressed IPv6 or escaped opaque text. Failures return as an Error, and the first
 * one ends the parse.
 */
#include "core/url.h"

#include "core/ascii.h"
#include "core/unicode.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace orr {

// The comparison is case-sensitive, so callers pass a scheme that is already lowercase, as
// parse_url does. The result serves two purposes: is_special treats any scheme with a default port
// as special, and apply_authority drops a port equal to it.
std::optional<uint16_t> default_port(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

namespace {

Error invalid(std::string_view reason)
{
    return Error("invalid URL: " + std::string(reason));
}

bool is_special(std::string_view scheme)
{
    // "file" is named separately because it is special yet has no default port.
    return scheme == "file" || default_port(scheme).has_value();
}

// The percent-encode sets of the standard, for one byte.
enum class EncodeSet { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

// True when the byte must be written as %XX. '%' is in none of the sets, so escapes already
// present in the input pass through and are not encoded twice.
bool in_set(unsigned char c, EncodeSet set)
{
    // This test holds for all sets and comes first, so the cases below list printable ASCII only.
    // Bytes of multi-byte UTF-8 sequences are above 0x7E and are therefore escaped one by one.
    if (c < 0x20 || c > 0x7E)
        return true;
    switch (set) {
    case EncodeSet::C0:
        return false;
    case EncodeSet::Fragment:
        return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case EncodeSet::Path:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
        // Builds on the Path set and adds the delimiters of an authority. A '@' or ':' inside a
        // user name thus becomes %40 or %3A and cannot be mistaken for a separator when the
        // serialized URL is read again.
        return in_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@'
            || (c >= '[' && c <= '^') || c == '|';
    }
    return true;
}

std::string percent_encode(std::string_view text, EncodeSet set)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // The unsigned cast keeps bytes from 0x80 up positive. Sign-extended, they would print as
        // eight hex digits and not two.
        auto c = static_cast<unsigned char>(ch);
        if (in_set(c, set)) {
            // Holds '%', two hex digits and the terminating NUL.
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

// Requires a hex digit; nothing is checked here, so callers test with is_ascii_hex_digit first.
// For 'F' the result is 'f' - 'a' + 10 = 15.
int hex_value(char c)
{
    if (is_ascii_digit(c))
        return c - '0';
    return ascii_lower(c) - 'a' + 10;
}

// Works on bytes, so the result may be ill-formed UTF-8 or contain NUL; parse_special_host passes
// it through decode_lossy. A '%' without two hex digits after it stays as it is: "%4" and "%zz"
// are unchanged, while "%41" becomes "A".
std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1])
            && is_ascii_hex_digit(text[i + 2])) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// One IPv4 part: decimal, octal with a leading 0, hex with 0x. None when it is not a number.
std::optional<uint64_t> ipv4_number(std::string_view part)
{
    if (part.empty())
        return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    // Only a bare "0x" gets here, since the octal branch needs at least two characters. It counts
    // as zero.
    if (part.empty())
        return 0;
    uint64_t value = 0;
    for (char c : part) {
        int digit;
        // Digits are checked against the radix, so "08" is not a number: the leading 0 selects
        // octal, and 8 is out of range for it.
        if (radix == 16 && is_ascii_hex_digit(c))
            digit = hex_value(c);
        else if (is_ascii_digit(c) && c - '0' < radix)
            digit = c - '0';
        else
            return std::nullopt;
        value = value * radix + digit;
        if (value > 0xFFFFFFFFull * 256) // far past any valid part; stops the overflow
            value = 0xFFFFFFFFull * 256;
    }
    return value;
}

// Returns one part more than there are dots, so the result is never empty and back() can be used
// on it. "a..b" gives "a", "" and "b". The parts are views into the text and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

// Decides whether a host must be read as IPv4. One trailing dot is ignored, so "1.2.3.4." counts,
// and so does a last part such as "0x1f".
bool ends_in_a_number(std::string_view domain)
{
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    // Digits alone are enough, even when they form no valid number. "a.09" therefore goes to
    // parse_ipv4 and is rejected there, where ipv4_number alone would have let it through as a
    // domain.
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit))
        return true;
    return ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view domain)
{
    auto parts = split_dots(domain);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return invalid("IPv4 address with too many parts");
    std::vector<uint64_t> numbers;
    for (auto part : parts) {
        auto number = ipv4_number(part);
        if (!number)
            return invalid("IPv4 part is not a number");
        numbers.push_back(*number);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return invalid("IPv4 part out of range");
    }
    // The last part may cover 5 - n bytes for n parts, and the inclusive bound gives that many
    // factors of 256. Four parts give a limit of 256, two parts give 256^3 = 16777216.
    uint64_t limit = 1;
    for (size_t i = numbers.size(); i <= 4; ++i)
        limit *= 256;
    if (numbers.back() >= limit)
        return invalid("IPv4 address out of range");
    uint64_t address = numbers.back();
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", unsigned(address >> 24), unsigned((address >> 16) & 255),
        unsigned((address >> 8) & 255), unsigned(address & 255));
    return std::string(buffer);
}

// Takes the text between the brackets and returns the canonical form with the brackets put back.
// It fills pieces from left to right, remembers where "::" stood, and moves the pieces after it to
// the end once their count is known.
Result<std::string> parse_ipv6(std::string_view input)
{
    std::array<uint16_t, 8> pieces {};
    int piece = 0;
    std::optional<int> compress;
    size_t i = 0;
    // Reads past the end yield NUL, which is neither a digit nor a separator, so the lookahead
    // below needs no bounds checks.
    auto at = [&](size_t k) -> char { return k < input.size() ? input[k] : '\0'; };
    if (at(0) == ':') {
        if (at(1) != ':')
            return invalid("IPv6 address starts with a single colon");
        i = 2;
        // A "::" takes up one piece, which stays zero, and compress holds the index just after it.
        // In "::1" the 1 is first stored at index 1.
        compress = ++piece;
    }
    while (i < input.size()) {
        if (piece == 8)
            return invalid("IPv6 address too long");
        // A group consumes the colon that follows it, so a colon at this point is the second one
        // of a "::".
        if (at(i) == ':') {
            if (compress)
                return invalid("IPv6 address compressed twice");
            ++i;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && is_ascii_hex_digit(at(i))) {
            value = value * 16 + hex_value(at(i));
            ++i;
            ++length;
        }
        // The digits just read as hex were really the first decimal number of an embedded IPv4
        // address, so the position goes back to read them again.
        if (at(i) == '.') {
            if (length == 0)
                return invalid("IPv4 in IPv6 without a number");
            i -= length;
            // The embedded address fills two pieces, so index 6 is the last place it can start.
            if (piece > 6)
                return invalid("IPv4 in IPv6 too late");
            int seen = 0;
            while (i < input.size()) {
                std::optional<unsigned> number;
                if (seen > 0) {
                    if (at(i) == '.' && seen < 4)
                        ++i;
                    else
                        return invalid("IPv4 in IPv6 badly separated");
                }
                if (!is_ascii_digit(at(i)))
                    return invalid("IPv4 in IPv6 without a digit");
                while (is_ascii_digit(at(i))) {
                    unsigned digit = at(i) - '0';
                    if (!number)
                        number = digit;
                    else if (*number == 0)
                        return invalid("IPv4 in IPv6 with a leading zero");
                    else
                        number = *number * 10 + digit;
                    if (*number > 255)
                        return invalid("IPv4 in IPv6 part out of range");
                    ++i;
                }
                pieces[piece] = static_cast<uint16_t>(pieces[piece] * 0x100 + *number);
                ++seen;
                if (seen == 2 || seen == 4)
                    ++piece;
            }
            if (seen != 4)
                return invalid("IPv4 in IPv6 too short");
            break;
        }
        if (at(i) == ':') {
            ++i;
            // A single colon must be followed by something, so "1:" fails. In "1::" the second
            // colon is still left here, and the next round takes it as the compression.
            if (i >= input.size())
                return invalid("IPv6 address ends with a colon");
        } else if (i < input.size()) {
            return invalid("IPv6 address with an invalid code point");
        }
        pieces[piece++] = static_cast<uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces read after "::" to the right end, last one first, and leaves zeros in
        // the gap. For "1::2:3", compress is 2 and piece is 4, so two swaps give 1,0,0,0,0,0,2,3.
        int swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(pieces[piece], pieces[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return invalid("IPv6 address too short");
    }

    // The first longest run of two or more zero pieces becomes "::".
    int best_start = -1, best_length = 1;
    for (int k = 0; k < 8;) {
        if (pieces[k] != 0) {
            ++k;
            continue;
        }
        int start = k;
        while (k < 8 && pieces[k] == 0)
            ++k;
        // best_length starts at 1 and the comparison is strict, so a lone zero is not shortened
        // and the first of two equally long runs wins.
        if (k - start > best_length) {
            best_start = start;
            best_length = k - start;
        }
    }
    std::string out = "[";
    for (int k = 0; k < 8; ++k) {
        if (k == best_start) {
            // Past the first piece, the piece before has already written one colon, so a single
            // one completes the "::".
            out += k == 0 ? "::" : ":";
            // One less than the run, because the loop's own increment skips the last zero.
            k += best_length - 1;
            continue;
        }
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%x", pieces[k]);
        out += buffer;
        if (k != 7)
            out += ':';
    }
    out += ']';
    return out;
}

bool is_forbidden_host_code_point(unsigned char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<'
        || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}

// Stricter than the host check: it adds the remaining control characters, DEL and '%'. A '%' still
// present after decoding therefore makes a domain invalid, while opaque hosts keep theirs.
bool is_forbidden_domain_code_point(unsigned char c)
{
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Maps a UTF-8 domain to its lowercase ASCII form through ICU, with non-ASCII labels written as
// "xn--" labels.
Result<std::string> domain_to_ascii(const std::string& domain)
{
    UErrorCode status = U_ZERO_ERROR;
    // Opened once, on the first call, and kept for the life of the process. On later calls status
    // stays at U_ZERO_ERROR, so the null test below is what reports an earlier failure to open.
    static UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    if (U_FAILURE(status) || !idna)
        return invalid("IDNA is not available");
    std::string out(std::max<size_t>(domain.size() * 4 + 64, 256), '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
        static_cast<int32_t>(out.size()), &info, &status);
    // ICU returns the length it needs, so the second call has exactly enough room. The missing
    // space for a NUL only causes a warning, which U_FAILURE does not count.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(length), '\0');
        status = U_ZERO_ERROR;
        info = UIDNA_INFO_INITIALIZER;
        length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
            static_cast<int32_t>(out.size()), &info, &status);
    }
    if (U_FAILURE(status))
        return invalid("host is not a domain");
    // The URL Standard runs UTS #46 with CheckHyphens and VerifyDnsLength off.
    constexpr uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG
        | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // ICU reports label problems in info.errors while status still shows success, so both have to
    // be checked.
    if (info.errors & ~ignored)
        return invalid("host is not a valid domain");
    // Cuts off the NUL padding of the buffer. Left in place, it would fail the forbidden code
    // point check in parse_special_host.
    out.resize(static_cast<size_t>(length));
    if (out.empty())
        return invalid("empty host");
    return out;
}

Result<std::pair<std::string, HostKind>> parse_special_host(std::string_view input)
{
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']')
            return invalid("unclosed IPv6 address");
        return std::pair { TRY(parse_ipv6(input.substr(1, input.size() - 2))), HostKind::IPv6 };
    }
    // Decoding comes before the domain mapping, so that "%C3%BC" is handled as the letter it
    // encodes.
    std::string domain = decode_lossy(percent_decode(input));
    std::string ascii = TRY(domain_to_ascii(domain));
    // Checked after decoding and mapping, because either step can produce a delimiter: "a%2Fb"
    // holds a '/' only now.
    for (char c : ascii) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
            return invalid("forbidden code point in host");
    }
    // Uses the mapped text, so fullwidth digits, which the mapping turns into ASCII ones, are also
    // recognized as IPv4.
    if (ends_in_a_number(ascii))
        return std::pair { TRY(parse_ipv4(ascii)), HostKind::IPv4 };
    return std::pair { ascii, HostKind::Domain };
}

// Hosts of schemes that are not special are neither decoded, lowercased nor read as IPv4; they are
// only checked and escaped. An empty host is allowed here.
Result<std::pair<std::string, HostKind>> parse_opaque_host(std::string_view input)
{
    if (input.empty())
        return std::pair { std::string(), HostKind::Empty };
    if (input.front() == '[') {
        if (input.back() != ']')
            return invalid("unclosed IPv6 address");
        return std::pair { TRY(parse_ipv6(input.substr(1, input.size() - 2))), HostKind::IPv6 };
    }
    for (char c : input) {
        if (c != '%' && is_forbidden_host_code_point(static_cast<unsigned char>(c)))
            return invalid("forbidden code point in host");
    }
    return std::pair { percent_encode(input, EncodeSet::C0), HostKind::Opaque };
}

bool is_single_dot(std::string_view segment)
{
    return segment == "." || segment == "%2e" || segment == "%2E";
}

// Escaped dots count in either case, so "%2E%2e" goes up one level just as ".." does and does not
// survive as an ordinary segment.
bool is_double_dot(std::string_view segment)
{
    if (segment.size() == 2)
        return segment == "..";
    std::string lower;
    for (char c : segment)
        lower.push_back(ascii_lower(c));
    return lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// A hierarchical path: segments split on '/' (and '\' for special schemes), dot segments
// resolved, each segment percent-encoded.
std::string parse_path(std::string_view input, bool special)
{
    std::vector<std::string> segments;
    size_t start = 0;
    // The input starts at a separator (or is empty); skip it.
    if (!input.empty() && (input[0] == '/' || (special && input[0] == '\\')))
        start = 1;
    else if (input.empty())
        return special ? "/" : "";
    while (true) {
        size_t end = start;
        while (end < input.size() && input[end] != '/' && !(special && input[end] == '\\'))
            ++end;
        std::string_view segment = input.substr(start, end - start);
        bool last = end >= input.size();
        // Going up from the root has no effect. A dot segment at the very end leaves an empty
        // segment, which keeps the trailing slash: "/a/b/.." becomes "/a/".
        if (is_double_dot(segment)) {
            if (!segments.empty())
                segments.pop_back();
            if (last)
                segments.emplace_back();
        } else if (is_single_dot(segment)) {
            if (last)
                segments.emplace_back();
        } else {
            segments.push_back(percent_encode(segment, EncodeSet::Path));
        }
        if (last)
            break;
        start = end + 1;
    }
    std::string path;
    for (const auto& segment : segments) {
        path += '/';
        path += segment;
    }
    return path.empty() ? "/" : path;
}

// The pieces as views into the caller's text, not yet decoded or checked. The flags tell an absent
// part from an empty one, as in "host:" against "host".
struct Authority {
    std::string_view userinfo;
    bool has_userinfo = false;
    std::string_view host;
    std::string_view port;
    bool has_port = false;
};

Authority split_authority(std::string_view authority)
{
    Authority out;
    // The last '@' ends the user info, so in "a@b@host" the user name is "a@b" and its '@' is
    // escaped later.
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        out.userinfo = authority.substr(0, at);
        out.has_userinfo = true;
        authority.remove_prefix(at + 1);
    }
    // Colons inside brackets belong to an IPv6 address. In "[::1]:80" only the colon after ']'
    // starts the port.
    bool in_brackets = false;
    size_t colon = std::string_view::npos;
    for (size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == '[')
            in_brackets = true;
        else if (authority[i] == ']')
            in_brackets = false;
        else if (authority[i] == ':' && !in_brackets) {
            colon = i;
            break;
        }
    }
    out.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
        out.port = authority.substr(colon + 1);
        out.has_port = true;
    }
    return out;
}

// Fills in user name, password, host and port. An error can leave url partly filled.
Result<void> apply_authority(Url& url, std::string_view authority, bool special)
{
    Authority parts = split_authority(authority);
    if (parts.has_userinfo) {
        size_t colon = parts.userinfo.find(':');
        url.username = percent_encode(parts.userinfo.substr(0, colon), EncodeSet::Userinfo);
        if (colon != std::string_view::npos)
            url.password = percent_encode(parts.userinfo.substr(colon + 1), EncodeSet::Userinfo);
    }
    if (special && url.scheme != "file" && parts.host.empty())
        return invalid("missing host");
    // Special schemes parse their host as a domain or an address, and "file" does so only when
    // there is one. An empty file host takes the opaque branch, which accepts it.
    auto [host, kind] = special && url.scheme != "file"
        ? TRY(parse_special_host(parts.host))
        : (url.scheme == "file" && !parts.host.empty() ? TRY(parse_special_host(parts.host))
                                                       : TRY(parse_opaque_host(parts.host)));
    if (url.scheme == "file" && host == "localhost")
        host.clear();
    if (host.empty())
        kind = HostKind::Empty;
    url.host = std::move(host);
    url.host_kind = kind;
    if (parts.has_port && !parts.port.empty()) {
        if (url.scheme == "file")
            return invalid("file URL with a port");
        uint32_t port = 0;
        for (char c : parts.port) {
            if (!is_ascii_digit(c))
                return invalid("port is not a number");
            port = port * 10 + (c - '0');
            // Tested after every digit, so a long run of digits fails before the value can
            // overflow.
            if (port > 65535)
                return invalid("port out of range");
        }
        if (default_port(url.scheme) != port)
            url.port = static_cast<uint16_t>(port);
    }
    return {};
}

} // namespace

Result<Url> parse_url(std::string_view raw)
{
    // Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
    while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20)
        raw.remove_prefix(1);
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed, and
    // the end of non-ASCII text would be trimmed away.
    while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20)
        raw.remove_suffix(1);
    std::string input;
    input.reserve(raw.size());
    for (char c : raw) {
        if (c != '\t' && c != '\n' && c != '\r')
            input.push_back(c);
    }

    Url url;
    if (input.empty() || !is_ascii_alpha(input[0]))
        return invalid("no scheme");
    size_t colon = 0;
    while (colon < input.size() && input[colon] != ':') {
        char c = input[colon];
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.')
            return invalid("no scheme");
        ++colon;
    }
    if (colon == input.size())
        return invalid("no scheme");
    for (size_t i = 0; i < colon; ++i)
        url.scheme.push_back(ascii_lower(input[i]));
    // The views from here on point into input, which has to stay alive and unchanged until the
    // end. The Url itself stores strings of its own.
    std::string_view rest = std::string_view(input).substr(colon + 1);
    bool special = is_special(url.scheme);

    auto is_separator = [&](char c) { return c == '/' || (special && c == '\\'); };

    // Fragment and query come off the end first.
    std::string_view before_fragment = rest;
    // The fragment must go before the query, since it may contain a '?'. In "a#b?c" the fragment
    // is "b?c" and there is no query.
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.fragment = percent_encode(rest.substr(hash + 1), EncodeSet::Fragment);
        before_fragment = rest.substr(0, hash);
    }
    std::string_view hierarchy = before_fragment;
    size_t question = before_fragment.find('?');
    if (question != std::string_view::npos) {
        url.query = percent_encode(
            before_fragment.substr(question + 1), special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        hierarchy = before_fragment.substr(0, question);
    }

    if (special) {
        if (url.scheme == "file") {
            if (hierarchy.size() >= 2 && is_separator(hierarchy[0]) && is_separator(hierarchy[1])) {
                hierarchy.remove_prefix(2);
                size_t end = 0;
                while (end < hierarchy.size() && !is_separator(hierarchy[end]))
                    ++end;
                TRY(apply_authority(url, hierarchy.substr(0, end), special));
                hierarchy.remove_prefix(end);
            } else {
                url.host = std::string();
                url.host_kind = HostKind::Empty;
            }
        } else {
            while (!hierarchy.empty() && is_separator(hierarchy.front()))
                hierarchy.remove_prefix(1);
            size_t end = 0;
            while (end < hierarchy.size() && !is_separator(hierarchy[end]))
                ++end;
            TRY(apply_authority(url, hierarchy.substr(0, end), special));
            hierarchy.remove_prefix(end);
        }
        url.path = parse_path(hierarchy, true);
        return url;
    }

    // Here only '/' separates; a backslash is ordinary text. The path may also stay empty, where a
    // special scheme would get "/".
    if (hierarchy.starts_with("//")) {
        hierarchy.remove_prefix(2);
        size_t end = hierarchy.find('/');
        if (end == std::string_view::npos)
            end = hierarchy.size();
        TRY(apply_authority(url, hierarchy.substr(0, end), special));
        hierarchy.remove_prefix(end);
        url.path = parse_path(hierarchy, false);
        return url;
    }
    if (hierarchy.starts_with("/")) {
        url.path = parse_path(hierarchy, false);
        return url;
    }
    // An opaque path ("mailto:someone", "localhost:3000").
    url.path = percent_encode(hierarchy, EncodeSet::C0);
    return url;
}

// Joins parts that are already encoded, so nothing is escaped here. An empty but present query or
// fragment still writes its '?' or '#'.
std::string Url::serialize() const
{
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty())
                out += ":" + password;
            out += "@";
        }
        out += *host;
        if (port)
            out += ":" + std::to_string(*port);
    } else if (path.starts_with("//")) {
        // Without a host, a path starting with "//" would be read back as an authority.
        // "web:/..//a" has the path "//a" and is written as "web:/.//a".
        out += "/.";
    }
    out += path;
    if (query)
        out += "?" + *query;
    if (fragment)
        out += "#" + *fragment;
    return out;
}

// Scheme, host and any port that is not the default, without user name or password. The result is
// empty when has_host() is false.
std::string Url::origin() const
{
    if (!has_host())
        return {};
    std::string out = scheme + "://" + *host;
    if (port)
        out += ":" + std::to_string(*port);
    return out;
}

} // namespace orr
