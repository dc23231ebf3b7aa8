# The configuration core: tokenizer, main configuration, units, data-file
# scanner, directories and the statements handed on to other subsystems.
kesp_add_test(app_config_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_rc_tokenizer.cpp ${CMAKE_CURRENT_LIST_DIR}/test_kesprc.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_kesprc_statements.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_kespunit.cpp ${CMAKE_CURRENT_LIST_DIR}/test_datafiles.cpp
  LIBS kesp_app_core)

# The fuzzer builds the reader's sources itself so that they are instrumented.
kesp_add_fuzzer(fuzz_kesprc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_kesprc.cpp
          ${PROJECT_SOURCE_DIR}/app/rc_tokenizer.cpp ${PROJECT_SOURCE_DIR}/app/kesprc.cpp
          ${PROJECT_SOURCE_DIR}/app/kesprc_statements.cpp ${PROJECT_SOURCE_DIR}/app/kespunit.cpp
          ${PROJECT_SOURCE_DIR}/app/kesp_dirs.cpp
  LIBS kesp_app_core PkgConfig::GLIB)
if(TARGET fuzz_kesprc)
  target_include_directories(fuzz_kesprc PRIVATE "${PROJECT_SOURCE_DIR}")
  file(COPY ${CMAKE_CURRENT_LIST_DIR}/kesprc_seeds/ DESTINATION
       "${CMAKE_CURRENT_BINARY_DIR}/fuzz_kesprc_corpus")
endif()
