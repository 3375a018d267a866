/*
 * Asks one script for the frontmost application's details, splits the answer into
 * newline-separated fields, then adds a version lookup and a sidecar request based on the fields
 * found. The script lists running applications only when RunningAppsCache has no fresh list, and a
 * non-empty list in the answer refills the cache. A failed script ends the call with an all-null
 * context before the other services are asked, while a later fault costs only its own member.
 */
#include "agent/app_context.h"

#include "agent/applescripts.h"
#include "agent/script_answers.h"
#include "core/unicode.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace orr::agent {
namespace {

using platform::ScriptKind;

// Empty parts are kept, so fields stay at their positions: "a,,b" split at the comma gives "a", ""
// and "b", and an empty text gives one empty part. The parts are views into text, which must
// outlive them.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

json optional_json(const std::optional<std::string>& value)
{
    return value ? json(*value) : json(nullptr);
}

std::string full_lower_case(std::string_view text)
{
    icu::UnicodeString unicode
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::vector<std::string> read_running_apps(std::string_view piece)
{
    std::vector<std::string> names;
    for (auto part : split(piece, '\t')) {
        auto name = script_value(part);
        if (!name)
            continue;
        if (name->ends_with(".app"))
            name->resize(name->size() - 4);
        names.push_back(std::move(*name));
    }
    return names;
}

std::optional<json> sidecar_state(platform::ProcessRunner& processes, std::string_view app)
{
    auto port = sidecar_port(app);
    if (!port)
        return std::nullopt;
    platform::ProcessSpec spec;
    spec.argv = { "curl", "-s", "--max-time", "0.15", "http://127.0.0.1:" + std::to_string(*port) + "/state" };
    auto outcome = processes.run(spec);
    // curl exits with success on an HTTP error status too, so the body still has to pass
    // read_sidecar_state.
    if (outcome.is_error() || !outcome.value().succeeded())
        return std::nullopt;
    return read_sidecar_state(outcome.value().stdout_bytes);
}

json all_null_context()
{
    return json {
        { "app", nullptr },
        { "app_state", nullptr },
        { "app_version", nullptr },
        { "running_apps", json::array() },
        { "tab_title", nullptr },
        { "url", nullptr },
        { "window_title", nullptr },
    };
}

} // namespace

std::optional<std::vector<std::string>> RunningAppsCache::fresh(const Clock& clock)
{
    auto entry = m_entry.lock("");
    if (entry.is_error() || !*entry.value())
        return std::nullopt;
    const Entry& cached = **entry.value();
    // The cast drops the fraction, so an entry 4.9 s old counts as 4 and is still fresh; at 5.0 s
    // it is stale.
    auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(clock.monotonic_now() - cached.at);
    if (whole_seconds.count() > 4)
        return std::nullopt;
    return cached.names;
}

void RunningAppsCache::store(const Clock& clock, std::vector<std::string> names)
{
    auto entry = m_entry.lock("");
    if (entry.is_ok())
        *entry.value() = Entry { clock.monotonic_now(), std::move(names) };
}

std::optional<RunningAppsCache::Entry> RunningAppsCache::snapshot_for_testing()
{
    auto entry = m_entry.lock("");
    return entry.is_ok() ? *entry.value() : std::nullopt;
}

// Matches anywhere in the lower-cased name, so "Blender 4.1" gives 8765. The first match wins: a
// name with both fusion and resolve in it gets 8766.
std::optional<int> sidecar_port(std::string_view app)
{
    std::string lower = full_lower_case(app);
    if (lower.find("blender") != std::string::npos)
        return 8765;
    if (lower.find("fusion") != std::string::npos)
        return 8766;
    if (lower.find("resolve") != std::string::npos || lower.find("davinci") != std::string::npos)
        return 8767;
    return std::nullopt;
}

std::optional<json> read_sidecar_state(std::string_view output)
{
    auto parsed = parse_json(output, ParseOptions { .max_depth = generic_max_depth });
    if (parsed.is_error())
        return std::nullopt;
    json& value = parsed.value().value;
    if (!value.is_object())
        return std::nullopt;
    // The type is tested before the value is read, so an "ok" of 1 or "true" is refused, not
    // converted.
    auto ok = value.find("ok");
    if (ok == value.end() || !ok->is_boolean() || !ok->get<bool>())
        return std::nullopt;
    return std::move(value);
}

json get_active_app_context(const AppContextPorts& ports, RunningAppsCache& cache)
{
    // Read once and kept: the same copy decides whether the script lists applications and stands
    // in for the list below, so an entry that expires meanwhile cannot leave the answer without
    // names.
    std::optional<std::vector<std::string>> cached = cache.fresh(*ports.clock);
    bool query_running_apps = !cached;
    platform::ScriptRequest request { ScriptKind::ActiveContext, active_context_script(query_running_apps), {} };
    request.params.include_running_apps = query_running_apps;
    auto outcome = ports.scripts->run(request);
    if (outcome.is_error() || !outcome.value().succeeded())
        return all_null_context();

    std::string text = decode_lossy(outcome.value().stdout_bytes);
    std::vector<std::string_view> pieces = split(text, '\n');
    auto piece = [&](size_t index) -> std::optional<std::string> {
        return index < pieces.size() ? script_value(pieces[index]) : std::nullopt;
    };
    // The indexes follow the return line of the context script: name, window title, URL, tab
    // title, path, running applications.
    std::optional<std::string> app = piece(0);
    std::optional<std::string> window_title = piece(1);
    std::optional<std::string> url = piece(2);
    std::optional<std::string> tab_title = piece(3);
    std::optional<std::string> app_path = piece(4);

    std::vector<std::string> running;
    if (pieces.size() > 5)
        running = read_running_apps(pieces[5]);
    // An empty list is not stored, so it cannot replace names that an earlier call found.
    if (!running.empty())
        cache.store(*ports.clock, running);
    else
        running = cached.value_or(std::vector<std::string> {});

    std::optional<std::string> version
        = app_path && ports.versions ? ports.versions->version_of(*app_path) : std::nullopt;
    std::optional<json> state = app ? sidecar_state(*ports.processes, *app) : std::nullopt;

    return json {
        { "app", optional_json(app) },
        { "app_state", state ? std::move(*state) : json(nullptr) },
        { "app_version", optional_json(version) },
        { "running_apps", running },
        { "tab_title", optional_json(tab_title) },
        { "url", optional_json(url) },
        { "window_title", optional_json(window_title) },
    };
}

} // namespace orr::agent
