/*
 * Stands in for the accessibility system with data held in memory. A test builds a tree through
 * the chaining setters and files its root under a pid in the backend; reads through the element
 * interface then return the stored values and raise counters. The observer source holds at most
 * one observed pid, and names can be added only while one is held. Events come only from the
 * test's own calls, which run the handlers before they return.
 */
#include "platform/fake/accessibility_fake.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace orr::platform::fake {

std::shared_ptr<FakeAxElement> FakeAxElement::make(std::optional<std::string> role)
{
    auto element = std::make_shared<FakeAxElement>();
    element->m_role = std::move(role);
    return element;
}

FakeAxElement& FakeAxElement::set_role(std::optional<std::string> role)
{
    m_role = std::move(role);
    return *this;
}

FakeAxElement& FakeAxElement::set(AxAttribute attribute, std::string text)
{
    m_attributes[attribute] = std::move(text);
    return *this;
}

FakeAxElement& FakeAxElement::set_frame(AxFrame frame)
{
    m_frame = frame;
    return *this;
}

FakeAxElement& FakeAxElement::add(std::shared_ptr<AxElement> child)
{
    m_children.push_back(std::move(child));
    return *this;
}

FakeAxElement& FakeAxElement::fail_children()
{
    m_children_fail = true;
    return *this;
}

FakeAxElement& FakeAxElement::on_role_read(std::function<void()> hook)
{
    m_role_hook = std::move(hook);
    return *this;
}

std::optional<std::string> FakeAxElement::role()
{
    ++m_role_reads;
    // Runs before `m_role` is copied out, so a hook that calls `set_role` changes the answer of
    // this same read.
    if (m_role_hook)
        m_role_hook();
    return m_role;
}

std::optional<std::string> FakeAxElement::string_attribute(AxAttribute attribute)
{
    ++m_attribute_reads;
    auto found = m_attributes.find(attribute);
    // A missed read is counted too, and an attribute set to an empty string still differs from one
    // never set.
    if (found == m_attributes.end())
        return std::nullopt;
    return found->second;
}

std::optional<AxFrame> FakeAxElement::frame()
{
    ++m_frame_reads;
    return m_frame;
}

std::optional<std::vector<std::shared_ptr<AxElement>>> FakeAxElement::children(std::size_t at_most)
{
    ++m_children_reads;
    // A failed read counts as a read but hands out nothing; an element without children gives an
    // empty vector instead.
    if (m_children_fail)
        return std::nullopt;
    // With five children, `at_most` 3 hands out the first three and 10 hands out all five.
    std::size_t count = std::min(at_most, m_children.size());
    m_handed_out += count;
    return std::vector<std::shared_ptr<AxElement>>(
        m_children.begin(), m_children.begin() + static_cast<std::ptrdiff_t>(count));
}

std::optional<FrontmostApplication> FakeAccessibilityBackend::frontmost()
{
    ++frontmost_queries;
    return front;
}

std::shared_ptr<AxElement> FakeAccessibilityBackend::application(int pid)
{
    // Recorded before the lookup, so unknown pids show up here as well.
    applications_asked.push_back(pid);
    auto found = applications.find(pid);
    return found == applications.end() ? nullptr : found->second;
}

void FakeObserverSource::set_handlers(Handler on_notification, Handler on_activation)
{
    m_on_notification = std::move(on_notification);
    m_on_activation = std::move(on_activation);
}

bool FakeObserverSource::create_observer(int pid)
{
    if (m_observed) {
        // A real observer would be leaked here: the module must remove the old one first.
        std::fprintf(stderr, "FakeObserverSource: create_observer(%d) while observing %d\n", pid, *m_observed);
        std::abort();
    }
    if (std::find(refuse.begin(), refuse.end(), pid) != refuse.end())
        return false;
    created.push_back(pid);
    m_observed = pid;
    notifications.clear();
    return true;
}

bool FakeObserverSource::add_notification(const std::string& name)
{
    if (!m_observed)
        return false;
    notifications.push_back(name);
    return true;
}

void FakeObserverSource::remove_observer()
{
    // Counts calls even when nothing is observed; the handlers and the activation watch stay as
    // they are.
    ++removals;
    m_observed.reset();
    notifications.clear();
}

void FakeObserverSource::start_activation_watch()
{
    ++watch_starts;
    m_watching = true;
}

void FakeObserverSource::stop_activation_watch()
{
    ++watch_stops;
    m_watching = false;
}

void FakeObserverSource::notify_from(int pid)
{
    // An empty `m_observed` equals no pid, and at least one name must have been added, whichever
    // it is.
    if (m_observed == pid && !notifications.empty() && m_on_notification)
        m_on_notification();
}

void FakeObserverSource::activate()
{
    if (m_watching && m_on_activation)
        m_on_activation();
}

} // namespace orr::platform::fake
