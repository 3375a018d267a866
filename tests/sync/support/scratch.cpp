/*
 * Gives a running test an emptied folder of its own, and runs a callback in a forked child that
 * gives up root first.
 */
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

namespace orr::sync_test {

std::filesystem::path scratch_dir(const std::string& name)
{
    const char* root = std::getenv("ORR_TEST_SCRATCH");
    std::filesystem::path base
        = root && *root ? std::filesystem::path(root) : std::filesystem::current_path() / "test-scratch";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
    // Names of parameterized tests hold slashes: Suite/Case.Name/0 becomes Suite_Case.Name_0, one
    // folder rather than nested ones.
    for (auto& c : test) {
        if (c == '/')
            c = '_';
    }
    std::filesystem::path dir = base / test;
    if (!name.empty())
        dir /= name;
    // A call without a name also deletes the named subfolders that earlier calls of the same test
    // made.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

int run_unprivileged(const std::function<bool()>& work)
{
    pid_t child = ::fork();
    if (child < 0)
        return 4;
    if (child == 0) {
        // The group goes first, since after setuid the process may no longer change it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

} // namespace orr::sync_test
