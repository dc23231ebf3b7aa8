if(TARGET kesp)
  kesp_add_bench(bench_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp
                 LIBS PkgConfig::GTK2)
  if(TARGET bench_startup)
    target_compile_definitions(bench_startup PRIVATE KESP_PROGRAM="$<TARGET_FILE:kesp>"
                               KESP_SOURCE_DATADIR="${KESP_SOURCE_DATADIR}")
    add_dependencies(bench_startup kesp)
    if(TARGET quill-eval-test)
      target_compile_definitions(bench_startup PRIVATE
                                 KESP_QUILL_EVAL_PATH="$<TARGET_FILE:quill-eval-test>")
      add_dependencies(bench_startup quill-eval-test)
    endif()
  endif()
endif()
