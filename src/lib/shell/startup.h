// Start-up and the life of the process: from the composition root's parts to the end of the
// event loop.
//
// run_application performs start-up in its fixed order, on the calling thread (the main thread):
//   1. an empty assembly of parts;
//   2. managed state: the agent's state first, then the local-integration holder;
//   3. plugins, in order: URL opener, dialog, global shortcut (registered, not yet initialised);
//   4. hooks: the set-up hook, the window-event hook, the menu-event hook, the command handler;
//   5. the update bridge plugin, last;
//   6. the application context, built on its own thread with an 8 MiB stack and joined at once;
//   7. the application (platform back-end), the command handler and each plugin's web-view
//      set-up;
//   8. the event loop. At Ready the configured windows are created ("main" first), then each
//      plugin is initialised in registration order, then the set-up hook runs. The web views
//      come first so that their web and network processes start, and the first page loads,
//      while the global-shortcut service, the update bridge and the set-up steps (the agent's
//      shortcut, the collector's loop) start; no page message is handled before Ready's work
//      is done. When the loop ends the windows close and, for a restart, the executable is
//      started anew. Around the loop the composition root may hook in (before_loop,
//      after_loop): the single-instance listener lives there.
// Every fatal start-up failure writes one line to standard error and ends the process with
// status 101 (fatal()). What a part does is the area's business; this file only orders them.
#pragma once

#include "context/application_context.h"
#include "core/result.h"
#include "lib/shell/managed_state.h"
#include "lib/shell/setup_hook.h"
#include "platform/api/app.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orr {
class Runtime;
}

namespace orr::shell {

// The status of every fatal start-up failure.
inline constexpr int fatal_exit_status = 101;
// Stack of the thread that builds the application context.
inline constexpr size_t context_thread_stack_size = 8 * 1024 * 1024;

inline constexpr std::string_view thread_creation_failure_text = "unable to create thread with 8MiB stack";
inline constexpr std::string_view context_panic_text = "the generated application context panicked during creation";
inline constexpr std::string_view build_failure_text = "error while building the application";
inline constexpr std::string_view setup_failure_prefix = "Failed to setup app: ";
inline constexpr std::string_view setup_hook_error_prefix = "error encountered during setup hook: ";

// Writes `message` and a line feed to standard error in one write and ends the process with
// fatal_exit_status, without running exit handlers (other threads may hold the state they use).
[[noreturn]] void fatal(std::string_view message);

// The application handle: what hooks, set-up steps and command bodies reach the application
// through. Lives from step 7 until the loop has ended.
struct AppHandle {
    platform::App& app;
    ManagedState& state;
    const context::ApplicationContext& context;
    Runtime& runtime;
    // The menu-event hook, for the menu bar to hand its item ids to.
    std::function<void(AppHandle&, std::string_view item_id)> menu_event;
    // The reopen handling, for a platform source of "show me the running application" other
    // than the loop's Reopen event (on Linux, the tray's secondary activation).
    std::function<void(AppHandle&)> reopen;
};

struct Plugin {
    std::string name;
    // Called once at Ready, after the windows are created, in registration order; a failure fails
    // the build of the application.
    std::function<Result<void>(AppHandle&)> initialise;
    // Called once before the loop, with the command handler, in registration order: web-view
    // set-up (user scripts, message handlers) that the first page load of every window must see.
    std::function<void(platform::App&)> prepare_web_views = {};
};

// What the areas contribute; the composition root fills it. Empty members are skipped.
struct StartupParts {
    std::function<Result<void>(ManagedState&)> register_agent_state;
    std::function<Result<void>(ManagedState&)> register_local_integration_state;

    Plugin opener { "opener", {} };
    Plugin dialog { "dialog", {} };
    Plugin global_shortcut { "global-shortcut", {} };
    Plugin update_bridge { "update-bridge", {} };

    SetupHook setup;
    std::function<void(AppHandle&, platform::Window&, platform::WindowEvent&)> window_event;
    std::function<void(AppHandle&, std::string_view item_id)> menu_event;
    // Installs the command bridge on the application (for example through add_web_view_setup).
    std::function<Result<void>(AppHandle&)> command_handler;
    // The user asked for the running application again (dock click, second launch).
    std::function<void(AppHandle&)> reopen;
    // Called once the application and its plugins exist, just before the loop runs; and once the
    // loop has ended, before the windows close and a restart starts the executable anew.
    std::function<void(AppHandle&)> before_loop;
    std::function<void()> after_loop;

    // Runs on the context thread.
    std::function<context::ApplicationContext()> build_context;
    // Creates the platform application from the context's options (step 7).
    std::function<Result<std::unique_ptr<platform::App>>(const context::ApplicationContext&)> create_app;
    Runtime* runtime = nullptr; // null: Runtime::global()

    size_t context_stack_size = context_thread_stack_size;
};

// The `WindowSpec` of a configured window: its page on the application's scheme, or on the web
// development server in a development build.
platform::WindowSpec window_spec_for(const context::WindowConfig& config);

// Runs `fn` on a new thread with a stack of `stack_size` bytes named `name`, and waits for it.
// Fails with thread_creation_failure_text when the thread cannot be created. An exception that
// leaves `fn` comes back as an error carrying its what() text.
Result<void> run_on_own_thread(size_t stack_size, const char* name, const std::function<void()>& fn);

// Start-up, the loop and the end of the loop, as described above. Returns the loop's exit
// status once the loop ended, the windows are closed and a requested restart has been started;
// fatal failures do not return.
int run_application(StartupParts parts);

} // namespace orr::shell
