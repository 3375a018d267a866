// The web view inside a window, and the hooks the command bridge builds on.
//
// Thread: every member is main-thread only. Callbacks (script results, messages, load commits)
// run on the main thread. Each web view has its own user-content manager, so every script
// message knows the window it came from.
//
// The bridge installs itself through App::add_web_view_setup, which runs for each new web view
// before its first page load; user scripts and message handlers added there apply to that load.
#pragma once

#include "core/result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orr::platform {

// The answer to one script message. The page's promise stays pending while the object lives
// unanswered; releasing the last reference without answering resolves the promise with
// `undefined`, so a caller that means "no answer" keeps the reply alive instead of dropping it.
// Answer at most once, on the main thread; a second answer is ignored (and fails the fake).
class ScriptMessageReply {
public:
    virtual ~ScriptMessageReply() = default;
    // Resolves the page's promise with `text`, a string. The bridge hands its JSON replies over as
    // text that the page parses itself: a value WebKit builds from JSON (jsc_value_new_from_json)
    // does not keep the members in the order they were written.
    virtual void return_text(const std::string& text) = 0;
    // Rejects the page's promise with an Error whose message is `message`.
    virtual void return_error_message(const std::string& message) = 0;
    virtual bool is_answered() const = 0;
};

struct ScriptMessage {
    std::string window_label;
    // URI of the top page of the web view at the time of the message. Frames are invisible here:
    // a message from any frame reports the top page.
    std::string page_uri;
    // The posted value when it was a string; the bridge reads nothing else.
    std::optional<std::string> string_value;
};

using ScriptMessageHandler
    = std::function<void(const ScriptMessage& message, std::shared_ptr<ScriptMessageReply> reply)>;

enum class ScriptInjection {
    TopFrameAtDocumentStart,
};

// Why a web view's page process ended while the view still lived.
enum class WebProcessEnd {
    Crashed,
    MemoryLimit, // the engine ended it for using too much memory
    Ended, // the application asked for it
};

class WebView {
public:
    virtual ~WebView() = default;

    virtual const std::string& window_label() const = 0;

    // Runs `script` in the top frame's main world. `done` (optional) gets the result as JSON
    // text, or the script's exception; a script whose value is `undefined` reports success with
    // "null" rather than WebKit's "Unsupported result type".
    virtual void evaluate_script(const std::string& script, std::function<void(Result<std::string>)> done = {}) = 0;

    // Adds a script to every later page load of this web view.
    virtual void add_user_script(
        const std::string& source, ScriptInjection where = ScriptInjection::TopFrameAtDocumentStart)
        = 0;

    // Pages post with window.webkit.messageHandlers[name].postMessage(value), which returns a
    // promise settled by the reply. Registering a second handler under one name fails.
    virtual Result<void> set_script_message_handler(const std::string& name, ScriptMessageHandler handler) = 0;

    // Called each time a navigation of the top frame commits (a reload included), with its URI.
    virtual void on_load_committed(std::function<void(const std::string& uri)> callback) = 0;
    // Called when a page load of the top frame finished or failed.
    virtual void on_load_finished(std::function<void(const std::string& uri)> callback) = 0;

    // Called when the page's process ended under a living view; the view then shows nothing of
    // the page until it loads again.
    virtual void on_web_process_ended(std::function<void(WebProcessEnd why)> callback) = 0;

    virtual void load_url(const std::string& url) = 0;
    virtual void reload() = 0;
    virtual std::string current_uri() const = 0;

    virtual Result<void> set_zoom(double level) = 0;
    virtual double zoom() const = 0;
};

} // namespace orr::platform
