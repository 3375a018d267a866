/*
 * Raw UTF-8 is decoded to UTF-16, folded, and cut into tokens that go back to UTF-8; the joined
 * label and the core set are both built from that token list. Because folding happens before
 * cutting, the stop-word lookup and the scoring can compare plain bytes. Grapheme counting stands
 * apart and works on the unfolded text.
 */
#include "pelloch_ax/text.h"

#include "pelloch_ax/tables.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace orr::pelloch_ax {

namespace {

// When ICU fails, the text passes through as it came, so matching gets less exact but never stops.
icu::UnicodeString to_nfc(const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    icu::UnicodeString out = nfc->normalize(text, status);
    return U_SUCCESS(status) ? out : text;
}

// NFC, then the full lower-case mapping of the root locale, then NFC again: lower-casing can
// leave a sequence that composes differently ("İ" gives i + U+0307, which stays decomposed).
icu::UnicodeString folded(std::string_view text)
{
    icu::UnicodeString value
        = to_nfc(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))));
    value.toLower(icu::Locale::getRoot());
    return to_nfc(value);
}

bool is_token_code_point(UChar32 c)
{
    // Marks count as token characters so that a combining accent left after NFC, such as the
    // U+0307 of a lower-cased "İ", does not split its word.
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

} // namespace

std::vector<std::string> tokenize(std::string_view text)
{
    icu::UnicodeString value = folded(text);
    std::vector<std::string> tokens;
    // The UTF-16 index where the open token begins, or -1 between tokens; runs of separators
    // therefore yield no empty pieces.
    int32_t start = -1;
    auto flush = [&](int32_t end) {
        if (start >= 0 && end > start) {
            std::string piece;
            value.tempSubStringBetween(start, end).toUTF8String(piece);
            tokens.push_back(std::move(piece));
        }
        start = -1;
    };
    for (int32_t i = 0; i < value.length();) {
        UChar32 c = value.char32At(i);
        // Steps over a surrogate pair as one code point, so no token is cut inside one.
        int32_t next = value.moveIndex32(i, 1);
        if (is_token_code_point(c)) {
            if (start < 0)
                start = i;
        } else {
            flush(i);
        }
        i = next;
    }
    // Closes a token that runs to the end of the text: "Save as" gives "save" in the loop and "as"
    // here.
    flush(value.length());
    return tokens;
}

std::string normalized_label(std::string_view text)
{
    return join_tokens(tokenize(text));
}

std::string join_tokens(const std::vector<std::string>& tokens)
{
    std::string out;
    for (const std::string& token : tokens) {
        if (!out.empty())
            out.push_back(' ');
        out += token;
    }
    return out;
}

std::set<std::string> core_tokens_of(const std::vector<std::string>& tokens)
{
    const auto& stops = stopwords();
    std::set<std::string> out;
    for (const std::string& token : tokens) {
        icu::UnicodeString value = icu::UnicodeString::fromUTF8(token);
        // Length is taken in code points, not bytes: "é" fills two bytes but is still dropped as a
        // single character.
        if (value.countChar32() > 1 && !stops.contains(token))
            out.insert(token);
    }
    return out;
}

std::set<std::string> core_tokens(std::string_view text)
{
    return core_tokens_of(tokenize(text));
}

std::size_t count_graphemes(std::string_view text, std::size_t limit)
{
    UErrorCode status = U_ZERO_ERROR;
    // The root locale's character iterator; one per thread, since iterators are not shareable.
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString value
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The iterator is created on a thread's first call only, so on later calls a null pointer is
    // the sole sign that creation failed. Code points are never fewer than graphemes, so this
    // fallback may reject a text that fits but never admits one too long.
    if (!iterator || U_FAILURE(status))
        return static_cast<std::size_t>(value.countChar32());
    iterator->setText(value);
    std::size_t count = 0;
    iterator->first();
    while (count < limit && iterator->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

} // namespace orr::pelloch_ax
