// Accessibility trees built by tests, a backend over them, and an observer source the test fires.
//
// Elements count every read, so tests can see what a walk asked for; a read hook lets a test move
// a manual clock while the walk is under way. Not thread-safe: a test drives them from one thread
// (the module's queue in tests is the test's own thread).
#pragma once

#include "platform/api/accessibility.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orr::platform::fake {

class FakeAxElement final : public AxElement, public std::enable_shared_from_this<FakeAxElement> {
public:
    static std::shared_ptr<FakeAxElement> make(std::optional<std::string> role = std::nullopt);

    // Builders, each returning the element for chaining.
    FakeAxElement& set_role(std::optional<std::string> role);
    FakeAxElement& set(AxAttribute attribute, std::string text);
    FakeAxElement& set_frame(AxFrame frame);
    // Adds `child` (the same element may be added more than once, under several parents).
    FakeAxElement& add(std::shared_ptr<AxElement> child);
    // Makes the children read fail.
    FakeAxElement& fail_children();
    // Runs before every role read (one per examined element).
    FakeAxElement& on_role_read(std::function<void()> hook);

    std::optional<std::string> role() override;
    std::optional<std::string> string_attribute(AxAttribute attribute) override;
    std::optional<AxFrame> frame() override;
    std::optional<std::vector<std::shared_ptr<AxElement>>> children(std::size_t at_most) override;

    int role_reads() const { return m_role_reads; }
    int attribute_reads() const { return m_attribute_reads; }
    int frame_reads() const { return m_frame_reads; }
    int children_reads() const { return m_children_reads; }
    // Child references handed out by children() so far.
    std::size_t children_handed_out() const { return m_handed_out; }
    std::size_t child_count() const { return m_children.size(); }

private:
    std::optional<std::string> m_role;
    std::map<AxAttribute, std::string> m_attributes;
    std::optional<AxFrame> m_frame;
    std::vector<std::shared_ptr<AxElement>> m_children;
    bool m_children_fail = false;
    std::function<void()> m_role_hook;
    int m_role_reads = 0;
    int m_attribute_reads = 0;
    int m_frame_reads = 0;
    int m_children_reads = 0;
    std::size_t m_handed_out = 0;
};

class FakeAccessibilityBackend final : public AccessibilityBackend {
public:
    bool is_trusted() override { return trusted; }
    std::optional<FrontmostApplication> frontmost() override;
    std::shared_ptr<AxElement> application(int pid) override;
    std::shared_ptr<AxElement> focused_element() override { return focused; }

    bool trusted = true;
    std::optional<FrontmostApplication> front;
    std::map<int, std::shared_ptr<AxElement>> applications;
    std::shared_ptr<AxElement> focused;
    int frontmost_queries = 0;
    std::vector<int> applications_asked;
};

class FakeObserverSource final : public AxObserverSource {
public:
    void set_handlers(Handler on_notification, Handler on_activation) override;
    bool create_observer(int pid) override;
    bool add_notification(const std::string& name) override;
    void remove_observer() override;
    void start_activation_watch() override;
    void stop_activation_watch() override;

    // Delivers a notification from `pid`; only the observed process's notifications reach the
    // handler, as a real observer only hears its own application.
    void notify_from(int pid);
    // Delivers an application activation while the watch runs.
    void activate();

    std::optional<int> observed() const { return m_observed; }
    bool watching() const { return m_watching; }

    // Pids for which create_observer fails.
    std::vector<int> refuse;
    std::vector<int> created;
    std::vector<std::string> notifications; // added to the current observer
    int removals = 0;
    int watch_starts = 0;
    int watch_stops = 0;

private:
    Handler m_on_notification;
    Handler m_on_activation;
    std::optional<int> m_observed;
    bool m_watching = false;
};

} // namespace orr::platform::fake
