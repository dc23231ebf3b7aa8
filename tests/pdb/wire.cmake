# The wire layer and messages (GLib only), the parameter conversion and the
# plug-in definitions with their cache file.
if(TARGET kesp_wire)
  kesp_add_test(pdb_wire_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_wire.cpp LIBS kesp_wire)
endif()
