// The C boundary as the agent uses it: strings created, passed, retained and released.
#include "pelloch_ax/pelloch_ax.h"

#include "core/encoding.h"
#include "core/json.h"
#include "jpeg_fixtures.h"
#include "manual_queue.h"
#include "pelloch_ax/module.h"
#include "pelloch_ax/module_string.h"
#include "platform/fake/accessibility_fake.h"
#include "platform/fake/text_recognition_fake.h"
#include "tree_builders.h"

#include <gtest/gtest.h>

#include <thread>

namespace orr::pelloch_ax {
namespace {

using namespace testing;

// The caller owns the returned string and must release it. The size is passed along, so the text
// needs no terminating null.
pelloch_string* make(std::string_view text)
{
    return pelloch_string_create(text.data(), text.size());
}
// Copies the bytes out by size, so the result outlives the release of the string.
std::string read(const pelloch_string* s)
{
    return std::string(pelloch_string_data(s), pelloch_string_size(s));
}

// Each test doubles as a leak check: the number of live strings at the end must equal the number
// at the start.
struct BoundaryTest : ::testing::Test {
    ManualQueue queue;
    ManualClock clock;
    platform::fake::FakeAccessibilityBackend accessibility;
    platform::fake::FakeObserverSource observer;
    platform::fake::FakeTextRecognizer text;
    std::size_t live_before = 0;

    void SetUp() override
    {
        // Drained before counting. An answer left in this thread's pool by an earlier test would
        // raise the baseline, and its later release would make the final count too low.
        pelloch_autorelease_drain();
        live_before = live_string_count();
        Element root = element("AXApplication");
        root->add(button("Export", { 1, 2, 30, 20 }));
        // The front process id, 77, is also the key of the tree below, so a search in the front
        // application reaches the "Export" button.
        accessibility.front = platform::FrontmostApplication { 77, std::nullopt };
        accessibility.applications[77] = root;
        accessibility.focused = element("AXTextField", "Name");
        // The module receives pointers to members of this fixture, so TearDown must uninstall it
        // before they are destroyed.
        install(ModuleHost { &queue, &accessibility, &observer, &text, &clock, 1, {} });
    }
    void TearDown() override
    {
        // Posted observer jobs run while the services are still installed; after that the pool is
        // emptied so that unretained answers do not count as leaks.
        queue.drain();
        uninstall();
        pelloch_autorelease_drain();
        EXPECT_EQ(live_string_count(), live_before);
    }

