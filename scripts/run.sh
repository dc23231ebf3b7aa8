#!/usr/bin/env bash
# Builds everything and starts the editor with the given arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
build=${KESP_BUILD_DIR:-$here/build}
"$here/scripts/build.sh" "$build"
exec "$here/scripts/kesp-in-tree.sh" "$build" "$@"
