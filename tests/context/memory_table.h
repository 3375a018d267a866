// An asset table assembled in memory, for cases the fixture web root cannot show (a corrupt
// stream, a wrong recorded size, a table without index.html).
#pragma once

#include <algorithm>
#include <brotli/encode.h>
#include <deque>
#include <string>
#include <vector>

#include "context/asset_table.h"
#include "context/mime.h"

namespace orr::context::testing {

inline std::string brotli(std::string_view raw)
{
    std::string out(BrotliEncoderMaxCompressedSize(raw.size()), '\0');
    size_t size = out.size();
    BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, raw.size(), reinterpret_cast<const uint8_t*>(raw.data()), &size,
        reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

class MemoryTable {
public:
    // Adds a file compressed as the pack tool would.
    MemoryTable& add(std::string key, std::string_view raw)
    {
        return add_stream(std::move(key), brotli(raw), raw.size());
    }

    // Adds a stream as given, with the size the index records for it.
    MemoryTable& add_stream(std::string key, std::string stream, uint64_t raw_len)
    {
        m_keys.push_back(std::move(key));
        m_entries.push_back({ m_keys.back(), m_blob.size(), stream.size(), raw_len, mime_for_key(m_keys.back()) });
        m_blob += stream;
        return *this;
    }

    AssetTable table()
    {
        std::sort(
            m_entries.begin(), m_entries.end(), [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; });
        return AssetTable(m_entries, std::span(reinterpret_cast<const uint8_t*>(m_blob.data()), m_blob.size()), {});
    }

private:
    std::deque<std::string> m_keys;
    std::vector<AssetEntry> m_entries;
    std::string m_blob;
};

} // namespace orr::context::testing
