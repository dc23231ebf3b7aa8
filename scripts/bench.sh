#!/usr/bin/env bash
# Builds and runs every benchmark program (Release build).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
build=${KESP_BUILD_DIR:-$here/build-release}
"$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release
for b in $(find "$build/bench" -type f -executable -name 'bench_*' | sort); do
  echo "== $(basename "$b")"
  "$b" "$@"
done
