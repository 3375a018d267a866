/*
 * Builds AppleScript source as text; running it is left to the callers. The browser queries branch
 * on two lists of names, because one family is asked about its active tab and the other about its
 * front document or current tab. Scripts without parameters are built on first use and returned by
 * reference, while the others are assembled on each call. The context script combines both: a kept
 * template, copied so that its marker line can be replaced.
 */
#include "agent/applescripts.h"

namespace orr::agent {
namespace {

// AppleScript's list literal of a browser family: {"A", "B"}.
template <size_t N> std::string list_literal(const std::array<std::string_view, N>& names)
{
    // Names go in without escaping, which holds as long as the browser lists contain no quote or
    // backslash.
    std::string out = "{";
    for (size_t i = 0; i < N; ++i) {
        if (i)
            out += ", ";
        out += '"';
        out += names[i];
        out += '"';
    }
    return out + "}";
}

// The last line gets its newline too, so a result can be appended to directly and an empty part
// makes a blank line.
std::string lines(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (auto part : parts) {
        out += part;
        out += '\n';
    }
    return out;
}

// The try block leaves frontApp empty when System Events fails; no browser branch then matches,
// and the script still answers with empty text instead of an error.
constexpr std::string_view system_events_header[] = {
    "set frontApp to \"\"",
    "try",
    "    tell application \"System Events\"",
    "        set frontApp to name of first application process whose frontmost is true",
    "    end tell",
    "end try",
};

std::string url_script(std::string_view last_line)
{
    std::string chromium = "    if frontApp is in " + list_literal(chromium_family_browsers) + " then";
    std::string safari = "    else if frontApp is in " + list_literal(safari_family_browsers) + " then";
    std::string out = "\n";
    for (auto line : system_events_header)
        out += std::string(line) + "\n";
    // The inner tell is put together as text and compiled by run script, because AppleScript needs
    // a literal application name to resolve terms such as "active tab". With frontApp set to Arc,
    // it runs: tell application "Arc" to URL of active tab of front window.
    out += lines({
        "",
        "set u to \"\"",
        "try",
        chromium,
        "        set u to run script (\"tell application \\\"\" & frontApp & \"\\\" to URL of active tab of front "
        "window\")",
        safari,
        "        set u to run script (\"tell application \\\"\" & frontApp & \"\\\" to URL of front document\")",
        "    end if",
        "end try",
        "",
        last_line,
    });
    return out;
}

// Replaces every "{0}" and "{1}"; other braces stay as they are.
std::string fill(std::string_view pattern, std::string_view zero, std::string_view one)
{
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Only a brace, a 0 or 1 and a closing brace in a row count, so the brace that opens
        // {URL:"{1}"} is copied as it is. Inserted text goes straight to the output and is not
        // scanned again, so a URL containing {0} stays intact.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}'
            && (pattern[i + 1] == '0' || pattern[i + 1] == '1')) {
            out += pattern[i + 1] == '0' ? zero : one;
            i += 2;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

constexpr std::string_view document_script_pattern
    = "tell application \"{0}\"\n"
      "activate\n"
      "if (count of documents) = 0 then\n"
      "make new document with properties {URL:\"{1}\"}\n"
      "else\n"
      "tell front window to set current tab to (make new tab with properties {URL:\"{1}\"})\n"
      "end if\n"
      "end tell";

// A new window already has a tab, so the URL is set on that one; making another would leave a
// blank tab beside it.
constexpr std::string_view tab_script_pattern = "tell application \"{0}\"\n"
                                                "activate\n"
                                                "if (count of windows) = 0 then\n"
                                                "make new window\n"
                                                "set URL of active tab of front window to \"{1}\"\n"
                                                "else\n"
                                                "tell front window to make new tab with properties {URL:\"{1}\"}\n"
                                                "end if\n"
                                                "end tell";

// The inner try blocks keep one failure from costing the rest: an application without a window
// leaves winTitle empty, but its name and path are still answered. The return line fixes the field
// order that get_active_app_context reads by index, and joinNames puts a tab between names because
// read_running_apps splits there.
std::string build_context_template()
{
    std::string tab_browsers = list_literal(chromium_family_browsers);
    std::string document_browsers = list_literal(safari_family_browsers);
    std::string marker_line = "        " + std::string(running_apps_marker);
    return lines({
        "set appName to \"\"",
        "set winTitle to \"\"",
        "set u to \"\"",
        "set tabTitle to \"\"",
        "set appPath to \"\"",
        "set runningApps to \"\"",
        "try",
        "    tell application \"System Events\"",
        "        set frontProc to first application process whose frontmost is true",
        "        set appName to name of frontProc",
        "        try",
        "            set winTitle to name of front window of frontProc",
        "        end try",
        "        try",
        "            set appPath to POSIX path of (application file of frontProc)",
        "        end try",
        marker_line,
        "    end tell",
        "end try",
        "try",
        "    if appName is in " + tab_browsers + " then",
        "        set u to run script (\"tell application \\\"\" & appName & \"\\\" to URL of active tab of front "
        "window\")",
        "        set tabTitle to run script (\"tell application \\\"\" & appName & \"\\\" to title of active tab of "
        "front window\")",
        "    else if appName is in " + document_browsers + " then",
        "        set u to run script (\"tell application \\\"\" & appName & \"\\\" to URL of front document\")",
        "        set tabTitle to run script (\"tell application \\\"\" & appName & \"\\\" to name of front document\")",
        "    end if",
        "end try",
        "return appName & linefeed & winTitle & linefeed & u & linefeed & tabTitle & linefeed & appPath & linefeed & "
        "runningApps",
        "",
        "on joinNames(names)",
        "    set out to \"\"",
        "    repeat with n in names",
        "        if out is not \"\" then set out to out & tab",
        "        set out to out & (n as text)",
        "    end repeat",
        "    return out",
        "end joinNames",
    });
}

} // namespace

// Backslashes must be doubled first; in the other order, those added before quotes would be
// doubled as well and the quote would end the literal. For example, a"b\c becomes a"b\\c after the
// first pass and a\"b\\c after the second.
std::string escape_applescript_string(std::string_view text)
{
    std::string doubled;
    for (char c : text) {
        doubled += c;
        if (c == '\\')
            doubled += '\\';
    }
    std::string out;
    for (char c : doubled) {
        if (c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

const std::string& front_app_and_url_script()
{
    static const std::string script = url_script("return frontApp & \"|||\" & u");
    return script;
}

const std::string& source_url_script()
{
    static const std::string script = url_script("return u");
    return script;
}

// A given app replaces the System Events query, so the page is read from that application even
// when another is in front. A name in neither browser list runs no branch and answers an empty
// text.
std::string page_text_script(const std::optional<std::string>& app)
{
    std::string out = "\n";
    if (app) {
        out += "set frontApp to \"" + escape_applescript_string(*app) + "\"\n";
    } else {
        for (auto line : system_events_header)
            out += std::string(line) + "\n";
    }
    out += lines({
        "",
        "set t to \"\"",
        "try",
        "    if frontApp is in " + list_literal(chromium_family_browsers) + " then",
        "        set t to run script (\"tell application \\\"\" & frontApp & \"\\\" to execute active tab of front "
        "window javascript \\\"document.body.innerText\\\"\")",
        "    else if frontApp is in " + list_literal(safari_family_browsers) + " then",
        "        set t to run script (\"tell application \\\"\" & frontApp & \"\\\" to do JavaScript "
        "\\\"document.body.innerText\\\" in current tab of front window\")",
        "    end if",
        "end try",
        "",
        "return t",
    });
    return out;
}

std::string open_in_document_browser_script(std::string_view app, std::string_view escaped_url)
{
    return fill(document_script_pattern, app, escaped_url);
}

std::string open_in_tab_browser_script(std::string_view app, std::string_view escaped_url)
{
    return fill(tab_script_pattern, app, escaped_url);
}

const std::string& active_context_script_template()
{
    static const std::string script = build_context_template();
    return script;
}

std::string active_context_script(bool include_running_apps)
{
    std::string script = active_context_script_template();
    std::string marker_line = "        " + std::string(running_apps_marker);
    // The indent and marker must match the line build_context_template writes, since a failed
    // search would make replace throw. The match excludes the newline, so leaving the query out
    // leaves an empty line.
    size_t at = script.find(marker_line);
    script.replace(at, marker_line.size(), include_running_apps ? running_apps_query : std::string_view {});
    return script;
}

} // namespace orr::agent
