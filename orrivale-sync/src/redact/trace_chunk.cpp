#include "orrivale-sync/src/redact/trace_chunk.h"

#include "orrivale-sync/src/redact/json_scan.h"
#include "orrivale-sync/src/redact/line_walk.h"
#include "orrivale-sync/src/redact/redact.h"

namespace orrivale_sync::redact {

namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool starts_with_ci(std::string_view text, std::string_view lower_prefix) {
    if (text.size() < lower_prefix.size())
        return false;
    for (size_t i = 0; i < lower_prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c | 0x20);
        if (c != lower_prefix[i])
            return false;
    }
    return true;
}

bool may_hold_json_container(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_json_space(text[i]))
        ++i;
    return i < text.size() && (text[i] == '{' || text[i] == '[');
}

// Decides, while the line is validated, whether the walk could change anything. It errs only
// towards "maybe": what it passes as unchanged, the walk would leave unchanged.
//
// The decoded string values are joined with quotation marks between them and redacted in one
// go: a quotation mark is neither a word, a whitespace nor a value character of any rule, so it
// ends every match as the edge of a lone string would, and any match inside one string is still
// found. (A private-key block may now run across two strings; that only costs a parse.)
//
// JSON text held in a string is looked into one level down, by a detector that answers "maybe"
// for any JSON text deeper still. Looking no further keeps the work per level bounded: each
// level that is walked runs its own detector, so a deeper level is scanned a fixed number of
// times, however deep the nesting goes.

// Buffers a detector fills; kept by the caller so that the lines of a chunk reuse them.
struct DetectorBuffers {
    std::string scratch;
    std::string joined;
};

bool nested_json_may_change(std::string_view value);

class ChangeDetector final : public StringVisitor {
public:
    enum class Depth { Outer, Nested };

    ChangeDetector(detail::WalkMode mode, DetectorBuffers& buffers, Depth depth = Depth::Outer)
        : m_mode(mode), m_depth(depth), m_scratch(buffers.scratch), m_joined(buffers.joined) {
        m_joined.clear();
    }

    bool maybe_changes() {
        if (!m_maybe && m_mode.redact && !m_joined.empty()) {
            std::string ignored;
            m_maybe = redact_into(m_joined, ignored, NulCharacters::Keep);
        }
        return m_maybe;
    }

    void visit(const StringToken& token) override {
        if (m_maybe)
            return;
        std::string_view value = token.raw;
        if (token.has_escapes) {
            decode_json_string(token.raw, m_scratch);
            value = m_scratch;
        }
        if (token.is_key) {
            // Only a member named `data` can carry an image object's payload.
            m_maybe = m_mode.images && value == "data";
            return;
        }
        if (m_mode.images && starts_with_ci(value, "data:")) {
            m_maybe = true;
            return;
        }
        if (!m_mode.redact)
            return;
        // JSON text inside a string is redacted by its own strings; only escapes let a string
        // hold one that has strings.
        if (token.has_escapes && may_hold_json_container(value)) {
            m_maybe = m_depth == Depth::Nested || nested_json_may_change(value);
            return;
        }
        m_joined.append(value);
        m_joined.push_back('"');
    }

private:
    detail::WalkMode m_mode;
    Depth m_depth;
    bool m_maybe = false;
    std::string& m_scratch;
    std::string& m_joined;
};

// Whether redact_json_string could change a string value that may hold JSON text.
bool nested_json_may_change(std::string_view value) {
    DetectorBuffers buffers;
    ChangeDetector detector({false, true}, buffers, ChangeDetector::Depth::Nested);
    if (scan_json(value, &detector))
        return detector.maybe_changes();
    std::string ignored;
    return redact_into(value, ignored, NulCharacters::Keep);
}

enum class LineOutcome { NotJson, Unchanged, Rewritten };

// One line (without its line feed) that might be JSON.
LineOutcome rewrite_line(std::string_view line, detail::ImageSink& sink, detail::WalkMode mode, DetectorBuffers& buffers,
    std::string& rewritten) {
    ChangeDetector detector(mode, buffers);
    if (!scan_json(line, &detector))
        return LineOutcome::NotJson;
    bool maybe = detector.maybe_changes();
    if (!maybe)
        return LineOutcome::Unchanged;
    nlohmann::json value;
    if (!parse_json_text(line, value))
        return LineOutcome::NotJson;
    if (!detail::walk_value(value, sink, mode))
        return LineOutcome::Unchanged;
    if (!detail::dump_compact(value, rewritten))
        return LineOutcome::Unchanged;
    return LineOutcome::Rewritten;
}

} // namespace

std::optional<std::string> redact_json_string(std::string_view value) {
    DetectorBuffers buffers;
    ChangeDetector detector({false, true}, buffers);
    if (may_hold_json_container(value) && scan_json(value, &detector)) {
        // JSON text in which nothing would change is left as it is, without building its tree.
        if (!detector.maybe_changes())
            return std::nullopt;
        nlohmann::json nested;
        if (parse_json_text(value, nested)) {
            std::vector<TraceImagePayload> unused_payloads;
            ImageDigests unused_digests;
            detail::ImageSink sink{unused_payloads, unused_digests};
            if (!detail::walk_value(nested, sink, {false, true}))
                return std::nullopt;
            std::string text;
            if (detail::dump_compact(nested, text))
                return text;
        }
    }
    std::string out;
    if (redact_into(value, out, NulCharacters::Keep))
        return out;
    return std::nullopt;
}

namespace detail {

ExtractedChunk rewrite_lines(std::string_view text, WalkMode mode) {
    ExtractedChunk result;
    result.text.reserve(text.size());
    ImageDigests digests;
    ImageSink sink{result.images, digests};

    // Consecutive lines that are not JSON, redacted together when the next JSON line (or the
    // end) is reached.
    size_t raw_start = 0;
    size_t raw_end = 0;
    auto flush_raw = [&]() {
        if (raw_end == raw_start)
            return;
        std::string_view segment = text.substr(raw_start, raw_end - raw_start);
        std::string redacted;
        if (mode.redact && redact_into(segment, redacted))
            result.text.append(redacted);
        else
            result.text.append(segment);
        raw_start = raw_end;
    };

    std::string rewritten;
    DetectorBuffers buffers;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t newline = text.find('\n', pos);
        size_t piece_end = newline == std::string_view::npos ? text.size() : newline + 1;
        std::string_view piece = text.substr(pos, piece_end - pos);
        std::string_view line = newline == std::string_view::npos ? piece : piece.substr(0, piece.size() - 1);
        LineOutcome outcome = rewrite_line(line, sink, mode, buffers, rewritten);
        if (outcome == LineOutcome::NotJson) {
            raw_end = piece_end;
        } else {
            flush_raw();
            raw_start = raw_end = piece_end;
            if (outcome == LineOutcome::Unchanged) {
                result.text.append(piece);
            } else {
                result.text.append(rewritten);
                if (newline != std::string_view::npos)
                    result.text.push_back('\n');
            }
        }
        pos = piece_end;
    }
    flush_raw();
    return result;
}

} // namespace detail

ExtractedChunk extract_images_and_redact(std::string_view chunk) { return detail::rewrite_lines(chunk, {true, true}); }

} // namespace orrivale_sync::redact
