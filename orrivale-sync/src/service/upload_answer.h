// What an answer to a transcript chunk or image upload means.
//
// `classify` turns a send result into one outcome: the service took the data, it holds something
// else (a conflict, maybe with what it holds), it refused the data for good, or the attempt
// should be repeated later. A 401 answer is not an outcome but the `unauthorized()` error, which
// ends the upload and the pass. A 2xx answer whose body could not be read whole is a passing
// failure (retry later), not an acceptance: only a body that was read and does not decode counts
// as an acceptance of a service without the chunk protocol.
//
// Reason texts come from the service's error detail, decoded by the WHATWG rules (a byte order
// mark, else the Content-Type charset, else UTF-8; supported: UTF-8, UTF-16LE/BE and
// windows-1252 with its aliases latin1, iso-8859-1 and us-ascii; any other label reads as UTF-8)
// and cut to 500 characters. Pure functions.
#pragma once

#include "core/result.h"
#include "orrivale-sync/service/http_client.h"
#include "orrivale-sync/service/wire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orrivale_sync {

// What a 409 answer says the service holds.
struct ConflictDetail {
    uint64_t expected_size = 0;
    std::string expected_fingerprint;

    bool operator==(const ConflictDetail&) const = default;
};

struct UploadAccepted {
    TraceUploadResponse response;
    bool operator==(const UploadAccepted&) const = default;
};
struct UploadConflict {
    std::optional<ConflictDetail> detail;
    bool operator==(const UploadConflict&) const = default;
};
struct UploadRefused {
    uint16_t status = 0;
    std::string reason;
    bool operator==(const UploadRefused&) const = default;
};
struct UploadTransient {
    std::string reason;
    bool operator==(const UploadTransient&) const = default;
};

using Upload = std::variant<UploadAccepted, UploadConflict, UploadRefused, UploadTransient>;

inline constexpr size_t reason_max_characters = 500;

orr::Result<Upload> classify(orr::Result<HttpAnswer> sent);

// The reason text of an error body: its `detail` rendered (see above), or none when the body is
// not one JSON object with a `detail` member. May be empty.
std::optional<std::string> error_reason(std::string_view body_text);

// An answer body as text by the WHATWG decode rules (malformed sequences become U+FFFD).
std::string decode_answer_text(std::string_view bytes, std::string_view content_type);
// The answer's body as text by those rules, or the empty text when it could not be read whole;
// what error messages quote of a refused request.
std::string answer_text(const HttpAnswer& answer);

} // namespace orrivale_sync
