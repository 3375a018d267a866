/*
 * Answers macOS-style accessibility queries and notifications on Linux by asking applications over
 * the AT-SPI bus. A query starts from an application root or the focused element, and the elements
 * reached from there read their properties over the bus when asked, with roles and frames
 * translated on the way. An observer source does the same for events: it subscribes to bus
 * signals, keeps those of one process and turns them into the notification names that were added.
 * The elements, the backend and the observer work through thread_bus() and thread_desktop(), and
 * the queue hands jobs to the AtspiThread.
 */
#include "platform/linux/accessibility_atspi.h"

#include "platform/linux/accessibility_trust_linux.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_events.h"
#include "platform/linux/atspi_reads.h"
#include "platform/linux/atspi_roles.h"
#include "platform/linux/atspi_thread.h"
#include "platform/linux/geometry_x11.h"
#include "platform/linux/x11_desktop.h"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <algorithm>
#include <set>

namespace orr::platform::linux_backend {

namespace {

// A text longer than this is no value: AXValue labels are short, and reading a document's whole
// text for each element would be a long transfer for nothing.
constexpr int max_value_characters = 240;

// Holds a reference to the remote object and no cached answers: each read is a new bus request, so
// two reads may differ if the application changes in between. Failed reads give nullopt.
class AtspiElement final : public AxElement {
public:
    AtspiElement(AccessibleRef object, ScreenGeometry geometry)
        : m_object(std::move(object))
        , m_geometry(geometry)
    {
    }

    const AccessibleRef& object() const { return m_object; }

    std::optional<std::string> role() override
    {
        AtspiBus& bus = thread_bus();
        std::optional<std::uint32_t> role = role_number(bus, m_object);
        if (!role)
            return std::nullopt;
        std::uint64_t states = 0;
        // States and the parent's role cost extra requests, so they are read only for roles whose
        // translation depends on them. If the states cannot be read, the role is translated as if
        // none were set.
        if (role_needs_states(*role))
            states = states_of(bus, m_object).value_or(0);
        std::optional<std::uint32_t> parent_role;
        // Any failure on the way, whether no parent property, a bad reference or no role, leaves
        // parent_role empty and the translation still goes ahead.
        if (role_needs_parent_role(*role)) {
            if (Variant parent = bus.property(m_object, accessible_interface, "Parent", "(so)")) {
                if (auto parent_object = reference(parent.get()))
                    parent_role = role_number(bus, *parent_object);
            }
        }
        return mac_role(*role, states, parent_role);
    }

    std::optional<std::string> string_attribute(AxAttribute attribute) override
    {
        AtspiBus& bus = thread_bus();
        switch (attribute) {
        case AxAttribute::Title:
            return string_property(bus, m_object, accessible_interface, "Name");
        case AxAttribute::Description:
            return string_property(bus, m_object, accessible_interface, "Description");
        case AxAttribute::Help:
            // The help text (a tooltip), where the toolkit's bridge has the property.
            return string_property(bus, m_object, accessible_interface, "HelpText");
        case AxAttribute::Value: {
            std::optional<int> length = int_property(bus, m_object, "org.a11y.atspi.Text", "CharacterCount");
            // The length is asked first so that a long text is never transferred: 240 characters
            // are still read, 241 give nullopt. An object without the Text interface yields no
            // count and ends here too.
            if (!length || *length < 0 || *length > max_value_characters)
                return std::nullopt;
            // The range 0 to -1 asks for the text from its start to its end.
            Variant reply = bus.call(m_object, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1), "(s)");
            if (!reply)
                return std::nullopt;
            const char* text = nullptr;
            // The "&s" format lends a pointer into reply, so the text must be copied into the
            // string before reply is released.
            g_variant_get(reply.get(), "(&s)", &text);
            return std::string(text ? text : "");
        }
        }
        return std::nullopt;
    }

