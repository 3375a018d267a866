/*
 * Downloads the feed over https into a string of limited size. fetch_feed vets the URL, sets up a
 * libcurl handle and blocks until the transfer ends; meanwhile write_body collects the bytes in a
 * Body. A failed transfer, an oversized body and a status outside 200 to 299 each become an Error.
 */
#include "lib/update/update_fetch.h"

#include "core/url.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace orr::update {

namespace {

struct Body {
    std::string data;
    size_t limit = 0;
    bool too_large = false;
};

size_t write_body(char* bytes, size_t size, size_t count, void* user)
{
    auto* body = static_cast<Body*>(user);
    size_t length = size * count;
    // data never grows past limit, so the subtraction cannot wrap, whereas adding length to the
    // size could. With a limit of 100 and 90 held, 10 more bytes fit and 11 end the transfer.
    if (length > body->limit - body->data.size()) {
        body->too_large = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    body->data.append(bytes, length);
    return length;
}

void initialise_curl_once()
{
    // Fetches can run on different threads, and call_once makes later callers wait until the first
    // initialisation is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

} // namespace

bool is_https_url(std::string_view url)
{
    auto parsed = parse_url(url);
    return parsed.is_ok() && parsed.value().scheme == "https" && parsed.value().has_host();
}

Result<std::string> fetch_feed(const std::string& url, const FeedFetchOptions& options)
{
    if (!is_https_url(url))
        return Error("the update feed must be an https URL");
    // libcurl gets the URL as the check read it, so the two cannot disagree about the host.
    const std::string checked = parse_url(url).value().serialize();
    initialise_curl_once();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return Error("could not start a request for the update feed");

    Body body;
    body.limit = options.max_body_bytes;
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, checked.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body_bytes));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    if (!options.ca_file.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file.c_str());
    if (!options.user_agent.empty())
        curl_easy_setopt(handle, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);

    CURLcode code = curl_easy_perform(handle);
    // Tested before the general failure, since a refusal by write_body would otherwise be reported
    // as a mere write error.
    if (body.too_large || code == CURLE_FILESIZE_EXCEEDED)
        return Error("the update feed is larger than " + std::to_string(options.max_body_bytes) + " bytes");
    if (code != CURLE_OK) {
        // libcurl may leave the buffer empty, hence the fallback to the code's own text.
        std::string detail = error_text[0] ? error_text : curl_easy_strerror(code);
        return Error("could not fetch the update feed: " + detail);
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // An HTTP error page is a successful transfer to libcurl as set up here, so the status needs
    // its own test.
    if (status < 200 || status > 299)
        return Error("the update feed answered HTTP " + std::to_string(status));
    return std::move(body.data);
}

} // namespace orr::update
