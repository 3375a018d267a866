/*
 * Sends a JSON body with a bearer token over libcurl and gives back the status, content type and
 * body of the final answer. post_json resets the one handle the client owns, sets it up afresh and
 * runs the transfer, during which on_header and on_body fill an Exchange on its stack. A failure
 * before the final headers is an error of the call; one after them still yields an answer, with
 * the fault in body_error. The handle is shared by successive calls, so a client must not run two
 * at once.
 */
#include "orrivale-sync/service/http_client.h"

#include "core/ascii.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

namespace orrivale_sync {

namespace {

// State the two callbacks share for one post_json call. pending_status and pending_location
// describe the header block being read, and the blank line ending the block decides from them
// whether final_headers_done is set.
struct Exchange {
    size_t cap = 0;
    bool over_cap = false;
    std::string body;
    // Headers of the last response seen (a redirect or 1xx answer starts a new one).
    std::string content_type;
    bool final_headers_done = false;
    long pending_status = 0;
    bool pending_location = false;
};

// Returning fewer bytes than were offered makes libcurl abort the transfer with a write error. The
// chunk that would pass the cap is dropped whole: with a cap of 10 and 8 bytes held, 2 more fit,
// but 3 stop the transfer with 8 kept.
size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    size_t bytes = size * count;
    if (exchange->body.size() + bytes > exchange->cap) {
        exchange->over_cap = true;
        return 0;
    }
    exchange->body.append(data, bytes);
    return bytes;
}

// libcurl passes one header line per call, not null-terminated, for every response in a redirect
// chain. A status line therefore resets what the previous response left behind.
size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        exchange->content_type.clear();
        exchange->final_headers_done = false;
        exchange->pending_location = false;
        auto space = line.find(' ');
        // For "HTTP/1.1 200 OK" the space is at 8, so the three characters from 9 give 200. A line
        // without a space gives 0, which never counts as final.
        exchange->pending_status
            = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    } else if (line == "\r\n" || line == "\n") {
        // 1xx answers and redirects that will be followed are not the answer; a redirect that
        // cannot be followed (another protocol, too many) is a request that was not sent.
        bool redirect
            = exchange->pending_status >= 300 && exchange->pending_status <= 399 && exchange->pending_location;
        // A 100 or a 302 with a Location leaves the flag unset, while a 401, or a 304 without a
        // Location, sets it.
        if (exchange->pending_status >= 200 && !redirect)
            exchange->final_headers_done = true;
    } else if (orr::starts_with_ignoring_ascii_case(line, "location:")) {
        exchange->pending_location = true;
    } else if (orr::starts_with_ignoring_ascii_case(line, "content-type:")) {
        // 13 is the length of "content-type:", whatever its case.
        std::string_view value = line.substr(13);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        exchange->content_type = std::string(value);
    }
    return size * count;
}

void global_init()
{
    // Threads that create clients at the same time wait here until the one initialisation is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// After a failed read, body may hold only the part that arrived, so this returns the error instead
// of a truncated text.
orr::Result<std::string> HttpAnswer::read_body() const
{
    if (body_error)
        return orr::Error(*body_error);
    return body;
}

// A request that starts on https may only be redirected to https, so a redirect cannot move it to
// plain text. One that starts on http may go to either.
std::string allowed_redirect_protocols(std::string_view url)
{
    return orr::starts_with_ignoring_ascii_case(url, "https:") ? "https" : "http,https";
}

bool is_valid_header_value(std::string_view value)
{
    // Taken as unsigned so that bytes from 0x80 up pass; as a signed char they would be negative
    // and fail the < 0x20 test. Tab is the one control character let through, and CR or LF would
    // end the header line early.
    for (unsigned char c : value) {
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return false;
    }
    return true;
}

orr::Result<std::unique_ptr<HttpClient>> HttpClient::create(HttpOptions options)
{
    global_init();
    CURL* handle = curl_easy_init();
    if (!handle)
        return orr::Error("could not build the HTTP client: libcurl could not create a handle");
    return std::unique_ptr<HttpClient>(new HttpClient(handle, std::move(options)));
}

HttpClient::HttpClient(void* handle, HttpOptions options)
    : m_handle(handle)
    , m_options(std::move(options))
{
}

HttpClient::~HttpClient()
{
    curl_easy_cleanup(static_cast<CURL*>(m_handle));
}

orr::Result<HttpAnswer> HttpClient::post_json(
    std::string_view url, std::string_view bearer_token, std::string_view body)
{
    std::string url_text(url);
    if (!is_valid_header_value(bearer_token))
        return orr::Error("request to " + url_text
            + " could not be sent: the sign-in token holds a character that a header value cannot carry");

    CURL* curl = static_cast<CURL*>(m_handle);
    // Drops the options of the previous call, among them pointers to its stack frame and its freed
    // header list.
    curl_easy_reset(curl);

    std::string authorization = "Authorization: Bearer ";
    authorization.append(bearer_token);
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, authorization.c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    // Large bodies must not wait for a 100-continue that the service never sends.
    headers = curl_slist_append(headers, "Expect:");

    Exchange exchange;
    exchange.cap = m_options.max_answer_bytes;
    char error_buffer[CURL_ERROR_SIZE] = {};
    std::string redirect_protocols = allowed_redirect_protocols(url);

    curl_easy_setopt(curl, CURLOPT_URL, url_text.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols.c_str());
    // A proxy's tunnel answer is not the service's answer; the header parser must not see it.
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // Without this, libcurl follows a 301, 302 or 303 with a GET and the body is lost.
    curl_easy_setopt(
        curl, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_301 | CURL_REDIR_POST_302 | CURL_REDIR_POST_303));
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Every request carries a body, and libcurl sends a request once more, silently, when a
    // kept-alive connection it reused closes without an answer: the service would get a chunk
    // twice and the pass would never see the failure. So each request has a connection of its own.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    // Limits the whole transfer, redirects included, not the wait for a single read.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_options.total_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The view need not end in a null, so the length is given explicitly. libcurl does not copy
    // the body, which must stay valid until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (m_options.ca_file)
        curl_easy_setopt(curl, CURLOPT_CAINFO, m_options.ca_file->c_str());
    if (m_options.proxy)
        curl_easy_setopt(curl, CURLOPT_PROXY, m_options.proxy->c_str());

    CURLcode code = curl_easy_perform(curl);
    // libcurl uses the list without copying it, so it can be freed only once the transfer is over.
    curl_slist_free_all(headers);
    // The buffer pointed into this frame; the handle outlives it.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

    std::string failure = error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);

    // Once the final headers are in, the status is worth returning even if the body broke off: a
    // 401 whose body times out is still reported as a 401.
    if (code != CURLE_OK && (!exchange.final_headers_done || status == 0))
        return orr::Error("request to " + url_text + " failed: " + failure);

    HttpAnswer answer;
    answer.status = static_cast<uint16_t>(status);
    answer.content_type = std::move(exchange.content_type);
    answer.body = std::move(exchange.body);
    // Tested first because going over the cap also ends the transfer with a write error, which
    // would otherwise hide the real cause.
    if (exchange.over_cap)
        answer.body_error = "the answer body exceeds " + std::to_string(m_options.max_answer_bytes) + " bytes";
    else if (code != CURLE_OK)
        answer.body_error = "could not read the answer body: " + failure;
    return answer;
}

} // namespace orrivale_sync
