# Cost of plug-in runs over the host's pipes: a large drawable to a plug-in
# and back, and empty procedure calls, each against the raw pipe between two
# processes measured in the same run.
if(TARGET kesp-testplug AND TARGET kesp_pdb)
  kesp_add_bench(bench_plug_in SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_plug_in.cpp
                 LIBS kesp_pdb kesp_pdb_procs kesp_model kesp_pixel kesp_wire)
  kesp_uses_plug_in(bench_plug_in kesp-testplug KESP_TESTPLUG_PATH)
endif()
