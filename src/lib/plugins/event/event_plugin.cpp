/*
 * Turns the pages' event calls into calls on the event hub and answers each one before returning.
 * Every branch follows the same path: a local lambda decodes the arguments and calls the hub, and
 * its Result goes to `answer_plugin`, which resolves or rejects. Listening and unlistening act
 * under the calling window's label, while an emit can address another window.
 */
#include "lib/plugins/event/event_plugin.h"

#include "core/json.h"

namespace orr {

namespace {

using nlohmann::json;

// Accepts two spellings of one address: "main" and {"kind":"AnyLabel","label":"main"} both give a
// target labeled "main". Absent or null means any. An object of another kind, or an AnyLabel
// without a string label, is an error that quotes the value.
Result<EventTarget> read_target(const json* value)
{
    if (value == nullptr || value->is_null())
        return EventTarget::any();
    if (value->is_string())
        return EventTarget::labeled(value->get<std::string>());
    if (value->is_object()) {
        const json* kind = json_member(*value, "kind");
        if (kind && kind->is_string() && kind->get<std::string>() == "Any")
            return EventTarget::any();
        const json* label = json_member(*value, "label");
        if (kind && kind->is_string() && kind->get<std::string>() == "AnyLabel" && label && label->is_string())
            return EventTarget::labeled(label->get<std::string>());
    }
    return Error("invalid event target " + dump_json(*value));
}

} // namespace

void event_plugin_command(PluginRequest& request, EventHub& events)
{
    const std::string& command = request.command;
    if (command == "listen") {
        // The lambda gives TRY a function returning a Result to leave early from; the enclosing
        // function returns void.
        auto listen = [&]() -> Result<uint64_t> {
            std::string event = TRY(plugin_argument<std::string>(request, "event"));
            EventTarget target = TRY(read_target(json_member(request.args, "target")));
            const json* handler = json_member(request.args, "handler");
            // Only a non-negative JSON integer passes: 7 is accepted, while -7, 7.0 and "7" are
            // rejected before the hub is touched.
            if (!handler || !handler->is_number_unsigned())
                return Error("listen needs a numeric handler id");
            return events.listen(request.window_label, event, std::move(target), handler->get<uint64_t>());
        };
        return answer_plugin(request, listen());
    }
    if (command == "unlisten") {
        auto unlisten = [&]() -> Result<void> {
            std::string event = TRY(plugin_argument<std::string>(request, "event"));
            const json* id = json_member(request.args, "eventId");
            if (!id || !id->is_number_unsigned())
                return Error("unlisten needs a numeric eventId");
            // A listener already gone (cleared by a reload) is not an error for the page.
            events.unlisten(request.window_label, event, id->get<uint64_t>());
            return {};
        };
        return answer_plugin(request, unlisten());
    }
    if (command == "emit" || command == "emit_to") {
        auto emit = [&]() -> Result<void> {
            std::string event = TRY(plugin_argument<std::string>(request, "event"));
            const json* payload = json_member(request.args, "payload");
            // An emit without a payload reaches the listeners as JSON null.
            json value = payload ? *payload : json(nullptr);
            if (command == "emit")
                return events.emit(event, value);
            EventTarget target = TRY(read_target(json_member(request.args, "target")));
            // `emit_to` without a target, or with one of kind Any, has no label to address and so
            // goes to every window like `emit`.
            if (target.kind == EventTarget::Kind::Any)
                return events.emit(event, value);
            return events.emit_to(target.label, event, value);
        };
        return answer_plugin(request, emit());
    }
    request.reply.reject(plugin_not_available_text(request));
}

} // namespace orr
