// The native end of the bridge on the recording fake: the launch key, the access check, the
// envelope, and the plugin commands' own-window and opener rules.
#include "lib/bridge/bridge_host.h"
#include "lib/bridge/bridge_protocol.h"
#include "lib/bridge/bridge_script.h"
#include "lib/shell/shell_commands.h"
#include "platform/api/bridge_services.h"
#include "platform/fake/fake_app.h"
#include "recording_bodies.h"

#include "core/log.h"

#include <gtest/gtest.h>

using namespace orr;
using namespace orr::platform;
using nlohmann::json;
using orr::platform::fake::FakeApp;
using orr::platform::fake::FakeScriptMessageReply;

namespace {

// Thirty-two characters, the same length that make_launch_secret returns.
const std::string kSecret = std::string("0123456789abcdef") + "fedcba9876543210";

// Takes the place of the desktop: actions are written to calls with the label of the window they
// were asked for, so a test can see which window was really used. The folder picker and the opener
// keep their callback instead of running it, which leaves it to the test when and with what result
// they finish. Reading the scale or the monitors leaves no record.
class RecordingServices final : public BridgeServices {
public:
    // In order of arrival. Tests compare the whole list, so a call too many fails as surely as a
    // missing one.
    std::vector<std::string> calls;
    // Not 1, so that a mix-up of physical and logical pixels changes the numbers.
    double scale = 2.0;
    // There is one slot: a second pick replaces the callback of the first, so a test has to finish
    // one picker before it opens the next.
    std::function<void(Result<std::optional<std::string>>)> pending_picker;
    // Launches the test has not finished yet, oldest first.
    std::vector<std::function<void(Result<void>)>> pending_launches;

    // Empty until a test fills it, and read anew at each request.
    std::vector<MonitorInfo> screens;

    Result<double> scale_factor(Window&) override { return scale; }
    std::vector<MonitorInfo> monitors() override { return screens; }
    Result<void> start_dragging(Window& w) override
    {
        calls.push_back("drag " + w.label());
        return {};
    }
    Result<void> set_theme(Window& w, std::optional<std::string> theme) override
    {
        // A theme left empty is written as (system), which is how a null from the page appears in
        // the record.
        calls.push_back("theme " + w.label() + " " + theme.value_or("(system)"));
        return {};
    }
    void pick_folder(
        Window& w, FolderPickerOptions options, std::function<void(Result<std::optional<std::string>>)> done) override
    {
        // Of the options only the title is recorded; the others cannot be checked through calls.
        calls.push_back("pick " + w.label() + " " + options.title);
        pending_picker = std::move(done);
    }
    void open_url(const std::string& url, std::function<void(Result<void>)> done) override
    {
        calls.push_back("open " + url);
        pending_launches.push_back(std::move(done));
    }
};

// A complete bridge on the fake app. Members are built in the order they stand and destroyed in
// reverse, so whatever another one refers to comes first: app before hub, tasks before dispatcher,
// services before plugins, timers before bridge. Work that is put off waits in tasks, in timers or
// in the app's main queue until a test calls settle or pass_timer_interval.
struct BridgeFixture {
    FakeApp app;
    // Event work goes through the app's main queue, so deliveries show up once settle has drained
    // it.
    EventHub hub { [this](std::function<void()> task) { app.post_main(std::move(task)); } };
    // Work the dispatcher spawns is parked here instead of going to a thread, which keeps the
    // order of execution the same in each run.
    std::vector<std::function<void()>> tasks;
    CommandDispatcher dispatcher { bodies(),
        DispatchEnvironment { .app = &app, .events = &hub, .spawn = [this](std::function<void()> task) {
                                 tasks.push_back(std::move(task));
                             } } };
    RecordingServices services;
    PluginRouter plugins { app, hub, services };
    // The bridge's timers, run when the test says the time has passed.
    std::vector<std::function<void()>> timers;
    // The requested delay is dropped: a timer fires at the next pass_timer_interval, however long
    // it was meant to wait.
    CommandBridge bridge { app, hub, dispatcher, plugins,
        BridgeOptions { .secret = kSecret, .timer = [this](std::chrono::milliseconds, std::function<void()> task) {
                           timers.push_back(std::move(task));
                       } } };

    // Lets the timers that are due fire (those they start wait for the next call).
    void pass_timer_interval()
    {
        // The due timers are moved out before they run because a task may start another one.
        // Adding to the vector while the loop walks it could reallocate it and break the loop. The
        // clear gives the moved-from vector a known empty state.
        auto due = std::move(timers);
        timers.clear();
        for (auto& task : due)
            task();
    }

    BridgeFixture()
    {
        app.set_exit_when_idle(true);
        // Installed before the first window is created; the first test then expects one user
        // script in each of the three.
        bridge.install();
        // Three labels because the access check depends on the window: the tests below expect
        // plugin:window|close to be refused for main and accepted for cursor-companion.
        for (const char* label : { "main", "agent-island", "cursor-companion" }) {
            WindowSpec spec;
            spec.label = label;
            spec.url = std::string("/") + label + ".html";
            MUST(app.create_window(spec));
        }
    }

