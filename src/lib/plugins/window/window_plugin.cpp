/*
 * Turns one request from a page into a call on that page's own window or on the bridge services,
 * and sends the outcome back through the request's reply. The window is found once by the caller's
 * label; a chain of comparisons then picks the branch for the command, and a matching branch
 * returns after answering. The platform window works in logical units while pages are answered in
 * physical pixels, so positions and sizes are multiplied by the scale factor on the way out, and
 * divided by it on the way in when sent as Physical.
 */
#include "lib/plugins/window/window_plugin.h"

#include "platform/api/app.h"
#include "platform/api/bridge_services.h"

#include <cmath>

namespace orr {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

enum class Units { Logical, Physical };

// Two numbers with the unit they were sent in: x and y of a position, or width and height of a
// size.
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
    // A string type wins over the nested form, and the numbers are then read beside it. For
    // {"Physical":{"width":800,"height":600}} the unit comes from the key and body moves to the
    // inner object, where the numbers are.
    if (const json* tag = json_member(*value, "type"); tag && tag->is_string()) {
        type = tag->get<std::string>();
    } else if (const json* logical = json_member(*value, "Logical")) {
        type = "Logical";
        body = logical;
    } else if (const json* physical = json_member(*value, "Physical")) {
        type = "Physical";
        body = physical;
    }
    // Stops both an unknown tag and an object that has no tag at all.
    if (type != "Logical" && type != "Physical")
        return Error("expected a Logical or Physical value");
    const json* first = json_member(*body, a);
    const json* second = json_member(*body, b);
    if (!first || !second || !first->is_number() || !second->is_number())
        return Error("expected numbers `" + std::string(a) + "` and `" + std::string(b) + "`");
    double x = first->get<double>();
    double y = second->get<double>();
    // An infinity or NaN would survive the scaling and reach the window call. The sign is left
    // alone here, since a position may be negative.
    if (!std::isfinite(x) || !std::isfinite(y))
        return Error("expected finite numbers");
    return Pair { type == "Logical" ? Units::Logical : Units::Physical, x, y };
}

} // namespace

