#!/usr/bin/env bash
# Checks the layering of the source folders against the build: a folder
# includes only its own headers and those of the folders whose libraries it
# links. Prints every include that breaks the rule (file, line and the line
# itself) and exits 1 if there is one.
#
# It checks the port tables too (base/port_table.h): a slot, a line
# `SLOT(name, "provider", ...` of a `*_ports.h`, is wrong when its provider
# is the table's own folder or a folder whose library the table's folder
# links, and a read of a slot (`folder_ports().name` or
# `folder_ports().table.name`, or the table taken whole into a variable)
# is wrong in a folder that is the slot's provider or links its library:
# those are direct calls.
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

# ---- Port slots ----

# Whether folder $1 is folder $2 or links its library.
reaches() {
  [ "$1" = "$2" ] && return 0
  case "${links_of[$1]}" in *" ${lib_of[$2]} "*) return 0 ;; esac
  return 1
}

declare -A provider_of=()    # "accessor slot" -> the folder that answers it
declare -A slots_of=()       # "accessor" or "accessor member" -> " slot slot ... "
declare -A table_of=()       # accessor -> the header that declares it

# "slot member" for every slot of a header: member is the table's member
# holding the slot's service table, empty for a table of one service.
slot_members() {
  awk '
    /^#define [A-Z_0-9]+\(SLOT\)/ { list = $2; sub(/\(SLOT\).*/, "", list); next }
    /^[ \t]*SLOT\([A-Za-z_0-9]+, "/ { s = $0; sub(/^[ \t]*SLOT\(/, "", s); sub(/,.*/, "", s);
                                       list_of[s] = list; order[++n] = s; next }
    /^struct [A-Za-z_0-9]+ \{/ { current = $2; next }
    /\(PORT_SLOT_MEMBER\)/ { l = $1; sub(/\(PORT_SLOT_MEMBER\).*/, "", l); struct_of[l] = current; next }
    /^  [A-Za-z_0-9]+ [A-Za-z_0-9]+;$/ { m = $2; sub(/;/, "", m); member_of[$1] = m; next }
    END { for (i = 1; i <= n; i++) print order[i], member_of[struct_of[list_of[order[i]]]] }
  ' "$1"
}

slot_line='^[[:space:]]*SLOT\(([A-Za-z_0-9]+), "([^"]*)"'
while IFS= read -r header; do
  case "$header" in tests/*|bench/*|build*/*) continue ;; esac
  case "$header" in *_ports.h) ;; *) continue ;; esac
  own=$(folder_of "$header")
  [ -z "$own" ] && continue
  accessor=$(grep -oE '[A-Za-z_0-9]+_ports\(\);' "$header" | head -n 1 || true)
  accessor=${accessor%"();"}
  declare -A member_of_slot=()
  while read -r slot member; do member_of_slot[$slot]=$member; done < <(slot_members "$header")
  while IFS=: read -r lineno line; do
    [[ $line =~ $slot_line ]] || continue
    name=${BASH_REMATCH[1]}
    provider=${BASH_REMATCH[2]}
    if [ -z "${lib_of[$provider]:-}" ]; then
      echo "$header:$lineno: slot $name: its provider $provider/ is no folder of the build"
      bad=1
      continue
    fi
    if reaches "$own" "$provider"; then
      echo "$header:$lineno: slot $name is answered by $provider/ (${lib_of[$provider]}), which $own/ (${lib_of[$own]}) reaches: call it directly"
      bad=1
    fi
    [ -z "$accessor" ] && continue
    if [ -n "${provider_of[$accessor $name]:-}" ]; then
      echo "$header:$lineno: slot $name is listed twice in the table"
      bad=1
    fi
    provider_of[$accessor $name]=$provider
    slots_of[$accessor]="${slots_of[$accessor]:- }$name "
    member=${member_of_slot[$name]:-}
    [ -n "$member" ] && slots_of[$accessor $member]="${slots_of[$accessor $member]:- }$name "
    table_of[$accessor]=$header
  done < <(grep -nE '^[[:space:]]*SLOT\([A-Za-z_0-9]+, "' "$header" || true)
  unset member_of_slot
done < <(list_sources)

# Every read of a slot, comments left out, in the files that name a table.
if [ ${#slots_of[@]} -gt 0 ]; then
  accessors=$(printf '%s|' "${!table_of[@]}")
  accessors=${accessors%|}
  while IFS= read -r src; do
    case "$src" in tests/*|bench/*|build*/*) continue ;; esac
    own=$(folder_of "$src")
    [ -z "$own" ] && continue
    while IFS=: read -r lineno use; do
      accessor=${use%%"()"*}
      [ "$src" = "${table_of[$accessor]}" ] && continue
      [ "$src" = "${table_of[$accessor]%.h}.cpp" ] && continue
      case "$use" in
        *"();") slots=${slots_of[$accessor]} ;;   # the table taken whole
        *";") member=${use%;}; member=${member##*.}; slots=${slots_of[$accessor $member]:-} ;;
        *) slots=${use##*.} ;;
      esac
      # The providers this folder reaches of what is read, each once.
      providers=" "
      for slot in $slots; do
        provider=${provider_of[$accessor $slot]:-}
        [ -n "$provider" ] && reaches "$own" "$provider" || continue
        case "$providers" in *" $provider "*) ;; *) providers="$providers$provider " ;; esac
      done
      for provider in $providers; do
        reached=""
        for slot in $slots; do
          [ "${provider_of[$accessor $slot]:-}" = "$provider" ] && reached="$reached $slot"
        done
        echo "$src:$lineno: ${use%;} reads${reached}, answered by $provider/ (${lib_of[$provider]}), which $own/ (${lib_of[$own]}) reaches: call it directly"
        bad=1
      done
    done < <(sed -e 's|//.*||' "$src" |
             grep -noE "\b($accessors)\(\)(\.[A-Za-z_0-9]+)*([[:space:]]*;)?" |
             sed -E 's/[[:space:]]+;$/;/' || true)
  done < <(list_sources | xargs -r -d '\n' grep -lE "\b($accessors)\(\)" -- || true)
fi
exit $bad
