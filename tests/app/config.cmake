kesp_add_test(app_config_tests
  SOURCES test_rc_tokenizer.cpp test_kesprc.cpp test_kesprc_statements.cpp test_kespunit.cpp
          test_datafiles.cpp
  LIBS kesp_app_core)
kesp_add_fuzzer(fuzz_kesprc SOURCES fuzz_kesprc.cpp LIBS kesp_app_core)
