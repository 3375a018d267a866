#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the application and starts it. On a built tree it
# rebuilds only what changed (scripts/build.sh) and checks the system packages again only when
# scripts/install-deps.sh changed since they were last installed.
set -euo pipefail
cd "$(dirname "$0")/.."
deps_stamp=build/.orr-install-deps-stamp
if [ ! -f "$deps_stamp" ] || ! cmp -s scripts/install-deps.sh "$deps_stamp"; then
  bash scripts/install-deps.sh
  mkdir -p build
  cp scripts/install-deps.sh "$deps_stamp"
fi
bash scripts/build.sh build/release
exec env GDK_BACKEND=x11 build/release/src/lib/shell/orrivale "$@"
