/*
 * Counts interface changes and moves the registration when another application comes to the front.
 * A notification from the observed application only bumps the counter; an activation also checks
 * the binding. m_started tracks the activation watch and m_bound the observer, so stopping takes
 * down only what was set up.
 */
#include "pelloch_ax/observer.h"

#include <string>

namespace orr::pelloch_ax {

ChangeObserver::ChangeObserver(platform::AccessibilityQueue& queue, platform::AccessibilityBackend& frontmost,
    platform::AxObserverSource& source, int own_pid)
    : m_queue(queue)
    , m_frontmost(frontmost)
    , m_source(source)
    , m_own_pid(own_pid)
{
    m_source.set_handlers([this] { bump(); },
        [this] {
            bump();
            rebind_check();
        });
}

void ChangeObserver::start()
{
    m_queue.post([this] { start_on_queue(); });
}

void ChangeObserver::stop()
{
    m_queue.post([this] { stop_on_queue(); });
}

int64_t ChangeObserver::sequence() const
{
    return static_cast<int64_t>(m_sequence.load());
}

void ChangeObserver::bump()
{
    m_sequence.fetch_add(1);
}

void ChangeObserver::start_on_queue()
{
    if (m_started) {
        rebind_check();
        return;
    }
    m_started = true;
    // The watch starts before the first check, so a switch between the two steps is not missed.
    m_source.start_activation_watch();
    rebind_check();
}

void ChangeObserver::stop_on_queue()
{
    if (m_started)
        m_source.stop_activation_watch();
    if (m_bound)
        m_source.remove_observer();
    m_bound = false;
    m_observed_pid = 0;
    m_started = false;
}

void ChangeObserver::rebind_check()
{
    auto front = m_frontmost.frontmost();
    // No frontmost application gives 0, which makes bind() drop an existing observer. With 100
    // observed, our own window leaves 100 bound, while 200 replaces it.
    int pid = front ? front->pid : 0;
    if (pid != m_own_pid && pid != m_observed_pid)
        bind(pid);
}

void ChangeObserver::bind(int pid)
{
    if (m_bound)
        m_source.remove_observer();
    m_bound = false;
    m_observed_pid = 0;
    if (pid <= 0 || pid == m_own_pid)
        return;
    // On failure m_observed_pid stays 0, so the next check tries the same application again.
    if (!m_source.create_observer(pid))
        return;
    // Results are ignored, so one refused notification does not prevent registering the rest.
    for (std::string_view name : observed_notifications)
        (void)m_source.add_notification(std::string(name));
    m_bound = true;
    m_observed_pid = pid;
}

} // namespace orr::pelloch_ax
