// The records the collector exchanges with the service: every request body, written in its
// exact member order (identity first, absent values as null), and the answer records, decoded
// strictly (unknown members skipped, duplicates and missing members rejected by name, unsigned
// members only from plain integer literals that fit, at most 128 levels of nesting).
//
// Pure functions; serialising a body cannot fail.
#pragma once

#include "core/result.h"
#include "orrivale-sync/service/identity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orrivale_sync {

namespace sources {
// One enabled coding directory of the source list.
struct CodingSource {
    std::string directory;
    std::string project_directory;
    std::optional<double> sync_after;

    bool operator==(const CodingSource&) const = default;
};
} // namespace sources

namespace folders {
struct FolderFileState {
    std::string relpath;
    double source_mtime = 0.0;
    uint64_t source_size = 0;

    bool operator==(const FolderFileState&) const = default;
};

// One enabled note folder of the source list.
struct FolderSource {
    std::optional<std::string> id;
    std::string directory;
    std::optional<std::vector<FolderFileState>> files;

    bool operator==(const FolderSource&) const = default;
};

struct FolderFileUpload {
    std::string relpath;
    std::string content;
    double source_mtime = 0.0;
    uint64_t source_size = 0;
};
} // namespace folders

struct DesktopSources {
    std::string device_id;
    std::vector<sources::CodingSource> coding_projects;
    std::vector<folders::FolderSource> folders;

    bool operator==(const DesktopSources&) const = default;
};

// An image a chunk refers to.
struct ImageRef {
    std::string sha256;
    std::string media_type;
};

struct TraceUpload {
    std::string harness;
    std::string session_id;
    std::string project_directory;
    std::string cwd;
    double source_mtime = 0.0;
    uint64_t source_size = 0;
    std::string source_fingerprint;
    std::string sync_mode;
    std::optional<uint64_t> base_source_size;
    std::optional<std::string> base_source_fingerprint;
    std::string_view redacted_content;
    std::vector<ImageRef> images;
    uint8_t client_protocol = 3;
};

struct TraceImageUpload {
    std::string harness;
    std::string session_id;
    std::string project_directory;
    std::string cwd;
    double source_mtime = 0.0;
    std::string sha256;
    std::string media_type;
    std::string_view data_base64;
};

struct SyncProgressProject {
    std::string project_directory;
    uint64_t remaining = 0;
    uint64_t remaining_recent = 0;
    std::optional<std::string> project_remote;
};

struct TraceFailure {
    std::string harness;
    std::string session_id;
    std::string project_directory;
    uint16_t status = 0;
    std::string reason;
    uint64_t source_size = 0;

    bool operator==(const TraceFailure&) const = default;
};

// The answer to an accepted chunk or image.
struct TraceUploadResponse {
    std::optional<uint8_t> sync_protocol;
    std::optional<uint64_t> source_size;
    std::optional<std::string> source_fingerprint;

    bool operator==(const TraceUploadResponse&) const = default;
};

std::string sources_request_body(const DeviceIdentity& identity, const std::vector<std::string>& known_folders);
std::string trace_upload_body(const DeviceIdentity& identity, const TraceUpload& upload);
// The same into `out`, whose buffer is reused.
void trace_upload_body(const DeviceIdentity& identity, const TraceUpload& upload, std::string& out);
std::string trace_image_upload_body(const DeviceIdentity& identity, const TraceImageUpload& upload);
std::string sync_progress_body(const DeviceIdentity& identity, const std::vector<SyncProgressProject>& projects,
    const std::vector<TraceFailure>& failures);
std::string folder_upload_body(const DeviceIdentity& identity, std::string_view directory,
    const std::vector<folders::FolderFileUpload>& files, const std::vector<std::string>& removed);

orr::Result<DesktopSources> decode_desktop_sources(std::string_view body);
orr::Result<TraceUploadResponse> decode_trace_upload_response(std::string_view body);

} // namespace orrivale_sync