    // Static because it runs in the initialiser of dispatcher, while later members do not exist
    // yet. The shell commands go in second, on top of the recording bodies, which answer with the
    // arguments they were given: enable_agent with userId u gives ["u"].
    static CommandBodies bodies()
    {
        CommandBodies b = orr::testing::recording_bodies();
        shell::install_shell_commands(b);
        return b;
    }

    // The label must belong to a window that exists, as the lookup is dereferenced at once.
    fake::FakeWebView& view(const std::string& label) { return *app.fake_window(label)->fake_web_view(); }

    // Sends the text as it stands, so a test can post broken JSON or a repeated member. The
    // returned reply is the handle through which answer later sees what came back.
    std::shared_ptr<FakeScriptMessageReply> post(const std::string& label, const std::string& text)
    {
        return view(label).post_message(std::string(kBridgeHandlerName), text);
    }

    // For well-formed messages. A json object keeps its members sorted, so the dumped text has
    // args, cmd and key in that order, while the tests with unreadable text write key first by
    // hand.
    std::shared_ptr<FakeScriptMessageReply> call(
        const std::string& label, const std::string& cmd, json args, const std::string& key = kSecret)
    {
        json message = { { "key", key }, { "cmd", cmd }, { "args", std::move(args) } };
        return post(label, message.dump());
    }

    // Runs queued tasks and posted main-thread work until nothing is left.
    void settle()
    {
        // Spawned tasks may post main-thread work and that work may spawn tasks, so the two queues
        // are emptied in turn. Ten rounds is the limit, so work that keeps queueing more cannot
        // hang the test.
        for (int round = 0; round < 10; ++round) {
            // Moved out first, so that a task queued by another waits for the next round and does
            // not disturb this loop.
            auto pending = std::move(tasks);
            tasks.clear();
            for (auto& t : pending)
                t();
            app.drain();
            if (tasks.empty())
                return;
        }
    }

    // Gives one string for three states: an error object, a value, or neither, which is "pending".
    // A refused command is still a value, an envelope with ok false, so the error-object prefix
    // would reveal a reply sent through the wrong channel.
    static std::string answer(const std::shared_ptr<FakeScriptMessageReply>& reply)
    {
        if (reply->error())
            return "error-object:" + *reply->error();
        return reply->value().value_or("pending");
    }
};

} // namespace

TEST(CommandBridge, InstallsTheScriptWithTheSecretAndLabelInEveryWindow)
{
    BridgeFixture f;
    for (const char* label : { "main", "agent-island", "cursor-companion" }) {
        SCOPED_TRACE(label);
        const auto& scripts = f.view(label).user_scripts();
        ASSERT_EQ(scripts.size(), 1u);
        EXPECT_NE(scripts[0].find("var KEY = \"" + kSecret + "\";"), std::string::npos);
        EXPECT_NE(scripts[0].find(std::string("var LABEL = \"") + label + "\";"), std::string::npos);
        EXPECT_NE(scripts[0].find("var PLATFORM = \"linux\";"), std::string::npos);
        // This searches the whole script, so the script's own code and comments cannot contain an
        // @ either.
        EXPECT_EQ(scripts[0].find('@'), std::string::npos) << "a placeholder was left";
    }
}

TEST(CommandBridge, MessagesWithoutTheSecretAreHeldUnanswered)
{
    BridgeFixture f;
    // Created after the fixture, so lines logged while the windows were set up are not among those
    // compared.
    ScopedLogCapture log;
    // Same length as the real key and different in its first character only, so it can be turned
    // down only by its content. The 31-character key below is the opposite: right content, wrong
    // length.
    std::string wrong_key = kSecret;
    wrong_key[0] = '1';
    std::vector<std::shared_ptr<FakeScriptMessageReply>> replies = {
        f.call("main", "disable_agent", json::object(), wrong_key),
        f.call("main", "disable_agent", json::object(), ""),
        f.call("main", "disable_agent", json::object(), kSecret.substr(0, 31)),
        f.post("main", R"({"cmd":"disable_agent","args":{}})"),
        f.post("main", "not json at all"),
        // Not a string at all (the page posted an object).
        f.view("main").post_message(std::string(kBridgeHandlerName), std::nullopt),
    };
    f.settle();
    for (const auto& reply : replies)
        EXPECT_EQ(BridgeFixture::answer(reply), "pending");
    // Held replies have a count of their own, apart from pending_reply_count, which covers
    // accepted requests that wait for an answer.
    EXPECT_EQ(f.bridge.held_reply_count(), replies.size());
    EXPECT_TRUE(f.tasks.empty()) << "no command ran";
    // The first of the burst at once, the rest as one count when the interval ends.
    EXPECT_EQ(log.lines(),
        std::vector<std::string> { "command bridge: dropped a message without the launch key from window main" });
    // Six messages came in: one was logged at once, which leaves five for the line at the end of
    // the interval.
    f.pass_timer_interval();
    EXPECT_EQ(log.lines().back(), "command bridge: dropped 5 more messages without the launch key from window main");
}

