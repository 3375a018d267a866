#!/usr/bin/env bash
# Builds the web interface and the native tree into build/<kind> (default: build/release).
# Usage: scripts/build.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/release}
shift || true

if [ -f frontend/package.json ]; then
  # npm ci only when the lock file changed since the last install.
  stamp=frontend/node_modules/.orr-lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s frontend/package-lock.json "$stamp"; then
    (cd frontend && npm ci --no-audit --no-fund --loglevel=error)
    cp frontend/package-lock.json "$stamp"
  fi
  (cd frontend && npm run --silent build)
fi

cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
