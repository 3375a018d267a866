// The accessibility bus as the accessibility thread speaks it: our own D-Bus connection (GDBus)
// and AT-SPI's calls on it, each bounded by a per-call time-out.
//
// Why not libatspi: its connection, its caches and its main-loop hook are process-wide and shared
// with the toolkit's in-process bridge, which answers for our own windows on the GTK main thread;
// calling libatspi from another thread would run that bridge's handlers here. A private GDBus
// connection shares nothing with it, and GDBus itself is thread-safe.
//
// Use on the accessibility thread only (atspi_thread.h): signal handlers are dispatched on its
// main context. Every call answers none on any failure (no bus, an application gone, a time-out,
// a reply of another type); nothing here throws or blocks past the time-out.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GVariant GVariant;
typedef struct _GDBusConnection GDBusConnection;

namespace orr::platform::linux_backend {

// An accessible object: the bus name of its application and its object path.
struct AccessibleRef {
    std::string bus_name;
    std::string path;
    bool operator==(const AccessibleRef&) const = default;
};

struct VariantDeleter {
    void operator()(GVariant* value) const;
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

// One AT-SPI event signal as received.
struct AtspiSignal {
    std::string sender;
    std::string interface;
    std::string member;
    std::string detail;
    int detail1 = 0;
};

inline constexpr std::chrono::milliseconds atspi_call_timeout { 200 };
inline constexpr std::string_view focus_event_type = "object:state-changed:focused";
inline constexpr std::string_view focus_event_detail = "focused";

class AtspiBus {
public:
    AtspiBus();
    ~AtspiBus();
    AtspiBus(const AtspiBus&) = delete;
    AtspiBus& operator=(const AtspiBus&) = delete;

    // Connects when not connected (at most one attempt a second after a failure); true when up.
    bool connect();
    bool is_connected() const;

    // A method call on `object`; `reply_type` is a GVariant type string such as "(u)".
    Variant call(const AccessibleRef& object, const char* interface, const char* method, GVariant* parameters,
        const char* reply_type, std::chrono::milliseconds timeout = atspi_call_timeout);
    // A property of `object`, unboxed from its variant; none when it is missing or not `type`.
    Variant property(const AccessibleRef& object, const char* interface, const char* name, const char* type);

    // The applications registered on the bus.
    std::vector<AccessibleRef> applications();
    // The root of the first application that `pid` registered.
    std::optional<AccessibleRef> application_of(int pid);
    // The process behind a bus name (remembered: unique names are never reused).
    std::optional<int> pid_of(const std::string& bus_name);

    // Event signals: the handler gets every org.a11y.atspi.Event.* signal while subscribed.
    void subscribe(std::function<void(const AtspiSignal&)> handler);
    void unsubscribe();
    // Registers event types with the registry, so applications start sending them.
    void register_events(const std::set<std::string>& types);
    // All but the focus events while focus is tracked.
    void deregister_all_events();

    // From now on (repeatable: a registration the registry missed is sent again), remembers the object that last gained
    // the keyboard focus anywhere on the bus (its focus events stay registered and received whatever the subscriber
    // does), so the focused element is known without searching a window for it.
    void track_focus();
    // The object of the last focus gain not followed by its focus loss; none before one came.
    // It may have gone since: check it before use.
    std::optional<AccessibleRef> last_focused() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The accessibility thread's bus; call on that thread only.
AtspiBus& thread_bus();

// The session's accessibility switch (org.a11y.Status), which makes browsers and other toolkits
// build their trees. Both block on the session bus: call them off the GTK main thread.
std::optional<bool> accessibility_enabled();
bool enable_accessibility();

} // namespace orr::platform::linux_backend
