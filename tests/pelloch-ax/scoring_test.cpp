/*
 * Pins the numbers that rate a label against a target, and the rule that picks a winner from them.
 * base_score gives 2.0 for equal normalised texts; otherwise it adds the share of the target's
 * core tokens found in the label and 0.4 if one text contains the other. BestOfScores takes such
 * scores one by one, in order, and accepts the best if it is high enough and, below 1.5, far
 * enough ahead of the runner-up.
 */
#include "pelloch_ax/scoring.h"

#include <gtest/gtest.h>

#include <vector>

namespace orr::pelloch_ax {
namespace {

double score(const char* label, const char* target)
{
    return base_score(make_phrase(label), make_phrase(target));
}

TEST(BaseScore, ExactShareAndContainment)
{
    struct Case {
        const char* label;
        const char* target;
        double expected;
    };
    const Case cases[] = {
        { "The Button", "the button", 2.0 }, // exact, though neither has a core token
        { "Export…", "export", 2.0 }, // punctuation does not count
        { "Cafe\u0301", "Caf\u00e9", 2.0 }, // canonical equivalence
        { "Press the button now", "the button", 0.4 }, // containment alone
        { "Save As", "Save as PDF", 2.0 / 3.0 + 0.4 }, // share 2/3, contained in the target
        { "Save As", "save", 1.4 }, // share 1, contains the target
        { "Export to PDF", "Export to PNG", 0.5 }, // share 1/2 (export, png), no containment
        { "Print", "Export", 0.0 },
        { "→", "export", 0.0 }, // an empty label scores nothing
        { "Click the button below", "click the button", 0.4 },
        // Containment is on whole normalised texts, so a fragment of a word counts too.
        { "Exp", "Export", 0.4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " / " + c.target);
        // Sums such as 2/3 + 0.4 are rounded, so the comparison allows for a few last bits.
        EXPECT_DOUBLE_EQ(score(c.label, c.target), c.expected);
    }
}

TEST(BaseScore, TheControlBonusOverAFullContainedShareIsExactlyOneAndAHalf)
{
    // From 1.5 on, BestOfScores needs no margin. A sum one bit lower would fall under that limit,
    // and two equal controls would be rejected like the 1.4999 pair further down.
    double full = control_bonus + score("Save report as", "save report"); // share 1, contains
    EXPECT_EQ(score("Save report as", "save report"), 1.4);
    EXPECT_EQ(full, 1.5); // bitwise, not just nearly
}

// Offers the scores in list order with their index as the key, so a result names the position of
// the winner.
std::optional<std::size_t> pick(std::vector<double> scores)
{
    BestOfScores best;
    for (std::size_t i = 0; i < scores.size(); ++i)
        best.offer(scores[i], i);
    return best.accepted();
}

TEST(BestOfScores, AcceptsAClearWinnerOnly)
{
    struct Case {
        const char* name;
        std::vector<double> scores;
        std::optional<std::size_t> winner;
    };
    // 0.5 against 0.35 leads by just the 0.15 needed, while 0.36 leaves only 0.14. An equal later
    // score does not replace the best but does become the runner-up: 1.0, 0.2, 1.0 ends with a
    // lead of zero.
    const Case cases[] = {
        { "nothing offered", {}, std::nullopt },
        { "a single 0.5 is enough", { 0.5 }, 0 },
        { "0.45 alone is too little", { 0.45 }, std::nullopt },
        { "0.9 and 0.8 are too close", { 0.9, 0.8 }, std::nullopt },
        { "0.5 ahead of 0.35 by the margin", { 0.35, 0.5 }, 1 },
        { "0.5 ahead of 0.36 by less", { 0.5, 0.36 }, std::nullopt },
        { "two exact matches: the first stays best", { 2.1, 2.1 }, 0 },
        { "1.5 needs no margin", { 1.5, 1.5 }, 0 },
        { "just under 1.5 with an equal runner-up", { 1.4999, 1.4999 }, std::nullopt },
        { "a later higher score wins", { 0.4, 2.0, 1.4 }, 1 },
        { "an equal later score raises the runner-up", { 1.0, 0.2, 1.0 }, std::nullopt },
        { "only zeros", { 0.0, 0.0 }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pick(c.scores), c.winner);
    }
}

TEST(BestOfScores, RunnerUpIsTheOldBestOrTheLargestLoser)
{
    BestOfScores best;
    best.offer(1.0, 0);
    best.offer(0.3, 1);
    // 1.2 takes the lead and pushes the old best of 1.0 down to runner-up, ahead of the earlier
    // loser at 0.3. The 1.1 offered next loses to 1.2 but still replaces 1.0.
    best.offer(1.2, 2);
    EXPECT_EQ(best.best(), 1.2);
    EXPECT_EQ(best.runner_up(), 1.0);
    best.offer(1.1, 3);
    EXPECT_EQ(best.runner_up(), 1.1);
}

} // namespace
} // namespace orr::pelloch_ax
