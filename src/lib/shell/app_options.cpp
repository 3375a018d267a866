/*
 * Builds the options the platform application starts with from the context and the environment.
 * The context gives the names, the icon and, when it has an asset table, a handler that turns each
 * request path into bytes, type and headers. The web view's directories come from one shared
 * lookup of environment variables and stay unset when that lookup finds no absolute path.
 */
#include "lib/shell/app_options.h"

#include "context/asset_resolver.h"
#include "context/page_config.h"

#include <cstdlib>

namespace orr::shell {

namespace {

// An empty or relative variable counts as unset, so the lookup moves on to HOME. With
// XDG_CACHE_HOME=cache and HOME=/home/a the cache directory is /home/a/.cache/com.orrivale.app.
std::optional<std::string> xdg_directory(const char* variable, const char* home_relative)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return std::string(value) + "/com.orrivale.app";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/" + home_relative + "/com.orrivale.app";
    return std::nullopt;
}

} // namespace

platform::AssetServer asset_server_for(const context::AssetTable& assets)
{
    // The handler keeps a reference to the table, so the table must outlive it. A path that does
    // not resolve returns its error before any header is set.
    return [&assets](const std::string& path) -> Result<platform::ServedAsset> {
        auto resolved = TRY(context::resolve(assets, path));
        platform::ServedAsset served;
        served.mime_type = std::string(resolved.mime);
        served.bytes = std::move(resolved.bytes);
        // A prefix test, so a type with a charset after it also matches; the configuration is
        // written into the bytes about to be served.
        if (served.mime_type.starts_with("text/html"))
            context::fill_page_runtime_config(served.bytes);
        if (context::allows_any_origin(resolved.key))
            served.headers.emplace_back("Access-Control-Allow-Origin", "*");
        if (context::refuses_framing(resolved.key)) {
            served.headers.emplace_back("Content-Security-Policy", "frame-ancestors 'none'");
            served.headers.emplace_back("X-Frame-Options", "DENY");
        }
        return served;
    };
}

std::optional<std::string> app_data_directory()
{
    return xdg_directory("XDG_DATA_HOME", ".local/share");
}

std::optional<std::string> app_cache_directory()
{
    return xdg_directory("XDG_CACHE_HOME", ".cache");
}

platform::AppOptions app_options_for(const context::ApplicationContext& context)
{
    platform::AppOptions options;
    options.application_name = std::string(context.config->product_name);
    options.identifier = std::string(context.config->identifier);
    options.scheme = std::string(app_scheme);
    if (context.assets)
        options.assets = asset_server_for(*context.assets);
    if (auto data = app_data_directory())
        options.data_directory = *data + "/webview";
    if (auto cache = app_cache_directory())
        options.cache_directory = *cache;
    options.icon_rgba.assign(context.default_icon.begin(), context.default_icon.end());
    return options;
}

} // namespace orr::shell