    std::optional<AxFrame> frame() override
    {
        // Screen coordinates are requested because the conversion below starts from the screen's
        // origin, not the window's.
        Variant reply = thread_bus().call(m_object, "org.a11y.atspi.Component", "GetExtents",
            g_variant_new("(u)", static_cast<guint32>(ATSPI_COORD_TYPE_SCREEN)), "((iiii))");
        if (!reply)
            return std::nullopt;
        gint32 x = 0, y = 0, width = 0, height = 0;
        g_variant_get(reply.get(), "((iiii))", &x, &y, &width, &height);
        // Positions and lengths are converted by different functions: a width must not be treated
        // as a position on the screen.
        return AxFrame { m_geometry.x_points(x), m_geometry.y_points(y), m_geometry.length_points(width),
            m_geometry.length_points(height) };
    }

    std::optional<std::vector<std::shared_ptr<AxElement>>> children(std::size_t at_most) override;

private:
    AccessibleRef m_object;
    // Copied from parent to child, so one walk down from a root uses a single geometry even if the
    // screen changes meanwhile.
    ScreenGeometry m_geometry;
};

// A child of a wide element, fetched by its index when it is first read: the walk then pays for
// each child as it reaches it, never for thousands of children before it looks at the first.
// (A toolkit may answer a whole list of 20,000 children in seconds, walking its own list once
// per child; a single child costs it one walk.)
class PendingChild final : public AxElement {
public:
    PendingChild(AccessibleRef parent, int index, ScreenGeometry geometry)
        : m_parent(std::move(parent))
        , m_index(index)
        , m_geometry(geometry)
    {
    }

    // A child that could not be fetched answers nullopt here and to the other reads, just as an
    // element that fails to answer does.
    std::optional<std::string> role() override { return fetched() ? m_child->role() : std::nullopt; }
    std::optional<std::string> string_attribute(AxAttribute attribute) override
    {
        return fetched() ? m_child->string_attribute(attribute) : std::nullopt;
    }
    std::optional<AxFrame> frame() override { return fetched() ? m_child->frame() : std::nullopt; }
    std::optional<std::vector<std::shared_ptr<AxElement>>> children(std::size_t at_most) override
    {
        return fetched() ? m_child->children(at_most) : std::nullopt;
    }

private:
    // Fetches the child on the first read and reports whether there is one. PendingChild's reads
    // must call it before they touch m_child.
    bool fetched()
    {
        if (!m_tried) {
            // Set before the request, so a failed fetch is remembered too and later reads do not
            // ask again.
            m_tried = true;
            Variant reply = thread_bus().call(m_parent, accessible_interface, "GetChildAtIndex",
                g_variant_new("(i)", static_cast<gint32>(m_index)), "((so))");
            if (reply) {
                // g_variant_get_child_value returns a reference that the caller owns, hence the
                // unref below. It comes after reference() has read the value.
                GVariant* child = g_variant_get_child_value(reply.get(), 0);
                if (auto object = reference(child))
                    m_child = std::make_shared<AtspiElement>(std::move(*object), m_geometry);
                g_variant_unref(child);
            }
        }
        return m_child != nullptr;
    }

