// hox116 exports its documented C names and nothing else.
#include <gtest/gtest.h>

#include "tests/libs/hox/exported_symbols.h"

namespace {

// Compares the symbols a built library really exports with a fixed table of C names, so both a
// dropped export and a leaked internal one show up. The table is flat and grouped only for the
// reader. The test turns it into a sorted set and checks it for equality with the set read from
// the file at HOX116_PATH. Adding, renaming or removing an exported function or constant therefore
// needs the same change here. Names that start with an underscore are part of the expected set
// like the rest.
const char* const kExpected[] = {
    // Display colours and pixel conversion
    "hox_named_colors", "hox_visualinfo_new", "hox_visualinfo_destroy",
    "hox_visualinfo_get_dither", "hox_visualinfo_set_dither", "hox_allocate_color_cube",
    "hox_create_8bit_rgb", "hox_rgb_to_gdkcolor", "hox_rgb_to_gdkcolor_r",
    "hox_gc_set_foreground", "hox_gc_set_background", "hox_rgb_to_gdkimage",
    // Colour values
    "hox_rgb_white", "hox_rgb_black", "hox_rgb_zero", "hox_rgb_full", "hox_rgb_add",
    "hox_rgb_sub", "hox_rgb_mul", "hox_rgb_dist", "hox_rgb_max", "hox_rgb_min", "hox_rgb_clamp",
    "hox_rgb_set", "hox_rgb_gamma", "hox_rgba_add", "hox_rgba_sub", "hox_rgba_mul",
    "hox_rgba_dist", "hox_rgba_max", "hox_rgba_min", "hox_rgba_clamp", "hox_rgba_set",
    "hox_rgba_gamma", "hox_rgb_to_hsv", "hox_hsv_to_rgb", "hox_rgb_to_hsl", "hox_hsl_to_rgb",
    "_hox_value", "hox_rgb_to_hwb", "hox_hwb_to_rgb", "hox_bilinear", "hox_bilinear_8",
    "hox_bilinear_16", "hox_bilinear_32", "hox_bilinear_rgb", "hox_bilinear_rgba",
    "hox_adaptive_supersample_area", "hox_render_sub_pixel",
    // List box
    "hox_listbox_new", "hox_listbox_destroy", "hox_listbox_insert_item",
    "hox_listbox_prepend_item", "hox_listbox_append_item", "hox_listbox_insert_items",
    "hox_listbox_prepend_items", "hox_listbox_append_items", "hox_listbox_item_find_by_position",
    "hox_listbox_item_find_by_label", "hox_listbox_item_find_by_user_data",
    "hox_listbox_select_item_by_position", "hox_listbox_select_item_by_label",
    "hox_listbox_select_item_by_user_data", "hox_listbox_unselect_item_by_position",
    "hox_listbox_unselect_item_by_label", "hox_listbox_unselect_item_by_user_data",
    "hox_listbox_select_all", "hox_listbox_unselect_all", "hox_listbox_delete_item_by_position",
    "hox_listbox_delete_item_by_label", "hox_listbox_delete_item_by_user_data",
    "hox_listbox_delete_items_by_label", "hox_listbox_delete_items_by_user_data",
    "hox_listbox_clear_items", "hox_listbox_get_current_selection",
    "hox_listbox_set_current_selection", "hox_listbox_get", "hox_listbox_disable_signals",
    "hox_listbox_enable_signals", "_hox_listbox_signalhandler", "_hox_listbox_eventhandler",
    // Widget constructors and windows
    "_HoxAutoShowFlag", "hox_vbox_new", "hox_hbox_new", "hox_frame_new", "hox_vseparator_new",
    "hox_hseparator_new", "hox_label_new", "hox_label_aligned_new", "hox_drawing_area_new",
    "hox_pixmap_new", "hox_hscale_new", "hox_vscale_new", "hox_entryfield_text_new",
    "hox_entryfield_new", "hox_pushbutton_new", "hox_pushbutton_pixmap_new",
    "hox_togglebutton_pixmap_new", "hox_checkbutton_new", "hox_radiobutton_new",
    "hox_radiobutton_pixmap_new", "hox_option_menu_new", "hox_menu_bar_new", "hox_menu_new",
    "hox_image_menu_new", "hox_auto_show", "hox_cursor_set", "hox_application_window_new",
    "hox_application_window_destroy", "hox_dialog_window_new", "hox_dialog_window_destroy",
    // Maths and vectors
    "hox_deg_to_rad", "hox_rad_to_deg", "hox_mat_to_deg", "hox_clip_line", "hox_vector2_zero",
    "hox_vector2_unit_x", "hox_vector2_unit_y", "hox_vector3_zero", "hox_vector3_unit_x",
    "hox_vector3_unit_y", "hox_vector3_unit_z", "hox_vector2_set", "hox_vector2_add",
    "hox_vector2_sub", "hox_vector2_mul", "hox_vector2_neg", "hox_vector2_inner_product",
    "hox_vector2_cross_product", "hox_vector2_length", "hox_vector2_normalize",
    "hox_vector2_rotate", "hox_vector3_set", "hox_vector3_add", "hox_vector3_sub",
    "hox_vector3_mul", "hox_vector3_neg", "hox_vector3_inner_product",
    "hox_vector3_cross_product", "hox_vector3_length", "hox_vector3_normalize",
    "hox_vector3_rotate", "hox_3d_to_2d", "hox_2d_to_3d"};

// No library function is called here; only names are compared. A changed signature or a changed
// constant value passes this test and has to be caught by the tests of behaviour.
TEST(HoxExports, ExactlyTheDocumentedNames) {
  // The set drops the table's order and its groups, so a name may be added in whichever group
  // suits it. It also merges duplicates: a name listed twice counts once and gives no failure.
  const std::set<std::string> expected(std::begin(kExpected), std::end(kExpected));
  // Equality works in both directions, where a lookup of the expected names alone would miss extra
  // exports. A helper function that loses its static keyword, for example, turns up as one more
  // element on the left side.
  EXPECT_EQ(exported_symbols(HOX116_PATH), expected);
}

}  // namespace
