// Fixture trees for the source tests, built at run time under the test's scratch folder (never
// under /tmp: discovery leaves out every working directory there).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace sources_test {

namespace fs = std::filesystem;

// A fresh, empty folder for one test, made absolute and canonical.
inline fs::path scratch(const std::string& name)
{
    const char* root = std::getenv("ORR_TEST_SCRATCH");
    fs::path base = root ? fs::path(root) : fs::current_path() / "test-scratch";
    fs::path dir = base / name;
    std::error_code ignored;
    // Undo permissions a previous run left closed, so it can be removed.
    if (fs::exists(dir)) {
        for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    return fs::canonical(dir);
}

inline void set_mtime(const fs::path& path, double seconds)
{
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = static_cast<long>((seconds - static_cast<double>(times[0].tv_sec)) * 1e9);
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

inline void write_file(const fs::path& path, const std::string& text, double mtime = 0.0)
{
    fs::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    if (mtime > 0.0)
        set_mtime(path, mtime);
}

inline std::string lines(std::initializer_list<std::string> items)
{
    std::string out;
    for (const auto& item : items)
        out += item + "\n";
    return out;
}

// The nearest folder at or above `path` with a ".git" entry: a fixture under a checkout lies
// inside that checkout's repository, and the walk up from it finds it.
// The checkout that holds `path`, as the project rules find it: a ".git" folder, or a linked
// worktree's ".git" file naming its main checkout's worktrees folder.
inline std::optional<fs::path> enclosing_repository(fs::path path)
{
    while (true) {
        std::error_code ignored;
        fs::path git = path / ".git";
        if (fs::is_directory(git, ignored))
            return path;
        if (fs::is_regular_file(git, ignored)) {
            std::ifstream in(git);
            std::string line;
            std::getline(in, line);
            size_t worktrees = line.find("/.git/worktrees/");
            if (line.rfind("gitdir: ", 0) == 0 && worktrees != std::string::npos)
                return fs::path(line.substr(8, worktrees - 8));
            return path;
        }
        fs::path parent = path.parent_path();
        if (parent == path)
            return std::nullopt;
        path = parent;
    }
}

inline bool running_as_root()
{
    return ::geteuid() == 0;
}

} // namespace sources_test
