#!/usr/bin/env bash
# The include checker on a small tree of its own: a layout as the
# configuration writes it, and one include per case added to a clean tree.
# A case that must fail must also print the offending line.
set -uo pipefail
checker=${1:?usage: test_check_includes.sh CHECKER}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"/{low,mid/sub,top,tests}
  cd "$work/tree"
  printf '#pragma once\n' > low/low.h
  printf '#pragma once\n#include "low/low.h"\n' > mid/mid.h
  printf '#include "mid/mid.h"\n' > mid/mid.cpp
  printf '#pragma once\n' > mid/sub/sub.h
  printf '#include "mid/sub/sub.h"\n#include "low/low.h"\n' > mid/sub/sub.cpp
  printf '#include "mid/mid.h"\n' > top/top.cpp
  printf '#pragma once\n' > top/top.h
  printf '# folder\tlibrary\tlinked libraries\n' > layout.txt
  printf 'low\tlow_lib\t\n' >> layout.txt
  printf 'mid\tmid_lib\tlow_lib\n' >> layout.txt
  printf 'mid/sub\tsub_lib\tlow_lib\n' >> layout.txt
  printf 'top\ttop_lib\tlow_lib mid_lib sub_lib\n' >> layout.txt
  cd - >/dev/null
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

make_tree
out=$(bash "$checker" "$work/tree/layout.txt" "$work/tree" 2>&1) || fail "the clean tree fails: $out"

# file | line added | expected: ok, or the text the report must hold
while IFS='|' read -r file line expect; do
  [ -z "$file" ] && continue
  make_tree
  mkdir -p "$work/tree/$(dirname "$file")"
  printf '%s\n' "$line" >> "$work/tree/$file"
  lineno=$(wc -l < "$work/tree/$file")
  out=$(bash "$checker" "$work/tree/layout.txt" "$work/tree" 2>&1)
  rc=$?
  if [ "$expect" = ok ]; then
    [ $rc -eq 0 ] || fail "$file + $line: expected to pass, got $rc: $out"
  else
    [ $rc -eq 1 ] || fail "$file + $line: expected to fail, got $rc"
    case "$out" in *"$expect"*) ;; *) fail "$file + $line: report lacks '$expect': $out" ;; esac
    case "$line" in
      '#include'*) case "$out" in *"$file:$lineno: $line"*) ;;
                   *) fail "$file + $line: the offending line is not printed: $out" ;; esac ;;
    esac
  fi
done <<'CASES'
low/low.cpp|#include "mid/mid.h"|low/ (low_lib) does not link mid_lib
mid/sub/sub.cpp|#include "mid/mid.h"|mid/sub/ (sub_lib) does not link mid_lib
mid/mid.cpp|#include "mid/sub/sub.h"|mid/ (mid_lib) does not link sub_lib
mid/mid.h|  #  include "top/top.h"|does not link top_lib
top/top.cpp|#include "mid/sub/sub.h"|ok
mid/mid.cpp|#include "low/low.h"|ok
mid/mid.cpp|#include "elsewhere/thing.h"|ok
mid/mid.cpp|#include <top/top.h>|ok
tests/t.cpp|#include "top/top.h"|ok
new/x.cpp|// a folder the build does not know|new/x.cpp: its folder has no library in the build
CASES

# Without its layout the checker refuses rather than passing.
bash "$checker" "$work/none.txt" "$work/tree" >/dev/null 2>&1
[ $? -eq 2 ] || fail "a missing layout file does not stop the checker"

[ $failures -eq 0 ] && echo "all cases behave"
exit $((failures > 0))
