// A scripted screen for the capture logic: displays, the pointer, the window list and the
// answer of each picture call are set by the test; every call is recorded in order.
//
// Calls read as "pointer_location", "displays_with_point 2", "main_display", "active_displays 16",
// "display_image 7", "on_screen_windows", "image_from_windows 7 [3,4]", "image_below_window 7 5",
// "preflight_access", "request_access". A picture call for a display with no scripted answer
// gives null. Thread-safe.
#pragma once

#include "platform/api/screen.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace orr::platform::fake {

// A solid picture, for answers whose pixels the test does not look at.
ImageRef solid_image(uint32_t width, uint32_t height, uint8_t blue = 0, uint8_t green = 0, uint8_t red = 0);

class FakeScreenSource final : public ScreenSource {
public:
    bool preflight_access() override;
    void request_access() override;
    std::optional<Point> pointer_location() override;
    std::vector<DisplayId> displays_with_point(Point where, std::size_t max) override;
    DisplayId main_display() override;
    std::vector<DisplayId> active_displays(std::size_t max) override;
    ImageRef display_image(DisplayId display) override;
    std::optional<std::vector<WindowNumber>> on_screen_windows() override;
    ImageRef image_from_windows(DisplayId display, const std::vector<WindowNumber>& windows) override;
    ImageRef image_below_window(DisplayId display, WindowNumber reference) override;

    // Test side.
    void set_preflight(bool granted);
    // none: the pointer cannot be read.
    void set_pointer(std::optional<Point> where);
    void set_displays_at_pointer(std::vector<DisplayId> displays);
    void set_main_display(DisplayId display);
    void set_active_displays(std::vector<DisplayId> displays);
    void set_display_image(DisplayId display, ImageRef image);
    // none: the window list cannot be had.
    void set_window_list(std::optional<std::vector<WindowNumber>> windows);
    void set_composed_image(DisplayId display, ImageRef image);
    void set_below_image(DisplayId display, ImageRef image);
    // Runs after each call is recorded (a test may change state in the middle of a capture).
    void on_call(std::function<void(const std::string& call)> hook);

    std::vector<std::string> calls() const;
    std::size_t count_calls(std::string_view prefix) const;
    void clear_calls();

private:
    void record(std::string call);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::function<void(const std::string&)> m_hook;
    bool m_preflight = true;
    std::optional<Point> m_pointer = Point {};
    std::vector<DisplayId> m_at_pointer;
    DisplayId m_main = 0;
    std::vector<DisplayId> m_active;
    std::map<DisplayId, ImageRef> m_display_images;
    std::optional<std::vector<WindowNumber>> m_windows;
    std::map<DisplayId, ImageRef> m_composed;
    std::map<DisplayId, ImageRef> m_below;
};

} // namespace orr::platform::fake
