// A transcript's text as the collector reads it: in windows, never whole.
//
// A file is decoded as lossy UTF-8 while it is read: every ill-formed subpart becomes one U+FFFD
// exactly as decode_lossy does with the whole file, also where a sequence is split between two
// reads. A text already in memory (a rendered OpenCode session, a candidate's own content) is read
// the same way. Offsets and sizes are those of the decoded text.
//
// A text can be bounded to the size a scan found: its readers stop there (a transcript that grows
// while it is uploaded is taken as it was), and a file that now ends sooner is a read error. Each
// reader opens the file anew, so a resume at any offset reads the file again from the start.
//
// Readers are used on one thread; the text itself is an immutable description.
#pragma once

#include "core/encoding.h"
#include "core/result.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orrivale_sync {

class TraceText {
public:
    // A text in memory, bounded to its size; it must outlive this object and its readers.
    TraceText(std::string_view text)
        : m_memory(text)
        , m_bound(text.size())
    {
    }
    // The file at `path`, named `key` in errors ("could not read {key}").
    static TraceText file(std::filesystem::path path, std::string key);

    // The same text, read no further than `size` bytes.
    TraceText bounded(uint64_t size) const;
    // The size readers stop at; none for a file read to its end.
    std::optional<uint64_t> bound() const { return m_bound; }

    class Reader {
    public:
        Reader(Reader&&) noexcept = default;
        Reader& operator=(Reader&&) noexcept = default;

        // The next up to `max` bytes of the text, valid until the next call; empty only at the
        // end of the text. Well-formed blocks of the file are handed out as read, not copied.
        orr::Result<std::string_view> next(size_t max);
        // Appends up to `max` bytes of the text to `out`; 0 only at the end of the text.
        orr::Result<size_t> read(std::string& out, size_t max);
        // Bytes of the text handed out so far.
        uint64_t position() const { return m_position; }
        // A text in memory: what next() has not handed out yet, to look at without a copy. None
        // for a file.
        std::optional<std::string_view> unread_memory() const
        {
            if (m_file.fd >= 0)
                return std::nullopt;
            return m_memory.substr(static_cast<size_t>(std::min<uint64_t>(m_position, m_memory.size())));
        }

    private:
        friend class TraceText;
        Reader() = default;
        orr::Error failure(int error) const;
        orr::Result<void> fill();

        // The open file; closed with the reader.
        struct File {
            int fd = -1;
            File() = default;
            File(File&& other) noexcept
                : fd(std::exchange(other.fd, -1))
            {
            }
            File& operator=(File&& other) noexcept;
            ~File();
        };

        std::string_view m_memory;
        std::string m_key;
        File m_file;
        bool m_at_end = false;
        std::optional<uint64_t> m_bound;
        uint64_t m_position = 0;
        // Bytes read, the first m_raw_size of m_raw (which keeps its room from read to read):
        // those handed out or decoded, then a split sequence.
        std::string m_raw;
        size_t m_raw_size = 0;
        size_t m_raw_used = 0; // how many of them are handed out or decoded
        std::string m_decoded; // the decoded form of an ill-formed block
        // The text not handed out yet: m_raw or m_decoded from m_ready_at to m_ready_end.
        bool m_ready_decoded = false;
        size_t m_ready_at = 0;
        size_t m_ready_end = 0;
    };

    // A reader from byte 0.
    orr::Result<Reader> open() const;

private:
    TraceText() = default;

    std::string_view m_memory;
    std::optional<std::filesystem::path> m_path;
    std::string m_key;
    std::optional<uint64_t> m_bound;
};

// One streaming read of a whole text: its size and, when asked, its digest and the digest of one
// prefix (an append base to check) and whether that prefix ends a line.
struct TraceScan {
    uint64_t size = 0;
    std::string digest; // empty when not asked for
    struct Prefix {
        std::string digest;
        bool ends_a_line = false; // empty, or its last byte is a line feed
        orr::Sha256 hash; // the hash through the prefix, which an upload from there goes on with
    };
    std::optional<Prefix> prefix; // none when the text is shorter than the prefix
};
enum class ScanDigest { Whole, SizeOnly };
orr::Result<TraceScan> scan_trace(
    const TraceText& text, std::optional<uint64_t> prefix = std::nullopt, ScanDigest digest = ScanDigest::Whole);

// The whole text in one string (for tests and small in-memory sources).
orr::Result<std::string> read_all(const TraceText& text);

// Where a sequence of the decoder's ends in `bytes`: the length of the longest prefix after which
// decoding can stop without splitting an ill-formed subpart or a character. The rest (at most
// three bytes) waits for the bytes that follow.
size_t lossy_utf8_boundary(std::string_view bytes);

} // namespace orrivale_sync
