kesp_add_test(app_core_tests SOURCES test_app_core.cpp LIBS kesp_app_core)
