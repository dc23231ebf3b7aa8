# Compositing benchmarks; pixman is the outside reference (benchmark-only).
pkg_check_modules(PIXMAN_BENCH IMPORTED_TARGET pixman-1)
if(PIXMAN_BENCH_FOUND)
  kesp_add_bench(bench_composite SOURCES bench_composite.cpp
    LIBS kesp_pixel PkgConfig::PIXMAN_BENCH)
endif()
