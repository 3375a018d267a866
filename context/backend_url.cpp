/*
 * Turns the configured text into a checked URL, then into the prefix for requests: a value that
 * backend_url() returns successfully is what backend_base() is meant to take.
 */
#include "context/backend_url.h"

#include "context/build_constants.h"
#include "core/unicode.h"

namespace orr::context {

Result<Url> resolve_backend_url(std::optional<std::string_view> override_url, std::string_view built_in)
{
    std::string_view chosen = built_in;
    if (override_url && !trim_white_space(*override_url).empty())
        chosen = *override_url;
    auto parsed = parse_url(trim_white_space(chosen));
    if (parsed.is_error())
        return Error(std::string(missing_backend_url_text));
    Url url = parsed.release_value();
    if (!url.has_host() || url.host->starts_with('.'))
        return Error(std::string(backend_url_without_host_text));
    return url;
}

Result<Url> backend_url(std::optional<std::string_view> override_url)
{
    return resolve_backend_url(override_url, backend_base_url());
}

std::string backend_base(const Url& url)
{
    Url base = url;
    base.query.reset();
    base.fragment.reset();
    std::string text = base.serialize();
    while (text.ends_with('/'))
        text.pop_back();
    return text;
}

} // namespace orr::context
