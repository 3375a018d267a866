// The process-wide cache of note-folder file state, keyed by the service's folder id.
//
// Each entry holds the file state after the folder's last successful sync and the monotonic
// time of the service list that state rests on. Syncs from the cache carry that time over, so a
// folder drops out of `fresh` at most 600 seconds after the service last sent its list. Lives in
// memory only. Every operation takes the mutex for one map operation; safe from any thread.
#pragma once

#include "orrivale-sync/io/environment.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orrivale_sync::folders {

struct FileState {
    double mtime = 0.0;
    uint64_t size = 0;

    bool operator==(const FileState&) const = default;
};

using FileStateMap = std::unordered_map<std::string, FileState>;

struct KnownFolder {
    MonotonicTime list_time;
    FileStateMap files;
};

inline constexpr std::chrono::seconds folder_freshness { 600 };

class KnownFolders {
public:
    void keep(const std::string& id, MonotonicTime list_time, FileStateMap files);
    std::optional<KnownFolder> take(const std::string& id);
    // Ids whose list is younger than 600 whole seconds at `now`.
    std::vector<std::string> fresh(MonotonicTime now) const;
    void retain(const std::set<std::string>& ids);

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, KnownFolder> m_entries;
};

} // namespace orrivale_sync::folders
