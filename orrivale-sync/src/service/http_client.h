// The HTTP client of one sync pass (libcurl, one easy handle).
//
// A pass builds one client and sends all of its requests through it, one after another, from
// the pass's own thread. Every request is a POST of a JSON body with the bearer token, has one
// total time-out that covers connecting, sending and reading the whole answer, and goes over a
// connection of its own: an answer that never came is a send failure, never a silent resend.
//
// What it guards against: a token that a header value cannot carry fails the request before
// anything is sent (no header injection); answers are read into memory up to a cap, beyond which
// the body counts as unreadable; redirects are followed (at most 10) but never from https to
// plain http, and the bearer header never follows a redirect to another host. Nothing is logged:
// the token stays out of every diagnostic.
#pragma once

#include "core/result.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orrivale_sync {

struct HttpOptions {
    std::chrono::milliseconds total_timeout { 90'000 };
    size_t max_answer_bytes = 16u << 20;
    // Extra certificate authorities (tests that run their own TLS service); none in production.
    std::optional<std::string> ca_file;
    // A proxy to use instead of the environment's (tests); none in production.
    std::optional<std::string> proxy;
};

// An answer whose status line and headers arrived. `body_error` is set when the body could not
// be read whole (the connection broke, the time-out ran out, or it exceeded the cap); `body` then
// holds what did arrive and must not be trusted.
struct HttpAnswer {
    uint16_t status = 0;
    std::string content_type;
    std::string body;
    std::optional<std::string> body_error;

    bool is_success() const { return status >= 200 && status <= 299; }
    // The body, or the reason it could not be read.
    orr::Result<std::string> read_body() const;
};

// Which protocols a redirect may switch to: only https once the request went out over https.
std::string allowed_redirect_protocols(std::string_view url);
// Whether `value` can stand in an HTTP header value (no control character other than tab).
bool is_valid_header_value(std::string_view value);

class HttpClient {
public:
    static orr::Result<std::unique_ptr<HttpClient>> create(HttpOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // POSTs `body` as application/json with "Authorization: Bearer {token}". An error means the
    // request could not be sent or no answer arrived (its message is libcurl's); a received
    // status, whatever it is, is an answer.
    orr::Result<HttpAnswer> post_json(std::string_view url, std::string_view bearer_token, std::string_view body);

private:
    HttpClient(void* handle, HttpOptions options);

    void* m_handle;
    HttpOptions m_options;
};

} // namespace orrivale_sync
