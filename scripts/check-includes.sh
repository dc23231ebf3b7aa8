#!/usr/bin/env bash
# Checks the layering of the source folders against the build: a folder
# includes only its own headers and those of the folders whose libraries it
# links. Prints every include that breaks the rule (file, line and the line
# itself) and exits 1 if there is one.
#
#   scripts/check-includes.sh [LAYOUT [ROOT]]
#
# LAYOUT is the file the configuration writes (build/kesp_layout.txt by
# default): one line per folder, "folder<TAB>library<TAB>linked libraries",
# the links followed transitively. ROOT is the source tree (this one by
# default). Tests and benchmarks may include anything; a source file in a
# folder the build does not know is an error.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
layout=${1:-$here/build/kesp_layout.txt}
root=${2:-$here}
if [ ! -r "$layout" ]; then
  echo "check-includes: no layout file $layout (configure the build first)" >&2
  exit 2
fi
layout=$(cd "$(dirname "$layout")" && pwd)/$(basename "$layout")
cd "$root"

declare -A lib_of=()     # folder -> its library
declare -A links_of=()   # folder -> " lib lib ... "
while IFS=$'\t' read -r folder lib linked; do
  case "$folder" in ''|'#'*) continue ;; esac
  lib_of[$folder]=$lib
  links_of[$folder]=" $linked "
done < "$layout"

# The folder a path belongs to: the longest layout folder that is a prefix
# of it (plug-ins/blurwave/core/ before plug-ins/blurwave/).
folder_of() {
  local path=$1 best="" f
  for f in "${!lib_of[@]}"; do
    case "$path" in
      "$f"/*) [ ${#f} -gt ${#best} ] && best=$f ;;
    esac
  done
  printf '%s' "$best"
}

list_sources() {
  if git rev-parse --show-toplevel >/dev/null 2>&1 &&
     [ "$(git rev-parse --show-toplevel)" = "$(pwd -P)" ]; then
    git ls-files -- '*.h' '*.hpp' '*.cpp' '*.c'
  else
    find . \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) -printf '%P\n' | sort
  fi
}

bad=0
while IFS= read -r src; do
  case "$src" in tests/*|bench/*|build*/*) continue ;; esac
  own=$(folder_of "$src")
  if [ -z "$own" ]; then
    echo "$src: its folder has no library in the build"
    bad=1
    continue
  fi
  while IFS=: read -r lineno line; do
    inc=${line#*\"}
    inc=${inc%%\"*}
    case "$inc" in */*) ;; *) continue ;; esac   # a header beside the file
    target=$(folder_of "$inc")
    [ -z "$target" ] && continue                 # not one of our folders
    [ "$target" = "$own" ] && continue
    case "${links_of[$own]}" in *" ${lib_of[$target]} "*) continue ;; esac
    echo "$src:$lineno: $line"
    echo "  $own/ (${lib_of[$own]}) does not link ${lib_of[$target]}, the library of $target/"
    bad=1
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src" || true)
done < <(list_sources)
exit $bad
