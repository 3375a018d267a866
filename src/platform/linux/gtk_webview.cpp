/*
 * Drives one WebKit web view: it loads pages, runs scripts, receives messages from the page and
 * reports load and process events. Calls go straight to WebKit on the main thread, and results
 * come back through GLib signals or completion functions that receive a heap closure or the
 * GtkWebView itself as user data. A page message reaches the registered handler together with a
 * reply object, which the handler may keep and answer later. detach() cuts all these connections;
 * from then on the null view and content manager make later calls do nothing, return a default or
 * report an error.
 */
#include "core/log.h"
#include "platform/linux/gtk_internal.h"

#include <jsc/jsc.h>

namespace orr::platform::linux_gtk {

namespace {

// Takes ownership of a string allocated by GLib, as the JSC conversion functions return; null
// becomes an empty string.
std::string take_gstring(char* text)
{
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// The page's promise is settled through this; WebKit objects may only be released on the main
// thread, so a reply whose last owner lets go elsewhere hands its release to the loop.
class GtkScriptMessageReply final : public ScriptMessageReply {
public:
    GtkScriptMessageReply(GtkApp& app, WebKitScriptMessageReply* reply, JSCContext* context)
        : m_app(app)
        , m_reply(webkit_script_message_reply_ref(reply))
        , m_context(GRef<JSCContext>::ref(context))
    {
    }

    ~GtkScriptMessageReply() override
    {
        // The lambda must be copyable to be posted, so it captures raw pointers. Moving the
        // context to the heap also leaves m_context empty; otherwise the member's own destructor
        // would release it on whichever thread this runs.
        WebKitScriptMessageReply* reply = std::exchange(m_reply, nullptr);
        auto* context = new GRef<JSCContext>(std::move(m_context));
        auto release = [reply, context] {
            webkit_script_message_reply_unref(reply);
            delete context;
        };
        if (m_app.is_main_thread())
            release();
        else
            m_app.post_main(release);
    }

    // The first answer wins: once either return method has run, further answers are silently
    // dropped.
    void return_text(const std::string& text) override
    {
        require_main_thread(m_app, "ScriptMessageReply::return_text");
        if (m_answered)
            return;
        m_answered = true;
        // Built from bytes with an explicit length, so the text is not cut at an embedded zero
        // byte.
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        JSCValue* value = jsc_value_new_string_from_bytes(m_context.get(), bytes);
        g_bytes_unref(bytes);
        webkit_script_message_reply_return_value(m_reply, value);
        g_object_unref(value);
    }

    void return_error_message(const std::string& message) override
    {
        require_main_thread(m_app, "ScriptMessageReply::return_error_message");
        if (m_answered)
            return;
        m_answered = true;
        webkit_script_message_reply_return_error_message(m_reply, message.c_str());
    }

    bool is_answered() const override { return m_answered; }

private:
    GtkApp& m_app;
    WebKitScriptMessageReply* m_reply;
    GRef<JSCContext> m_context;
    // Shared by both return methods, so an error sent after a text is ignored too, and the
    // reverse.
    bool m_answered = false;
};

// User data of one connected message handler. `app` and `view` are not owned; the closure must not
// be used after the view is gone, which detach() ensures by disconnecting the signal.
struct HandlerClosure {
    GtkApp* app;
    std::string window_label;
    WebKitWebView* view;
    ScriptMessageHandler handler;
};

// GLib calls this when the signal connection's closure is destroyed, so disconnecting the handler
// is what frees the HandlerClosure.
void free_handler_closure(gpointer data, GClosure*)
{
    delete static_cast<HandlerClosure*>(data);
}

gboolean on_message_with_reply(
    WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* closure = static_cast<HandlerClosure*>(data);
    ScriptMessage message;
    message.window_label = closure->window_label;
    if (const char* uri = webkit_web_view_get_uri(closure->view))
        message.page_uri = uri;
    // Values other than strings are not converted; the handler still runs, with string_value left
    // as ScriptMessage initialises it.
    if (jsc_value_is_string(value))
        message.string_value = take_gstring(jsc_value_to_string(value));
    // The context returned here is borrowed, so the reply object takes its own references to both
    // it and the reply. Shared ownership lets the handler answer after this function has returned.
    auto held = std::make_shared<GtkScriptMessageReply>(*closure->app, reply, jsc_value_get_context(value));
    // The caller is GLib's C code, which an exception must not unwind through, so it is caught and
    // logged here.
    try {
        closure->handler(message, std::move(held));
    } catch (const std::exception& error) {
        log_line("", std::string("a script message handler failed: ") + error.what());
    } catch (...) {
        log_line("", "a script message handler failed");
    }
    // TRUE tells WebKit that the message is handled and that the reply may come later.
    return TRUE;
}

struct EvaluateClosure {
    std::function<void(Result<std::string>)> done;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data)
{
    // The finish call below is made even without a callback, because the value or error it returns
    // has to be released.
    std::unique_ptr<EvaluateClosure> closure(static_cast<EvaluateClosure*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!closure->done) {
        if (error)
            g_error_free(error);
        if (value)
            g_object_unref(value);
        return;
    }
    if (!value) {
        std::string message = error ? error->message : "the script failed";
        if (error)
            g_error_free(error);
        // Older WebKit reports a script whose value is `undefined` this way although it ran.
        if (message == "Unsupported result type")
            return closure->done(std::string("null"));
        return closure->done(Error(message));
    }
    // The result is JSON text: a script ending in 1 + 1 gives 2, and a string arrives with its
    // quotes. `undefined` has no JSON form, so it is reported as null, as is any conversion that
    // yields no text.
    std::string json = jsc_value_is_undefined(value) ? std::string() : take_gstring(jsc_value_to_json(value, 0));
    g_object_unref(value);
    closure->done(json.empty() ? std::string("null") : json);
}

} // namespace

GtkWebView::GtkWebView(GtkApp& app, std::string window_label, WebKitWebView* view, WebKitUserContentManager* content)
    : m_app(app)
    , m_window_label(std::move(window_label))
    , m_view(view)
    , m_content(GRef<WebKitUserContentManager>::ref(content))
{
    // Both handlers receive a bare pointer to this object, so they must be disconnected before it
    // is destroyed; the destructor does that through detach().
    m_load_handler = g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
    m_terminated_handler = g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
}

GtkWebView::~GtkWebView()
{
    detach();
}

// May run twice, once when the window goes and again from the destructor: the ids, lists and
// pointers are cleared, so the second run finds nothing to do. m_view is cleared last because
// disconnecting its signals still needs it.
void GtkWebView::detach()
{
    if (m_view && m_load_handler)
        g_signal_handler_disconnect(m_view, m_load_handler);
    if (m_view && m_terminated_handler)
        g_signal_handler_disconnect(m_view, m_terminated_handler);
    m_load_handler = 0;
    m_terminated_handler = 0;
    if (m_content) {
        // Disconnecting also frees each HandlerClosure, which holds the view's bare pointer. The
        // content manager is reference-counted and could outlive the view, so its handlers must
        // not stay connected.
        for (gulong handler : m_content_handlers)
            g_signal_handler_disconnect(m_content.get(), handler);
        for (const auto& name : m_handler_names)
            webkit_user_content_manager_unregister_script_message_handler(m_content.get(), name.c_str());
    }
    m_content_handlers.clear();
    m_handler_names.clear();
    m_content.reset();
    m_view = nullptr;
}

void GtkWebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* self = static_cast<GtkWebView*>(data);
    // The started and redirected stages are not reported. A finished load is not necessarily a
    // successful one, since WebKit also emits this event after a failure.
    if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED)
        return;
    const char* uri_text = webkit_web_view_get_uri(view);
    std::string uri = uri_text ? uri_text : "";
    // Copies: a callback may add further callbacks.
    auto callbacks = event == WEBKIT_LOAD_COMMITTED ? self->m_committed : self->m_finished;
    // The loop uses only locals, not `self`. A callback added during this loop is first called at
    // the next event of its kind.
    for (auto& callback : callbacks)
        callback(uri);
}

