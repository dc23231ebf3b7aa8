#!/usr/bin/env bash
# The layout file the configuration writes, on small projects of its own
# built from cmake/KespTargets.cmake: what each folder links, transitively,
# and the two layouts that stop the configuration.
set -uo pipefail
targets=${1:?usage: test_layout_file.sh KESP_TARGETS_CMAKE}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# project NAME: a tree with folders low, mid (links low), top (links mid
# privately) and the extra lines of $extra in mid/CMakeLists.txt.
project() {
  local dir=$work/$1
  mkdir -p "$dir"/{low,mid,top}
  cat > "$dir/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.25)
project(layout_fixture LANGUAGES CXX)
include("$targets")
foreach(d low mid top)
  add_subdirectory(\${d})
endforeach()
kesp_write_layout("\${PROJECT_BINARY_DIR}/layout.txt")
CM
  for d in low mid top; do echo "int $d() { return 0; }" > "$dir/$d/$d.cpp"; done
  echo 'int extra() { return 0; }' > "$dir/mid/extra.cpp"
  echo 'kesp_library(low_lib SOURCES low.cpp)' > "$dir/low/CMakeLists.txt"
  printf 'kesp_library(mid_lib SOURCES mid.cpp LIBS low_lib)\n%s\n' "$extra" > "$dir/mid/CMakeLists.txt"
  cat > "$dir/top/CMakeLists.txt" <<'CM'
add_library(top_lib SHARED top.cpp)
target_link_libraries(top_lib PRIVATE mid_lib)
add_executable(top_program top.cpp)
target_link_libraries(top_program PRIVATE top_lib)
CM
  cmake -S "$dir" -B "$dir/build" >"$dir/out.txt" 2>&1
}

extra='' project good || fail "the good tree does not configure: $(cat "$work/good/out.txt")"
layout=$work/good/build/layout.txt
# folder | the line the layout must hold
while IFS='|' read -r folder line; do
  grep -qxF "$(printf "$line")" "$layout" || fail "$folder: no line '$line' in: $(cat "$layout")"
done <<'CASES'
low|low\tlow_lib\t
mid|mid\tmid_lib\tlow_lib
top|top\ttop_lib\tlow_lib mid_lib
CASES

# extra lines of mid/ | the configuration's complaint
while IFS='|' read -r lines expect; do
  extra=$lines project bad
  rc=$?
  [ $rc -ne 0 ] || fail "'$lines' configures"
  grep -q "$expect" "$work/bad/out.txt" || fail "'$lines': no '$expect' in: $(cat "$work/bad/out.txt")"
  rm -rf "$work/bad"
done <<'CASES'
kesp_library(mid_extra SOURCES extra.cpp)|mid/ holds the libraries mid_lib;mid_extra
target_sources(mid_lib PRIVATE ../top/top.cpp)|mid_lib of mid/ builds ../top/top.cpp
CASES

[ $failures -eq 0 ] && echo "all cases behave"
exit $((failures > 0))
