#!/usr/bin/env bash
# The end-to-end half of the test command: the product of the test configuration (its backend is
# the fake service on this tree's loopback port, see tests/e2e-shell/README.md), started and driven
# by the harness on an X server of its own. Expects the web interface to be built (scripts/build.sh
# does it). Usage: scripts/test-e2e.sh [build-dir] (default build/loopback).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/loopback}

cmake -S . -B "$build_dir" -G Ninja -DORRIVALE_LOOPBACK_BACKEND=ON -DORRIVALE_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target orrivale e2e_model_server e2e_trace_fixture e2e_fixtures
(cd "$build_dir" && ctest --output-on-failure --no-tests=error -L e2e)
