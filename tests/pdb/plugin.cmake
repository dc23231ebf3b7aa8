# Plug-in processes, runs and message handling, with the test plug-in program
# built on kesp116 as the child.
if(TARGET kesp_pdb AND TARGET kesp_pdb_procs AND TARGET kesp116 AND NOT KESP_FUZZ)
  kesp_test_plug_in(kesp-testplug)

  kesp_add_test(pdb_plug_in_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_plug_in.cpp ${CMAKE_CURRENT_LIST_DIR}/test_plug_in_handlers.cpp
    LIBS kesp_pdb kesp_pdb_procs kesp_model kesp_model_recorder kesp_pixel kesp_wire)
  kesp_uses_plug_in(pdb_plug_in_tests kesp-testplug KESP_TESTPLUG_PATH)
endif()

# The host's message handling against arbitrary plug-in input; the host and
# wire sources are built into the fuzzer so that they are instrumented.
if(TARGET kesp_pdb)
  kesp_add_fuzzer(fuzz_plug_in_handlers
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_plug_in_handlers.cpp
            ${PROJECT_SOURCE_DIR}/pdb/plug_in.cpp ${PROJECT_SOURCE_DIR}/pdb/plug_in_handlers.cpp
            ${PROJECT_SOURCE_DIR}/pdb/wire.cpp ${PROJECT_SOURCE_DIR}/pdb/wire_messages.cpp
            ${PROJECT_SOURCE_DIR}/pdb/plug_in_params.cpp
    LIBS kesp_pdb kesp_model kesp_pixel kesp_base)
endif()
if(TARGET fuzz_plug_in_handlers)
  file(COPY ${CMAKE_CURRENT_LIST_DIR}/wire_seeds/ DESTINATION
       "${CMAKE_CURRENT_BINARY_DIR}/fuzz_plug_in_handlers_corpus")
endif()
