# Writes the installed system kesprc at install time, when
# CMAKE_INSTALL_PREFIX is the prefix installed to: the shipped file with the
# installation's plug-in directory after the personal one on "plug-in-path".
# Set before: kesprc_source, kesp_data and kesp_plugins (relative to the
# prefix, or absolute).
foreach(dir kesp_data kesp_plugins)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()

file(READ "${kesprc_source}" text)
set(plug_in_path "\\(plug-in-path \"([^\"]*)\"\\)")
if(NOT text MATCHES "${plug_in_path}")
  message(FATAL_ERROR "${kesprc_source} has no plug-in-path statement to extend")
endif()
string(REGEX REPLACE "${plug_in_path}" "(plug-in-path \"\\1;${kesp_plugins}\")" text "${text}")

set(target "$ENV{DESTDIR}${kesp_data}/kesprc")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${text}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
