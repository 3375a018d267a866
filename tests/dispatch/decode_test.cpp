// Argument decoding through the dispatcher: what each request decodes to, or the exact text it is
// rejected with.
#include "recording_bodies.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace orr;
using nlohmann::json;
using orr::testing::recording_bodies;
using orr::testing::run_command;
using orr::testing::ThreadSpawner;

namespace {

// Requests go through a real dispatcher whose bodies answer with the arguments they received, and
// each answer is compared as one exact string. One table pairs hand-written JSON with literal
// answers. A second lists the keys and types of each command, and requests are generated from it:
// complete, with one key removed, and with every key of the wrong type. Smaller tests cover byte
// payloads, invalid UTF-8 and the JSON form of a key combination. Since answers are compared as
// text, member order and number formatting count, so expected values that hold objects are built
// as ordered_json.
struct Case {
    const char* command;
    // Has to be well-formed JSON: json::parse throws on bad text, which would end the whole test
    // at that row and leave later rows unchecked.
    const char* args; // JSON text
    const char* expected; // "ok:<json of the decoded arguments>" or "err:<rejection>"
};

// The array in an "ok:" text has one entry per key of the command, in decode order, with null for
// an optional key that was absent or null. For show_desktop_notification with title, body, path
// and surface that gives seven entries, where subtitle, group and id are the nulls. Numbers pass
// through a double, so 1700000000000 comes back as 1700000000000.0.
const Case kCases[] = {
    // Required text.
    { "enable_agent", R"({"userId":"u-1"})", R"(ok:["u-1"])" },
    { "enable_agent", R"({})",
        "err:invalid args `userId` for command `enable_agent`: command enable_agent missing required key userId" },
    { "enable_agent", R"({"userId":null})",
        "err:invalid args `userId` for command `enable_agent`: invalid type: null, expected a string" },
    { "enable_agent", R"({"userId":5})",
        "err:invalid args `userId` for command `enable_agent`: invalid type: integer `5`, expected a string" },
    { "enable_agent", R"({"userId":{"a":1}})",
        "err:invalid args `userId` for command `enable_agent`: invalid type: map, expected a string" },
    { "enable_agent", R"({"userId":["u"]})",
        "err:invalid args `userId` for command `enable_agent`: invalid type: sequence, expected a string" },
    { "enable_agent", R"({"userid":"u"})",
        "err:invalid args `userId` for command `enable_agent`: command enable_agent missing required key userId" },
    // Unknown keys change nothing.
    { "enable_agent", R"({"userId":"u","extra":[1,2],"hideMain":false})", R"(ok:["u"])" },
    // An argument object that is not an object has no keys.
    { "enable_agent", R"(["u"])",
        "err:invalid args `userId` for command `enable_agent`: command enable_agent missing required key userId" },
    { "disable_agent", R"([1,2])", "ok:[]" },

    // Optional boolean: absent and null are none.
    { "open_agent_island", R"({})", "ok:[null]" },
    { "open_agent_island", R"({"hideMain":null})", "ok:[null]" },
    { "open_agent_island", R"({"hideMain":false})", "ok:[false]" },
    { "open_agent_island", R"({"hideMain":"yes"})",
        "err:invalid args `hideMain` for command `open_agent_island`: invalid type: string \"yes\", expected a "
        "boolean" },
    { "open_agent_island", R"({"hideMain":0})",
        "err:invalid args `hideMain` for command `open_agent_island`: invalid type: integer `0`, expected a boolean" },
    { "recapture_context", R"({"screenshotOnly":null})", "ok:[null]" },
    { "recapture_context", R"({"screenshotOnly":true})", "ok:[true]" },

    // Required boolean.
    { "set_guidance_active", R"({"active":true})", "ok:[true]" },
    { "set_guidance_active", R"({})",
        "err:invalid args `active` for command `set_guidance_active`: command set_guidance_active missing required key "
        "active" },
    { "set_guidance_active", R"({"active":1.5})",
        "err:invalid args `active` for command `set_guidance_active`: invalid type: floating point `1.5`, expected a "
        "boolean" },

    // Decode order: the first failing key in table order is the one reported.
    { "store_session_token", R"({"url":5})",
        "err:invalid args `url` for command `store_session_token`: invalid type: integer `5`, expected a string" },
    { "store_session_token", R"({"url":"https://x"})",
        "err:invalid args `token` for command `store_session_token`: command store_session_token missing required key "
        "token" },
    { "store_session_token", R"({"token":"t"})", R"(ok:[null,"t"])" },
    { "store_session_token", R"({"token":"t","url":null})", R"(ok:[null,"t"])" },
    { "find_ocr_element", R"({"imageBase64":5})",
        "err:invalid args `target` for command `find_ocr_element`: command find_ocr_element missing required key "
        "target" },
    { "find_ocr_element", R"({"target":"Send","imageBase64":"QUJD"})", R"(ok:["Send","QUJD"])" },
    { "show_desktop_notification", R"({"body":"b"})",
        "err:invalid args `title` for command `show_desktop_notification`: command show_desktop_notification missing "
        "required key title" },
    { "show_desktop_notification", R"({"title":"t","subtitle":3})",
        "err:invalid args `subtitle` for command `show_desktop_notification`: invalid type: integer `3`, expected a "
        "string" },
    { "show_desktop_notification", R"({"title":"t"})",
        "err:invalid args `body` for command `show_desktop_notification`: command show_desktop_notification missing "
        "required key body" },
    { "show_desktop_notification", R"({"title":"t","body":"b","path":"/chat","surface":"dm"})",
        R"(ok:["t",null,"b",null,null,"/chat","dm"])" },

    // Required boolean after a text; optional number takes integers and floats.
    { "withdraw_desktop_notifications_about", R"({"surface":"dm"})",
        "err:invalid args `nested` for command `withdraw_desktop_notifications_about`: command "
        "withdraw_desktop_notifications_about missing required key nested" },
    { "withdraw_desktop_notifications_about", R"({"surface":"dm","nested":true})", R"(ok:["dm",true,null])" },
    { "withdraw_desktop_notifications_about", R"({"surface":"dm","nested":false,"before":1700000000000})",
        R"(ok:["dm",false,1700000000000.0])" },
    { "withdraw_desktop_notifications_about", R"({"surface":"dm","nested":false,"before":-2.5})",
        R"(ok:["dm",false,-2.5])" },
    { "withdraw_desktop_notifications_about", R"({"surface":"dm","nested":false,"before":"1"})",
        "err:invalid args `before` for command `withdraw_desktop_notifications_about`: invalid type: string \"1\", "
        "expected f64" },

    // Optional text.
    { "set_active_conversation", R"({"conversationId":null})", "ok:[null]" },
    { "set_active_conversation", R"({"conversationId":"c"})", R"(ok:["c"])" },
    { "set_active_conversation", R"({"conversationId":true})",
        "err:invalid args `conversationId` for command `set_active_conversation`: invalid type: boolean `true`, "
        "expected a string" },
    { "trigger_local_integration_sync", R"({})", "ok:[null]" },

    // HotkeySpec from an object (any order, other keys ignored) or a five-element array.
    { "set_agent_hotkey", R"({"spec":{"code":"Space","alt":false,"shift":true,"ctrl":false,"cmd":true,"x":1}})",
        R"(ok:[{"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"}])" },
    { "set_agent_hotkey", R"({"spec":[false,true,false,true,"KeyK"]})",
        R"(ok:[{"cmd":false,"ctrl":true,"shift":false,"alt":true,"code":"KeyK"}])" },
    { "set_agent_hotkey", R"({"spec":{"cmd":true,"ctrl":false,"alt":false,"code":"Space"}})",
        "err:invalid args `spec` for command `set_agent_hotkey`: missing field `shift`" },
    { "set_agent_hotkey", R"({"spec":{"code":5}})",
        "err:invalid args `spec` for command `set_agent_hotkey`: invalid type: integer `5`, expected a string" },
    { "set_agent_hotkey", R"({"spec":{"cmd":"yes","ctrl":false,"shift":true,"alt":false,"code":"Space"}})",
        "err:invalid args `spec` for command `set_agent_hotkey`: invalid type: string \"yes\", expected a boolean" },
    { "validate_agent_hotkey", R"({"spec":[true,false,true,false]})",
        "err:invalid args `spec` for command `validate_agent_hotkey`: invalid length 4, expected struct HotkeySpec "
        "with 5 elements" },
    { "validate_agent_hotkey", R"({"spec":[true,false,true,false,7]})",
        "err:invalid args `spec` for command `validate_agent_hotkey`: invalid type: integer `7`, expected a string" },
    { "set_advance_keybind", R"({"spec":"Cmd+Enter"})",
        "err:invalid args `spec` for command `set_advance_keybind`: invalid type: string \"Cmd+Enter\", expected "
        "struct HotkeySpec" },
    { "set_advance_keybind", R"({"spec":null})",
        "err:invalid args `spec` for command `set_advance_keybind`: invalid type: null, expected struct HotkeySpec" },
    { "set_advance_keybind", R"({})",
        "err:invalid args `spec` for command `set_advance_keybind`: command set_advance_keybind missing required key "
        "spec" },
};

} // namespace

