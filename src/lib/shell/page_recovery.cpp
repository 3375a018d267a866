/*
 * Reloads a web view's page when its web process dies unexpectedly, and logs each such end. Every
 * view gets its own handler and its own time of last reload, so one failing page does not use up
 * another's chance. A page that stops again too soon stays stopped.
 */
#include "lib/shell/page_recovery.h"

#include "core/log.h"

#include <memory>
#include <optional>
#include <string>

namespace orr::shell {

namespace {

std::string_view cause(platform::WebProcessEnd why)
{
    switch (why) {
    case platform::WebProcessEnd::Crashed:
        return "crashed";
    case platform::WebProcessEnd::MemoryLimit:
        return "was ended for using too much memory";
    case platform::WebProcessEnd::Ended:
        // Leaves the switch for the wording below it.
        break;
    }
    return "was ended by the application";
}

} // namespace

void install_page_recovery(platform::App& app, Clock& clock)
{
    app.add_web_view_setup([&clock](platform::WebView& view) {
        // Shared so that the time survives from one call of the handler to the next; empty means
        // never reloaded.
        auto last_reload = std::make_shared<std::optional<Clock::MonotonicTime>>();
        view.on_web_process_ended([&view, &clock, last_reload](platform::WebProcessEnd why) {
            std::string what = "the page of window `" + view.window_label() + "` stopped: its web process "
                + std::string(cause(why));
            // The application only ends a page's process on purpose, and then it decides what
            // comes next.
            if (why == platform::WebProcessEnd::Ended) {
                log_line("", what);
                return;
            }
            auto now = clock.monotonic_now();
            // Measured from the last reload, not the last stop: a refused stop leaves the time
            // unchanged. The first stop always reloads.
            if (*last_reload && now - **last_reload < page_reload_interval) {
                log_line("",
                    what + "; not reloaded, it stopped within " + std::to_string(page_reload_interval.count())
                        + " s of its last reload");
                return;
            }
            *last_reload = now;
            log_line("", what + "; reloading it");
            view.reload();
        });
    });
}

} // namespace orr::shell
