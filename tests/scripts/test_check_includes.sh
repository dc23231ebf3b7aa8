#!/usr/bin/env bash
# The include checker on a small tree of its own: a layout as the
# configuration writes it, and one include, port slot or slot read per case
# added to a clean tree. A case that must fail must also print the
# offending include line.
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
  # A table of one service answered from above, and one of two services.
  printf '%s\n' '#pragma once' '#define MID_SLOTS(SLOT) \' \
    '  SLOT(answer, "top", int, (), { return 0; })' '' \
    'struct MidPorts {' '  MID_SLOTS(PORT_SLOT_MEMBER)' '};' \
    'const MidPorts& mid_ports();' > mid/mid_ports.h
  printf '%s\n' '#pragma once' '#define LOW_ONE_SLOTS(SLOT) \' \
    '  SLOT(first, "mid", void, (), {})' '' '#define LOW_TWO_SLOTS(SLOT) \' \
    '  SLOT(second, "top", void, (), {})' '' \
    'struct LowOnePort {' '  LOW_ONE_SLOTS(PORT_SLOT_MEMBER)' '};' \
    'struct LowTwoPort {' '  LOW_TWO_SLOTS(PORT_SLOT_MEMBER)' '};' \
    'struct LowPorts {' '  LowOnePort one;' '  LowTwoPort two;' '};' \
    'const LowPorts& low_ports();' > low/low_ports.h
  printf '%s\n' '#include "low/low_ports.h"' \
    'const LowPorts& low_ports() { static LowPorts p; return p; }' > low/low_ports.cpp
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
mid/mid_ports.h|  SLOT(ask, "low", int, (), {})|mid/mid_ports.h:9: slot ask is answered by low/ (low_lib), which mid/ (mid_lib) reaches: call it directly
mid/mid_ports.h|  SLOT(self, "mid", int, (), {})|slot self is answered by mid/ (mid_lib), which mid/ (mid_lib) reaches
mid/mid_ports.h|  SLOT(lost, "nowhere", int, (), {})|slot lost: its provider nowhere/ is no folder of the build
mid/mid_ports.h|  SLOT(answer, "top", int, (), {})|slot answer is listed twice
mid/mid_ports.h|  SLOT(above, "top", int, (), {})|ok
top/top.cpp|int a = mid_ports().answer();|top/top.cpp:2: mid_ports().answer reads answer, answered by top/ (top_lib), which top/ (top_lib) reaches
top/top.cpp|const MidPorts& p = mid_ports();|mid_ports() reads answer, answered by top/
top/top.cpp|// mid_ports().answer() in a comment|ok
mid/mid.cpp|int a = mid_ports().answer();|ok
tests/t.cpp|int a = mid_ports().answer();|ok
mid/mid.cpp|low_ports().one.first();|mid/mid.cpp:2: low_ports().one.first reads first, answered by mid/
mid/mid.cpp|const LowOnePort& one = low_ports().one;|low_ports().one reads first, answered by mid/
mid/mid.cpp|const LowTwoPort& two = low_ports().two;|ok
mid/sub/sub.cpp|low_ports().two.second();|ok
top/top.cpp|low_ports().two.second();|low_ports().two.second reads second, answered by top/
CASES

# Without its layout the checker refuses rather than passing.
bash "$checker" "$work/none.txt" "$work/tree" >/dev/null 2>&1
[ $? -eq 2 ] || fail "a missing layout file does not stop the checker"

[ $failures -eq 0 ] && echo "all cases behave"
exit $((failures > 0))
