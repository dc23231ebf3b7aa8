# The image model: object base, sets, signals, parasites, lists, drawables,
# images and channels. No display needed.
kesp_add_test(model_object_tests SOURCES test_objects.cpp LIBS kesp_model)
kesp_add_test(model_parasite_tests SOURCES test_parasites.cpp LIBS kesp_model)
kesp_add_test(model_image_tests SOURCES test_image_model.cpp LIBS kesp_model)