void GtkWebView::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto* self = static_cast<GtkWebView*>(data);
    // Any reason other than the memory limit or a termination requested through the API counts as
    // a crash.
    WebProcessEnd why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? WebProcessEnd::MemoryLimit
        : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API                   ? WebProcessEnd::Ended
                                                                           : WebProcessEnd::Crashed;
    auto callbacks = self->m_process_ended;
    for (auto& callback : callbacks)
        callback(why);
}

void GtkWebView::evaluate_script(const std::string& script, std::function<void(Result<std::string>)> done)
{
    require_main_thread(m_app, "WebView::evaluate_script");
    if (!m_view) {
        // The error is posted instead of being delivered here, so `done` does not run before
        // evaluate_script returns, just as with an open view.
        if (done)
            m_app.post_main([done = std::move(done)] { done(Error("the web view is closed")); });
        return;
    }
    // The length is passed explicitly, so the script need not be zero-terminated. The null world
    // name selects the page's own script world; on_evaluated takes ownership of the closure.
    webkit_web_view_evaluate_javascript(m_view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
        nullptr, on_evaluated, new EvaluateClosure { std::move(done) });
}

void GtkWebView::add_user_script(const std::string& source, ScriptInjection)
{
    require_main_thread(m_app, "WebView::add_user_script");
    if (!m_content)
        return;
    // Runs in the top frame only, before the page's own scripts. A page that is already loaded is
    // unaffected until its next load.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_content.get(), script);
    webkit_user_script_unref(script);
}

