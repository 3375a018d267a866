// The note-folder half of a sync pass: the changed text files of every enabled folder go to the
// service in batches of 50, with the files that disappeared named in the first batch.
//
// The service's view of a folder comes from the source list's `files`, or, when it sent none,
// from the KnownFolders cache. Files are compared by size and modification time, left alone for
// 10 seconds after a change, redacted and then clipped to 200,000 characters; only the 2,000
// newest files of a folder are looked at. A folder that cannot be read (a missing directory, or
// one whose listing fails) is skipped with its state kept, and files under a subfolder that could
// not be listed are never reported as removed. Reads are bounded: a huge file is validated as
// UTF-8 in blocks and only its head is kept in memory. Runs in the pass's task.
#pragma once

#include "core/result.h"
#include "orrivale-sync/folders/known_folders.h"
#include "orrivale-sync/io/environment.h"
#include "orrivale-sync/service/http_client.h"
#include "orrivale-sync/service/identity.h"
#include "orrivale-sync/service/pass_context.h"
#include "orrivale-sync/service/wire.h"

#include <filesystem>
#include <set>
#include <string_view>
#include <vector>

namespace orrivale_sync::folders {

inline constexpr double folder_quiet_seconds = 10.0;
inline constexpr double mtime_tolerance_seconds = 0.001;
inline constexpr size_t files_considered_per_folder = 2000;
inline constexpr uint64_t folder_content_cap = 200'000;
inline constexpr size_t folder_batch_size = 50;

struct WalkedFile {
    std::string relpath;
    std::filesystem::path path; // the raw path to read
    double mtime = 0.0;
    uint64_t size = 0;
};

struct FolderWalk {
    std::vector<WalkedFile> files;
    // The root could not be listed: nothing is known about the folder.
    bool root_unreadable = false;
    // Relpaths (as text) of subfolders that could not be listed.
    std::vector<std::string> unreadable_folders;
};

// Whether a name below the root may be yielded or entered.
bool allowed_walk_name(std::string_view name);
// Whether a file name carries one of the text extensions (ASCII case-insensitive).
bool has_text_extension(std::string_view file_name);

FolderWalk walk_folder(const std::filesystem::path& directory);

// The upload text of a file: none when it cannot be read or is not UTF-8; else redacted, then
// clipped to 200,000 characters with the clip notice.
std::optional<std::string> folder_file_content(const std::filesystem::path& path);

orr::Result<void> send_folder_batch(const PassContext& pass, std::string_view directory,
    const std::vector<FolderFileUpload>& files, const std::vector<std::string>& removed);

// Syncs one folder against `files`, which it brings up to date in place on success.
orr::Result<void> sync_folder(
    const PassContext& pass, const FolderSource& folder, FileStateMap& files, const CollectorEnvironment& environment);

// Every enabled folder, in the answer's order; stops at the first failure.
orr::Result<void> sync_folders(const PassContext& pass, KnownFolders& known, const std::vector<FolderSource>& folders,
    const CollectorEnvironment& environment);

} // namespace orrivale_sync::folders
