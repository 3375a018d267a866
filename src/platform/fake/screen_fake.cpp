/*
 * Answers screen queries from values the test has set and logs each query as text. A query first
 * goes through record, which appends the call and runs the test's hook, and then takes the mutex
 * again to read its answer. A hook can therefore change the very answer that the current call is
 * about to return. Setters and log readers share that one mutex and are not logged themselves.
 */
#include "platform/fake/screen_fake.h"

#include <algorithm>

namespace orr::platform::fake {

// Fills an image with one colour. Bytes go in blue, green, red order with the fourth set to 0xff,
// so red = 255 alone gives 0, 0, 255, 255 for each pixel.
ImageRef solid_image(uint32_t width, uint32_t height, uint8_t blue, uint8_t green, uint8_t red)
{
    auto image = std::make_shared<Image>(width, height);
    for (size_t i = 0; i < image->bgrx.size(); i += 4) {
        image->bgrx[i] = blue;
        image->bgrx[i + 1] = green;
        image->bgrx[i + 2] = red;
        image->bgrx[i + 3] = 0xff;
    }
    return image;
}

namespace {

// Writes the window numbers in the order given, with no spaces: 3 and 4 become "[3,4]", and an
// empty list becomes "[]". Tests compare this text, so its form must stay stable.
std::string list_text(const std::vector<WindowNumber>& windows)
{
    std::string text = "[";
    for (size_t i = 0; i < windows.size(); ++i) {
        if (i)
            text += ',';
        text += std::to_string(windows[i]);
    }
    return text + "]";
}

// Uses find rather than operator[], which would add an entry for an unknown display. The caller
// must hold m_mutex, since the map is one of the scripted members.
ImageRef answer(const std::map<DisplayId, ImageRef>& answers, DisplayId display)
{
    auto found = answers.find(display);
    return found == answers.end() ? nullptr : found->second;
}

} // namespace

// Must be called without m_mutex held, because it locks the mutex itself and std::mutex is not
// recursive.
void FakeScreenSource::record(std::string call)
{
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
        // The hook is copied under the lock and run after it is released. It can then call the
        // setters, calls() or even on_call without deadlock, and replacing the hook does not
        // destroy the copy in use.
        hook = m_hook;
    }
    if (hook)
        hook(call);
}

bool FakeScreenSource::preflight_access()
{
    // Recording comes before the lock here and in the other queries; the other way round would
    // lock the same mutex twice.
    record("preflight_access");
    std::lock_guard lock(m_mutex);
    return m_preflight;
}

void FakeScreenSource::request_access()
{
    record("request_access");
}

std::optional<Point> FakeScreenSource::pointer_location()
{
    record("pointer_location");
    std::lock_guard lock(m_mutex);
    return m_pointer;
}

// The point is ignored and is not logged: the answer is whatever set_displays_at_pointer gave, cut
// to max. With displays 7, 8 and 9 and max 2 the result is 7, 8.
std::vector<DisplayId> FakeScreenSource::displays_with_point(Point, std::size_t max)
{
    record("displays_with_point " + std::to_string(max));
    std::lock_guard lock(m_mutex);
    std::vector<DisplayId> out = m_at_pointer;
    if (out.size() > max)
        out.resize(max);
    return out;
}

DisplayId FakeScreenSource::main_display()
{
    record("main_display");
    std::lock_guard lock(m_mutex);
    return m_main;
}

std::vector<DisplayId> FakeScreenSource::active_displays(std::size_t max)
{
    record("active_displays " + std::to_string(max));
    std::lock_guard lock(m_mutex);
    // The cut is made on a copy, so a later call with a larger max still sees the full scripted
    // list.
    std::vector<DisplayId> out = m_active;
    if (out.size() > max)
        out.resize(max);
    return out;
}

ImageRef FakeScreenSource::display_image(DisplayId display)
{
    record("display_image " + std::to_string(display));
    std::lock_guard lock(m_mutex);
    return answer(m_display_images, display);
}

std::optional<std::vector<WindowNumber>> FakeScreenSource::on_screen_windows()
{
    record("on_screen_windows");
    std::lock_guard lock(m_mutex);
    return m_windows;
}

// The window list shows up only in the log; the picture is chosen by display alone.
ImageRef FakeScreenSource::image_from_windows(DisplayId display, const std::vector<WindowNumber>& windows)
{
    record("image_from_windows " + std::to_string(display) + " " + list_text(windows));
    std::lock_guard lock(m_mutex);
    return answer(m_composed, display);
}

ImageRef FakeScreenSource::image_below_window(DisplayId display, WindowNumber reference)
{
    record("image_below_window " + std::to_string(display) + " " + std::to_string(reference));
    std::lock_guard lock(m_mutex);
    return answer(m_below, display);
}

void FakeScreenSource::set_preflight(bool granted)
{
    std::lock_guard lock(m_mutex);
    m_preflight = granted;
}

void FakeScreenSource::set_pointer(std::optional<Point> where)
{
    std::lock_guard lock(m_mutex);
    m_pointer = where;
}

void FakeScreenSource::set_displays_at_pointer(std::vector<DisplayId> displays)
{
    std::lock_guard lock(m_mutex);
    m_at_pointer = std::move(displays);
}

void FakeScreenSource::set_main_display(DisplayId display)
{
    std::lock_guard lock(m_mutex);
    m_main = display;
}

void FakeScreenSource::set_active_displays(std::vector<DisplayId> displays)
{
    std::lock_guard lock(m_mutex);
    m_active = std::move(displays);
}

// Scripting a null image has the same effect for the caller as scripting none.
void FakeScreenSource::set_display_image(DisplayId display, ImageRef image)
{
    std::lock_guard lock(m_mutex);
    m_display_images[display] = std::move(image);
}

void FakeScreenSource::set_window_list(std::optional<std::vector<WindowNumber>> windows)
{
    std::lock_guard lock(m_mutex);
    m_windows = std::move(windows);
}

void FakeScreenSource::set_composed_image(DisplayId display, ImageRef image)
{
    std::lock_guard lock(m_mutex);
    m_composed[display] = std::move(image);
}

void FakeScreenSource::set_below_image(DisplayId display, ImageRef image)
{
    std::lock_guard lock(m_mutex);
    m_below[display] = std::move(image);
}

// An empty function removes the hook.
void FakeScreenSource::on_call(std::function<void(const std::string&)> hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

std::vector<std::string> FakeScreenSource::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Matches the start of the text, so "display_image 1" also counts "display_image 12". Passing just
// "display_image" counts the calls for all displays.
std::size_t FakeScreenSource::count_calls(std::string_view prefix) const
{
    std::lock_guard lock(m_mutex);
    return std::count_if(
        m_calls.begin(), m_calls.end(), [&](const std::string& call) { return call.starts_with(prefix); });
}

// Drops the log only; the scripted answers and the hook stay.
void FakeScreenSource::clear_calls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

} // namespace orr::platform::fake
