/*
 * Keeps screenshots as PNG files in one private directory and can add a smaller copy of each. A
 * caller takes a name from new_path(), which also makes and checks the directory, and passes it to
 * write_png(). That keeps the picture in m_written too, so shrink() need not decode a file the
 * same object wrote. remove() drops both the file and the kept picture.
 */
#include "platform/linux/capture_files_posix.h"

#include "platform/api/process.h"
#include "platform/linux/image_shrink.h"
#include "platform/linux/png_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

namespace orr::platform::linux_backend {
namespace {

Error os_error(int number)
{
    return Error(os_error_text(number));
}

// Creates each missing folder of `path` with mode 0700 (those that exist are left as they are).
void make_parents(const std::string& path)
{
    // Starts at 1 to pass over the root slash: "/a/b/c" makes "/a" and "/a/b". Failures are
    // ignored because the caller's mkdir() of the last folder then fails and reports them.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
}

// write() may take fewer bytes than given, so this goes on from `done` until all are out. After an
// error, part of the data may be in the file; write_new_file() deletes it.
Result<void> write_all(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        done += static_cast<size_t>(written);
    }
    return {};
}

Result<std::string> read_whole_file(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return os_error(errno);
    std::string bytes;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved because close() may overwrite errno.
            int saved = errno;
            ::close(fd);
            return os_error(saved);
        }
        if (n == 0)
            break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

class PosixCaptureFiles final : public CaptureFiles {
public:
    explicit PosixCaptureFiles(std::string directory)
        : m_directory(std::move(directory))
    {
    }

    // Stem "shot" in process 4242 gives "shot.4242.1.png" on the first call; no file is created.
    // The process id keeps processes apart, the sequence keeps calls apart.
    Result<std::string> new_path(std::string_view stem) override
    {
        TRY(ensure_private_directory(m_directory));
        return m_directory + "/" + std::string(stem) + "." + std::to_string(::getpid()) + "."
            + std::to_string(m_sequence.fetch_add(1) + 1) + ".png";
    }

    Result<void> write_png(const std::string& path, ImageRef image) override
    {
        if (!image)
            return Error("no picture to write");
        std::string bytes = TRY(encode_png(*image));
        TRY(write_new_file(path, bytes));
        // Remembered only after the file is written, so a failed write leaves no entry. The
        // picture stays in memory until remove().
        std::lock_guard lock(m_mutex);
        m_written[path] = std::move(image);
        return {};
    }

    // Reports no failure: the caller can only see whether `scaled` exists. Nothing is written
    // either when the picture already fits.
    void shrink(const std::string& full, uint32_t limit, const std::string& scaled) override
    {
        ImageRef image = written_picture(full);
        if (!image) {
            auto bytes = read_whole_file(full);
            if (bytes.is_error())
                return;
            auto decoded = decode_png(bytes.value());
            if (decoded.is_error())
                return;
            image = std::make_shared<const Image>(decoded.release_value());
        }
        PixelSize size { image->width, image->height };
        PixelSize fitted = fitted_size(size, limit);
        if (fitted == size)
            return;
        auto encoded = encode_png(shrink_image(*image, fitted));
        if (encoded.is_ok())
            (void)write_new_file(scaled, encoded.value());
    }

    bool exists(const std::string& path) override
    {
        struct stat info { };
        return ::lstat(path.c_str(), &info) == 0;
    }

    Result<std::string> read(const std::string& path) override { return read_whole_file(path); }

    void remove(const std::string& path) override
    {
        ::unlink(path.c_str());
        std::lock_guard lock(m_mutex);
        m_written.erase(path);
    }

private:
    // The picture this object wrote to `path`, while the file is there: the directory is ours
    // alone and every name is used once, so the file still holds exactly this picture.
    ImageRef written_picture(const std::string& path)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_written.find(path);
        return found == m_written.end() ? nullptr : found->second;
    }

    std::string m_directory;
    std::mutex m_mutex;
    std::map<std::string, ImageRef> m_written;
    std::atomic<uint64_t> m_sequence { 0 };
};

} // namespace

// The private directory, made if missing; refused when it is a link, not a directory or not
// ours. A looser mode on our own directory is tightened to 0700.
Result<void> ensure_private_directory(const std::string& directory)
{
    // An empty path is what private_capture_directory() gives when the environment names no place;
    // that case ends here.
    if (directory.empty() || directory.front() != '/')
        return Error("no private directory");
    // ENOENT means a parent is missing. EEXIST passes even for a file or a link, because the
    // open() below refuses those.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        if (errno != ENOENT)
            return os_error(errno);
        make_parents(directory);
        if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
            return os_error(errno);
    }
    // Owner and mode are checked and changed through this descriptor, so they concern the very
    // directory that was opened, even if the path is replaced meanwhile.
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return os_error(errno);
    struct stat info { };
    bool ok = ::fstat(fd, &info) == 0;
    int saved = errno;
    if (ok && info.st_uid != ::geteuid()) {
        ::close(fd);
        return Error("the private directory " + directory + " belongs to another user");
    }
    // 077 covers the group and other bits: 0755 leaves 055 and is tightened, 0700 leaves 0.
    if (ok && (info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        ok = false, saved = errno;
    ::close(fd);
    if (!ok)
        return os_error(saved);
    return {};
}

// Creates `path` exclusively (never through a link, never over an existing file), mode 0600.
Result<void> write_new_file(const std::string& path, const std::string& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return os_error(errno);
    auto written = write_all(fd, bytes);
    // close() can report a delayed write error, so its failure counts as a failed write.
    if (written.is_ok() && ::close(fd) != 0)
        written = os_error(errno);
    else if (written.is_error())
        ::close(fd);
    // O_EXCL means this call created the file, so no older file is deleted here.
    if (written.is_error())
        ::unlink(path.c_str());
    return written;
}

// Takes the first variable that holds an absolute path: XDG_RUNTIME_DIR=/run/user/1000 gives
// /run/user/1000/orrivale. Relative values are passed over; with none left the result is empty.
std::string private_capture_directory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/orrivale";
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache) + "/com.orrivale.app/private";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/com.orrivale.app/private";
    return {};
}

std::unique_ptr<CaptureFiles> make_capture_files(std::string directory)
{
    return std::make_unique<PosixCaptureFiles>(std::move(directory));
}

} // namespace orr::platform::linux_backend
