// Fetching the update feed: one HTTPS GET with a total time-out and a bounded body.
//
// Only https is spoken, for the first request and for every redirect, and the server's
// certificate is verified against the system's trust store (or `ca_file`). A body larger than
// max_body_bytes ends the transfer. Any answer other than 2xx, after redirects, is an error that
// names the status.
//
// Blocks the calling thread for up to total_timeout: call it on a runtime worker, never on the
// main thread. Thread-safe.
#pragma once

#include "core/result.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace orr::update {

struct FeedFetchOptions {
    std::chrono::milliseconds total_timeout { 30'000 };
    std::chrono::milliseconds connect_timeout { 10'000 };
    size_t max_body_bytes = 2 * 1024 * 1024;
    // Certificates to trust instead of the system's (PEM file); empty for the system's.
    std::string ca_file;
    std::string user_agent;
};

// True for an absolute URL with the https scheme (in any letter case) and a host.
bool is_https_url(std::string_view url);

// The body of the feed at `url`.
Result<std::string> fetch_feed(const std::string& url, const FeedFetchOptions& options);

} // namespace orr::update