TEST(CommandBridge, AFloodWithoutTheSecretIsHeldAndLoggedOncePerInterval)
{
    BridgeFixture f;
    ScopedLogCapture log;
    std::vector<std::shared_ptr<FakeScriptMessageReply>> replies;
    // Even numbers go to agent-island, so it is logged first. Each window gets 1500 messages: one
    // reported at once and 1499 counted.
    for (int i = 0; i < 3000; ++i)
        replies.push_back(f.call(i % 2 ? "main" : "agent-island", "disable_agent", json::object(), "wrong"));
    f.settle();
    // Far more than a page has calls in flight: every promise is still pending.
    EXPECT_EQ(f.bridge.held_reply_count(), 3000u);
    EXPECT_EQ(log.lines().size(), 2u) << "one line per window";
    // The first interval reports both counts. The single message after it falls into a running
    // burst, so it is counted and then reported by the second interval. The third finds nothing
    // new for main, and that quiet interval is what ends the burst.
    f.pass_timer_interval();
    f.call("main", "disable_agent", json::object(), "wrong");
    f.pass_timer_interval();
    f.pass_timer_interval();
    EXPECT_EQ(log.lines(),
        (std::vector<std::string> {
            "command bridge: dropped a message without the launch key from window agent-island",
            "command bridge: dropped a message without the launch key from window main",
            "command bridge: dropped 1499 more messages without the launch key from window agent-island",
            "command bridge: dropped 1499 more messages without the launch key from window main",
            "command bridge: dropped 1 more message without the launch key from window main",
        }));
    // A quiet interval ended the burst: the next message is logged at once again.
    f.call("main", "disable_agent", json::object(), "wrong");
    EXPECT_EQ(log.lines().back(), "command bridge: dropped a message without the launch key from window main");
}

TEST(CommandBridge, AnswersEachRequestWithOneEnvelope)
{
    BridgeFixture f;
    // Names are matched exactly: a capital or a trailing space makes a different command, and the
    // error repeats the name as sent, hence the two spaces before "not found". Refusals come from
    // several layers: the access table says "not allowed by ACL", a permitted command may belong
    // to a plugin that does not exist, and a known one may not be available.
    struct Case {
        const char* label;
        const char* cmd;
        json args;
        const char* expected;
    } cases[] = {
        { "main", "set_guidance_active", json { { "active", true } }, R"({"ok":true,"value":[true]})" },
        { "main", "enable_agent", json { { "userId", "u" } }, R"({"ok":true,"value":["u"]})" },
        { "main", "enable_agent", json::object(),
            R"({"ok":false,"error":"invalid args `userId` for command `enable_agent`: command enable_agent missing required key userId"})" },
        { "main", "Enable_agent", json::object(), R"({"ok":false,"error":"Command Enable_agent not found"})" },
        { "main", "enable_agent ", json::object(), R"({"ok":false,"error":"Command enable_agent  not found"})" },
        // Plugin commands pass the capability table first.
        { "main", "plugin:window|close", json::object(),
            R"({"ok":false,"error":"Command plugin:window|close not allowed by ACL"})" },
        { "main", "plugin:global-shortcut|register", json::object(),
            R"({"ok":false,"error":"Command plugin:global-shortcut|register not allowed by ACL"})" },
        { "agent-island", "plugin:updater|check", json::object(),
            R"({"ok":false,"error":"plugin updater not found"})" },
        { "agent-island", "plugin:update-bridge|check_for_updates", json::object(),
            R"({"ok":false,"error":"Command plugin:update-bridge|check_for_updates not allowed by ACL"})" },
        { "main", "plugin:update-bridge|check_for_updates", json::object(),
            R"({"ok":false,"error":"plugin:update-bridge|check_for_updates is not available in this build yet"})" },
        { "main", "plugin:foo", json::object(), R"({"ok":false,"error":"Command plugin:foo not allowed by ACL"})" },
        { "agent-island", "plugin:window|scale_factor", json::object(), R"({"ok":true,"value":2.0})" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.cmd);
        auto reply = f.call(c.label, c.cmd, c.args);
        f.settle();
        EXPECT_EQ(BridgeFixture::answer(reply), c.expected);
    }
    // Refused commands count as answered too, so no entry may be left over from either kind.
    EXPECT_EQ(f.bridge.pending_reply_count(), 0u);
}

