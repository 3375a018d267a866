// Fake programs for the tests that go through the real process runner.
//
// Each test gets a scratch folder with a bin folder that goes first on this process's PATH (the
// code under test starts its children by bare name with our environment). A fake records its
// arguments NUL-separated into <scratch>/<name>.argv and its standard input into
// <scratch>/<name>.stdin, then runs the body the test gave it.
#pragma once

#include "test_scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orr::testing {

class FakeCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fresh_test_scratch();
        std::filesystem::create_directories(m_root / "bin");
        const char* path = std::getenv("PATH");
        m_saved_path = path ? path : "";
        use_path((m_root / "bin").string() + ":/usr/bin:/bin");
    }
    void TearDown() override { ::setenv("PATH", m_saved_path.c_str(), 1); }

    void use_path(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }

    // A fake `name` that records its call and then runs `body` (sh).
    void fake(const std::string& name, const std::string& body)
    {
        std::filesystem::path file = m_root / "bin" / name;
        std::ofstream(file) << "#!/bin/sh\n"
                            << "printf '%s\\0' \"$@\" > '" << (m_root / (name + ".argv")).string() << ".tmp'\n"
                            << "/bin/cat > '" << (m_root / (name + ".stdin")).string() << "'\n"
                            << "/bin/mv '" << (m_root / (name + ".argv")).string() << ".tmp' '"
                            << (m_root / (name + ".argv")).string() << "'\n"
                            << body << "\n";
        std::filesystem::permissions(file, std::filesystem::perms(0755));
    }
    void remove_fake(const std::string& name) { std::filesystem::remove(m_root / "bin" / name); }

    bool called(const std::string& name) const { return std::filesystem::exists(m_root / (name + ".argv")); }
    void forget_calls(const std::string& name) const
    {
        std::filesystem::remove(m_root / (name + ".argv"));
        std::filesystem::remove(m_root / (name + ".stdin"));
    }
    // The recorded arguments (without argv[0]).
    std::vector<std::string> argv_of(const std::string& name) const
    {
        std::string text = read(name + ".argv");
        std::vector<std::string> args;
        size_t start = 0;
        for (size_t at; (at = text.find('\0', start)) != std::string::npos; start = at + 1)
            args.push_back(text.substr(start, at - start));
        return args;
    }
    // For a fake that nobody waits for: the arguments once it has recorded them (or none).
    std::vector<std::string> wait_for_argv(const std::string& name) const
    {
        for (int i = 0; i < 250 && !called(name); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return argv_of(name);
    }
    std::string read(const std::string& file) const
    {
        std::ifstream in(m_root / file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path root() const { return m_root; }

private:
    std::filesystem::path m_root;
    std::string m_saved_path;
};

} // namespace orr::testing
