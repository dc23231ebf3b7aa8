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
