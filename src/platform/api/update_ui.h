// The application's own window for the result of an update check (up to date, a newer version,
// or the error), shown on the update bridge's behalf.
//
// Main thread only. show_update_message returns at once: the window stays until the user closes
// it and never holds up the main loop. The texts are complete when they arrive here; the back-end
// only lays them out as plain text (no markup is interpreted).
#pragma once

#include <string>

namespace orr::platform {

struct UpdateMessage {
    enum class Kind { Info, Error };
    Kind kind = Kind::Info;
    std::string title; // the window's title
    std::string headline; // the first, emphasised line
    std::string details; // the explanation below it
};

class UpdateUi {
public:
    virtual ~UpdateUi() = default;
    virtual void show_update_message(const UpdateMessage& message) = 0;
};

} // namespace orr::platform
