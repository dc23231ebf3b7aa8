# Compositing: row functions and layer modes, region compositing and copying,
# temporary buffers, preview cache, lookup tables. pixman is a test-only
# reference for the modes that have an independent definition.
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
kesp_add_test(composite_rows_tests SOURCES test_composite_rows.cpp
  LIBS kesp_pixel PkgConfig::PIXMAN)
kesp_add_test(composite_region_tests SOURCES test_composite_region.cpp LIBS kesp_pixel)
kesp_add_test(composite_buffer_tests SOURCES test_composite_buffers.cpp LIBS kesp_pixel)
