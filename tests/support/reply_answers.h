// Collecting the answers of a command through its reply handle, from any thread.
#pragma once

#include "commands/reply.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace orr::testing {

// Every answer a request received, in order; exactly one is expected.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ReplyOutcome> outcomes;

    ReplyHandle handle()
    {
        return ReplyHandle([this](ReplyOutcome outcome) {
            {
                std::lock_guard lock(mutex);
                outcomes.push_back(std::move(outcome));
            }
            changed.notify_all();
        });
    }

    bool wait_for_one(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return !outcomes.empty(); });
    }

    size_t count()
    {
        std::lock_guard lock(mutex);
        return outcomes.size();
    }

    // The first answer, waited for up to `limit`; an error "no answer" when none came.
    ReplyOutcome first_outcome(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        if (!wait_for_one(limit))
            return ReplyOutcome(Error("no answer"));
        std::lock_guard lock(mutex);
        return outcomes.front();
    }

    // "ok:<json>" or "err:<message>" for the first answer; "none" when there is none.
    std::string first()
    {
        std::lock_guard lock(mutex);
        if (outcomes.empty())
            return "none";
        const auto& o = outcomes.front();
        return o.is_ok() ? "ok:" + o.value().dump() : "err:" + o.error().message();
    }
};

} // namespace orr::testing
