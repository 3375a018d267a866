#include "agent/selection.h"

#include "agent/log_preview.h"
#include "core/log.h"
#include "core/unicode.h"
#include "platform/api/modifiers.h"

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

} // namespace

void simulate_copy(const SelectionPorts& ports)
{
    if (!ports.trust->is_process_trusted()) {
        log("Accessibility NOT granted - cannot simulate Cmd+C");
        return;
    }
    // An event that cannot be made is skipped; the other one is still posted.
    (void)ports.keyboard->post_key(
        platform::mac_key::ansi_c, platform::KeyDirection::Down, platform::mac_flags::command);
    (void)ports.keyboard->post_key(platform::mac_key::ansi_c, platform::KeyDirection::Up, platform::mac_flags::command);
    log("CGEventPost Cmd+C sent");
}

std::string capture_selected_text(const SelectionPorts& ports)
{
    std::lock_guard one_at_a_time(capture_mutex());

    log(std::string("AXIsProcessTrusted = ") + (ports.trust->is_process_trusted() ? "true" : "false"));
    platform::ClipboardSnapshot saved = ports.clipboard->save();
    log("clipboard before copy: " + log_preview(saved.text, clipboard_preview_scalars));

    simulate_copy(ports);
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
