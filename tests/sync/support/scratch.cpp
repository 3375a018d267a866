#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orr::sync_test {

std::filesystem::path scratch_dir(const std::string& name)
{
    const char* root = std::getenv("ORR_TEST_SCRATCH");
    std::filesystem::path base = root && *root ? std::filesystem::path(root) : std::filesystem::current_path() / "test-scratch";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
    for (auto& c : test) {
        if (c == '/')
            c = '_';
    }
    std::filesystem::path dir = base / test;
    if (!name.empty())
        dir /= name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace orr::sync_test
