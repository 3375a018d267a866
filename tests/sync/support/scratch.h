// Per-test scratch folders under ORR_TEST_SCRATCH (set by CTest, outside /tmp).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace orr::sync_test {

// A fresh, empty folder for the running test: {ORR_TEST_SCRATCH}/{suite}.{test}[/{name}].
std::filesystem::path scratch_dir(const std::string& name = {});

// Runs `work` in a child process that permissions apply to (as root the child drops to the
// user nobody, since root reads and writes everything); returns 0 when `work` returned true,
// 1 when it returned false, other values when the child could not run it.
int run_unprivileged(const std::function<bool()>& work);

} // namespace orr::sync_test
