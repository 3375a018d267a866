// asset-pack: packs a built web root into an embeddable asset table.
//
//   asset-pack --root <web root> --out-dir <dir> --name <c identifier> --symbol <function>
//              --cache <dir> [--jobs <n>]
//
// Writes <out-dir>/<name>.bin (the Brotli streams, embedded with .incbin) and
// <out-dir>/<name>_index.cpp (the sorted index, the script hashes and the accessor). Run by the
// build through orr_embed_assets (cmake/EmbedAssets.cmake) on every build; the cache and the
// unchanged-output check keep a no-change run cheap.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "compress.h"
#include "emit.h"
#include "web_root.h"

namespace fs = std::filesystem;
using namespace orr;
using namespace orr::asset_pack;

namespace {

// Turns the command line into settings, lists the web root, compresses its files on several
// threads, writes the table and then clears stale streams from the cache. Each stage runs only if
// the one before it succeeded; the first error travels up to the entry point, which prints it and
// exits with 1. List order is kept from the directory listing through compression to the table
// writer, which needs its input sorted by key. Pruning comes last because the writer reads the
// cached streams.
struct Options {
    fs::path root;
    fs::path out_dir;
    fs::path cache_dir;
    TableNames names;
    unsigned jobs = 0;
};

// Arguments are consumed in pairs, so a flag in last place is reported as missing its value before
// its name is even checked. A repeated flag keeps its last value.
Result<Options> parse_options(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (i + 1 >= argc)
            return Error("missing value for " + std::string(flag));
        std::string value = argv[++i];
        if (flag == "--root")
            options.root = value;
        else if (flag == "--out-dir")
            options.out_dir = value;
        else if (flag == "--cache")
            options.cache_dir = value;
        else if (flag == "--name")
            options.names.id = value;
        else if (flag == "--symbol")
            options.names.symbol = value;
        else if (flag == "--jobs")
            options.jobs = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        else
            return Error("unknown option " + std::string(flag));
    }
    if (options.root.empty() || options.out_dir.empty() || options.cache_dir.empty() || options.names.id.empty()
        || options.names.symbol.empty())
        return Error("usage: asset-pack --root DIR --out-dir DIR --name ID --symbol FUNCTION --cache DIR [--jobs N]");
    // Zero jobs, given or by default, means one per hardware thread. The lower bound of 1 matters
    // because hardware_concurrency() may return 0 when the count is unknown.
    if (options.jobs == 0)
        options.jobs = std::max(1u, std::thread::hardware_concurrency());
    return options;
}

Result<std::vector<PackedFile>> pack_all(const std::vector<SourceFile>& sources, const Options& options)
{
    // One slot per source, sized up front: each worker writes only the slots it claimed, so
    // results need no lock and keep the order of the sources whichever thread finishes first.
    std::vector<std::optional<PackedFile>> packed(sources.size());
    std::atomic<size_t> next { 0 };
    std::atomic<bool> failed { false };
    std::mutex error_mutex;
    std::optional<Error> first_error;

    auto work = [&] {
        while (!failed) {
            // The atomic increment hands each index to exactly one worker. Claims past the end are
            // harmless and simply end that worker.
            size_t index = next++;
            if (index >= sources.size())
                return;
            auto result = pack_file(sources[index], options.cache_dir);
            if (result.is_error()) {
                std::lock_guard lock(error_mutex);
                // Several workers can fail at about the same time; the first to take the lock
                // supplies the reported error. The others finish the file they hold and then stop
                // at the loop condition.
                if (!first_error)
                    first_error = result.release_error();
                failed = true;
                return;
            }
            packed[index] = result.release_value();
        }
    };
    std::vector<std::thread> workers;
    // No more threads than files: 8 jobs with 3 files start 3 threads, and an empty list starts
    // one that returns at once.
    unsigned count = static_cast<unsigned>(std::min<size_t>(options.jobs, std::max<size_t>(1, sources.size())));
    for (unsigned i = 0; i < count; ++i)
        workers.emplace_back(work);
    for (auto& worker : workers)
        worker.join();
    if (first_error)
        return *first_error;

    // Without an error every index was claimed and filled before the joins returned, so each
    // optional holds a value here.
    std::vector<PackedFile> files;
    files.reserve(packed.size());
    for (auto& file : packed)
        files.push_back(std::move(*file));
    return files;
}

// Streams no file of this table uses any more; the cache directory belongs to one table.
void prune_cache(const fs::path& cache_dir, const std::vector<PackedFile>& files)
{
    std::vector<fs::path> used;
    for (const auto& file : files)
        used.push_back(file.stream_path.filename());
    // Sorted for the binary search below. Any entry whose name is not in this list is removed, so
    // nothing else may be kept in the cache directory.
    std::sort(used.begin(), used.end());
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(cache_dir, error)) {
        if (!std::binary_search(used.begin(), used.end(), entry.path().filename()))
            fs::remove(entry.path(), error);
    }
}

Result<void> run(int argc, char** argv)
{
    Options options = TRY(parse_options(argc, argv));
    std::vector<SourceFile> sources = TRY(list_web_root(options.root));
    std::error_code error;
    fs::create_directories(options.cache_dir, error);
    if (error)
        return Error("cannot create " + options.cache_dir.string() + ": " + error.message());
    std::vector<PackedFile> files = TRY(pack_all(sources, options));
    TRY(write_table(files, options.names, options.out_dir));
    prune_cache(options.cache_dir, files);
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    auto result = run(argc, argv);
    if (result.is_error()) {
        std::fprintf(stderr, "asset-pack: %s\n", result.error().chain().c_str());
        return 1;
    }
    return 0;
}
