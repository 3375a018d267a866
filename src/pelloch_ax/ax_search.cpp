/*
 * Answers the two accessibility queries as JSON text. The search first runs checks that each end
 * in a fixed answer, then walks the frontmost application for candidates, scores their labels
 * against the target and reports the winner's role, label and rectangle. The focus query needs no
 * walk or scoring and describes one element. Both check for trust before they read anything else
 * from the back-end.
 */
#include "pelloch_ax/ax_search.h"

#include "pelloch_ax/answers.h"
#include "pelloch_ax/scoring.h"
#include "pelloch_ax/tables.h"

#include <algorithm>

namespace orr::pelloch_ax {

std::string find_ax_element(
    platform::AccessibilityBackend& backend, Clock& clock, std::string_view target, const WalkLimits& limits)
{
    if (!backend.is_trusted())
        return std::string(answer::accessibility_not_trusted);
    const Phrase wanted = make_phrase(target);
    if (wanted.normalized.empty())
        return std::string(answer::empty_target);

    std::optional<platform::FrontmostApplication> front = backend.frontmost();
    if (!front)
        return std::string(answer::no_frontmost_app);
    // Browsers are turned away before the walk, with a reason that points to OCR. An application
    // without a bundle id is walked like any other.
    if (front->bundle_id && browser_bundles().contains(*front->bundle_id))
        return std::string(answer::browser_use_ocr);

    WalkResult walk = collect_candidates(backend.application(front->pid), limits, clock);
    if (walk.candidates.empty())
        return std::string(answer::no_ax_candidates);

    const auto& controls = control_roles();
    BestOfScores scores;
    for (std::size_t i = 0; i < walk.candidates.size(); ++i) {
        const Candidate& candidate = walk.candidates[i];
        double bonus = controls.contains(candidate.role) ? control_bonus : 0.0;
        // The index is offered with the score, since accepted() hands back the winner's position
        // in walk.candidates.
        scores.offer(bonus + base_score(make_phrase(candidate.label), wanted), i);
    }
    std::optional<std::size_t> winner = scores.accepted();
    if (!winner)
        return std::string(answer::low_confidence);

    const Candidate& best = walk.candidates[*winner];
    // The winning score includes any role bonus, so confidence is capped: a total of 1.2 is
    // reported as 1.
    return ResultObject()
        .add("ok", true)
        .add("found", true)
        .add("confidence", std::min(scores.best(), 1.0))
        .add("role", best.role)
        .add("title", best.label)
        .add("x", best.rect.x)
        .add("y", best.rect.y)
        .add("w", best.rect.width)
        .add("h", best.rect.height)
        .write();
}

std::string focused_ax_element(platform::AccessibilityBackend& backend)
{
    if (!backend.is_trusted())
        return std::string(answer::accessibility_not_trusted);
    std::shared_ptr<platform::AxElement> focused = backend.focused_element();
    if (!focused)
        return std::string(answer::no_focused_element);

    ResultObject result;
    result.add("ok", true)
        .add("role", focused->role().value_or(""))
        .add("title", focused->string_attribute(platform::AxAttribute::Title).value_or(""));
    // An element without a frame still answers ok, with x, y, w and h left out rather than set to
    // zero.
    if (auto frame = focused->frame()) {
        result.add("x", frame->x).add("y", frame->y).add("w", frame->width).add("h", frame->height);
    }
    return result.write();
}

} // namespace orr::pelloch_ax
