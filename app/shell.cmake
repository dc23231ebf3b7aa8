# The program entry, start-up and shut-down, batch mode, the first-run
# installation, the start-up window, query boxes and message box (kesp_app),
# and the program kesp itself (build/app/kesp).
set(kesp_app_sources
  app_procs.cpp batch.cpp install.cpp interface.cpp main_options.cpp signals.cpp
  splash.cpp standins.cpp)
list(TRANSFORM kesp_app_sources PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
kesp_library(kesp_app SOURCES ${kesp_app_sources} LIBS kesp_base PkgConfig::GTK2 PkgConfig::GLIB)

add_executable(kesp "${CMAKE_CURRENT_SOURCE_DIR}/main.cpp")
target_compile_options(kesp PRIVATE ${KESP_WARNINGS} ${KESP_FP_FLAGS})
target_compile_definitions(kesp PRIVATE KESP_LOCALEDIR="${KESP_LOCALEDIR}")
target_link_libraries(kesp PRIVATE kesp_app)

# The subsystems are folders configured after this one: link whichever exist
# once every folder has been read, higher layers first.
function(kesp_app_link_subsystems)
  foreach(lib kesp_dialogs kesp_tools kesp_paint kesp_files kesp_display kesp_resources
              kesp_model_ui kesp_widgets kesp_pdb_procs kesp_pdb kesp_model kesp_color kesp_pixel kesp_wire)
    if(TARGET ${lib})
      target_link_libraries(kesp_app PUBLIC ${lib})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kesp_app_link_subsystems)