TEST(CommandBridge, PagesFromAnotherOriginCannotRunOwnCommands)
{
    BridgeFixture f;
    // Moves the page to another origin inside the same window. The key sent below is still the
    // right one, so a refusal comes from the origin and not from the key check.
    f.view("main").commit_load("http://localhost:5173/index.html");
    auto own = f.call("main", "enable_agent", json { { "userId", "u" } });
    auto plugin = f.call("main", "plugin:window|scale_factor", json::object());
    f.settle();
    EXPECT_EQ(BridgeFixture::answer(own), R"({"ok":false,"error":"Command enable_agent not allowed by ACL"})");
    EXPECT_EQ(BridgeFixture::answer(plugin), R"({"ok":true,"value":2.0})") << "localhost keeps its plugin grants";
    EXPECT_TRUE(f.tasks.empty());

    // The same window command was granted to agent-island in the envelope test, so the origin is
    // the one thing that turns it into a refusal.
    f.view("agent-island").commit_load("https://example.com/");
    auto remote = f.call("agent-island", "plugin:window|scale_factor", json::object());
    f.settle();
    EXPECT_EQ(BridgeFixture::answer(remote),
        R"({"ok":false,"error":"Command plugin:window|scale_factor not allowed by ACL"})");
}

TEST(CommandBridge, RestartNeverAnswersAndRestartsTheApplication)
{
    BridgeFixture f;
    // Checked before the call, so that the flag seen later is known to come from the command.
    EXPECT_FALSE(f.app.restart_requested());
    auto reply = f.call("main", "restart_app", json::object());
    f.settle();
    EXPECT_EQ(BridgeFixture::answer(reply), "pending");
    EXPECT_TRUE(f.app.restart_requested());
    // Kept, not released: a released reply would resolve the page's promise with undefined.
    EXPECT_EQ(f.bridge.pending_reply_count(), 1u);
}

TEST(CommandBridge, BytesPayloadReachesTheDecoder)
{
    BridgeFixture f;
    // Here bytes takes the place of args. The message itself is readable, so it gets as far as the
    // command's argument decoder, which needs a named userId and finds none in a byte payload.
    json message = { { "key", kSecret }, { "cmd", "enable_agent" }, { "bytes", "AQID" } };
    auto reply = f.post("main", message.dump());
    f.settle();
    EXPECT_EQ(BridgeFixture::answer(reply),
        R"({"ok":false,"error":"invalid args `userId` for command `enable_agent`: command enable_agent expected a value for key userId but the IPC call used a bytes payload"})");
}

TEST(CommandBridge, KeyedMessagesThatCannotBeReadAreRejectedNotLeftWaiting)
{
    BridgeFixture f;
    // Left without its closing brace; each message adds its last member and closes the object. The
    // key comes first, ahead of the part that cannot be parsed.
    const std::string prefix = "{\"key\":\"" + kSecret + "\",\"cmd\":\"enable_agent\"";
    // What the script writes for arguments JSON cannot carry (a function stringifies to
    // nothing), and bytes that are not Base64.
    auto undefined_args = f.post("main", prefix + ",\"args\":undefined}");
    auto bad_bytes = f.post("main", prefix + ",\"bytes\":\"not base64!\"}");
    // The same text without the key stays unanswered, as every keyless message does.
    auto keyless = f.post("main", "{\"key\":\"x\",\"cmd\":\"enable_agent\",\"args\":undefined}");
    f.settle();
    for (const auto& reply : { undefined_args, bad_bytes }) {
        std::string answer = BridgeFixture::answer(reply);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // starts-with test. The rest of the text is the parser's own wording and is left open.
        EXPECT_EQ(answer.rfind(R"({"ok":false,"error":"malformed bridge message: )", 0), 0u) << answer;
    }
    EXPECT_EQ(BridgeFixture::answer(keyless), "pending");
    // The two keyed messages were answered with an error, so the keyless one is the only reply
    // still held.
    EXPECT_EQ(f.bridge.held_reply_count(), 1u);
    EXPECT_TRUE(f.tasks.empty()) << "no command ran";
}

TEST(CommandBridge, NothingButWhiteSpaceMayStandAroundTheMessage)
{
    BridgeFixture f;
    const std::string message = "{\"key\":\"" + kSecret + "\",\"cmd\":\"enable_agent\",\"args\":{\"userId\":\"u\"}}";
    // The length is given because the literal begins with a NUL: without it the string would be
    // empty and nothing would be appended. Five is the NUL plus four letters.
    auto after_nul = f.post("main", message + std::string("\0junk", 5));
    // A byte order mark hides the key from the prefix check: the message counts as keyless.
    auto after_bom = f.post("main", "\xEF\xBB\xBF" + message);
    // Blanks, tabs and newlines are allowed by JSON around a value, so this one runs as usual.
    auto spaced = f.post("main", " \n" + message + "\t ");
    f.settle();
    // The position counts from 1: the NUL is the first byte after the message, so it stands at
    // message.size() + 1.
    EXPECT_EQ(BridgeFixture::answer(after_nul),
        R"({"ok":false,"error":"malformed bridge message: parse error at byte )" + std::to_string(message.size() + 1)
            + R"(: a NUL byte is not JSON"})");
    EXPECT_EQ(BridgeFixture::answer(after_bom), "pending");
    EXPECT_EQ(BridgeFixture::answer(spaced), R"({"ok":true,"value":["u"]})");
}

