#include "context/page_config.h"

#include "context/backend_url.h"
#include "context/build_constants.h"
#include "core/json.h"

namespace orr::context {

const std::string& page_runtime_config_script()
{
    static const std::string script = [] {
        if (backend_base_url() == production_backend_base_url())
            return std::string();
        // The pages reach the backend the native side reaches: the same rule, the same base.
        auto resolved = backend_url(std::nullopt);
        std::string base = resolved.is_ok() ? backend_base(resolved.value()) : std::string(backend_base_url());
        json config {
            { "VITE_BACKEND_URL", base },
            { "VITE_ENVIRONMENT", std::string(environment_name()) },
        };
        // "<" never reaches the page's parser, so no value can close the script element.
        std::string text = dump_json(config);
        std::string escaped;
        for (char c : text) {
            if (c == '<')
                escaped += "\\u003c";
            else
                escaped += c;
        }
        return "<script>window.__ORRIVALE_CONFIG__=" + escaped + ";</script>";
    }();
    return script;
}

void fill_page_runtime_config(std::string& html)
{
    const std::string& script = page_runtime_config_script();
    if (script.empty())
        return;
    size_t at = html.find(runtime_config_comment);
    if (at != std::string::npos)
        html.replace(at, runtime_config_comment.size(), script);
}

} // namespace orr::context
