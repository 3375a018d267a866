// The active-application context over the fake script host, version source and process runner,
// on a manual clock.
#include "agent/app_context.h"
#include "agent/applescripts.h"
#include "platform/fake/desktop_fakes.h"

#include <gtest/gtest.h>

using namespace orr;
using namespace orr::agent;
using namespace std::chrono_literals;
using platform::ScriptKind;
using platform::fake::exited;

namespace {

// Holds one manual clock, the fakes built on it and one cache. The clock is declared first because
// the fakes are constructed from it and members are initialised in declaration order. The cache
// lives as long as the fixture, so a list stored by one context() call is there for the next one
// in the same test, and each new fixture starts without an entry.
struct ContextFixture {
    ManualClock clock;
    platform::fake::DesktopFakes fakes { clock };
    RunningAppsCache cache;

    // The ports are put together anew for each call while the cache is passed from the fixture, so
    // the cache alone carries the list from one call to the next.
    json context()
    {
        return get_active_app_context({ &fakes.scripts, &fakes.versions, &fakes.processes, &clock }, cache);
    }
    void script_prints(std::string output, int code = 0)
    {
        fakes.scripts.answer(ScriptKind::ActiveContext, exited(code, std::move(output)));
    }
    // Needs an earlier context() call: back() on an empty container is undefined.
    platform::ScriptRequest last_request() { return fakes.scripts.requests().back(); }
};

// The answer of a run that failed. All seven keys are present, and running_apps is an empty array
// where the other six are null.
json null_context()
{
    return json::parse(
        R"({"app":null,"app_state":null,"app_version":null,"running_apps":[],"tab_title":null,"url":null,"window_title":null})");
}

} // namespace

TEST(ActiveContextScript, HoldsTheQueryOnlyWhenAsked)
{
    std::string with = active_context_script(true);
    std::string without = active_context_script(false);
    // Pins the length of the query text, so a character added or dropped fails here even while the
    // two scripts still agree with each other.
    EXPECT_EQ(running_apps_query.size(), 157u);
    // The query has to be the last statement inside the tell block, directly before its end.
    EXPECT_NE(with.find("\n" + std::string(running_apps_query) + "\n    end tell\n"), std::string::npos);
    EXPECT_EQ(without.find("runningApps to my joinNames"), std::string::npos);
    EXPECT_EQ(without.find(running_apps_marker), std::string::npos);
    // Everything else is the same text.
    std::string rebuilt = without;
    // The script without the query keeps an empty line in its place. The search finds the newline
    // that ends this empty line, so inserting the query there must give the other script exactly.
    rebuilt.insert(without.find("\n    end tell\n"), std::string(running_apps_query));
    EXPECT_EQ(rebuilt, with);
    EXPECT_NE(active_context_script_template().find("\n        RUNNING_APPS_QUERY\n"), std::string::npos);
    // This return statement fixes the order of the six output lines: application, window title,
    // URL, tab title, path, running applications. The reader goes by position, so a change here
    // has to be made there too.
    EXPECT_NE(with.find("return appName & linefeed & winTitle & linefeed & u & linefeed & tabTitle & linefeed & "
                        "appPath & linefeed & runningApps\n"),
        std::string::npos);
}

TEST(ActiveContext, ReadsTheSixLines)
{
    ContextFixture f;
    // The sixth line is a tab-separated list. A lower-case ".app" ending is cut off, so
    // "Safari.app" becomes "Safari" while "X.APP" stays whole. The "missing value" and blank
    // pieces are dropped, and the rest keeps the order in which it was printed.
    f.script_prints("Google Chrome\nInbox - Mail\nhttps://mail.example/\nInbox\n/Applications/Google Chrome.app/\n"
                    "Safari.app\tVisual Studio Code.app\tmissing value\t \tX.APP\tGoogle Chrome\n");
    // The version is registered under the path as the fifth line prints it, trailing slash
    // included. The path itself does not appear in the answer.
    f.fakes.versions.set_version("/Applications/Google Chrome.app/", "126.0");

    json expected = {
        { "app", "Google Chrome" },
        { "app_state", nullptr },
        { "app_version", "126.0" },
        { "running_apps", { "Safari", "Visual Studio Code", "X.APP", "Google Chrome" } },
        { "tab_title", "Inbox" },
        { "url", "https://mail.example/" },
        { "window_title", "Inbox - Mail" },
    };
    json answer = f.context();
    EXPECT_EQ(answer, expected);
    // Equality of the two values says nothing about the text that gets written. The cut at 32
    // characters falls inside the second key, app_state, so it shows which key follows "app".
    EXPECT_EQ(dump_json(answer).substr(0, 32), R"({"app":"Google Chrome","app_stat)") << "keys in ascending order";
}

