// Where each command runs, what an unknown name does, and that every request gets exactly one
// answer whatever its body does.
#include "recording_bodies.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <set>
#include <stdexcept>

using namespace orr;
using nlohmann::json;
using orr::testing::Answers;
using orr::testing::recording_bodies;
using orr::testing::run_command;
using orr::testing::ThreadSpawner;
using namespace std::string_literals;

namespace {

// The synchronous commands, written out independently of the table.
const std::set<std::string> kSynchronous = {
    "companion_ready",
    "cmd_option_held",
    "option_held",
    "ctrl_shift_held",
    "check_macos_permissions",
    "restart_app",
    "reveal_app_bundle",
    "get_cursor_position",
    "get_agent_hotkey",
    "set_agent_hotkey",
    "validate_agent_hotkey",
    "get_advance_keybind",
    "set_advance_keybind",
    "set_guidance_active",
    "list_installed_apps",
    "get_active_app_context",
    "get_focused_ax_element",
    "find_ax_element",
    "find_ocr_element",
    "start_ax_observer",
    "stop_ax_observer",
    "ax_change_seq",
    "take_coach_stuck",
    "refresh_os_cursor",
    "get_local_integration_device",
    "discover_local_coding_projects",
    "trigger_local_integration_sync",
    "withdraw_desktop_notifications_about",
    "take_opened_desktop_notification",
    "withdraw_desktop_notifications",
};

// Synchronous by the table, but too slow for the main loop: run on a worker.
const std::set<std::string> kOffMainLoop = {
    "get_active_app_context",
    "get_focused_ax_element",
    "find_ax_element",
    "find_ocr_element",
    "list_installed_apps",
    "discover_local_coding_projects",
};

// Arguments that satisfy every command's required keys.
json full_args()
{
    // One object fits all commands because unknown keys are ignored. Optional keys that no command
    // requires, such as hideMain, are left out and decode as none. A key added to the table as
    // required must be added here too, or the tests that expect decoding to succeed will fail.
    return json::parse(R"({"userId":"u","url":"https://x","token":"t","name":"Safari","target":"Send",
        "imageBase64":"QUJD","active":true,"surface":"dm","nested":true,"group":"g","title":"t","body":"b",
        "spec":{"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"}})");
}

// Queues spawned tasks so a test decides when they run.
struct QueueSpawner {
    // Tasks stay in the vector after they have run, so a test that dispatches repeatedly has to
    // clear it between requests.
    std::vector<std::function<void()>> tasks;
    // The returned function captures this object's address, so the object must stay in place and
    // outlive the dispatcher that holds the function.
    std::function<void(std::function<void()>)> spawner()
    {
        return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    }
};

} // namespace

// Pins the size, three positions and the number of synchronous entries with literal values, so
// adding or moving a command means updating them on purpose.
TEST(CommandTable, HasTheFiftyThreeNamesInRegistrationOrder)
{
    auto table = command_table();
    // Stops here on a mismatch, because the fixed index 23 and front() and back() below rely on
    // the table being filled.
    ASSERT_EQ(table.size(), 53u);
    EXPECT_EQ(table.front().name, "enable_agent");
    EXPECT_EQ(table[23].name, "restart_app");
    EXPECT_EQ(table.back().name, "show_desktop_notification");
    std::set<std::string_view> unique;
    for (const auto& info : table)
        unique.insert(info.name);
    // As many distinct names as entries means that no name is registered twice.
    EXPECT_EQ(unique.size(), 53u);
    // 30 of the 53 are synchronous, which leaves 23 asynchronous ones.
    EXPECT_EQ(
        std::count_if(table.begin(), table.end(), [](const CommandInfo& i) { return i.kind == CommandKind::Sync; }),
        30);
}

