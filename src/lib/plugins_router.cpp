/*
 * Sends a request to the handler for its plugin name; the handler compares the command, reads the
 * JSON arguments, calls the window, event hub or services, and answers through the reply. Argument
 * errors travel as Results to answer, which turns them into rejections, while dispatch does the
 * same for exceptions. The folder picker and the opener answer from callbacks, so they hold a copy
 * of the reply instead of the request, which ends with dispatch. The router stores references to
 * the application, hub and services, so these must outlive it.
 */
#include "lib/plugins_router.h"

#include "context/capabilities.h"
#include "lib/dispatch_decode.h"
#include "platform/api/app.h"
#include "platform/api/bridge_services.h"

#include <cmath>
#include <memory>

namespace orr {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::string not_available(const PluginRequest& request)
{
    return not_available_text(plugin_key(request.plugin, request.command));
}

// Reads one argument with the command layer's texts, the full key standing for the command.
template<typename T>
Result<T> argument(const PluginRequest& request, std::string_view key)
{
    return decode_arg<T>(CommandPayload(request.args), plugin_key(request.plugin, request.command), key);
}

// Looks a key up without throwing: null when the value is not an object or lacks the key. A key
// that holds JSON null gives a pointer to that null, so callers that care test for both. The
// pointer leads into object and is valid only while that JSON lives unchanged.
const json* member(const json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Accepts a missing or null target as any, a bare string as a label, and an object by its kind.
// {"kind":"AnyLabel","label":"main"} becomes a target labeled main; the same object without a
// string label falls through to the error.
Result<EventTarget> read_target(const json* value)
{
    if (value == nullptr || value->is_null())
        return EventTarget::any();
    if (value->is_string())
        return EventTarget::labeled(value->get<std::string>());
    if (value->is_object()) {
        const json* kind = member(*value, "kind");
        if (kind && kind->is_string() && kind->get<std::string>() == "Any")
            return EventTarget::any();
        const json* label = member(*value, "label");
        if (kind && kind->is_string() && kind->get<std::string>() == "AnyLabel" && label && label->is_string())
            return EventTarget::labeled(label->get<std::string>());
    }
    // The replace handler swaps invalid UTF-8 for a replacement character; the default handler
    // would throw while the error text is being built.
    return Error("invalid event target " + value->dump(-1, ' ', false, json::error_handler_t::replace));
}

enum class Units { Logical, Physical };

// The unit travels with the numbers so that to_logical can tell whether to divide by the scale.
struct Pair {
    Units units;
    double first;
    double second;
};

// A position or size as the pages send it: {"type":"Logical","x":..,"y":..} or {"Logical":{"x":..,"y":..}}.
Result<Pair> read_pair(const json* value, std::string_view a, std::string_view b)
{
    if (value == nullptr || !value->is_object())
        return Error("expected a position or size object");
    const json* body = value;
    std::string type;
    // With {"type":"Logical","x":10,"y":20} the numbers stand beside the tag and body stays the
    // outer object. With {"Logical":{"x":10,"y":20}} body moves inside. A type that is not a
    // string is passed over, and the nested keys are tried next.
    if (const json* tag = member(*value, "type"); tag && tag->is_string()) {
        type = tag->get<std::string>();
    } else if (const json* logical = member(*value, "Logical")) {
        type = "Logical";
        body = logical;
    } else if (const json* physical = member(*value, "Physical")) {
        type = "Physical";
        body = physical;
    }
    if (type != "Logical" && type != "Physical")
        return Error("expected a Logical or Physical value");
    const json* first = member(*body, a);
    const json* second = member(*body, b);
    // A nested value that is not an object also ends here, because member gives null for it.
    if (!first || !second || !first->is_number() || !second->is_number())
        return Error("expected numbers `" + std::string(a) + "` and `" + std::string(b) + "`");
    double x = first->get<double>();
    double y = second->get<double>();
    // Keeps infinities and NaN out of the division by the scale and out of the window calls.
    if (!std::isfinite(x) || !std::isfinite(y))
        return Error("expected finite numbers");
    return Pair { type == "Logical" ? Units::Logical : Units::Physical, x, y };
}

// Ends a request with a Result: an error rejects with its message, a void success resolves with
// null, and a value is moved into the reply. The void case is chosen at compile time because there
// is no value to release there.
template<typename T>
void answer(const PluginRequest& request, Result<T> result)
{
    if (result.is_error()) {
        request.reply.reject(result.error().message());
        return;
    }
    if constexpr (std::is_void_v<T>)
        request.reply.resolve(nullptr);
    else
        request.reply.resolve(ReplyValue(result.release_value()));
}

} // namespace

// The plugin event and the command emit_to give "plugin:event|emit_to". Error texts use this key
// as the name of the command.
std::string plugin_key(std::string_view plugin, std::string_view command)
{
    return "plugin:" + std::string(plugin) + "|" + std::string(command);
}

// An empty update_check is allowed; update_command then rejects as not available.
PluginRouter::PluginRouter(platform::App& app, EventHub& events, platform::BridgeServices& services,
    UpdateCheck update_check)
    : m_app(app)
    , m_events(events)
    , m_services(services)
    , m_update_check(std::move(update_check))
{
}

// Takes the request by value, and the handlers borrow it for the length of this call. Code that
// answers later must copy what it needs first.
void PluginRouter::dispatch(PluginRequest request)
{
    try {
        if (request.plugin == "window")
            window_command(request);
        else if (request.plugin == "event")
            event_command(request);
        else if (request.plugin == "dialog")
            dialog_command(request);
        else if (request.plugin == "opener")
            opener_command(request);
        else if (request.plugin == context::kUpdateBridgePlugin)
            update_command(request);
        else
            request.reply.reject(not_available(request));
    } catch (const std::exception& error) {
        // Handlers report expected failures through Results; this covers what is thrown as a
        // std::exception. A callback that runs after dispatch returned is outside this try and has
        // to answer for itself.
        request.reply.reject(error.what());
    }
}

// Each matching branch answers and returns, so the rejection at the end is reached when no name
// matched. The window is checked before the command, so an unknown command from a closed window
// gets the closed text.
void PluginRouter::window_command(PluginRequest& request)
{
    // Always the caller's own window, whatever `label` the page passed.
    auto window = m_app.window(request.window_label);
    if (!window || window->is_closed()) {
        request.reply.reject("window `" + request.window_label + "` is closed");
        return;
    }
    platform::Window& w = *window;
    const std::string& command = request.command;

    // Converts just what needs it: Physical 300 at scale 1.5 becomes 200, while a Logical 300 is
    // returned as it came, with no scale lookup that could fail.
    auto to_logical = [&](const Pair& pair) -> Result<Pair> {
        if (pair.units == Units::Logical)
            return pair;
        double scale = TRY(m_services.scale_factor(w));
        return Pair { Units::Logical, pair.first / scale, pair.second / scale };
    };

    if (command == "scale_factor")
        return answer(request, m_services.scale_factor(w));
    if (command == "outer_position" || command == "inner_size") {
        // Wrapped in a lambda so that TRY can leave early with the error, which answer then turns
        // into the rejection.
        auto physical = [&]() -> Result<ordered_json> {
            double scale = TRY(m_services.scale_factor(w));
            ordered_json out = ordered_json::object();
            if (command == "outer_position") {
                platform::Point point = TRY(w.outer_position());
                // The window reports logical units. A point at 10.3 with scale 2 is 20.6 and is
                // answered as the whole pixel 21.
                out["x"] = std::lround(point.x * scale);
                out["y"] = std::lround(point.y * scale);
            } else {
                platform::Size size = TRY(w.inner_size());
                out["width"] = std::lround(size.width * scale);
                out["height"] = std::lround(size.height * scale);
            }
            return out;
        };
        return answer(request, physical());
    }
    if (command == "is_visible")
        return answer(request, w.is_visible());
    if (command == "is_focused")
        return answer(request, w.is_focused());
    if (command == "is_fullscreen")
        return answer(request, w.is_fullscreen());
    if (command == "is_minimized")
        return answer(request, w.is_minimized());
    if (command == "title")
        return answer(request, w.title());
    if (command == "set_focus")
        return answer(request, w.focus());
    if (command == "hide")
        return answer(request, w.hide());
    if (command == "close") {
        // Answered first, closed on the next turn of the loop: the page's web view must not be
        // destroyed inside its own message callback.
        request.reply.resolve(nullptr);
        // Finds the window again by label when the task runs, since it may have been closed in
        // between. The captured application pointer must still be valid then. The page has been
        // answered, so a failed close has nowhere to go.
        m_app.post_main([app = &m_app, label = request.window_label]() {
            if (auto target = app->window(label); target && !target->is_closed())
                (void)target->close();
        });
        return;
    }
    if (command == "start_dragging")
        return answer(request, m_services.start_dragging(w));
    if (command == "set_ignore_cursor_events") {
        auto value = argument<bool>(request, "value");
        if (value.is_error())
            return answer(request, Result<void>(value.release_error()));
        return answer(request, w.set_ignore_cursor_events(value.value()));
    }
    if (command == "set_position" || command == "set_size") {
        // Decides between x and y with set_position, and width and height with set_size.
        bool position = command == "set_position";
        auto apply = [&]() -> Result<void> {
            Pair pair = TRY(read_pair(member(request.args, "value"), position ? "x" : "width", position ? "y" : "height"));
            Pair logical = TRY(to_logical(pair));
            if (position)
                return w.set_position({ logical.first, logical.second });
            // Follows the conversion, but the outcome is the same for either unit, as a positive
            // scale keeps the sign.
            if (logical.first < 0 || logical.second < 0)
                return Error("a window size cannot be negative");
            return w.set_size({ logical.first, logical.second });
        };
        return answer(request, apply());
    }
    if (command == "set_theme") {
        auto theme = argument<std::optional<std::string>>(request, "value");
        if (theme.is_error())
            return answer(request, Result<void>(theme.release_error()));
        // Only a theme that was named is checked, and by exact spelling. An empty optional goes on
        // to the service unchanged.
        if (theme.value() && *theme.value() != "light" && *theme.value() != "dark")
            return answer(request, Result<void>(Error("unknown theme `" + *theme.value() + "`")));
        return answer(request, m_services.set_theme(w, theme.value()));
    }
    if (command == "set_badge_count") {
        // The Linux desktops have no application badge to set; the count is accepted and shown nowhere.
        auto count = argument<std::optional<double>>(request, "value");
        // Decoding is the only check made on the count; success answers null without calling the
        // platform.
        if (count.is_error())
            return answer(request, Result<void>(count.release_error()));
        return answer(request, Result<void>());
    }
    request.reply.reject(not_available(request));
}

// The listener commands pass the caller's own label to the hub, so a page adds and removes
// listeners under its own window. The emit commands pass no sender label.
void PluginRouter::event_command(PluginRequest& request)
{
    const std::string& command = request.command;
    if (command == "listen") {
        auto listen = [&]() -> Result<uint64_t> {
            std::string event = TRY(argument<std::string>(request, "event"));
            EventTarget target = TRY(read_target(member(request.args, "target")));
            const json* handler = member(request.args, "handler");
            // True for a parsed 7, but not for -1, 7.0 or "7", so the read as uint64_t cannot wrap
            // or cut a value.
            if (!handler || !handler->is_number_unsigned())
                return Error("listen needs a numeric handler id");
            // The number the hub returns is what the page is answered with.
            return m_events.listen(request.window_label, event, std::move(target), handler->get<uint64_t>());
        };
        return answer(request, listen());
    }
    if (command == "unlisten") {
        auto unlisten = [&]() -> Result<void> {
            std::string event = TRY(argument<std::string>(request, "event"));
            const json* id = member(request.args, "eventId");
            if (!id || !id->is_number_unsigned())
                return Error("unlisten needs a numeric eventId");
            // A listener already gone (cleared by a reload) is not an error for the page.
            m_events.unlisten(request.window_label, event, id->get<uint64_t>());
            return {};
        };
        return answer(request, unlisten());
    }
    if (command == "emit" || command == "emit_to") {
        auto emit = [&]() -> Result<void> {
            std::string event = TRY(argument<std::string>(request, "event"));
            const json* payload = member(request.args, "payload");
            // A missing payload is sent as JSON null, the same as an explicit null.
            json value = payload ? *payload : json(nullptr);
            if (command == "emit")
                return m_events.emit(event, value);
            EventTarget target = TRY(read_target(member(request.args, "target")));
            // A target of kind Any names no label, so emit_to with a missing or null target acts
            // as emit. Plain emit returns before the target is read, so a malformed one does not
            // fail it.
            if (target.kind == EventTarget::Kind::Any)
                return m_events.emit(event, value);
            return m_events.emit_to(target.label, event, value);
        };
        return answer(request, emit());
    }
    request.reply.reject(not_available(request));
}

// Serves open for folders alone. Every check comes before the picker is shown, and from then on
// the callback owns the answer.
void PluginRouter::dialog_command(PluginRequest& request)
{
    if (request.command != "open") {
        request.reply.reject(not_available(request));
        return;
    }
    const json* options = member(request.args, "options");
    // Without options, directory is null and the test below returns. That return is what allows
    // the later lines to dereference options without testing it again.
    const json* directory = options ? member(*options, "directory") : nullptr;
    if (!directory || !directory->is_boolean() || !directory->get<bool>()) {
        request.reply.reject("plugin:dialog|open for files is not available in this build yet");
        return;
    }
    auto window = m_app.window(request.window_label);
    if (!window || window->is_closed()) {
        request.reply.reject("window `" + request.window_label + "` is closed");
        return;
    }
    // A title or default path of another type is skipped rather than rejected, leaving the field
    // as it was constructed.
    platform::FolderPickerOptions picker;
    if (const json* title = member(*options, "title"); title && title->is_string())
        picker.title = title->get<std::string>();
    if (const json* path = member(*options, "defaultPath"); path && path->is_string())
        picker.default_path = path->get<std::string>();
    const json* multiple = member(*options, "multiple");
    bool as_list = multiple && multiple->is_boolean() && multiple->get<bool>();
    // Copied because the callback may run when the request no longer exists.
    ReplyHandle reply = request.reply;
    m_services.pick_folder(*window, std::move(picker), [reply, as_list](Result<std::optional<std::string>> chosen) {
        if (chosen.is_error()) {
            reply.reject(chosen.error().message());
            return;
        }
        // No choice answers null, also when multiple was asked for, so the page does not get an
        // empty list.
        if (!chosen.value()) {
            reply.resolve(nullptr);
            return;
        }
        // One folder is picked either way and multiple changes just the shape: "/home/a" without
        // it, ["/home/a"] with it.
        ReplyValue path = *chosen.value();
        reply.resolve(as_list ? ReplyValue::array({ path }) : path);
    });
}

// The order matters: the URL is decoded, then held against the scope, and only then handed to
// open_url.
void PluginRouter::opener_command(PluginRequest& request)
{
    if (request.command != "open_url") {
        request.reply.reject(not_available(request));
        return;
    }
    auto url = argument<std::string>(request, "url");
    if (url.is_error())
        return answer(request, Result<void>(url.release_error()));
    // `with` (a program chosen by the page) is deliberately not read.
    if (!context::opener_scope_allows(url.value()))
        return answer(request, Result<void>(Error("Not allowed to open url " + url.value())));
    ReplyHandle reply = request.reply;
    m_services.open_url(url.value(), [reply](Result<void> launched) {
        if (launched.is_error())
            reply.reject(launched.error().message());
        else
            reply.resolve(nullptr);
    });
}

// The test for an empty check also guards the call below, since calling an empty std::function
// throws.
void PluginRouter::update_command(PluginRequest& request)
{
    if (request.command != "check_for_updates" || !m_update_check) {
        request.reply.reject(not_available(request));
        return;
    }
    answer(request, m_update_check());
}

} // namespace orr
