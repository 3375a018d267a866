/*
 * Compares the text files of note folders with the state last known for them and uploads the
 * differences. sync_folders finds each folder's state, in the source list or the cache, and hands
 * it to sync_folder, which walks the tree, works out removed and changed paths and sends them in
 * batches. The state map is touched only after the last batch was accepted, so a failure on the
 * way records nothing as sent. File texts are read while a batch is being filled, not during the
 * walk.
 */
#include "orrivale-sync/folders/folder_sync.h"

#include "core/ascii.h"
#include "core/unicode.h"
#include "orrivale-sync/redact/redact.h"
#include "orrivale-sync/service/status_text.h"
#include "orrivale-sync/service/upload_answer.h"
#include "orrivale-sync/sources/candidates.h"
#include "orrivale-sync/sources/walker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>

namespace orrivale_sync::folders {

namespace {

// Lower case and without the dot, as has_text_extension compares them. The count must match the
// list: a larger one would leave empty entries, and those match a name that ends in a dot.
constexpr std::array<std::string_view, 8> text_extensions { "md", "markdown", "txt", "org", "rst", "tex", "adoc",
    "canvas" };

// How much of a file is read and redacted before the clip: the whole of any note file that
// could still fit after redaction (a head that shrinks under redaction leaves room for more
// text), yet a bound on memory for a file of any size.
constexpr uint64_t kept_scalars = 4 * 1024 * 1024;

// The length of a UTF-8 sequence from its lead byte; 0 for a byte that cannot lead.
size_t sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms of ASCII, so they do not lead.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    // F5 and above would encode values past U+10FFFF.
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Bytes at the end of `block` that start a sequence the block does not finish.
size_t incomplete_tail(std::string_view block)
{
    // Three bytes back are enough, as an unfinished sequence has at most three of its four bytes.
    // For a block ending in E2 82, the lead is found at back 2 and needs 3 bytes, so 2 are carried
    // over; with E2 82 AC the length equals back and nothing is. A byte that cannot lead gives 0
    // and stays in the block, where validation refuses it.
    for (size_t back = 1; back <= 3 && back <= block.size(); ++back) {
        auto c = static_cast<unsigned char>(block[block.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        size_t length = sequence_length(c);
        return length > back ? back : 0;
    }
    return 0;
}

// Joins the components with '/' after turning each into text, so the result serves as the key in
// the state map and as the name sent to the service; the raw path is kept apart for opening the
// file.
std::string relative_text(const std::filesystem::path& root, const std::filesystem::path& path)
{
    std::string out;
    for (const auto& component : path.lexically_relative(root)) {
        if (!out.empty())
            out += '/';
        out += sources::path_text(component);
    }
    return out;
}

bool is_directory_following_links(const std::filesystem::path& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool allowed_walk_name(std::string_view name)
{
    return !name.starts_with('.') && name != "node_modules";
}

bool has_text_extension(std::string_view file_name)
{
    // Only the part after the last dot counts: "a.b.MD" gives "md", a name without a dot is
    // refused, and "a." gives an empty extension that matches nothing.
    size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string extension = orr::ascii_lowercase(file_name.substr(dot + 1));
    return std::find(text_extensions.begin(), text_extensions.end(), extension) != text_extensions.end();
}

FolderWalk walk_folder(const std::filesystem::path& directory)
{
    FolderWalk walk;
    sources::WalkVisitor visitor;
    visitor.on_entry = [&](const sources::WalkEntry& entry) {
        if (entry.kind != sources::EntryKind::File)
            return;
        std::string relpath = relative_text(directory, entry.path);
        // The walker enters every folder; a refused name anywhere in the path refuses the file.
        size_t start = 0;
        // For "a/.git/x.md" the first round checks "a" and moves start to 2; the second finds
        // ".git" and drops the file. The last component has no slash after it and ends the loop.
        while (start <= relpath.size()) {
            size_t slash = relpath.find('/', start);
            std::string_view component = std::string_view(relpath).substr(
                start, slash == std::string::npos ? std::string::npos : slash - start);
            if (!allowed_walk_name(component))
                return;
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        std::string_view file_name
            = std::string_view(relpath).substr(relpath.rfind('/') == std::string::npos ? 0 : relpath.rfind('/') + 1);
        // file_name is a view into relpath, so this check has to come before relpath is moved into
        // the list.
        if (!has_text_extension(file_name))
            return;
        walk.files.push_back({ std::move(relpath), entry.path, sources::epoch_seconds(entry.metadata.st_mtim),
            static_cast<uint64_t>(entry.metadata.st_size) });
    };
    // The root is kept apart from its subfolders because sync_folder gives up on the whole folder
    // for the one, and only holds back removals for the other.
    visitor.on_unreadable_folder = [&](const std::filesystem::path& folder, int) {
        if (folder == directory)
            walk.root_unreadable = true;
        else
            walk.unreadable_folders.push_back(relative_text(directory, folder));
    };
    sources::walk_tree(directory, visitor);
    return walk;
}

std::optional<std::string> folder_file_content(const std::filesystem::path& path)
{
    // O_NOFOLLOW makes the open fail if the last component is a symbolic link, even one put there
    // after the walk.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    std::string kept;
    uint64_t scalars = 0;
    bool more_than_kept = false;
    std::string carry;
    std::array<char, 64 * 1024> buffer {};
    for (;;) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        // The bytes held back from the last read go in front of the new ones, so a character split
        // between two reads is validated whole.
        std::string block = carry + std::string(buffer.data(), static_cast<size_t>(got));
        size_t tail = incomplete_tail(block);
        carry = block.substr(block.size() - tail);
        std::string_view whole = std::string_view(block).substr(0, block.size() - tail);
        if (!orr::is_valid_utf8(whole)) {
            ::close(fd);
            return std::nullopt;
        }
        // Once the head is full, the loop still reads on to the end: a bad byte anywhere in the
        // file refuses all of it.
        if (!more_than_kept) {
            std::string_view head = orr::take_scalars(whole, kept_scalars - scalars);
            kept.append(head);
            scalars += orr::count_scalars(head);
            // A head that fills up exactly at the end of a block does not count as cut; the next
            // block then takes 0 characters and sets the flag if it holds any text.
            more_than_kept = head.size() < whole.size();
        }
    }
    ::close(fd);
    // Bytes still carried at the end of the file belong to a character that was never finished, so
    // the file is not UTF-8.
    if (!carry.empty())
        return std::nullopt;
    std::string redacted = redact::redact_text(kept);
    if (!more_than_kept)
        return redact::truncate_chars(redacted, folder_content_cap);
    // The notice is added here even if redaction brought the head under the cap, because text past
    // the head was left out.
    return std::string(orr::take_scalars(redacted, folder_content_cap)) + std::string(redact::kClipNotice);
}

orr::Result<void> send_folder_batch(const PassContext& pass, std::string_view directory,
    const std::vector<FolderFileUpload>& files, const std::vector<std::string>& removed)
{
    std::string url = std::string(pass.base_url) + "/api/integrations/desktop/folder-files";
    HttpAnswer answer
        = TRY(pass.client.post_json(url, pass.token, folder_upload_body(pass.identity, directory, files, removed)));
    // Any other status becomes an error, which makes sync_folder return before it updates its
    // state.
    if (answer.is_success())
        return {};
    return orr::Error("folder upload returned " + status_text(answer.status) + ": " + answer_text(answer));
}

orr::Result<void> sync_folder(
    const PassContext& pass, const FolderSource& folder, FileStateMap& files, const CollectorEnvironment& environment)
{
    const std::filesystem::path root(folder.directory);
    FolderWalk walk = walk_folder(root);
    // Nothing can be said about a folder that could not be listed, least of all that its files are gone.
    if (walk.root_unreadable)
        return {};

    // Gathered before the cut to the newest files, so that a file beyond the limit still counts as
    // present and is not reported as removed.
    std::set<std::string> walked;
    for (const auto& file : walk.files)
        walked.insert(file.relpath);
    // Newest first, so the cut drops the oldest; files with equal times stay in walk order.
    std::stable_sort(walk.files.begin(), walk.files.end(),
        [](const WalkedFile& a, const WalkedFile& b) { return a.mtime > b.mtime; });
    if (walk.files.size() > files_considered_per_folder)
        walk.files.resize(files_considered_per_folder);

    auto under_unreadable = [&](const std::string& relpath) {
        for (const auto& folder_path : walk.unreadable_folders) {
            // The slash test keeps "workshop/a.md" from counting as part of the folder "work", and
            // the size test keeps its index inside the string.
            if (relpath.size() > folder_path.size() && relpath.starts_with(folder_path)
                && relpath[folder_path.size()] == '/')
                return true;
        }
        return false;
    };
    std::vector<std::string> removed;
    for (const auto& [relpath, state] : files) {
        if (!walked.contains(relpath) && !under_unreadable(relpath))
            removed.push_back(relpath);
    }

    const double now = environment.wall_seconds();
    // Points into walk.files, which must not be resized or reordered from here on.
    std::vector<const WalkedFile*> changed;
    for (const auto& file : walk.files) {
        // A file changed 5 seconds ago waits for a later pass, one changed 10 seconds ago goes
        // now. A time in the future gives a negative age and waits too.
        if (now - file.mtime < folder_quiet_seconds)
            continue;
        if (auto known = files.find(file.relpath); known != files.end() && known->second.size == file.size
            && std::abs(known->second.mtime - file.mtime) < mtime_tolerance_seconds)
            continue;
        changed.push_back(&file);
    }

    // Files are read one batch at a time, so at most one batch of texts is held in memory; a
    // file that cannot be read is passed over and the batch filled from the next ones.
    std::vector<const WalkedFile*> sent;
    size_t next = 0;
    // Carries on from `next` at each call, so 120 readable files go out as 50, 50 and 20. A file
    // that cannot be read does not enter `sent`; its old state stays, and a later pass tries it
    // again.
    auto next_batch = [&] {
        std::vector<FolderFileUpload> batch;
        while (batch.size() < folder_batch_size && next < changed.size()) {
            const WalkedFile& file = *changed[next++];
            if (auto content = folder_file_content(file.path)) {
                batch.push_back({ file.relpath, std::move(*content), file.mtime, file.size });
                sent.push_back(&file);
            }
        }
        return batch;
    };
    std::vector<FolderFileUpload> batch = next_batch();
    // The first request goes out even without files when there are removals to name; later ones
    // carry no removals.
    if (!batch.empty() || !removed.empty())
        TRY(send_folder_batch(pass, folder.directory, batch, removed));
    while (next < changed.size()) {
        batch = next_batch();
        // Happens when none of the remaining files could be read.
        if (batch.empty())
            break;
        TRY(send_folder_batch(pass, folder.directory, batch, {}));
    }

    for (const auto& relpath : removed)
        files.erase(relpath);
    // Records the time and size seen by the walk, not those at the time of reading, so a file
    // whose time or size changed in between differs at the next pass and is sent again.
    for (const WalkedFile* file : sent)
        files[file->relpath] = FileState { file->mtime, file->size };
    return {};
}

orr::Result<void> sync_folders(const PassContext& pass, KnownFolders& known, const std::vector<FolderSource>& folders,
    const CollectorEnvironment& environment)
{
    std::set<std::string> ids;
    for (const auto& folder : folders) {
        if (folder.id)
            ids.insert(*folder.id);
    }
    // Folders no longer listed leave the cache before any upload, so a failure further down cannot
    // keep them there.
    known.retain(ids);

    for (const auto& folder : folders) {
        MonotonicTime list_time;
        FileStateMap files;
        // A list from the service, even an empty one, wins over the cache and starts a new list
        // time.
        if (folder.files) {
            list_time = environment.monotonic_now();
            for (const auto& state : *folder.files)
                files[state.relpath] = FileState { state.source_mtime, state.source_size };
        } else if (!folder.id) {
            // Without a list or an id there is no state to compare with, and the folder is left
            // out.
            continue;
        } else if (auto entry = known.take(*folder.id)) {
            // Taking removed the entry, and a failing sync returns before keep. The folder then
            // stays out of the cache, and is passed over until a list arrives with its files.
            list_time = entry->list_time;
            files = std::move(entry->files);
        } else {
            continue;
        }

        // A missing directory skips the sync but still reaches keep, so its state is not lost.
        if (is_directory_following_links(folder.directory))
            TRY(sync_folder(pass, folder, files, environment));
        if (folder.id)
            known.keep(*folder.id, list_time, std::move(files));
    }
    return {};
}

} // namespace orrivale_sync::folders
