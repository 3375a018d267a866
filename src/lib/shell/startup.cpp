/*
 * Takes the composition root's parts through start-up, the event loop and shutdown.
 * run_application() registers state, collects the plugins, builds the context on a helper thread,
 * creates the application and leaves windows, plugin initialisation and the set-up hook to the
 * loop's Ready event. The AppHandle on its stack refers to the application, state, context and
 * runtime, and the hooks reach them through it. Start-up errors end in fatal(), so the code after
 * a check can rely on its success.
 */
#include "lib/shell/startup.h"

#include "context/build_constants.h"
#include "core/log.h"
#include "core/runtime.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

namespace orr::shell {

namespace {

// One line: a builder's message may carry line breaks of its own.
std::string single_line(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

struct ThreadStart {
    const std::function<void()>* fn;
    const char* name;
    std::exception_ptr failure;
};

void* thread_entry(void* data)
{
    auto* start = static_cast<ThreadStart*>(data);
    // Linux accepts at most 15 characters and rejects a longer name, which would leave the thread
    // with its inherited one; the result is not checked.
    pthread_setname_np(pthread_self(), start->name);
    try {
        (*start->fn)();
    } catch (...) {
        // An exception that leaves a thread's entry function ends the process, so it is carried
        // back in ThreadStart and read after the join.
        start->failure = std::current_exception();
    }
    return nullptr;
}

std::string describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

void fatal(std::string_view message)
{
    std::string line(message);
    line.push_back('\n');
    // _exit() does not flush stdio, so buffered output has to go out first, ahead of the message.
    std::fflush(stdout);
    std::fflush(stderr);
    write_to_stderr(line);
    _exit(fatal_exit_status);
}

Result<void> run_on_own_thread(size_t stack_size, const char* name, const std::function<void()>& fn)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return Error(std::string(thread_creation_failure_text));
    // The new thread works on this local through a pointer; the join below keeps it alive for as
    // long as the thread needs it.
    ThreadStart start { &fn, name, nullptr };
    pthread_t thread;
    bool created = pthread_attr_setstacksize(&attributes, stack_size) == 0
        && pthread_create(&thread, &attributes, thread_entry, &start) == 0;
    pthread_attr_destroy(&attributes);
    if (!created)
        return Error(std::string(thread_creation_failure_text));
    pthread_join(thread, nullptr);
    if (start.failure)
        return Error(describe(start.failure));
    return {};
}

platform::WindowSpec window_spec_for(const context::WindowConfig& config)
{
    platform::WindowSpec spec;
    spec.label = std::string(config.label);
    spec.url = std::string(config.url);
    // A URL with a scheme is used as it is. Otherwise, outside a development build, "index.html"
    // becomes "/index.html" and an empty URL becomes "/".
    bool relative = spec.url.find("://") == std::string::npos;
    if (relative && context::is_dev_server_build()) {
        // Development builds load the pages from the web development server.
        std::string base(context::kDevUrl);
        std::string_view path = spec.url;
        // All leading slashes are dropped, so a slash between the two parts has to come from
        // kDevUrl.
        while (!path.empty() && path.front() == '/')
            path.remove_prefix(1);
        spec.url = base + std::string(path);
    } else if (relative && (spec.url.empty() || spec.url.front() != '/')) {
        spec.url.insert(spec.url.begin(), '/');
    }
    spec.title = std::string(config.title);
    spec.inner_size = { double(config.width), double(config.height) };
    spec.resizable = config.resizable;
    spec.maximizable = config.maximizable;
    spec.minimizable = config.minimizable;
    spec.closable = config.closable;
    spec.decorations = config.decorated;
    spec.shadow = config.shadow;
    spec.visible = config.visible;
    spec.focused = config.focused;
    spec.fullscreen = config.fullscreen;
    spec.transparent = config.transparent;
    spec.always_on_top = config.always_on_top;
    spec.visible_on_all_workspaces = config.visible_on_all_workspaces;
    return spec;
}

int run_application(StartupParts parts)
{
    ManagedState state;
    if (parts.register_agent_state)
        if (auto registered = parts.register_agent_state(state); registered.is_error())
            fatal(registered.error().chain());
    if (parts.register_local_integration_state)
        if (auto registered = parts.register_local_integration_state(state); registered.is_error())
            fatal(registered.error().chain());

    // This order is used twice: for prepare_web_views before the loop and for initialise at Ready.
    std::vector<Plugin> plugins;
    plugins.push_back(std::move(parts.opener));
    plugins.push_back(std::move(parts.dialog));
    plugins.push_back(std::move(parts.global_shortcut));
    // Hooks are held in `parts` from here on; the update bridge comes last of all.
    plugins.push_back(std::move(parts.update_bridge));

    std::optional<context::ApplicationContext> built;
    if (!parts.build_context)
        fatal(std::string(context_panic_text) + ": no context builder");
    auto context_result
        = run_on_own_thread(parts.context_stack_size, "gen-context", [&] { built = parts.build_context(); });
    if (context_result.is_error()) {
        // Both kinds of failure come back as a plain Error, so the message text is what tells them
        // apart.
        if (context_result.error().message() == thread_creation_failure_text)
            fatal(thread_creation_failure_text);
        fatal(single_line(std::string(context_panic_text) + ": " + context_result.error().message()));
    }
    // fatal() does not return, so `built` holds a value here. It must outlive the loop, since the
    // handle refers to it.
    const context::ApplicationContext& context = *built;

    if (!parts.create_app)
        fatal(std::string(build_failure_text) + ": no platform back-end");
    auto created = parts.create_app(context);
    if (created.is_error())
        fatal(single_line(std::string(build_failure_text) + ": " + created.error().chain()));
    std::unique_ptr<platform::App> app = created.release_value();

    Runtime& runtime = parts.runtime ? *parts.runtime : Runtime::global();
    platform::App* loop = app.get();
    // The poster keeps a bare pointer to the application, so it is replaced once the loop has
    // ended.
    runtime.set_main_poster([loop](std::function<void()> task) { loop->post_main(std::move(task)); });

    // The handle copies the two hooks but only refers to the rest. The window-event handler below
    // captures the handle by reference, so it has to stay in place while windows can still send
    // events.
    AppHandle handle { *app, state, context, runtime, parts.menu_event, parts.reopen };
    if (parts.window_event) {
        app->set_window_event_handler([&handle, hook = parts.window_event](platform::Window& window,
                                          platform::WindowEvent& event) { hook(handle, window, event); });
    }
    if (parts.command_handler)
        if (auto installed = parts.command_handler(handle); installed.is_error())
            fatal(single_line(std::string(build_failure_text) + ": " + installed.error().chain()));
    for (auto& plugin : plugins)
        if (plugin.prepare_web_views)
            plugin.prepare_web_views(*app);

    if (parts.before_loop)
        parts.before_loop(handle);
    int status = app->run([&](platform::App&, const platform::RunEvent& event) {
        switch (event.kind) {
        case platform::RunEventKind::Ready: {
            for (const auto& window : context.config->windows) {
                auto opened = handle.app.create_window(window_spec_for(window));
                if (opened.is_error())
                    fatal(single_line(std::string(setup_failure_prefix) + opened.error().chain()));
            }
            for (auto& plugin : plugins) {
                if (!plugin.initialise)
                    continue;
                if (auto initialised = plugin.initialise(handle); initialised.is_error())
                    fatal(single_line(std::string(build_failure_text) + ": plugin " + plugin.name + ": "
                        + initialised.error().chain()));
            }
            // A failing step prints "Failed to setup app: error encountered during setup hook: "
            // followed by its own error chain, all on one line.
            if (auto ran = parts.setup.run(handle); ran.is_error())
                fatal(single_line(
                    std::string(setup_failure_prefix) + std::string(setup_hook_error_prefix) + ran.error().chain()));
            break;
        }
        case platform::RunEventKind::Reopen:
            if (handle.reopen)
                handle.reopen(handle);
            break;
        // Nothing to do here: closing the windows and relaunching follow once run() has returned.
        case platform::RunEventKind::ExitRequested:
        case platform::RunEventKind::Exit:
            break;
        }
    });

    if (parts.after_loop)
        parts.after_loop();
    // Work posted from now on has no loop to run on.
    runtime.set_main_poster([](std::function<void()>) {});
    // The windows are closed before the new process starts, but this process is still alive then,
    // so the new launch may find the instance lock taken and wait for it in acquire().
    bool restart = app->restart_requested();
    app->shut_down();
    if (restart) {
        if (auto relaunched = app->relaunch(); relaunched.is_error()) {
            std::string line = "failed to restart the application: " + relaunched.error().chain() + "\n";
            std::fputs(line.c_str(), stderr);
            // A failed restart must not look like a normal end: status 0 becomes 1, while another
            // status, such as 3, is kept.
            return status == 0 ? 1 : status;
        }
    }
    return status;
}

} // namespace orr::shell
