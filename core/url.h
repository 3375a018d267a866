// Absolute URLs as the WHATWG URL Standard parses them.
//
// The one URL parser of the program: the backend URL (the session cookie and the collector), the
// access check's page addresses, the scheme handler's request paths, the update feed and the
// fakes all split URLs here, so no two of them can disagree about a host or a path. It covers
// special schemes with their default ports, host parsing with percent-decoding, IDNA (UTS #46,
// non-transitional, through ICU), the IPv4 forms (decimal, octal, hex, fewer than four parts)
// and IPv6 with its compressed serialisation, path dot segments, and the percent-encode sets.
// There is no base URL: a relative reference (a bare host name) does not parse.
//
// Pure functions; any thread.
#pragma once

#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orr {

enum class HostKind {
    Domain, // an ASCII domain, lower case (punycode for IDN labels)
    IPv4, // four dotted decimal numbers
    IPv6, // in brackets, compressed
    Opaque, // the host of a non-special URL, kept as written (percent-encoded)
    Empty, // a file: URL's empty host, or "//" with nothing after it in a non-special URL
};

struct Url {
    std::string scheme; // lower case, without ':'
    std::string username;
    std::string password;
    // Absent for a URL without authority ("mailto:x", "localhost:3000").
    std::optional<std::string> host;
    HostKind host_kind = HostKind::Empty;
    std::optional<uint16_t> port; // absent for the scheme's default port
    std::string path; // "/" for a special URL without path
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // A host that names something: a present, non-empty host.
    bool has_host() const { return host && !host->empty(); }
    std::string serialize() const;
    // scheme://host[:port] for a URL with a host; empty otherwise.
    std::string origin() const;
};

// The port a special scheme stands for when none is written (http and ws 80, https and wss 443,
// ftp 21); none for every other scheme.
std::optional<uint16_t> default_port(std::string_view scheme);

// Fails with "invalid URL" (and a reason after ": ") when the input is not an absolute URL.
Result<Url> parse_url(std::string_view input);

} // namespace orr
