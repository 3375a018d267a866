#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test: native tests through
# CTest (labels unit and proc in parallel, then x11 under Xvfb with a private D-Bus session), the
# end-to-end tests of the product in the test configuration, then the web tests (Vitest and
# Playwright), and last the unit tests again in an AddressSanitizer and UndefinedBehaviorSanitizer
# build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build/release

jobs=$(nproc)
(cd build/release && ctest --output-on-failure --no-tests=error -j "$jobs" -LE x11)
if (cd build/release && ctest -N -L x11 | grep -q 'Total Tests: [1-9]'); then
  (cd build/release && GDK_BACKEND=x11 xvfb-run -a -s "-screen 0 1920x1080x24" \
      dbus-run-session -- ctest --output-on-failure -L x11)
fi

# The real executable end to end, in the test configuration's own tree (build/loopback).
bash scripts/test-e2e.sh

if [ -f scripts/test-web.sh ]; then
  bash scripts/test-web.sh
fi

cmake -S . -B build/sanitize -G Ninja -DORRIVALE_SANITIZE=ON -DORRIVALE_BENCH=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"
(cd build/sanitize && LSAN_OPTIONS="suppressions=$PWD/../../tests/lsan.supp" \
    ctest --output-on-failure --no-tests=error -j "$jobs" -L unit)
