/*
 * Serves page requests from a table that ties each command name to its kind, its JSON argument
 * keys and a member of CommandBodies. A request is looked up by name, its arguments are decoded in
 * the order of the row's keys, and the body's outcome goes to the reply handle. Sync commands run
 * inside dispatch_command unless their row is marked Loop::Off; those and the Async ones go to the
 * spawner. The table is built on first use and not changed afterwards, so pointers into it can be
 * carried into tasks.
 */
#include "lib/dispatch_command.h"

#include <exception>
#include <tuple>
#include <utility>

namespace orr {

namespace {

using Runner = std::function<CommandReply(const CommandBodies&, const CommandPayload&, const RepeatedFields&, CommandContext&)>;

// The public description of a command together with the type-erased call that decodes for it.
// Erasure lets bodies with different argument lists share one vector.
struct Entry {
    CommandInfo info;
    Runner run;
};

// Splits `std::function<CommandReply(Args..., CommandContext&)>` into its decoded arguments.
template<typename Function>
struct BodySignature;

// Matches the std::function type of a CommandBodies member, so the argument types are read from
// the member's declaration and are not repeated in the table.
template<typename... Params>
struct BodySignature<std::function<CommandReply(Params...)>> {
    using All = std::tuple<Params...>;
    // The last parameter is the CommandContext and is not decoded. store_session_token takes
    // OptText, Text and the context: three parameters, arity 2.
    static constexpr size_t arity = sizeof...(Params) - 1;
    template<size_t I>
    using Arg = std::remove_cvref_t<std::tuple_element_t<I, All>>;
};

template<typename Body, size_t... I>
CommandReply decode_and_call(const Body& body, std::string_view command, const std::vector<std::string_view>& keys,
    const CommandPayload& payload, const RepeatedFields& repeated, CommandContext& context, std::index_sequence<I...>)
{
    using Signature = BodySignature<Body>;
    // Optionals let the slots be filled one by one. For an argument that is itself optional, the
    // outer one says whether it was decoded and the inner one whether the page supplied it.
    std::tuple<std::optional<typename Signature::template Arg<I>>...> values;
    std::optional<Error> failure;
    // Decode in table order; the first failure stops the rest and the body never runs.
    [[maybe_unused]] auto step = [&]<size_t K>() {
        if (failure)
            return;
        // The command name and key go along with the payload, and the repeated fields too, because
        // the parsed value can no longer show that a member was written twice.
        auto decoded = decode_arg<typename Signature::template Arg<K>>(payload, command, keys[K], &repeated);
        if (decoded.is_error())
            failure = decoded.release_error();
        else
            std::get<K>(values) = decoded.release_value();
    };
    (step.template operator()<I>(), ...);
    if (failure)
        return std::move(*failure);
    // Reached only when every step stored a value, so no slot is empty. The values are moved out,
    // as the tuple ends with this call.
    return body(std::move(*std::get<I>(values))..., context);
}

// Where a Sync command's body runs. Off sends it to the spawner, for work that would block the
// main loop; Async commands go there in either case.
enum class Loop { Main, Off };

// Builds one row. The member pointer is a template argument, so the body's type and arity are
// known at compile time while the keys arrive as run-time data.
template<auto Member>
Entry make_entry(std::string_view name, CommandKind kind, std::vector<std::string_view> keys, Loop loop = Loop::Main)
{
    using Body = std::remove_cvref_t<decltype(std::declval<CommandBodies>().*Member)>;
    constexpr size_t arity = BodySignature<Body>::arity;
    // Only the count is compared. find_ocr_element takes two texts and needs two keys; one key
    // would abort when the table is first built, but two keys in the wrong order would pass and
    // swap the values.
    if (keys.size() != arity)
        std::abort(); // a table row whose keys disagree with its body's arguments
    Entry entry { CommandInfo { name, kind, loop == Loop::Off, std::move(keys) }, {} };
    // The keys are copied from the entry because the parameter was moved into it just above. The
    // runner owns its copy, so it stays valid when the entry is copied into the table. The body is
    // looked up in the bodies passed at call time, so one table serves any dispatcher.
    entry.run = [name, keys = entry.info.keys](const CommandBodies& bodies, const CommandPayload& payload,
                    const RepeatedFields& repeated, CommandContext& context) {
        return decode_and_call(
            bodies.*Member, name, keys, payload, repeated, context, std::make_index_sequence<arity>());
    };
    return entry;
}

// Short names that keep the table's rows readable.
constexpr CommandKind S = CommandKind::Sync;
constexpr CommandKind A = CommandKind::Async;

// A function-local static is initialised once even if several threads call this first, and later
// calls only read it. A new command needs a member in CommandBodies and a row here; without the
// row its name is reported as unknown.
const std::vector<Entry>& entries()
{
    // Registration order; arguments in decode order.
    static const std::vector<Entry> table = {
        make_entry<&CommandBodies::enable_agent>("enable_agent", A, { "userId" }),
        make_entry<&CommandBodies::disable_agent>("disable_agent", A, {}),
        make_entry<&CommandBodies::close_agent_island>("close_agent_island", A, {}),
        make_entry<&CommandBodies::focus_main_window>("focus_main_window", A, {}),
        make_entry<&CommandBodies::open_agent_island>("open_agent_island", A, { "hideMain" }),
        make_entry<&CommandBodies::open_cursor_companion>("open_cursor_companion", A, {}),
        make_entry<&CommandBodies::close_cursor_companion>("close_cursor_companion", A, {}),
        make_entry<&CommandBodies::companion_ready>("companion_ready", S, {}),
        make_entry<&CommandBodies::cmd_option_held>("cmd_option_held", S, {}),
        make_entry<&CommandBodies::option_held>("option_held", S, {}),
        make_entry<&CommandBodies::ctrl_shift_held>("ctrl_shift_held", S, {}),
        make_entry<&CommandBodies::check_agent_status>("check_agent_status", A, {}),
        make_entry<&CommandBodies::set_active_conversation>("set_active_conversation", A, { "conversationId" }),
        make_entry<&CommandBodies::get_agent_init_data>("get_agent_init_data", A, {}),
        make_entry<&CommandBodies::get_session_token>("get_session_token", A, { "url" }),
        make_entry<&CommandBodies::store_session_token>("store_session_token", A, { "url", "token" }),
        make_entry<&CommandBodies::clear_session_token>("clear_session_token", A, { "url" }),
        make_entry<&CommandBodies::open_screen_recording_settings>("open_screen_recording_settings", A, {}),
        make_entry<&CommandBodies::open_accessibility_settings>("open_accessibility_settings", A, {}),
        make_entry<&CommandBodies::open_url>("open_url", A, { "url" }),
        make_entry<&CommandBodies::open_app>("open_app", A, { "name" }),
        make_entry<&CommandBodies::check_macos_permissions>("check_macos_permissions", S, {}),
        make_entry<&CommandBodies::request_macos_permissions>("request_macos_permissions", A, {}),
        make_entry<&CommandBodies::restart_app>("restart_app", S, {}),
        make_entry<&CommandBodies::reveal_app_bundle>("reveal_app_bundle", S, {}),
        make_entry<&CommandBodies::recapture_context>("recapture_context", A, { "screenshotOnly" }),
        make_entry<&CommandBodies::get_cursor_position>("get_cursor_position", S, {}),
        make_entry<&CommandBodies::get_agent_hotkey>("get_agent_hotkey", S, {}),
        make_entry<&CommandBodies::set_agent_hotkey>("set_agent_hotkey", S, { "spec" }),
        make_entry<&CommandBodies::validate_agent_hotkey>("validate_agent_hotkey", S, { "spec" }),
        make_entry<&CommandBodies::get_advance_keybind>("get_advance_keybind", S, {}),
        make_entry<&CommandBodies::set_advance_keybind>("set_advance_keybind", S, { "spec" }),
        make_entry<&CommandBodies::get_agent_user_id>("get_agent_user_id", A, {}),
        make_entry<&CommandBodies::set_agent_user_id>("set_agent_user_id", A, { "userId" }),
        make_entry<&CommandBodies::capture_screen_only>("capture_screen_only", A, {}),
        make_entry<&CommandBodies::set_guidance_active>("set_guidance_active", S, { "active" }),
        make_entry<&CommandBodies::list_installed_apps>("list_installed_apps", S, {}, Loop::Off),
        make_entry<&CommandBodies::get_active_app_context>("get_active_app_context", S, {}, Loop::Off),
        make_entry<&CommandBodies::get_focused_ax_element>("get_focused_ax_element", S, {}, Loop::Off),
        make_entry<&CommandBodies::find_ax_element>("find_ax_element", S, { "target" }, Loop::Off),
        make_entry<&CommandBodies::find_ocr_element>("find_ocr_element", S, { "target", "imageBase64" }, Loop::Off),
        make_entry<&CommandBodies::start_ax_observer>("start_ax_observer", S, {}),
        make_entry<&CommandBodies::stop_ax_observer>("stop_ax_observer", S, {}),
        make_entry<&CommandBodies::ax_change_seq>("ax_change_seq", S, {}),
        make_entry<&CommandBodies::take_coach_stuck>("take_coach_stuck", S, {}),
        make_entry<&CommandBodies::refresh_os_cursor>("refresh_os_cursor", S, {}),
        make_entry<&CommandBodies::get_local_integration_device>("get_local_integration_device", S, {}),
        make_entry<&CommandBodies::discover_local_coding_projects>("discover_local_coding_projects", S, {}, Loop::Off),
        make_entry<&CommandBodies::trigger_local_integration_sync>("trigger_local_integration_sync", S, { "url" }),
        make_entry<&CommandBodies::withdraw_desktop_notifications_about>(
            "withdraw_desktop_notifications_about", S, { "surface", "nested", "before" }),
        make_entry<&CommandBodies::take_opened_desktop_notification>("take_opened_desktop_notification", S, {}),
        make_entry<&CommandBodies::withdraw_desktop_notifications>("withdraw_desktop_notifications", S, { "group" }),
        make_entry<&CommandBodies::show_desktop_notification>("show_desktop_notification", A,
            { "title", "subtitle", "body", "group", "id", "path", "surface" }),
    };
    return table;
}

// Compares whole names in table order, so if a name were listed twice the first row would win. The
// pointer refers to the static table and outlives any dispatcher.
const Entry* find_entry(std::string_view name)
{
    for (const auto& entry : entries()) {
        if (entry.info.name == name)
            return &entry;
    }
    return nullptr;
}

// Runs one request to its end on the current thread, whether called directly or from a task.
// Decoding happens inside the try as well, so an exception thrown there is also turned into a
// rejection.
void run_entry(const Entry& entry, const CommandBodies& bodies, const DispatchEnvironment& environment,
    const CommandRequest& request) noexcept
{
    std::string name(entry.info.name);
    try {
        CommandContext context(name, request.window_label, environment.app, environment.events, environment.runtime,
            request.reply);
        CommandReply reply = entry.run(bodies, request.payload, request.repeated_fields, context);
        if (reply.is_deferred()) {
            // Returning a deferred reply without calling defer() means no handle was taken for a
            // later answer, so the page would wait forever; the request is rejected instead. When
            // the handle was taken, nothing is sent here.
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

std::span<const CommandInfo> command_table()
{
    // Copies the descriptions once, in registration order, since a span needs them side by side
    // without the runners. The static vector keeps the returned span valid after the call.
    static const std::vector<CommandInfo> infos = [] {
        std::vector<CommandInfo> out;
        for (const auto& entry : entries())
            out.push_back(entry.info);
        return out;
    }();
    return infos;
}

// Gives null for an unknown name; otherwise the pointer leads into the static table and must not
// be freed.
const CommandInfo* find_command(std::string_view name)
{
    const Entry* entry = find_entry(name);
    return entry ? &entry->info : nullptr;
}

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

CommandDispatcher::CommandDispatcher(CommandBodies bodies, DispatchEnvironment environment)
    : m_bodies(std::make_shared<const CommandBodies>(std::move(bodies)))
    , m_environment(std::move(environment))
{
}

// Returns false only for an unknown name, without touching the reply. A request that cannot be
// started is rejected and still returns true, so the caller must not reject it again.
bool CommandDispatcher::dispatch_command(CommandRequest request)
{
    const Entry* entry = find_entry(request.name);
    if (!entry)
        return false;
    // get_cursor_position is Sync on the main loop and runs here; list_installed_apps is Sync but
    // marked Loop::Off, so it continues to the spawner like an Async command.
    if (entry->info.kind == CommandKind::Sync && !entry->info.off_main_loop) {
        run_entry(*entry, *m_bodies, m_environment, request);
        return true;
    }
    // Calling an empty std::function would throw, so a missing spawner is answered with a
    // rejection that names the command.
    if (!m_environment.spawn) {
        request.reply.reject(std::string(entry->info.name) + " cannot run: no task runtime");
        return true;
    }
    // The request is moved into the task below, so this copy is what remains for rejecting when
    // the spawner throws.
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