Result<void> GtkWebView::set_script_message_handler(const std::string& name, ScriptMessageHandler handler)
{
    require_main_thread(m_app, "WebView::set_script_message_handler");
    if (!m_content)
        return Error("the web view is closed");
    // Registering comes first, so a duplicate name returns before a signal is connected or a
    // closure allocated, and the existing handler stays in place.
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(m_content.get(), name.c_str(), nullptr))
        return Error("script message handler `" + name + "` is already registered");
    // The signal's detail limits delivery to one name: for "demo" the handler is connected to
    // script-message-with-reply-received::demo and does not see messages sent to other names.
    std::string signal = "script-message-with-reply-received::" + name;
    gulong id = g_signal_connect_data(m_content.get(), signal.c_str(), G_CALLBACK(on_message_with_reply),
        new HandlerClosure { &m_app, m_window_label, m_view, std::move(handler) }, free_handler_closure,
        GConnectFlags(0));
    // Both the id and the name are kept because detach() has to undo the connection and the
    // registration separately.
    m_content_handlers.push_back(id);
    m_handler_names.push_back(name);
    return {};
}

// Callbacks accumulate and run in the order they were added; there is no way to remove one.
void GtkWebView::on_load_committed(std::function<void(const std::string&)> callback)
{
    require_main_thread(m_app, "WebView::on_load_committed");
    m_committed.push_back(std::move(callback));
}

void GtkWebView::on_load_finished(std::function<void(const std::string&)> callback)
{
    require_main_thread(m_app, "WebView::on_load_finished");
    m_finished.push_back(std::move(callback));
}

void GtkWebView::on_web_process_ended(std::function<void(WebProcessEnd)> callback)
{
    require_main_thread(m_app, "WebView::on_web_process_ended");
    m_process_ended.push_back(std::move(callback));
}

// Does nothing once the view is closed, as does reload(); neither reports it to the caller.
void GtkWebView::load_url(const std::string& url)
{
    require_main_thread(m_app, "WebView::load_url");
    if (m_view)
        webkit_web_view_load_uri(m_view, url.c_str());
}

void GtkWebView::reload()
{
    require_main_thread(m_app, "WebView::reload");
    if (m_view)
        webkit_web_view_reload(m_view);
}

std::string GtkWebView::current_uri() const
{
    require_main_thread(m_app, "WebView::current_uri");
    const char* uri = m_view ? webkit_web_view_get_uri(m_view) : nullptr;
    // Empty both for a closed view and for one that has no address yet.
    return uri ? uri : "";
}

Result<void> GtkWebView::set_zoom(double level)
{
    require_main_thread(m_app, "WebView::set_zoom");
    if (!m_view)
        return Error("the web view is closed");
    // Written as a negated comparison so that NaN is rejected along with zero and negative levels;
    // `level <= 0` would let NaN through.
    if (!(level > 0))
        return Error("zoom level must be positive");
    webkit_web_view_set_zoom_level(m_view, level);
    return {};
}

double GtkWebView::zoom() const
{
    require_main_thread(m_app, "WebView::zoom");
    // A closed view reports 1.0, the unscaled size.
    return m_view ? webkit_web_view_get_zoom_level(m_view) : 1.0;
}

} // namespace orr::platform::linux_gtk
