// Desktop notifications above the platform: what is delivered, the registry the withdrawals
// filter, the click path and its order, against the recording notification center and app.
#include "notifications/notifications.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/notifications_fake.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

using namespace orr;
using namespace orr::notifications;
using orr::platform::fake::FakeApp;
using orr::platform::fake::FakeNotificationCenter;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// Every test starts with a "main" window, setup() already run and an empty log, so what a test
// reads from the log comes from its own steps.
class NotificationsTest : public ::testing::Test {
protected:
    NotificationsTest()
    {
        platform::WindowSpec spec;
        spec.label = "main";
        (void)app.create_window(spec);
        NotificationServices services;
        services.app = &app;
        services.center = &center;
        services.clock = &clock;
        // Events go into the same log as the window calls, so one ordered list can show that the
        // window is brought back before the page is told.
        services.emit_to = [this](std::string_view label, std::string_view event, const nlohmann::json& payload) {
            app.log().record("emit_to " + std::string(label) + " " + std::string(event) + " " + payload.dump());
        };
        services.error_line = [this](std::string_view line) { lines.emplace_back(line); };
        notifications = std::make_unique<Notifications>(std::move(services));
        notifications->setup();
        // Creating the window and running setup() may leave entries of their own; they must be
        // gone before a test compares the whole log.
        app.log().clear();
    }

    // The body is fixed and there is no subtitle. The optional arguments run group, id, path,
    // surface, and a test passes {} for one it skips.
    Banner banner(std::string title, std::optional<std::string> group = {}, std::optional<std::string> id = {},
        std::optional<std::string> path = {}, std::optional<std::string> surface = {})
    {
        return Banner { std::move(title), "body", std::nullopt, std::move(group), std::move(id), std::move(path),
            std::move(surface) };
    }

    // Reads the registry through delivered(), not the center's own list. The two differ: after a
    // post under a reused identifier the center has recorded two posts, the registry one entry.
    std::vector<std::string> identifiers() const
    {
        std::vector<std::string> out;
        for (const auto& entry : notifications->delivered())
            out.push_back(entry.identifier);
        return out;
    }

    FakeApp app;
    FakeNotificationCenter center;
    // Wall time in seconds, while delivery times are kept in milliseconds: 1'700'000'000.0 here
    // becomes 1'700'000'000'000.0 in an entry.
    ManualClock clock { 1'700'000'000.0 };
    std::vector<std::string> lines;
    // Declared last and so destroyed first, while the app, center and clock it was given pointers
    // to, and the lines its callback writes to, still exist.
    std::unique_ptr<Notifications> notifications;
};

} // namespace

