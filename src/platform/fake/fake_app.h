// A recording stand-in for the platform: no display, no WebKit, every call in one ordered log.
//
// Tests create a FakeApp on the thread that plays the main thread (the one that constructs it)
// and drive the logic above the platform layer against it. The fake is strict: a main-thread-only
// call from another thread, an operation on a closed window or a second answer to a script
// message prints what went wrong and aborts, so misuse cannot pass unnoticed.
//
// Failures are scripted per operation key ("create_window main", "show main", "cookies.add",
// "is_visible main"): fail_next(key, message) makes the next such call fail with that message.
#pragma once

#include "platform/api/app.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace orr::platform::fake {

// The ordered record of everything the fake was asked to do. Thread-safe.
class CallLog {
public:
    void record(std::string entry);
    std::vector<std::string> entries() const;
    // Entries that begin with `prefix`, in order.
    std::vector<std::string> entries_starting_with(std::string_view prefix) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

class FakeApp;

class FakeScriptMessageReply final : public ScriptMessageReply {
public:
    void return_text(const std::string& text) override;
    void return_error_message(const std::string& message) override;
    bool is_answered() const override { return m_value.has_value() || m_error.has_value(); }

    const std::optional<std::string>& value() const { return m_value; }
    const std::optional<std::string>& error() const { return m_error; }

private:
    friend class FakeWebView;
    FakeApp* m_app = nullptr;
    std::optional<std::string> m_value;
    std::optional<std::string> m_error;
};

class FakeWebView final : public WebView {
public:
    FakeWebView(FakeApp& app, std::string window_label);

    const std::string& window_label() const override { return m_window_label; }
    void evaluate_script(const std::string& script, std::function<void(Result<std::string>)> done = {}) override;
    void add_user_script(const std::string& source, ScriptInjection where) override;
    Result<void> set_script_message_handler(const std::string& name, ScriptMessageHandler handler) override;
    void on_load_committed(std::function<void(const std::string& uri)> callback) override;
    void on_load_finished(std::function<void(const std::string& uri)> callback) override;
    void on_web_process_ended(std::function<void(WebProcessEnd why)> callback) override;
    void load_url(const std::string& url) override;
    void reload() override;
    std::string current_uri() const override { return m_uri; }
    Result<void> set_zoom(double level) override;
    double zoom() const override { return m_zoom; }

    // Test side: what the page would do.
    // Posts to the handler `name` as if from the page: a string, or (nullopt) any other value;
    // returns the reply object, which the handler may keep and answer later.
    std::shared_ptr<FakeScriptMessageReply> post_message(
        const std::string& name, std::optional<std::string> string_value);
    // Commits `url` as a new navigation (a reload when it equals the current URI).
    void commit_load(const std::string& url);
    // The page's process ends as the engine would report it.
    void end_web_process(WebProcessEnd why);
    const std::vector<std::string>& user_scripts() const { return m_user_scripts; }
    const std::vector<std::string>& evaluated_scripts() const { return m_evaluated; }
    // The result the next evaluate_script calls report (default "null").
    void set_script_result(Result<std::string> result) { m_script_result = std::move(result); }

private:
    FakeApp& m_app;
    std::string m_window_label;
    std::string m_uri;
    double m_zoom = 1.0;
    std::vector<std::string> m_user_scripts;
    std::vector<std::string> m_evaluated;
    std::map<std::string, ScriptMessageHandler> m_handlers;
    std::vector<std::function<void(const std::string&)>> m_committed;
    std::vector<std::function<void(const std::string&)>> m_finished;
    std::vector<std::function<void(WebProcessEnd)>> m_process_ended;
    Result<std::string> m_script_result = std::string("null");
};

class FakeWindow final : public Window {
public:
    FakeWindow(FakeApp& app, WindowSpec spec);

    const std::string& label() const override { return m_spec.label; }
    bool is_closed() const override { return m_closed; }
    WebView* web_view() override { return m_closed ? nullptr : m_web_view.get(); }
    FakeWebView* fake_web_view() { return m_closed ? nullptr : m_web_view.get(); }

    Result<void> show() override;
    Result<void> hide() override;
    Result<void> focus() override;
    Result<void> close() override;
    Result<void> minimize() override;
    Result<void> unminimize() override;
    Result<void> set_title(const std::string& title) override;
    Result<void> set_position(Point position) override;
    Result<void> set_size(Size inner_size) override;
    Result<void> set_level(int level) override;
    Result<void> set_always_on_top(bool on_top) override;
    Result<void> set_ignore_cursor_events(bool ignore) override;

    Result<bool> is_visible() const override;
    Result<bool> is_focused() const override;
    Result<bool> is_fullscreen() const override;
    Result<bool> is_minimized() const override;
    Result<Size> inner_size() const override;
    Result<Point> outer_position() const override;
    Result<std::string> title() const override;
    Result<int> level() const override;

