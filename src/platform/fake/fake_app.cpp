/*
 * Simulates an application on the thread that constructed it: a task queue plays the main loop,
 * and windows, web views and cookies are objects in memory whose operations are logged. Operations
 * that change state log themselves, then ask take_failure whether a test scripted a failure under
 * their key, and only then make the change. Script and cookie results are queued with post_main
 * and delivered by run or drain. Main-thread calls made elsewhere and impossible test steps abort
 * the process, while failures the program is expected to handle come back as errors.
 */
#include "platform/fake/fake_app.h"

#include "core/url.h"
#include "platform/api/page_url.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace orr::platform::fake {

namespace {

std::string text_of(std::string_view value)
{
    return std::string(value);
}
std::string text_of(const std::string& value)
{
    return value;
}
std::string text_of(const char* value)
{
    return value;
}
// A double would convert to int here and lose its fraction, so callers pass one through
// format_number first.
std::string text_of(int value)
{
    return std::to_string(value);
}

// "{}" placeholders filled in order; enough for log entries and messages.
template <typename... Args> std::string format(std::string_view pattern, const Args&... args)
{
    // The extra empty string keeps the array from having zero length when there are no arguments.
    std::string parts[] = { text_of(args)..., std::string() };
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Placeholders beyond the last argument are copied as they stand: "{} {}" with only "main"
        // gives "main {}". Inserted text is not scanned again, so braces inside a title or address
        // are harmless to the numbering.
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next < sizeof...(Args)) {
            out += parts[next++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// For mistakes in how the fake is driven, which must stop the test instead of reaching the program
// as an Error. The length is passed to the format because a string_view need not end in a null
// character.
[[noreturn]] void misuse(std::string_view what)
{
    std::fprintf(stderr, "fake platform misuse: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

// The stream's default format gives six significant digits and no trailing zeros: 1.0 becomes "1",
// 1.25 stays "1.25" and 1234567.0 becomes "1.23457e+06". Expected log entries must use these
// forms.
std::string format_number(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

const char* event_name(WindowEventKind kind)
{
    switch (kind) {
    case WindowEventKind::CloseRequested:
        return "close_requested";
    case WindowEventKind::FocusGained:
        return "focus_gained";
    case WindowEventKind::FocusLost:
        return "focus_lost";
    case WindowEventKind::Destroyed:
        return "destroyed";
    }
    return "?";
}

// Tells whether a cookie's domain covers a host, either exactly or as a parent domain. A leading
// dot makes no difference.
bool domain_matches(const std::string& cookie_domain, const std::string& host)
{
    std::string domain = cookie_domain;
    if (!domain.empty() && domain.front() == '.')
        domain.erase(0, 1);
    if (host == domain)
        return true;
    // The character before the suffix must be a dot. Domain "a.test" covers "b.a.test", where
    // index 8 - 6 - 1 = 1 is a dot, but not "ba.test", where index 0 is "b". The size test comes
    // first and keeps that index from wrapping below zero.
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

} // namespace

// CallLog

void CallLog::record(std::string entry)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back(std::move(entry));
}

// Returns a copy made under the lock, so a test can walk it while other threads go on recording.
std::vector<std::string> CallLog::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

// Matches from the first character and keeps the order of recording. Entries written through Stamp
// begin with "@" and the time, so a prefix such as "clipboard" does not find those.
std::vector<std::string> CallLog::entries_starting_with(std::string_view prefix) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& entry : m_entries)
        if (entry.starts_with(prefix))
            out.push_back(entry);
    return out;
}

void CallLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

// FakeScriptMessageReply

void FakeScriptMessageReply::return_text(const std::string& text)
{
    // post_message binds the reply to its app; a reply without one skips the thread check.
    if (m_app)
        m_app->require_main_thread("ScriptMessageReply::return_text");
    // Checked before storing, so a second answer aborts instead of replacing the first.
    if (is_answered())
        misuse("a script message answered twice");
    m_value = text;
}

void FakeScriptMessageReply::return_error_message(const std::string& message)
{
    if (m_app)
        m_app->require_main_thread("ScriptMessageReply::return_error_message");
    if (is_answered())
        misuse("a script message answered twice");
    m_error = message;
}

// FakeWebView

FakeWebView::FakeWebView(FakeApp& app, std::string window_label)
    : m_app(app)
    , m_window_label(std::move(window_label))
{
}

void FakeWebView::evaluate_script(const std::string& script, std::function<void(Result<std::string>)> done)
{
    m_app.require_main_thread("WebView::evaluate_script");
    m_app.log().record(format("webview.evaluate_script {}", m_window_label));
    // The script is only kept for inspection, never run; the result comes from m_script_result.
    m_evaluated.push_back(script);
    // The result is copied into the task now, so changing m_script_result afterwards affects only
    // later calls. Without a callback nothing is queued.
    if (done) {
        // WebKit reports script results from the loop, never from inside the call.
        m_app.post_main([done = std::move(done), result = m_script_result]() mutable { done(std::move(result)); });
    }
}

// The injection point is ignored and the source is only stored, since no page runs here.
void FakeWebView::add_user_script(const std::string& source, ScriptInjection)
{
    m_app.require_main_thread("WebView::add_user_script");
    m_app.log().record(format("webview.add_user_script {}", m_window_label));
    m_user_scripts.push_back(source);
}

Result<void> FakeWebView::set_script_message_handler(const std::string& name, ScriptMessageHandler handler)
{
    m_app.require_main_thread("WebView::set_script_message_handler");
    m_app.log().record(format("webview.set_script_message_handler {} {}", m_window_label, name));
    // The first handler stays in place when a name is registered twice. The rejected attempt has
    // already been logged.
    if (m_handlers.contains(name))
        return Error(format("script message handler `{}` is already registered", name));
    m_handlers.emplace(name, std::move(handler));
    return {};
}

void FakeWebView::on_load_committed(std::function<void(const std::string&)> callback)
{
    m_app.require_main_thread("WebView::on_load_committed");
    m_committed.push_back(std::move(callback));
}

void FakeWebView::on_load_finished(std::function<void(const std::string&)> callback)
{
    m_app.require_main_thread("WebView::on_load_finished");
    m_finished.push_back(std::move(callback));
}

void FakeWebView::on_web_process_ended(std::function<void(WebProcessEnd)> callback)
{
    m_app.require_main_thread("WebView::on_web_process_ended");
    m_process_ended.push_back(std::move(callback));
}

// Only sets the address. The load callbacks stay silent until a test calls commit_load.
void FakeWebView::load_url(const std::string& url)
{
    m_app.require_main_thread("WebView::load_url");
    m_app.log().record(format("webview.load {} {}", m_window_label, url));
    m_uri = url;
}

void FakeWebView::reload()
{
    m_app.require_main_thread("WebView::reload");
    m_app.log().record(format("webview.reload {}", m_window_label));
}

Result<void> FakeWebView::set_zoom(double level)
{
    m_app.require_main_thread("WebView::set_zoom");
    m_app.log().record(format("webview.set_zoom {} {}", m_window_label, format_number(level)));
    // The key names the operation and the window, for example "set_zoom main". A scripted failure
    // leaves m_zoom as it was.
    if (auto failure = m_app.take_failure(format("set_zoom {}", m_window_label)))
        return std::move(*failure);
    m_zoom = level;
    return {};
}

// Plays a message sent by the page. The handler runs before this returns, but it may keep the
// reply and answer later, so the returned reply can still be unanswered.
std::shared_ptr<FakeScriptMessageReply> FakeWebView::post_message(
    const std::string& name, std::optional<std::string> string_value)
{
    m_app.require_main_thread("a script message");
    auto reply = std::make_shared<FakeScriptMessageReply>();
    reply->m_app = &m_app;
    auto it = m_handlers.find(name);
    if (it == m_handlers.end())
        misuse(format("a page posted to `{}`, which has no handler", name));
    // The message carries the current address, so a test that cares about the sender's page sets
    // it first with load_url or commit_load.
    ScriptMessage message { m_window_label, m_uri, std::move(string_value) };
    it->second(message, reply);
    return reply;
}

// Plays commit and finish as one step: the committed callbacks all run before the first finished
// one, and they already see the new address.
void FakeWebView::commit_load(const std::string& url)
{
    m_app.require_main_thread("a load commit");
    m_uri = url;
    for (auto& callback : m_committed)
        callback(url);
    for (auto& callback : m_finished)
        callback(url);
}

void FakeWebView::end_web_process(WebProcessEnd why)
{
    m_app.require_main_thread("a web process end");
    // Iterates over a copy, because a callback may register another one and so reallocate the
    // vector. The newcomer is first called at the next end.
    auto callbacks = m_process_ended;
    for (auto& callback : callbacks)
        callback(why);
}

// FakeWindow

FakeWindow::FakeWindow(FakeApp& app, WindowSpec spec)
    : m_app(app)
    , m_spec(std::move(spec))
    , m_web_view(std::make_unique<FakeWebView>(app, m_spec.label))
{
}

// The common first half of the window's changing methods. A closed window is refused before
// logging, whereas a scripted failure is logged first. Setting the title "Hi" on "main" logs
// "window.set_title main Hi", but its failure key is "set_title main", without the detail.
Result<void> FakeWindow::operation(std::string_view name, std::string detail)
{
    m_app.require_main_thread(format("Window::{}", name));
    if (m_closed)
        return Error(format("window `{}` is closed", m_spec.label));
    m_app.log().record(detail.empty() ? format("window.{} {}", name, m_spec.label)
                                      : format("window.{} {} {}", name, m_spec.label, detail));
    if (auto failure = m_app.take_failure(format("{} {}", name, m_spec.label)))
        return std::move(*failure);
    return {};
}

Result<void> FakeWindow::show()
{
    // The field changes only once operation has succeeded, so after a failure the window still
    // reports its old state. The methods below follow the same order.
    TRY(operation("show"));
    m_spec.visible = true;
    return {};
}

Result<void> FakeWindow::hide()
{
    TRY(operation("hide"));
    m_spec.visible = false;
    return {};
}

Result<void> FakeWindow::focus()
{
    TRY(operation("focus"));
    // Sends no FocusGained event and does not take the flag from other windows; a test plays focus
    // events with send_event.
    m_spec.focused = true;
    return {};
}

Result<void> FakeWindow::close()
{
    TRY(operation("close"));
    // Set before the event goes out, so a handler that calls close again gets the closed error
    // instead of recursing.
    m_closed = true;
    WindowEvent event { WindowEventKind::Destroyed };
    m_app.deliver_window_event(*this, event);
    // The list is emptied before the first call, so each listener runs once and one added
    // meanwhile does not disturb the loop.
    for (auto& listener : std::exchange(m_destroy_listeners, {}))
        listener();
    return {};
}

Result<void> FakeWindow::minimize()
{
    TRY(operation("minimize"));
    m_minimized = true;
    return {};
}

Result<void> FakeWindow::unminimize()
{
    TRY(operation("unminimize"));
    m_minimized = false;
    return {};
}

Result<void> FakeWindow::set_title(const std::string& title)
{
    TRY(operation("set_title", title));
    m_spec.title = title;
    return {};
}

Result<void> FakeWindow::set_position(Point position)
{
    // The position (10.5, 20) is logged as "10.5 20".
    TRY(operation("set_position", format("{} {}", format_number(position.x), format_number(position.y))));
    m_spec.position = position;
    return {};
}

Result<void> FakeWindow::set_size(Size inner_size)
{
    TRY(operation("set_size", format("{} {}", format_number(inner_size.width), format_number(inner_size.height))));
    m_spec.inner_size = inner_size;
    return {};
}

Result<void> FakeWindow::set_level(int level)
{
    TRY(operation("set_level", std::to_string(level)));
    m_spec.level = level;
    return {};
}

Result<void> FakeWindow::set_always_on_top(bool on_top)
{
    TRY(operation("set_always_on_top", on_top ? "true" : "false"));
    m_spec.always_on_top = on_top;
    return {};
}

Result<void> FakeWindow::set_ignore_cursor_events(bool ignore)
{
    TRY(operation("set_ignore_cursor_events", ignore ? "true" : "false"));
    m_spec.ignore_cursor_events = ignore;
    return {};
}

// Window queries are not logged, so polling does not clutter the log. This one and is_fullscreen
// can still be scripted to fail, under keys such as "is_visible main"; the other queries fail only
// when the window is closed.
Result<bool> FakeWindow::is_visible() const
{
    m_app.require_main_thread("Window::is_visible");
    if (m_closed)
        return Error(format("window `{}` is closed", m_spec.label));
    if (auto failure = m_app.take_failure(format("is_visible {}", m_spec.label)))
        return std::move(*failure);
    return m_spec.visible;
}

Result<bool> FakeWindow::is_focused() const
{
    m_app.require_main_thread("Window::is_focused");
    if (m_closed)
        return Error(format("window `{}` is closed", m_spec.label));
    return m_spec.focused;
}

Result<bool> FakeWindow::is_fullscreen() const
{
    m_app.require_main_thread("Window::is_fullscreen");
    if (m_closed)
        return Error(format("window `{}` is closed", m_spec.label));
    if (auto failure = m_app.take_failure(format("is_fullscreen {}", m_spec.label)))
        return std::move(*failure);
    return m_spec.fullscreen;
}

Result<bool> FakeWindow::is_minimized() const
{
    m_app.require_main_thread("Window::is_minimized");
    if (m_closed)
        return Error(format("window `{}` is closed", m_spec.label));
    return m_minimized;
}

Result<Size> FakeWindow::inner_size() const
{
    m_app.require_main_thread("Window::inner_size");
    if (m_closed)
        return Error(format("window `{}` is closed", m_spec.label));
    return m_spec.inner_size;
}

Result<Point> FakeWindow::outer_position() const
{
    m_app.require_main_thread("Window::outer_position");
    if (m_closed)
        return Error(format("window `{}` is closed", m_spec.label));
    // A window that was never given a position reports a default Point rather than an error.
    return m_spec.position.value_or(Point {});
}

Result<std::string> FakeWindow::title() const
{
    m_app.require_main_thread("Window::title");
    if (m_closed)
        return Error(format("window `{}` is closed", m_spec.label));
    return m_spec.title;
}

Result<int> FakeWindow::level() const
{
    m_app.require_main_thread("Window::level");
    if (m_closed)
        return Error(format("window `{}` is closed", m_spec.label));
    return m_spec.level;
}

// Plays an event from the window system. Focus events reach the handler but leave the window's own
// flags alone. The event is returned so that a test can see whether the handler set prevent_close.
WindowEvent FakeWindow::send_event(WindowEventKind kind)
{
    m_app.require_main_thread("a window event");
    WindowEvent event { kind };
    m_app.deliver_window_event(*this, event);
    // A close request closes the window unless the handler prevented it. The handler may also have
    // called close itself; the m_closed test then avoids a second Destroyed event.
    if (kind == WindowEventKind::CloseRequested && !event.prevent_close && !m_closed) {
        m_closed = true;
        WindowEvent destroyed { WindowEventKind::Destroyed };
        m_app.deliver_window_event(*this, destroyed);
    }
    return event;
}

// FakeCookieStore

void FakeCookieStore::get_all(std::function<void(Result<std::vector<Cookie>>)> done)
{
    // Cookie calls have no main-thread check. The entry and the scripted failure are settled at
    // the time of the call, but the jar is read when the queued task runs, so cookies changed by
    // earlier tasks are included.
    m_app.log().record("cookies.get_all");
    auto failure = m_app.take_failure("cookies.get_all");
    m_app.post_main([this, done = std::move(done), failure = std::move(failure)]() mutable {
        if (failure)
            return done(std::move(*failure));
        done(snapshot());
    });
}

void FakeCookieStore::get_for_url(const std::string& url, std::function<void(Result<std::vector<Cookie>>)> done)
{
    m_app.log().record(format("cookies.get_for_url {}", url));
    auto failure = m_app.take_failure("cookies.get_for_url");
    // Capturing this is sound because the store is a member of the app whose queue holds the task.
    // The address is copied, since the caller's string may be gone by then.
    m_app.post_main([this, url, done = std::move(done), failure = std::move(failure)]() mutable {
        if (failure)
            return done(std::move(*failure));
        // An address that does not parse names no host, so no cookie matches it.
        auto parsed = parse_url(url);
        if (parsed.is_error())
            return done(std::vector<Cookie>());
        std::string host = parsed.value().host.value_or("");
        std::string path = parsed.value().path;
        bool secure_url = parsed.value().scheme == "https";
        std::vector<Cookie> out;
        for (const auto& cookie : snapshot()) {
            if (!domain_matches(cookie.domain, host) || !path.starts_with(cookie.path))
                continue;
            // A secure cookie is left out for any scheme other than https, while other cookies are
            // returned for either.
            if (cookie.secure && !secure_url)
                continue;
            out.push_back(cookie);
        }
        done(std::move(out));
    });
}

void FakeCookieStore::add(Cookie cookie, std::function<void(Result<void>)> done)
{
    m_app.log().record(format("cookies.add {} {}", cookie.name, cookie.domain));
    auto failure = m_app.take_failure("cookies.add");
    m_app.post_main([this, cookie = std::move(cookie), done = std::move(done), failure = std::move(failure)]() mutable {
        if (!failure) {
            // The lock ends with this block, so done can read the store again without deadlocking.
            std::lock_guard lock(m_mutex);
            // Name, domain and path together identify a cookie: adding one with the same three
            // replaces the old value and moves it to the end. Domains are compared as written
            // here, so ".a.test" and "a.test" are separate cookies.
            std::erase_if(m_cookies, [&](const Cookie& c) {
                return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
            });
            m_cookies.push_back(std::move(cookie));
        }
        if (done)
            done(failure ? Result<void>(std::move(*failure)) : Result<void>());
    });
}

void FakeCookieStore::remove(Cookie cookie, std::function<void(Result<void>)> done)
{
    m_app.log().record(format("cookies.remove {} {}", cookie.name, cookie.domain));
    auto failure = m_app.take_failure("cookies.remove");
    m_app.post_main([this, cookie = std::move(cookie), done = std::move(done), failure = std::move(failure)]() mutable {
        if (!failure) {
            std::lock_guard lock(m_mutex);
            // The cookie's value plays no part in the match, and removing one that is not stored
            // still reports success.
            std::erase_if(m_cookies, [&](const Cookie& c) {
                return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
            });
        }
        if (done)
            done(failure ? Result<void>(std::move(*failure)) : Result<void>());
    });
}

std::vector<Cookie> FakeCookieStore::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_cookies;
}

// FakeApp

FakeApp::FakeApp(AppOptions options, std::shared_ptr<CallLog> log)
    : m_options(std::move(options))
    , m_main_thread(std::this_thread::get_id())
    , m_log(std::move(log))
    , m_cookies(*this)
{
}

FakeApp::~FakeApp() = default;

// The main thread is whichever thread constructed the app, so a test must construct it on the
// thread that will call run or drain.
void FakeApp::require_main_thread(std::string_view what) const
{
    if (!is_main_thread())
        misuse(format("{} called off the main thread", what));
}

// Each scripted failure is used up by the first operation with exactly its key; the next one
// succeeds unless another was set. It has its own mutex because cookie calls may come from other
// threads.
std::optional<Error> FakeApp::take_failure(const std::string& operation_key)
{
    std::lock_guard lock(m_failure_mutex);
    auto it = m_failures.find(operation_key);
    if (it == m_failures.end())
        return std::nullopt;
    Error error(it->second);
    m_failures.erase(it);
    return error;
}

void FakeApp::fail_next(std::string operation_key, std::string message)
{
    std::lock_guard lock(m_failure_mutex);
    m_failures.emplace(std::move(operation_key), std::move(message));
}

// The handler receives the event by reference, so what it writes to prevent_close reaches
// send_event. The entry is made even when no handler is set.
void FakeApp::deliver_window_event(FakeWindow& window, WindowEvent& event)
{
    m_log->record(format("window_event {} {}", window.label(), event_name(event.kind)));
    if (m_window_event_handler)
        m_window_event_handler(window, event);
}

// Runs the oldest task, if there is one. Must be entered with the queue lock held and returns with
// it held.
bool FakeApp::run_one(std::unique_lock<std::mutex>& lock)
{
    if (m_queue.empty())
        return false;
    auto task = std::move(m_queue.front());
    m_queue.pop_front();
    // The task runs unlocked, because it may well call post_main or exit, which take the same
    // mutex.
    lock.unlock();
    task();
    // The task's captures are destroyed before locking again, since their destructors may post
    // work too.
    task = nullptr;
    lock.lock();
    return true;
}

int FakeApp::run(std::function<void(App&, const RunEvent&)> handler)
{
    require_main_thread("App::run");
    if (m_running)
        misuse("App::run while the loop runs");
    m_log->record("loop.run");
    m_run_handler = std::move(handler);
    {
        std::lock_guard lock(m_queue_mutex);
        m_running = true;
    }
    m_log->record("run_event ready");
    // The handler sees Ready before any queued task runs, including tasks posted before run. If it
    // calls exit here, the loop below runs none of them.
    m_run_handler(*this, RunEvent { RunEventKind::Ready });

    std::unique_lock lock(m_queue_mutex);
    // An exit request takes effect after the current task; tasks still waiting behind it are not
    // run.
    while (!m_exit_requested) {
        if (run_one(lock))
            continue;
        // Reached only with an empty queue. The loop then ends as if asked to, with the status
        // already in m_exit_status.
        if (m_exit_when_idle) {
            m_exit_requested = true;
            break;
        }
        // The condition is tested under the lock before sleeping, so a post or exit made just
        // before is not missed, and a spurious wakeup goes back to waiting.
        m_queue_changed.wait(lock, [&] { return m_exit_requested || !m_queue.empty(); });
    }
    // The outcome is fixed here. exit or restart called by the handlers below is logged but
    // changes nothing, because m_exit_requested is already set.
    RunEvent ending { RunEventKind::ExitRequested, m_exit_status, m_restart };
    m_running = false;
    // Work posted after the end is dropped with the loop, as a real loop would.
    auto dropped = std::move(m_queue);
    // A moved-from queue is valid but its contents are unspecified, so it is emptied explicitly.
    m_queue.clear();
    lock.unlock();
    // The dropped tasks are destroyed after unlocking, as destructors of their captures may call
    // post_main.
    dropped.clear();

    m_log->record("run_event exit_requested");
    m_run_handler(*this, ending);
    // Exit reuses the same event, so it carries the same status and restart flag as ExitRequested.
    ending.kind = RunEventKind::Exit;
    m_log->record("run_event exit");
    m_run_handler(*this, ending);
    m_log->record(format("loop.end {}", ending.exit_status));
    return ending.exit_status;
}

void FakeApp::exit(int status)
{
    require_main_thread("App::exit");
    m_log->record(format("app.exit {}", status));
    std::lock_guard lock(m_queue_mutex);
    // The first request wins: exit(3) followed by restart() ends with status 3 and no restart.
    if (!m_exit_requested) {
        m_exit_requested = true;
        m_exit_status = status;
    }
    m_queue_changed.notify_all();
}

void FakeApp::restart()
{
    require_main_thread("App::restart");
    m_log->record("app.restart");
    std::lock_guard lock(m_queue_mutex);
    if (!m_exit_requested) {
        m_exit_requested = true;
        m_exit_status = 0;
        // Only sets the flag that the two ending events carry; nothing is started again here.
        m_restart = true;
    }
    m_queue_changed.notify_all();
}

// Closes the windows silently, with no Destroyed events and no listeners. Code that still holds a
// window pointer gets the closed error from it.
void FakeApp::shut_down()
{
    require_main_thread("App::shut_down");
    m_log->record("app.shut_down");
    for (auto& window : m_windows)
        if (!window->is_closed())
            window->m_closed = true;
    m_windows.clear();
}

// Starts no process; a test checks the log entry or scripts a failure under "relaunch".
Result<void> FakeApp::relaunch()
{
    require_main_thread("App::relaunch");
    m_log->record("app.relaunch");
    if (auto failure = take_failure("relaunch"))
        return std::move(*failure);
    return {};
}

Result<std::shared_ptr<Window>> FakeApp::create_window(const WindowSpec& spec)
{
    require_main_thread("App::create_window");
    m_log->record(format("create_window {} {}", spec.label, page_url(spec.url)));
    if (auto failure = take_failure(format("create_window {}", spec.label)))
        return std::move(*failure);
    // The lookup first drops closed windows, so the label of a closed window can be used again.
    if (window(spec.label))
        return Error(format("a window with label `{}` already exists", spec.label));
    auto created = std::make_shared<FakeWindow>(*this, spec);
    // Registered before the setups run, so a setup can already find the window by its label.
    m_windows.push_back(created);
    // Setups must come before the load, so that their scripts and message handlers are in place
    // for the first page. One added later does not reach windows that already exist.
    for (auto& setup : m_web_view_setups)
        setup(*created->m_web_view);
    created->m_web_view->load_url(page_url(spec.url));
    return std::shared_ptr<Window>(created);
}

std::shared_ptr<Window> FakeApp::window(std::string_view label)
{
    return fake_window(label);
}

std::shared_ptr<FakeWindow> FakeApp::fake_window(std::string_view label)
{
    require_main_thread("App::window");
    // Closed windows are removed here, on lookup, not when they close, so closing one never alters
    // the list while something iterates over it.
    std::erase_if(m_windows, [](const auto& w) { return w->is_closed(); });
    for (auto& window : m_windows)
        if (window->label() == label)
            return window;
    return nullptr;
}

std::vector<std::string> FakeApp::window_labels() const
{
    require_main_thread("App::window_labels");
    std::vector<std::string> labels;
    // This method is const and cannot drop closed windows, so it skips them; the labels come in
    // order of creation.
    for (const auto& window : m_windows)
        if (!window->is_closed())
            labels.push_back(window->label());
    return labels;
}

// May be called from any thread, and the notification wakes a loop sleeping in run. Tasks run in
// the order posted.
void FakeApp::post_main(std::function<void()> task)
{
    std::lock_guard lock(m_queue_mutex);
    m_queue.push_back(std::move(task));
    m_queue_changed.notify_all();
}

// Runs the queue without a loop, for tests that never call run. Tasks posted by tasks are run as
// well, it does not wait for other threads, and an exit request does not stop it.
void FakeApp::drain()
{
    require_main_thread("FakeApp::drain");
    std::unique_lock lock(m_queue_mutex);
    while (run_one(lock)) { }
}

// Calls the run handler directly, not through the queue, so its effects are visible on return.
void FakeApp::request_reopen()
{
    require_main_thread("FakeApp::request_reopen");
    if (!m_run_handler)
        misuse("a reopen request with no running loop");
    m_log->record("run_event reopen");
    m_run_handler(*this, RunEvent { RunEventKind::Reopen });
}

void FakeApp::add_web_view_setup(std::function<void(WebView&)> setup)
{
    require_main_thread("App::add_web_view_setup");
    m_log->record("app.add_web_view_setup");
    m_web_view_setups.push_back(std::move(setup));
}

// One handler serves the windows of the whole app; setting another replaces it.
void FakeApp::set_window_event_handler(std::function<void(Window&, WindowEvent&)> handler)
{
    require_main_thread("App::set_window_event_handler");
    m_log->record("app.set_window_event_handler");
    m_window_event_handler = std::move(handler);
}

std::string FakeApp::page_url(std::string_view path) const
{
    return page_url_for(m_options.scheme, path);
}

} // namespace orr::platform::fake
