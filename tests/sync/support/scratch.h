// Per-test scratch folders under ORR_TEST_SCRATCH (set by CTest, outside /tmp).
#pragma once

#include <filesystem>
#include <string>

namespace orr::sync_test {

// A fresh, empty folder for the running test: {ORR_TEST_SCRATCH}/{suite}.{test}[/{name}].
std::filesystem::path scratch_dir(const std::string& name = {});

} // namespace orr::sync_test
