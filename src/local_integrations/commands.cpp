#include "local_integrations/commands.h"

#include "core/runtime.h"

namespace orr::local_integrations {

namespace {

// Answers a request from a task with a compact JSON text or an error text.
void answer_later(CommandContext& ctx, Runtime& runtime, std::function<Result<std::string>()> work)
{
    ReplyHandle reply = ctx.defer();
    runtime.spawn([reply, work = std::move(work)] {
        auto text = work();
        if (text.is_error()) {
            reply.reject(text.error().message());
            return;
        }
        // Parsed without exceptions: a throw here would leave the task and lose the page's answer.
        ReplyValue value = ReplyValue::parse(text.value(), nullptr, /* allow_exceptions */ false);
        if (value.is_discarded()) {
            reply.reject("the reply could not be read as JSON");
            return;
        }
        reply.resolve(std::move(value));
    });
}

} // namespace

void install_local_integration_commands(CommandBodies& bodies, std::shared_ptr<LocalIntegrations> integrations)
{
    bodies.get_local_integration_device = [integrations](CommandContext& ctx) -> CommandReply {
        answer_later(ctx, integrations->runtime(), [integrations] { return integrations->device_json(); });
        return Deferred {};
    };
    bodies.discover_local_coding_projects = [integrations](CommandContext& ctx) -> CommandReply {
        answer_later(ctx, integrations->runtime(), [integrations] { return integrations->discover_json(); });
        return Deferred {};
    };
    bodies.trigger_local_integration_sync = [integrations](OptText url, CommandContext&) -> CommandReply {
        integrations->trigger_sync(url);
        return nullptr;
    };
}

void start_local_integration_sync(LocalIntegrations& integrations)
{
    integrations.start_sync_loop();
}

} // namespace orr::local_integrations
