// The text-recognition search: where in a JPEG screenshot a target text is written.
//
// Runs on the calling thread (a worker), never on the module's accessibility queue: recognition
// takes far longer than an accessibility read. Answers its JSON text (answers.h).
#pragma once

#include "platform/api/text_recognition.h"

#include <string>
#include <string_view>

namespace orr::pelloch_ax {

// The checks in order: the target (before the image is looked at), strict Base64, JPEG, the
// recognition, then the scoring of every recognised line against the target.
std::string find_ocr_element(
    platform::TextRecognizer* recognizer, std::string_view target, std::string_view image_base64);

} // namespace orr::pelloch_ax
