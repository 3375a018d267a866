/*
 * Starting from one root element, a first-in, first-out queue visits the tree level by level and
 * turns each labelled, visible-sized element of an actionable role into a candidate. Candidates
 * come out in visiting order, which matters to a scorer that keeps the first of equal scores.
 * Whatever ends the walk, the candidates gathered so far are returned.
 */
#include "pelloch_ax/walk.h"

#include "core/unicode.h"
#include "pelloch_ax/tables.h"
#include "pelloch_ax/text.h"

#include <cmath>
#include <deque>

namespace orr::pelloch_ax {

namespace {

constexpr std::size_t value_label_max_graphemes = 60;

struct QueueEntry {
    std::shared_ptr<platform::AxElement> element;
    std::size_t depth;
};

} // namespace

std::string ax_label(platform::AxElement& element)
{
    for (auto attribute :
        { platform::AxAttribute::Title, platform::AxAttribute::Description, platform::AxAttribute::Help }) {
        std::optional<std::string> text = element.string_attribute(attribute);
        if (text && !trim_white_space(*text).empty())
            return *text;
    }
    std::optional<std::string> value = element.string_attribute(platform::AxAttribute::Value);
    // Counting stops at 61, which is enough to know that a value is too long without scanning a
    // whole document held in a text area.
    if (value && !value->empty() && count_graphemes(*value, value_label_max_graphemes + 1) <= value_label_max_graphemes)
        return *value;
    return "";
}

WalkResult collect_candidates(const std::shared_ptr<platform::AxElement>& root, const WalkLimits& limits, Clock& clock)
{
    WalkResult result;
    if (!root || limits.max_nodes == 0)
        return result;
    const auto& actionable = actionable_roles();
    const Clock::MonotonicTime deadline = clock.monotonic_now() + limits.time_limit;

    std::deque<QueueEntry> queue;
    queue.push_back({ root, 0 });
    while (!queue.empty()) {
        if (clock.monotonic_now() > deadline)
            break;
        QueueEntry entry = std::move(queue.front());
        queue.pop_front();
        platform::AxElement& element = *entry.element;

        // An unreadable role becomes "", which is in no table: the element is no candidate, but
        // its children are still reached.
        std::string role = element.role().value_or("");
        if (actionable.contains(role)) {
            std::string label = ax_label(element);
            if (!label.empty()) {
                if (auto frame = element.frame();
                    frame && std::fabs(frame->width) > 1.0 && std::fabs(frame->height) > 1.0)
                    result.candidates.push_back({ std::move(role), std::move(label), *frame });
            }
        }

        // The root has depth 0, so with max_depth 15 the elements at depth 15 still queue their
        // children and those at depth 16 do not.
        if (entry.depth <= limits.max_depth) {
            // Room left for children that can still be examined: this element and every queued
            // entry come first.
            std::size_t taken = result.examined + 1 + queue.size();
            // With a limit of 2000, 10 examined and 1900 queued, taken is 1911 and room is 89. The
            // comparison comes first because the unsigned subtraction would otherwise wrap to a
            // huge number.
            std::size_t room = taken < limits.max_nodes ? limits.max_nodes - taken : 0;
            if (room > 0) {
                if (auto children = element.children(room)) {
                    // Holds the node limit even if a back-end returns more children than were
                    // asked for.
                    std::size_t count = std::min(room, children->size());
                    for (std::size_t i = 0; i < count; ++i) {
                        if ((*children)[i])
                            queue.push_back({ std::move((*children)[i]), entry.depth + 1 });
                    }
                }
            }
        }

        ++result.examined;
        if (result.examined >= limits.max_nodes)
            break;
    }
    return result;
}

} // namespace orr::pelloch_ax
