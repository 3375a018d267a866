// The agent's accessibility commands over the module's C entries.
#include "agent/ax_commands.h"
#include "agent/install_accessibility_commands.h"

#include "commands/bodies.h"
#include "core/runtime.h"
#include "pelloch_ax/module.h"
#include "pelloch_ax/module_string.h"
#include "platform/fake/accessibility_fake.h"
#include "tests/pelloch-ax/manual_queue.h"
#include "tests/pelloch-ax/tree_builders.h"

#include <gtest/gtest.h>

namespace orr::agent {
namespace {

using pelloch_ax::testing::button;
using pelloch_ax::testing::element;

// Gives the stub entries below an autoreleased module string to return, so they do not free it
// themselves.
pelloch_string* answer_text(const char* text)
{
    return pelloch_ax::autoreleased_string(text);
}

// Installs the module over fakes for each test. Work put on the manual queue waits for drain(),
// which lets a test look at the state before and after it runs.
struct AxCommandsTest : ::testing::Test {
    pelloch_ax::testing::ManualQueue queue;
    ManualClock clock;
    platform::fake::FakeAccessibilityBackend accessibility;
    platform::fake::FakeObserverSource observer;
    std::size_t live_before = 0;

    void SetUp() override
    {
        // Empties the autorelease pool before the baseline is taken, so strings left by an earlier
        // test do not count in live_before.
        pelloch_autorelease_drain();
        live_before = pelloch_ax::live_string_count();
        auto root = element("AXApplication");
        root->add(button("Export", { 12, 30, 64, 22 }));
        // The front application and the element tree are tied together by pid 50.
        accessibility.front = platform::FrontmostApplication { 50, std::nullopt };
        accessibility.applications[50] = root;
        pelloch_ax::install(pelloch_ax::ModuleHost { &queue, &accessibility, &observer, nullptr, &clock, 1, {} });
    }
    void TearDown() override
    {
        // Queued work has to run while the module is still installed and the fakes are alive.
        queue.drain();
        pelloch_ax::uninstall();
        EXPECT_EQ(pelloch_ax::live_string_count(), live_before) << "module strings leaked";
    }
};

// Comparing the whole dumped text pins the key order and the form of the numbers as well: the
// frame { 12, 30, 64, 22 } comes back as x 12.0, y 30.0, w 64.0 and h 22.0. The query "export"
// also shows that case does not matter for the match.
TEST_F(AxCommandsTest, AnswersReachThePageWithSortedKeys)
{
    auto found = find_ax_element("export");
    ASSERT_TRUE(found.is_ok());
    EXPECT_EQ(dump_json(ReplyValue(found.value())),
        R"({"confidence":1.0,"found":true,"h":22.0,"ok":true,"role":"AXButton","title":"Export","w":64.0,"x":12.0,"y":30.0})");

    // A search without a match is still "ok", with the reason beside "found".
    auto low = find_ax_element("Print");
    EXPECT_EQ(dump_json(ReplyValue(low.value())), R"({"found":false,"ok":true,"reason":"low_confidence"})");

    // A failure of the module is an answer, not a rejection.
    accessibility.trusted = false;
    auto refused = get_focused_ax_element();
    ASSERT_TRUE(refused.is_ok());
    EXPECT_EQ(dump_json(ReplyValue(refused.value())), R"({"ok":false,"reason":"accessibility_not_trusted"})");
}

// The stub table takes the place of the module's entries. The first text stops inside an object
// and the second has more text after a complete value; both must become errors, with a prefix that
// tells the accessibility commands from the text-recognition one.
TEST_F(AxCommandsTest, AnAnswerThatDoesNotParseIsARejection)
{
    AxEntries broken;
    broken.find_ax_element = [](pelloch_string*) { return answer_text(R"({"ok":true,)"); };
    broken.focused_ax_element = [] { return answer_text("{} {}"); };
    broken.find_ocr_element = [](pelloch_string*, pelloch_string*) { return answer_text(""); };

    auto find = find_ax_element("Export", broken);
    ASSERT_TRUE(find.is_error());
    EXPECT_TRUE(find.error().message().starts_with("ax parse error: parse error at line 1")) << find.error().message();
    auto focused = get_focused_ax_element(broken);
    ASSERT_TRUE(focused.is_error());
    EXPECT_TRUE(focused.error().message().starts_with("ax parse error: ")) << focused.error().message();
    auto ocr = find_ocr_element("Export", "AAAA", broken);
    ASSERT_TRUE(ocr.is_error());
    EXPECT_TRUE(ocr.error().message().starts_with("ocr parse error: ")) << ocr.error().message();
}

TEST_F(AxCommandsTest, TheObserverCommandsScheduleAndAnswerAtOnce)
{
    AccessibilityCommandServices services;
    int warmed = 0;
    services.warm_up = [&] { ++warmed; };
    CommandBodies bodies;
    install_accessibility_commands(bodies, services);
    Runtime runtime;
    CommandContext ctx("start_ax_observer", "cursor-companion", nullptr, nullptr, &runtime, ReplyHandle());

    // The sequence starts at 0, and the single notification further down moves it to 1.
    EXPECT_EQ(bodies.ax_change_seq(ctx).value(), 0);
    CommandReply started = bodies.start_ax_observer(ctx);
    ASSERT_TRUE(started.is_value());
    EXPECT_TRUE(started.value().is_null());
    EXPECT_FALSE(observer.watching()); // only scheduled
    queue.drain();
    EXPECT_TRUE(observer.watching());
    observer.notify_from(50);
    ReplyValue seq = bodies.ax_change_seq(ctx).value();
    // The type is checked apart from the value, so a fractional 1.0 would not pass.
    EXPECT_TRUE(seq.is_number_integer());
    EXPECT_EQ(seq, 1);

    (void)bodies.start_ax_observer(ctx);
    // The repeated start and this stop are both issued before the drain, so the final state
    // depends on the queue running them in order.
    EXPECT_TRUE(bodies.stop_ax_observer(ctx).value().is_null());
    queue.drain();
    EXPECT_FALSE(observer.watching());
    // The text-recognition engines are loaded once, on the first start only.
    for (int i = 0; i < 100 && warmed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(warmed, 1);
}

} // namespace
} // namespace orr::agent
