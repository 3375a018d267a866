/*
 * Walks a folder tree with an explicit stack in place of recursive calls. walk_tree lists a folder
 * whole into a Frame, then takes one name at a time from the top frame. A directory is reported
 * first and then pushed, which puts its contents ahead of its remaining siblings.
 */
#include "orrivale-sync/sources/walker.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace orrivale_sync::sources {

namespace {

enum class Listing { Complete, Partial, Failed };

// The names of a folder, in listing order. Partial when reading stopped on an error: the names
// read so far stay, and `error` tells why the rest is missing.
Listing list_folder(const std::filesystem::path& folder, std::vector<std::string>& names, int& error)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        error = errno;
        return Listing::Failed;
    }
    Listing listing = Listing::Complete;
    while (true) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                error = errno;
                listing = Listing::Partial;
            }
            break;
        }
        const char* name = entry->d_name;
        // Following these two would walk the same folders without end.
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return listing;
}

// Expects lstat data; stat would never show a link.
EntryKind kind_of(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Directory;
    if (S_ISLNK(st.st_mode))
        return EntryKind::Symlink;
    return EntryKind::Other;
}

struct Frame {
    std::filesystem::path folder;
    std::vector<std::string> names;
    size_t next = 0;
};

} // namespace

void walk_tree(const std::filesystem::path& root, const WalkVisitor& visitor)
{
    std::vector<Frame> stack;
    auto enter = [&](const std::filesystem::path& folder) {
        Frame frame { folder, {}, 0 };
        int error = 0;
        Listing listing = list_folder(folder, frame.names, error);
        if (listing != Listing::Complete && visitor.on_unreadable_folder)
            visitor.on_unreadable_folder(folder, error);
        // A partial listing is still walked; only a failed one has nothing to visit.
        if (listing != Listing::Failed)
            stack.push_back(std::move(frame));
    };
    enter(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.names.size()) {
            stack.pop_back();
            continue;
        }
        // An own copy, since entering a folder may move the frames.
        std::filesystem::path path = top.folder / top.names[top.next++];
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        EntryKind kind = kind_of(st);
        // The entry refers to locals of this round, so a visitor must copy what it keeps.
        if (visitor.on_entry)
            visitor.on_entry(WalkEntry { path, kind, st });
        if (kind == EntryKind::Directory)
            enter(path); // invalidates `top`
    }
}

} // namespace orrivale_sync::sources
