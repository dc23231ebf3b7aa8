# The tile store: tiles, tile managers, the tile cache, swap files, pixel
# regions, and the large stress run.
set(_tiles_dir "${CMAKE_CURRENT_LIST_DIR}")
if(TARGET kesp_pixel)
  kesp_add_test(test_tiles SOURCES "${_tiles_dir}/test_tiles.cpp" LIBS kesp_pixel)
endif()
if(TARGET kesp_pixel)
  kesp_add_test(test_tile_cache SOURCES "${_tiles_dir}/test_tile_cache.cpp" LIBS kesp_pixel)
endif()
if(TARGET kesp_pixel)
  kesp_add_test(test_tile_swap SOURCES "${_tiles_dir}/test_tile_swap.cpp" LIBS kesp_pixel)
endif()
