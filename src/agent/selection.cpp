#include "agent/selection.h"

#include "agent/log_preview.h"
#include "core/ascii.h"
#include "core/log.h"
#include "core/unicode.h"
#include "platform/api/modifiers.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace orr::agent {
namespace {

void log(std::string_view message)
{
    log_line("[Agent] ", message);
}

// One capture at a time: the second one saves the clipboard only after the first has put the
// user's content back.
std::mutex& capture_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// Terminal emulators copy with Shift added to the chord: there Control+C interrupts the program
// that runs in them. Lower-cased WM_CLASS parts.
constexpr std::array<std::string_view, 29> shift_copy_terminals = {
    "alacritty",
    "blackbox",
    "cool-retro-term",
    "deepin-terminal",
    "foot",
    "footclient",
    "gnome-terminal",
    "gnome-terminal-server",
    "guake",
    "hyper",
    "io.elementary.terminal",
    "kgx",
    "kitty",
    "konsole",
    "lxterminal",
    "mate-terminal",
    "org.gnome.console",
    "org.gnome.ptyxis",
    "org.wezfurlong.wezterm",
    "qterminal",
    "roxterm",
    "sakura",
    "terminator",
    "terminology",
    "tilda",
    "tilix",
    "wezterm",
    "x-terminal-emulator",
    "xfce4-terminal",
};

// Terminals with no copy chord at all: every Control+C there is an interrupt, and what the user
// selects is the PRIMARY selection.
constexpr std::array<std::string_view, 12> chordless_terminals = {
    "aterm",
    "eterm",
    "lxterm",
    "mlterm",
    "rxvt",
    "rxvt-unicode",
    "st",
    "st-256color",
    "urxvt",
    "uxterm",
    "xterm",
    "xvt",
};

template <size_t N> bool names(const std::array<std::string_view, N>& table, const platform::WindowClass& window)
{
    auto listed = [&](const std::string& part) {
        std::string lower = ascii_lowercase(part);
        return !lower.empty() && std::find(table.begin(), table.end(), lower) != table.end();
    };
    return listed(window.klass) || listed(window.instance);
}

std::string class_text(const std::optional<platform::WindowClass>& window)
{
    return window ? window->klass.empty() ? window->instance : window->klass : "none";
}

} // namespace

CopyRoute copy_route_for(const std::optional<platform::WindowClass>& front)
{
    if (!front)
        return CopyRoute::copy_chord;
    if (names(chordless_terminals, *front))
        return CopyRoute::primary_selection;
    if (names(shift_copy_terminals, *front))
        return CopyRoute::shifted_copy_chord;
    return CopyRoute::copy_chord;
}

void simulate_copy(const SelectionPorts& ports, uint64_t mac_flags)
{
    if (!ports.trust->is_process_trusted()) {
        log("Accessibility NOT granted - cannot simulate Cmd+C");
        return;
    }
    // An event that cannot be made is skipped; the other one is still posted.
    (void)ports.keyboard->post_key(platform::mac_key::ansi_c, platform::KeyDirection::Down, mac_flags);
    (void)ports.keyboard->post_key(platform::mac_key::ansi_c, platform::KeyDirection::Up, mac_flags);
    log("CGEventPost Cmd+C sent");
}

std::string capture_selected_text(const SelectionPorts& ports)
{
    std::lock_guard one_at_a_time(capture_mutex());

    log(std::string("AXIsProcessTrusted = ") + (ports.trust->is_process_trusted() ? "true" : "false"));

    std::optional<platform::WindowClass> front = ports.keyboard->front_window_class();
    CopyRoute route = copy_route_for(front);
    if (route == CopyRoute::primary_selection) {
        // No key is sent and the clipboard is left alone: the selection is read as it stands.
        log("front window " + class_text(front) + " has no copy chord: reading the primary selection");
        std::string selected = ports.clipboard->read_primary_text();
        log("primary selection:     " + log_preview(selected, clipboard_preview_scalars));
        if (selected.empty()) {
            log("no new text captured (same or empty)");
            return "";
        }
        log("captured text (" + std::to_string(count_scalars(selected)) + " chars)");
        return selected;
    }

    platform::ClipboardSnapshot saved = ports.clipboard->save();
    log("clipboard before copy: " + log_preview(saved.text, clipboard_preview_scalars));

    if (route == CopyRoute::shifted_copy_chord) {
        log("front window " + class_text(front) + " copies with Shift added");
        simulate_copy(ports, platform::mac_flags::command | platform::mac_flags::shift);
    } else {
        simulate_copy(ports);
    }
    ports.clock->sleep_for(copy_settle_time);

    std::string copied = ports.clipboard->read_text();
    log("clipboard after copy:  " + log_preview(copied, clipboard_preview_scalars));
    ports.clipboard->restore(saved);

    if (copied.empty() || copied == saved.text) {
        log("no new text captured (same or empty)");
        return "";
    }
    log("captured text (" + std::to_string(count_scalars(copied)) + " chars)");
    return copied;
}

} // namespace orr::agent
