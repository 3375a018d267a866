// Addresses of the application's own pages, shared by every back-end.
#pragma once

#include <string>
#include <string_view>

namespace orr::platform {

// The host under which the application's scheme serves its pages.
inline constexpr std::string_view app_host = "localhost";

// "/index.html" -> "<scheme>://localhost/index.html"; "index.html" gets its leading "/";
// anything that already names a scheme ("http://localhost:1420/") is returned unchanged.
inline std::string page_url_for(std::string_view scheme, std::string_view path)
{
    if (path.find("://") != std::string_view::npos)
        return std::string(path);
    std::string url;
    url.reserve(scheme.size() + app_host.size() + path.size() + 4);
    url.append(scheme).append("://").append(app_host);
    if (path.empty() || path.front() != '/')
        url.push_back('/');
    url.append(path);
    return url;
}

} // namespace orr::platform
