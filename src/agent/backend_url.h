// Absolute URLs as the WHATWG URL Standard parses them, and the service's backend URL.
//
// One parser for every place that scopes something by the backend's URL (the session cookie
// here, the collector's base URL through the local-integration adapter), so that the two never
// disagree about a host. It covers what those callers meet: special schemes with their default
// ports, host parsing with percent-decoding, IDNA (UTS #46, non-transitional, through ICU), the
// IPv4 forms (decimal, octal, hex, fewer than four parts) and IPv6 with its compressed
// serialisation, path dot segments, and the percent-encode sets. There is no base URL: a
// relative reference (a bare host name) does not parse.
//
// Pure functions; any thread.
#pragma once

#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orr::agent {

enum class HostKind {
    Domain,  // an ASCII domain, lower case (punycode for IDN labels)
    IPv4,    // four dotted decimal numbers
    IPv6,    // in brackets, compressed
    Opaque,  // the host of a non-special URL, kept as written (percent-encoded)
    Empty,   // a file: URL's empty host, or "//" with nothing after it in a non-special URL
};

struct Url {
    std::string scheme;  // lower case, without ':'
    std::string username;
    std::string password;
    // Absent for a URL without authority ("mailto:x", "localhost:3000").
    std::optional<std::string> host;
    HostKind host_kind = HostKind::Empty;
    std::optional<uint16_t> port;  // absent for the scheme's default port
    std::string path;              // "/" for a special URL without path
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // A host that names something: a present, non-empty host.
    bool has_host() const { return host && !host->empty(); }
    std::string serialize() const;
    // scheme://host[:port] for a URL with a host; empty otherwise.
    std::string origin() const;
};

// Fails with "invalid URL" (and a reason after ": ") when the input is not an absolute URL.
Result<Url> parse_url(std::string_view input);

// The service's production API origin, built into the program.
std::string_view production_api_origin();

// The override when it is present and not blank, otherwise the production origin; trimmed of
// white space and parsed. None when it does not parse.
std::optional<Url> active_backend_url(std::optional<std::string_view> override_url);

// Whether a session cookie for this backend is marked Secure: https; or a loopback host
// ("localhost", an IPv4 address 127.x.y.z) on any scheme; never for a URL without host.
bool should_mark_session_cookie_secure(const Url& url);

} // namespace orr::agent
