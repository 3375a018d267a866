// Recording stand-ins for the desktop services of the agent's context capture: clipboard,
// keyboard synthesis, accessibility trust, script host, process runner, application catalog,
// opener and version lookup.
//
// Every call goes into one shared CallLog, stamped with the manual clock's time since the fake
// set was made ("@250ms clipboard.read"), so a test sees the order of calls across services and
// when each happened. Answers are scripted per call; a call with nothing scripted gets a neutral
// answer (empty clipboard, exit status 0 with no output). Thread-safe.
#pragma once

#include "core/clock.h"
#include "platform/api/accessibility_trust.h"
#include "platform/api/app_catalog.h"
#include "platform/api/app_version.h"
#include "platform/api/clipboard.h"
#include "platform/api/keyboard.h"
#include "platform/api/opener.h"
#include "platform/api/process.h"
#include "platform/api/script_host.h"
#include "platform/fake/fake_app.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace orr::platform::fake {

// Stamps log entries with the time on `clock` since construction.
class Stamp {
public:
    Stamp(CallLog& log, const Clock& clock)
        : m_log(log)
        , m_clock(clock)
        , m_start(clock.monotonic_now())
    {
    }
    void record(const std::string& entry);

private:
    CallLog& m_log;
    const Clock& m_clock;
    Clock::MonotonicTime m_start;
};

class FakeClipboard final : public Clipboard {
public:
    explicit FakeClipboard(Stamp& stamp)
        : m_stamp(stamp)
    {
    }

    std::string read_text() override;
    std::string read_primary_text() override;
    void write_text(const std::string& text) override;
    ClipboardSnapshot save() override;
    void restore(const ClipboardSnapshot& snapshot) override;

    // Test side: what the clipboard holds (another program's copy).
    void set_contents(ClipboardSnapshot contents);
    ClipboardSnapshot contents() const;
    // Test side: the text selected on the display.
    void set_primary(std::string text);

private:
    Stamp& m_stamp;
    mutable std::mutex m_mutex;
    ClipboardSnapshot m_contents;
    std::string m_primary;
};

class FakeKeyboard final : public KeyboardSynth {
public:
    explicit FakeKeyboard(Stamp& stamp)
        : m_stamp(stamp)
    {
    }
    Result<void> post_key(uint16_t mac_key_code, KeyDirection direction, uint64_t mac_flags) override;
    std::optional<WindowClass> front_window_class() override;

    // Test side: the window the strokes go to (none: it cannot be told).
    void set_front_window_class(std::optional<WindowClass> window_class);

    // Runs after each posted key (the frontmost application's answer to it).
    void on_key(std::function<void(uint16_t, KeyDirection)> reaction);
    // The next `count` posts fail (the event could not be made) without reaching the reaction.
    void fail_next(int count);

private:
    Stamp& m_stamp;
    std::mutex m_mutex;
    std::function<void(uint16_t, KeyDirection)> m_reaction;
    int m_failures = 0;
    std::optional<WindowClass> m_front_class;
};

class FakeTrust final : public AccessibilityTrust {
public:
    explicit FakeTrust(Stamp& stamp)
        : m_stamp(stamp)
    {
    }
    bool is_process_trusted() override;
    void set_trusted(bool trusted) { m_trusted.store(trusted); }

private:
    Stamp& m_stamp;
    std::atomic<bool> m_trusted { true };
};

// Answers by kind: a queue of scripted outcomes per kind, then the default (exit 0, no output).
class FakeScriptHost final : public ScriptHost {
public:
    explicit FakeScriptHost(Stamp& stamp)
        : m_stamp(stamp)
    {
    }
    Result<ProcessOutput> run(const ScriptRequest& request) override;

    void answer(ScriptKind kind, Result<ProcessOutput> outcome);
    // Runs instead of the scripted answers for `kind` (to block, count or inspect).
    void on_run(ScriptKind kind, std::function<Result<ProcessOutput>(const ScriptRequest&)> handler);
    std::vector<ScriptRequest> requests() const;

private:
    Stamp& m_stamp;
    mutable std::mutex m_mutex;
    std::map<ScriptKind, std::deque<Result<ProcessOutput>>> m_answers;
    std::map<ScriptKind, std::function<Result<ProcessOutput>(const ScriptRequest&)>> m_handlers;
    std::vector<ScriptRequest> m_requests;
};

// Answers by program name (argv[0]) the same way.
class FakeProcessRunner final : public ProcessRunner {
public:
    explicit FakeProcessRunner(Stamp& stamp)
        : m_stamp(stamp)
    {
    }
    Result<ProcessOutput> run(const ProcessSpec& spec, std::optional<std::chrono::milliseconds> deadline) override;
    Result<void> spawn_detached(const ProcessSpec& spec) override;

    void answer(const std::string& program, Result<ProcessOutput> outcome);
    std::vector<ProcessSpec> specs() const;

private:
    Result<ProcessOutput> next_answer(const std::string& program);

    Stamp& m_stamp;
    mutable std::mutex m_mutex;
    std::map<std::string, std::deque<Result<ProcessOutput>>> m_answers;
    std::vector<ProcessSpec> m_specs;
};

class FakeAppCatalog final : public AppCatalog {
public:
    explicit FakeAppCatalog(Stamp& stamp)
        : m_stamp(stamp)
    {
    }
    std::vector<AppEntry> entries() override;
    Result<void> launch(const AppEntry& entry) override;

    void set_entries(std::vector<AppEntry> entries);
    void fail_launches(std::string message);

private:
    Stamp& m_stamp;
    std::mutex m_mutex;
    std::vector<AppEntry> m_entries;
    std::optional<std::string> m_launch_failure;
};

class FakeOpener final : public Opener {
public:
    explicit FakeOpener(Stamp& stamp)
        : m_stamp(stamp)
    {
    }
    void reveal(const std::string& path, std::function<void(Result<void>)> done) override;
    void fail_reveals(std::string message);

private:
    Stamp& m_stamp;
    std::mutex m_mutex;
    std::optional<std::string> m_failure;
};

class FakeVersionSource final : public AppVersionSource {
public:
    explicit FakeVersionSource(Stamp& stamp)
        : m_stamp(stamp)
    {
    }
    std::optional<std::string> version_of(const std::string& app_path) override;
    void set_version(const std::string& app_path, std::string version);

private:
    Stamp& m_stamp;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_versions;
};

// Output of a child that exited with `code`.
ProcessOutput exited(int code, std::string stdout_bytes = {}, std::string stderr_bytes = {});

// The whole set over one log and one clock.
struct DesktopFakes {
    explicit DesktopFakes(const Clock& clock)
        : stamp(log, clock)
    {
    }

    CallLog log;
    Stamp stamp;
    FakeClipboard clipboard { stamp };
    FakeKeyboard keyboard { stamp };
    FakeTrust trust { stamp };
    FakeScriptHost scripts { stamp };
    FakeProcessRunner processes { stamp };
    FakeAppCatalog catalog { stamp };
    FakeOpener opener { stamp };
    FakeVersionSource versions { stamp };
};

} // namespace orr::platform::fake
