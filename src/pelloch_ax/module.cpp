/*
 * Implements the C entries over one installed set of services. The entries take g_mutex shared,
 * while install() and uninstall() take it exclusively. Accessibility queries run on the host's
 * queue while the caller waits; the OCR query runs on the calling thread. Answers are parked in
 * the calling thread's pool, which the next query on that thread drains, so a caller that needs
 * one for longer must retain it.
 */
#include "pelloch_ax/module.h"

#include "pelloch_ax/answers.h"
#include "pelloch_ax/ax_search.h"
#include "pelloch_ax/module_string.h"
#include "pelloch_ax/observer.h"
#include "pelloch_ax/ocr_search.h"

#include <memory>
#include <shared_mutex>

namespace orr::pelloch_ax {

namespace {

struct Installed {
    ModuleHost host;
    std::unique_ptr<ChangeObserver> observer;
};

// Entries hold the lock shared for their whole call, so uninstall() never pulls the services
// from under one.
std::shared_mutex g_mutex;
std::unique_ptr<Installed> g_installed;

// The argument as the entry's own reference for the call.
class Argument {
public:
    explicit Argument(pelloch_string* string)
        : m_string(pelloch_string_retain(string))
    {
    }
    ~Argument() { pelloch_string_release(m_string); }
    Argument(const Argument&) = delete;
    Argument& operator=(const Argument&) = delete;
    std::string_view text() const { return string_view_of(m_string); }

private:
    pelloch_string* m_string;
};

// Relies on queue->run returning only after the task has finished, since the task writes to a
// local by reference. The calling entry holds g_mutex shared meanwhile, so a query must not call
// install() or uninstall(): it would deadlock.
std::string run_on_queue(const ModuleHost& host, std::function<std::string()> query)
{
    std::string answer;
    host.queue->run([&] { answer = query(); });
    return answer;
}

} // namespace

void install(const ModuleHost& host)
{
    auto installed = std::make_unique<Installed>();
    installed->host = host;
    // The observer needs all three services; without one of them the observer entries do nothing,
    // but the queries can still work.
    if (host.queue && host.accessibility && host.observer)
        installed->observer
            = std::make_unique<ChangeObserver>(*host.queue, *host.accessibility, *host.observer, host.own_pid);
    std::unique_lock lock(g_mutex);
    g_installed = std::move(installed);
}

void uninstall()
{
    std::unique_lock lock(g_mutex);
    g_installed.reset();
}

} // namespace orr::pelloch_ax

using namespace orr::pelloch_ax;

extern "C" void pelloch_start_ax_observer(void)
{
    std::shared_lock lock(g_mutex);
    if (g_installed && g_installed->observer)
        g_installed->observer->start();
}

extern "C" void pelloch_stop_ax_observer(void)
{
    std::shared_lock lock(g_mutex);
    if (g_installed && g_installed->observer)
        g_installed->observer->stop();
}

extern "C" int64_t pelloch_ax_change_seq(void)
{
    std::shared_lock lock(g_mutex);
    return g_installed && g_installed->observer ? g_installed->observer->sequence() : 0;
}

extern "C" pelloch_string* pelloch_focused_ax_element(void)
{
    pelloch_autorelease_drain();
    std::string answer;
    {
        std::shared_lock lock(g_mutex);
        const ModuleHost* host = g_installed ? &g_installed->host : nullptr;
        if (!host || !host->queue || !host->accessibility)
            answer = std::string(answer::accessibility_not_trusted);
        else
            answer = run_on_queue(*host, [host] { return focused_ax_element(*host->accessibility); });
    }
    // Made here rather than inside the query, because the pool is per thread and the string must
    // be parked where the caller's next drain finds it.
    return autoreleased_string(std::move(answer));
}

extern "C" pelloch_string* pelloch_find_ax_element(pelloch_string* target)
{
    // Retained before the drain, because the target may itself be an answer parked in this pool:
    // its count goes from 1 to 2 here, to 1 on the drain and to 0 when the call ends.
    Argument wanted(target);
    pelloch_autorelease_drain();
    std::string answer;
    {
        std::shared_lock lock(g_mutex);
        const ModuleHost* host = g_installed ? &g_installed->host : nullptr;
        if (!host || !host->queue || !host->accessibility || !host->clock)
            answer = std::string(answer::accessibility_not_trusted);
        else
            answer = run_on_queue(*host, [host, &wanted] {
                return find_ax_element(*host->accessibility, *host->clock, wanted.text(), host->limits);
            });
    }
    return autoreleased_string(std::move(answer));
}

extern "C" pelloch_string* pelloch_find_ocr_element(pelloch_string* target, pelloch_string* image_base64)
{
    Argument wanted(target);
    Argument image(image_base64);
    pelloch_autorelease_drain();
    std::string answer;
    {
        std::shared_lock lock(g_mutex);
        orr::platform::TextRecognizer* recognizer = g_installed ? g_installed->host.text : nullptr;
        // A null recognizer is passed on, so an empty target or an undecodable image gets its own
        // answer before ocr_failed is considered.
        answer = find_ocr_element(recognizer, wanted.text(), image.text());
    }
    return autoreleased_string(std::move(answer));
}
