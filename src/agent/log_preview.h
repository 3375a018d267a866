// Previews of user text (the clipboard, a selection) in the agent's log lines.
//
// Standard error of a desktop session usually ends up in a file or the journal, where a copied
// password would stay. So a preview is printed only while previews are switched on (the
// environment variable ORRIVALE_LOG_PREVIEWS=1 at start, or a test's ScopedLogPreviews); then it
// is the debug form of the text's first `max_scalars` characters. Otherwise the line carries only
// the text's length, as "<N chars>".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orr::agent {

std::string log_preview(std::string_view text, std::size_t max_scalars);
bool log_previews_enabled();

// Switches previews on or off while it lives (tests).
class ScopedLogPreviews {
public:
    explicit ScopedLogPreviews(bool enabled);
    ~ScopedLogPreviews();
    ScopedLogPreviews(const ScopedLogPreviews&) = delete;
    ScopedLogPreviews& operator=(const ScopedLogPreviews&) = delete;

private:
    int m_previous;
};

} // namespace orr::agent
