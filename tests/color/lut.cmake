# Lookup-table builders of the colour subsystem.
kesp_add_test(color_lut_tests SOURCES test_lut_funcs.cpp LIBS kesp_color)
