// The wire format between the bridge script in a page and the native bridge.
//
// A page posts one JSON text per call: {"key":K,"cmd":name,"args":{...}}, or
// {"key":K,"cmd":name,"bytes":"<base64>"} when it passed an ArrayBuffer or typed array. K is the
// per-launch secret that only the bridge script of the top frame knows. The native side answers
// with a JSON text envelope, {"ok":true,"value":...} or {"ok":false,"error":"text"}, which the
// script turns into a resolved value or a rejection with the plain text.
//
// Pure functions; any thread.
#pragma once

#include "commands/arguments.h"
#include "commands/reply.h"
#include "core/result.h"

#include <string>
#include <string_view>

namespace orr {

struct BridgeMessage {
    std::string key;
    std::string command;
    CommandPayload payload;
    // Members repeated inside an argument's object ({"spec":{"cmd":true,"cmd":false}}).
    RepeatedFields repeated_fields;
};

// Fails for anything but an object with a string "key" and "cmd"; "args" may be absent (an empty
// object) and "bytes" must be canonical Base64.
Result<BridgeMessage> parse_bridge_message(std::string_view text);

std::string reply_envelope(const ReplyOutcome& outcome);

// Compares in time that depends only on the lengths, so a page cannot guess the secret byte by byte.
bool secrets_match(std::string_view expected, std::string_view given);

// 128 random bits from the kernel, as 32 lower-case hex digits.
Result<std::string> make_launch_secret();

} // namespace orr
