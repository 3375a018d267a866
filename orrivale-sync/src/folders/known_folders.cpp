/*
 * Moves folder state in and out of one map under a mutex. A sync takes an entry out, works on it
 * without the lock, and puts it back with keep, which replaces what is there; in between, fresh
 * does not name the folder.
 */
#include "orrivale-sync/folders/known_folders.h"

namespace orrivale_sync::folders {

void KnownFolders::keep(const std::string& id, MonotonicTime list_time, FileStateMap files)
{
    std::lock_guard lock(m_mutex);
    m_entries[id] = KnownFolder { list_time, std::move(files) };
}

std::optional<KnownFolder> KnownFolders::take(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(id);
    if (found == m_entries.end())
        return std::nullopt;
    KnownFolder entry = std::move(found->second);
    m_entries.erase(found);
    return entry;
}

std::vector<std::string> KnownFolders::fresh(MonotonicTime now) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> ids;
    for (const auto& [id, entry] : m_entries) {
        // A list time after `now` counts as no time passed. The cast drops fractions, so 599.9
        // seconds is still fresh.
        auto elapsed = now > entry.list_time ? std::chrono::duration_cast<std::chrono::seconds>(now - entry.list_time)
                                             : std::chrono::seconds(0);
        if (elapsed < folder_freshness)
            ids.push_back(id);
    }
    return ids;
}

void KnownFolders::retain(const std::set<std::string>& ids)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](const auto& entry) { return !ids.contains(entry.first); });
}

} // namespace orrivale_sync::folders
