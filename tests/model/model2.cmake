# The image model's selection masks, layers, projection and the compositing
# of edits. No display needed.
kesp_add_test(model_selection_tests SOURCES test_selection.cpp LIBS kesp_model)
kesp_add_test(model_layer_tests SOURCES test_layers.cpp LIBS kesp_model)
kesp_add_test(model_projection_tests SOURCES test_projection.cpp LIBS kesp_model)
