// The module's queue: where its accessibility work and its observer run, one job at a time.
//
// In the product it is the accessibility thread of the platform back-end; tests use a queue they
// drain by hand. `post` never runs the job before it returns; `run` waits for the job, running
// it at once when called on the queue itself.
#pragma once

#include <functional>

namespace orr::pelloch_ax {

class TaskQueue {
public:
    virtual ~TaskQueue() = default;
    virtual void post(std::function<void()> job) = 0;
    virtual void run(std::function<void()> job) = 0;
};

} // namespace orr::pelloch_ax
