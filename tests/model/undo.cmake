# Undo history, record kinds, layer and channel stacks, floating selection.
kesp_add_test(model_undo_tests SOURCES test_undo.cpp LIBS kesp_model)
kesp_add_test(model_undo_stack_tests SOURCES test_undo_stacks.cpp LIBS kesp_model)