TEST(CommandBridge, OversizedMessagesAreNotRead)
{
    BridgeFixture f;
    // The padding alone reaches the limit, so the message around it is certain to exceed it.
    std::string padding(CommandBridge::kMaxMessageBytes, 'a');
    auto keyed
        = f.post("main", "{\"key\":\"" + kSecret + "\",\"cmd\":\"open_app\",\"args\":{\"name\":\"" + padding + "\"}}");
    auto keyless = f.post("main", "{\"key\":\"x\",\"cmd\":\"open_app\",\"args\":{\"name\":\"" + padding + "\"}}");
    f.settle();
    // The key decides first: with it the sender learns that the message was too large, without it
    // the message is held like other keyless ones.
    EXPECT_EQ(BridgeFixture::answer(keyed), R"({"ok":false,"error":"bridge message too large"})");
    EXPECT_EQ(BridgeFixture::answer(keyless), "pending");
    EXPECT_TRUE(f.tasks.empty());
}

TEST(CommandBridge, RepeatedMembersOfAKeyCombinationAreRefused)
{
    BridgeFixture f;
    const std::string prefix = "{\"key\":\"" + kSecret + "\",";
    // Written as raw text because a json object can hold a member only once, so call would drop
    // the repeat before it was sent.
    struct Case {
        std::string text;
        // A successful answer echoes the combination after decoding: meta and x are gone, and the
        // fields come in a fixed order, whatever order the message had.
        const char* expected;
    } cases[] = {
        { prefix
                + R"("cmd":"set_agent_hotkey","args":{"spec":{"cmd":true,"ctrl":false,"cmd":false,"shift":true,"alt":false,"code":"Space"}}})",
            R"({"ok":false,"error":"invalid args `spec` for command `set_agent_hotkey`: duplicate field `cmd`"})" },
        { prefix
                + R"("cmd":"validate_agent_hotkey","args":{"spec":{"code":"A","code":"B","cmd":true,"ctrl":false,"shift":true,"alt":false}}})",
            R"({"ok":false,"error":"invalid args `spec` for command `validate_agent_hotkey`: duplicate field `code`"})" },
        // Only a repeat of one of the five fields counts; other members are ignored, repeated or not.
        { prefix
                + R"("cmd":"set_agent_hotkey","args":{"spec":{"meta":1,"meta":2,"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"}}})",
            R"({"ok":true,"value":[{"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"}]})" },
        { prefix
                + R"("cmd":"set_advance_keybind","args":{"spec":{"meta":1,"meta":2,"alt":true,"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Enter"}}})",
            R"({"ok":false,"error":"invalid args `spec` for command `set_advance_keybind`: duplicate field `alt`"})" },
        // A repeat deeper inside, or in the argument object itself, is the reader's business: the last one wins.
        { prefix
                + R"("cmd":"set_agent_hotkey","args":{"spec":{"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space","x":{"a":1,"a":2}}}})",
            R"({"ok":true,"value":[{"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"}]})" },
        { prefix + R"("cmd":"enable_agent","args":{"userId":"a","userId":"b"}})", R"({"ok":true,"value":["b"]})" },
        // The same member names in different arguments' objects are no repeat.
        { prefix
                + R"("cmd":"set_agent_hotkey","args":{"other":{"cmd":1},"spec":{"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"K"}}})",
            R"({"ok":true,"value":[{"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"K"}]})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto reply = f.post("main", c.text);
        f.settle();
        EXPECT_EQ(BridgeFixture::answer(reply), c.expected);
    }
}

