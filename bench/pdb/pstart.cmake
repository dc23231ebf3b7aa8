# Plug-in start-up from an up-to-date cache against one query.
if(TARGET kesp-startplug AND TARGET kesp_pdb)
  kesp_add_bench(bench_plug_in_init SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_plug_in_init.cpp
                 LIBS kesp_pdb kesp_pdb_procs kesp_model kesp_pixel kesp_wire)
  if(TARGET bench_plug_in_init)
    target_compile_definitions(bench_plug_in_init PRIVATE
      KESP_STARTPLUG_PATH="$<TARGET_FILE:kesp-startplug>")
    add_dependencies(bench_plug_in_init kesp-startplug)
  endif()
endif()
