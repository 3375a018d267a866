// Argument decoding through the dispatcher: what each request decodes to, or the exact text it is
// rejected with.
#include "recording_bodies.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace orr;
using orr::testing::recording_bodies;
using orr::testing::run_command;
using orr::testing::ThreadSpawner;
using nlohmann::json;

namespace {

struct Case {
    const char* command;
    const char* args; // JSON text
    const char* expected; // "ok:<json of the decoded arguments>" or "err:<rejection>"
};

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
        "err:invalid args `hideMain` for command `open_agent_island`: invalid type: string \"yes\", expected a boolean" },
    { "open_agent_island", R"({"hideMain":0})",
        "err:invalid args `hideMain` for command `open_agent_island`: invalid type: integer `0`, expected a boolean" },
    { "recapture_context", R"({"screenshotOnly":null})", "ok:[null]" },
    { "recapture_context", R"({"screenshotOnly":true})", "ok:[true]" },

    // Required boolean.
    { "set_guidance_active", R"({"active":true})", "ok:[true]" },
    { "set_guidance_active", R"({})",
        "err:invalid args `active` for command `set_guidance_active`: command set_guidance_active missing required key active" },
    { "set_guidance_active", R"({"active":1.5})",
        "err:invalid args `active` for command `set_guidance_active`: invalid type: floating point `1.5`, expected a boolean" },

    // Decode order: the first failing key in table order is the one reported.
    { "store_session_token", R"({"url":5})",
        "err:invalid args `url` for command `store_session_token`: invalid type: integer `5`, expected a string" },
    { "store_session_token", R"({"url":"https://x"})",
        "err:invalid args `token` for command `store_session_token`: command store_session_token missing required key token" },
    { "store_session_token", R"({"token":"t"})", R"(ok:[null,"t"])" },
    { "store_session_token", R"({"token":"t","url":null})", R"(ok:[null,"t"])" },
    { "find_ocr_element", R"({"imageBase64":5})",
        "err:invalid args `target` for command `find_ocr_element`: command find_ocr_element missing required key target" },
    { "find_ocr_element", R"({"target":"Send","imageBase64":"QUJD"})", R"(ok:["Send","QUJD"])" },
    { "show_desktop_notification", R"({"body":"b"})",
        "err:invalid args `title` for command `show_desktop_notification`: command show_desktop_notification missing required key title" },
    { "show_desktop_notification", R"({"title":"t","subtitle":3})",
        "err:invalid args `subtitle` for command `show_desktop_notification`: invalid type: integer `3`, expected a string" },
    { "show_desktop_notification", R"({"title":"t"})",
        "err:invalid args `body` for command `show_desktop_notification`: command show_desktop_notification missing required key body" },
    { "show_desktop_notification", R"({"title":"t","body":"b","path":"/chat","surface":"dm"})",
        R"(ok:["t",null,"b",null,null,"/chat","dm"])" },

    // Required boolean after a text; optional number takes integers and floats.
    { "withdraw_desktop_notifications_about", R"({"surface":"dm"})",
        "err:invalid args `nested` for command `withdraw_desktop_notifications_about`: command withdraw_desktop_notifications_about missing required key nested" },
    { "withdraw_desktop_notifications_about", R"({"surface":"dm","nested":true})", R"(ok:["dm",true,null])" },
    { "withdraw_desktop_notifications_about", R"({"surface":"dm","nested":false,"before":1700000000000})",
        R"(ok:["dm",false,1700000000000.0])" },
    { "withdraw_desktop_notifications_about", R"({"surface":"dm","nested":false,"before":-2.5})",
        R"(ok:["dm",false,-2.5])" },
    { "withdraw_desktop_notifications_about", R"({"surface":"dm","nested":false,"before":"1"})",
        "err:invalid args `before` for command `withdraw_desktop_notifications_about`: invalid type: string \"1\", expected f64" },

    // Optional text.
    { "set_active_conversation", R"({"conversationId":null})", "ok:[null]" },
    { "set_active_conversation", R"({"conversationId":"c"})", R"(ok:["c"])" },
    { "set_active_conversation", R"({"conversationId":true})",
        "err:invalid args `conversationId` for command `set_active_conversation`: invalid type: boolean `true`, expected a string" },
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
        "err:invalid args `spec` for command `validate_agent_hotkey`: invalid length 4, expected struct HotkeySpec with 5 elements" },
    { "validate_agent_hotkey", R"({"spec":[true,false,true,false,7]})",
        "err:invalid args `spec` for command `validate_agent_hotkey`: invalid type: integer `7`, expected a string" },
    { "set_advance_keybind", R"({"spec":"Cmd+Enter"})",
        "err:invalid args `spec` for command `set_advance_keybind`: invalid type: string \"Cmd+Enter\", expected struct HotkeySpec" },
    { "set_advance_keybind", R"({"spec":null})",
        "err:invalid args `spec` for command `set_advance_keybind`: invalid type: null, expected struct HotkeySpec" },
    { "set_advance_keybind", R"({})",
        "err:invalid args `spec` for command `set_advance_keybind`: command set_advance_keybind missing required key spec" },
};

} // namespace

TEST(ArgumentDecoding, DecodesOrRejectsEachRequestAsTheTableSays)
{
    ThreadSpawner spawner;
    CommandDispatcher dispatcher(recording_bodies(), DispatchEnvironment { .spawn = spawner.spawner() });
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        EXPECT_EQ(run_command(dispatcher, c.command, json::parse(c.args)), c.expected);
    }
}

TEST(ArgumentDecoding, BytesPayloadFailsOnlyCommandsThatHaveKeys)
{
    ThreadSpawner spawner;
    CommandDispatcher dispatcher(recording_bodies(), DispatchEnvironment { .spawn = spawner.spawner() });
    struct BytesCase {
        const char* command;
        const char* expected;
    } cases[] = {
        { "enable_agent",
            "err:invalid args `userId` for command `enable_agent`: command enable_agent expected a value for key userId "
            "but the IPC call used a bytes payload" },
        // Even an optional key cannot be read from bytes.
        { "open_agent_island",
            "err:invalid args `hideMain` for command `open_agent_island`: command open_agent_island expected a value for "
            "key hideMain but the IPC call used a bytes payload" },
        { "disable_agent", "ok:[]" },
        { "companion_ready", "ok:[]" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(run_command(dispatcher, c.command, BytesPayload { "\x01\x02" }), c.expected);
    }
}

TEST(ArgumentDecoding, InvalidUtf8InAStringIsDescribedWithoutThrowing)
{
    std::string text = invalid_type_text(json(std::string("a\xff")), "a boolean");
    EXPECT_EQ(text, "invalid type: string \"a\xEF\xBF\xBD\", expected a boolean");
}

TEST(HotkeySpecJson, WritesMembersInDeclaredOrder)
{
    HotkeySpec spec { .cmd = true, .ctrl = false, .shift = true, .alt = false, .code = "Space" };
    EXPECT_EQ(spec.to_json().dump(), R"({"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"})");
    auto round_trip = read_hotkey_spec(json::parse(spec.to_json().dump()));
    ASSERT_TRUE(round_trip.is_ok());
    EXPECT_EQ(round_trip.value(), spec);
}
