// A fresh scratch folder for a test: <ORR_TEST_SCRATCH>/<test name> or /<name>, emptied first.
// CTest sets ORR_TEST_SCRATCH for every test executable (cmake/Orrivale.cmake); outside CTest the
// test fails with a message saying so.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace orr::testing {

// <ORR_TEST_SCRATCH>/<name>, emptied first; `name` is a relative path.
inline std::filesystem::path fresh_scratch(const std::filesystem::path& name)
{
    const char* scratch = std::getenv("ORR_TEST_SCRATCH");
    if (!scratch) {
        ADD_FAILURE() << "run through ctest, which sets ORR_TEST_SCRATCH";
        return {};
    }
    std::filesystem::path root = std::filesystem::path(scratch) / name;
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    return root;
}

inline std::filesystem::path fresh_test_scratch()
{
    return fresh_scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

} // namespace orr::testing
