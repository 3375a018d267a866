/*
 * Service calls write an entry through the shared Stamp and answer from state that test-side
 * setters put in place; front_window_class is the one query that leaves no entry. Each service
 * guards its own state, so the order of calls across services is read from the common log.
 * Callbacks supplied by a test are copied out under the mutex and called after it is released, so
 * they may call back into the same service.
 */
#include "platform/fake/desktop_fakes.h"

#include <cstdio>

namespace orr::platform::fake {
namespace {

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    out += text;
    out += '"';
    return out;
}

// Arguments are joined without quoting, so {"sh", "a b"} and {"sh", "a", "b"} give the same text.
// A test that needs the exact argv reads it from specs().
std::string joined(const std::vector<std::string>& argv)
{
    std::string out;
    for (const auto& arg : argv) {
        if (!out.empty())
            out += ' ';
        out += arg;
    }
    return out;
}

std::string hex(uint64_t value)
{
    char buffer[32];
    // The cast matches %llx on platforms where uint64_t is not unsigned long long. The longest
    // result is 18 characters and the terminator, which fits the buffer.
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
    return buffer;
}

} // namespace

void Stamp::record(const std::string& entry)
{
    // The cast truncates, so 250.9 ms after the start is logged as @250ms.
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.monotonic_now() - m_start);
    m_log.record("@" + std::to_string(elapsed.count()) + "ms " + entry);
}

ProcessOutput exited(int code, std::string stdout_bytes, std::string stderr_bytes)
{
    ProcessOutput output;
    output.exit_code = code;
    output.stdout_bytes = std::move(stdout_bytes);
    output.stderr_bytes = std::move(stderr_bytes);
    return output;
}

std::string FakeClipboard::read_text()
{
    m_stamp.record("clipboard.read");
    std::lock_guard lock(m_mutex);
    return m_contents.text;
}

// The primary selection is stored apart from the clipboard contents, so write_text, save and
// restore leave it alone.
std::string FakeClipboard::read_primary_text()
{
    m_stamp.record("clipboard.read-primary");
    std::lock_guard lock(m_mutex);
    return m_primary;
}

void FakeClipboard::set_primary(std::string text)
{
    std::lock_guard lock(m_mutex);
    m_primary = std::move(text);
}

void FakeClipboard::write_text(const std::string& text)
{
    m_stamp.record("clipboard.write " + quoted(text));
    std::lock_guard lock(m_mutex);
    // The whole snapshot is replaced, so items in other formats are lost. A caller that wants them
    // back must save before writing and restore afterwards.
    m_contents = ClipboardSnapshot { text, {} };
}

ClipboardSnapshot FakeClipboard::save()
{
    m_stamp.record("clipboard.save");
    std::lock_guard lock(m_mutex);
    return m_contents;
}

void FakeClipboard::restore(const ClipboardSnapshot& snapshot)
{
    // The entry lists the text and then each item's target, for example: clipboard.restore "hi"
    // image/png.
    std::string entry = "clipboard.restore " + quoted(snapshot.text);
    for (const auto& item : snapshot.items)
        entry += " " + item.target;
    m_stamp.record(entry);
    std::lock_guard lock(m_mutex);
    m_contents = snapshot;
}

// Leaves no log entry, so a test's own setup is not mistaken for a write by the code under test.
void FakeClipboard::set_contents(ClipboardSnapshot contents)
{
    std::lock_guard lock(m_mutex);
    m_contents = std::move(contents);
}

ClipboardSnapshot FakeClipboard::contents() const
{
    std::lock_guard lock(m_mutex);
    return m_contents;
}

Result<void> FakeKeyboard::post_key(uint16_t mac_key_code, KeyDirection direction, uint64_t mac_flags)
{
    // Key 8 pressed with flags 1048576 reads "8 down 0x100000".
    std::string what
        = std::to_string(mac_key_code) + (direction == KeyDirection::Down ? " down " : " up ") + hex(mac_flags);
    std::function<void(uint16_t, KeyDirection)> reaction;
    {
        std::lock_guard lock(m_mutex);
        // After fail_next(2) the next two posts are logged with " failed" and return an error; the
        // third goes through to the reaction.
        if (m_failures > 0) {
            --m_failures;
            m_stamp.record("keyboard.post " + what + " failed");
            return Error("the key event could not be made");
        }
        // The reaction is copied so that it can run unlocked. It may then call on_key, fail_next
        // or post_key itself without deadlocking.
        reaction = m_reaction;
    }
    m_stamp.record("keyboard.post " + what);
    if (reaction)
        reaction(mac_key_code, direction);
    return {};
}

std::optional<WindowClass> FakeKeyboard::front_window_class()
{
    std::lock_guard lock(m_mutex);
    return m_front_class;
}

void FakeKeyboard::set_front_window_class(std::optional<WindowClass> window_class)
{
    std::lock_guard lock(m_mutex);
    m_front_class = std::move(window_class);
}

void FakeKeyboard::on_key(std::function<void(uint16_t, KeyDirection)> reaction)
{
    std::lock_guard lock(m_mutex);
    m_reaction = std::move(reaction);
}

// Sets the count rather than adding to it, so fail_next(0) cancels failures still pending.
void FakeKeyboard::fail_next(int count)
{
    std::lock_guard lock(m_mutex);
    m_failures = count;
}

bool FakeTrust::is_process_trusted()
{
    // Loaded once, so the logged answer and the returned one agree even if set_trusted runs in
    // between.
    bool trusted = m_trusted.load();
    m_stamp.record(std::string("trust.query ") + (trusted ? "true" : "false"));
    return trusted;
}

