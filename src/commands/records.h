// The records that commands carry between the pages and the native side.
//
// Each record is written as JSON with its members in declared order (the order the pages read
// them in); its reading from a request's arguments belongs to commands/arguments.h. Plain values,
// any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <string_view>

namespace orr {

// A key combination handed over by the pages: four modifier switches and a W3C key code name.
struct HotkeySpec {
    bool cmd = false;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    std::string code;

    // The member names, in declared order.
    static constexpr std::array<std::string_view, 5> fields = { "cmd", "ctrl", "shift", "alt", "code" };

    bool operator==(const HotkeySpec&) const = default;

    nlohmann::ordered_json to_json() const
    {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        out["cmd"] = cmd;
        out["ctrl"] = ctrl;
        out["shift"] = shift;
        out["alt"] = alt;
        out["code"] = code;
        return out;
    }
};

} // namespace orr
