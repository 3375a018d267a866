// The executable: the composition root that hands every area's parts to start-up.
//
// What each area contributes is created here and lives until the process ends (the process ends
// with _exit from run(), so nothing here is ever destroyed while a worker may still use it).
// Areas that are not part of a partial build (ORRIVALE_AREAS) are left out of the product.
#include "context/build_constants.h"
#include "lib/bridge/bridge_install.h"
#include "lib/shell/app_menu.h"
#include "lib/shell/app_options.h"
#include "lib/shell/main_window.h"
#include "lib/shell/page_recovery.h"
#include "lib/shell/shell_commands.h"
#include "lib/shell/single_instance.h"
#include "lib/shell/startup.h"
#include "lib/shell/startup_plugins.h"
#include "lib/shell/tray.h"
#include "lib/update/update_bridge.h"
#include "orr_web_assets.h"
#include "platform/linux/bridge_services_gtk.h"
#include "platform/linux/desktop_shell_linux.h"
#include "platform/linux/gtk_app.h"
#include "platform/linux/menu_gtk.h"
#include "platform/linux/update_ui_gtk.h"

#ifdef ORR_WITH_AGENT
#include "agent/agent.h"
#include "agent/companion.h"
#include "agent/desktop_context.h"
#include "agent/gesture_watchers.h"
#include "agent/input_monitor.h"
#include "agent/install_accessibility_commands.h"
#include "agent/install_commands.h"
#include "agent/session_token.h"
#include "agent/shortcuts.h"
#include "agent/summon.h"
#include "pelloch_ax/module.h"
#include "platform/linux/accessibility_atspi.h"
#include "platform/linux/capture_files_posix.h"
#include "platform/linux/desktop_services.h"
#include "platform/linux/input_tap_x11.h"
#include "platform/linux/modifiers_x11.h"
#include "platform/linux/native_window_gtk.h"
#include "platform/linux/opener_linux.h"
#include "platform/linux/permissions_linux.h"
#include "platform/linux/pointer_x11.h"
#include "platform/linux/screen_x11.h"
#include "platform/linux/shortcuts_x11.h"
#include "platform/linux/text_recognition_tesseract.h"
#endif
#ifdef ORR_WITH_NOTIFICATIONS
#include "notifications/notifications.h"
#endif
#ifdef ORR_WITH_LOCAL_INTEGRATIONS
#include "local_integrations/commands.h"
#include "local_integrations/local_integrations.h"
#endif

#include "core/log.h"
#include "core/runtime.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace orr::shell {

namespace {

#ifdef ORR_WITH_AGENT
// The agent is created with the managed state, before the global-shortcut plugin starts its
// service; it holds this stand-in, which reaches the service once the plugin has started it.
class LateShortcutService final : public platform::ShortcutService {
public:
    void start(std::unique_ptr<platform::ShortcutService> service) { m_service = std::move(service); }

    Result<void> register_shortcut(
        const platform::KeyCombination& combination, platform::ShortcutHandler handler) override
    {
        if (!m_service)
            return Error("the global-shortcut service is not running");
        return m_service->register_shortcut(combination, std::move(handler));
    }
    Result<void> unregister_shortcut(const platform::KeyCombination& combination) override
    {
        if (!m_service)
            return Error("the global-shortcut service is not running");
        return m_service->unregister_shortcut(combination);
    }

private:
    std::unique_ptr<platform::ShortcutService> m_service;
};
#endif

#ifdef ORR_WITH_LOCAL_INTEGRATIONS
// The collector's token comes from the agent's session-cookie lookup; without the agent in the
// build there is no cookie to read and every pass stops at "not signed in".
class CookieTokenSource final : public orrivale_sync::SessionTokenSource {
public:
    // Called by the command handler, the first hook here that needs the application for this. The
    // pointer is only borrowed.
    void attach(platform::App& app) { m_app = &app; }