// Of the 30 synchronous commands 6 are marked off the main loop, so 24 must answer inside
// dispatch_command and the other 29 must each queue exactly one task. Holding the tasks back makes
// the difference visible without any timing.
TEST(CommandPlacement, MainThreadCommandsAnswerBeforeReturningAndOthersRunAsTasks)
{
    QueueSpawner queue;
    CommandDispatcher dispatcher(recording_bodies(), DispatchEnvironment { .spawn = queue.spawner() });
    for (const auto& info : command_table()) {
        // The table stores names as string views, while the sets and the request need a
        // std::string.
        std::string name(info.name);
        SCOPED_TRACE(name);
        bool synchronous = kSynchronous.contains(name);
        bool off_main_loop = kOffMainLoop.contains(name);
        // Compares both ways: a command missing from the set and one wrongly listed in it both
        // fail.
        EXPECT_EQ(info.kind == CommandKind::Sync, synchronous);
        EXPECT_EQ(info.off_main_loop, off_main_loop);

        Answers answers;
        // Drops the task of the previous command, which has run but is still stored, so the size
        // checks below count only this command's work.
        queue.tasks.clear();
        ASSERT_TRUE(dispatcher.dispatch_command(CommandRequest { name, full_args(), "main", answers.handle() }));
        // A synchronous command marked off the main loop, such as find_ocr_element, belongs in the
        // other branch.
        if (synchronous && !off_main_loop) {
            EXPECT_EQ(answers.count(), 1u);
            EXPECT_TRUE(queue.tasks.empty());
        } else {
            // Not answered, not even decoded, until its task runs.
            EXPECT_EQ(answers.count(), 0u);
            // Must stop on failure, since front() on an empty vector is undefined.
            ASSERT_EQ(queue.tasks.size(), 1u);
            // Runs the task on the test's own thread, so the answer is there as soon as the call
            // returns.
            queue.tasks.front()();
            EXPECT_EQ(answers.count(), 1u);
        }
        // Only the prefix is checked, because the decoded values differ from command to command.
        EXPECT_EQ(answers.first().rfind("ok:", 0), 0u) << answers.first();
    }
}

// Decoding belongs to the task, not to the dispatch call: a bad request is accepted first and
// rejected only when its task runs.
TEST(CommandPlacement, AsynchronousDecodingFailureArrivesFromTheTaskOnce)
{
    QueueSpawner queue;
    CommandDispatcher dispatcher(recording_bodies(), DispatchEnvironment { .spawn = queue.spawner() });
    Answers answers;
    // True means that the name was found; it says nothing about the arguments, which lack userId.
    ASSERT_TRUE(
        dispatcher.dispatch_command(CommandRequest { "enable_agent", json::object(), "main", answers.handle() }));
    EXPECT_EQ(answers.count(), 0u);
    ASSERT_EQ(queue.tasks.size(), 1u);
    queue.tasks.front()();
    EXPECT_EQ(answers.count(), 1u);
    EXPECT_EQ(answers.first(),
        "err:invalid args `userId` for command `enable_agent`: command enable_agent missing required key userId");
}

// Lookup takes no account of case folding, trimming or prefixes. The s suffix matters for the name
// ending in \0: it keeps the full 13 characters, where a plain C string would end after 12 and
// equal the real name.
TEST(CommandLookup, MatchesWholeNamesExactly)
{
    ThreadSpawner spawner;
    CommandDispatcher dispatcher(recording_bodies(), DispatchEnvironment { .spawn = spawner.spawner() });
    // Near misses of a command's name are no command: the dispatcher leaves them unanswered for
    // the bridge to reject.
    for (std::string name : { "Enable_agent"s, "enable_agent "s, " enable_agent"s, "enable"s, "enable_agents"s, ""s,
             "plugin:event|listen"s, "ENABLE_AGENT"s, "enable_agent\0"s }) {
        // The brackets make leading and trailing spaces and the empty name visible in a failure
        // message.
        SCOPED_TRACE("[" + name + "]");
        Answers answers;
        // Kept as the bridge keeps it, to reject with the not-found text afterwards.
        ReplyHandle kept = answers.handle();
        // False hands the duty to answer back to the caller, who still holds a copy of the handle.
        EXPECT_FALSE(dispatcher.dispatch_command(CommandRequest { name, json::object(), "main", kept }));
        EXPECT_EQ(answers.count(), 0u) << "no body ran";
    }
    // The exact name is the command, whichever way the request was built.
    Answers exact;
    EXPECT_TRUE(dispatcher.dispatch_command(
        CommandRequest { "enable_agent", json::parse(R"({"userId":"u"})"), "main", exact.handle() }));
    // enable_agent runs as a task on another thread, so its answer has to be waited for.
    ASSERT_TRUE(exact.wait_for_one());
    EXPECT_EQ(exact.first(), R"(ok:["u"])");
    // Two spaces are expected: the one that ends the name and the one in the message.
    EXPECT_EQ(command_not_found_text("enable_agent "), "Command enable_agent  not found");
    EXPECT_EQ(command_not_found_text("Enable_agent"), "Command Enable_agent not found");
}

