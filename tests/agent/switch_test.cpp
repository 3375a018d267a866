/*
 * Checks the agent's switch and the state around it: the user id, the active conversation, the
 * captured context waiting to be picked up, and two guidance flags. Commands change the state
 * under one lock, and switching on or off then emits an event, which the fixture records. The
 * context passes from store_init_data to get_agent_init_data, which hands it over once and leaves
 * null behind. Several tests break the lock on purpose, to show that a command then fails without
 * changing anything. The guidance flags sit outside that state and are read directly.
 */
#include "agent_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <set>
#include <thread>

using namespace orr;
using namespace orr::agent;
using namespace orr::agent::testing;

namespace {

// Fills the text fields and leaves the optional ones unset. The selected text is what tests use to
// tell one stored context from another.
AgentInitData pending_context(std::string selected)
{
    AgentInitData data;
    data.user_id = "u1";
    data.selected_text = std::move(selected);
    data.screenshot_status = "pending";
    return data;
}

json status_event(bool enabled)
{
    return json { { "enabled", enabled } };
}

} // namespace

// A missing user and a missing context are both answered as null, not as an error or an empty
// string, and asking emits no event.
TEST(AgentSwitch, StartsDisabledWithNothingSet)
{
    AgentFixture f;
    EXPECT_EQ(f.agent->check_agent_status().value(), json(false));
    EXPECT_EQ(f.agent->get_agent_user_id().value(), json(nullptr));
    EXPECT_EQ(f.agent->get_agent_init_data().value(), json(nullptr));
    EXPECT_TRUE(f.events.events().empty());
}

// Events are not filtered for real changes: enabling twice and disabling twice gives four events.
// A listener has to cope with being told the same status again.
TEST(AgentSwitch, EveryEnableAndDisableEmitsAfterTheChange)
{
    AgentFixture f;
    ASSERT_TRUE(f.agent->enable_agent("alice").is_ok());
    ASSERT_TRUE(f.agent->enable_agent("bob").is_ok());
    ASSERT_TRUE(f.agent->disable_agent().is_ok());
    ASSERT_TRUE(f.agent->disable_agent().is_ok());
    std::vector<EmittedEvent> expected = {
        { "agent-status-changed", status_event(true) },
        { "agent-status-changed", status_event(true) },
        { "agent-status-changed", status_event(false) },
        { "agent-status-changed", status_event(false) },
    };
    EXPECT_EQ(f.events.events(), expected);
    // Compares the serialized text as well, since that is the form a page receives.
    EXPECT_EQ(dump_json(f.events.events()[0].payload), R"({"enabled":true})");
    // Disabling forgets neither the user nor the switch order: the second user won.
    EXPECT_EQ(f.agent->get_agent_user_id().value(), json("bob"));
    EXPECT_EQ(f.agent->check_agent_status().value(), json(false));
}

TEST(AgentSwitch, AListenerThatAsksBackSeesTheNewStateAndFindsTheLockFree)
{
    // A page answers "agent-status-changed" by asking check_agent_status; the event must come
    // after the change and with the state lock released, or that question waits on the emit.
    std::unique_ptr<Agent> agent;
    // The question is asked from another thread. On the emitting thread, a lock still held during
    // the emit could hang the test instead of failing it.
    std::vector<std::thread> askers;
    std::vector<std::string> seen;
    Emitter emitter = [&](std::string_view, const json& payload) -> Result<void> {
        // Shared between this call and the asking thread. If the wait below times out, the emitter
        // returns while that thread is still blocked, and the promise must still exist when it
        // finally answers.
        auto answer = std::make_shared<std::promise<json>>();
        std::future<json> future = answer->get_future();
        askers.emplace_back([&agent, answer] { answer->set_value(agent->check_agent_status().value()); });
        // Five seconds is a bound for the failing case. When the lock is free the answer comes
        // almost at once, and when it is held the test reports that instead of waiting for ever.
        if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            seen.push_back("lock held during the emit");
        else
            seen.push_back(dump_json(payload) + " -> " + dump_json(future.get()));
        return {};
    };
    // The emitter refers to the agent variable, not to an agent, so it can be written before the
    // agent exists. No event is emitted until enable_agent runs below.
    agent = std::make_unique<Agent>(AgentServices { emitter, nullptr, nullptr, nullptr });
    ASSERT_TRUE(agent->enable_agent("u").is_ok());
    ASSERT_TRUE(agent->disable_agent().is_ok());
    // A thread object destroyed while still joinable ends the whole process, so each asker is
    // joined before the vector goes away. The agent they question is still alive here.
    for (auto& asker : askers)
        asker.join();
    EXPECT_EQ(seen, (std::vector<std::string> { R"({"enabled":true} -> true)", R"({"enabled":false} -> false)" }));
}

