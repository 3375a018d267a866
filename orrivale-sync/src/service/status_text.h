// How error messages name an HTTP status: "503 Service Unavailable", or for a code without a
// standard reason phrase "599 <unknown status code>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orrivale_sync {

std::optional<std::string_view> reason_phrase(uint16_t status);
std::string status_text(uint16_t status);

} // namespace orrivale_sync