// Bodies that nobody has set still answer. The arguments satisfy every command, so the rejection
// comes from the default body and not from decoding.
TEST(CommandBodiesDefaults, RejectWithTheCommandName)
{
    ThreadSpawner spawner;
    CommandDispatcher dispatcher(CommandBodies {}, DispatchEnvironment { .spawn = spawner.spawner() });
    for (const auto& info : command_table()) {
        std::string name(info.name);
        SCOPED_TRACE(name);
        EXPECT_EQ(run_command(dispatcher, name, full_args()), "err:" + name + " is not available in this build yet");
    }
}

// Whether a body throws or returns an error, the caller gets one rejection. Throwing is tried both
// on the calling thread (companion_ready) and inside a task (check_agent_status).
TEST(CommandBodyFailures, ExceptionsAndErrorsBecomeOneRejection)
{
    ThreadSpawner spawner;
    CommandBodies bodies;
    // Synchronous and asynchronous bodies that throw, fail, or throw something odd.
    bodies.companion_ready = [](CommandContext&) -> CommandReply { throw std::runtime_error("flag store broke"); };
    bodies.check_agent_status = [](CommandContext&) -> CommandReply { throw std::runtime_error("state broke"); };
    // An int is not a std::exception and has no message to pass on, so the expected text is built
    // from the command name.
    bodies.cmd_option_held = [](CommandContext&) -> CommandReply { throw 42; };
    // A returned error is passed on with its text unchanged.
    bodies.get_agent_user_id
        = [](CommandContext&) -> CommandReply { return Error("poisoned lock: another task failed inside"); };
    // Success without a value is answered as null.
    bodies.set_agent_user_id = [](Text, CommandContext&) -> CommandReply { return Result<void>(); };
    CommandDispatcher dispatcher(std::move(bodies), DispatchEnvironment { .spawn = spawner.spawner() });

    struct Case {
        const char* command;
        json args;
        const char* expected;
    } cases[] = {
        { "companion_ready", json::object(), "err:flag store broke" },
        { "check_agent_status", json::object(), "err:state broke" },
        { "cmd_option_held", json::object(), "err:cmd_option_held failed with an unknown exception" },
        { "get_agent_user_id", json::object(), "err:poisoned lock: another task failed inside" },
        { "set_agent_user_id", json { { "userId", "u" } }, "ok:null" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Answers answers;
        ASSERT_TRUE(dispatcher.dispatch_command(CommandRequest { c.command, c.args, "main", answers.handle() }));
        // Waits for the task to end and not just for a first answer, so that a second answer from
        // it would show in the count.
        spawner.join();
        EXPECT_EQ(answers.count(), 1u);
        EXPECT_EQ(answers.first(), c.expected);
    }
}

// Four ways of returning Deferred: the handle is answered later by another thread, it was never
// taken, it was taken but dropped, or it was deliberately left without an answer.
TEST(DeferredReplies, ASynchronousBodyCanAnswerFromAnotherThread)
{
    ThreadSpawner spawner;
    // Lives outside the body that starts it, because destroying a std::thread that is still
    // joinable terminates the program.
    std::thread worker;
    CommandBodies bodies;
    bodies.find_ax_element = [&](Text target, CommandContext& context) -> CommandReply {
        // The handle is what outlives the body; the context is only a reference parameter, so the
        // thread does not capture it.
        ReplyHandle reply = context.defer();
        // Captures by value, since reply and target are locals that are gone once the body has
        // returned.
        worker = std::thread([reply, target] {
            // ordered_json keeps "ok" ahead of "found", as the expected text has it.
            nlohmann::ordered_json found = { { "ok", true }, { "found", target == "Send" } };
            reply.resolve(found);
        });
        return Deferred {};
    };
    // Returns Deferred without having called defer(), so no handle exists that could answer, and
    // the dispatcher rejects the request itself.
    bodies.find_ocr_element = [](Text, Text, CommandContext&) -> CommandReply { return Deferred {}; };
    bodies.get_focused_ax_element = [](CommandContext& context) -> CommandReply {
        // The temporary handle is destroyed at the end of this statement, and losing the last
        // handle without an answer yields a rejection of its own.
        context.defer(); // and forgets to keep it
        return Deferred {};
    };
    bodies.restart_app = [](CommandContext& context) -> CommandReply {
        // Turns off the rejection that a dropped handle would otherwise cause.
        context.defer().leave_unanswered();
        return Deferred {};
    };
    CommandDispatcher dispatcher(std::move(bodies), DispatchEnvironment { .spawn = spawner.spawner() });

    Answers found;
    ASSERT_TRUE(dispatcher.dispatch_command(
        CommandRequest { "find_ax_element", json { { "target", "Send" } }, "agent-island", found.handle() }));
    ASSERT_TRUE(found.wait_for_one());
    worker.join();
    EXPECT_EQ(found.first(), R"(ok:{"ok":true,"found":true})");

    // The two texts tell the cases apart: this one for a handle that was never taken, the next for
    // one that was taken and lost.
    EXPECT_EQ(run_command(dispatcher, "find_ocr_element", json { { "target", "a" }, { "imageBase64", "b" } }),
        "err:find_ocr_element returned no reply");
    EXPECT_EQ(
        run_command(dispatcher, "get_focused_ax_element", json::object()), "err:the command ended without a reply");

    Answers restart;
    ASSERT_TRUE(
        dispatcher.dispatch_command(CommandRequest { "restart_app", json::object(), "main", restart.handle() }));
    // No wait is needed: restart_app runs on the calling thread, so anything it answered would be
    // counted by now.
    EXPECT_EQ(restart.count(), 0u);
}

// The return value tells a caller whether its answer was the one that counted.
TEST(DeferredReplies, OnlyTheFirstAnswerCounts)
{
    Answers answers;
    ReplyHandle reply = answers.handle();
    EXPECT_TRUE(reply.resolve(1));
    EXPECT_FALSE(reply.reject("late"));
    // A copy shares the answered state with the original, so it cannot answer a second time.
    EXPECT_FALSE(ReplyHandle(reply).resolve(2));
    EXPECT_EQ(answers.count(), 1u);
    EXPECT_EQ(answers.first(), "ok:1");
}

// The order is forced by a latch and not by sleeping: the first request blocks until the second
// has been answered. This works only if each task has a thread of its own; run one after another,
// the first would wait forever.
TEST(CommandPlacement, ConcurrentTasksAnswerInTheOrderTheyFinish)
{
    ThreadSpawner spawner;
    std::latch second_done(1);
    std::mutex order_mutex;
    std::vector<std::string> order;
    CommandBodies bodies;
    // The first request waits until the second one has answered.
    bodies.open_app = [&](Text name, CommandContext&) -> CommandReply {
        if (name == "first")
            second_done.wait();
        // Taken after the wait. Holding it while waiting would keep the second body from recording
        // its name, and neither would finish.
        std::lock_guard lock(order_mutex);
        order.push_back(name);
        return name;
    };
    CommandDispatcher dispatcher(std::move(bodies), DispatchEnvironment { .spawn = spawner.spawner() });
    Answers first;
    Answers second;
    // A hand-made handle, because the answer must also open the latch after it has been recorded.
    ReplyHandle second_reply([&](ReplyOutcome outcome) {
        {
            std::lock_guard lock(second.mutex);
            second.outcomes.push_back(std::move(outcome));
        }
        // Runs after the inner block has released the mutex. A latch must not be counted below
        // zero, which holds because a handle passes on only its first answer.
        second_done.count_down();
    });
    ASSERT_TRUE(dispatcher.dispatch_command(
        CommandRequest { "open_app", json { { "name", "first" } }, "main", first.handle() }));
    ASSERT_TRUE(dispatcher.dispatch_command(
        CommandRequest { "open_app", json { { "name", "second" } }, "main", second_reply }));
    ASSERT_TRUE(first.wait_for_one());
    // Both threads must have ended before order is read below without its mutex.
    spawner.join();
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(order, (std::vector<std::string> { "second", "first" }));
    EXPECT_EQ(first.first(), R"(ok:"first")");
}

// The body returns both values it reads from its context, joined by a slash, so one comparison
// covers the window label and the command name.
TEST(CommandContextInfo, BodiesSeeTheCallingWindow)
{
    ThreadSpawner spawner;
    CommandBodies bodies;
    bodies.companion_ready
        = [](CommandContext& context) -> CommandReply { return context.window_label() + "/" + context.command(); };
    CommandDispatcher dispatcher(std::move(bodies), DispatchEnvironment { .spawn = spawner.spawner() });
    // The last argument sets the calling window's label, which other calls to run_command leave at
    // its default.
    EXPECT_EQ(run_command(dispatcher, "companion_ready", json::object(), "cursor-companion"),
        R"(ok:"cursor-companion/companion_ready")");
}
