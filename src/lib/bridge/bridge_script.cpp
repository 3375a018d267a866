/*
 * Fills the three placeholders of the embedded page script and returns the finished text, aborting
 * the process if the secret is not hex or a placeholder is missing.
 */
#include "lib/bridge/bridge_script.h"

#include "core/json.h"

#include <cstdlib>

namespace orr {

namespace detail {
std::string_view bridge_script_template();
}

namespace {

// Replaces the first occurrence only; a further copy of the placeholder would stay in the script.
void replace_once(std::string& text, std::string_view placeholder, std::string_view value)
{
    auto at = text.find(placeholder);
    if (at == std::string::npos)
        std::abort(); // the embedded script and this file disagree
    text.replace(at, placeholder.size(), value);
}

// Empty text is refused too, so an empty secret aborts.
bool is_hex(std::string_view text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return !text.empty();
}

} // namespace

std::string bridge_script(std::string_view secret, std::string_view window_label, std::string_view platform)
{
    if (!is_hex(secret))
        std::abort(); // the secret is pasted into a string literal; only hex is safe there
    std::string script(detail::bridge_script_template());
    replace_once(script, "@ORR_BRIDGE_KEY@", secret);
    // The encoder adds the quotes and escapes, so a quote inside the label cannot end the literal
    // early.
    replace_once(script, "@ORR_BRIDGE_LABEL@", dump_json(json(std::string(window_label))));
    replace_once(script, "@ORR_BRIDGE_PLATFORM@", dump_json(json(std::string(platform))));
    return script;
}

std::string_view platform_name()
{
#if defined(__APPLE__)
    return "macos";
#else
    return "linux";
#endif
}

} // namespace orr