    AccessibleRef m_parent;
    // The index is resolved at the first read, so if children were added or removed since, it
    // names whichever child is there by then.
    int m_index;
    ScreenGeometry m_geometry;
    bool m_tried = false;
    std::shared_ptr<AtspiElement> m_child;
};

// nullopt means the children could not be read, while an empty vector means there are none or none
// were wanted. Defined down here because it creates PendingChild objects.
std::optional<std::vector<std::shared_ptr<AxElement>>> AtspiElement::children(std::size_t at_most)
{
    AtspiBus& bus = thread_bus();
    std::optional<int> count = int_property(bus, m_object, accessible_interface, "ChildCount");
    if (!count)
        return std::nullopt;
    std::vector<std::shared_ptr<AxElement>> out;
    if (*count <= 0 || at_most == 0)
        return out;
    // With 5000 children and at_most 100, this makes 100 placeholders without another request.
    // With 100 children or fewer, the list is fetched whole below.
    if (static_cast<std::size_t>(*count) > at_most) {
        // Wider than the walk can take: each child it takes is fetched when it gets there.
        out.reserve(at_most);
        for (std::size_t i = 0; i < at_most; ++i)
            out.push_back(std::make_shared<PendingChild>(m_object, static_cast<int>(i), m_geometry));
        return out;
    }
    // All of them: the whole list in one request.
    Variant reply = bus.call(m_object, accessible_interface, "GetChildren", nullptr, "(a(so))");
    if (!reply)
        return std::nullopt;
    GVariant* list = g_variant_get_child_value(reply.get(), 0);
    // The count and the list come from two requests, and the list may have grown in between, so it
    // is capped again.
    gsize size = std::min<gsize>(g_variant_n_children(list), at_most);
    out.reserve(size);
    for (gsize i = 0; i < size; ++i) {
        GVariant* child = g_variant_get_child_value(list, i);
        // An unreadable child becomes a null entry, which keeps the positions of the others.
        // Callers must therefore check each entry for null.
        if (auto object = reference(child))
            out.push_back(std::make_shared<AtspiElement>(std::move(*object), m_geometry));
        else
            out.push_back(nullptr);
        g_variant_unref(child);
    }
    g_variant_unref(list);
    return out;
}

// The element with the keyboard focus inside `window`, through the toolkit's own search.
std::optional<AccessibleRef> focused_in(AtspiBus& bus, const AccessibleRef& window)
{
    // The match takes a set of states as a bit mask, so the state's number is shifted into its
    // bit. The shift is done in 64 bits because state numbers may go beyond 31.
    const std::uint64_t focused = std::uint64_t(1) << ATSPI_STATE_FOCUSED;
    auto matches = matching_descendants(bus, window, focused, std::nullopt, 1);
    if (!matches || matches->empty())
        return std::nullopt;
    // Trust but check: the match must really hold the focus.
    if (!has_state(states_of(bus, matches->front()).value_or(0), ATSPI_STATE_FOCUSED))
        return std::nullopt;
    return matches->front();
}

// Keeps no state of its own: each query goes to the thread's bus and desktop, so the answers
// reflect the moment of the call.
class AtspiAccessibility final : public AccessibilityBackend {
public:
    bool is_trusted() override { return accessibility_bus_available_on_thread(); }

    std::optional<FrontmostApplication> frontmost() override
    {
        auto active = thread_desktop().active_application();
        if (!active)
            return std::nullopt;
        return FrontmostApplication { active->pid, active->identity };
    }

    std::shared_ptr<AxElement> application(int pid) override
    {
        auto root = thread_bus().application_of(pid);
        if (!root)
            return nullptr;
        // The geometry is read anew for each root and then handed down to the elements under it.
        return std::make_shared<AtspiElement>(std::move(*root), current_screen_geometry());
    }

    // Tries the last focus event first, then searches the front application's windows. Null covers
    // no active application, no application on the bus and no focused element found.
    std::shared_ptr<AxElement> focused_element() override
    {
        auto front = frontmost();
        if (!front)
            return nullptr;
        AtspiBus& bus = thread_bus();
        // The remembered element is accepted only if it belongs to the front process and still has
        // the focused state, since the last event may come from another application or be out of
        // date.
        bus.track_focus();
        // The focus events name it: no search of a window, however large.
        if (auto last = bus.last_focused(); last && bus.pid_of(last->bus_name) == front->pid
            && has_state(states_of(bus, *last).value_or(0), ATSPI_STATE_FOCUSED))
            return std::make_shared<AtspiElement>(std::move(*last), current_screen_geometry());
        auto root = bus.application_of(front->pid);
        if (!root)
            return nullptr;
        // Focus gained before the events were followed: the active window first; the others after it, for a session
        // without a window manager.
        std::vector<AccessibleRef> windows = children_of(bus, *root).value_or(std::vector<AccessibleRef> {});
        // Moves active windows to the front and keeps the order otherwise: A, B, C with C active
        // becomes C, A, B. The predicate makes a bus request and runs once per window.
        std::stable_partition(windows.begin(), windows.end(), [&](const AccessibleRef& window) {
            return has_state(states_of(bus, window).value_or(0), ATSPI_STATE_ACTIVE);
        });
        // Stops at the first window with a confirmed focus, so the windows after it are not
        // searched.
        for (const AccessibleRef& window : windows) {
            if (auto focused = focused_in(bus, window))
                return std::make_shared<AtspiElement>(std::move(*focused), current_screen_geometry());
        }
        return nullptr;
    }
};

// Both calls forward to the shared AtspiThread, the same one on which make_atspi_accessibility
// starts following the focus.
class AtspiQueue final : public AccessibilityQueue {
public:
    void post(std::function<void()> job) override { AtspiThread::instance().post(std::move(job)); }
    void run(std::function<void()> job) override { AtspiThread::instance().run(std::move(job)); }
};

// Watches one process at a time. The order is create_observer, then add_notification for each
// name; signals are dropped until a name has been added. The activation watch is separate and
// needs no observer.
class AtspiObserverSource final : public AxObserverSource {
public:
    void set_handlers(Handler on_notification, Handler on_activation) override
    {
        m_on_notification = std::move(on_notification);
        m_on_activation = std::move(on_activation);
    }

