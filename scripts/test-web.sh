#!/usr/bin/env bash
# The web half of the test command: type check, lint and the layering of src/, Vitest units, then the browser suite
# (playwright-core driving the system's Chromium against the project's fake service in
# tests/fake-service/). Expects frontend/ to be installed and built (scripts/build.sh does both).
# Set ORR_CHROMIUM to use a Chromium that is not on PATH. Exits non-zero when any step fails.
set -euo pipefail
cd "$(dirname "$0")/../frontend"

status=0
npx tsc -p tsconfig.check.json --noEmit || status=$?
npx eslint . || status=$?
node tools/check-layers.mjs || status=$?
node tools/style-names.mjs || status=$?
timeout 600 npx vitest run || status=$?
timeout 1500 npx vitest run --config vitest.e2e.config.ts || status=$?
exit "$status"
