/*
 * Keeps capture files as strings in a map keyed by path, so callers can write, shrink, read and
 * remove images without a disk. File operations take the one mutex and log themselves before
 * looking at scripted failures or the map, so a failed call still appears in the log. The
 * test-side setters and getters take the same mutex but leave no entry.
 */
#include "platform/fake/capture_files_fake.h"

namespace orr::platform::fake {

// Takes no lock: callers already hold m_mutex, which is not recursive, so locking here would
// deadlock.
void FakeCaptureFiles::record(std::string call)
{
    m_calls.push_back(std::move(call));
}

Result<std::string> FakeCaptureFiles::new_path(std::string_view stem)
{
    std::lock_guard lock(m_mutex);
    record("new_path " + std::string(stem));
    // One counter serves all stems: "a" and then "b" give mem/a.1.png and mem/b.2.png. The path
    // does not exist until something is written to it.
    return "mem/" + std::string(stem) + "." + std::to_string(++m_next) + ".png";
}

Result<void> FakeCaptureFiles::write_png(const std::string& path, ImageRef image)
{
    std::lock_guard lock(m_mutex);
    record("write_png " + path);
    if (m_fail_writes)
        return Error("Permission denied (os error 13)");
    m_files[path]
        = m_written ? *m_written : "png " + std::to_string(image->width) + "x" + std::to_string(image->height);
    return {};
}

void FakeCaptureFiles::shrink(const std::string& full, uint32_t limit, const std::string& scaled)
{
    std::lock_guard lock(m_mutex);
    record("shrink " + full + " " + std::to_string(limit) + " " + scaled);
    auto source = m_files.find(full);
    // The caller gets no error here and learns of the absent file only through exists or read.
    if (m_skip_shrinking || source == m_files.end())
        return;
    // With limit 10, a source holding "png 40x30" becomes "shrunk 10 png 40x30".
    m_files[scaled] = "shrunk " + std::to_string(limit) + " " + source->second;
}

bool FakeCaptureFiles::exists(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    record("exists " + path);
    return m_files.contains(path);
}

Result<std::string> FakeCaptureFiles::read(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    record("read " + path);
    if (m_read_failure)
        return Error(*m_read_failure);
    auto found = m_files.find(path);
    if (found == m_files.end())
        return Error("No such file or directory (os error 2)");
    return found->second;
}

void FakeCaptureFiles::remove(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    record("remove " + path);
    m_files.erase(path);
}

void FakeCaptureFiles::fail_writes(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_fail_writes = fail;
}

void FakeCaptureFiles::skip_shrinking(bool skip)
{
    std::lock_guard lock(m_mutex);
    m_skip_shrinking = skip;
}

void FakeCaptureFiles::set_written_contents(std::optional<std::string> contents)
{
    std::lock_guard lock(m_mutex);
    m_written = std::move(contents);
}

void FakeCaptureFiles::fail_reads(std::optional<std::string> message)
{
    std::lock_guard lock(m_mutex);
    m_read_failure = std::move(message);
}

std::vector<std::string> FakeCaptureFiles::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::map<std::string, std::string> FakeCaptureFiles::files() const
{
    std::lock_guard lock(m_mutex);
    return m_files;
}

} // namespace orr::platform::fake
