# Whole-image operations: size, shadow, guides, image parasites, selection
# operations of an image, the edit buffers, offset and duplicate.
kesp_add_test(model_image_size_tests SOURCES test_image_size.cpp LIBS kesp_model)
if(TARGET kesp_pdb_procs)
  kesp_add_test(model_offset_duplicate_tests SOURCES test_offset_duplicate.cpp
    LIBS kesp_pdb_procs kesp_pdb kesp_model)
endif()
kesp_add_test(model_image_mask_tests SOURCES test_image_mask.cpp LIBS kesp_model)
kesp_add_test(model_global_edit_tests SOURCES test_global_edit.cpp LIBS kesp_model)
if(TARGET kesp_app)
  kesp_add_test(model_edit_dialog_tests SOURCES test_edit_dialogs.cpp LIBS kesp_app kesp_model GUI NOSAN)
endif()
kesp_add_test(model_whole_image_undo_tests SOURCES test_whole_image_undo.cpp LIBS kesp_model)
