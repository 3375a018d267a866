/*
 * Reports the system's permissions, probes them and opens their settings. check_macos_permissions
 * merges two screen-capture answers into one reply, while check_accessibility runs a fixed series
 * of probes whose results go only to the log, ending with a real capture by a child process. The
 * service pointers must be set before a call.
 */
#include "agent/permissions.h"

#include "core/unicode.h"

#include <unistd.h>

namespace orr::agent {

namespace {

const char* text(bool value)
{
    return value ? "true" : "false";
}

void remove_probe_file(const std::string& path)
{
    // An empty path means there is no probe file. The result of unlink is ignored because the file
    // often does not exist, as before a first probe.
    if (!path.empty())
        ::unlink(path.c_str());
}

} // namespace

json check_macos_permissions(const PermissionServices& services)
{
    platform::Permissions& permissions = *services.permissions;
    bool accessibility = permissions.accessibility_trusted();
    bool preflight = permissions.screen_capture_preflight();
    // Asked on every check, also when the preflight already answered yes.
    bool live = permissions.screen_capture_request();
    // Either answer is enough: preflight=false with live=true is reported as true.
    bool screen_recording = preflight || live;
    services.log->write(std::string("check_macos_permissions: accessibility=") + text(accessibility)
        + " preflight=" + text(preflight) + " live=" + text(live) + " screen_recording=" + text(screen_recording));
    json reply = json::object();
    reply["accessibility"] = accessibility;
    reply["platform_supported"] = true;
    reply["screen_recording"] = screen_recording;
    return reply;
}

void check_accessibility(const PermissionServices& services)
{
    platform::Permissions& permissions = *services.permissions;
    const DebugLog& log = *services.log;
    log.write("check_accessibility ENTER");
    log.write(
        std::string("AXIsProcessTrustedWithOptions returned ") + text(permissions.accessibility_trusted_with_prompt()));
    log.write(std::string("CGRequestScreenCaptureAccess returned ") + text(permissions.screen_capture_request()));
    log.write(std::string("CGDisplayCreateImage null=") + text(!permissions.main_display_image()));

    log.write("trigger_screencapturekit_registration ENTER");
    if (!permissions.has_shareable_content_class()) {
        log.write("SCShareableContent class NOT found at runtime");
    } else {
        log.write("SCShareableContent class found");
        permissions.request_shareable_content();
        // Records that the request was made, not what it answered.
        log.write("SCShareableContent.getShareableContentWithCompletionHandler invoked");
    }

    // Removed before the run so that a picture from an earlier probe cannot linger, and again
    // right after it, before the result is examined, so that both outcomes clean up.
    remove_probe_file(services.probe_file);
    platform::ProcessSpec spec;
    spec.argv = { services.screencapture_program, "-x", "-t", "png", services.probe_file };
    Result<platform::ProcessOutput> probe = services.processes->run(spec);
    remove_probe_file(services.probe_file);
    if (probe.is_error()) {
        log.write("screencapture CLI spawn failed: " + probe.error().message());
    } else {
        const platform::ProcessOutput& output = probe.value();
        std::string code = output.exit_code ? "Some(" + std::to_string(*output.exit_code) + ")" : "None";
        // Decoded lossily, so invalid bytes in the child's error output still leave a readable log
        // line.
        std::string errors(trim_white_space(decode_lossy(output.stderr_bytes)));
        log.write("screencapture CLI rc=" + code + " stderr=" + errors);
    }
    log.write("check_accessibility EXIT");
}

Result<json> open_settings_pane(const PermissionServices& services, std::string_view url)
{
    // On failure TRY returns the system's error to the caller unchanged; success has no data to
    // report, hence null.
    TRY(services.permissions->open_settings(std::string(url)));
    return json(nullptr);
}

} // namespace orr::agent
