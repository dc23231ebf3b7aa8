# The tile store: tiles, tile managers, the tile cache, swap files, pixel
# regions, and the large stress run.
set(_tiles_dir "${CMAKE_CURRENT_LIST_DIR}")
if(TARGET kesp_pixel)
  foreach(_t test_tiles test_tile_cache test_tile_swap test_pixel_region test_tile_stress)
    kesp_add_test(${_t} SOURCES "${_tiles_dir}/${_t}.cpp" LIBS kesp_pixel)
  endforeach()
endif()
