// Reading a transcript in windows: lossy decoding across read edges, the size bound, the scan,
// and the chunks with their prefix digests, from memory and from a file.
#include "core/encoding.h"
#include "core/unicode.h"
#include "orrivale-sync/io/trace_text.h"
#include "orrivale-sync/pass/chunking.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace orrivale_sync;
namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Bytes that mix text with every kind of ill-formed sequence: truncated and overlong forms,
// surrogates, stray continuation bytes, bytes that never lead.
std::string mixed_bytes(std::mt19937& rng, size_t size)
{
    static const std::vector<std::string> pieces = { "a", "line\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\x80", "\xBF\xBF", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
        "\xF4\x90\x80\x80", "\xFF", "\xF5", "\xE0\xA0", "\xF0\x90" };
    std::string out;
    while (out.size() < size)
        out += pieces[rng() % pieces.size()];
    return out;
}

} // namespace

// Decoding stops only where the decoder's units meet: the two sides decoded apart give what
// the whole gives, whatever the split.
TEST(TraceText, LossyBoundaryNeverSplitsAUnit)
{
    std::mt19937 rng(21);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = mixed_bytes(rng, 1 + rng() % 24);
        const std::string whole = orr::decode_lossy(bytes);
        for (size_t split = 0; split <= bytes.size(); ++split) {
            size_t boundary = lossy_utf8_boundary(std::string_view(bytes).substr(0, split));
            ASSERT_LE(boundary, split);
            ASSERT_LE(split - boundary, 3u);
            std::string_view view(bytes);
            ASSERT_EQ(orr::decode_lossy(view.substr(0, boundary)) + orr::decode_lossy(view.substr(boundary)), whole)
                << "split at " << split << " of " << orr::base64_encode(bytes);
        }
    }
}

TEST(TraceText, FileReadInWindowsEqualsTheWholeFileDecoded)
{
    fs::path dir = orr::sync_test::scratch_dir();
    std::mt19937 rng(2121);
    // Over several read blocks, shifted so that each kind of sequence falls across their edges.
    const std::string mixed = mixed_bytes(rng, (3 << 20) + 12345);
    std::string bytes, decoded;
    for (size_t shift = 0; shift < 8; ++shift) {
        SCOPED_TRACE(shift);
        bytes = std::string(shift, 'x') + mixed;
        write_file(dir / "t.jsonl", bytes);
        decoded = orr::decode_lossy(bytes);
        ASSERT_TRUE(read_all(TraceText::file(dir / "t.jsonl", "t.jsonl")).value() == decoded);
    }
    ASSERT_NE(decoded.size(), bytes.size());

    TraceText file = TraceText::file(dir / "t.jsonl", "t.jsonl");
    // Reads of odd sizes hand out the same text.
    auto reader = file.open().release_value();
    std::string pieces;
    while (reader.read(pieces, 1 + rng() % 70000).value() != 0) { }
    EXPECT_TRUE(pieces == decoded);
    EXPECT_EQ(reader.position(), decoded.size());

    TraceScan scan = scan_trace(file, 1000).value();
    EXPECT_EQ(scan.size, decoded.size());
    EXPECT_EQ(scan.digest, orr::sha256_hex(decoded));
    ASSERT_TRUE(scan.prefix);
    EXPECT_EQ(scan.prefix->digest, orr::sha256_hex(std::string_view(decoded).substr(0, 1000)));
    EXPECT_EQ(scan.prefix->ends_a_line, decoded[999] == '\n');
}

TEST(TraceText, ScanOfPrefixes)
{
    const std::string text = "one\ntwo\nthree";
    struct Case {
        uint64_t prefix;
        bool present;
        bool ends_a_line;
    } cases[] = { { 0, true, true }, { 3, true, false }, { 4, true, true }, { 8, true, true }, { 13, true, false },
        { 14, false, false } };
    for (const auto& c : cases) {
        for (ScanDigest digest : { ScanDigest::Whole, ScanDigest::SizeOnly }) {
            SCOPED_TRACE(std::to_string(c.prefix) + (digest == ScanDigest::Whole ? " whole" : " size only"));
            TraceScan scan = scan_trace(TraceText(text), c.prefix, digest).value();
            EXPECT_EQ(scan.size, text.size());
            EXPECT_EQ(scan.digest, digest == ScanDigest::Whole ? orr::sha256_hex(text) : "");
            ASSERT_EQ(scan.prefix.has_value(), c.present);
            if (c.present) {
                EXPECT_EQ(scan.prefix->digest, orr::sha256_hex(std::string_view(text).substr(0, c.prefix)));
                EXPECT_EQ(scan.prefix->ends_a_line, c.ends_a_line);
            }
        }
    }
    EXPECT_FALSE(scan_trace(TraceText(text)).value().prefix);
}

