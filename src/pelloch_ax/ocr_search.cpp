#include "pelloch_ax/ocr_search.h"

#include "core/encoding.h"
#include "core/log.h"
#include "pelloch_ax/answers.h"
#include "pelloch_ax/jpeg_decode.h"
#include "pelloch_ax/scoring.h"

#include <algorithm>
#include <cmath>

namespace orr::pelloch_ax {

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

    const platform::RecognizedLine& best = found[*winner];
    double width = std::fabs(best.width);
    double height = std::fabs(best.height);
    return ResultObject()
        .add("ok", true)
        .add("found", true)
        .add("confidence", std::min(scores.best(), 1.0))
        .add("x", best.x)
        .add("y", (1.0 - best.y) - height)
        .add("w", width)
        .add("h", height)
        .write();
}

} // namespace orr::pelloch_ax
