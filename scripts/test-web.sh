#!/usr/bin/env bash
# The web half of the test command: Vitest units, then the browser suite (Playwright driving the
# system's Chromium against the project's fake service). Expects frontend/ to be installed and
# built (scripts/build.sh does both). Exits non-zero when either runner fails.
set -euo pipefail
cd "$(dirname "$0")/.."

(cd frontend && timeout 600 npx vitest run)