// One dispatcher serves all rows, and a mismatch does not stop the loop, so a single run reports
// every row that differs.
TEST(ArgumentDecoding, DecodesOrRejectsEachRequestAsTheTableSays)
{
    // Declared before the dispatcher so that it is destroyed after it; the dispatcher is given a
    // spawn function obtained from this object.
    ThreadSpawner spawner;
    CommandDispatcher dispatcher(recording_bodies(), DispatchEnvironment { .spawn = spawner.spawner() });
    for (const auto& c : kCases) {
        // Names the row in a failure message. The first operand must be a std::string, because two
        // const char pointers cannot be added.
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        // run_command returns a std::string, so this compares characters although the expected
        // side is a plain pointer.
        EXPECT_EQ(run_command(dispatcher, c.command, json::parse(c.args)), c.expected);
    }
}

// A byte payload has no keys to look up, so decoding fails at the first key a command wants, even
// an optional one: open_agent_island answers ok:[null] to an empty object but rejects bytes. A
// command without keys never looks at the payload and succeeds.
TEST(ArgumentDecoding, BytesPayloadFailsOnlyCommandsThatHaveKeys)
{
    ThreadSpawner spawner;
    CommandDispatcher dispatcher(recording_bodies(), DispatchEnvironment { .spawn = spawner.spawner() });
    // Rows carry no arguments because each of them is sent the same two bytes.
    struct BytesCase {
        const char* command;
        const char* expected;
    } cases[] = {
        { "enable_agent",
            "err:invalid args `userId` for command `enable_agent`: command enable_agent expected a value for key "
            "userId "
            "but the IPC call used a bytes payload" },
        // Even an optional key cannot be read from bytes.
        { "open_agent_island",
            "err:invalid args `hideMain` for command `open_agent_island`: command open_agent_island expected a value "
            "for "
            "key hideMain but the IPC call used a bytes payload" },
        { "disable_agent", "ok:[]" },
        { "companion_ready", "ok:[]" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The byte values do not show in the answers, which name only the command and the key.
        EXPECT_EQ(run_command(dispatcher, c.command, BytesPayload { "\x01\x02" }), c.expected);
    }
}

// A json value can hold any bytes, since construction does not check them, but dump() with its
// default error handler throws on invalid UTF-8. The rejection text quotes the offending string,
// so it has to be built in a way that replaces bad bytes instead of throwing.
TEST(ArgumentDecoding, InvalidUtf8InAStringIsDescribedWithoutThrowing)
{
    std::string text = invalid_type_text(json(std::string("a\xff")), "a boolean");
    // The single byte FF becomes the three bytes EF BF BD, the UTF-8 form of the replacement
    // character U+FFFD, while the valid "a" before it is kept.
    EXPECT_EQ(text, "invalid type: string \"a\xEF\xBF\xBD\", expected a boolean");
}

// Checks the written text and then reads it back, so writer and reader have to agree on the member
// names.
TEST(HotkeySpecJson, WritesMembersInDeclaredOrder)
{
    HotkeySpec spec { .cmd = true, .ctrl = false, .shift = true, .alt = false, .code = "Space" };
    // Compared as text because comparing parsed objects of type json would not notice a changed
    // member order.
    EXPECT_EQ(spec.to_json().dump(), R"({"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"})");
    // Parsing into json sorts the members by name (alt, cmd, code, ctrl, shift), so the reader
    // gets them in another order than they were written and must find them by name.
    auto round_trip = read_hotkey_spec(json::parse(spec.to_json().dump()));
    // Stops the test on failure, because value() below is meant for a successful result.
    ASSERT_TRUE(round_trip.is_ok());
    EXPECT_EQ(round_trip.value(), spec);
}

namespace {

// Every command with its argument keys in decode order, written out from the command table of
// the pages' contract rather than taken from the dispatcher. Types: "t" text, "t?" optional
// text, "b" boolean, "b?" optional boolean, "n?" optional number, "spec" key combination.
struct KeyRow {
    const char* command;
    // Pairs of key and type code. Their order is the decode order, and therefore also the order of
    // the entries in the expected answer. Empty for a command that takes no arguments.
    std::vector<std::pair<const char*, const char*>> keys;
};

// Rows are matched to command_table() by index, so a new command needs its row at the same
// position as in that table. A new type code also needs a branch in sample_value and wrong_value,
// and a trailing question mark if the key may be absent.
const KeyRow kKeyRows[] = {
    { "enable_agent", { { "userId", "t" } } },
    { "disable_agent", {} },
    { "close_agent_island", {} },
    { "focus_main_window", {} },
    { "open_agent_island", { { "hideMain", "b?" } } },
    { "open_cursor_companion", {} },
    { "close_cursor_companion", {} },
    { "companion_ready", {} },
    { "cmd_option_held", {} },
    { "option_held", {} },
    { "ctrl_shift_held", {} },
    { "check_agent_status", {} },
    { "set_active_conversation", { { "conversationId", "t?" } } },
    { "get_agent_init_data", {} },
    { "get_session_token", { { "url", "t?" } } },
    { "store_session_token", { { "url", "t?" }, { "token", "t" } } },
    { "clear_session_token", { { "url", "t?" } } },
    { "open_screen_recording_settings", {} },
    { "open_accessibility_settings", {} },
    { "open_url", { { "url", "t" } } },
    { "open_app", { { "name", "t" } } },
    { "check_macos_permissions", {} },
    { "request_macos_permissions", {} },
    { "restart_app", {} },
    { "reveal_app_bundle", {} },
    { "recapture_context", { { "screenshotOnly", "b?" } } },
    { "get_cursor_position", {} },
    { "get_agent_hotkey", {} },
    { "set_agent_hotkey", { { "spec", "spec" } } },
    { "validate_agent_hotkey", { { "spec", "spec" } } },
    { "get_advance_keybind", {} },
    { "set_advance_keybind", { { "spec", "spec" } } },
    { "get_agent_user_id", {} },
    { "set_agent_user_id", { { "userId", "t" } } },
    { "capture_screen_only", {} },
    { "set_guidance_active", { { "active", "b" } } },
    { "list_installed_apps", {} },
    { "get_active_app_context", {} },
    { "get_focused_ax_element", {} },
    { "find_ax_element", { { "target", "t" } } },
    { "find_ocr_element", { { "target", "t" }, { "imageBase64", "t" } } },
    { "start_ax_observer", {} },
    { "stop_ax_observer", {} },
    { "ax_change_seq", {} },
    { "take_coach_stuck", {} },
    { "refresh_os_cursor", {} },
    { "get_local_integration_device", {} },
    { "discover_local_coding_projects", {} },
    { "trigger_local_integration_sync", { { "url", "t?" } } },
    { "withdraw_desktop_notifications_about", { { "surface", "t" }, { "nested", "b" }, { "before", "n?" } } },
    { "take_opened_desktop_notification", {} },
    { "withdraw_desktop_notifications", { { "group", "t" } } },
    { "show_desktop_notification",
        { { "title", "t" }, { "subtitle", "t?" }, { "body", "t" }, { "group", "t?" }, { "id", "t?" }, { "path", "t?" },
            { "surface", "t?" } } },
};

// The question mark is the only sign of an optional key: "t?" and "n?" are optional, "t" and
// "spec" are required.
bool is_optional(std::string_view type)
{
    return type.ends_with('?');
}

// A value of the type that no other key of the row shares, so a swapped or misnamed key shows.
nlohmann::ordered_json sample_value(std::string_view key, std::string_view type)
{
    // The prefix test covers both "t" and "t?". Key userId gives "userId-value", so each text in a
    // row is different.
    if (type.starts_with('t'))
        return std::string(key) + "-value";
    // Covers "b" and "b?": active and nested give true, hideMain gives false.
    if (type.starts_with('b'))
        return key != "hideMain"; // false where "none" would mean true, so none cannot pass for it
    // The fraction .5 is exact in binary, so the number prints as 1234.5 both in the request and
    // in the answer.
    if (type == "n?")
        return 1234.5;
    // Reached for "spec", and for any code the tests above do not know. Parsing as ordered_json
    // keeps the members in the order cmd, ctrl, shift, alt, code, which the text comparison needs.
    return nlohmann::ordered_json::parse(R"({"cmd":false,"ctrl":true,"shift":false,"alt":true,"code":"KeyJ"})");
}

// A boolean is wrong for text and for numbers, and a string is wrong for booleans and for key
// combinations. Null would not do as a wrong value, because an optional key accepts it as absent.
json wrong_value(std::string_view type)
{
    return type.starts_with('t') || type == "n?" ? json(true) : json("x");
}

} // namespace

// For each row this checks three things: all keys together decode in order, each key left out
// alone gives null or a rejection according to its type, and with every key wrong the first one is
// blamed.
TEST(ArgumentDecoding, EveryCommandReadsItsKeysInTableOrder)
{
    // Must stop the test on a mismatch, since the loop below indexes both tables with the same
    // counter and could run past the end of the shorter one.
    ASSERT_EQ(std::size(kKeyRows), command_table().size());
    for (size_t i = 0; i < std::size(kKeyRows); ++i)
        EXPECT_EQ(command_table()[i].name, kKeyRows[i].command) << "registration order at " << i;

    ThreadSpawner spawner;
    CommandDispatcher dispatcher(recording_bodies(), DispatchEnvironment { .spawn = spawner.spawner() });
    for (const auto& row : kKeyRows) {
        SCOPED_TRACE(row.command);
        // A json object sorts its keys, so the request does not carry the decode order. For
        // store_session_token it holds token before url, yet the answer must list url first.
        json full = json::object();
        // Collects the expected arguments by position, in the order of the row's keys.
        nlohmann::ordered_json decoded = nlohmann::ordered_json::array();
        json all_wrong = json::object();
        for (const auto& [key, type] : row.keys) {
            decoded.push_back(sample_value(key, type));
            // Goes through text because ordered_json and json are different types. The members of
            // a key combination get sorted on the way, while the copy in decoded keeps the
            // declared order.
            full[key] = json::parse(decoded.back().dump());
            all_wrong[key] = wrong_value(type);
        }
        // A command without keys is sent an empty object and must answer ok:[].
        EXPECT_EQ(run_command(dispatcher, row.command, full), "ok:" + decoded.dump());

        // Removes one key at a time while the others stay valid, so the outcome depends on that
        // key alone. In show_desktop_notification, dropping index 1 (subtitle) still succeeds with
        // null in second place, while dropping index 2 (body) is rejected.
        for (size_t k = 0; k < row.keys.size(); ++k) {
            auto [key, type] = row.keys[k];
            SCOPED_TRACE(key);
            // A fresh copy for each key, so removals do not add up.
            json without = full;
            without.erase(key);
            nlohmann::ordered_json expected = decoded;
            // Puts null in the missing key's place without shortening the array. Used only when
            // the key is optional.
            expected[k] = nullptr;
            if (is_optional(type)) {
                EXPECT_EQ(run_command(dispatcher, row.command, without), "ok:" + expected.dump());
            } else {
                // The expected text is built with the library's own helpers, so this checks which
                // key is reported; the wording itself is pinned by the literal texts in kCases.
                EXPECT_EQ(run_command(dispatcher, row.command, without),
                    "err:" + describe_arg_error(key, row.command, missing_key_text(row.command, key)));
            }
        }

        // Every key of the wrong type: the first one in decode order is the one reported.
        if (!row.keys.empty()) {
            // A std::string, so that the prefix below can be joined with +.
            std::string first_key = row.keys.front().first;
            // With a start position of 0, rfind can match only at the beginning, so a result of 0
            // means the answer starts with this prefix. What follows is left open because it
            // varies with the key's type.
            EXPECT_EQ(
                run_command(dispatcher, row.command, all_wrong)
                    .rfind("err:invalid args `" + first_key + "` for command `" + row.command + "`: invalid type: ", 0),
                0u);
        }
    }
}
