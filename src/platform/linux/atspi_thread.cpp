#include "platform/linux/atspi_thread.h"

#include "core/log.h"

#include <glib.h>

#include <exception>
#include <thread>

namespace orr::platform::linux_backend {

struct AtspiThread::State {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread::id id;
    std::thread thread;
};

AtspiThread& AtspiThread::instance()
{
    // Never destroyed: jobs may still be queued when the process ends.
    static AtspiThread* thread = new AtspiThread();
    return *thread;
}

AtspiThread::AtspiThread()
    : m_state(std::make_unique<State>())
{
    m_state->context = g_main_context_new();
    m_state->loop = g_main_loop_new(m_state->context, FALSE);
    std::mutex started_mutex;
    std::condition_variable started_changed;
    bool started = false;
    m_state->thread = std::thread([&, state = m_state.get()] {
        // Sources and GDBus signal subscriptions made here dispatch on this context.
        g_main_context_push_thread_default(state->context);
        {
            std::lock_guard lock(started_mutex);
            state->id = std::this_thread::get_id();
            started = true;
        }
        started_changed.notify_all();
        g_main_loop_run(state->loop);
    });
    std::unique_lock lock(started_mutex);
    started_changed.wait(lock, [&] { return started; });
    m_state->thread.detach();
}

void AtspiThread::report_exception() noexcept
{
    try {
        throw;
    } catch (const std::exception& e) {
        log_line("[Agent] ", std::string("accessibility job failed: ") + e.what());
    } catch (...) {
        log_line("[Agent] ", "accessibility job failed");
    }
}

void AtspiThread::post(std::function<void()> job)
{
    auto* closure = new std::function<void()>(std::move(job));
    // An idle source, not g_main_context_invoke: that would run the job inline when called on
    // the thread itself, and posted work must never run before post() returns.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            try {
                (*static_cast<std::function<void()>*>(data))();
            } catch (...) {
                report_exception();
            }
            return G_SOURCE_REMOVE;
        },
        closure, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, m_state->context);
    g_source_unref(source);
}

bool AtspiThread::is_current() const
{
    return std::this_thread::get_id() == m_state->id;
}

GMainContext* AtspiThread::context() const
{
    return m_state->context;
}

} // namespace orr::platform::linux_backend
