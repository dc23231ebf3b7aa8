# The program entry and the shell's windows. shell_tests run in process
# without a display; shell_program_tests start the real kesp program;
# shell_window_tests drive the windows under the X server.
if(TARGET kesp_app)
  kesp_add_test(shell_tests SOURCES test_shell_batch.cpp LIBS kesp_app)
endif()
if(TARGET kesp)
  kesp_add_test(shell_program_tests SOURCES test_shell_program.cpp GUI)
  if(TARGET shell_program_tests)
    add_dependencies(shell_program_tests kesp)
  endif()
endif()
if(TARGET kesp_app)
  kesp_add_test(shell_window_tests SOURCES test_shell_windows.cpp LIBS kesp_app GUI NOSAN)
endif()

# The scripting extension's test stand-in, a plug-in program on kesp116 that
# the program tests and the start-up benchmark put on the plug-in path.
if(TARGET kesp116 AND NOT KESP_FUZZ)
  add_executable(quill-eval-test ${CMAKE_CURRENT_LIST_DIR}/plugins/quill-eval-test.cpp)
  target_compile_options(quill-eval-test PRIVATE ${KESP_WARNINGS})
  target_link_libraries(quill-eval-test PRIVATE kesp116)
  if(TARGET shell_program_tests)
    target_compile_definitions(shell_program_tests PRIVATE
      KESP_QUILL_EVAL_PATH="$<TARGET_FILE:quill-eval-test>")
    add_dependencies(shell_program_tests quill-eval-test)
  endif()
endif()
