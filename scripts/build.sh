#!/usr/bin/env bash
# Builds the web interface and the native tree into build/<kind> (default: build/release).
# Usage: scripts/build.sh [build-dir] [extra cmake arguments...]
# ORR_BUILD_TARGETS (space-separated) builds only those targets instead of the whole tree.
# On a built tree it redoes only what changed: the web interface is rebuilt only when a file under
# frontend/ (outside node_modules and dist) or a folder there is newer than the last web build, and the tree is
# configured again only when it has never been or cmake arguments are given (ninja reconfigures by
# itself when a CMakeLists.txt changes). An unchanged web build leaves dist/ untouched, so the
# assets are not packed again and nothing is relinked.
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
  web_stamp=frontend/node_modules/.orr-web-build-stamp
  changed=""
  if [ ! -f "$web_stamp" ] || [ ! -f frontend/dist/index.html ]; then
    changed=yes
  else
    # Folders count too: removing or renaming a file changes its folder.
    changed=$(find frontend -path frontend/node_modules -prune -o -path frontend/dist -prune -o \
      -newer "$web_stamp" -print -quit)
  fi
  if [ -n "$changed" ]; then
    # The stamp is taken before the build, so an edit made while it runs counts for the next one.
    touch "$web_stamp.new"
    (cd frontend && npm run --silent build)
    mv "$web_stamp.new" "$web_stamp"
  fi
fi

if [ ! -f "$build_dir/build.ninja" ] || [ $# -gt 0 ]; then
  cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
fi
targets=()
for target in ${ORR_BUILD_TARGETS:-}; do
  targets+=(--target "$target")
done
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
