# Cost of the procedure database: executing an internal procedure by name
# against calling its function directly, and name lookups.
if(TARGET kesp_pdb AND TARGET kesp_pdb_procs)
  kesp_add_bench(bench_pdb SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_pdb.cpp
                 LIBS kesp_pdb kesp_pdb_procs)
endif()
