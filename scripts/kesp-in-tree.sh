#!/usr/bin/env bash
# Starts the editor of a build tree: kesp-in-tree.sh BUILD_DIR ARGS...
# The shipped data files come from data/, the system kesprc from the build
# tree, whose plug-in path names the folder of every plug-in program built
# there (nothing is copied into the personal directory).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1; shift
if [ ! -x "$build/app/kesp" ]; then
  echo "$build/app/kesp is not built yet." >&2
  exit 1
fi
export KESP_DATADIR=${KESP_DATADIR:-$here/data}
# The editor needs an X display for every option, batch mode included.
if ! xdpyinfo >/dev/null 2>&1; then
  echo "No X display could be opened${DISPLAY:+ at \"$DISPLAY\"}; the editor needs one for" >&2
  echo "every option, batch mode included. Without a screen, start it under a virtual one:" >&2
  echo "    xvfb-run -a scripts/run.sh${*:+ $*}" >&2
fi
exec "$build/app/kesp" --system-kesprc "$build/kesprc" "$@"
