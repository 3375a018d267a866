/*
 * Texts become phrases once, and base_score then compares a label's phrase with the target's
 * without tokenizing again. The scores go one by one into BestOfScores, whose accepted() is
 * meaningful only after the last offer. With nothing offered above zero there is no index, hence
 * no winner.
 */
#include "pelloch_ax/scoring.h"

#include "pelloch_ax/text.h"

#include <algorithm>

namespace orr::pelloch_ax {

Phrase make_phrase(std::string_view text)
{
    auto tokens = tokenize(text);
    Phrase phrase;
    phrase.core = core_tokens_of(tokens);
    phrase.normalized = join_tokens(tokens);
    return phrase;
}

double base_score(const Phrase& label, const Phrase& target)
{
    if (!label.normalized.empty() && label.normalized == target.normalized)
        return exact_match_score;

    double share = 0;
    if (!label.core.empty() && !target.core.empty()) {
        std::size_t shared = 0;
        for (const std::string& token : label.core)
            shared += target.core.contains(token) ? 1 : 0;
        share = static_cast<double>(shared) / static_cast<double>(target.core.size());
    }
    // Plain substring search, blind to word borders: label "save" against target "save draft"
    // scores 1/2 + 0.4 = 0.9. An empty target is found in every non-empty label, but 0.4 alone
    // stays under minimum_score.
    bool contains = !label.normalized.empty()
        && (target.normalized.find(label.normalized) != std::string::npos
            || label.normalized.find(target.normalized) != std::string::npos);
    return contains ? share + containment_bonus : share;
}

void BestOfScores::offer(double score, std::size_t index)
{
    if (score > m_best) {
        // The old best must move down first, or the margin would be measured against a stale
        // runner-up.
        m_runner_up = m_best;
        m_best = score;
        m_best_index = index;
    } else {
        m_runner_up = std::max(m_runner_up, score);
    }
}

std::optional<std::size_t> BestOfScores::accepted() const
{
    if (!m_best_index || m_best < minimum_score)
        return std::nullopt;
    if (m_best >= sure_score || m_best - m_runner_up >= minimum_margin)
        return m_best_index;
    return std::nullopt;
}

} // namespace orr::pelloch_ax
