kesp_add_test(pixel_boundary_tests SOURCES test_boundary.cpp LIBS kesp_pixel)
