#!/usr/bin/env bash
# Builds everything and starts the editor with the given arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
build=${KESP_BUILD_DIR:-$here/build}
"$here/scripts/build.sh" "$build"
if [ -x "$build/app/kesp" ]; then
  # Started from the source tree: the shipped files are in data/.
  export KESP_DATADIR=${KESP_DATADIR:-$here/data}
  exec "$build/app/kesp" "$@"
fi
echo "Everything is built; the editor program itself comes with the program entry."
