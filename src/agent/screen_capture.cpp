/*
 * Captures one display or all active ones and returns the pictures as Base64 with a status word.
 * Both entry points take a snapshot of the agent's window numbers, list the other windows on
 * screen, and pass both to display_picture, which tries several ways to get an image.
 * write_and_encode then takes that image through temporary files that PictureFiles removes. When
 * no picture results from a display, the code asks the system for access, so that a later capture
 * may succeed.
 */
#include "agent/screen_capture.h"

#include "core/encoding.h"
#include "core/log.h"

#include <algorithm>

namespace orr::agent {
namespace {

using platform::DisplayId;
using platform::ImageRef;
using platform::WindowNumber;

constexpr std::string_view tag = "[Agent] ";
// The lookup uses only the first display returned, so this merely bounds the query.
constexpr std::size_t displays_at_pointer_for_screenshot = 8;
constexpr std::size_t max_displays = 16;

// Both window numbers as one snapshot, so that a capture filters by the same values throughout
// even if a window opens or closes meanwhile. 0 stands for no window.
struct AgentWindows {
    WindowNumber island = 0;
    WindowNumber companion = 0;

    bool none() const { return island == 0 && companion == 0; }
};

AgentWindows read_agent_windows(const AgentFlags& flags)
{
    return { flags.island_window_id.load(), flags.companion_window_id.load() };
}

// Falls back to the main display both when the pointer's location is unknown and when no display
// contains it. Where several displays share the point, as mirrored ones can, the first one listed
// wins.
DisplayId display_under_pointer(platform::ScreenSource& screen, std::size_t max)
{
    auto where = screen.pointer_location();
    if (!where)
        return screen.main_display();
    auto displays = screen.displays_with_point(*where, max);
    return displays.empty() ? screen.main_display() : displays.front();
}

// The on-screen windows without the agent's own; none when there is nothing to leave out or
// nothing is left.
std::optional<std::vector<WindowNumber>> windows_without_agent(platform::ScreenSource& screen, AgentWindows agent)
{
    if (agent.none())
        return std::nullopt;
    auto on_screen = screen.on_screen_windows();
    if (!on_screen)
        return std::nullopt;
    std::vector<WindowNumber> kept;
    for (WindowNumber number : *on_screen) {
        // 0 is tested on its own because it names no window; when both agent windows are open, the
        // other two comparisons would let it through.
        if (number == 0 || number == agent.island || number == agent.companion)
            continue;
        kept.push_back(number);
    }
    // An empty list is turned into none, so display_picture goes straight to the next method
    // instead of composing a picture from no windows.
    if (kept.empty())
        return std::nullopt;
    return kept;
}

// The picture of one display without the agent's windows: composed from the window list, else
// from the windows below `reference`, else the plain display.
ImageRef display_picture(platform::ScreenSource& screen, DisplayId display, AgentWindows agent,
    const std::optional<std::vector<WindowNumber>>& windows, WindowNumber reference)
{
    if (agent.none())
        return screen.display_image(display);
    // Each step runs only if the one before gave no image. The plain display comes last because it
    // cannot leave a window out.
    ImageRef image;
    if (windows)
        image = screen.image_from_windows(display, *windows);
    if (!image)
        image = screen.image_below_window(display, reference);
    if (!image)
        image = screen.display_image(display);
    return image;
}

// The files of one picture, removed when the capture is done with them.
class PictureFiles {
public:
    explicit PictureFiles(platform::CaptureFiles& files)
        : m_files(files)
    {
    }
    ~PictureFiles()
    {
        // Runs on every return from write_and_encode, early failures included, and so covers the
        // full-size file and the shrunk one alike.
        for (const auto& path : m_paths)
            m_files.remove(path);
    }
    // A copy would remove the same files a second time, perhaps while the first owner still needs
    // them.
    PictureFiles(const PictureFiles&) = delete;
    PictureFiles& operator=(const PictureFiles&) = delete;