TEST(PluginCommands, WindowCommandsActOnlyOnTheCallingWindow)
{
    BridgeFixture f;
    // The label in the arguments names another window than the caller. The state checks below show
    // that the caller was hidden and main was left as it was.
    auto hide = f.call("agent-island", "plugin:window|hide", json { { "label", "main" } });
    // Two ways to write a measure are accepted: a type member beside the numbers, as here, and the
    // unit as the name of a nested object, as in the set_size call.
    auto move = f.call("cursor-companion", "plugin:window|set_position",
        json { { "label", "main" }, { "value", { { "type", "Physical" }, { "x", 100 }, { "y", 50 } } } });
    auto size = f.call("cursor-companion", "plugin:window|set_size",
        json { { "value", { { "Logical", { { "width", 300 }, { "height", 200 } } } } } });
    auto ignore = f.call("agent-island", "plugin:window|set_ignore_cursor_events", json { { "value", true } });
    // A string is not converted to a boolean; the call is refused and the setting from the call
    // before stays.
    auto bad = f.call("agent-island", "plugin:window|set_ignore_cursor_events", json { { "value", "yes" } });
    // No settle has run yet, so these commands have to answer within the message callback itself,
    // without passing through a queue.
    for (const auto& reply : { hide, move, size, ignore })
        EXPECT_EQ(BridgeFixture::answer(reply), R"({"ok":true,"value":null})");
    EXPECT_EQ(BridgeFixture::answer(bad),
        R"({"ok":false,"error":"invalid args `value` for command `plugin:window|set_ignore_cursor_events`: invalid type: string \"yes\", expected a boolean"})");

    EXPECT_FALSE(f.app.fake_window("agent-island")->state().visible);
    EXPECT_TRUE(f.app.fake_window("main")->state().visible);
    EXPECT_TRUE(f.app.fake_window("agent-island")->state().ignore_cursor_events);
    auto companion = f.app.fake_window("cursor-companion")->state();
    ASSERT_TRUE(companion.position.has_value());
    // 100 / 2 gives 50 and 50 / 2 gives 25. The size below was sent as Logical, so it is stored
    // undivided.
    EXPECT_EQ(*companion.position, (Point { 50, 25 })) << "physical pixels over a scale of 2";
    EXPECT_EQ(companion.inner_size, (Size { 300, 200 }));
    EXPECT_FALSE(f.app.fake_window("main")->state().position.has_value());

    // Fetched before the close, so the window can still be asked for its state without looking it
    // up by label.
    auto companion_window = f.app.fake_window("cursor-companion");
    auto close = f.call("cursor-companion", "plugin:window|close", json { { "label", "main" } });
    EXPECT_EQ(BridgeFixture::answer(close), R"({"ok":true,"value":null})");
    EXPECT_FALSE(companion_window->is_closed()) << "closed only after the message callback returned";
    f.settle();
    EXPECT_TRUE(companion_window->is_closed());
    EXPECT_FALSE(f.app.fake_window("main")->is_closed());
}

TEST(PluginCommands, MonitorListInPhysicalPixels)
{
    BridgeFixture f;
    auto none = f.call("cursor-companion", "plugin:window|available_monitors", json::object());
    EXPECT_EQ(BridgeFixture::answer(none), R"({"ok":true,"value":[]})");

    // A Retina panel right of the primary monitor, and an unnamed one above-left of it.
    f.services.screens = {
        MonitorInfo { Size { 2880, 1800 }, 2, Point { 1920, 0 }, "Built-in Retina Display" },
        MonitorInfo { Size { 1920, 1080 }, 1, Point { -1920, -1080 }, "" },
    };
    // The screens were filled in after the first request, so the list must be asked for each time
    // and not kept.
    auto list = f.call("cursor-companion", "plugin:window|available_monitors", json::object());
    // Sizes and positions pass through without being divided by the scale factor, negative
    // coordinates included. An empty name is written as null, so the page can tell an unnamed
    // monitor by its missing name.
    EXPECT_EQ(BridgeFixture::answer(list),
        R"({"ok":true,"value":[)"
        R"({"name":"Built-in Retina Display","size":{"width":2880,"height":1800},"position":{"x":1920,"y":0},"scaleFactor":2.0},)"
        R"({"name":null,"size":{"width":1920,"height":1080},"position":{"x":-1920,"y":-1080},"scaleFactor":1.0}]})");
}

TEST(PluginCommands, ThemeAndBadgeOfTheMainWindow)
{
    BridgeFixture f;
    // A null value is a valid request here: for the theme it means following the system, for the
    // badge that there is no number. A text such as "3" is refused where a number is expected. The
    // label in the first row names another window, yet the record shows main, the caller.
    struct Case {
        const char* cmd;
        json args;
        const char* expected;
    } cases[] = {
        { "plugin:window|set_theme", json { { "label", "agent-island" }, { "value", "dark" } },
            R"({"ok":true,"value":null})" },
        { "plugin:window|set_theme", json { { "value", nullptr } }, R"({"ok":true,"value":null})" },
        { "plugin:window|set_theme", json { { "value", "blue" } }, R"({"ok":false,"error":"unknown theme `blue`"})" },
        { "plugin:window|set_badge_count", json { { "value", 3 } }, R"({"ok":true,"value":null})" },
        { "plugin:window|set_badge_count", json { { "value", nullptr } }, R"({"ok":true,"value":null})" },
        { "plugin:window|set_badge_count", json { { "value", "3" } },
            R"({"ok":false,"error":"invalid args `value` for command `plugin:window|set_badge_count`: invalid type: string \"3\", expected f64"})" },
        { "plugin:window|is_maximized", json::object(),
            R"({"ok":false,"error":"plugin:window|is_maximized is not available in this build yet"})" },
    };
    for (const auto& c : cases) {
        // The parentheses make the right-hand part a std::string first; two C strings cannot be
        // added.
        SCOPED_TRACE(c.cmd + (" " + c.args.dump()));
        auto reply = f.call("main", c.cmd, c.args);
        f.settle();
        EXPECT_EQ(BridgeFixture::answer(reply), c.expected);
    }
    // The refused theme blue never reached the services. The badge does not go through them
    // either, so it leaves no entry.
    EXPECT_EQ(f.services.calls, (std::vector<std::string> { "theme main dark", "theme main (system)" }));
}

