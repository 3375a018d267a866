/*
 * Reads a call's JSON text into a BridgeMessage, writes the reply envelope, and makes and compares
 * the launch secret, with no state kept between calls. Members repeated in the text are accepted,
 * and the message does not record them. The key is copied out unchecked, so comparing it is left
 * to the caller.
 */
#include "lib/bridge_protocol.h"

#include "core/encoding.h"
#include "core/json.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace orr {

Result<BridgeMessage> parse_bridge_message(std::string_view text)
{
    auto parsed = TRY(parse_json(text, ParseOptions { .reject_duplicate_keys = false, .max_depth = generic_max_depth }));
    const json& root = parsed.value;
    if (!root.is_object())
        return Error("bridge message is not an object");
    auto key = root.find("key");
    auto command = root.find("cmd");
    if (key == root.end() || !key->is_string())
        return Error("bridge message has no key");
    if (command == root.end() || !command->is_string())
        return Error("bridge message has no command");

    BridgeMessage message;
    message.key = key->get<std::string>();
    message.command = command->get<std::string>();
    // "bytes" is looked up first and hides any "args". A message with neither gets an empty
    // object, so commands without arguments need not send one.
    if (auto bytes = root.find("bytes"); bytes != root.end()) {
        if (!bytes->is_string())
            return Error("bridge message bytes are not a string");
        auto decoded = TRY(base64_decode_strict(bytes->get<std::string>()));
        message.payload = BytesPayload { std::move(decoded) };
    } else if (auto args = root.find("args"); args != root.end()) {
        message.payload = *args;
    } else {
        message.payload = json::object();
    }
    return message;
}

std::string reply_envelope(const ReplyOutcome& outcome)
{
    // Insertion order is kept, so "ok" precedes the value or the error text.
    ordered_json envelope = ordered_json::object();
    if (outcome.is_ok()) {
        envelope["ok"] = true;
        envelope["value"] = outcome.value();
    } else {
        envelope["ok"] = false;
        envelope["error"] = outcome.error().message();
    }
    return dump_json(envelope);
}

bool secrets_match(std::string_view expected, std::string_view given)
{
    // Unequal lengths are refused at once, and an empty expected secret never matches.
    if (expected.empty() || expected.size() != given.size())
        return false;
    unsigned char difference = 0;
    // Every byte is visited even after a mismatch; the OR keeps any difference found so far.
    for (size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
    return difference == 0;
}

Result<std::string> make_launch_secret()
{
    char bytes[16];
    size_t filled = 0;
    // Repeats until all 16 bytes are filled, since a call may return fewer or be interrupted;
    // other errors are returned with their text.
    while (filled < sizeof bytes) {
        ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Error(std::string("getrandom: ") + std::strerror(errno));
        }
        filled += static_cast<size_t>(got);
    }
    return hex_lower(std::string_view(bytes, sizeof bytes));
}

} // namespace orr
