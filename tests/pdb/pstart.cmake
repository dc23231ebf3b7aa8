# Plug-in start-up, menus, temporary procedures and progress, with a test
# plug-in program whose procedures are named after its own file name.
if(TARGET kesp_pdb AND TARGET kesp_pdb_procs AND TARGET kesp116 AND NOT KESP_FUZZ)
  kesp_test_plug_in(kesp-startplug)

  kesp_add_test(pdb_plug_in_start_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_plug_in_init.cpp ${CMAKE_CURRENT_LIST_DIR}/test_plug_in_menus.cpp
    LIBS kesp_pdb kesp_pdb_procs kesp_model kesp_model_recorder kesp_pixel kesp_wire)
  kesp_uses_plug_in(pdb_plug_in_start_tests kesp-startplug KESP_STARTPLUG_PATH)
endif()
