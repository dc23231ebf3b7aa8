# The procedure database core, its procedure group, the start-up
# registration and the serialiser.
if(TARGET kesp_pdb)
  kesp_add_test(pdb_core_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pdb_core.cpp LIBS kesp_pdb)
  kesp_add_test(pdb_dispatch_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pdb_dispatch.cpp
                LIBS kesp_pdb)
  kesp_add_test(pdb_serialize_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pdb_serialize.cpp
                LIBS kesp_pdb)
endif()
if(TARGET kesp_pdb_procs)
  kesp_add_test(pdb_procs_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pdb_procs.cpp
                LIBS kesp_pdb kesp_pdb_procs)
endif()
if(TARGET kesp_pdb AND TARGET kesp_model)
  kesp_add_test(pdb_id_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pdb_ids.cpp
                LIBS kesp_pdb kesp_model)
endif()