    Result<std::string> new_path(const std::string& stem)
    {
        std::string path = TRY(m_files.new_path(stem));
        // Recorded before anything is written there, so a file left half written by a failed step
        // is removed too.
        m_paths.push_back(path);
        return path;
    }

private:
    platform::CaptureFiles& m_files;
    std::vector<std::string> m_paths;
};

// Tells the callers where write_and_encode stopped. read_error is filled only for ReadFailed, and
// Encoded does not promise any text, so the callers test base64 for emptiness as well.
enum class Written {
    Encoded,
    WriteFailed,
    ReadFailed,
};

struct Encoded {
    Written outcome;
    std::string base64;
    std::string read_error;
};

// Writes the full-size PNG, shrinks it and encodes the file to read: the shrunk one when it
// was made, the full-size one otherwise.
Encoded write_and_encode(platform::CaptureFiles& files, const ImageRef& image, const std::string& stem, uint32_t limit)
{
    PictureFiles paths(files);
    auto full = paths.new_path(stem);
    // The order of the two tests matters: full.value() exists only once a path has been handed
    // out.
    if (full.is_error() || files.write_png(full.value(), image).is_error())
        return { Written::WriteFailed, {}, {} };
    std::string chosen = full.value();
    if (auto scaled = paths.new_path(stem + "_s"); scaled.is_ok()) {
        files.shrink(full.value(), limit, scaled.value());
        // The file's presence decides whether shrinking worked. Without a second path or a shrunk
        // file, chosen stays the full-size picture, so a failure here does not lose the capture.
        if (files.exists(scaled.value()))
            chosen = scaled.value();
    }
    // Must happen while paths is alive, since its destructor deletes the file being read.
    auto bytes = files.read(chosen);
    if (bytes.is_error())
        return { Written::ReadFailed, {}, bytes.error().message() };
    return { Written::Encoded, base64_encode(bytes.value()), {} };
}

} // namespace

Screenshot capture_screenshot(const ScreenCapture& capture)
{
    platform::ScreenSource& screen = capture.screen;
    log_line(tag,
        std::string("CGPreflightScreenCaptureAccess = ") + (screen.preflight_access() ? "true" : "false")
            + " (informational; not gating)");
    DisplayId display = display_under_pointer(screen, displays_at_pointer_for_screenshot);
    log_line(tag, "Capturing display id=" + std::to_string(display));

    AgentWindows agent = read_agent_windows(capture.flags);
    auto windows = windows_without_agent(screen, agent);
    // The island is preferred, and the companion serves only when no island is open. If both are
    // 0, display_picture returns the plain display before it looks at the reference.
    WindowNumber reference = agent.island != 0 ? agent.island : agent.companion;
    ImageRef image = display_picture(screen, display, agent, windows, reference);
    if (!image) {
        log_line(tag, "capture returned null - likely Screen Recording not granted");
        // The request comes after the failed capture and is not followed by a second try, so this
        // call still answers permission_denied.
        screen.request_access();
        return { std::nullopt, std::string(screenshot_status::permission_denied) };
    }
    log_line(tag, "Captured display: " + std::to_string(image->width) + "px wide");

    Encoded encoded = write_and_encode(capture.files, image, "orrivale_cap", screenshot_size_limit);
    switch (encoded.outcome) {
    case Written::WriteFailed:
        return { std::nullopt, std::string(screenshot_status::failed) };
    case Written::ReadFailed:
        log_line(tag, "Failed to read screenshot file: " + encoded.read_error);
        return { std::nullopt, std::string(screenshot_status::failed) };
    case Written::Encoded:
        break;
    }
    log_line(tag, "Screenshot encoded: " + std::to_string(encoded.base64.size()) + " chars");
    // Keeps the rule that "captured" comes with non-empty text.
    if (encoded.base64.empty())
        return { std::nullopt, std::string(screenshot_status::failed) };
    return { std::move(encoded.base64), std::string(screenshot_status::captured) };
}

AllScreens capture_all_screens(const ScreenCapture& capture)
{
    platform::ScreenSource& screen = capture.screen;
    DisplayId cursor = display_under_pointer(screen, max_displays);
    std::vector<DisplayId> displays = screen.active_displays(max_displays);
    // Holds the limit whatever length the source returned.
    if (displays.size() > max_displays)
        displays.resize(max_displays);
    // Together with the next step this makes sure at least one display is tried. With the pointer
    // on display 5, an empty list becomes {0} and then {5}, and its entry is marked as the cursor
    // display. A 0 among several displays is left alone.
    if (displays.empty())
        displays.push_back(0);
    if (displays.size() == 1 && displays.front() == 0)
        displays.front() = cursor;
    log_line(tag, "Capturing " + std::to_string(displays.size()) + " display(s)");

    AgentWindows agent = read_agent_windows(capture.flags);
    auto windows = windows_without_agent(screen, agent);

    AllScreens all;
    // Set when a display yields no image, and turns the final status into "partial" if other
    // screens were made.
    bool some_display_gave_nothing = false;
    for (std::size_t position = 0; position < displays.size(); ++position) {
        DisplayId display = displays[position];
        // Here the reference is always the companion, even when it is not open.
        ImageRef image = display_picture(screen, display, agent, windows, agent.companion);
        if (!image) {
            log_line(tag, "display " + std::to_string(display) + " capture returned null (permission?)");
            some_display_gave_nothing = true;
            continue;
        }
        // The file stem uses the display's position, while the entry's index counts the entries
        // made so far. If the second of three displays gives no image, the stems end in _0 and _2
        // but the indexes are 0 and 1.
        Encoded encoded = write_and_encode(
            capture.files, image, "orrivale_cap_" + std::to_string(position), all_screens_size_limit);
        if (encoded.outcome == Written::WriteFailed)
            continue;
        if (encoded.outcome == Written::ReadFailed) {
            log_line(tag, "Failed to read screen " + std::to_string(position) + " file: " + encoded.read_error);
            continue;
        }
        if (encoded.base64.empty())
            continue;
        // The index is the list's size before this push, which keeps indexes gapless. Width and
        // height come from the captured image, not from the shrunk file.
        all.screens.push_back(ScreenEntry { std::move(encoded.base64), image->width, image->height,
            static_cast<uint32_t>(all.screens.size()), display == cursor });
    }

    if (all.screens.empty()) {
        screen.request_access();
        all.status = screenshot_status::permission_denied;
    } else {
        all.status = some_display_gave_nothing ? screenshot_status::partial : screenshot_status::captured;
    }
    return all;
}

json all_screens_reply(const AllScreens& all)
{
    // Created as an array up front, so a capture without screens is answered with [] and not null.
    json screens = json::array();
    for (const auto& entry : all.screens) {
        screens.push_back(json {
            { "base64", entry.base64 },
            { "height", entry.height },
            { "index", entry.index },
            { "is_cursor_display", entry.is_cursor_display },
            { "width", entry.width },
        });
    }
    return json { { "screens", std::move(screens) }, { "screenshot_status", all.status } };
}

} // namespace orr::agent