    // What the agent side does for one query.
    std::string call_find(std::string_view target)
    {
        pelloch_string* argument = make(target);
        // The answer is handed out unowned, held by the thread's pool. Retaining it keeps it
        // readable whatever happens to the pool before the matching release.
        pelloch_string* answer = pelloch_string_retain(pelloch_find_ax_element(argument));
        pelloch_string_release(argument);
        std::string bytes = read(answer);
        pelloch_string_release(answer);
        // Drops the pool's own reference; without this the answer would stay alive after the
        // release above.
        pelloch_autorelease_drain();
        return bytes;
    }
};

TEST_F(BoundaryTest, QueriesLeaveNoStringBehind)
{
    // The query is in lower case and the title is not, so matching ignores case.
    EXPECT_EQ(parse_json(call_find("export")).value().value["title"], "Export");
    EXPECT_EQ(live_string_count(), live_before);

    pelloch_string* focused = pelloch_string_retain(pelloch_focused_ax_element());
    EXPECT_EQ(parse_json(read(focused)).value().value["role"], "AXTextField");
    pelloch_string_release(focused);

    text.answer({ { "Export", 0.1, 0.5, 0.2, 0.1, {} } });
    pelloch_string* target = make("Export");
    pelloch_string* image = make(base64_encode(solid_jpeg(16, 16)));
    pelloch_string* answer = pelloch_string_retain(pelloch_find_ocr_element(target, image));
    // The arguments can go before the answer is read, because the answer does not depend on them.
    pelloch_string_release(image);
    pelloch_string_release(target);
    EXPECT_EQ(parse_json(read(answer)).value().value["found"], true);
    pelloch_string_release(answer);
    pelloch_autorelease_drain();
    EXPECT_EQ(live_string_count(), live_before);
}

TEST_F(BoundaryTest, AnAnswerStaysValidUntilTheThreadDrainsOrCallsAgain)
{
    pelloch_string* target = make("Export");
    pelloch_string* first = pelloch_find_ax_element(target); // +0
    // Two strings are live: the target made here and the answer in the pool.
    EXPECT_EQ(live_string_count(), live_before + 2);
    EXPECT_NE(read(first).find("\"found\":true"), std::string::npos);
    // The next call drains the pool: the earlier answer goes unless it was retained.
    pelloch_string* kept = pelloch_string_retain(first);
    pelloch_string* second = pelloch_find_ax_element(target);
    EXPECT_EQ(read(kept), read(second));
    // Ends the extra reference to the first answer. The second was never retained, so the drain
    // below is enough to free it.
    pelloch_string_release(kept);
    pelloch_string_release(target);
    pelloch_autorelease_drain();
    EXPECT_EQ(live_string_count(), live_before);
}

TEST_F(BoundaryTest, AnAnswerCanBePassedBackAsAnArgument)
{
    pelloch_string* target = make("Export");
    pelloch_string* answer = pelloch_find_ax_element(target);
    // The entry retains its argument before it drains the pool that holds it.
    pelloch_string* again = pelloch_find_ax_element(answer);
    EXPECT_GT(pelloch_string_size(again), 0u);
    // Neither answer is released here, since the pool owns both; TearDown drains it and checks the
    // count.
    pelloch_string_release(target);
}

TEST_F(BoundaryTest, AThreadsPoolIsDrainedWhenTheThreadEnds)
{
    // The worker releases its target but never drains, so its answer can be freed only by the
    // cleanup at thread exit. The count is taken after the join, when that has happened.
    std::thread worker([] {
        pelloch_string* target = make("Export");
        (void)pelloch_find_ax_element(target);
        pelloch_string_release(target);
    });
    worker.join();
    EXPECT_EQ(live_string_count(), live_before);
}

TEST_F(BoundaryTest, ObserverEntriesScheduleAndReturnAtOnce)
{
    EXPECT_EQ(pelloch_ax_change_seq(), 0);
    pelloch_start_ax_observer();
    // Starting merely posts a job, so nothing is watched until the queue is drained.
    EXPECT_EQ(queue.pending(), 1u);
    EXPECT_FALSE(observer.watching());
    queue.drain();
    EXPECT_TRUE(observer.watching());
    observer.notify_from(77);
    EXPECT_EQ(pelloch_ax_change_seq(), 1);
    pelloch_stop_ax_observer();
    queue.drain();
    EXPECT_FALSE(observer.watching());
    // Stopping ends the watching but does not reset the count.
    EXPECT_EQ(pelloch_ax_change_seq(), 1);
}

TEST(BoundaryUninstalled, AnswersWithoutServicesAreStillAnswers)
{
    // This test does not use the fixture, so it puts the module into the uninstalled state itself.
    uninstall();
    pelloch_string* target = make("Export");
    EXPECT_EQ(read(pelloch_find_ax_element(target)), R"({"ok":false,"reason":"accessibility_not_trusted"})");
    EXPECT_EQ(read(pelloch_focused_ax_element()), R"({"ok":false,"reason":"accessibility_not_trusted"})");
    pelloch_string* image = make(base64_encode(solid_jpeg(8, 8)));
    EXPECT_EQ(read(pelloch_find_ocr_element(target, image)), R"({"ok":false,"reason":"ocr_failed"})");
    // With no services installed the call must simply return, and the sequence reads 0.
    pelloch_start_ax_observer();
    EXPECT_EQ(pelloch_ax_change_seq(), 0);
    pelloch_string_release(image);
    pelloch_string_release(target);
    pelloch_autorelease_drain();
}

} // namespace
} // namespace orr::pelloch_ax
