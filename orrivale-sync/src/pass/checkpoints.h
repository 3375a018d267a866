// What the service holds of each transcript, and when a failed one may be tried again.
//
// A checkpoint per transcript key says which version was stored (with the size and digest of
// the source prefix the service holds), which version was refused and why, or, for a service
// without the chunk protocol, only which version was stored. Checkpoints are kept per service
// device id in "local-integration-trace-versions-{device id}.json" in the data folder, read the
// first time a pass meets that device id and written back (temporary file, sync, rename) after
// each chunk the service accepts and at the end of a pass that changed any. Beside them live,
// in memory only, the retry back-off table and the keys of images already uploaded.
//
// TraceCheckpoints is the collector's holder of these three maps and the loaded device id. Each
// map has its own lock, held for one operation and never across file work; only loading holds
// two at once (the device-id lock, then each map's in turn), so no caller may take the device-id
// lock while it holds one of the others. Every method is safe on any thread.
#pragma once

#include "orrivale-sync/io/file_write.h"
#include "orrivale-sync/io/trace_text.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace orrivale_sync {

struct CurrentCheckpoint {
    std::string version; // "{mtime:.6}:{size}", or empty to keep only an append base
    uint64_t source_size = 0;
    std::string source_fingerprint;
    bool operator==(const CurrentCheckpoint&) const = default;
};

struct FailedCheckpoint {
    std::string failed_version;
    uint16_t status = 0;
    std::string reason;
    std::optional<uint64_t> accepted_size;
    std::optional<std::string> accepted_fingerprint;
    bool operator==(const FailedCheckpoint&) const = default;
};

struct LegacyCheckpoint {
    std::string version;
    bool operator==(const LegacyCheckpoint&) const = default;
};

using TraceCheckpoint = std::variant<CurrentCheckpoint, FailedCheckpoint, LegacyCheckpoint>;
using CheckpointMap = std::map<std::string, TraceCheckpoint>;

struct Backoff {
    uint32_t failures = 0;
    double next_retry = 0.0;
    bool operator==(const Backoff&) const = default;
};

// A newline-terminated prefix of the transcript that the service is known to hold.
struct AppendBase {
    uint64_t size = 0;
    std::string fingerprint;
    bool operator==(const AppendBase&) const = default;
};

// The compact JSON form of one checkpoint.
std::string checkpoint_json(const TraceCheckpoint& checkpoint);
// The file content: one compact object of key to checkpoint, "{}" when empty, no newline.
std::string serialize_trace_versions(const CheckpointMap& checkpoints);
// The checkpoints of a file's text; none when any part of it is not a valid checkpoint map.
std::optional<CheckpointMap> parse_trace_versions(std::string_view text);
// The file name for a device id; none for an id with "/" or NUL, which names no file.
std::optional<std::string> trace_versions_file_name(std::string_view device_id);

// Seconds before the next try after `failures` consecutive retryable failures:
// 30 · 2^(failures − 1), at most 3600, computed in floating point.
double backoff_delay(uint32_t failures);

// The append base a checkpoint records (an accepted size and fingerprint), if any.
std::optional<AppendBase> recorded_append_base(const TraceCheckpoint& checkpoint);
// The append base a checkpoint gives for the transcript's current text, if it still holds: the
// text was scanned with the recorded base's size as its prefix.
std::optional<AppendBase> trace_append_base(const TraceScan& scan, const TraceCheckpoint& checkpoint);
std::optional<AppendBase> trace_append_base(std::string_view text, const TraceCheckpoint& checkpoint);

class TraceCheckpoints {
public:
    explicit TraceCheckpoints(std::filesystem::path data_dir);

    // Makes the checkpoints those of `device_id`: the same id again does nothing; another id
    // empties checkpoints, back-off and uploaded images, records the id, then reads its file
    // (missing, unreadable or invalid counts as empty, silently).
    void load_trace_versions(const std::string& device_id);
    // Writes all checkpoints to the device's file; a failure is logged and changes nothing.
    void persist_trace_versions(const std::string& device_id);

    std::optional<TraceCheckpoint> checkpoint(const std::string& key) const;
    // Inserts or replaces; none removes.
    void set_checkpoint(const std::string& key, std::optional<TraceCheckpoint> checkpoint);
    CheckpointMap all_checkpoints() const;

    void note_transient_failure(const std::string& key, double now);
    bool retry_due(const std::string& key, double now) const;
    void clear_retry(const std::string& key);
    std::optional<Backoff> backoff(const std::string& key) const;

    // Image keys ("{harness}/{session_id}/{sha256}") already sent to the image endpoint.
    bool image_uploaded(const std::string& key) const;
    void note_image_uploaded(const std::string& key);

    std::optional<std::string> loaded_device_id() const;

    // Tests only: runs between the synced temporary file and its rename.
    void set_before_rename(BeforeRenameHook hook) { m_before_rename = std::move(hook); }

private:
    const std::filesystem::path m_data_dir;

    mutable std::mutex m_device_mutex;
    std::optional<std::string> m_loaded_device_id;

    mutable std::mutex m_checkpoints_mutex;
    CheckpointMap m_checkpoints;

    mutable std::mutex m_backoff_mutex;
    std::unordered_map<std::string, Backoff> m_backoff;

    mutable std::mutex m_images_mutex;
    std::unordered_set<std::string> m_uploaded_images;

    BeforeRenameHook m_before_rename;
};

} // namespace orrivale_sync
