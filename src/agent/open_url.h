// Opening a web link for the pages: in the frontmost browser when it is a known one, otherwise
// with the desktop's default handler.
//
// Only http and https links are taken. The front browser gets the link through its own script
// (built here, run by the script host); when there is none, or it fails, `xdg-open` gets the
// trimmed link as its one argument and is not waited for (the process runner reaps it). No text
// of the link ever reaches a shell. Blocking (the script host waits for the browser's answer):
// run it on a task's worker.
#pragma once

#include "core/result.h"
#include "platform/api/process.h"
#include "platform/api/script_host.h"

#include <string_view>

namespace orr::agent {

struct OpenUrlPorts {
    platform::ScriptHost* scripts = nullptr;
    platform::ProcessRunner* processes = nullptr;
};

inline constexpr std::string_view only_http_text = "Only http/https URLs are allowed";

Result<void> open_url(const OpenUrlPorts& ports, std::string_view url);

} // namespace orr::agent
