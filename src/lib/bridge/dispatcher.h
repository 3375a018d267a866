// The command handler: matches one of the catalog's command names, decodes the arguments, runs
// the body where the catalog says and sends one reply or one rejection.
//
// `dispatch_command` is called on the main thread for every request whose name does not begin
// with "plugin:", after the bridge has checked the per-launch key and the page's origin. It
// compares the whole name exactly (case-sensitive, no trimming); an unknown name returns false
// and the bridge rejects with "Command {} not found". A Sync command is decoded, run and answered
// before the call returns (unless its body defers); the others are handed to the task spawner
// and answered from a worker whenever they end. Exceptions from a body become rejections with
// their text; none leaves the handler or a task.
#pragma once

#include "commands/arguments.h"
#include "commands/bodies.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace orr {

struct CommandRequest {
    std::string name;
    CommandPayload payload = nlohmann::json::object();
    std::string window_label;
    ReplyHandle reply;
    RepeatedFields repeated_fields = {};
};

// The catalog's commands in registration order.
inline std::span<const CommandInfo> command_table()
{
    return command_catalog;
}

std::string command_not_found_text(std::string_view name);

struct DispatchEnvironment {
    App* app = nullptr;
    EventHub* events = nullptr;
    Runtime* runtime = nullptr;
    // Starts a detached task on the runtime's workers.
    std::function<void(std::function<void()>)> spawn = {};
};

class CommandDispatcher {
public:
    // `bodies` is copied; install every area's bodies before building the dispatcher.
    CommandDispatcher(CommandBodies bodies, DispatchEnvironment environment);

    // Main thread. True when the name is a command (the request is then answered now or later).
    bool dispatch_command(CommandRequest request);

private:
    std::shared_ptr<const CommandBodies> m_bodies;
    DispatchEnvironment m_environment;
};

} // namespace orr
