#!/usr/bin/env bash
# Checks the layering of the source folders: a folder includes only its own
# headers and those of the folders below it. Prints every include that breaks
# the rule and exits 1 if there is one.
#
# The table gives each folder the folders it may include (besides itself).
# Tests and benchmarks may include anything; a folder missing from the table
# is an error, so a new folder has to take its place here.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

declare -A may=(
  [base]=""
  [pixel]="base"
  [pdb/wire]=""
  [color]="base pixel"
  [widgets]="base pixel color"
  [model]="base pixel color"
  [model/ui]="base pixel color model widgets"
  [pdb]="base pixel color model pdb/wire"
  # The colour engine over the model: image map, drawable histograms, the
  # one-shot corrections (which run a procedure by name).
  [color/ops]="base pixel color model pdb/wire pdb"
  [display]="base pixel color model model/ui widgets pdb/wire pdb"
  [resources]="base pixel color model model/ui widgets pdb/wire pdb"
  [files]="base pixel color model model/ui widgets pdb/wire pdb"
  # The tools draw on the displays and convert through them; the display
  # reaches the active tool only through its port.
  [tools]="base pixel color model model/ui widgets pdb/wire pdb display"
  # The colour-tool dialogs: tools on the image map.
  [color/tools]="base pixel color model model/ui widgets pdb/wire pdb display tools color/ops"
  # The paint tools are tools on the displays, painting with the resources.
  [paint]="base pixel color model model/ui widgets pdb/wire pdb display resources tools"
  # The dialogs flush the displays and read the renderer's check tables;
  # the paths keep the native format's paths records.
  [dialogs]="base pixel color model model/ui widgets pdb/wire pdb display files"
  # Image-type conversion works on whole images and reads the palette list.
  [color/convert]="base pixel color model model/ui widgets pdb/wire pdb resources"
  # The internal procedures call into every subsystem below the shell.
  [pdb/procs]="base pixel color color/ops model model/ui widgets pdb/wire pdb display resources files tools paint dialogs"
  [app]="*"
  [libs/kesp116]="pdb/wire"
  [libs/hox]=""
  [libs/zup]=""
  [libs/wkit]="libs/kesp116 pdb/wire"
  [plug-ins]="libs/kesp116 libs/hox libs/zup libs/wkit pdb/wire"
)

# The folder a source file belongs to: the longest table entry that is a
# prefix of its path (plug-ins/<name>/ all count as plug-ins).
folder_of() {
  local path=$1 best=""
  for f in "${!may[@]}"; do
    case "$path" in
      "$f"/*) [ ${#f} -gt ${#best} ] && best=$f ;;
    esac
  done
  printf '%s' "$best"
}

bad=0
while IFS= read -r src; do
  case "$src" in tests/*|bench/*) continue ;; esac
  own=$(folder_of "$src")
  if [ -z "$own" ]; then
    echo "$src: its folder has no place in scripts/check-includes.sh"
    bad=1
    continue
  fi
  allowed=${may[$own]}
  [ "$allowed" = "*" ] && continue
  while IFS= read -r line; do
    inc=${line#*\"}
    inc=${inc%%\"*}
    case "$inc" in */*) ;; *) continue ;; esac   # a header beside the file
    target=$(folder_of "$inc")
    [ -z "$target" ] && continue                 # not one of our folders
    [ "$target" = "$own" ] && continue
    ok=0
    for a in $allowed; do [ "$a" = "$target" ] && ok=1; done
    if [ $ok -eq 0 ]; then
      echo "$src includes \"$inc\": $own may not include $target"
      bad=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src" || true)
done < <(git ls-files -- '*.h' '*.hpp' '*.cpp' '*.c' 2>/dev/null || find . -name '*.[ch]*' -printf '%P\n')
exit $bad
