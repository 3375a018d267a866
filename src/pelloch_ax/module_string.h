// The module string behind the C boundary, and the per-thread pool of autoreleased answers.
#pragma once

#include "pelloch_ax/pelloch_ax.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace orr::pelloch_ax {

// A new string with one reference, parked in this thread's pool (the pool owns that reference).
pelloch_string* autoreleased_string(std::string bytes);

std::string_view string_view_of(const pelloch_string* string);

// Module strings alive in the process; tests check that it comes back to where it was.
std::size_t live_string_count();

} // namespace orr::pelloch_ax
