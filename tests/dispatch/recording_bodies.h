// Test bodies that answer with the arguments they were called with, as a JSON array, so a table
// can state what each request decodes to.
#pragma once

#include "commands/bodies.h"
#include "commands/catalog.h"

#include <nlohmann/json.hpp>

namespace orr::testing {

inline void add_arg(nlohmann::ordered_json&, CommandContext&) { }
inline void add_arg(nlohmann::ordered_json& out, const std::string& v)
{
    out.push_back(v);
}
inline void add_arg(nlohmann::ordered_json& out, bool v)
{
    out.push_back(v);
}
inline void add_arg(nlohmann::ordered_json& out, double v)
{
    out.push_back(v);
}
inline void add_arg(nlohmann::ordered_json& out, const HotkeySpec& v)
{
    out.push_back(v.to_json());
}
template <typename T> void add_arg(nlohmann::ordered_json& out, const std::optional<T>& v)
{
    if (v)
        add_arg(out, *v);
    else
        out.push_back(nullptr);
}

inline CommandReply record_args(auto&&... args)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    (add_arg(out, args), ...);
    return out;
}

// Every member answers with its decoded arguments.
inline CommandBodies recording_bodies()
{
    CommandBodies b;
    auto rec = [](auto&&... args) -> CommandReply { return record_args(args...); };
#define ORR_RECORD(id, ...) b.id = rec;
    ORR_COMMAND_CATALOG(ORR_RECORD)
#undef ORR_RECORD
    return b;
}

} // namespace orr::testing
