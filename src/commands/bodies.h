// The command contract between the areas and the shell: one body per command of the catalog.
//
// How an area provides a command:
//   1. The command's row in commands/catalog.h gives its name, where its body runs and its
//      arguments. A new command is a new row there; nothing else lists it.
//   2. The area writes `install_<area>_commands(CommandBodies& bodies, ...)`, which assigns the
//      members it serves, each a callable taking the row's arguments in order and then the
//      request's CommandContext:
//          bodies.find_ax_element = [ax](Text target, CommandContext&) -> CommandReply {
//              return ax->find(target);  // a value, an Error, a Result, or Deferred{}
//          };
//      A wrong argument list does not compile.
//   3. The composition root (shell/main.cpp) calls it before the bridge is installed.
// The area includes only commands/ (and core/, platform/api/); never the shell's or the bridge's
// folders. A body answers by returning a CommandReply, or takes the reply with `ctx.defer()`,
// returns Deferred{} and answers later from any thread (commands/reply.h). Bodies may throw: the
// dispatcher turns an exception into a rejection with its `what()` text. A member left alone
// rejects with "<name> is not available in this build yet".
#pragma once

#include "commands/catalog.h"
#include "commands/context.h"
#include "commands/reply.h"

#include <functional>
#include <string>
#include <string_view>
#include <tuple>

namespace orr {

template <typename... Args> using CommandBody = std::function<CommandReply(Args..., CommandContext&)>;

std::string not_available_text(std::string_view command);

namespace detail {
template <typename Tuple> struct BodyOf;
template <typename... Args> struct BodyOf<std::tuple<Args...>> {
    using type = CommandBody<Args...>;
    static type not_available(std::string_view command)
    {
        return [command](Args..., CommandContext&) -> CommandReply { return Error(not_available_text(command)); };
    }
};
} // namespace detail

// The body type of a catalog command: `BodyFor<command::set_agent_hotkey>`.
template <typename Decl> using BodyFor = typename detail::BodyOf<typename Decl::Arguments>::type;

struct CommandBodies {
#define ORR_BODY_MEMBER(id, ...)                                                                                       \
    BodyFor<command::id> id = detail::BodyOf<command::id::Arguments>::not_available(command::id::name);
    ORR_COMMAND_CATALOG(ORR_BODY_MEMBER)
#undef ORR_BODY_MEMBER
};

inline std::string not_available_text(std::string_view command)
{
    std::string text(command);
    text += " is not available in this build yet";
    return text;
}

} // namespace orr
