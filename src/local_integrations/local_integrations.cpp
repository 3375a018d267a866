/*
 * Runs sync passes against a backend and answers device and discovery queries, all through one
 * lazily made collector. A pass goes from session token to collector to the collector's own sync;
 * the background loop and single requests both call sync_once and log the text it returns. Runtime
 * tasks capture a bare `this`, so the object must outlive them. Concurrent calls share the
 * collector pointer, guarded by a mutex, and an atomic flag that limits the missing-token warning.
 */
#include "local_integrations/local_integrations.h"

#include "context/backend_url.h"
#include "core/json.h"
#include "core/runtime.h"
#include "core/unicode.h"
#include "orrivale-sync/service/errors.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace orr::local_integrations {

orr::Result<std::string> backend_url(const std::optional<std::string>& text, std::string_view production_base_url)
{
    std::optional<std::string_view> override_url;
    if (text)
        override_url = *text;
    auto url = TRY(orr::context::resolve_backend_url(override_url, production_base_url));
    return orr::context::backend_base(url);
}

std::optional<std::filesystem::path> system_home_dir()
{
    // An empty HOME counts as unset and falls through to the password database.
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home);
    // getpwuid returns static storage that a later call may overwrite, so the folder is copied
    // into a path at once.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return std::filesystem::path(entry->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> system_data_dir()
{
    // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
    if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && *data_home == '/')
        return std::filesystem::path(data_home) / "com.orrivale.app";
    auto home = system_home_dir();
    if (!home)
        return std::nullopt;
    return *home / ".local" / "share" / "com.orrivale.app";
}

LocalIntegrations::LocalIntegrations(LocalIntegrationsConfig config)
    : m_config(std::move(config))
{
}

void LocalIntegrations::log(std::string_view line) const
{
    m_config.environment.log(line);
}

orr::Result<std::shared_ptr<orrivale_sync::Collector>> LocalIntegrations::collector()
{
    {
        std::lock_guard lock(m_collector_mutex);
        if (m_collector)
            return m_collector;
    }
    // The folder callbacks run without the mutex, so a slow one does not hold up other callers.
    auto home = m_config.home_dir();
    if (!home)
        return orr::Error("home directory is unavailable");
    auto data = m_config.data_dir();
    if (!data)
        return orr::Error("app data directory is unavailable");
    std::lock_guard lock(m_collector_mutex);
    // Checked again because another thread may have made the collector while the lock was
    // released; without this, two callers could hold different ones.
    if (!m_collector) {
        m_collector = std::make_shared<orrivale_sync::Collector>(
            std::move(*home), std::move(*data), default_device_name, m_config.environment, m_config.http);
    }
    return m_collector;
}

std::optional<std::string> LocalIntegrations::sync_once(const std::string& base_url)
{
    auto token = m_config.tokens->session_token(base_url);
    if (token.is_error())
        return orrivale_sync::render_error_chain(token.error());
    if (!token.value()) {
        // exchange returns the previous value, so only one of several concurrent passes logs the
        // warning.
        if (!m_token_warning_logged.exchange(true)) {
            log("[LocalIntegrations] no " + std::string(orr::context::session_cookie_name) + " cookie for " + base_url
                + " - nothing will sync until sign-in stores one\n");
        }
        return std::nullopt;
    }
    // Finding a token rearms the warning, so a later loss of the cookie is logged once more.
    m_token_warning_logged.store(false);

    auto shared = collector();
    if (shared.is_error())
        return shared.error().message();
    auto report = shared.value()->sync_once(base_url, *token.value());
    if (report.is_error())
        return orrivale_sync::render_error_chain(report.error());
    return std::nullopt;
}

void LocalIntegrations::start_sync_loop()
{
    m_config.runtime->spawn([this, stop = m_config.runtime->stop_token()] { run_sync_loop(stop); });
}

void LocalIntegrations::run_sync_loop(std::stop_token stop)
{
    orr::Clock& clock = *m_config.environment.clock;
    // A false return from the sleep is treated as a stop, ending the loop without a pass.
    if (!clock.sleep_for(first_pass_delay, stop))
        return;
    while (!stop.stop_requested()) {
        // Resolved anew each round; a failure is logged and the loop carries on.
        auto base = backend_url(std::nullopt, m_config.production_base_url);
        if (base.is_error())
            log("[LocalIntegrations] sync pass failed: " + base.error().message() + "\n");
        else if (auto failure = sync_once(base.value()))
            log("[LocalIntegrations] sync pass failed: " + *failure + "\n");
        // The interval counts from the end of a pass: after one of 20 s, the next starts 50 s
        // after the first began.
        if (!clock.sleep_for(pass_interval, stop))
            return;
    }
}

void LocalIntegrations::trigger_sync(const std::optional<std::string>& url)
{
    // Resolved before spawning, so the task owns the result and never touches the caller's `url`.
    // A bad address is still reported only in the log. The pass does not wait for one the loop may
    // be running.
    auto base = backend_url(url, m_config.production_base_url);
    m_config.runtime->spawn([this, base = std::move(base)] {
        if (base.is_error())
            log("[LocalIntegrations] requested sync failed: " + base.error().message() + "\n");
        else if (auto failure = sync_once(base.value()))
            log("[LocalIntegrations] requested sync failed: " + *failure + "\n");
    });
}

orr::Result<std::string> LocalIntegrations::device_json()
{
    auto shared = TRY(collector());
    auto identity = shared->identity();
    // Callers get only the outermost message, whereas a failed pass logs the whole error chain.
    if (identity.is_error())
        return orr::Error(orrivale_sync::outermost_message(identity.error()));
    return orrivale_sync::identity_compact_json(identity.value());
}

orr::Result<std::string> LocalIntegrations::discover_json()
{
    auto shared = TRY(collector());
    auto reply = shared->discover();
    if (reply.is_error())
        return orr::Error(orrivale_sync::outermost_message(reply.error()));
    return orr::dump_json(reply.value());
}

} // namespace orr::local_integrations
