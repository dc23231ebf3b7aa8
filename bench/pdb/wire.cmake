# Cost of the wire layer: tiles through the 512-byte write buffer against the
# raw pipe, tiles read back, doubles as text.
if(TARGET kesp_wire)
  kesp_add_bench(bench_wire SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_wire.cpp LIBS kesp_wire)
endif()
