// A test program, not the product: the GTK back-end and the agent's cursor companion over a blank
// page with a text field. It opens the companion from a worker, prints "RESULT companion <window
// number>" once the window's set-up has run, then reads commands: "focus" asks the companion for
// the keyboard as its page does (answers "RESULT focus ok" or the error), "field" focuses the
// page's text field (answers "RESULT field <the focused element's id>"), "value" answers
// "RESULT value <the field's text>". It runs until it is ended.
#include "agent/companion.h"
#include "core/runtime.h"
#include "platform/linux/gtk_app.h"
#include "platform/linux/native_window_gtk.h"

#include <gdk/gdk.h>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

using namespace orr;

namespace {

void report(const std::string& name, const std::string& value)
{
    std::string line = "RESULT " + name + " " + value + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace

int main()
{
    platform::AppOptions options;
    options.application_name = "companion shell";
    options.identifier = "com.orrivale.companion-shell";
    options.assets = [](const std::string&) -> Result<platform::ServedAsset> {
        return platform::ServedAsset { "text/html",
            "<!doctype html><title>companion</title><body><input id=field></body>", {} };
    };
    auto created = platform::linux_gtk::create_app(options);
    if (created.is_error()) {
        report("create-app", "error:" + created.error().message());
        return 1;
    }
    auto app = created.release_value();
    auto natives = platform::linux_gtk::create_native_windows();
    agent::Agent agent { agent::AgentServices {} };
    Runtime& runtime = Runtime::global();
    agent::CursorCompanion companion { agent::AgentWindows { &agent, app.get(), &runtime, natives.get() }, nullptr };

    int status = app->run([&](platform::App& running, const platform::RunEvent& event) {
        if (event.kind != platform::RunEventKind::Ready)
            return;
        runtime.set_main_poster([&running](std::function<void()> task) { running.post_main(std::move(task)); });
        runtime.spawn([&] {
            auto opened = companion.open();
            if (opened.is_error()) {
                report("companion", "error:" + opened.error().message());
                return;
            }
            // The set-up was posted after the window; once this runs, it has run, and the
            // server has had every request the toolkit made for it.
            runtime.call_main_and_wait([] { gdk_display_sync(gdk_display_get_default()); });
            report("companion", std::to_string(agent.flags().companion_window_id.load()));
            std::thread([&running] {
                std::string command;
                while (std::getline(std::cin, command)) {
                    running.post_main([&running, command] {
                        auto window = running.window(agent::companion_label);
                        if (!window) {
                            report(command, "error:no companion");
                        } else if (command == "focus") {
                            auto focused = window->focus();
                            report("focus", focused.is_ok() ? "ok" : "error:" + focused.error().message());
                        } else if (command == "field" && window->web_view()) {
                            window->web_view()->evaluate_script(
                                "document.querySelector('input').focus(); document.activeElement.id",
                                [](Result<std::string> value) {
                                    report("field", value.is_ok() ? value.value() : "error:" + value.error().message());
                                });
                        } else if (command == "value" && window->web_view()) {
                            window->web_view()->evaluate_script(
                                "document.getElementById('field').value", [](Result<std::string> value) {
                                    report("value", value.is_ok() ? value.value() : "error:" + value.error().message());
                                });
                        }
                    });
                }
            }).detach();
        });
    });
    app->shut_down();
    _exit(status);
}
