/*
 * Turns the JSON text of a call into a BridgeMessage, turns the outcome of a command back into
 * JSON text, and makes and compares the launch secret. Parsing only copies the key out of the
 * message; the caller has to compare it with secrets_match before acting on the command. The text
 * is normally read once, and a second time through RepeatScanner only when the parser reports
 * duplicate keys. No state is shared between calls.
 */
#include "lib/bridge/bridge_protocol.h"

#include "core/encoding.h"
#include "core/json.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <sys/random.h>
#include <vector>

namespace orr {

namespace {

// Walks a message's text for members repeated inside the objects at "args".<key>; the parsed
// value has already kept only one of each, so only the text can tell.
class RepeatScanner {
public:
    using string_t = json::string_t;

    // Maps an argument key to the names repeated in its object. A name written three times is
    // listed twice, since only the first insertion succeeds.
    RepeatedFields found;

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const string_t&) { return true; }
    bool string(string_t&) { return true; }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t& key)
    {
        // A key can only arrive inside an object, so the stack has at least one frame here.
        Frame& frame = m_stack.back();
        // Must be stored before the value is read: open() takes the name of a nested object or
        // array from it.
        frame.last_key = key;
        // For {"args":{"spec":{"cmd":true,"cmd":false}}} the second "cmd" arrives with root, args
        // and spec on the stack, so found["spec"] receives "cmd". Repeats at other depths are
        // ignored, and so are those in objects held by an "args" array.
        bool repeated = !frame.keys.insert(key).second;
        // Depth 3 is the object of one argument: root -> "args" -> <argument key>.
        if (repeated && m_stack.size() == 3 && m_stack[1].name == "args" && m_stack[1].is_object)
            found[m_stack[2].name].push_back(key);
        return true;
    }
    // Every handler returns true, so the scanner never stops the reading and has no reason to
    // give.
    std::string failure() const { return {}; }

private:
    struct Frame {
        bool is_object;
        std::string name; // the member name it is stored under ("" in an array or at the root)
        std::set<std::string, std::less<>> keys;
        std::string last_key;
    };

    bool open(bool is_object)
    {
        std::string name;
        if (!m_stack.empty() && m_stack.back().is_object)
            name = m_stack.back().last_key;
        m_stack.push_back(Frame { is_object, std::move(name), {}, {} });
        return true;
    }
    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    std::vector<Frame> m_stack;
};

} // namespace

// The checks run in a fixed order, so a message lacking both members is reported as having no key.
Result<BridgeMessage> parse_bridge_message(std::string_view text)
{
    auto parsed
        = TRY(parse_json(text, ParseOptions { .reject_duplicate_keys = false, .max_depth = generic_max_depth }));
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
    if (!parsed.duplicate_keys.empty()) {
        // The same text the value was read from, so it reads the same.
        RepeatScanner scanner;
        TRY(read_json(text, scanner, generic_max_depth));
        message.repeated_fields = std::move(scanner.found);
    }
    message.key = key->get<std::string>();
    message.command = command->get<std::string>();
    // "bytes" wins when both members are present, and "args" is then ignored. "args" is passed on
    // whatever its JSON type; its shape is not checked here.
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
    // The ordered object keeps insertion order, so "ok" is written first.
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

// An empty expected secret matches nothing, not even an empty given one.
bool secrets_match(std::string_view expected, std::string_view given)
{
    if (expected.empty() || expected.size() != given.size())
        return false;
    // Collects differing bits without leaving the loop early. 'a' against 'c' (0x61 and 0x63)
    // leaves 0x02, and later equal bytes cannot clear it.
    unsigned char difference = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
    return difference == 0;
}

Result<std::string> make_launch_secret()
{
    char bytes[16];
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // continues from what is already filled: after 10 bytes it asks for the remaining 6.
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