TEST(ActiveContext, MissingOrBlankPiecesAreNull)
{
    struct Case {
        std::string output;
        json expected_app;
        json expected_window;
        json expected_url;
    };
    // Lines keep their position: in the fourth case an empty first line makes the application
    // null, and the title still comes from the second line. Output that ends early reads as if the
    // remaining lines were blank. Pieces are trimmed before they are compared with "missing
    // value", as the third case shows.
    const Case cases[] = {
        { "Finder\n\n\n\n", "Finder", nullptr, nullptr },
        { "Finder", "Finder", nullptr, nullptr },
        { "  Finder  \n missing value \n   \n", "Finder", nullptr, nullptr },
        { "\nTitle only\nhttps://x\n", nullptr, "Title only", "https://x" },
        { "", nullptr, nullptr, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        ContextFixture f;
        f.script_prints(c.output);
        json answer = f.context();
        EXPECT_EQ(answer["app"], c.expected_app);
        EXPECT_EQ(answer["window_title"], c.expected_window);
        EXPECT_EQ(answer["url"], c.expected_url);
        // Without a sixth line the list is an empty array, not null.
        EXPECT_EQ(answer["running_apps"], json::array());
        EXPECT_EQ(answer["app_version"], nullptr);
        EXPECT_EQ(f.fakes.log.entries_starting_with("@0ms version.query").size(), 0u) << "no path, no lookup";
    }
}

TEST(ActiveContext, CachesTheRunningApplicationsForFourWholeSeconds)
{
    ContextFixture f;
    // Five newlines after the name leave lines two to five empty and put the list on the sixth.
    f.script_prints("Finder\n\n\n\n\nMail\tNotes\n");
    EXPECT_EQ(f.context()["running_apps"], json({ "Mail", "Notes" }));
    EXPECT_TRUE(f.last_request().params.include_running_apps);
    EXPECT_EQ(f.last_request().text, active_context_script(true));
    // Kept for comparison after the next call, which must not renew the time of the entry.
    auto stored_at = f.cache.snapshot_for_testing()->at;

    // Fresh: the script leaves the enumeration out, and whatever it prints in the sixth line is
    // not read as a new list.
    f.clock.advance(3s);
    f.script_prints("Finder\n\n\n\n\n");
    EXPECT_EQ(f.context()["running_apps"], json({ "Mail", "Notes" }));
    EXPECT_FALSE(f.last_request().params.include_running_apps);
    EXPECT_EQ(f.last_request().text, active_context_script(false));
    // If a cache hit renewed the time, calls made every few seconds would keep an old list in use
    // without end.
    EXPECT_EQ(f.cache.snapshot_for_testing()->at, stored_at) << "the entry ages from the query that ran";

    // The age is counted in whole seconds. A comparison of the exact duration with 4 s would
    // already call this entry stale.
    f.clock.advance(1999ms); // 4.999 s: still four whole seconds
    f.script_prints("Finder\n");
    EXPECT_EQ(f.context()["running_apps"], json({ "Mail", "Notes" }));
    EXPECT_FALSE(f.last_request().params.include_running_apps);

    f.clock.advance(1ms); // 5 s: stale, the query runs again
    // The new list replaces the stored one and is not merged with it: "Notes" is gone from the
    // answer and from the cache.
    f.script_prints("Finder\n\n\n\n\nMail\n");
    EXPECT_EQ(f.context()["running_apps"], json({ "Mail" }));
    EXPECT_TRUE(f.last_request().params.include_running_apps);
    EXPECT_EQ(f.cache.snapshot_for_testing()->names, std::vector<std::string> { "Mail" });
}

TEST(ActiveContext, AnEmptyQueryLeavesTheCacheAndAFailedScriptAnswersNoList)
{
    ContextFixture f;
    // The sixth line splits into an empty piece and a "missing value", and both are dropped. A
    // query that yields no names stores nothing, so the next call asks again instead of answering
    // an empty list from the cache.
    f.script_prints("Finder\n\n\n\n\n\t missing value\n");
    EXPECT_EQ(f.context()["running_apps"], json::array());
    EXPECT_FALSE(f.cache.snapshot_for_testing());

    f.script_prints("Finder\n\n\n\n\nMail\n");
    EXPECT_EQ(f.context()["running_apps"], json({ "Mail" }));
    // Six seconds take the entry past its limit, so the script is asked for the list again, and
    // this time it prints none.
    f.clock.advance(6s);
    f.script_prints("Finder\n\n\n\n\n");
    EXPECT_EQ(f.context()["running_apps"], json::array()) << "a stale entry is not answered";
    EXPECT_EQ(f.cache.snapshot_for_testing()->names, std::vector<std::string> { "Mail" }) << "nor removed";

    // Puts a fresh entry in the cache, so the failures below are tried while a usable list exists.
    f.script_prints("Finder\n\n\n\n\nMail\tNotes\n");
    (void)f.context();
    // The output names an application, but the exit code of 1 discards all of it.
    f.script_prints("Finder\n", 1);
    EXPECT_EQ(f.context(), null_context()) << "a failed script answers no list even with a fresh one cached";
    // A script that could not be started gives the same answer as one that ran and failed.
    f.fakes.scripts.answer(ScriptKind::ActiveContext, Error("No such file or directory (os error 2)"));
    EXPECT_EQ(f.context(), null_context());
}

TEST(ActiveContext, ABrokenCacheLockIsReadAsNoCacheAndNotWritten)
{
    ContextFixture f;
    // From here on the cache can be neither read nor written. The list must still reach the
    // answer, straight from the script's output.
    f.cache.poison_for_testing();
    f.script_prints("Finder\n\n\n\n\nMail\n");
    EXPECT_EQ(f.context()["running_apps"], json({ "Mail" }));
    f.script_prints("Finder\n\n\n\n\nMail\n");
    (void)f.context();
    // No time has passed since the first call, so with a working cache this request would have
    // left the query out.
    EXPECT_TRUE(f.last_request().params.include_running_apps);
}

TEST(ActiveContext, AsksTheSidecarOfAKnownEditor)
{
    ContextFixture f;
    // The path stands on the fifth line, after an empty URL and an empty tab title.
    f.script_prints("Blender\nscene.blend\n\n\n/usr/bin/blender\n");
    f.fakes.processes.answer("curl", exited(0, R"({"ok":true,"scene":"a"})"));
    json answer = f.context();
    EXPECT_EQ(answer["app_state"], json::parse(R"({"ok":true,"scene":"a"})"));
    ASSERT_EQ(f.fakes.processes.specs().size(), 1u);
    // The port follows from the application's name, and the request goes to the local machine. The
    // answer waits for curl, so the 0.15 s limit bounds how long a silent sidecar can hold it up.
    EXPECT_EQ(f.fakes.processes.specs()[0].argv,
        (std::vector<std::string> { "curl", "-s", "--max-time", "0.15", "http://127.0.0.1:8765/state" }));
    EXPECT_EQ(f.fakes.log.entries_starting_with("@0ms version.query"),
        std::vector<std::string> { "@0ms version.query /usr/bin/blender" });

    f.script_prints("Finder\n");
    (void)f.context();
    // The list of specs keeps growing over the test, so a count that is still one means that no
    // second process was started.
    EXPECT_EQ(f.fakes.processes.specs().size(), 1u) << "no sidecar for other applications";

    f.script_prints("Blender\n");
    // The body would be accepted by itself, so it is the exit code of 7 that makes the state null.
    f.fakes.processes.answer("curl", exited(7, R"({"ok":true})"));
    EXPECT_EQ(f.context()["app_state"], nullptr) << "curl failing (refused, timed out)";
}

TEST(ActiveContext, SidecarPortsByName)
{
    // A name matches when it contains a known word, whatever the case of its letters. "blender
    // fusion" holds two of these words and gets 8765, so Blender is preferred to Fusion. Either
    // "davinci" or "resolve" is enough for 8767, and a word broken by a space, as in "Blend er",
    // does not count.
    const std::pair<const char*, std::optional<int>> cases[] = {
        { "Blender", 8765 },
        { "blender fusion", 8765 },
        { "Fusion 360", 8766 },
        { "DaVinci Resolve", 8767 },
        { "resolve", 8767 },
        { "DAVINCI", 8767 },
        { "Finder", std::nullopt },
        { "", std::nullopt },
        { "ÉDITEUR BLENDER", 8765 },
        { "Blend er", std::nullopt },
    };
    for (const auto& [name, port] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sidecar_port(name), port);
    }
}

TEST(ActiveContext, ASidecarAnswerCountsOnlyAsAnObjectWhoseOkIsTrue)
{
    // The whole output must be one JSON object: white space around it is accepted, a trailing "x"
    // is not. The value of "ok" must be the boolean true, so the string "true" and the number 1
    // are both refused.
    const std::pair<const char*, bool> cases[] = {
        { R"({"ok":true,"a":1})", true },
        { " {\"ok\": true}\n ", true },
        { R"({"ok":false})", false },
        { R"({"ok":"true"})", false },
        { R"({"ok":1})", false },
        { R"({"a":1})", false },
        { "[1]", false },
        { R"({"ok":true} x)", false },
        { "", false },
        { "not json", false },
    };
    for (const auto& [output, accepted] : cases) {
        SCOPED_TRACE(output);
        auto state = read_sidecar_state(output);
        EXPECT_EQ(state.has_value(), accepted);
        if (accepted) {
            // The state is the object as it was sent, with its "ok" member still in it.
            EXPECT_EQ(*state, json::parse(output));
        }
    }
}