void window_plugin_command(PluginRequest& request, platform::App& app, platform::BridgeServices& services)
{
    // Always the caller's own window, whatever `label` the page passed.
    auto window = app.window(request.window_label);
    if (!window || window->is_closed()) {
        request.reply.reject("window `" + request.window_label + "` is closed");
        return;
    }
    platform::Window& w = *window;
    const std::string& command = request.command;

    // Logical values pass through without asking for the scale. At scale 2, a Physical pair of 300
    // and 200 becomes 150 and 100 Logical.
    auto to_logical = [&](const Pair& pair) -> Result<Pair> {
        if (pair.units == Units::Logical)
            return pair;
        double scale = TRY(services.scale_factor(w));
        return Pair { Units::Logical, pair.first / scale, pair.second / scale };
    };

    if (command == "scale_factor")
        return answer_plugin(request, services.scale_factor(w));
    if (command == "outer_position" || command == "inner_size") {
        // A lambda because TRY leaves the enclosing function with an error, which
        // window_plugin_command, returning void, could not carry.
        auto physical = [&]() -> Result<ordered_json> {
            double scale = TRY(services.scale_factor(w));
            ordered_json out = ordered_json::object();
            if (command == "outer_position") {
                platform::Point point = TRY(w.outer_position());
                // lround takes halves away from zero: logical 101 at scale 1.5 is 151.5 and is
                // answered as 152, and -101 as -152.
                out["x"] = std::lround(point.x * scale);
                out["y"] = std::lround(point.y * scale);
            } else {
                platform::Size size = TRY(w.inner_size());
                out["width"] = std::lround(size.width * scale);
                out["height"] = std::lround(size.height * scale);
            }
            return out;
        };
        return answer_plugin(request, physical());
    }
    if (command == "available_monitors") {
        // As the framework lists them: physical pixels and the scale factor of each.
        ordered_json list = ordered_json::array();
        for (const platform::MonitorInfo& monitor : services.monitors()) {
            ordered_json entry = ordered_json::object();
            if (monitor.name.empty())
                entry["name"] = nullptr;
            else
                entry["name"] = monitor.name;
            // Monitor values are physical already, so they are rounded but not multiplied by the
            // scale.
            entry["size"] = { { "width", std::lround(monitor.physical.width) },
                { "height", std::lround(monitor.physical.height) } };
            entry["position"] = { { "x", std::lround(monitor.position.x) }, { "y", std::lround(monitor.position.y) } };
            entry["scaleFactor"] = monitor.scale_factor;
            list.push_back(std::move(entry));
        }
        return answer_plugin(request, Result<ordered_json>(std::move(list)));
    }
    if (command == "is_visible")
        return answer_plugin(request, w.is_visible());
    if (command == "is_focused")
        return answer_plugin(request, w.is_focused());
    if (command == "is_fullscreen")
        return answer_plugin(request, w.is_fullscreen());
    if (command == "is_minimized")
        return answer_plugin(request, w.is_minimized());
    if (command == "title")
        return answer_plugin(request, w.title());
    if (command == "set_focus")
        return answer_plugin(request, w.focus());
    if (command == "hide")
        return answer_plugin(request, w.hide());
    if (command == "close") {
        // Answered first, closed on the next turn of the loop: the page's web view must not be
        // destroyed inside its own message callback.
        request.reply.resolve(nullptr);
        // The task keeps the label, not the window, and looks it up again, because the window may
        // be gone or closed when the task runs. The result of the close is dropped, as the page
        // already has its answer. The application is held by plain pointer and must outlive the
        // task.
        app.post_main([app = &app, label = request.window_label]() {
            if (auto target = app->window(label); target && !target->is_closed())
                (void)target->close();
        });
        return;
    }
    if (command == "start_dragging")
        return answer_plugin(request, services.start_dragging(w));
    if (command == "set_ignore_cursor_events") {
        auto value = plugin_argument<bool>(request, "value");
        if (value.is_error())
            return answer_plugin(request, Result<void>(value.release_error()));
        return answer_plugin(request, w.set_ignore_cursor_events(value.value()));
    }
    if (command == "set_position" || command == "set_size") {
        // One flag picks the two key names, the setter and whether the sign is checked, so both
        // commands share the reading and conversion.
        bool position = command == "set_position";
        auto apply = [&]() -> Result<void> {
            Pair pair = TRY(
                read_pair(json_member(request.args, "value"), position ? "x" : "width", position ? "y" : "height"));
            Pair logical = TRY(to_logical(pair));
            if (position)
                return w.set_position({ logical.first, logical.second });
            // Checked for sizes alone; a position left of or above the origin is valid. Zero
            // passes.
            if (logical.first < 0 || logical.second < 0)
                return Error("a window size cannot be negative");
            return w.set_size({ logical.first, logical.second });
        };
        return answer_plugin(request, apply());
    }
    if (command == "set_theme") {
        auto theme = plugin_argument<std::optional<std::string>>(request, "value");
        if (theme.is_error())
            return answer_plugin(request, Result<void>(theme.release_error()));
        // An empty optional skips the name check and goes to set_theme as it is. Names are
        // compared exactly, so "Dark" is rejected.
        if (theme.value() && *theme.value() != "light" && *theme.value() != "dark")
            return answer_plugin(request, Result<void>(Error("unknown theme `" + *theme.value() + "`")));
        return answer_plugin(request, services.set_theme(w, theme.value()));
    }
    if (command == "set_badge_count") {
        // The Linux desktops have no application badge to set; the count is accepted and shown nowhere.
        auto count = plugin_argument<std::optional<double>>(request, "value");
        // The count is still decoded, so an argument that does not decode is rejected even though
        // the number is not used.
        if (count.is_error())
            return answer_plugin(request, Result<void>(count.release_error()));
        return answer_plugin(request, Result<void>());
    }
    request.reply.reject(plugin_not_available_text(request));
}

} // namespace orr