// A file read to the size its scan found: growth after the scan is left out, a file that is
// now shorter (or gone) is an error that names it.
TEST(TraceText, BoundedFile)
{
    fs::path dir = orr::sync_test::scratch_dir();
    write_file(dir / "t.jsonl", "a\nb\n");
    TraceText file = TraceText::file(dir / "t.jsonl", "key.jsonl");
    TraceText bounded = file.bounded(scan_trace(file).value().size);
    write_file(dir / "t.jsonl", "a\nb\nc\n");
    EXPECT_EQ(read_all(bounded).value(), "a\nb\n");

    write_file(dir / "t.jsonl", "a\n");
    auto shorter = read_all(bounded);
    ASSERT_TRUE(shorter.is_error());
    EXPECT_EQ(shorter.error().chain(), "could not read key.jsonl: the file ended at byte 2 of 4");

    fs::remove(dir / "t.jsonl");
    auto gone = read_all(bounded);
    ASSERT_TRUE(gone.is_error());
    EXPECT_EQ(gone.error().chain(), "could not read key.jsonl: No such file or directory");
}

// The chunk reader cuts where chunk_ends cuts and gives each chunk the digest of the text
// through its end, from any start, with chunks smaller and larger than a read block.
TEST(ChunkReader, CutsAndDigestsAgreeWithTheWholeText)
{
    fs::path dir = orr::sync_test::scratch_dir();
    std::mt19937 rng(2122);
    std::string text;
    while (text.size() < (5 << 20)) {
        // Mostly short lines, now and then one longer than a read block.
        size_t length = rng() % 50 == 0 ? (1 << 20) + rng() % (2 << 20) : rng() % 3000;
        text += std::string(length, static_cast<char>('a' + rng() % 26)) + "\n";
    }
    text += "tail without a line feed";
    write_file(dir / "t.jsonl", text);

    for (uint64_t max : { uint64_t { 4096 }, uint64_t { 300'000 }, chunk_window_bytes }) {
        for (uint64_t start : { uint64_t { 0 }, static_cast<uint64_t>(text.find('\n', text.size() / 3) + 1) }) {
            SCOPED_TRACE(std::to_string(max) + " from " + std::to_string(start));
            std::vector<uint64_t> expected = chunk_ends(text, start, max);
            for (const TraceText& source :
                { TraceText(text), TraceText::file(dir / "t.jsonl", "t").bounded(text.size()) }) {
                auto chunks = ChunkReader::open(source, start).release_value();
                EXPECT_TRUE(chunks.start_ends_a_line());
                EXPECT_EQ(chunks.start_fingerprint(), orr::sha256_hex(std::string_view(text).substr(0, start)));
                std::vector<uint64_t> ends;
                uint64_t from = start;
                do {
                    ChunkReader::Chunk chunk = chunks.next(max).release_value();
                    ASSERT_EQ(chunk.text, std::string_view(text).substr(from, chunk.end - from));
                    ASSERT_EQ(chunk.fingerprint, orr::sha256_hex(std::string_view(text).substr(0, chunk.end)));
                    ends.push_back(chunk.end);
                    from = chunk.end;
                } while (!chunks.at_end());
                EXPECT_EQ(ends, expected);
            }
        }
    }
    EXPECT_FALSE(ChunkReader::open(TraceText(text), 3).value().start_ends_a_line());
    EXPECT_TRUE(ChunkReader::open(TraceText(text), text.size() + 1).is_error());
    EXPECT_TRUE(ChunkReader::open(TraceText::file(dir / "t.jsonl", "t"), 0).is_error()) << "a file needs its size";
}

// An upload that goes on from the scan's hash of its base reads the base without hashing it
// again: its fingerprints are the scanned base's hash carried on over the chunks.
TEST(ChunkReader, GoesOnFromTheScansHashOfTheBase)
{
    const std::string base = "first line\nsecond line\n";
    const std::string text = base + "third line\nfourth line\n";
    TraceScan scan = scan_trace(TraceText(text), base.size(), ScanDigest::SizeOnly).value();
    ASSERT_TRUE(scan.prefix);
    auto chunks = ChunkReader::open(TraceText(text), base.size(), &scan.prefix->hash).release_value();
    EXPECT_TRUE(chunks.start_ends_a_line());
    EXPECT_EQ(chunks.start_fingerprint(), orr::sha256_hex(base));
    ChunkReader::Chunk chunk = chunks.next(12).release_value();
    EXPECT_EQ(chunk.text, "third line\n");
    EXPECT_EQ(chunk.fingerprint, orr::sha256_hex(base + "third line\n"));

    // The hash handed over is the one used: the base's bytes are not hashed a second time.
    const std::string other = "other lines\nof a size\n\n";
    ASSERT_EQ(other.size(), base.size());
    orr::Sha256 other_hash;
    other_hash.update(other);
    auto taken = ChunkReader::open(TraceText(text), base.size(), &other_hash).release_value();
    EXPECT_EQ(taken.next().release_value().fingerprint, orr::sha256_hex(other + "third line\nfourth line\n"));
}
