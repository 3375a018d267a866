// Where a sync pass gets the signed-in user's bearer token.
//
// The application adapts the agent's session-cookie lookup to this interface; tests use a fake.
// Called from a pass's worker thread (never the main thread); the call may wait while the main
// loop reads the cookie store.
#pragma once

#include "core/result.h"

#include <optional>
#include <string>

namespace orrivale_sync {

class SessionTokenSource {
public:
    virtual ~SessionTokenSource() = default;
    // The token for the service at `base_url`; none when the user is not signed in; an error
    // with the cookie store's message when it could not be read.
    virtual orr::Result<std::optional<std::string>> session_token(const std::string& base_url) = 0;
};

} // namespace orrivale_sync
