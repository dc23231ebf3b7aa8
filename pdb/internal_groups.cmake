# The start-up registration (internal_procs.cpp) calls the register function
# of every internal procedure group that this build contains. The groups live
# in several folders and appear one by one, so the functions are found here by
# their definitions, and a generated header names the present ones, in their
# fixed order, with nullptr in the places of the others.
#
# Each place: the register function's name, then ("|") the other name some
# callers use for it.
set(kesp_internal_groups
  "brush_ui_procedures_register|register_brush_select_procs"
  "brushes_procedures_register|register_brushes_procs"
  "channel_procedures_register|register_channel_procs"
  "channel_ops_procedures_register|register_channel_ops_procs"
  "color_procedures_register|register_color_procs"
  "convert_procedures_register|register_convert_procs"
  "drawable_procedures_register|register_drawable_procs"
  "edit_procedures_register|register_edit_procs"
  "file_operations_procedures_register|register_fileops_procs"
  "floating_selections_procedures_register|register_floating_sel_procs"
  "qdisplay_procedures_register|register_qdisplay_procs"
  "image_procedures_register|register_qimage_procs"
  "image_mask_procedures_register|register_qimage_mask_procs"
  "kesprc_procedures_register|register_kesprc_procs"
  "gradients_procedures_register|register_gradient_procs"
  "gradient_ui_procedures_register|register_gradient_select_procs"
  "guide_procedures_register|register_guides_procs"
  "interface_procedures_register|register_interface_procs"
  "layer_procedures_register|register_layer_procs"
  "miscellaneous_procedures_register|register_misc_procs"
  "palette_procedures_register|register_palette_procs"
  "parasite_procedures_register|register_parasite_procs"
  "paths_procedures_register|register_paths_procs"
  "pattern_ui_procedures_register|register_pattern_select_procs"
  "patterns_procedures_register|register_patterns_procs"
  "plug_in_procedures_register|register_plug_in_procs"
  "procedural_db_procedures_register|register_procedural_db_procs"
  "text_procedures_register|register_text_tool_procs"
  "tool_procedures_register|register_tools_procs"
  "undo_procedures_register|register_undo_procs"
  "units_procedures_register|register_unit_procs")

# Folder -> the library its sources build.
set(kesp_group_dirs "pdb/procs;pdb;model;files")
set(kesp_group_lib_pdb/procs kesp_pdb_procs)
set(kesp_group_lib_pdb kesp_pdb)
set(kesp_group_lib_model kesp_model)
set(kesp_group_lib_files kesp_files)

set(kesp_defined_funcs "")
set(kesp_group_libs "")
foreach(dir IN LISTS kesp_group_dirs)
  file(GLOB group_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
  foreach(src IN LISTS group_sources)
    if(dir STREQUAL "pdb/procs")
      # A group file may gain its register function after it was created.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${src}")
    endif()
    file(STRINGS "${src}" defs REGEX "^void[ \t]+[a-z_]+[ \t]*\\([ \t]*(void)?[ \t]*\\)[ \t]*{")
    foreach(def IN LISTS defs)
      string(REGEX REPLACE "^void[ \t]+([a-z_]+).*" "\\1" fn "${def}")
      list(APPEND kesp_defined_funcs "${fn}")
      set(kesp_func_lib_${fn} "${kesp_group_lib_${dir}}")
    endforeach()
  endforeach()
endforeach()

set(decls "")
set(entries "")
foreach(place IN LISTS kesp_internal_groups)
  string(REPLACE "|" ";" names "${place}")
  set(found "")
  foreach(fn IN LISTS names)
    if(NOT found AND fn IN_LIST kesp_defined_funcs)
      set(found "${fn}")
    endif()
  endforeach()
  if(found)
    string(APPEND decls "void ${found}();\n")
    string(APPEND entries "  ${found}, \\\n")
    list(APPEND kesp_group_libs "${kesp_func_lib_${found}}")
  else()
    string(APPEND entries "  nullptr, \\\n")
  endif()
endforeach()
set(header "// Generated at configure time: the internal procedure groups of this build.\n#pragma once\n\n${decls}\n#define KESP_INTERNAL_GROUP_FUNCS { \\\n${entries}}\n")
set(header_path "${PROJECT_BINARY_DIR}/pdb/internal_groups.h")
if(EXISTS "${header_path}")
  file(READ "${header_path}" old_header)
else()
  set(old_header "")
endif()
if(NOT old_header STREQUAL header)
  file(WRITE "${header_path}" "${header}")
endif()

# The registration reaches into the libraries of the groups it calls (static
# libraries may depend on each other in a cycle).
list(REMOVE_DUPLICATES kesp_group_libs)
list(REMOVE_ITEM kesp_group_libs kesp_pdb)
foreach(lib IN LISTS kesp_group_libs)
  if(lib STREQUAL "kesp_files" AND NOT EXISTS "${PROJECT_SOURCE_DIR}/files/CMakeLists.txt")
    continue()
  endif()
  target_link_libraries(kesp_pdb PUBLIC ${lib})
endforeach()