// The event is a notice, not part of the change: the command answers null as usual and the switch
// stays on. The empty user id is kept as an empty string, distinct from the null that means no
// user.
TEST(AgentSwitch, AFailedEmitStillAnswersAndKeepsTheChange)
{
    AgentFixture f;
    f.events.fail_emits();
    EXPECT_EQ(f.agent->enable_agent("").value(), json(nullptr));
    EXPECT_EQ(f.agent->check_agent_status().value(), json(true));
    EXPECT_EQ(f.agent->get_agent_user_id().value(), json(""));
}

// Naming a user neither turns the agent on nor emits a status event; the switch is left to
// enable_agent and disable_agent.
TEST(AgentSwitch, UserIdAndSwitchAreIndependent)
{
    AgentFixture f;
    ASSERT_TRUE(f.agent->set_agent_user_id("carol").is_ok());
    EXPECT_EQ(f.agent->check_agent_status().value(), json(false));
    EXPECT_TRUE(f.events.events().empty());
    EXPECT_EQ(f.agent->get_agent_user_id().value(), json("carol"));
}

// An empty string is a value here and is stored as such. Just nullopt clears the conversation, so
// the two must not be folded together.
TEST(AgentSwitch, ActiveConversationIsSetAndCleared)
{
    AgentFixture f;
    ASSERT_TRUE(f.agent->set_active_conversation("c-1").is_ok());
    EXPECT_EQ(f.agent->state().lock("x").value()->conversation_id, std::optional<std::string>("c-1"));
    ASSERT_TRUE(f.agent->set_active_conversation(std::string()).is_ok());
    EXPECT_EQ(f.agent->state().lock("x").value()->conversation_id, std::optional<std::string>(""));
    ASSERT_TRUE(f.agent->set_active_conversation(std::nullopt).is_ok());
    EXPECT_EQ(f.agent->state().lock("x").value()->conversation_id, std::nullopt);
}

// Taking the context empties its slot, so a second reader gets null and cannot act on the same
// capture again.
TEST(AgentSwitch, InitDataIsTakenOnce)
{
    AgentFixture f;
    ASSERT_TRUE(f.agent->store_init_data(pending_context("hello")).is_ok());
    json first = f.agent->get_agent_init_data().value();
    EXPECT_EQ(first["selected_text"], "hello");
    EXPECT_EQ(first["screenshot_status"], "pending");
    EXPECT_EQ(f.agent->get_agent_init_data().value(), json(nullptr));
}

