/*
 * Fills command slots with small lambdas that forward to the accessibility queries, the observer
 * calls and the permission probes. Element and text searches, the observer commands and the
 * settings panes return their answer directly. The two permission commands defer the reply and
 * settle it from a runtime task. The lambdas hold pointers into the caller's services struct, so
 * its fields are read when a command runs, not when it is installed.
 */
#include "agent/install_accessibility_commands.h"

#include "agent/ax_commands.h"
#include "core/runtime.h"
#include "pelloch_ax/pelloch_ax.h"

#include <memory>
#include <mutex>

namespace orr {

namespace {

// Runs `work` as a task and answers the request from there.
CommandReply answer_from_task(CommandContext& ctx, std::function<Result<json>()> work)
{
    // Taken before the spawn because the task captures the handle by value; `ctx` is a reference
    // and stays out of the task.
    ReplyHandle reply = ctx.defer();
    Runtime* runtime = ctx.runtime() ? ctx.runtime() : &Runtime::global();
    runtime->spawn([reply, work = std::move(work)] {
        Result<json> outcome = work();
        // On failure the page receives the error's message text, not the error object.
        if (outcome.is_ok())
            reply.resolve(ReplyValue(outcome.release_value()));
        else
            reply.reject(outcome.error().message());
    });
    return Deferred {};
}

} // namespace

void install_accessibility_commands(CommandBodies& bodies, AccessibilityCommandServices& installed)
{
    const agent::PermissionServices* services = &installed.permissions;
    // A once_flag can be neither copied nor moved, so the lambda holds it through a shared
    // pointer, and copies of the lambda still share one flag.
    auto warm_up = std::make_shared<std::once_flag>();
    std::function<void()>* warm_up_work = &installed.warm_up;

    bodies.find_ax_element
        = [](Text target, CommandContext&) -> CommandReply { return agent::find_ax_element(target); };
    bodies.get_focused_ax_element = [](CommandContext&) -> CommandReply { return agent::get_focused_ax_element(); };
    bodies.find_ocr_element = [](Text target, Text image, CommandContext&) -> CommandReply {
        return agent::find_ocr_element(target, image);
    };

    bodies.start_ax_observer = [warm_up, warm_up_work](CommandContext& ctx) -> CommandReply {
        pelloch_start_ax_observer();
        // An empty warm-up is tested before call_once, so it does not use up the flag: work set
        // later would still run at the next start.
        if (*warm_up_work) {
            std::call_once(*warm_up, [&] {
                Runtime* runtime = ctx.runtime() ? ctx.runtime() : &Runtime::global();
                // call_once covers the spawn, not the work itself, so this command does not wait
                // for the warm-up to finish.
                runtime->spawn(*warm_up_work);
            });
        }
        return nullptr;
    };
    bodies.stop_ax_observer = [](CommandContext&) -> CommandReply {
        pelloch_stop_ax_observer();
        return nullptr;
    };
    bodies.ax_change_seq = [](CommandContext&) -> CommandReply { return json(pelloch_ax_change_seq()); };

    bodies.check_macos_permissions = [services](CommandContext& ctx) -> CommandReply {
        return answer_from_task(
            ctx, [services]() -> Result<json> { return agent::check_macos_permissions(*services); });
    };
    bodies.request_macos_permissions = [services](CommandContext& ctx) -> CommandReply {
        // The reply goes out first; the probes follow on the same task, off the main thread.
        ReplyHandle reply = ctx.defer();
        Runtime* runtime = ctx.runtime() ? ctx.runtime() : &Runtime::global();
        runtime->spawn([reply, services] {
            reply.resolve(nullptr);
            agent::check_accessibility(*services);
        });
        return Deferred {};
    };
    bodies.open_screen_recording_settings = [services](CommandContext&) -> CommandReply {
        return agent::open_settings_pane(*services, agent::screen_recording_settings_url);
    };
    bodies.open_accessibility_settings = [services](CommandContext&) -> CommandReply {
        return agent::open_settings_pane(*services, agent::accessibility_settings_url);
    };
}

} // namespace orr
