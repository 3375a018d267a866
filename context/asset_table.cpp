#include "context/asset_table.h"

#include <algorithm>

namespace orr::context {

const AssetEntry* AssetTable::find(std::string_view key) const
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
        [](const AssetEntry& entry, std::string_view wanted) { return entry.key < wanted; });
    if (it == m_entries.end() || it->key != key)
        return nullptr;
    return &*it;
}

std::span<const uint8_t> AssetTable::compressed_bytes(const AssetEntry& entry) const
{
    if (entry.offset > m_blob.size() || entry.compressed_len > m_blob.size() - entry.offset)
        return {};
    return m_blob.subspan(entry.offset, entry.compressed_len);
}

} // namespace orr::context
