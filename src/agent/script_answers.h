// How the agent reads what a script printed.
//
// Output is decoded as UTF-8 with every ill-formed sequence replaced by U+FFFD and trimmed of
// Unicode white space at both ends. A value that is then empty or exactly "missing value"
// (AppleScript's word for an absent value) counts as no value. Pure functions.
#pragma once

#include "core/result.h"
#include "platform/api/process.h"

#include <optional>
#include <string>
#include <string_view>

namespace orr::agent {

std::string decoded_trimmed(std::string_view bytes);

// The trimmed text, or none when it is empty or "missing value".
std::optional<std::string> script_value(std::string_view text);

// The decoded, trimmed standard output of a script that started and exited with status 0.
std::optional<std::string> successful_output(const Result<platform::ProcessOutput>& outcome);

} // namespace orr::agent
