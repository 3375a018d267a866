// Runs the real asset-pack tool on web roots built in the test's scratch folder.
#include "test_scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct PackRun {
    int status;
    std::string output;
};

PackRun pack(const fs::path& work, const fs::path& root)
{
    fs::path log = work / "pack.log";
    std::string command = std::string("'") + ORR_ASSET_PACK + "' --root '" + root.string() + "' --out-dir '"
        + (work / "out").string() + "' --name t --symbol test_assets --cache '" + (work / "cache").string() + "' > '"
        + log.string() + "' 2>&1";
    int status = std::system(command.c_str());
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(log) };
}

size_t count_files(const fs::path& dir)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir))
        ++count;
    return count;
}

} // namespace

TEST(AssetPack, PacksDotFoldersAndNestedFiles)
{
    fs::path work = orr::testing::fresh_scratch("dot-folders");
    fs::path root = work / "root";
    write(root / "index.html", "<html>");
    write(root / ".well-known/apple-app-site-association", "{}");
    write(root / "assets/deep/a-1.js", "export {}");

    PackRun run = pack(work, root);
    ASSERT_EQ(run.status, 0) << run.output;
    std::string index = read(work / "out/t_index.cpp");
    for (std::string_view key :
        { "\"/index.html\"", "\"/.well-known/apple-app-site-association\"", "\"/assets/deep/a-1.js\"" })
        EXPECT_NE(index.find(key), std::string::npos) << key;
    EXPECT_NE(index.find("const orr::context::AssetTable& test_assets()"), std::string::npos);
}

TEST(AssetPack, RefusesSymbolicLinksAndMissingRoots)
{
    fs::path work = orr::testing::fresh_scratch("refusals");
    fs::path root = work / "root";
    write(root / "index.html", "<html>");
    write(work / "outside/secret.txt", "not part of the build");
    fs::create_symlink(work / "outside/secret.txt", root / "linked.txt");

    PackRun linked = pack(work, root);
    EXPECT_NE(linked.status, 0);
    EXPECT_NE(linked.output.find("symbolic links are not packed: /linked.txt"), std::string::npos) << linked.output;

    fs::remove(root / "linked.txt");
    fs::create_directory_symlink(work / "outside", root / "linked-dir");
    PackRun linked_dir = pack(work, root);
    EXPECT_NE(linked_dir.status, 0);
    EXPECT_NE(linked_dir.output.find("symbolic links are not packed: /linked-dir"), std::string::npos)
        << linked_dir.output;

    PackRun missing = pack(work, work / "no-such-dist");
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.output.find("build the web interface first"), std::string::npos) << missing.output;
}

TEST(AssetPack, RebuildsOnlyWhatChanged)
{
    fs::path work = orr::testing::fresh_scratch("incremental");
    fs::path root = work / "root";
    write(root / "index.html", "<html>one</html>");
    write(root / "assets/a.js", "export const a = 1;");
    write(root / "b.png", "not really a png");

    ASSERT_EQ(pack(work, root).status, 0);
    fs::path blob = work / "out/t.bin";
    fs::path index = work / "out/t_index.cpp";
    auto blob_time = fs::last_write_time(blob);
    auto index_time = fs::last_write_time(index);
    std::string first_blob = read(blob);
    EXPECT_EQ(count_files(work / "cache"), 3u);

    // An unchanged root leaves both outputs untouched, so nothing downstream rebuilds.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(pack(work, root).status, 0);
    EXPECT_EQ(fs::last_write_time(blob), blob_time);
    EXPECT_EQ(fs::last_write_time(index), index_time);

    // A changed file replaces its stream; the stale one leaves the cache.
    write(root / "index.html", "<html>two, a little longer</html>");
    ASSERT_EQ(pack(work, root).status, 0);
    EXPECT_NE(read(blob), first_blob);
    EXPECT_EQ(count_files(work / "cache"), 3u);

    // A removed file leaves the index.
    fs::remove(root / "b.png");
    ASSERT_EQ(pack(work, root).status, 0);
    EXPECT_EQ(read(index).find("\"/b.png\""), std::string::npos);
    EXPECT_EQ(count_files(work / "cache"), 2u);
}

TEST(AssetPack, EscapesKeysThatAreNotPlainAscii)
{
    fs::path work = orr::testing::fresh_scratch("escapes");
    fs::path root = work / "root";
    write(root / "index.html", "<html>");
    write(root / "say \"hi\"\\caf\xc3\xa9.txt", "x");

    PackRun run = pack(work, root);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(read(work / "out/t_index.cpp").find("\"/say \\042hi\\042\\134caf\\303\\251.txt\""), std::string::npos);
}
