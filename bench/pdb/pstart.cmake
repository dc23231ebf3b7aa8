# Plug-in start-up from an up-to-date cache against one query.
if(TARGET kesp-startplug AND TARGET kesp_pdb)
  kesp_add_bench(bench_plug_in_init SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_plug_in_init.cpp
                 LIBS kesp_pdb kesp_pdb_procs kesp_model kesp_pixel kesp_wire)
  kesp_uses_plug_in(bench_plug_in_init kesp-startplug KESP_STARTPLUG_PATH)
endif()
