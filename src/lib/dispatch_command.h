// The command handler: matches one of the 53 command names, decodes the arguments, runs the
// body where the table says and sends one reply or one rejection.
//
// `dispatch_command` is called on the main thread for every request whose name does not begin
// with "plugin:", after the bridge has checked the per-launch key and the page's origin. It
// compares the whole name exactly (case-sensitive, no trimming); an unknown name returns false
// and the bridge rejects with "Command {} not found". A synchronous command is decoded, run and
// answered before the call returns (unless its body defers); an asynchronous one is handed to
// the task spawner and answered from a worker whenever it ends. The synchronous commands whose
// work would block the main loop (CommandInfo::off_main_loop) are handed to a worker too.
// Exceptions from a body become rejections with their text; none leaves the handler or a task.
#pragma once

#include "lib/command_bodies.h"
#include "lib/dispatch_decode.h"

#include <functional>
#include <optional>
#include <memory>
#include <span>
#include <vector>
#include <string>
#include <string_view>

namespace orr {

enum class CommandKind { Sync, Async };

struct CommandRequest {
    std::string name;
    CommandPayload payload = nlohmann::json::object();
    std::string window_label;
    ReplyHandle reply;
    RepeatedFields repeated_fields = {};
};

struct CommandInfo {
    std::string_view name;
    CommandKind kind;
    // A synchronous command whose body can take long (an accessibility or text search, the
    // application-context query, walks over folders): it is run on a worker so it never holds
    // the main loop, and answers from there.
    bool off_main_loop = false;
    // JSON keys in decode order.
    std::vector<std::string_view> keys;
};

// The 53 commands in registration order.
std::span<const CommandInfo> command_table();
const CommandInfo* find_command(std::string_view name);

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
