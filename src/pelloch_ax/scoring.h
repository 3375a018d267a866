// How well a label matches the target, and when the best of several is a clear winner.
//
// Shared by the accessibility and the text-recognition searches; only the former adds the
// control bonus. Scores are 64-bit floats: 2.0 for an exact normalised match, otherwise the share
// of the target's core tokens that the label holds (0 when either side has none) plus 0.4 when one
// normalised text contains the other.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace orr::pelloch_ax {

inline constexpr double exact_match_score = 2.0;
inline constexpr double containment_bonus = 0.4;
inline constexpr double control_bonus = 0.1;
inline constexpr double minimum_score = 0.5;
inline constexpr double sure_score = 1.5;
inline constexpr double minimum_margin = 0.15;

// A text as scoring sees it: its normalised label and its core tokens, computed once per text
// (the target once per search, each label once).
struct Phrase {
    std::string normalized;
    std::set<std::string> core;
};
Phrase make_phrase(std::string_view text);

// The score of one label against the target, before any role bonus.
double base_score(const Phrase& label, const Phrase& target);

// Keeps the best score and the runner-up over candidates offered in order: a later candidate
// replaces the best only with a strictly greater score, so the first of equal scores stays best.
class BestOfScores {
public:
    void offer(double score, std::size_t index);

    // The index of the winner when the rule accepts it: best at least 0.5, and either at least 1.5
    // or ahead of the runner-up by at least 0.15.
    std::optional<std::size_t> accepted() const;
    double best() const { return m_best; }
    double runner_up() const { return m_runner_up; }

private:
    double m_best = 0;
    double m_runner_up = 0;
    std::optional<std::size_t> m_best_index;
};

} // namespace orr::pelloch_ax
