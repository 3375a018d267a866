/*
 * Passes text to the accessibility module as its own strings and turns the answers into JSON. Each
 * query retains its answer and hands that reference to take_answer, which gives it up on success
 * and failure alike.
 */
#include "agent/ax_commands.h"

namespace orr::agent {

namespace {

pelloch_string* module_string(const std::string& text)
{
    return pelloch_string_create(text.data(), text.size());
}

// Parses an answer the caller holds a reference to, then releases it and drains the pool.
Result<json> take_answer(pelloch_string* answer, const char* failure_prefix)
{
    // The view points into the answer's own bytes, so parsing has to finish before the release.
    // The error is tested only after the release and drain, so a failed parse does not skip them.
    auto parsed = parse_json(std::string_view(pelloch_string_data(answer), pelloch_string_size(answer)));
    pelloch_string_release(answer);
    pelloch_autorelease_drain();
    if (parsed.is_error())
        return Error(failure_prefix + parsed.error().message());
    return std::move(parsed.value().value);
}

} // namespace

Result<json> find_ax_element(const std::string& target, const AxEntries& entries)
{
    pelloch_string* wanted = module_string(target);
    // This reference keeps the answer alive while the argument is released and is balanced by the
    // release in take_answer.
    pelloch_string* answer = pelloch_string_retain(entries.find_ax_element(wanted));
    pelloch_string_release(wanted);
    return take_answer(answer, "ax parse error: ");
}

Result<json> get_focused_ax_element(const AxEntries& entries)
{
    pelloch_string* answer = pelloch_string_retain(entries.focused_ax_element());
    return take_answer(answer, "ax parse error: ");
}

Result<json> find_ocr_element(const std::string& target, const std::string& image_base64, const AxEntries& entries)
{
    pelloch_string* wanted = module_string(target);
    pelloch_string* image = module_string(image_base64);
    pelloch_string* answer = pelloch_string_retain(entries.find_ocr_element(wanted, image));
    pelloch_string_release(image);
    pelloch_string_release(wanted);
    return take_answer(answer, "ocr parse error: ");
}

} // namespace orr::agent
