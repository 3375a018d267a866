// The front-application, URL and page-text queries: their scripts byte for byte, and how their
// answers are read.
#include "agent/applescripts.h"
#include "agent/front_app.h"
#include "core/log.h"
#include "platform/fake/desktop_fakes.h"

#include <gtest/gtest.h>

#include <future>

using namespace orr;
using namespace orr::agent;
using namespace std::chrono_literals;
using platform::ScriptKind;
using platform::fake::exited;

namespace {

// The part that the two URL scripts share; each adds its own return line. The newline after the
// opening delimiter belongs to the text. Both variables start empty and each step has its own try
// block, so an error leaves an empty string instead of ending the script. The browser command is
// text passed to run script, so it is compiled only when that browser is in front.
const std::string url_script_body = R"script(
set frontApp to ""
try
    tell application "System Events"
        set frontApp to name of first application process whose frontmost is true
    end tell
end try

set u to ""
try
    if frontApp is in {"Google Chrome", "Google Chrome Beta", "Google Chrome Dev", "Google Chrome Canary", "Brave Browser", "Arc", "Microsoft Edge", "Vivaldi", "Opera", "Dia"} then
        set u to run script ("tell application \"" & frontApp & "\" to URL of active tab of front window")
    else if frontApp is in {"Safari", "Safari Technology Preview"} then
        set u to run script ("tell application \"" & frontApp & "\" to URL of front document")
    end if
end try

)script";

// The part of the page-text script after its header. It reads frontApp without setting it, so a
// header that does must come first. The newline at the start becomes the empty line between the
// two.
const std::string page_text_body = R"script(
set t to ""
try
    if frontApp is in {"Google Chrome", "Google Chrome Beta", "Google Chrome Dev", "Google Chrome Canary", "Brave Browser", "Arc", "Microsoft Edge", "Vivaldi", "Opera", "Dia"} then
        set t to run script ("tell application \"" & frontApp & "\" to execute active tab of front window javascript \"document.body.innerText\"")
    else if frontApp is in {"Safari", "Safari Technology Preview"} then
        set t to run script ("tell application \"" & frontApp & "\" to do JavaScript \"document.body.innerText\" in current tab of front window")
    end if
end try

return t
)script";

} // namespace

TEST(FrontAppScripts, AreTheExactTexts)
{
    // The application and the URL share one line, with "|||" between them for the reader to split
    // at.
    EXPECT_EQ(front_app_and_url_script(), url_script_body + "return frontApp & \"|||\" & u\n");
    EXPECT_EQ(front_app_and_url_script().size(), 684u);
    EXPECT_EQ(source_url_script(), url_script_body + "return u\n");
    // The two scripts differ only in their last line, 28 characters against 9 with the newline,
    // which is the difference between 684 and 665. The fixed lengths also catch an edit made to
    // the code and to the expected text alike.
    EXPECT_EQ(source_url_script().size(), 665u);

    const std::string system_events_header
        = "set frontApp to \"\"\n"
          "try\n"
          "    tell application \"System Events\"\n"
          "        set frontApp to name of first application process whose frontmost is true\n"
          "    end tell\n"
          "end try\n";
    // Without a name the script has to look up the front application itself.
    EXPECT_EQ(page_text_script(std::nullopt), "\n" + system_events_header + page_text_body);
    // With a name, a single assignment replaces the lookup, so the page is read from the
    // application that was named even if another one has come to the front since.
    EXPECT_EQ(page_text_script("Google Chrome"), "\nset frontApp to \"Google Chrome\"\n" + page_text_body);
}

TEST(FrontAppScripts, ThePageTextHeaderEscapesQuotesAndBackslashes)
{
    // Backslashes are doubled first, so the backslash put before a quote is not doubled again.
    EXPECT_EQ(page_text_script("a\"b\\c"),
        "\n"
        R"(set frontApp to "a\"b\\c")"
        "\n" + page_text_body);
    // The backslash becomes two and the quote gets one of its own: two characters turn into four.
    // Done in the other order, the text would end in four backslashes and a bare quote, which
    // would close the AppleScript string early.
    EXPECT_EQ(escape_applescript_string(R"(\")"), R"(\\\")");
    EXPECT_EQ(escape_applescript_string("plain"), "plain");
}

TEST(FrontAppReading, SplitsTrimsAndDropsMissingValues)
{
    struct Case {
        std::string output;
        FrontApp expected;
    };
    // The split is made at the first "|||", so a URL may contain the separator. Output without one
    // is an application name alone. "missing value" is dropped when it is the whole trimmed piece,
    // so "missing values here" survives. A byte that is not valid UTF-8 becomes U+FFFD, and the
    // "(" after it is kept.
    const Case cases[] = {
        { "|||", { std::nullopt, std::nullopt } },
        { "Finder\n", { "Finder", std::nullopt } },
        { "  Safari ||| missing value \n", { "Safari", std::nullopt } },
        { "Google Chrome|||https://example.com/a|||b\n", { "Google Chrome", "https://example.com/a|||b" } },
        { "missing value|||https://x", { std::nullopt, "https://x" } },
        { "missing values here", { "missing values here", std::nullopt } },
        { "\xC3(|||u", { "\xEF\xBF\xBD(", "u" } },
        { " \t\n", { std::nullopt, std::nullopt } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(read_front_app_and_url(c.output), c.expected);
    }
}

TEST(FrontAppReading, PageTextIsTrimmedAndCutAt8000Characters)
{
    std::string long_page;
    // Gives 20000 characters in 30000 bytes, so a limit counted in bytes would give a different
    // length from one counted in characters.
    for (int i = 0; i < 20000; ++i)
        long_page += i % 2 ? "é" : "a";
    // The newlines around the page must go before the cut is made. If the first one were counted
    // and trimmed afterwards, 7999 characters in 11998 bytes would be left instead of 8000 in
    // 12000.
    auto cut = read_page_text("\n" + long_page + "\n");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 4000u + 4000u * 2) << "8000 characters, of which half take two bytes";

    EXPECT_EQ(read_page_text("  body text \n"), "body text");
    EXPECT_EQ(read_page_text(" \n\t "), std::nullopt);
    EXPECT_EQ(read_page_text("missing value\n"), std::nullopt);
    EXPECT_EQ(read_page_text("bad \xFF byte"), "bad \xEF\xBF\xBD byte");
}

