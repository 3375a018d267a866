// Runs a test under the Turkish locale, the one where locale-dependent case folding goes wrong:
// there std::tolower('I') is not 'i' (it stays 'I' in tr_TR.UTF-8), so folding protocol text or
// window classes through it breaks every name with a capital I.
//
// The locale is compiled once per test executable with localedef (libc-bin, sources from the
// locales package that scripts/install-deps.sh installs) into the executable's scratch folder and
// found there through LOCPATH; nothing outside the scratch folder is written. The guard sets the
// process's C locale and puts "C" back when it goes.
#pragma once

#include "test_scratch.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace orr::testing {

class TurkishLocale {
public:
    TurkishLocale()
    {
        static const bool compiled = compile();
        if (!compiled)
            return;
        m_active = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
        EXPECT_TRUE(m_active) << "setlocale(tr_TR.UTF-8) with LOCPATH=" << std::getenv("LOCPATH");
        if (m_active) {
            EXPECT_NE(std::tolower('I'), 'i') << "the locale folds I as Turkish does";
        }
    }
    ~TurkishLocale() { std::setlocale(LC_ALL, "C"); }
    TurkishLocale(const TurkishLocale&) = delete;
    TurkishLocale& operator=(const TurkishLocale&) = delete;

    bool active() const { return m_active; }

private:
    static bool compile()
    {
        std::filesystem::path root = fresh_scratch("turkish-locale");
        if (root.empty())
            return false;
        std::string command = "localedef -i tr_TR -f UTF-8 '" + (root / "tr_TR.UTF-8").string() + "' 2>&1";
        int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << command << " (the locales package: scripts/install-deps.sh)";
        if (status != 0)
            return false;
        ::setenv("LOCPATH", root.c_str(), 1);
        return true;
    }

    bool m_active = false;
};

} // namespace orr::testing