TEST_F(NotificationsTest, PostBuildsTheNotificationAndAFreshUpperCaseIdentifier)
{
    // Subtitle, group and id are empty strings here and, apart from the subtitle, absent in the
    // second banner. An empty id must lead to a generated identifier just as a missing one does.
    Banner first { "Title", "Body", "", "", "", "/a", "s" };
    ASSERT_TRUE(notifications->show(first).is_ok());
    Banner second { "Title", "Body", "Sub", std::nullopt, std::nullopt, std::nullopt, std::nullopt };
    ASSERT_TRUE(notifications->show(second).is_ok());
    ASSERT_EQ(center.delivered.size(), 2u);
    // An upper-case UUID v4: 8-4-4-4-12 hex digits, version 4, variant 8 to B.
    auto is_upper_uuid_v4 = [](const std::string& id) {
        if (id.size() != 36)
            return false;
        for (size_t i = 0; i < id.size(); ++i) {
            // The groups of 8, 4, 4, 4 and 12 digits put the dashes at offsets 8, 13, 18 and 23,
            // which with 32 digits makes 36 characters.
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            bool hex = (id[i] >= '0' && id[i] <= '9') || (id[i] >= 'A' && id[i] <= 'F');
            if (dash ? id[i] != '-' : !hex)
                return false;
        }
        // Offset 14 is the first digit of the third group, the version; offset 19 is the first
        // digit of the fourth, which carries the variant.
        return id[14] == '4' && std::string_view("89AB").find(id[19]) != std::string_view::npos;
    };
    EXPECT_TRUE(is_upper_uuid_v4(center.delivered[0].identifier)) << center.delivered[0].identifier;
    // Both banners have the same title and body, so the identifier cannot be derived from the text
    // alone.
    EXPECT_NE(center.delivered[0].identifier, center.delivered[1].identifier);
    // An empty subtitle is no subtitle.
    EXPECT_EQ(center.delivered[0].subtitle, std::nullopt);
    EXPECT_EQ(center.delivered[1].subtitle, "Sub");
    auto entries = notifications->delivered();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.thread_id, ""); // an empty group and no group alike
        EXPECT_DOUBLE_EQ(entry.delivered_ms, 1'700'000'000'000.0);
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(NotificationsTest, TheSameIdentifierTwiceIsOneNotification)
{
    ASSERT_TRUE(notifications->show(banner("one", "g", "same", "/first")).is_ok());
    // Group and path change with the title, so the checks below can tell which of the two posts
    // the registry and the click use.
    ASSERT_TRUE(notifications->show(banner("two", "h", "same", "/second")).is_ok());
    EXPECT_THAT(identifiers(), ElementsAre("same"));
    EXPECT_EQ(notifications->delivered()[0].thread_id, "h");
    // The replacement is still posted to the center; it is the shared identifier that makes it one
    // notification, not a skipped second post.
    ASSERT_EQ(center.delivered.size(), 2u);
    EXPECT_EQ(center.delivered[1].identifier, "same");
    // The click reads the replacement's user info.
    center.click("same");
    EXPECT_EQ(notifications->take_opened(), "/second");
}

TEST(SurfaceMatches, FollowsTheColonBoundary)
{
    struct Case {
        const char* surface;
        bool nested;
        std::optional<std::string> stored;
        bool passes;
    };
    // An exact match needs equal strings, case included. A nested one also accepts the surface
    // followed by a colon: "community:1:thread:9" passes for "community:1", but "community:12"
    // does not, because the next character is '2'. The empty surface follows the same rule, so
    // ":x" is nested in it and "x" is not. A notification stored without a surface matches
    // nothing, not even the empty one.
    const Case cases[] = {
        { "community:1", true, "community:1", true },
        { "community:1", false, "community:1", true },
        { "community:1", true, "community:1:thread:9", true },
        { "community:1", true, "community:12", false },
        { "community:1", false, "community:1:x", false },
        { "community:1", true, "community:", false },
        { "community:1", true, "Community:1", false },
        { "", false, "", true },
        { "", false, "x", false },
        { "", true, ":x", true },
        { "", true, "x", false },
        { "community:1", true, std::nullopt, false },
        { "", true, std::nullopt, false },
    };
    for (const auto& test : cases) {
        // Names the surface, the mode and the stored value in a failure message, since all cases
        // share one assertion.
        SCOPED_TRACE(
            std::string(test.surface) + (test.nested ? " nested " : " exact ") + test.stored.value_or("(none)"));
        EXPECT_EQ(surface_matches(test.stored, test.surface, test.nested), test.passes);
    }
}