    Result<std::optional<std::string>> session_token(const std::string& base_url) override
    {
#ifdef ORR_WITH_AGENT
        // The pointer is atomic because a lookup may run on another thread than attach(). It is
        // loaded once, so the check and the call see the same value.
        if (platform::App* app = m_app.load())
            return agent::get_session_token(*app, base_url);
#else
        (void)base_url;
#endif
        // No application yet, or no agent in the build, is a success without a token, which the
        // caller can tell apart from a failed lookup.
        return std::optional<std::string>();
    }

private:
    std::atomic<platform::App*> m_app { nullptr };
};
#endif

// Owns what the start-up hooks create. Most members begin null and are filled by different hooks,
// while raw pointers and references to them are handed between the parts. The object must
// therefore stay at one address and a member must not be replaced once another part has been given
// its pointer.
struct ProductParts {
    SingleInstance instance;
#ifdef ORR_WITH_AGENT
    std::unique_ptr<platform::ModifierSource> modifiers;
    std::unique_ptr<platform::PointerSource> pointer;
    LateShortcutService shortcuts;
    std::unique_ptr<platform::linux_backend::DesktopServices> desktop_services;
    // Holds borrowed pointers into desktop_services, filled right after that object is made.
    agent::DesktopContext desktop;
    std::unique_ptr<platform::ScreenSource> screen;
    std::unique_ptr<platform::CaptureFiles> capture_files;
    std::shared_ptr<agent::Agent> agent;
    // The accessibility module's back-ends, and the permission probes with their debug log.
    struct Accessibility {
        std::unique_ptr<platform::AccessibilityQueue> queue;
        std::unique_ptr<platform::AccessibilityBackend> backend;
        std::unique_ptr<platform::AxObserverSource> observer;
        std::unique_ptr<platform::linux_backend::TesseractRecognizer> text;
        std::unique_ptr<platform::Permissions> permissions;
        std::unique_ptr<agent::DebugLog> debug_log;
        // Points at the permissions, the debug log and the recogniser above, and is read when the
        // command handler installs the accessibility commands.
        AccessibilityCommandServices commands;
    } accessibility;
    // The input tap, the gesture watchers and the cursor companion; made with the command
    // handler, which has the application, and started by the set-up hook.
    struct Gestures {
        std::unique_ptr<platform::InputTapSource> taps;
        std::unique_ptr<agent::InputMonitor> monitor;
        std::unique_ptr<platform::NativeWindows> natives;
        std::unique_ptr<agent::CursorCompanion> companion;
        std::unique_ptr<agent::GestureWatchers> watchers;
    } gestures;
    // The summon, made with the command handler (its windows need the application); read by
    // the shortcut handler on the main thread and by the chord's watcher once it has started.
    std::shared_ptr<const agent::Summoner> summoner;
#endif
#ifdef ORR_WITH_LOCAL_INTEGRATIONS
    // Made together with the struct, unlike its neighbours, because the integrations take it
    // before there is an application to attach.
    std::shared_ptr<CookieTokenSource> tokens = std::make_shared<CookieTokenSource>();
    std::shared_ptr<local_integrations::LocalIntegrationState> local_integrations;
#endif
    // The update bridge is constructed with a reference to this object, so it has to be created
    // first.
    std::unique_ptr<platform::UpdateUi> update_ui;
    std::unique_ptr<update::UpdateBridge> updates;
    // Filled in two stages: the update check and the texts while the hooks are assembled, the menu
    // bar and zoom control once the application exists.
    AppMenu menu;
    std::unique_ptr<platform::TrayService> tray;
    std::unique_ptr<platform::NotificationCenter> notification_center;
#ifdef ORR_WITH_NOTIFICATIONS
    std::unique_ptr<notifications::Notifications> notifications;
#endif
};

#ifdef ORR_WITH_AGENT
// Needs the agent from the state registration and the application from the handle. The order of
// creation matters: the monitor borrows the taps, the companion borrows the native windows and the
// monitor, and the watchers borrow the monitor and the companion.
void make_gestures(ProductParts& product, AppHandle& handle)
{
    auto& g = product.gestures;
    agent::Agent& agent = *product.agent;
    g.taps = platform::linux_backend::make_input_tap_source();
    g.monitor = std::make_unique<agent::InputMonitor>(agent.flags(), g.taps.get(),
        [](std::string_view event, const json& payload) { return application_event_hub().emit(event, payload); });
    g.natives = platform::linux_gtk::create_native_windows();
    g.companion = std::make_unique<agent::CursorCompanion>(
        agent::AgentWindows { &agent, &handle.app, &handle.runtime, g.natives.get() }, g.monitor.get());
    agent::GestureWatcherPorts ports;
    ports.agent = &agent;
    ports.input_monitor = g.monitor.get();
    ports.runtime = &handle.runtime;
    // The chord summons like the shortcut, hiding the main window; it carries no key press time.
    ports.summon = [&product]() -> Result<void> {
        // The command handler sets the summoner only after this function returns, so it is looked
        // up at each call and not captured here.
        if (!product.summoner)
            return Error("the summon is not set up yet");
        return agent::handle_hotkey(product.summoner, true, 0);
    };
    // The lambdas capture the companion's plain pointer, not the local reference `g`; product
    // keeps the object itself.
    ports.companion_exists = [companion = g.companion.get()] { return companion->exists(); };
    ports.open_companion = [companion = g.companion.get()] { return companion->open(); };
    g.watchers = std::make_unique<agent::GestureWatchers>(std::move(ports));
}

// The accessibility module on AT-SPI and Tesseract, installed before any page can call.
void install_accessibility_module(ProductParts::Accessibility& parts, platform::linux_backend::DesktopServices& desktop)
{
    // Every back-end is stored in `parts` before its pointer goes into the host, so ownership
    // stays with product and the module only borrows.
    parts.queue = platform::linux_backend::make_atspi_queue();
    parts.backend = platform::linux_backend::make_atspi_accessibility();
    parts.observer = platform::linux_backend::make_atspi_observer_source();
    parts.text = platform::linux_backend::make_tesseract_recognizer();
    pelloch_ax::ModuleHost host;
    host.queue = parts.queue.get();
    host.accessibility = parts.backend.get();
    host.observer = parts.observer.get();
    host.text = parts.text.get();
    host.clock = &SystemClock::instance();
    host.own_pid = static_cast<int>(getpid());
    pelloch_ax::install(host);

    // The probes use the desktop's process and trust services by reference, which is why
    // desktop_services must already be made when this runs.
    parts.permissions = platform::linux_backend::make_permissions(*desktop.processes, *desktop.trust);
    parts.debug_log
        = std::make_unique<agent::DebugLog>(agent::DebugLog::default_path().value_or(""), SystemClock::instance());
    parts.commands.permissions.permissions = parts.permissions.get();
    parts.commands.permissions.processes = desktop.processes.get();
    parts.commands.permissions.log = parts.debug_log.get();
    // The probe file lives in the screenshots' private directory.
    if (std::string folder = platform::linux_backend::private_capture_directory(); !folder.empty())
        parts.commands.permissions.probe_file = folder + "/_pelloch_capture_probe.png";
    // The recogniser is not prepared here; that happens when the warm-up is called. The pointer is
    // captured by value, so the lambda does not depend on the reference `parts`.
    parts.commands.warm_up = [text = parts.text.get()] { text->prepare(); };
}
#endif

StartupParts product_parts(ProductParts& product)
{
    StartupParts parts;
    (void)product;

#ifdef ORR_WITH_AGENT
    // Creates the input sources and desktop services first, then the agent that borrows them, then
    // the accessibility module, and registers the agent last.
    parts.register_agent_state = [&product](ManagedState& state) -> Result<void> {
        product.modifiers = platform::linux_backend::make_modifier_source();
        product.pointer = platform::linux_backend::make_pointer_source();
        // A failure leaves the hook here, before an agent exists or any state is registered.
        product.desktop_services = TRY(platform::linux_backend::make_desktop_services(Runtime::global()));
        auto& desktop = *product.desktop_services;
        // Plain pointers into desktop_services; the owner stays in product, so nothing here is
        // released through the context.
        product.desktop.clipboard = desktop.clipboard.get();
        product.desktop.keyboard = desktop.keyboard.get();
        product.desktop.trust = desktop.trust.get();
        product.desktop.scripts = desktop.scripts.get();
        product.desktop.processes = desktop.processes.get();
        product.desktop.catalog = desktop.catalog.get();
        product.desktop.opener = desktop.opener.get();
        product.desktop.versions = desktop.versions.get();
        product.desktop.runtime = &Runtime::global();
        product.desktop.running_executable = platform::linux_backend::running_executable;
        product.screen = platform::linux_backend::make_screen_source();
        product.capture_files = platform::linux_backend::make_capture_files();
        agent::AgentServices services;
        services.emit_to_all
            = [](std::string_view event, const json& payload) { return application_event_hub().emit(event, payload); };
        services.modifiers = product.modifiers.get();
        services.pointer = product.pointer.get();
        services.shortcuts = &product.shortcuts;
        services.desktop = &product.desktop;
        // The summoner is read at the time of the key press. A press that arrives before the
        // command handler has set it is dropped silently.
        services.summon_for_shortcut = [&product](uint32_t event_time) {
            if (product.summoner)
                agent::start_shortcut_summon(product.summoner, event_time);
        };
        product.agent = std::make_shared<agent::Agent>(std::move(services));
        install_accessibility_module(product.accessibility, *product.desktop_services);
        // The registry shares ownership with product and finds the agent by its type; the name
        // serves for the error message and the list of names. Registering a second agent would be
        // refused.
        return state.manage(product.agent, "AgentState");
    };
    parts.global_shortcut.initialise = [&product](AppHandle&) -> Result<void> {
        auto service = TRY(platform::linux_backend::make_shortcut_service(
            [](std::function<void()> task) { Runtime::global().post_main(std::move(task)); }));
        product.shortcuts.start(std::move(service));
        return {};
    };
    (void)parts.setup.install(
        setup_step::agent_shortcut, [&product](AppHandle&) { return agent::setup_global_shortcut(*product.agent); });
    (void)parts.setup.install(setup_step::cmd_option_watcher, [&product](AppHandle&) -> Result<void> {
        // The watchers come from make_gestures() in the command handler and are used without a
        // check, so this step must run after that handler.
        product.gestures.watchers->start_cmd_option_watcher();
        return {};
    });
    (void)parts.setup.install(setup_step::coach_stuck_watcher, [&product](AppHandle&) -> Result<void> {
        // Has the same requirement as the step above: the watchers must already have been made.
        product.gestures.watchers->start_coach_stuck_watcher();
        return {};
    });
#endif

#ifdef ORR_WITH_LOCAL_INTEGRATIONS
    // The configuration is complete without the application: its token source is shared with
    // product and answers "no token" until the command handler attaches the application.
    parts.register_local_integration_state = [&product](ManagedState& state) -> Result<void> {
        local_integrations::LocalIntegrationsConfig config;
        config.production_base_url = std::string(context::backend_base_url());
        config.home_dir = local_integrations::system_home_dir;
        config.data_dir = local_integrations::system_data_dir;
        config.tokens = product.tokens;
        config.runtime = &Runtime::global();
        // The holder is what gets registered. Its integrations are set before that, so whoever
        // finds the holder by type also finds them.
        product.local_integrations = std::make_shared<local_integrations::LocalIntegrationState>();
        product.local_integrations->integrations
            = std::make_shared<local_integrations::LocalIntegrations>(std::move(config));
        return state.manage(product.local_integrations, "LocalIntegrationState");
    };
    (void)parts.setup.install(setup_step::local_integration_sync, [&product](AppHandle&) -> Result<void> {
        // Dereferences the holder made by the registration hook above, which must have succeeded
        // first.
        local_integrations::start_local_integration_sync(*product.local_integrations->integrations);
        return {};
    });
#endif

    parts.opener = url_opener_plugin();
    // Every window's events arrive here; the handler itself filters by label, so no check is
    // needed at this point.
    parts.window_event = [](AppHandle& handle, platform::Window& window, platform::WindowEvent& event) {
        handle_main_window_event(handle.app, window, event);
    };
    parts.reopen = [](AppHandle& handle) { handle_app_reopen(handle.app); };

    // The update bridge plugin starts after the command handler, before any page can call.
    product.menu.check_for_updates = [&product]() -> Result<void> {
        // The bridge is looked up at each call because its plugin creates it later. A check asked
        // for before then gets an error.
        if (!product.updates)
            return Error("the update bridge is not running");
        return product.updates->check_for_updates();
    };
    // These texts and the check above are set before the menu is installed below, while its menu
    // bar and zoom control are still missing and follow in create_app.
    product.menu.environment = std::string(context::environment_name());
    product.menu.backend_url = std::string(context::backend_base_url());
    install_app_menu(parts, product.menu);
    // The tray is passed as a lookup, not a pointer: it is null now and is made in create_app.
    install_tray(parts, [&product] { return product.tray.get(); });
#ifdef ORR_WITH_NOTIFICATIONS
    (void)parts.setup.install(setup_step::notifications, [&product](AppHandle&) -> Result<void> {
        // Notifications are constructed in the command handler, so this step depends on that hook
        // having run.
        product.notifications->setup();
        return {};
    });
#endif

    // Collects the command bodies of every area in the build and only then hands them over
    // together. It runs after create_app, whose notification centre it uses, and after the state
    // registration, whose agent and integrations it dereferences.
    parts.command_handler = [&product](AppHandle& handle) -> Result<void> {
        BridgeParts bridge;
        install_shell_commands(bridge.bodies);
#ifdef ORR_WITH_AGENT
        install_agent_commands(bridge.bodies, *product.agent, handle.app);
        agent::install_desktop_context_commands(bridge.bodies, product.desktop);
        install_accessibility_commands(bridge.bodies, product.accessibility.commands);
        // Must come before the companion commands and the summoner, which use the companion, the
        // watchers and the native windows made here.
        make_gestures(product, handle);
        agent::install_companion_commands(bridge.bodies, *product.gestures.companion, *product.gestures.watchers);
        // Filled through this local pointer and published to product only when complete. Product
        // holds it as const, so the shortcut and chord handlers never see it half built.
        auto summoner = std::make_shared<agent::Summoner>();
        summoner->windows = { product.agent.get(), &handle.app, &handle.runtime, product.gestures.natives.get() };
        summoner->sources = agent::desktop_summon_sources(
            product.desktop, agent::ScreenCapture { *product.screen, *product.capture_files, product.agent->flags() });
        product.summoner = summoner;
        agent::install_summon_commands(bridge.bodies, product.summoner);
#endif
#ifdef ORR_WITH_LOCAL_INTEGRATIONS
        // From here on the integrations' token lookup can reach the application; earlier passes
        // found no token.
        product.tokens->attach(handle.app);
        local_integrations::install_local_integration_commands(bridge.bodies, product.local_integrations->integrations);
#endif
#ifdef ORR_WITH_NOTIFICATIONS
        notifications::NotificationServices notices;
        notices.app = &handle.app;
        notices.center = product.notification_center.get();
        notices.clock = &SystemClock::instance();
        notices.emit_to = [](std::string_view label, std::string_view event, const nlohmann::json& payload) {
            (void)application_event_hub().emit_to(label, event, payload);
        };
        // The notification commands take a reference to this object, so it is stored in product
        // before they are installed.
        product.notifications = std::make_unique<notifications::Notifications>(std::move(notices));
        notifications::install_notification_commands(bridge.bodies, *product.notifications);
#endif
        bridge.services = platform::linux_gtk::create_bridge_services();
        // A copy of the menu's own check, so page and menu behave alike, including the error while
        // the update bridge does not exist yet.
        bridge.update_check = product.menu.check_for_updates;
        // Last, because the bridge is moved away here and later additions to it would be lost. An
        // installation error becomes the hook's result.
        return install_command_bridge(handle.app, handle.runtime, application_event_hub(), std::move(bridge));
    };

    // The user interface is stored first, since the bridge receives a reference to it. Once
    // `updates` is set, the checks of menu and page stop returning the "not running" error.
    parts.update_bridge.initialise = [&product](AppHandle& handle) -> Result<void> {
        product.update_ui = platform::linux_gtk::create_update_ui();
        product.updates = std::make_unique<update::UpdateBridge>(
            update::bundle_update_config(), handle.runtime,
            [](std::string_view event, const nlohmann::json& payload) {
                return application_event_hub().emit(event, payload);
            },
            *product.update_ui);
        return {};
    };

    parts.before_loop = [&product](AppHandle& handle) {
        // A later launch with the same data folder shows this instance instead of starting one.
        auto listening = product.instance.listen([&handle] {
            handle.app.post_main([&handle] {
                if (handle.reopen)
                    handle.reopen(handle);
            });
        });
        // Not fatal: this instance carries on, and only the hand-over from later launches is lost.
        if (listening.is_error())
            log_line("", "later launches cannot reach this instance: " + listening.error().chain());
    };
    // Before a restart starts the new process, which then waits for the lock instead of asking
    // this one to show itself.
    parts.after_loop = [&product] { product.instance.stop_listening(); };

    parts.build_context = [] { return context::make_application_context(web_assets()); };
    parts.create_app
        = [&product](const context::ApplicationContext& context) -> Result<std::unique_ptr<platform::App>> {
        // The options hold an asset handler that refers to the context's table, so the context has
        // to live as long as the application serves pages. An error here returns before any of the
        // services below is made.
        auto app = TRY(platform::linux_gtk::create_app(app_options_for(context)));
        // Before any window: page zoom claims the pinch of every web view.
        product.menu.menu_bar = platform::linux_gtk::create_menu_bar_service(*app);
        product.menu.zoom_control = platform::linux_gtk::create_page_zoom_control(*app);
        install_page_recovery(*app, SystemClock::instance());
        // Fills the member that the tray lookup given to install_tray() reads.
        product.tray = platform::linux_backend::make_appindicator_tray();
        product.notification_center = platform::linux_backend::make_dbus_notification_center(
            std::string(context.config->product_name), std::string(context.config->identifier));
        return app;
    };
    return parts;
}

} // namespace

