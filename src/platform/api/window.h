// Native windows, each hosting exactly one web view, found by label.
//
// Who calls: start-up (the configured window "main"), the desktop agent (island and companion),
// the main-window behaviour and the window plugin commands. Thread: every member is main-thread
// only; the fake back-end fails loudly when one is called from another thread. Workers reach a
// window by posting to the main loop (App::post_main) and looking it up by label there, so a
// window that was closed in between is simply not found.
//
// A Window object outlives the native window it stands for: once the window is closed,
// is_closed() is true and every operation fails with "window `<label>` is closed".
#pragma once

#include "core/result.h"
#include "platform/api/types.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orr::platform {

class WebView;

// Window levels keep the macOS numbering (0 normal, 3 floating, 25 status, 50 the agent island's
// level above the menu bar, 1000 the companion overlay); each back-end maps the integer.
namespace window_level {
inline constexpr int normal = 0;
inline constexpr int floating = 3;
inline constexpr int above_menu_bar = 50;
inline constexpr int overlay = 1000;
} // namespace window_level

struct WindowSpec {
    std::string label;
    // A path on the application's own scheme ("/index.html") or a full URL (development server).
    std::string url = "/index.html";
    std::string title;
    Size inner_size { 800, 600 };
    std::optional<Point> position; // absent: the window manager chooses
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool transparent = false;
    bool always_on_top = false;
    bool visible = true;
    bool focused = true;
    bool fullscreen = false;
    bool skip_taskbar = false;
    bool visible_on_all_workspaces = false;
    bool ignore_cursor_events = false;
    bool accept_first_mouse = false;
    bool background_throttling = true;
    int level = window_level::normal;

    bool operator==(const WindowSpec&) const = default;
};

enum class WindowEventKind {
    CloseRequested, // the user asked to close; a handler may prevent it
    FocusGained,
    FocusLost,
    Destroyed,
};

struct WindowEvent {
    WindowEventKind kind;
    // Set by a handler of CloseRequested to keep the window open.
    bool prevent_close = false;
};

class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;
    virtual bool is_closed() const = 0;
    // The hosted web view; null once the window is closed.
    virtual WebView* web_view() = 0;

    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    // Gives the window the keyboard, a window not focused when shown (the companion) too.
    virtual Result<void> focus() = 0;
    // Destroys the native window and its web view; the label becomes free again.
    virtual Result<void> close() = 0;
    virtual Result<void> minimize() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> set_title(const std::string& title) = 0;
    virtual Result<void> set_position(Point position) = 0;
    virtual Result<void> set_size(Size inner_size) = 0;
    virtual Result<void> set_level(int level) = 0;
    virtual Result<void> set_always_on_top(bool on_top) = 0;
    virtual Result<void> set_ignore_cursor_events(bool ignore) = 0;

    virtual Result<bool> is_visible() const = 0;
    virtual Result<bool> is_focused() const = 0;
    virtual Result<bool> is_fullscreen() const = 0;
    virtual Result<bool> is_minimized() const = 0;
    virtual Result<Size> inner_size() const = 0;
    virtual Result<Point> outer_position() const = 0;
    virtual Result<std::string> title() const = 0;
    virtual Result<int> level() const = 0;
};

} // namespace orr::platform
