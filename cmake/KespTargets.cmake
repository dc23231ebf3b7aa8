# Helpers shared by every folder's CMakeLists.txt.

set(KESP_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
    -Wno-deprecated-declarations)
# Floating-point results of the compositing and filter code must not change
# with contraction into fused multiply-adds.
set(KESP_FP_FLAGS -ffp-contract=off)

if(KESP_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# kesp_library(NAME SOURCES ... [LIBS ...]): a static library of one folder.
function(kesp_library name)
  cmake_parse_arguments(KL "" "" "SOURCES;LIBS;PUBLIC_DEFS" ${ARGN})
  add_library(${name} STATIC ${KL_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}")
  target_compile_options(${name} PRIVATE ${KESP_WARNINGS} ${KESP_FP_FLAGS})
  target_compile_definitions(${name} PUBLIC GETTEXT_PACKAGE="kesp" ${KL_PUBLIC_DEFS})
  if(KL_LIBS)
    target_link_libraries(${name} PUBLIC ${KL_LIBS})
  endif()
endfunction()

# kesp_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...] [NOSAN]):
# a GoogleTest program run by CTest. NOSAN keeps it out of the sanitizer run
# (toolkit code with leaks of its own).
function(kesp_add_test name)
  cmake_parse_arguments(KT "NOSAN;GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(KESP_FUZZ)
    return()
  endif()
  if(KESP_SANITIZE AND KT_NOSAN)
    return()
  endif()
  add_executable(${name} ${KT_SOURCES})
  target_compile_options(${name} PRIVATE ${KESP_WARNINGS} ${KESP_FP_FLAGS})
  target_link_libraries(${name} PRIVATE ${KT_LIBS} kesp_test_support GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  set(labels ${KT_LABELS})
  if(KT_GUI)
    list(APPEND labels gui)
  endif()
  if(NOT KT_TIMEOUT)
    set(KT_TIMEOUT 600)
  endif()
  set(env "KESP_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "KESP_TEST_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(KESP_SANITIZE)
    # Leaks count however CTest is started: the suppressions name only the
    # toolkit's one-time allocations, and GLib's slice allocator, which would
    # keep freed list nodes (and what they point at) reachable, gives way to
    # plain malloc. The slow unwinder walks through the toolkit's libraries
    # (built without frame pointers), so a suppression sees the toolkit's
    # function names and a report reaches our own code.
    list(APPEND env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
      "G_SLICE=always-malloc")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${KT_TIMEOUT}
    ENVIRONMENT "${env}")
endfunction()

# kesp_add_fuzzer(NAME SOURCES ... [LIBS ...] [SECONDS n]): a libFuzzer target,
# built only with KESP_FUZZ (clang) and run by CTest for a bounded time.
function(kesp_add_fuzzer name)
  cmake_parse_arguments(KF "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT KESP_FUZZ)
    return()
  endif()
  if(NOT KF_SECONDS)
    set(KF_SECONDS 30)
  endif()
  add_executable(${name} ${KF_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined ${KESP_FP_FLAGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${KF_LIBS})
  add_dependencies(kesp_fuzzers ${name})
  set(corpus "${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus")
  file(MAKE_DIRECTORY "${corpus}")
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${KF_SECONDS} -rss_limit_mb=2048 -malloc_limit_mb=512
            -timeout=10 -print_final_stats=0 "${corpus}")
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

# kesp_add_bench(NAME SOURCES ... [LIBS ...]): a Google Benchmark program.
function(kesp_add_bench name)
  cmake_parse_arguments(KB "" "" "SOURCES;LIBS" ${ARGN})
  if(KESP_FUZZ OR KESP_SANITIZE OR NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${KB_SOURCES})
  # The shared benchmark helpers (bench/support/) also for benchmarks that
  # link none of our libraries.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${KESP_WARNINGS} ${KESP_FP_FLAGS})
  target_link_libraries(${name} PRIVATE ${KB_LIBS} benchmark::benchmark)
endfunction()

if(KESP_FUZZ AND NOT TARGET kesp_fuzzers)
  add_custom_target(kesp_fuzzers)
endif()

# kesp_plug_in(NAME SOURCES ... [LIBS ...]): a plug-in program on kesp116,
# installed into the plug-in directory, where it finds the installed kesp116.
# Test plug-ins are plain executables instead and are never installed.
function(kesp_plug_in name)
  cmake_parse_arguments(KP "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${KP_SOURCES})
  target_compile_options(${name} PRIVATE ${KESP_WARNINGS} ${KESP_FP_FLAGS})
  target_link_libraries(${name} PRIVATE kesp116 ${KP_LIBS})
  file(RELATIVE_PATH to_libdir "/${KESP_INSTALL_PLUGINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libdir}")
  install(TARGETS ${name} RUNTIME DESTINATION "${KESP_INSTALL_PLUGINDIR}")
  # The build tree's system kesprc (kesp_build_kesprc) searches every plug-in
  # program where it is built.
  set_property(GLOBAL APPEND PROPERTY KESP_BUILT_PLUG_INS ${name})
endfunction()

# kesp_build_kesprc(): writes the system kesprc an editor started from the
# build tree reads (scripts/kesp-in-tree.sh): the shipped file with the
# folder of every plug-in program built here after the personal one on
# "plug-in-path", as the installation adds its plug-in directory. Call it
# after every plug-in folder has been added.
function(kesp_build_kesprc)
  get_property(plug_ins GLOBAL PROPERTY KESP_BUILT_PLUG_INS)
  set(dirs "")
  foreach(p IN LISTS plug_ins)
    string(APPEND dirs ";$<TARGET_FILE_DIR:${p}>")
  endforeach()
  file(READ "${KESP_SOURCE_DATADIR}/kesprc" text)
  set(plug_in_path "\\(plug-in-path \"([^\"]*)\"\\)")
  if(NOT text MATCHES "${plug_in_path}")
    message(FATAL_ERROR "${KESP_SOURCE_DATADIR}/kesprc has no plug-in-path statement to extend")
  endif()
  string(REGEX REPLACE "${plug_in_path}" "(plug-in-path \"\\1${dirs}\")" text "${text}")
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/kesprc" CONTENT "${text}")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${KESP_SOURCE_DATADIR}/kesprc")
endfunction()

# kesp_write_layout(FILE): after every folder has been added, writes FILE
# with one line per source folder (tests and benchmarks aside):
#   folder <tab> its library <tab> the libraries it links, transitively
# A folder's library is its one static or shared library (object libraries
# are parts of it), or its program where it has none. A folder with two
# libraries, or a target building another folder's sources, stops the
# configuration: one folder, one library.
# scripts/check-includes.sh reads the file: a folder may include the
# folders of the libraries it links, nothing else.
function(_kesp_link_closure target out)
  set(seen "")
  get_target_property(todo ${target} LINK_LIBRARIES)
  if(NOT todo)
    set(todo "")
  endif()
  while(todo)
    list(POP_FRONT todo dep)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
    if(dep MATCHES "^\\$<" OR NOT TARGET ${dep})
      continue()
    endif()
    get_target_property(imported ${dep} IMPORTED)
    if(imported OR dep IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${dep})
    get_target_property(more ${dep} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND todo ${more})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(kesp_write_layout file)
  set(dirs "")
  set(todo "${PROJECT_SOURCE_DIR}")
  while(todo)
    list(POP_FRONT todo dir)
    get_property(subs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND todo ${subs})
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${dir}")
    if(rel STREQUAL "" OR rel MATCHES "^(tests|bench)(/|$)")
      continue()
    endif()
    list(APPEND dirs "${rel}")
  endwhile()
  list(SORT dirs)
  # Each folder's library, and which folder library stands for each target.
  foreach(rel IN LISTS dirs)
    get_property(targets DIRECTORY "${PROJECT_SOURCE_DIR}/${rel}" PROPERTY BUILDSYSTEM_TARGETS)
    set(libs "")
    set(programs "")
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
        list(APPEND libs ${t})
      elseif(type STREQUAL "EXECUTABLE" OR type STREQUAL "MODULE_LIBRARY")
        list(APPEND programs ${t})
      endif()
    endforeach()
    # A folder's targets build its own sources only (no target_sources
    # into another folder's library).
    foreach(t IN LISTS libs programs)
      get_target_property(sources ${t} SOURCES)
      foreach(src IN LISTS sources)
        if(src MATCHES "^\\$<")
          continue()
        endif()
        get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}/${rel}")
        get_filename_component(src_dir "${abs}" DIRECTORY)
        if(NOT src_dir STREQUAL "${PROJECT_SOURCE_DIR}/${rel}" AND
           NOT abs MATCHES "^${PROJECT_BINARY_DIR}/")
          message(FATAL_ERROR "${t} of ${rel}/ builds ${src}, a source of another folder")
        endif()
      endforeach()
    endforeach()
    list(LENGTH libs n)
    if(n GREATER 1)
      message(FATAL_ERROR "${rel}/ holds the libraries ${libs}: give each its own folder")
    endif()
    if(n EQUAL 0)
      list(GET programs 0 libs)
    endif()
    set(lib_of_${rel} "${libs}")
    set(targets_of_${rel} "${targets}")
    foreach(t IN LISTS targets)
      set(folder_lib_${t} "${libs}")
    endforeach()
  endforeach()
  set(text "# folder\tlibrary\tlinked libraries (written by the configuration)\n")
  foreach(rel IN LISTS dirs)
    set(linked "")
    foreach(t IN LISTS targets_of_${rel})
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
        continue()
      endif()
      _kesp_link_closure(${t} deps)
      foreach(d IN LISTS deps)
        if(DEFINED folder_lib_${d} AND NOT folder_lib_${d} STREQUAL lib_of_${rel})
          list(APPEND linked ${folder_lib_${d}})
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES linked)
    list(SORT linked)
    list(JOIN linked " " linked)
    set(lib "${lib_of_${rel}}")
    if(lib STREQUAL "")
      set(lib "-")
    endif()
    string(APPEND text "${rel}\t${lib}\t${linked}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()
