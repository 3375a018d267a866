/*
 * Builds the objects behind the command bridge once and keeps them for the rest of the process.
 * The dispatcher and the plugin router come first because the bridge holds references to both, and
 * hooking the web views comes last. Event deliveries and the bridge's timer tasks both reach the
 * main thread through the runtime.
 */
#include "lib/bridge/bridge_install.h"

#include "core/runtime.h"
#include "lib/bridge/bridge_host.h"
#include "lib/bridge/bridge_protocol.h"
#include "lib/bridge/dispatcher.h"
#include "platform/api/app.h"
#include "platform/api/bridge_services.h"

namespace orr {

namespace {

// Everything the bridge needs, kept together for the life of the process.
struct BridgeStack {
    // Declared in dependency order: members are destroyed in reverse, so the bridge would go
    // before what it refers to.
    std::unique_ptr<platform::BridgeServices> services;
    std::unique_ptr<CommandDispatcher> dispatcher;
    std::unique_ptr<PluginRouter> plugins;
    std::unique_ptr<CommandBridge> bridge;
};

} // namespace

EventHub& application_event_hub()
{
    // Never destroyed: workers may still emit while the process ends.
    static EventHub* hub
        = new EventHub([](std::function<void()> task) { Runtime::global().post_main(std::move(task)); });
    return *hub;
}

Result<void> install_command_bridge(platform::App& app, Runtime& runtime, EventHub& events, BridgeParts parts)
{
    if (!parts.services)
        return Error("the command bridge needs the platform's bridge services");
    // Set only at the very end, so a failed launch key does not count as installed.
    static BridgeStack* installed = nullptr;
    if (installed)
        return Error("the command bridge is already installed");
    std::string secret = TRY(make_launch_secret().context("command bridge: launch key"));

    auto stack = std::make_unique<BridgeStack>();
    stack->services = std::move(parts.services);
    stack->dispatcher = std::make_unique<CommandDispatcher>(std::move(parts.bodies),
        DispatchEnvironment {
            .app = &app, .events = &events, .runtime = &runtime, .spawn = [&runtime](std::function<void()> task) {
                runtime.spawn(std::move(task));
            } });
    stack->plugins = std::make_unique<PluginRouter>(app, events, *stack->services, std::move(parts.update_check));
    stack->bridge = std::make_unique<CommandBridge>(app, events, *stack->dispatcher, *stack->plugins,
        BridgeOptions { .secret = std::move(secret),
            .timer = [&runtime](std::chrono::milliseconds delay, std::function<void()> task) {
                // The second hop keeps MainTimer's promise of the main thread, which the bridge's
                // unlocked burst counts rely on.
                runtime.after(
                    delay, [&runtime, task = std::move(task)]() mutable { runtime.post_main(std::move(task)); });
            } });
    stack->bridge->install();
    installed = stack.release();
    return {};
}

} // namespace orr
