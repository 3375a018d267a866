#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build/release
exec env GDK_BACKEND=x11 build/release/src/lib/shell/orrivale "$@"
