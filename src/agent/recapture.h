// The recapture_context command: a fresh screenshot and, unless only the screenshot is asked
// for, the current selection and the front browser page's URL, all handed back in the reply.
//
// The screenshot and the URL query run on the blocking pool while the selection capture runs on
// the command's own task; the reply waits for the screenshot, then the URL. A job that ends
// abnormally counts as no picture with "failed", or as no URL. The command changes nothing in
// the agent and emits nothing; it never fails.
#pragma once

#include "agent/screen_capture.h"
#include "core/json.h"
#include "core/runtime.h"

#include <functional>
#include <optional>
#include <string>

namespace orr::agent {

struct RecaptureSources {
    Runtime* runtime = nullptr;
    std::function<Screenshot()> screenshot; // blocking
    std::function<std::string()> selected_text; // on the calling task
    std::function<std::optional<std::string>()> source_url; // blocking
};

// {"screenshot_base64","screenshot_status","selected_text","source_url"}; `screenshot_only`
// absent means false.
json recapture_context(const RecaptureSources& sources, std::optional<bool> screenshot_only);

} // namespace orr::agent
