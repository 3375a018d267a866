// The agent's debug log: each message to standard error and, with a time stamp, to a file.
//
// The file is the application's own, in its state folder ($XDG_STATE_HOME/com.orrivale.app,
// default ~/.local/state/com.orrivale.app, made 0700 when missing), never a fixed name in a
// shared folder such as /tmp, where another user could plant a link to one of our files. It is
// created with mode 0600, opened without following a link in its place, and only ever appended
// to, one write(2) per line ("[<seconds since the epoch>] <message>\n"). It is opened and closed
// for every message, so it can be removed or rotated at any time. Failures of the file are
// ignored; the standard-error line is always written. Any thread.
#pragma once

#include "core/clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace orr::agent {

class DebugLog {
public:
    // `path` empty: standard error only.
    DebugLog(std::string path, Clock& clock);

    void write(std::string_view message) const;
    const std::string& path() const { return m_path; }

    // "<state folder>/pelloch-debug.log", none without a home folder.
    static std::optional<std::string> default_path();

private:
    std::string m_path;
    Clock& m_clock;
};

} // namespace orr::agent