Result<ProcessOutput> FakeScriptHost::run(const ScriptRequest& request)
{
    m_stamp.record("script.run " + std::string(script_kind_name(request.kind)));
    std::function<Result<ProcessOutput>(const ScriptRequest&)> handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        // A handler for the kind wins over queued answers, which then stay in their queue.
        if (auto it = m_handlers.find(request.kind); it != m_handlers.end())
            handler = it->second;
        else if (auto queued = m_answers.find(request.kind); queued != m_answers.end() && !queued->second.empty()) {
            // Each queued outcome serves one call: after two answers are queued, the third run
            // falls through to exit status 0.
            auto outcome = std::move(queued->second.front());
            queued->second.pop_front();
            return outcome;
        }
    }
    // Called without the mutex, so a handler that blocks does not hold up requests() or answer()
    // on another thread.
    if (handler)
        return handler(request);
    return exited(0);
}

void FakeScriptHost::answer(ScriptKind kind, Result<ProcessOutput> outcome)
{
    std::lock_guard lock(m_mutex);
    m_answers[kind].push_back(std::move(outcome));
}

void FakeScriptHost::on_run(ScriptKind kind, std::function<Result<ProcessOutput>(const ScriptRequest&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers[kind] = std::move(handler);
}

std::vector<ScriptRequest> FakeScriptHost::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Shared by run and spawn_detached, so both draw from the same queue for a program, in the order
// the answers were added.
Result<ProcessOutput> FakeProcessRunner::next_answer(const std::string& program)
{
    std::lock_guard lock(m_mutex);
    auto queued = m_answers.find(program);
    if (queued == m_answers.end() || queued->second.empty())
        return exited(0);
    auto outcome = std::move(queued->second.front());
    queued->second.pop_front();
    return outcome;
}

Result<ProcessOutput> FakeProcessRunner::run(const ProcessSpec& spec, std::optional<std::chrono::milliseconds> deadline)
{
    // For {"ls", "-l"} and a 500 ms deadline the entry is "process.run ls -l within 500ms". The
    // deadline is only logged; nothing waits for it.
    m_stamp.record(
        "process.run " + joined(spec.argv) + (deadline ? " within " + std::to_string(deadline->count()) + "ms" : ""));
    {
        // The lock must end with this block, because next_answer takes the same non-recursive
        // mutex.
        std::lock_guard lock(m_mutex);
        m_specs.push_back(spec);
    }
    // front() on an empty argv would be undefined, so such a spec looks up its answer under an
    // empty program name.
    return next_answer(spec.argv.empty() ? std::string() : spec.argv.front());
}

Result<void> FakeProcessRunner::spawn_detached(const ProcessSpec& spec)
{
    m_stamp.record("process.spawn " + joined(spec.argv));
    {
        std::lock_guard lock(m_mutex);
        m_specs.push_back(spec);
    }
    auto outcome = next_answer(spec.argv.empty() ? std::string() : spec.argv.front());
    // Only an error outcome makes the spawn fail. A scripted non-zero exit status still counts as
    // started, since a detached child's status is not reported.
    if (outcome.is_error())
        return outcome.release_error();
    return {};
}

void FakeProcessRunner::answer(const std::string& program, Result<ProcessOutput> outcome)
{
    std::lock_guard lock(m_mutex);
    m_answers[program].push_back(std::move(outcome));
}

std::vector<ProcessSpec> FakeProcessRunner::specs() const
{
    std::lock_guard lock(m_mutex);
    return m_specs;
}

std::vector<AppEntry> FakeAppCatalog::entries()
{
    m_stamp.record("catalog.entries");
    std::lock_guard lock(m_mutex);
    return m_entries;
}

Result<void> FakeAppCatalog::launch(const AppEntry& entry)
{
    m_stamp.record("catalog.launch " + entry.id);
    std::lock_guard lock(m_mutex);
    // The message is kept after use, so launches go on failing once fail_launches has been called.
    if (m_launch_failure)
        return Error(*m_launch_failure);
    return {};
}

void FakeAppCatalog::set_entries(std::vector<AppEntry> entries)
{
    std::lock_guard lock(m_mutex);
    m_entries = std::move(entries);
}

void FakeAppCatalog::fail_launches(std::string message)
{
    std::lock_guard lock(m_mutex);
    m_launch_failure = std::move(message);
}

// Calls done before returning, not later from a loop, and outside the mutex. done must not be
// empty, as calling an empty std::function throws.
void FakeOpener::reveal(const std::string& path, std::function<void(Result<void>)> done)
{
    m_stamp.record("opener.reveal " + path);
    std::optional<std::string> failure;
    {
        std::lock_guard lock(m_mutex);
        failure = m_failure;
    }
    if (failure)
        done(Error(*failure));
    else
        done({});
}

void FakeOpener::fail_reveals(std::string message)
{
    std::lock_guard lock(m_mutex);
    m_failure = std::move(message);
}

std::optional<std::string> FakeVersionSource::version_of(const std::string& app_path)
{
    m_stamp.record("version.query " + app_path);
    std::lock_guard lock(m_mutex);
    auto it = m_versions.find(app_path);
    // An application without a set version gives nullopt rather than an empty string.
    if (it == m_versions.end())
        return std::nullopt;
    return it->second;
}

void FakeVersionSource::set_version(const std::string& app_path, std::string version)
{
    std::lock_guard lock(m_mutex);
    m_versions[app_path] = std::move(version);
}

} // namespace orr::platform::fake
