// The two accessibility queries: the element that best matches a target text in the frontmost
// application, and the element that holds the keyboard focus.
//
// Each answers its JSON text (answers.h) and never fails otherwise. Both run on the module's queue,
// where the back-end's reads are made; the search takes at most the walk's limits (walk.h) plus
// the element in progress.
#pragma once

#include "core/clock.h"
#include "pelloch_ax/walk.h"
#include "platform/api/accessibility.h"

#include <string>
#include <string_view>

namespace orr::pelloch_ax {

std::string find_ax_element(
    platform::AccessibilityBackend& backend, Clock& clock, std::string_view target, const WalkLimits& limits = {});

std::string focused_ax_element(platform::AccessibilityBackend& backend);

} // namespace orr::pelloch_ax
