# Test plug-in programs and the targets that start them (sorted before the
# fragments and benchmarks that call these).

# Builds the plug-in program NAME from plugins/NAME.cpp on kesp116.
function(kesp_test_plug_in name)
  add_executable(${name} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/plugins/${name}.cpp)
  target_compile_options(${name} PRIVATE ${KESP_WARNINGS})
  target_link_libraries(${name} PRIVATE kesp116)
endfunction()

# Gives TARGET, where it exists, the path of PROGRAM as the macro DEFINE and
# builds PROGRAM before it.
function(kesp_uses_plug_in target program define)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE ${define}="$<TARGET_FILE:${program}>")
    add_dependencies(${target} ${program})
  endif()
endfunction()
