# Plug-in processes, runs and message handling, with the test plug-in program
# built on kesp116 as the child.
if(TARGET kesp_pdb AND TARGET kesp_pdb_procs AND TARGET kesp116 AND NOT KESP_FUZZ)
  add_executable(kesp-testplug ${CMAKE_CURRENT_LIST_DIR}/plugins/kesp-testplug.cpp)
  target_compile_options(kesp-testplug PRIVATE ${KESP_WARNINGS})
  target_link_libraries(kesp-testplug PRIVATE kesp116)

  kesp_add_test(pdb_plug_in_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_plug_in.cpp ${CMAKE_CURRENT_LIST_DIR}/test_plug_in_handlers.cpp
    LIBS kesp_pdb kesp_pdb_procs kesp_model kesp_pixel kesp_wire)
  if(TARGET pdb_plug_in_tests)
    target_compile_definitions(pdb_plug_in_tests PRIVATE
      KESP_TESTPLUG_PATH="$<TARGET_FILE:kesp-testplug>")
    add_dependencies(pdb_plug_in_tests kesp-testplug)
  endif()
endif()
