/*
 * Replaces a file through a temporary neighbour. A system call that fails between opening the
 * temporary and the rename removes it again and leaves the target alone. The temporary's name is
 * fixed, so two calls for one target must not overlap.
 */
#include "orrivale-sync/io/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orrivale_sync {

namespace {
orr::Error system_error(int error_number)
{
    return orr::Error(std::strerror(error_number));
}
} // namespace

orr::Result<void> replace_file_contents(
    const std::filesystem::path& target, std::string_view bytes, const BeforeRenameHook& before_rename)
{
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    // O_TRUNC lets a temporary left behind by a crash be used again.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return system_error(errno);
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, since close and unlink may overwrite errno.
            int saved = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return system_error(saved);
        }
        // write may take only part of the bytes; the rest goes in the next round.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    if (::fsync(fd) != 0) {
        int saved = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return system_error(saved);
    }
    if (::close(fd) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        return system_error(saved);
    }
    if (before_rename) {
        auto hooked = before_rename(temporary);
        // The temporary stays in place here, as it would after a crash.
        if (hooked.is_error())
            return hooked;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        return system_error(saved);
    }
    std::filesystem::path folder = target.parent_path();
    // A bare file name has no parent path.
    if (folder.empty())
        folder = ".";
    int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        // Best effort: some file systems refuse fsync on a folder, and the data is already safe.
        (void)::fsync(dir_fd);
        ::close(dir_fd);
    }
    return {};
}

} // namespace orrivale_sync
