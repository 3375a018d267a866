// Start-up parts wired to the recording fake: every part records itself in the fake's log, so a
// test reads the whole start-up as one ordered sequence.
#pragma once

#include "context/app_config.h"
#include "core/runtime.h"
#include "lib/shell/startup.h"
#include "orr_fixture_assets.h"
#include "platform/fake/fake_app.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace orr::shell::testing {

struct AgentStateForTest {
    bool enabled = false;
};
struct LocalIntegrationStateForTest { };

struct RecordedStartup {
    std::shared_ptr<platform::fake::CallLog> log = std::make_shared<platform::fake::CallLog>();
    // Set while the fake exists (inside run_application).
    platform::fake::FakeApp* app = nullptr;
    Runtime runtime;
    // Configures the fake right after start-up creates it.
    std::function<void(platform::fake::FakeApp&)> configure_app;

    StartupParts parts()
    {
        StartupParts parts;
        parts.runtime = &runtime;
        parts.register_agent_state = [this](ManagedState& state) {
            log->record("state AgentState");
            return state.manage(std::make_shared<AgentStateForTest>(), "AgentState");
        };
        parts.register_local_integration_state = [this](ManagedState& state) {
            log->record("state LocalIntegrationState");
            return state.manage(std::make_shared<LocalIntegrationStateForTest>(), "LocalIntegrationState");
        };
        for (Plugin* plugin : { &parts.opener, &parts.dialog, &parts.global_shortcut, &parts.update_bridge }) {
            plugin->initialise = [this, name = plugin->name](AppHandle&) -> Result<void> {
                log->record("plugin.initialise " + name);
                return {};
            };
            plugin->prepare_web_views
                = [this, name = plugin->name](platform::App&) { log->record("plugin.prepare_web_views " + name); };
        }
        parts.command_handler = [this](AppHandle&) -> Result<void> {
            log->record("command_handler.install");
            return {};
        };
        parts.window_event = [this](AppHandle&, platform::Window& window, platform::WindowEvent&) {
            log->record("hook.window_event " + window.label());
        };
        parts.reopen = [this](AppHandle&) { log->record("hook.reopen"); };
        parts.build_context = [this] {
            log->record("context.build");
            return context::make_application_context(fixture_assets());
        };
        parts.create_app = [this](const context::ApplicationContext&) -> Result<std::unique_ptr<platform::App>> {
            log->record("app.create");
            platform::AppOptions options;
            options.scheme = "orrivale";
            auto fake = std::make_unique<platform::fake::FakeApp>(options, log);
            app = fake.get();
            if (configure_app)
                configure_app(*fake);
            return std::unique_ptr<platform::App>(std::move(fake));
        };
        return parts;
    }
};

// For a death test of a set-up step that must end start-up: runs it with `later_step` (a step after
// the one under test) saying on stderr that it was reached, and exits 0 if start-up returns.
[[noreturn]] inline void run_with_a_later_step(StartupParts parts, std::string_view later_step)
{
    (void)parts.setup.install(later_step, [](AppHandle&) -> Result<void> {
        std::fputs("reached a later step\n", stderr);
        return {};
    });
    run_application(std::move(parts));
    std::exit(0);
}

} // namespace orr::shell::testing