TEST(PluginCommands, OpenerChecksItsScopeAndIgnoresTheProgram)
{
    BridgeFixture f;
    struct Case {
        const char* url;
        bool launched; // whether the scope let it through to the default handler
        // The last row uses the delimiter j because its text contains a closing parenthesis
        // followed by a quote, which would end a plain raw string early.
        const char* expected;
    } cases[] = {
        { "https://orrivale.com/help", true, R"({"ok":true,"value":null})" },
        { "mailto:team@orrivale.com", true, R"({"ok":true,"value":null})" },
        { "file:///etc/passwd", false, R"({"ok":false,"error":"Not allowed to open url file:///etc/passwd"})" },
        { "javascript:alert(1)", false, R"j({"ok":false,"error":"Not allowed to open url javascript:alert(1)"})j" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The page asks for a program to open the URL with. The services take a URL and a
        // callback, so the program has nowhere to go and the request is handled as if it were
        // absent.
        auto reply = f.call("main", "plugin:opener|open_url", json { { "url", c.url }, { "with", "/bin/sh" } });
        f.settle();
        // An assertion, because front() below needs an element. A refused URL must leave the list
        // empty.
        ASSERT_EQ(f.services.pending_launches.size(), c.launched ? 1u : 0u);
        if (c.launched) {
            // An empty Result<void> reports that the launch succeeded; only then is the page
            // answered.
            f.services.pending_launches.front()({});
            // Emptied so that the next row counts its launches from zero.
            f.services.pending_launches.clear();
            f.settle();
        }
        EXPECT_EQ(BridgeFixture::answer(reply), c.expected);
    }
    // The list holds the two permitted URLs, so the refused ones were stopped before the services
    // were asked.
    EXPECT_EQ(f.services.calls,
        (std::vector<std::string> { "open https://orrivale.com/help", "open mailto:team@orrivale.com" }));
}

TEST(PluginCommands, OpenerAnswersWhenTheLaunchFinishesWithItsOutcome)
{
    BridgeFixture f;
    auto first = f.call("main", "plugin:opener|open_url", json { { "url", "https://orrivale.com/a" } });
    auto second = f.call("main", "plugin:opener|open_url", json { { "url", "https://orrivale.com/b" } });
    f.settle();
    // Both launches are open at the same time, in the order they were requested: index 0 belongs
    // to the first call and index 1 to the second.
    ASSERT_EQ(f.services.pending_launches.size(), 2u);
    // Nothing is answered while the handlers are still starting.
    EXPECT_EQ(BridgeFixture::answer(first), "pending");
    EXPECT_EQ(BridgeFixture::answer(second), "pending");

    // They finish out of order; each page's promise follows its own launch.
    f.services.pending_launches[1](
        Error("Failed to find default application for content type ‘x-scheme-handler/https’"));
    f.settle();
    // The failure of the second launch must not touch the first, which is still waiting.
    EXPECT_EQ(BridgeFixture::answer(first), "pending");
    // The error text is passed on as it is, including its non-ASCII quotation marks.
    EXPECT_EQ(BridgeFixture::answer(second),
        R"({"ok":false,"error":"Failed to find default application for content type ‘x-scheme-handler/https’"})");
    f.services.pending_launches[0]({});
    f.settle();
    EXPECT_EQ(BridgeFixture::answer(first), R"({"ok":true,"value":null})");
}

TEST(PluginCommands, FolderPickerAnswersAPathOrNull)
{
    BridgeFixture f;
    // The dialog's settings sit one level down, under options, and not directly in the argument
    // object.
    json options = { { "options", { { "directory", true }, { "multiple", false }, { "title", "Choose a folder" } } } };
    auto chosen = f.call("main", "plugin:dialog|open", options);
    // The picker is opened while the message is being handled, before any settle. The assertion
    // also guards the call below, as invoking an empty std::function throws.
    ASSERT_TRUE(f.services.pending_picker);
    EXPECT_EQ(BridgeFixture::answer(chosen), "pending");
    f.services.pending_picker(std::optional<std::string>("/home/u/code"));
    f.settle();
    EXPECT_EQ(BridgeFixture::answer(chosen), R"({"ok":true,"value":"/home/u/code"})");

    auto cancelled = f.call("agent-island", "plugin:dialog|open", options);
    // An optional without a path means that the user cancelled. That is a success with null, not
    // an error. The earlier callback has already been used, so replacing it loses nothing.
    f.services.pending_picker(std::optional<std::string>());
    f.settle();
    EXPECT_EQ(BridgeFixture::answer(cancelled), R"({"ok":true,"value":null})");
    EXPECT_EQ(f.services.calls,
        (std::vector<std::string> { "pick main Choose a folder", "pick agent-island Choose a folder" }));
}

TEST(PluginCommands, EventsRegisteredByPagesAreClearedOnReload)
{
    BridgeFixture f;
    // The handler number belongs to the page: the native side stores it and hands it back in the
    // dispatch script. Different numbers, 11 and 12, show whose listener was meant.
    auto listen_main = f.call("main", "plugin:event|listen",
        json { { "event", "companion-step" }, { "target", { { "kind", "Any" } } }, { "handler", 11 } });
    auto listen_island = f.call("agent-island", "plugin:event|listen",
        json { { "event", "companion-step" }, { "target", { { "kind", "AnyLabel" }, { "label", "agent-island" } } },
            { "handler", 12 } });
    f.settle();
    // Only the start is compared, so the listener id the answer carries may be any value.
    ASSERT_EQ(BridgeFixture::answer(listen_main).rfind(R"({"ok":true,"value":)", 0), 0u);

    // Sent from a third window and aimed at the label agent-island. The listener in main was
    // registered with the target Any, yet it must not receive an event addressed to that label.
    auto emit_to = f.call("cursor-companion", "plugin:event|emit_to",
        json { { "target", { { "kind", "AnyLabel" }, { "label", "agent-island" } } }, { "event", "companion-step" },
            { "payload", { { "n", 1 } } } });
    f.settle();
    EXPECT_EQ(BridgeFixture::answer(emit_to), R"({"ok":true,"value":null})");
    EXPECT_TRUE(f.view("main").evaluated_scripts().empty());
    ASSERT_EQ(f.view("agent-island").evaluated_scripts().size(), 1u);
    // The 12 in the array is the handler number agent-island registered. The 0 at the end makes
    // the script's result a plain number, whatever _dispatch returns.
    EXPECT_EQ(f.view("agent-island").evaluated_scripts()[0],
        R"(window.__ORRIVALE_IPC__._dispatch("companion-step",[12],{"n":1});0)");

    // A load of the app's own page is enough to drop the listeners registered by the page before
    // it, but only those of this window.
    f.view("main").commit_load("orrivale://localhost/index.html");
    f.call("cursor-companion", "plugin:event|emit", json { { "event", "companion-step" }, { "payload", nullptr } });
    f.settle();
    EXPECT_TRUE(f.view("main").evaluated_scripts().empty()) << "the reloaded page's listeners are gone";
    // One script from the addressed event and one from the broadcast: the reload of main left this
    // window's listener in place.
    EXPECT_EQ(f.view("agent-island").evaluated_scripts().size(), 2u);
}

TEST(BridgeProtocol, ParsesMessagesAndWritesEnvelopes)
{
    auto parsed = parse_bridge_message(R"({"key":"k","cmd":"c"})");
    ASSERT_TRUE(parsed.is_ok());
    // A message without args or bytes counts as one with an empty argument object. std::get throws
    // if the payload holds its other alternative, so this checks the kind as well.
    EXPECT_EQ(std::get<json>(parsed.value().payload), json::object());
    // The key must be a string, and in the line after this one the top level must be an object;
    // either fault is an error, not a default.
    EXPECT_TRUE(parse_bridge_message(R"({"key":1,"cmd":"c"})").is_error());
    EXPECT_TRUE(parse_bridge_message(R"(["k","c"])").is_error());

    EXPECT_EQ(reply_envelope(ReplyOutcome(ReplyValue(nullptr))), R"({"ok":true,"value":null})");
    EXPECT_EQ(
        reply_envelope(ReplyOutcome(Error("Command x not found"))), R"({"ok":false,"error":"Command x not found"})");
    // FF cannot occur in UTF-8, and by default the JSON writer throws on such a string. The
    // envelope must still be produced, with the byte replaced by U+FFFD.
    EXPECT_EQ(reply_envelope(ReplyOutcome(ReplyValue(std::string("bad\xff")))),
        "{\"ok\":true,\"value\":\"bad\xEF\xBF\xBD\"}");

    EXPECT_TRUE(secrets_match("abcd", "abcd"));
    EXPECT_FALSE(secrets_match("abcd", "abce"));
    EXPECT_FALSE(secrets_match("abcd", "abc"));
    // Two empty strings are equal but do not count as a match, so an empty key is refused even
    // when the expected secret is empty.
    EXPECT_FALSE(secrets_match("", ""));
    auto a = make_launch_secret();
    auto b = make_launch_secret();
    // Making a secret can fail, so both results are checked before value() is used.
    ASSERT_TRUE(a.is_ok() && b.is_ok());
    EXPECT_EQ(a.value().size(), 32u);
    EXPECT_NE(a.value(), b.value());
}
