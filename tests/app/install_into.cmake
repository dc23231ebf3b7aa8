# Installs the build BUILD into a fresh prefix PREFIX, as a user would with
# `cmake --install BUILD --prefix PREFIX`.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing into ${PREFIX} failed: ${status}")
endif()
