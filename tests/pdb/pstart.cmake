# Plug-in start-up, menus, temporary procedures and progress, with a test
# plug-in program whose procedures are named after its own file name.
if(TARGET kesp_pdb AND TARGET kesp_pdb_procs AND TARGET kesp116 AND NOT KESP_FUZZ)
  add_executable(kesp-startplug ${CMAKE_CURRENT_LIST_DIR}/plugins/kesp-startplug.cpp)
  target_compile_options(kesp-startplug PRIVATE ${KESP_WARNINGS})
  target_link_libraries(kesp-startplug PRIVATE kesp116)

  kesp_add_test(pdb_plug_in_start_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_plug_in_init.cpp ${CMAKE_CURRENT_LIST_DIR}/test_plug_in_menus.cpp
    LIBS kesp_pdb kesp_pdb_procs kesp_model kesp_pixel kesp_wire)
  if(TARGET pdb_plug_in_start_tests)
    target_compile_definitions(pdb_plug_in_start_tests PRIVATE
      KESP_STARTPLUG_PATH="$<TARGET_FILE:kesp-startplug>")
    add_dependencies(pdb_plug_in_start_tests kesp-startplug)
  endif()
endif()
