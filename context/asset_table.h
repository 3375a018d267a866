// The embedded web interface: every file of a built web root, keyed by URL path.
//
// Each entry is one raw Brotli stream (no container, no size prefix) inside a read-only blob that
// the linker embeds; the index beside it is sorted by key, so a lookup is a binary search. The
// table also lists the content-security hash of every script ("'sha256-<base64>'" of the
// decompressed bytes) and an always-empty map of per-page inline-script hashes; no CSP is sent, so
// neither list is consulted at run time.
//
// Tables are produced by the asset-pack build tool (see cmake/EmbedAssets.cmake) or, in tests,
// assembled in memory. A table only views memory it does not own and never changes, so it may be
// read from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orr::context {

struct AssetEntry {
    std::string_view key; // URL path with its leading "/", as the build named the file
    uint64_t offset; // start of the Brotli stream in the blob
    uint64_t compressed_len; // length of the stream
    uint64_t raw_len; // length of the file before compression
    std::string_view mime; // content type from the key's extension
};

struct PageScriptHashes {
    std::string_view page;
    std::span<const std::string_view> hashes;
};

class AssetTable {
public:
    AssetTable() = default;
    // `entries` must be sorted by key (byte order) without duplicates.
    AssetTable(std::span<const AssetEntry> entries, std::span<const uint8_t> blob,
        std::span<const std::string_view> script_hashes, std::span<const PageScriptHashes> page_hashes = {})
        : m_entries(entries)
        , m_blob(blob)
        , m_script_hashes(script_hashes)
        , m_page_hashes(page_hashes)
    {
    }

    // The entry with exactly this key ("/index.html"), or null.
    const AssetEntry* find(std::string_view key) const;

    // The compressed bytes of an entry; empty when the entry points outside the blob, which the
    // resolver then treats like a stream that does not decode.
    std::span<const uint8_t> compressed_bytes(const AssetEntry&) const;

    std::span<const AssetEntry> entries() const { return m_entries; }
    std::span<const uint8_t> blob() const { return m_blob; }
    std::span<const std::string_view> script_hashes() const { return m_script_hashes; }
    std::span<const PageScriptHashes> page_hashes() const { return m_page_hashes; }

private:
    std::span<const AssetEntry> m_entries;
    std::span<const uint8_t> m_blob;
    std::span<const std::string_view> m_script_hashes;
    std::span<const PageScriptHashes> m_page_hashes;
};

} // namespace orr::context
