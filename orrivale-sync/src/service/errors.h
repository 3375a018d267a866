// The collector's named errors and how a failed pass is rendered.
//
// Errors are orr::Error values: the first message is the innermost cause and each context added
// on the way up is an outer message. A pass renders "outer: ...: innermost"; a command shows the
// outermost message alone.
#pragma once

#include "core/result.h"

#include <string>

namespace orrivale_sync {

inline constexpr const char* unauthorized_message = "Orrivale did not accept the sign-in token";

// A 401 answer to the source list or to a chunk or image upload. Carries no cause.
inline orr::Error unauthorized()
{
    return orr::Error(unauthorized_message);
}

inline std::string render_error_chain(const orr::Error& error)
{
    return error.chain(": ");
}

inline std::string outermost_message(const orr::Error& error)
{
    return error.context().empty() ? error.message() : error.context().back();
}

} // namespace orrivale_sync
