#include "pelloch_ax/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orr::pelloch_ax {
namespace {

TEST(Tokenize, CutsAtEverythingButLettersMarksAndNumbers)
{
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        { "Save As…PDF", { "save", "as", "pdf" } },
        { "Wi-Fi", { "wi", "fi" } },
        { "  Export   to PDF! ", { "export", "to", "pdf" } },
        { "Page 2 of 10", { "page", "2", "of", "10" } },
        // Numbers of every kind and combining marks stay inside a token.
        { "Level Ⅻ ½", { "level", "ⅻ", "½" } },
        { "x\u0301y", { "x\u0301y" } },
        // Repeats stay, in order.
        { "ok OK ok", { "ok", "ok", "ok" } },
        { "→", {} },
        { "...", {} },
        { "", {} },
        // Emoji and symbols are separators, not token characters.
        { "Send✉Mail", { "send", "mail" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tokenize(c.text), c.tokens);
    }
}

TEST(Tokenize, LowerCasesWithTheFullLocaleIndependentMapping)
{
    // "İ" (U+0130) lower-cases to "i" followed by a combining dot (two code points), not "i".
    EXPECT_EQ(tokenize("İstanbul"), std::vector<std::string> { "i\u0307stanbul" });
    // Final sigma and the German sharp s keep their full-mapping forms.
    EXPECT_EQ(tokenize("\u039f\u0394\u039f\u03a3"), std::vector<std::string> { "\u03bf\u03b4\u03bf\u03c2" });
    EXPECT_EQ(tokenize("STRASSE Straße"), (std::vector<std::string> { "strasse", "straße" }));
}

TEST(Tokenize, ComposedAndDecomposedSpellingsAreTheSameToken)
{
    EXPECT_EQ(tokenize("Caf\u00e9"), tokenize("Cafe\u0301"));
    EXPECT_EQ(normalized_label("R\u00e9sum\u00e9"), normalized_label("Re\u0301sume\u0301"));
    EXPECT_EQ(normalized_label("Re\u0301sume\u0301"), "r\u00e9sum\u00e9");
}

TEST(Tokenize, InvalidUtf8SeparatesInsteadOfFailing)
{
    EXPECT_EQ(tokenize("ab\xff"
                       "cd"),
        (std::vector<std::string> { "ab", "cd" }));
}

TEST(NormalizedLabel, JoinsTokensWithSingleSpaces)
{
    EXPECT_EQ(normalized_label("  Export   to PDF! "), "export to pdf");
    EXPECT_EQ(normalized_label("\tSave\nAs "), "save as");
    EXPECT_EQ(normalized_label("→"), "");
    EXPECT_EQ(normalized_label("— ... !"), "");
}

TEST(CoreTokens, DropsStopWordsAndSingleCharacters)
{
    EXPECT_EQ(core_tokens("Click the Export button"), std::set<std::string> { "export" });
    EXPECT_EQ(core_tokens("Save as PDF"), (std::set<std::string> { "save", "as", "pdf" }));
    EXPECT_EQ(core_tokens("the button"), std::set<std::string> {});
    EXPECT_EQ(core_tokens("A b c 1 2"), std::set<std::string> {});
    // A set: repeats collapse. "é" is one character however it is spelled.
    EXPECT_EQ(core_tokens("copy Copy COPY"), std::set<std::string> { "copy" });
    EXPECT_EQ(core_tokens("e\u0301 x"), std::set<std::string> {});
    EXPECT_EQ(core_tokens("Open new dark Panel 42"), std::set<std::string> { "42" });
}

TEST(CountGraphemes, CountsUserPerceivedCharactersUpToTheLimit)
{
    EXPECT_EQ(count_graphemes("", 61), 0u);
    EXPECT_EQ(count_graphemes("abc", 61), 3u);
    EXPECT_EQ(count_graphemes("e\u0301e\u0301", 61), 2u);
    EXPECT_EQ(count_graphemes("\U0001F469\u200D\U0001F4BB", 61), 1u); // one joined emoji
    EXPECT_EQ(count_graphemes(std::string(500, 'x'), 61), 61u);
}

} // namespace
} // namespace orr::pelloch_ax
