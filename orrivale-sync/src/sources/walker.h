// The recursive directory walker of the transcript listing and the folder sync.
//
// Pre-order and depth first: each folder's entries come right after the folder, in the order the
// file system lists them. Symbolic links inside the tree are reported as links and never
// followed; a root that is itself a link to a folder is entered. An entry whose metadata cannot
// be read is skipped and the walk goes on. A folder that cannot be listed (the root included) is
// reported to the caller, so that nothing under it is mistaken for gone.
//
// Paths are the file system's own bytes (no UTF-8 conversion). Each folder is read whole and
// closed before its entries are visited, so the walk holds no directory handle across entries
// and its depth is limited by memory only. Runs on the caller's thread; no shared state.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace orrivale_sync::sources {

enum class EntryKind { File, Directory, Symlink, Other };

struct WalkEntry {
    const std::filesystem::path& path;
    EntryKind kind;
    const struct stat& metadata; // of the entry itself, links not followed
};

struct WalkVisitor {
    // Every entry below the root.
    std::function<void(const WalkEntry&)> on_entry;
    // A folder that could not be listed, or whose listing stopped part-way (its entries read so
    // far are still visited), with the errno of the failure.
    std::function<void(const std::filesystem::path&, int error)> on_unreadable_folder;
};

void walk_tree(const std::filesystem::path& root, const WalkVisitor& visitor);

} // namespace orrivale_sync::sources
