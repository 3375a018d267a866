// A FakeApp running its loop on a thread of its own, which plays the main thread, with the
// runtime's main poster pointed at it; so logic on runtime workers can ask the main loop and
// wait, as it does in the product, while the test thread drives a ManualClock.
#pragma once

#include "core/runtime.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/native_window_fake.h"

#include <future>
#include <memory>
#include <thread>

namespace orr::testing {

class FakeMainThread {
public:
    explicit FakeMainThread(Runtime& runtime)
        : m_runtime(runtime)
    {
        std::promise<void> started;
        m_thread = std::thread([this, &started] {
            app = std::make_unique<platform::fake::FakeApp>(platform::AppOptions {}, log);
            native = std::make_unique<platform::fake::FakeNativeWindows>(*app);
            app->set_exit_when_idle(false);
            m_runtime.set_main_poster([loop = app.get()](std::function<void()> fn) { loop->post_main(std::move(fn)); });
            started.set_value();
            app->run([](platform::App&, const platform::RunEvent&) {});
            native.reset();
            app.reset();
        });
        started.get_future().wait();
    }

    ~FakeMainThread()
    {
        // From here on work posted to the main loop is dropped (a waiting worker gets none).
        app->post_main([this] {
            m_runtime.set_main_poster([](std::function<void()>) {});
            app->exit(0);
        });
        m_thread.join();
    }

    // Runs `fn` on the main thread and gives back its value.
    template <typename Fn> auto run(Fn fn) { return *m_runtime.call_main_and_wait(std::move(fn)); }

    std::shared_ptr<platform::fake::CallLog> log = std::make_shared<platform::fake::CallLog>();
    std::unique_ptr<platform::fake::FakeApp> app;
    std::unique_ptr<platform::fake::FakeNativeWindows> native;

private:
    Runtime& m_runtime;
    std::thread m_thread;
};

} // namespace orr::testing
