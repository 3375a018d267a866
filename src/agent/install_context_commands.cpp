/*
 * Binds the commands that open links and applications, list what is installed, describe the
 * frontmost application and reveal this program's bundle. The bodies share one DesktopContext
 * through a pointer, so it must outlive the command table.
 */
#include "agent/desktop_context.h"

#include "agent/installed_apps.h"

#include <cstdlib>

namespace orr::agent {

void install_desktop_context_commands(CommandBodies& bodies, DesktopContext& context)
{
    DesktopContext* c = &context;

    bodies.open_url = [c](Text url, CommandContext&) -> CommandReply { return open_url(c->links(), url); };
    bodies.open_app = [c](Text name, CommandContext&) -> CommandReply { return open_app(*c->catalog, name); };
    bodies.list_installed_apps = [c](CommandContext&) -> CommandReply {
        // Read anew at each request. Without HOME the per-user Applications folder is left out and
        // the other folders are still listed.
        const char* home = std::getenv("HOME");
        auto folders = application_folders(c->bundle_root, home ? std::optional<std::string>(home) : std::nullopt);
        return json(list_installed_apps(*c->catalog, folders));
    };
    bodies.get_active_app_context
        = [c](CommandContext&) -> CommandReply { return get_active_app_context(c->app_context(), c->running_apps); };
    // The file manager is reached through D-Bus, which must not hold up the main thread: the
    // reply waits for its answer.
    bodies.reveal_app_bundle = [c](CommandContext& request) -> CommandReply {
        ReplyHandle reply = request.defer();
        // The callback owns a copy of the reply handle, so it can answer after this body has
        // returned.
        reveal_app_bundle(
            *c->opener,
            [reply](Result<std::string> shown) {
                if (shown.is_error())
                    reply.reject(shown.error().message());
                else
                    reply.resolve(shown.value());
            },
            c->running_executable);
        return Deferred {};
    };
}

} // namespace orr::agent