TEST_F(NotificationsTest, WithdrawAboutFiltersBySurfaceAndDeliveryTime)
{
    ASSERT_TRUE(notifications->show(banner("a", {}, "a", {}, "community:1")).is_ok());
    // "a" was delivered at 1'700'000'000'000 ms; "b", "c" and "d" come ten seconds later, at
    // 1'700'000'010'000 ms. That gap lets a time limit separate "a" from "b", which both match by
    // surface.
    clock.set_wall_seconds(1'700'000'010.0);
    ASSERT_TRUE(notifications->show(banner("b", {}, "b", {}, "community:1:thread:9")).is_ok());
    ASSERT_TRUE(notifications->show(banner("c", {}, "c", {}, "community:12")).is_ok());
    // No surface at all, so no withdrawal by surface may reach it.
    ASSERT_TRUE(notifications->show(banner("d", {}, "d")).is_ok());

    // Before every delivery: nothing.
    notifications->withdraw_about("community:1", true, 1'699'999'999'999.0);
    EXPECT_TRUE(center.removed.empty());
    // Equal to a delivery time passes; later ones are skipped.
    notifications->withdraw_about("community:1", true, 1'700'000'000'000.0);
    ASSERT_EQ(center.removed.size(), 1u);
    // "b" matches by nesting but was delivered 10'000 ms after the limit, so it stays for the next
    // call.
    EXPECT_THAT(center.removed[0], ElementsAre("a"));
    // Without a time, every nested one left, in one call.
    notifications->withdraw_about("community:1", true, std::nullopt);
    ASSERT_EQ(center.removed.size(), 2u);
    EXPECT_THAT(center.removed[1], ElementsAre("b"));
    // "c" fails at the colon boundary and "d" has no surface.
    EXPECT_THAT(identifiers(), UnorderedElementsAre("c", "d"));
    // Nothing matches: no call at all.
    notifications->withdraw_about("community:1", true, std::nullopt);
    EXPECT_EQ(center.removed.size(), 2u);
}

TEST_F(NotificationsTest, WithdrawByGroupMatchesTheThreadIdExactly)
{
    // A missing group and an empty one both end up as the thread id "", so withdrawing the group
    // "" takes the two together in one call.
    ASSERT_TRUE(notifications->show(banner("none", std::nullopt, "none")).is_ok());
    ASSERT_TRUE(notifications->show(banner("empty", "", "empty")).is_ok());
    ASSERT_TRUE(notifications->show(banner("chat", "chat-1", "chat")).is_ok());
    // Differs from the one before only in the case of its letters, and must survive the withdrawal
    // of "chat-1".
    ASSERT_TRUE(notifications->show(banner("Chat", "Chat-1", "Chat")).is_ok());
    notifications->withdraw_group("");
    ASSERT_EQ(center.removed.size(), 1u);
    EXPECT_THAT(center.removed[0], UnorderedElementsAre("none", "empty"));
    notifications->withdraw_group("chat-1");
    EXPECT_THAT(center.removed[1], ElementsAre("chat"));
    EXPECT_THAT(identifiers(), ElementsAre("Chat"));
}

TEST_F(NotificationsTest, ADismissedNotificationIsNoLongerWithdrawn)
{
    ASSERT_TRUE(notifications->show(banner("x", "g", "x")).is_ok());
    ASSERT_TRUE(notifications->show(banner("y", "g", "y")).is_ok());
    // The dismissal happens at the center, as when the user closes a notification, with no call on
    // the object under test. The group withdrawal must still leave "x" out of the identifiers it
    // passes on.
    center.dismiss("x");
    notifications->withdraw_group("g");
    ASSERT_EQ(center.removed.size(), 1u);
    EXPECT_THAT(center.removed[0], ElementsAre("y"));
}

TEST_F(NotificationsTest, WithoutTheServicePostingFailsWithOneLineAndWithdrawalDoesNothing)
{
    // Posted while the service is still there, so the withdrawal of group "g" at the end has a
    // candidate and its silence comes from the missing service.
    ASSERT_TRUE(notifications->show(banner("kept", "g", "kept")).is_ok());
    center.is_available = false;
    struct Case {
        std::string title;
        std::string quoted;
    };
    const Case cases[] = {
        { "He said \"hi\"\n", R"("He said \"hi\"\n")" },
        { "back\\slash\ttab\rcr", R"("back\\slash\ttab\rcr")" },
        { "esc\x1b"
          "bell\x07",
            R"("esc\u{1b}bell\u{7}")" },
        { "Grüße 🎉", "\"Grüße 🎉\"" },
        { "", "\"\"" },
    };
    for (const auto& test : cases) {
        // Emptied for each case, so the check below proves exactly one line per failed post.
        lines.clear();
        auto shown = notifications->show(banner(test.title));
        ASSERT_TRUE(shown.is_error());
        EXPECT_EQ(shown.error().chain(), notifications::not_available_text);
        EXPECT_THAT(lines,
            ElementsAre("[Notifications] failed to post " + test.quoted + ": "
                + std::string(notifications::not_available_text) + "\n"));
    }
    // The text names what this desktop lacks, not an application bundle.
    EXPECT_THAT(std::string(notifications::not_available_text), testing::HasSubstr("org.freedesktop.Notifications"));
    EXPECT_THAT(std::string(notifications::not_available_text), testing::Not(testing::HasSubstr("bundle")));
    // Just "kept" reached the center; none of the failed posts did.
    EXPECT_EQ(center.delivered.size(), 1u);
    notifications->withdraw_group("g");
    notifications->withdraw_about("", true, std::nullopt);
    EXPECT_TRUE(center.removed.empty());
}

TEST_F(NotificationsTest, AClickBringsMainBackThenTellsTheMainPageAndKeepsAnUntakenPath)
{
    // Minimized beforehand, so the click has a window to bring back; the log is cleared later to
    // drop this step.
    ASSERT_TRUE(app.window("main")->minimize().is_ok());
    ASSERT_TRUE(notifications->show(banner("with path", {}, "a", "/a")).is_ok());
    ASSERT_TRUE(notifications->show(banner("without", {}, "b")).is_ok());
    app.log().clear();
    center.click("a");
    // The log is read after the drain, so that work the click handed to the app has run by then.
    app.drain();
    EXPECT_THAT(app.log().entries(),
        ElementsAre("window.unminimize main", "window.show main", "window.focus main",
            "emit_to main desktop-notification-opened {\"path\":\"/a\"}"));
    app.log().clear();
    center.click("b");
    app.drain();
    // The filter leaves out the window steps, which were checked above; a click without a path
    // still sends the event, with null.
    EXPECT_THAT(app.log().entries_starting_with("emit_to"),
        ElementsAre("emit_to main desktop-notification-opened {\"path\":null}"));
    // The click on "b" had no path and did not overwrite the "/a" nobody had taken. Taking it
    // empties the slot, so the second call finds nothing.
    EXPECT_EQ(notifications->take_opened(), "/a");
    EXPECT_EQ(notifications->take_opened(), std::nullopt);

    // A failing step does not stop the next ones.
    app.fail_next("show main", "gone");
    app.log().clear();
    // Calls the click path directly, without a notification. The failing show is still logged as
    // attempted, so the expected list is the full sequence.
    notifications->opened(std::string("/c"));
    app.drain();
    EXPECT_THAT(app.log().entries(),
        ElementsAre("window.unminimize main", "window.show main", "window.focus main",
            "emit_to main desktop-notification-opened {\"path\":\"/c\"}"));
}

TEST_F(NotificationsTest, ABrokenOpenedLockTakesNothing)
{
    notifications->opened(std::string("/a"));
    app.drain();
    try {
        // The guard is still held when the exception is thrown and is released by unwinding, which
        // leaves the lock broken. From then on take_opened() gives nothing, although "/a" had been
        // stored.
        auto guard = notifications->opened_for_test().lock("x");
        throw std::runtime_error("a holder failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(notifications->take_opened(), std::nullopt);
    // The click still brings the window and the event.
    app.log().clear();
    // Storing the path is the part that depends on the lock; the event must go out regardless.
    notifications->opened(std::string("/b"));
    app.drain();
    EXPECT_EQ(app.log().entries_starting_with("emit_to").size(), 1u);
}