// Assembles the application, runs the event loop and ends the process from there.
[[noreturn]] void run()
{
    // Static storage gives the hooks' references a fixed address for the whole process; _exit
    // skips its destructor.
    static ProductParts product;
    // Without an absolute data directory there is no place for the lock, so the single-instance
    // step is skipped and the application starts anyway.
    if (auto data = app_data_directory()) {
        auto role = product.instance.acquire(*data);
        // Another instance has taken over this launch, so ending here counts as success and status
        // 0 is returned before any window or service is made.
        if (role.is_ok() && role.value() == InstanceRole::HandedOff)
            _exit(0);
        if (role.is_error()) {
            // This one error ends the launch with status 1 and a message on stderr. Any other
            // error is only logged, and start-up goes on.
            if (role.error().code() == instance_not_answering) {
                write_to_stderr(role.error().message() + "\n");
                _exit(1);
            }
            // Without the lock the application still runs; it only cannot keep a second one out.
            log_line("", "single instance: " + role.error().chain());
        }
    }
    int status = run_application(product_parts(product));
    // _exit does not flush stdio buffers, so output still waiting in them would be lost without
    // this call.
    std::fflush(nullptr);
    // Worker threads of the runtime may still hold locks that exit handlers would take.
    _exit(status);
}

} // namespace orr::shell

int main()
{
    // run() never returns; the exit status is set inside it.
    orr::shell::run();
}
