# The dialog builders, with real widgets under the X server.
if(TARGET kesp_widgets)
  kesp_add_test(widgets_builder_tests SOURCES test_dialog_builders.cpp LIBS kesp_widgets GUI NOSAN)
endif()
