# The wire layer and messages (GLib only), the parameter conversion and the
# plug-in definitions with their cache file.
if(TARGET kesp_wire)
  kesp_add_test(pdb_wire_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_wire.cpp LIBS kesp_wire)
  kesp_add_test(pdb_wire_buffer_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_wire_buffer.cpp
                LIBS kesp_wire)
endif()

# The fuzzer builds the wire, conversion and parasite sources itself so that
# they are instrumented.
kesp_add_fuzzer(fuzz_wire_reader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_wire_reader.cpp
          ${PROJECT_SOURCE_DIR}/pdb/wire.cpp ${PROJECT_SOURCE_DIR}/pdb/wire_messages.cpp
          ${PROJECT_SOURCE_DIR}/pdb/plug_in_params.cpp ${PROJECT_SOURCE_DIR}/model/parasite.cpp
  LIBS PkgConfig::GLIB)
if(TARGET fuzz_wire_reader)
  target_include_directories(fuzz_wire_reader PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(fuzz_wire_reader PRIVATE GETTEXT_PACKAGE="kesp")
  file(COPY ${CMAKE_CURRENT_LIST_DIR}/wire_seeds/ DESTINATION
       "${CMAKE_CURRENT_BINARY_DIR}/fuzz_wire_reader_corpus")
endif()

if(TARGET kesp_pdb)
  kesp_add_test(pdb_plug_in_params_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_plug_in_params.cpp LIBS kesp_pdb kesp_wire kesp_model)
endif()

if(TARGET kesp_pdb)
  kesp_add_test(pdb_plug_in_def_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_plug_in_def.cpp LIBS kesp_pdb kesp_base)
endif()
