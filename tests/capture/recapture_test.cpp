// recapture_context over recording sources: what runs for each form of the argument, what runs
// alongside what, and what a failed job becomes.
#include "agent/recapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace orr;
using namespace orr::agent;

namespace {

// Hands out sources that note their own name and give fixed answers. The lambdas hold this, so the
// object has to outlive each call made through them.
struct Sources {
    Runtime runtime;
    std::mutex mutex;
    std::vector<std::string> calls;

    void record(std::string call)
    {
        // The jobs can run alongside the selection capture, so every access to calls takes the
        // mutex.
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    RecaptureSources sources()
    {
        return { &runtime,
            [this] {
                record("screenshot");
                return Screenshot { "iVBORw0KGgo=", "captured" };
            },
            [this] {
                record("selected_text");
                return std::string("the selection");
            },
            [this] {
                record("source_url");
                return std::optional<std::string>("https://example.com/page");
            } };
    }
    // Returns a sorted copy, because jobs that overlap may be recorded in any order. The expected
    // lists in the cases are alphabetical for the same reason.
    std::vector<std::string> sorted_calls()
    {
        std::lock_guard lock(mutex);
        auto out = calls;
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(RecaptureContext, ScreenshotOnlyTakesTheScreenshotAndNothingElse)
{
    struct Case {
        const char* name;
        // An absent argument is a third state and has to give the same calls and the same reply as
        // false.
        std::optional<bool> screenshot_only;
        std::vector<std::string> calls;
        const char* reply;
    };
    const Case cases[] = {
        { "true: the picture alone", true, { "screenshot" },
            R"({"screenshot_base64":"iVBORw0KGgo=","screenshot_status":"captured","selected_text":"","source_url":null})" },
        { "false: everything", false, { "screenshot", "selected_text", "source_url" },
            R"({"screenshot_base64":"iVBORw0KGgo=","screenshot_status":"captured","selected_text":"the selection","source_url":"https://example.com/page"})" },
        { "absent: everything", std::nullopt, { "screenshot", "selected_text", "source_url" },
            R"({"screenshot_base64":"iVBORw0KGgo=","screenshot_status":"captured","selected_text":"the selection","source_url":"https://example.com/page"})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sources s;
        json reply = recapture_context(s.sources(), c.screenshot_only);
        EXPECT_EQ(dump_json(reply), c.reply);
        EXPECT_EQ(s.sorted_calls(), c.calls);
    }
}

TEST(RecaptureContext, TheSelectionIsTakenWhileTheScreenshotAndUrlJobsRun)
{
    // The overlap is proved by the reply: if the selection waited for the jobs, both would give up
    // after five seconds and report a failed screenshot and no URL, so the test fails instead of
    // hanging.
    Sources s;
    std::promise<void> selection_started;
    // Both jobs wait for the same promise, so each lambda needs its own copy of the future, which
    // only a shared one allows.
    std::shared_future<void> started = selection_started.get_future().share();
    RecaptureSources sources = s.sources();
    // Neither job can finish before the selection capture has begun on the command's task.
    auto hold = [started] { return started.wait_for(std::chrono::seconds(5)) == std::future_status::ready; };
    sources.screenshot = [hold] {
        return hold() ? Screenshot { "AAAA", "captured" } : Screenshot { std::nullopt, "failed" };
    };
    sources.source_url = [hold] { return hold() ? std::optional<std::string>("u") : std::nullopt; };
    sources.selected_text = [&] {
        // A promise can be set only once, so this source must run once per test; a second call
        // would throw.
        selection_started.set_value();
        return std::string("s");
    };
    json reply = recapture_context(sources, false);
    EXPECT_EQ(reply["screenshot_status"], "captured");
    EXPECT_EQ(reply["source_url"], "u");
}

TEST(RecaptureContext, AJobThatEndsAbnormallyIsFailedOrNoUrl)
{
    Sources s;
    RecaptureSources sources = s.sources();
    // An exception in one job stays with that job: the picture becomes null with the status
    // failed, the URL becomes null, and the selection still arrives.
    sources.screenshot = []() -> Screenshot { throw std::runtime_error("capture crashed"); };
    sources.source_url = []() -> std::optional<std::string> { throw std::runtime_error("script host crashed"); };
    json reply = recapture_context(sources, false);
    EXPECT_EQ(dump_json(reply),
        R"({"screenshot_base64":null,"screenshot_status":"failed","selected_text":"the selection","source_url":null})");
    EXPECT_EQ(dump_json(recapture_context(sources, true)),
        R"({"screenshot_base64":null,"screenshot_status":"failed","selected_text":"","source_url":null})");
}

} // namespace
