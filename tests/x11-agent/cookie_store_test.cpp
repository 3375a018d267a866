// The session cookie on the real WebKitGTK store: stored, read back, kept across a restart of
// the process and cleared, for an https and an http loopback backend.
#include <gtest/gtest.h>

#include "platform/linux/process_posix.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace orr;

namespace {

// Runs the cookie shell as a child process, twice on one data directory, and checks the findings
// it prints. Each run gets a mode and the directory, has 90 seconds to finish, and its RESULT
// lines become a map from name to value. The store run has to come first, since the read run is a
// new process that finds only what was left on disk.
std::map<std::string, std::string> run_shell(const std::string& mode, const fs::path& dir)
{
    auto runner = platform::linux_backend::make_process_runner();
    platform::ProcessSpec spec;
    spec.argv = { ORR_COOKIE_SHELL, mode, dir.string() };
    auto output = runner->run(spec, std::chrono::milliseconds(90'000));
    std::map<std::string, std::string> results;
    if (output.is_error()) {
        ADD_FAILURE() << output.error().message();
        return results;
    }
    std::istringstream lines(output.value().stdout_bytes);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("RESULT "))
            continue;
        line.erase(0, 7);
        size_t space = line.find(' ');
        // Splits at the first space, so an error text keeps its own spaces: "store-https ok"
        // splits at 11. A name alone gets an empty value.
        results[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    if (results.empty())
        ADD_FAILURE() << "no results; stderr:\n" << output.value().stderr_bytes;
    return results;
}

TEST(WebKitSessionCookie, StoredReadBackKeptAcrossARestartAndCleared)
{
    const char* scratch = std::getenv("ORR_TEST_SCRATCH");
    ASSERT_NE(scratch, nullptr);
    fs::path dir = fs::path(scratch) / "cookie-store";
    // Cookies from an earlier run could otherwise satisfy the checks.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Both tokens must equal the ones the shell builds for itself.
    const std::string https_token = std::string("eyJ") + "https" + "." + "sig1";
    const std::string loopback_token = std::string("eyJ") + "loop" + "." + "sig2";

    auto first = run_shell("store", dir);
    // A missing finding reads as an empty string and fails the comparison.
    EXPECT_EQ(first["store-https"], "ok");
    EXPECT_EQ(first["store-loopback"], "ok");
    EXPECT_EQ(first["get-https"], https_token);
    // Secure, and still found from plain http on loopback, on another port too.
    EXPECT_EQ(first["get-loopback"], loopback_token);
    EXPECT_EQ(first["main-loop-turned"], "yes");
    EXPECT_EQ(first["done"], "0");

    auto second = run_shell("read", dir);
    EXPECT_EQ(second["get-https"], https_token);
    EXPECT_EQ(second["get-loopback"], loopback_token);
    EXPECT_EQ(second["clear-https"], "ok");
    EXPECT_EQ(second["clear-loopback"], "ok");
    // The shell prints "null" for no token, and "error:" for a failed read.
    EXPECT_EQ(second["after-clear-https"], "null");
    EXPECT_EQ(second["after-clear-loopback"], "null");
}

} // namespace
