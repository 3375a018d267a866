// The breadth-first walk over an application's accessibility tree that collects candidates.
//
// Called on the module's queue by the search. Every element read goes through the element
// interface and can fail; a failed read never stops the walk. Limits: at most `max_nodes`
// elements examined, children read down to `max_depth` (elements one level deeper are examined
// but their children are not read), and a deadline tested before each element, so an element
// that has been begun is always finished. No visited set: an element reachable twice is
// examined twice.
//
// The queue never holds an entry that could not be examined before the node limit: a child is
// queued only while the examined count, the element in hand and the entries already queued leave
// room for it. The result is that of the unbounded walk, but an element with 100,000 children
// costs no more than the limit.
#pragma once

#include "core/clock.h"
#include "platform/api/accessibility.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace orr::pelloch_ax {

struct Candidate {
    std::string role;
    std::string label;
    platform::AxFrame rect;
};

struct WalkLimits {
    std::size_t max_nodes = 2000;
    std::size_t max_depth = 15;
    Clock::Duration time_limit = std::chrono::milliseconds(800);
};

struct WalkResult {
    std::vector<Candidate> candidates;
    std::size_t examined = 0;
};

WalkResult collect_candidates(const std::shared_ptr<platform::AxElement>& root, const WalkLimits& limits, Clock& clock);

// The element's label: the first of AXTitle, AXDescription and AXHelp that is not blank, as read;
// otherwise a text AXValue of 1 to 60 grapheme clusters, as read; otherwise "".
std::string ax_label(platform::AxElement& element);

} // namespace orr::pelloch_ax
