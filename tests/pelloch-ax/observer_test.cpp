/*
 * Checks how a ChangeObserver counts changes and which application it stays bound to, with fakes
 * for the front application and the notification source. Starting and stopping go through a queue
 * the test drains by hand, so each request can be checked before and after it takes effect.
 * Activations and notifications from the fake source are counted at once, without a drain. One
 * running sequence number counts both kinds and survives a stop.
 */
#include "pelloch_ax/observer.h"

#include "manual_queue.h"
#include "platform/fake/accessibility_fake.h"

#include <gtest/gtest.h>

namespace orr::pelloch_ax {
namespace {

// The process id given to the observer as its own; the other two stand for foreign applications.
constexpr int self = 100;
constexpr int app_a = 200;
constexpr int app_b = 300;

struct ObserverTest : ::testing::Test {
    testing::ManualQueue queue;
    platform::fake::FakeAccessibilityBackend front;
    platform::fake::FakeObserverSource source;
    ChangeObserver observer { queue, front, source, self };

    // Changes what is in front without announcing it, so the observer learns of it at its next
    // start or activation.
    void bring_to_front(int pid) { front.front = platform::FrontmostApplication { pid, std::nullopt }; }
    void switch_to(int pid)
    {
        // The front application must be set before the activation is sent, because the observer
        // looks it up while handling it.
        bring_to_front(pid);
        source.activate();
    }
    void started_on(int pid)
    {
        bring_to_front(pid);
        observer.start();
        // Without the drain the start would still be waiting and nothing would be bound.
        queue.drain();
    }
};

TEST_F(ObserverTest, StartsAtZeroAndStartTakesEffectOnlyWhenTheQueueRuns)
{
    EXPECT_EQ(observer.sequence(), 0);
    bring_to_front(app_a);
    observer.start();
    EXPECT_EQ(source.watch_starts, 0);
    EXPECT_TRUE(source.created.empty());
    EXPECT_EQ(queue.pending(), 1u);

    queue.drain();
    EXPECT_EQ(source.watch_starts, 1);
    EXPECT_EQ(source.observed(), app_a);
    // Neither starting nor the first binding counts as a change.
    EXPECT_EQ(observer.sequence(), 0);
}

TEST_F(ObserverTest, RegistersTheElevenNotificationsInOrder)
{
    started_on(app_a);
    EXPECT_EQ(source.notifications,
        (std::vector<std::string> { "AXFocusedUIElementChanged", "AXFocusedWindowChanged", "AXMainWindowChanged",
            "AXWindowCreated", "AXUIElementDestroyed", "AXValueChanged", "AXTitleChanged", "AXSelectedTextChanged",
            "AXSelectedChildrenChanged", "AXRowCountChanged", "AXLayoutChanged" }));
}

TEST_F(ObserverTest, EveryNotificationOfTheObservedApplicationCounts)
{
    started_on(app_a);
    source.notify_from(app_a);
    source.notify_from(app_a);
    source.notify_from(app_a);
    EXPECT_EQ(observer.sequence(), 3);
}

TEST_F(ObserverTest, StartingTwiceWatchesActivationsOnceAndOnlyRebinds)
{
    started_on(app_a);
    observer.start();
    queue.drain();
    EXPECT_EQ(source.watch_starts, 1);
    // A second start with the same application in front keeps the existing binding and makes no
    // new one.
    EXPECT_EQ(source.created, std::vector<int> { app_a });

    bring_to_front(app_b);
    observer.start();
    queue.drain();
    EXPECT_EQ(source.watch_starts, 1);
    EXPECT_EQ(source.observed(), app_b);
    EXPECT_EQ(observer.sequence(), 0); // a start is no activation
}

TEST_F(ObserverTest, OurOwnWindowInFrontKeepsThePreviousApplicationObserved)
{
    started_on(app_a);
    switch_to(self);
    // Bringing our own window forward counts as an activation, but the binding stays with the
    // application that was there before.
    EXPECT_EQ(observer.sequence(), 1);
    EXPECT_EQ(source.observed(), app_a);
    switch_to(app_a);
    EXPECT_EQ(observer.sequence(), 2);
    EXPECT_EQ(source.observed(), app_a);
    EXPECT_EQ(source.created, std::vector<int> { app_a }); // never rebound
    source.notify_from(app_a);
    // Two activations and one notification make three, which also shows that the old binding still
    // delivers.
    EXPECT_EQ(observer.sequence(), 3);
}

TEST_F(ObserverTest, AnotherApplicationInFrontTakesTheObserverOver)
{
    started_on(app_a);
    switch_to(app_b);
    EXPECT_EQ(observer.sequence(), 1);
    EXPECT_EQ(source.observed(), app_b);
    // The old binding is removed, not kept beside the new one, so the notification from app_a
    // below adds nothing.
    EXPECT_EQ(source.removals, 1);
    source.notify_from(app_a);
    EXPECT_EQ(observer.sequence(), 1);
    source.notify_from(app_b);
    EXPECT_EQ(observer.sequence(), 2);
}

TEST_F(ObserverTest, NothingInFrontObservesNothing)
{
    started_on(app_a);
    front.front.reset();
    source.activate();
    // The activation counts even though there is no application to bind to.
    EXPECT_EQ(observer.sequence(), 1);
    EXPECT_EQ(source.observed(), std::nullopt);
    switch_to(app_a);
    EXPECT_EQ(source.observed(), app_a);
}

TEST_F(ObserverTest, AnObserverThatCannotBeMadeIsTriedAgainOnTheNextActivation)
{
    // The source refuses to create an observer for app_a, so the start succeeds with nothing
    // bound.
    source.refuse = { app_a };
    started_on(app_a);
    EXPECT_EQ(source.observed(), std::nullopt);
    EXPECT_TRUE(observer.is_started());
    source.refuse.clear();
    switch_to(app_a);
    EXPECT_EQ(observer.sequence(), 1); // activations still count
    EXPECT_EQ(source.observed(), app_a);
}

TEST_F(ObserverTest, StopKeepsTheCountAndANewStartContinuesFromIt)
{
    started_on(app_a);
    source.notify_from(app_a);
    switch_to(app_b);
    // One notification and one activation.
    ASSERT_EQ(observer.sequence(), 2);

    observer.stop();
    EXPECT_TRUE(source.watching()); // not before the queue runs
    queue.drain();
    EXPECT_FALSE(source.watching());
    EXPECT_EQ(source.observed(), std::nullopt);
    EXPECT_FALSE(observer.is_started());

    // After the stop neither an activation nor a notification may move the count.
    switch_to(app_a);
    source.notify_from(app_b);
    EXPECT_EQ(observer.sequence(), 2);

    started_on(app_a);
    EXPECT_EQ(source.watch_starts, 2);
    source.notify_from(app_a);
    // The new start continues from 2 instead of 0, so a reader comparing numbers across a restart
    // never sees it go back.
    EXPECT_EQ(observer.sequence(), 3);
}

TEST_F(ObserverTest, StopBeforeAnyStartChangesNothing)
{
    // The stop is drained like any other, yet it finds nothing started and so must not touch the
    // source.
    observer.stop();
    queue.drain();
    EXPECT_EQ(source.watch_stops, 0);
    EXPECT_EQ(source.removals, 0);
}

} // namespace
} // namespace orr::pelloch_ax