TEST(FrontAppQueries, AskTheHostWithTheirScriptsAndReadItsAnswers)
{
    ManualClock clock;
    platform::fake::DesktopFakes fakes(clock);
    Runtime runtime(clock);
    fakes.scripts.answer(ScriptKind::FrontAppAndUrl, exited(0, "Safari|||https://a.example\n"));
    fakes.scripts.answer(ScriptKind::SourceUrl, exited(0, "https://b.example\n"));
    fakes.scripts.answer(ScriptKind::PageText, exited(0, "page\n"));

    EXPECT_EQ(capture_front_app_and_url(fakes.scripts), (FrontApp { "Safari", "https://a.example" }));
    EXPECT_EQ(capture_source_url(fakes.scripts), "https://b.example");
    // This query also takes the runtime, because it is the one tested with a deadline. The host
    // answers at once here, so the clock need not move.
    EXPECT_EQ(capture_page_text(fakes.scripts, runtime, "Safari"), "page");

    auto requests = fakes.scripts.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].text, front_app_and_url_script());
    EXPECT_EQ(requests[1].text, source_url_script());
    EXPECT_EQ(requests[2].text, page_text_script("Safari"));
    // The name goes to the host beside the script as well as inside it.
    EXPECT_EQ(requests[2].params.app_name, "Safari");
}

TEST(FrontAppQueries, AFailedRunGivesNothingAndOnlyTheUrlQueryLogsIt)
{
    ManualClock clock;
    platform::fake::DesktopFakes fakes(clock);
    Runtime runtime(clock);
    // Each run prints a plausible answer and still exits with 1, so a query that overlooked the
    // exit code would return "Safari" or the URL.
    for (ScriptKind kind : { ScriptKind::FrontAppAndUrl, ScriptKind::SourceUrl, ScriptKind::PageText })
        fakes.scripts.answer(kind, exited(1, "Safari|||https://x\n", "  boom \xFF\n"));
    ScopedLogCapture log;

    EXPECT_EQ(capture_front_app_and_url(fakes.scripts), FrontApp {});
    EXPECT_EQ(capture_source_url(fakes.scripts), std::nullopt);
    EXPECT_EQ(capture_page_text(fakes.scripts, runtime, std::nullopt), std::nullopt);
    // The error output is trimmed and its invalid byte replaced before it is logged. The single
    // line also shows that the other two queries failed silently.
    EXPECT_EQ(log.lines(), std::vector<std::string> { "[Agent] source URL osascript failed: boom \xEF\xBF\xBD" });

    // A host that cannot start the script: nothing, and nothing logged.
    for (ScriptKind kind : { ScriptKind::FrontAppAndUrl, ScriptKind::SourceUrl })
        fakes.scripts.answer(kind, Error("No such file or directory (os error 2)"));
    // Drops the line from the first round, so the check below sees just the runs that could not
    // start.
    log.clear();
    EXPECT_EQ(capture_front_app_and_url(fakes.scripts), FrontApp {});
    EXPECT_EQ(capture_source_url(fakes.scripts), std::nullopt);
    EXPECT_TRUE(log.lines().empty());
}

TEST(FrontAppQueries, APageTextHostThatHangsIsLeftBehindAtTheDeadline)
{
    ManualClock clock;
    platform::fake::DesktopFakes fakes(clock);
    Runtime runtime(clock);
    // Keeps the fake host blocked until the test lets it go. The callback holds its own copy of
    // the shared future, so it does not depend on the local variable.
    std::promise<void> release;
    auto released = release.get_future().share();
    fakes.scripts.on_run(
        ScriptKind::PageText, [released](const platform::ScriptRequest&) -> Result<platform::ProcessOutput> {
            released.wait();
            return exited(0, "too late");
        });

    auto answer = std::async(std::launch::async, [&] { return capture_page_text(fakes.scripts, runtime, "Chromium"); });
    // The capture must be asleep on the manual clock before time moves. An earlier advance could
    // pass before the deadline was set, and the capture would then wait for time that does not
    // come.
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(page_text_deadline - 1ms);
    // These 100 ms are real time, during which the manual clock stands 1 ms short of the deadline.
    EXPECT_EQ(answer.wait_for(100ms), std::future_status::timeout) << "still waiting before the deadline";
    // The two advances add up to exactly the deadline, so the wait has to end on it and not after
    // it.
    clock.advance(1ms);
    EXPECT_EQ(answer.get(), std::nullopt);
    // The blocked run is released after the answer has been read, so the empty answer came from
    // the deadline and not from the run's output.
    release.set_value();
}
