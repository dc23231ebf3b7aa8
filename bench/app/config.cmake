kesp_add_bench(bench_kesprc SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_kesprc.cpp LIBS kesp_app_core)