TEST(AgentSwitch, BrokenLockFailsEveryCommandAndChangesNothing)
{
    struct Case {
        const char* command;
        std::function<Result<json>(Agent&)> call;
    };
    const Case cases[] = {
        { "enable_agent", [](Agent& a) { return a.enable_agent("mallory"); } },
        { "disable_agent", [](Agent& a) { return a.disable_agent(); } },
        { "check_agent_status", [](Agent& a) { return a.check_agent_status(); } },
        { "set_active_conversation", [](Agent& a) { return a.set_active_conversation("other"); } },
        { "get_agent_init_data", [](Agent& a) { return a.get_agent_init_data(); } },
        { "get_agent_user_id", [](Agent& a) { return a.get_agent_user_id(); } },
        { "set_agent_user_id", [](Agent& a) { return a.set_agent_user_id("mallory"); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // A new fixture per row, because a broken lock stays broken and would spoil the rows after
        // it.
        AgentFixture f;
        ASSERT_TRUE(f.agent->enable_agent("alice").is_ok());
        ASSERT_TRUE(f.agent->set_active_conversation("conv").is_ok());
        ASSERT_TRUE(f.agent->store_init_data(pending_context("kept")).is_ok());
        // The enable above has already emitted an event, so the check compares with this count and
        // not with zero.
        size_t events_before = f.events.events().size();

        f.agent->state().mark_broken();
        auto result = c.call(*f.agent);
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error().message(), "poisoned lock: another task failed inside");
        EXPECT_EQ(f.events.events().size(), events_before);

        // The lock stays refused: a second try of the same command fails the same way.
        EXPECT_EQ(c.call(*f.agent).error().message(), "poisoned lock: another task failed inside");

        // Nothing the command would have changed was changed.
        auto state = f.agent->state().lock_ignoring_broken();
        // The failing commands tried to write "mallory" and "other", so the old values here prove
        // that no write slipped in before the lock was refused.
        EXPECT_EQ(state->user_id, std::optional<std::string>("alice"));
        EXPECT_TRUE(state->enabled);
        EXPECT_EQ(state->conversation_id, std::optional<std::string>("conv"));
        // Guards the line after it, which reads through the optional. The row for
        // get_agent_init_data is the one that could empty it.
        ASSERT_TRUE(state->pending_init_data.has_value()) << "the pending context was taken";
        EXPECT_EQ(state->pending_init_data->selected_text, "kept");
    }
}

TEST(AgentSwitch, TwoRacingTakersSeeEachStoredContextExactlyOnce)
{
    AgentFixture f;
    constexpr int kValues = 2000;
    std::atomic<bool> producing { true };
    std::mutex seen_mutex;
    // A multiset keeps repeats, so a context handed to both takers shows up as a count of 2. A
    // plain set would hide exactly the fault looked for.
    std::multiset<std::string> seen;

    auto taker = [&] {
        while (true) {
            // Read before the take, not after. Otherwise a taker could find nothing, miss a final
            // value stored right then, see that producing has ended, and leave that value behind.
            // In this order, an empty take after producing ended really means there is nothing
            // left.
            bool last_round = !producing.load();
            json taken = f.agent->get_agent_init_data().value();
            if (!taken.is_null()) {
                std::lock_guard lock(seen_mutex);
                seen.insert(taken["selected_text"].get<std::string>());
            } else if (last_round) {
                return;
            }
        }
    };
    std::thread a(taker);
    std::thread b(taker);
    std::set<std::string> stored;
    for (int i = 0; i < kValues; ++i) {
        // Each text is unique, so finding one twice can only mean that one stored context was
        // taken twice.
        std::string text = "v" + std::to_string(i);
        ASSERT_TRUE(f.agent->store_init_data(pending_context(text)).is_ok());
        stored.insert(text);
        // Give the takers a chance at most values; a replaced value is simply never taken.
        if (i % 2 == 0)
            std::this_thread::yield();
    }
    producing.store(false);
    a.join();
    b.join();

    for (const auto& text : seen) {
        EXPECT_EQ(seen.count(text), 1u) << text << " was taken twice";
        EXPECT_TRUE(stored.contains(text));
    }
    // Keeps the loop above from passing on an empty set. At least v1999 must arrive: nothing
    // replaces it, and the takers go on until they find the slot empty.
    EXPECT_FALSE(seen.empty());
}

// Members come out sorted by name, and unset optionals are written as null instead of being
// dropped, so a reader can count on all the keys being there.
TEST(AgentInitDataJson, WritesAllSevenMembersInByteOrder)
{
    struct Case {
        const char* name;
        AgentInitData data;
        const char* bytes;
    };
    AgentInitData full;
    full.user_id = "u\"1";
    // Newline, tab, quote and backslash must be escaped, while the accented letter and U+2028 go
    // out as plain UTF-8. The empty page text must stay an empty string, since null means it is
    // not known.
    full.selected_text = "line\nnext\t\u00e9\u2028end\\";
    full.conversation_id = "c";
    full.screenshot_base64 = "iVBORw0KGgo=";
    full.screenshot_status = "captured";
    full.source_url = "https://example.com/a?b=1&c=<2>";
    full.page_text = "";
    const Case cases[] = {
        { "nothing known yet", { "", "", std::nullopt, std::nullopt, "pending", std::nullopt, std::nullopt },
            R"({"conversation_id":null,"page_text":null,"screenshot_base64":null,"screenshot_status":"pending",)"
            R"("selected_text":"","source_url":null,"user_id":""})" },
        { "everything, with escapes", full,
            "{\"conversation_id\":\"c\",\"page_text\":\"\",\"screenshot_base64\":\"iVBORw0KGgo=\","
            "\"screenshot_status\":\"captured\",\"selected_text\":\"line\\nnext\\t\u00e9\u2028end\\\\\","
            "\"source_url\":\"https://example.com/a?b=1&c=<2>\",\"user_id\":\"u\\\"1\"}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentFixture f;
        ASSERT_TRUE(f.agent->store_init_data(c.data).is_ok());
        EXPECT_EQ(dump_json(f.agent->get_agent_init_data().value()), c.bytes);
    }
}

TEST(AgentInitDataJson, InvalidUtf8FromOutsideIsReplacedNotThrown)
{
    AgentFixture f;
    // The byte 0xff cannot occur in valid UTF-8. It comes out as the three bytes EF BF BD, the
    // replacement character U+FFFD, and the text around it survives.
    AgentInitData data = pending_context("bad \xff byte");
    ASSERT_TRUE(f.agent->store_init_data(data).is_ok());
    std::string text = dump_json(f.agent->get_agent_init_data().value());
    EXPECT_NE(text.find("bad \xEF\xBF\xBD byte"), std::string::npos) << text;
}

TEST(AgentGuidanceFlags, StoreWhatTheyAreGiven)
{
    AgentFixture f;
    EXPECT_EQ(f.agent->set_guidance_active(true), json(nullptr));
    EXPECT_TRUE(f.agent->flags().guidance_active.load());
    f.agent->set_guidance_active(false);
    EXPECT_FALSE(f.agent->flags().guidance_active.load());
    EXPECT_FALSE(f.agent->flags().companion_ready.load());
    // Takes no argument and is only seen to raise its flag, unlike set_guidance_active, which
    // stores either value.
    EXPECT_EQ(f.agent->companion_ready(), json(nullptr));
    EXPECT_TRUE(f.agent->flags().companion_ready.load());
}
