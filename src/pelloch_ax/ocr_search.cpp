#include "pelloch_ax/ocr_search.h"

#include "core/encoding.h"
#include "core/log.h"
#include "pelloch_ax/answers.h"
#include "pelloch_ax/jpeg_decode.h"
#include "pelloch_ax/scoring.h"

#include <algorithm>
#include <cmath>

namespace orr::pelloch_ax {
namespace {

struct Box {
    double x = 0, y = 0, width = 0, height = 0;
};

// Words past this in a line are not looked at; spans are at most a few words longer than the
// target, so the narrowing stays small on any line.
constexpr std::size_t max_words_looked_at = 64;
constexpr std::size_t extra_span_words = 3;

std::size_t word_count(std::string_view text)
{
    std::size_t count = 0;
    bool in_word = false;
    for (char c : text) {
        bool blank = c == ' ';
        if (!blank && !in_word)
            ++count;
        in_word = !blank;
    }
    return count;
}

// The box of the line's consecutive words that read most like the target (the fewest words among
// equal scores, then the first), so a line that joins neighbouring controls answers the target's
// own words. The line's box when it has no words or none scores at all.
Box target_box(const platform::RecognizedLine& line, const Phrase& wanted)
{
    Box box { line.x, line.y, std::fabs(line.width), std::fabs(line.height) };
    const std::size_t words = std::min(line.words.size(), max_words_looked_at);
    const std::size_t longest = std::max<std::size_t>(1, word_count(wanted.normalized)) + extra_span_words;
    double best = 0;
    std::size_t best_length = 0;
    for (std::size_t first = 0; first < words; ++first) {
        std::string span;
        for (std::size_t last = first; last < words && last - first < longest; ++last) {
            if (!span.empty())
                span += ' ';
            span += line.words[last].text;
            Phrase phrase = make_phrase(span);
            if (phrase.normalized.empty())
                continue;
            double score = base_score(phrase, wanted);
            std::size_t length = last - first + 1;
            if (score > best || (score == best && score > 0 && length < best_length)) {
                best = score;
                best_length = length;
                double left = 1, right = 0, bottom = 1, top = 0;
                for (std::size_t i = first; i <= last; ++i) {
                    const platform::RecognizedWord& word = line.words[i];
                    left = std::min(left, word.x);
                    right = std::max(right, word.x + std::fabs(word.width));
                    bottom = std::min(bottom, word.y);
                    top = std::max(top, word.y + std::fabs(word.height));
                }
                box = { left, bottom, right - left, top - bottom };
            }
        }
    }
    return box;
}

} // namespace

std::string find_ocr_element(
    platform::TextRecognizer* recognizer, std::string_view target, std::string_view image_base64)
{
    const Phrase wanted = make_phrase(target);
    if (wanted.normalized.empty())
        return std::string(answer::empty_target);

    Result<std::string> bytes = base64_decode_strict(image_base64);
    if (bytes.is_error())
        return std::string(answer::decode_failed);
    Result<platform::RgbImage> image = decode_jpeg(bytes.value());
    if (image.is_error())
        return std::string(answer::decode_failed);

    if (!recognizer)
        return std::string(answer::ocr_failed);
    Result<std::vector<platform::RecognizedLine>> lines = Error("text recognition failed");
    try {
        lines = recognizer->recognize(image.value());
    } catch (const std::exception& e) {
        log_line("[Agent] ", std::string("text recognition failed: ") + e.what());
    }
    if (lines.is_error())
        return std::string(answer::ocr_failed);
    if (lines.value().empty())
        return std::string(answer::no_text);

    BestOfScores scores;
    const auto& found = lines.value();
    for (std::size_t i = 0; i < found.size(); ++i) {
        Phrase line = make_phrase(found[i].text);
        // A line of punctuation alone gets no score at all, so it cannot raise the runner-up.
        if (line.normalized.empty())
            continue;
        scores.offer(base_score(line, wanted), i);
    }
    std::optional<std::size_t> winner = scores.accepted();
    if (!winner)
        return std::string(answer::low_confidence);

    Box best = target_box(found[*winner], wanted);
    return ResultObject()
        .add("ok", true)
        .add("found", true)
        .add("confidence", std::min(scores.best(), 1.0))
        .add("x", best.x)
        .add("y", (1.0 - best.y) - best.height)
        .add("w", best.width)
        .add("h", best.height)
        .write();
}

} // namespace orr::pelloch_ax
