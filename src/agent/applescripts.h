// The agent's AppleScripts, built byte for byte, and the browser names they test against.
//
// Every script the agent hands to a script host comes from here: the front-application and URL
// queries, the page-text query with its escaped header, the link-opening scripts and their
// front-application line, and the application-context script with its running-applications
// marker. Pure functions.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orr::agent {

// Asked for the URL of the active tab of the front window.
inline constexpr std::array<std::string_view, 10> chromium_family_browsers = {
    "Google Chrome",
    "Google Chrome Beta",
    "Google Chrome Dev",
    "Google Chrome Canary",
    "Brave Browser",
    "Arc",
    "Microsoft Edge",
    "Vivaldi",
    "Opera",
    "Dia",
};
// Asked for the URL of the front document.
inline constexpr std::array<std::string_view, 2> safari_family_browsers = { "Safari", "Safari Technology Preview" };

// A text as the inside of an AppleScript string literal: backslashes doubled, then a backslash
// before every double quote.
std::string escape_applescript_string(std::string_view text);

// Answers "name|||url" (684 bytes).
const std::string& front_app_and_url_script();
// Answers the URL alone (665 bytes).
const std::string& source_url_script();
// Answers document.body.innerText of the front page of `app`, or of the frontmost application.
std::string page_text_script(const std::optional<std::string>& app);

// The one line that names the frontmost application process.
inline constexpr std::string_view front_app_name_script
    = "tell application \"System Events\" to get name of first application process whose frontmost is true";
// Open a link in a browser: `app` unescaped (only listed names reach it), `escaped_url` escaped.
std::string open_in_document_browser_script(std::string_view app, std::string_view escaped_url);
std::string open_in_tab_browser_script(std::string_view app, std::string_view escaped_url);

// The context script before its marker is replaced, the marker, and the running-applications
// query (157 bytes) that takes the marker's place when no fresh list is cached.
const std::string& active_context_script_template();
inline constexpr std::string_view running_apps_marker = "RUNNING_APPS_QUERY";
inline constexpr std::string_view running_apps_query
    = "        try\n"
      "            set runningApps to my joinNames(name of application file of every application process whose "
      "background only is false)\n"
      "        end try";
// The template with its marker line replaced by the query, or emptied.
std::string active_context_script(bool include_running_apps);

} // namespace orr::agent
