// The module's answers: fixed texts for every reason, and result objects written as JSON.
//
// A result object is written compactly with its members in the order added; a member that is a
// number must be finite, and a result that cannot be written becomes the "serialize" answer, so
// the agent side always receives valid JSON. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orr::pelloch_ax {

namespace answer {
inline constexpr std::string_view accessibility_not_trusted = R"({"ok":false,"reason":"accessibility_not_trusted"})";
inline constexpr std::string_view no_focused_element = R"({"ok":false,"reason":"no_focused_element"})";
inline constexpr std::string_view serialize = R"({"ok":false,"reason":"serialize"})";
inline constexpr std::string_view no_frontmost_app = R"({"ok":false,"reason":"no_frontmost_app"})";
inline constexpr std::string_view empty_target = R"({"ok":true,"found":false,"reason":"empty_target"})";
inline constexpr std::string_view browser_use_ocr = R"({"ok":true,"found":false,"reason":"browser_use_ocr"})";
inline constexpr std::string_view no_ax_candidates = R"({"ok":true,"found":false,"reason":"no_ax_candidates"})";
inline constexpr std::string_view low_confidence = R"({"ok":true,"found":false,"reason":"low_confidence"})";
inline constexpr std::string_view decode_failed = R"({"ok":false,"reason":"decode_failed"})";
inline constexpr std::string_view ocr_failed = R"({"ok":false,"reason":"ocr_failed"})";
inline constexpr std::string_view no_text = R"({"ok":true,"found":false,"reason":"no_text"})";
} // namespace answer

// A result object under construction: text keys with text, boolean or number values.
class ResultObject {
public:
    ResultObject& add(std::string key, std::string value);
    ResultObject& add(std::string key, const char* value) { return add(std::move(key), std::string(value)); }
    ResultObject& add(std::string key, bool value);
    ResultObject& add(std::string key, double value);

    // The compact JSON text, or the "serialize" answer when a value cannot be written.
    std::string write() const;

private:
    using Value = std::variant<std::string, bool, double>;
    std::vector<std::pair<std::string, Value>> m_members;
};

} // namespace orr::pelloch_ax
