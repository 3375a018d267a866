/*
 * Gathers a screenshot, the selection and a page URL into one JSON reply, starting the blocking
 * jobs before it reads the selection so that they overlap.
 */
#include "agent/recapture.h"

namespace orr::agent {

json recapture_context(const RecaptureSources& sources, std::optional<bool> screenshot_only)
{
    Runtime& runtime = *sources.runtime;
    // Started ahead of the branch because both modes need it.
    auto screenshot_job = runtime.blocking(sources.screenshot);
    std::optional<Screenshot> shot;
    std::string selected;
    std::optional<std::string> url;
    if (screenshot_only.value_or(false)) {
        shot = screenshot_job.wait();
    } else {
        auto url_job = runtime.blocking(sources.source_url);
        selected = sources.selected_text();
        shot = screenshot_job.wait();
        // The outer optional is empty when the job ended abnormally, the inner one when there is
        // no URL; value_or folds both into null.
        url = url_job.wait().value_or(std::nullopt);
    }
    Screenshot taken = shot.value_or(Screenshot { std::nullopt, std::string(screenshot_status::failed) });
    return json {
        { "screenshot_base64", taken.base64 ? json(*taken.base64) : json(nullptr) },
        { "screenshot_status", taken.status },
        { "selected_text", selected },
        { "source_url", url ? json(*url) : json(nullptr) },
    };
}

} // namespace orr::agent
