// Other applications' accessibility trees, the frontmost application, and their change events.
//
// The accessibility module walks these in the macOS vocabulary it keeps: roles such as "AXButton"
// and the attributes AXTitle, AXDescription, AXHelp and AXValue; each back-end translates its own
// system's roles and reads into it, so the module's tables and answers stay the same everywhere.
// Every read can fail, and a failure is simply "no value": the module never aborts on one.
//
// Threads: the module makes every call on its own queue (the back-end's accessibility thread),
// never on the GTK main thread. Each read is one round trip to another process, bounded by the
// back-end's per-call time-out. The observer's handlers are called on that same queue.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orr::platform {

// Where every accessibility call is made, one job at a time: the back-end's accessibility
// thread. `post` never runs the job before it returns; `run` waits for the job, running it at
// once when called on the queue itself.
class AccessibilityQueue {
public:
    virtual ~AccessibilityQueue() = default;
    virtual void post(std::function<void()> job) = 0;
    virtual void run(std::function<void()> job) = 0;
};

// Global points, origin at the top-left corner of the primary display.
struct AxFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const AxFrame&) const = default;
};

enum class AxAttribute {
    Title, // AXTitle
    Description, // AXDescription
    Help, // AXHelp
    Value, // AXValue, only when the value is a text
};

class AxElement {
public:
    virtual ~AxElement() = default;

    virtual std::optional<std::string> role() = 0;
    // The attribute's text; none when it is missing, unreadable or not a text.
    virtual std::optional<std::string> string_attribute(AxAttribute attribute) = 0;
    // Position and size together; none when either cannot be read.
    virtual std::optional<AxFrame> frame() = 0;
    // The first `at_most` children, in the element's order; none when they cannot be read.
    // An element whose children all fit is read in one request; of a wider one only the first
    // `at_most` are taken, each fetched when it is first read, so the walk's time goes to the
    // children it examines and a very wide element costs no more than those.
    virtual std::optional<std::vector<std::shared_ptr<AxElement>>> children(std::size_t at_most) = 0;
};

struct FrontmostApplication {
    int pid = 0;
    // What the system calls the application ("com.apple.Safari", "firefox"); none when unknown.
    std::optional<std::string> bundle_id;
};

class AccessibilityBackend {
public:
    virtual ~AccessibilityBackend() = default;

    // Whether this process may read other applications' trees. Never prompts.
    virtual bool is_trusted() = 0;
    virtual std::optional<FrontmostApplication> frontmost() = 0;
    // The application element of a process; null when the process exposes no tree.
    virtual std::shared_ptr<AxElement> application(int pid) = 0;
    // The element holding the keyboard focus system-wide; null when there is none.
    virtual std::shared_ptr<AxElement> focused_element() = 0;
};

// Change events of one observed application and of application activations.
class AxObserverSource {
public:
    using Handler = std::function<void()>;
    virtual ~AxObserverSource() = default;

    // Set once, before anything is observed. `on_notification` runs for every delivered
    // notification of the observed application, `on_activation` for every application activation.
    virtual void set_handlers(Handler on_notification, Handler on_activation) = 0;

    // Starts observing `pid`; false when no observer can be made for it (nothing is observed then).
    virtual bool create_observer(int pid) = 0;
    // Adds one notification ("AXWindowCreated", ...) to the current observer; false when it is
    // not supported. Without an observer, does nothing.
    virtual bool add_notification(const std::string& name) = 0;
    virtual void remove_observer() = 0;

    virtual void start_activation_watch() = 0;
    virtual void stop_activation_watch() = 0;
};

} // namespace orr::platform
