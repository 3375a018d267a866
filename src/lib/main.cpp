// The executable: the composition root that hands every area's parts to start-up.
#include "lib/app_options.h"
#include "lib/startup.h"
#include "lib/startup_plugins.h"
#include "orr_web_assets.h"
#include "platform/linux/gtk_app.h"

#include <cstdio>
#include <unistd.h>

namespace orr::shell {

namespace {

StartupParts product_parts()
{
    StartupParts parts;
    parts.opener = url_opener_plugin();
    parts.build_context = [] { return context::make_application_context(web_assets()); };
    parts.create_app = [](const context::ApplicationContext& context) {
        return platform::linux_gtk::create_app(app_options_for(context));
    };
    return parts;
}

} // namespace

// Assembles the application, runs the event loop and ends the process from there.
[[noreturn]] void run()
{
    int status = run_application(product_parts());
    std::fflush(nullptr);
    // Worker threads of the runtime may still hold locks that exit handlers would take.
    _exit(status);
}

} // namespace orr::shell

int main()
{
    orr::shell::run();
}
