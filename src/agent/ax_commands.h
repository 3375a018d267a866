// The agent's side of the accessibility module: its answers as JSON values for the commands.
//
// Each query creates its argument strings, calls the module's C entry, takes its own reference
// to the answer, releases the arguments (the image before the target), parses the answer as
// exactly one JSON value and releases it. An answer with "ok": false is a value like any other;
// only an answer that does not parse is an error ("ax parse error: …", "ocr parse error: …").
// Objects come out with their keys in ascending order.
//
// The queries block until the module answers: the dispatcher runs them on a worker.
#pragma once

#include "core/json.h"
#include "core/result.h"
#include "pelloch_ax/pelloch_ax.h"

#include <string>

namespace orr::agent {

// The module's query entries; tests put their own in place to feed answers that do not parse.
struct AxEntries {
    pelloch_string* (*find_ax_element)(pelloch_string* target) = pelloch_find_ax_element;
    pelloch_string* (*focused_ax_element)() = pelloch_focused_ax_element;
    pelloch_string* (*find_ocr_element)(pelloch_string* target, pelloch_string* image) = pelloch_find_ocr_element;
};

Result<json> find_ax_element(const std::string& target, const AxEntries& entries = {});
Result<json> get_focused_ax_element(const AxEntries& entries = {});
Result<json> find_ocr_element(
    const std::string& target, const std::string& image_base64, const AxEntries& entries = {});

} // namespace orr::agent