    // The window's `WindowSpec` as last changed by the operations above.
    const WindowSpec& state() const { return m_spec; }
    bool minimized() const { return m_minimized; }
    void set_fullscreen_for_test(bool fullscreen) { m_spec.fullscreen = fullscreen; }
    // Delivers a window event as the window manager would; returns it after the handler ran.
    WindowEvent send_event(WindowEventKind kind);
    // Runs `listener` when the window closes, after the Destroyed event (the fake native windows).
    void add_destroy_listener(std::function<void()> listener) { m_destroy_listeners.push_back(std::move(listener)); }

private:
    friend class FakeApp;
    Result<void> operation(std::string_view name, std::string detail = {});

    FakeApp& m_app;
    WindowSpec m_spec;
    bool m_closed = false;
    bool m_minimized = false;
    std::unique_ptr<FakeWebView> m_web_view;
    std::vector<std::function<void()>> m_destroy_listeners;
};

class FakeCookieStore final : public CookieStore {
public:
    explicit FakeCookieStore(FakeApp& app)
        : m_app(app)
    {
    }

    void get_all(std::function<void(Result<std::vector<Cookie>>)> done) override;
    void get_for_url(const std::string& url, std::function<void(Result<std::vector<Cookie>>)> done) override;
    void add(Cookie cookie, std::function<void(Result<void>)> done) override;
    void remove(Cookie cookie, std::function<void(Result<void>)> done) override;

    std::vector<Cookie> snapshot() const;

private:
    FakeApp& m_app;
    mutable std::mutex m_mutex;
    std::vector<Cookie> m_cookies;
};

class FakeApp final : public App {
public:
    // `log` may be shared with the test, so it outlives an App that start-up owns and destroys.
    explicit FakeApp(AppOptions options = {}, std::shared_ptr<CallLog> log = std::make_shared<CallLog>());
    ~FakeApp() override;

    int run(std::function<void(App&, const RunEvent&)> handler) override;
    void exit(int status) override;
    void restart() override;
    bool restart_requested() const override { return m_restart; }
    void shut_down() override;
    Result<void> relaunch() override;

    Result<std::shared_ptr<Window>> create_window(const WindowSpec& spec) override;
    std::shared_ptr<Window> window(std::string_view label) override;
    std::vector<std::string> window_labels() const override;

    void post_main(std::function<void()> task) override;
    bool is_main_thread() const override { return std::this_thread::get_id() == m_main_thread; }

    CookieStore& cookies() override { return m_cookies; }
    void add_web_view_setup(std::function<void(WebView&)> setup) override;
    void set_window_event_handler(std::function<void(Window&, WindowEvent&)> handler) override;
    std::string page_url(std::string_view path) const override;

    // Test side.
    CallLog& log() { return *m_log; }
    std::shared_ptr<CallLog> shared_log() const { return m_log; }
    const AppOptions& options() const { return m_options; }
    std::shared_ptr<FakeWindow> fake_window(std::string_view label);
    void fail_next(std::string operation_key, std::string message);
    // When true (the default) run() ends with status 0 once no posted task is left and nothing
    // asked the loop to end; when false it waits for exit() or restart().
    void set_exit_when_idle(bool exit_when_idle) { m_exit_when_idle = exit_when_idle; }
    // Runs posted tasks until none is left; for tests that drive the fake without run().
    void drain();
    // Delivers a Reopen run event to the running loop's handler.
    void request_reopen();

    // Used by the fake's own objects.
    void require_main_thread(std::string_view what) const;
    std::optional<Error> take_failure(const std::string& operation_key);
    void deliver_window_event(FakeWindow& window, WindowEvent& event);

private:
    bool run_one(std::unique_lock<std::mutex>& lock);

    AppOptions m_options;
    std::thread::id m_main_thread;
    std::shared_ptr<CallLog> m_log;
    FakeCookieStore m_cookies;
    std::vector<std::shared_ptr<FakeWindow>> m_windows;
    std::vector<std::function<void(WebView&)>> m_web_view_setups;
    std::function<void(Window&, WindowEvent&)> m_window_event_handler;
    std::function<void(App&, const RunEvent&)> m_run_handler;

    mutable std::mutex m_queue_mutex;
    std::condition_variable m_queue_changed;
    std::deque<std::function<void()>> m_queue;
    bool m_running = false;
    bool m_exit_requested = false;
    bool m_exit_when_idle = true;
    int m_exit_status = 0;
    bool m_restart = false;

    std::mutex m_failure_mutex;
    std::multimap<std::string, std::string> m_failures;
};

} // namespace orr::platform::fake