    bool create_observer(int pid) override
    {
        AtspiBus& bus = thread_bus();
        // Connecting comes first, so a failure leaves no subscription behind.
        if (!bus.connect())
            return false;
        m_pid = pid;
        // Names added for an earlier process must not carry over to the new one.
        m_names.clear();
        // The callback holds a plain this pointer, so remove_observer must run before this object
        // is destroyed.
        bus.subscribe([this](const AtspiSignal& signal) { on_signal(signal); });
        return true;
    }

    // Returns false when there is no observer or when the name has no matching AT-SPI event, and
    // registers nothing in either case.
    bool add_notification(const std::string& name) override
    {
        if (!m_pid)
            return false;
        const auto& types = event_types_for(name);
        if (types.empty())
            return false;
        // A set, so event types that share a registry name are registered once.
        std::set<std::string> registry_names;
        for (const AtspiEventType& type : types)
            registry_names.emplace(type.registry_name);
        thread_bus().register_events(registry_names);
        m_names.insert(name);
        return true;
    }

    void remove_observer() override
    {
        // With the pid at 0 and the names gone, on_signal ignores anything that still arrives.
        m_pid = 0;
        m_names.clear();
        AtspiBus& bus = thread_bus();
        bus.unsubscribe();
        bus.deregister_all_events();
    }

    void start_activation_watch() override
    {
        // The handler is looked up at each activation, so one set later through set_handlers takes
        // effect. The number passed in is dropped.
        thread_desktop().watch_activations([this](int) {
            if (m_on_activation)
                m_on_activation();
        });
    }

    void stop_activation_watch() override { thread_desktop().stop_watching(); }

private:
    void on_signal(const AtspiSignal& signal)
    {
        if (!m_pid || m_names.empty())
            return;
        // One signal can stand for several notification names, depending on its detail as well as
        // its interface and member.
        std::vector<std::string_view> names
            = notifications_for(signal.interface, signal.member, signal.detail, signal.detail1);
        if (names.empty())
            return;
        // The sender's process is looked up only for signals that map to some name; signals from
        // other processes end here.
        if (thread_bus().pid_of(signal.sender) != m_pid)
            return;
        // The handler runs once for each matching name that was added, so a signal that maps to
        // two added names calls it twice. It is not told which name matched.
        for (std::string_view name : names) {
            if (m_names.contains(std::string(name)) && m_on_notification)
                m_on_notification();
        }
    }

    Handler m_on_notification;
    Handler m_on_activation;
    // 0 means that no observer exists.
    int m_pid = 0;
    std::set<std::string> m_names;
};

} // namespace

std::unique_ptr<AccessibilityQueue> make_atspi_queue()
{
    return std::make_unique<AtspiQueue>();
}

std::unique_ptr<AccessibilityBackend> make_atspi_accessibility()
{
    // Focus is followed from the start, so a later query knows the focused element at once.
    AtspiThread::instance().post([] { thread_bus().track_focus(); });
    return std::make_unique<AtspiAccessibility>();
}

std::unique_ptr<AxObserverSource> make_atspi_observer_source()
{
    return std::make_unique<AtspiObserverSource>();
}

} // namespace orr::platform::linux_backend
