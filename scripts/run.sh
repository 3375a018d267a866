#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the application and starts it. On a built tree it
# rebuilds only what changed (scripts/build.sh) and checks the system packages again only when
# scripts/install-deps.sh changed since they were last installed.
#
#   scripts/run.sh [arguments of the application...]
#   scripts/run.sh --demo    the product of the test configuration (build/loopback) against the
#                            project's fake service with a demo account and its conversations
#                            (tests/fake-service/demo.mjs); sign in with demo@example.com / demo.
#                            It keeps its own home folder, build/loopback/demo-home, emptied at
#                            each start, and never touches the shipped build or your own data.
set -euo pipefail
cd "$(dirname "$0")/.."
deps_stamp=build/.orr-install-deps-stamp
if [ ! -f "$deps_stamp" ] || ! cmp -s scripts/install-deps.sh "$deps_stamp"; then
  bash scripts/install-deps.sh
  mkdir -p build
  cp scripts/install-deps.sh "$deps_stamp"
fi

if [ "${1:-}" != "--demo" ]; then
  bash scripts/build.sh build/release
  exec env GDK_BACKEND=x11 build/release/src/lib/shell/orrivale "$@"
fi
shift

tree=build/loopback
configure=()
[ -f "$tree/build.ninja" ] || configure=(-DORRIVALE_LOOPBACK_BACKEND=ON -DORRIVALE_BENCH=OFF)
ORR_BUILD_TARGETS=orrivale bash scripts/build.sh "$tree" "${configure[@]}"
port=$(sed -n 's/^ORRIVALE_LOOPBACK_PORT:STRING=//p' "$tree/CMakeCache.txt")
if ! grep -q '^ORRIVALE_LOOPBACK_BACKEND:BOOL=ON' "$tree/CMakeCache.txt" || [ -z "$port" ]; then
  echo "run.sh: $tree is not a tree of the test configuration (-DORRIVALE_LOOPBACK_BACKEND=ON)" >&2
  exit 1
fi

home=$tree/demo-home
rm -rf "$home"
mkdir -p "$home/data" "$home/cache" "$home/config"
home=$(cd "$home" && pwd)

coproc DEMO { exec node tests/fake-service/demo.mjs --port "$port"; }
demo_pid=$DEMO_PID
trap 'kill "$demo_pid" 2>/dev/null || true' EXIT
if ! read -r -t 30 ready <&"${DEMO[0]}"; then
  echo "run.sh: the demo service did not start" >&2
  exit 1
fi
echo "run.sh: demo service at $(echo "$ready" | sed 's/.*"origin":"\([^"]*\)".*/\1/'); sign in with demo@example.com / demo"

env GDK_BACKEND=x11 HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_CONFIG_HOME="$home/config" "$tree/src/lib/shell/orrivale" "$@"
