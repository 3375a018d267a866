/*
 * Finds a request's name in a table built at compile time, decodes its arguments, runs the
 * matching body and passes the outcome to the reply. dispatch_command chooses the thread: it calls
 * run_entry directly or hands it to the spawner, and both paths share the same decoding and error
 * handling. The table is constant and the bodies sit behind a shared pointer to const, so tasks
 * can use them without locking the dispatcher.
 */
#include "lib/bridge/dispatcher.h"

#include <array>
#include <exception>
#include <optional>
#include <tuple>
#include <utility>

namespace orr {

namespace {

using Runner = CommandReply (*)(const CommandBodies&, const CommandPayload&, const RepeatedFields&, CommandContext&);

// Pairs a catalog row with the function that decodes and runs it. Both are plain pointers, which
// lets the table be a constant.
struct Entry {
    const CommandInfo* info;
    Runner run;
};

// Decodes the declaration's arguments in order (the first failure stops the rest and the body
// never runs), then calls the body with them and the context.
template <typename Decl, auto Member, size_t... I>
CommandReply decode_and_call(const CommandBodies& bodies, const CommandPayload& payload, const RepeatedFields& repeated,
    CommandContext& context, std::index_sequence<I...>)
{
    using Arguments = typename Decl::Arguments;
    // Each slot starts empty and is filled as its argument decodes, so argument types need no
    // default constructor.
    std::tuple<std::optional<std::tuple_element_t<I, Arguments>>...> values;
    std::optional<Error> failure;
    // The fold below calls this once per argument, left to right. A command without arguments
    // expands to no calls, which is why the variable may be unused.
    [[maybe_unused]] auto step = [&]<size_t K>() {
        if (failure)
            return;
        auto decoded = decode_arg<std::tuple_element_t<K, Arguments>>(payload, Decl::name, Decl::keys[K], &repeated);
        if (decoded.is_error())
            failure = decoded.release_error();
        else
            std::get<K>(values) = decoded.release_value();
    };
    (step.template operator()<I>(), ...);
    if (failure)
        return std::move(*failure);
    // With no failure recorded every slot holds a value, so each can be dereferenced and moved
    // into the body.
    return (bodies.*Member)(std::move(*std::get<I>(values))..., context);
}

template <typename Decl, auto Member>
CommandReply run_command(
    const CommandBodies& bodies, const CommandPayload& payload, const RepeatedFields& repeated, CommandContext& context)
{
    return decode_and_call<Decl, Member>(bodies, payload, repeated, context, std::make_index_sequence<Decl::arity>());
}

const auto& entries()
{
    // Rows are paired by index, so the catalog macro and command_catalog must list the commands in
    // the same order; otherwise a name would run another command's body.
    static constexpr auto table = [] {
        std::array<Runner, command_catalog.size()> runners = {
#define ORR_COMMAND_RUNNER(id, ...) &run_command<command::id, &CommandBodies::id>,
            ORR_COMMAND_CATALOG(ORR_COMMAND_RUNNER)
#undef ORR_COMMAND_RUNNER
        };
        std::array<Entry, command_catalog.size()> out {};
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = Entry { &command_catalog[i], runners[i] };
        return out;
    }();
    return table;
}

const Entry* find_entry(std::string_view name)
{
    for (const auto& entry : entries()) {
        if (entry.info->name == name)
            return &entry;
    }
    return nullptr;
}

void run_entry(const Entry& entry, const CommandBodies& bodies, const DispatchEnvironment& environment,
    const CommandRequest& request) noexcept
{
    std::string name(entry.info->name);
    try {
        CommandContext context(
            name, request.window_label, environment.app, environment.events, environment.runtime, request.reply);
        CommandReply reply = entry.run(bodies, request.payload, request.repeated_fields, context);
        if (reply.is_deferred()) {
            // A deferred reply is valid only if the body took the handle through the context.
            // Without that nobody could answer, so the request is rejected here.
            if (!context.is_deferred())
                request.reply.reject(name + " returned no reply");
            return;
        }
        request.reply.answer(reply.take_outcome());
    } catch (const std::exception& error) {
        request.reply.reject(error.what());
    } catch (...) {
        request.reply.reject(name + " failed with an unknown exception");
    }
}

} // namespace

std::string command_not_found_text(std::string_view name)
{
    return "Command " + std::string(name) + " not found";
}

CommandDispatcher::CommandDispatcher(CommandBodies bodies, DispatchEnvironment environment)
    : m_bodies(std::make_shared<const CommandBodies>(std::move(bodies)))
    , m_environment(std::move(environment))
{
}

// False leaves the reply untouched for the caller to reject. True means the request was taken
// over, even when it ends in a rejection.
bool CommandDispatcher::dispatch_command(CommandRequest request)
{
    const Entry* entry = find_entry(request.name);
    if (!entry)
        return false;
    if (entry->info->kind == CommandKind::Sync && !entry->info->off_main_loop) {
        run_entry(*entry, *m_bodies, m_environment, request);
        return true;
    }
    if (!m_environment.spawn) {
        request.reply.reject(std::string(entry->info->name) + " cannot run: no task runtime");
        return true;
    }
    // Copied before the request is moved into the task, so a spawner that throws can still be
    // answered with a rejection.
    ReplyHandle reply = request.reply;
    try {
        // The task owns copies of everything it needs; the dispatcher may be gone when it runs.
        m_environment.spawn([entry, bodies = m_bodies, environment = m_environment, request = std::move(request)]() {
            run_entry(*entry, *bodies, environment, request);
        });
    } catch (const std::exception& error) {
        reply.reject(error.what());
    }
    return true;
}

} // namespace orr
