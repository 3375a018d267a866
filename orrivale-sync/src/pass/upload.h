// Uploading one transcript from its append base in newline-aligned chunks.
//
// For each chunk the inline images are moved out and the text redacted; its images go first
// (each at most once per upload, and never again once the service accepted it in this process),
// then the chunk. A service speaking chunk protocol 2 is followed chunk by chunk; an older one
// takes the first chunk and the transcript counts as stored. Up to three conflict answers are
// followed (resume where the service says, or start over from byte 0); the fourth ends the
// upload. Runs inside the pass's task, one request at a time; while a chunk is uploaded the next one
// is read and redacted on a thread of its own.
#pragma once

#include "core/result.h"
#include "orrivale-sync/io/trace_text.h"
#include "orrivale-sync/pass/checkpoints.h"
#include "orrivale-sync/service/http_client.h"
#include "orrivale-sync/service/identity.h"
#include "orrivale-sync/service/pass_context.h"
#include "orrivale-sync/service/wire.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace orrivale_sync {

inline constexpr uint64_t chunk_character_limit = 50'000'000;
inline constexpr size_t chunk_image_limit = 1000;
inline constexpr uint32_t conflicts_followed = 3;
inline constexpr uint16_t local_refusal_status = 413;
inline constexpr uint8_t chunk_client_protocol = 3;
inline constexpr uint8_t chunk_sync_protocol = 2;

// Which transcript is being sent, as the service names it.
struct TraceUploadTarget {
    std::string harness;
    std::string session_id;
    std::string cwd;
    double mtime = 0.0;
};

struct TraceStored {
    TraceCheckpoint checkpoint;
    bool operator==(const TraceStored&) const = default;
};
struct TraceStartOver {
    bool operator==(const TraceStartOver&) const = default;
};
struct TraceRefused {
    uint16_t status = 0;
    std::string reason;
    std::optional<AppendBase> accepted;
    bool operator==(const TraceRefused&) const = default;
};
struct TraceRetry {
    std::string reason;
    std::optional<AppendBase> accepted;
    bool operator==(const TraceRetry&) const = default;
};
using TraceUploadOutcome = std::variant<TraceStored, TraceStartOver, TraceRefused, TraceRetry>;

struct TraceUploadRequest {
    const PassContext& pass;
    const std::string& project_directory;
    const TraceUploadTarget& target;
    // The transcript, bounded to the size the read version records (valid UTF-8 as read). It is
    // read one chunk at a time; a conflict's resume reads it again from byte 0.
    TraceText text;
    std::optional<AppendBase> base;
    // The hash through the base, when the scan that checked the base took it: the upload goes on
    // from it instead of hashing the base again.
    std::optional<orr::Sha256> base_hash = {};
    // Called with the new base after each chunk the service accepted under the chunk protocol,
    // before the next one is sent: what the service now holds, for the caller to keep.
    std::function<void(const AppendBase&)> accepted = {};
};

// The outcome, or the unauthorized() error on a 401 answer. `traces` supplies and records the
// images the service already accepted.
orr::Result<TraceUploadOutcome> upload_trace(const TraceUploadRequest& request, TraceCheckpoints& traces);

} // namespace orrivale_sync
