// The signatures of every built group, written out from their group tables, against the records the groups register, and the
// database's query procedure finding each group's records.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pdb/procedural_db.h"
#include "pdb/procs/brushes_cmds.h"
#include "pdb/procs/channel_cmds.h"
#include "pdb/procs/color_cmds.h"
#include "pdb/procs/convert_cmds.h"
#include "pdb/procs/gradients_cmds.h"
#include "pdb/procs/palette_cmds.h"
#include "pdb/procs/patterns_cmds.h"
#include "pdb/procs/channel_ops_cmds.h"
#include "pdb/procs/drawable_cmds.h"
#include "pdb/procs/edit_cmds.h"
#include "pdb/procs/fileops_cmds.h"
#include "pdb/procs/floating_sel_cmds.h"
#include "pdb/procs/guides_cmds.h"
#include "pdb/procs/interface_cmds.h"
#include "pdb/procs/kesprc_cmds.h"
#include "pdb/procs/layer_cmds.h"
#include "pdb/procs/misc_cmds.h"
#include "pdb/procs/parasite_cmds.h"
#include "pdb/procs/paths_cmds.h"
#include "pdb/procs/plug_in_cmds.h"
#include "pdb/procs/procedural_db_cmds.h"
#include "pdb/procs/qdisplay_cmds.h"
#include "pdb/procs/qimage_cmds.h"
#include "pdb/procs/qimage_mask_cmds.h"
#include "pdb/procs/text_cmds.h"
#include "pdb/procs/tools_cmds.h"
#include "pdb/procs/undo_cmds.h"
#include "pdb/procs/unit_cmds.h"
#include "tests/support/kesp_test.h"

namespace {

// Registers the procedure groups in the shared database and compares their records with rows of
// names and type strings written out by hand. The table of groups ties each set of rows to its
// register function; two tests walk it, emptying the database before each group so that one
// group's records cannot be taken for another's. One helper turns a record's definitions into the
// notation of the rows, and another gathers the registered names. A third test looks for
// enumeration text in argument descriptions. Changing a procedure's signature means changing its
// row here as well.
struct Signature {
  const char* name;
  const char* args;    // types in order, without "PDB_"
  // The status slot is not listed. An empty string means a procedure without values, whose reply
  // still has that one slot.
  const char* values;
};

// Arrays are preceded by their length, so a list of IDs takes two values, INT32 then INT32ARRAY.
// kesp_image_lower_channel takes a LAYER, not a CHANNEL, because it shares its description with
// kesp_image_lower_layer; a test below compares the two.
const Signature image_group[] = {
    {"kesp_list_images", "", "INT32 INT32ARRAY"},
    {"kesp_image_new", "INT32 INT32 INT32", "IMAGE"},
    {"kesp_image_resize", "IMAGE INT32 INT32 INT32 INT32", ""},
    {"kesp_image_scale", "IMAGE INT32 INT32", ""},
    {"kesp_image_delete", "IMAGE", ""},
    {"kesp_image_free_shadow", "IMAGE", ""},
    {"kesp_image_get_layers", "IMAGE", "INT32 INT32ARRAY"},
    {"kesp_image_get_channels", "IMAGE", "INT32 INT32ARRAY"},
    {"kesp_image_unset_active_channel", "IMAGE", ""},
    {"kesp_image_pick_correlate_layer", "IMAGE INT32 INT32", "LAYER"},
    {"kesp_image_raise_layer", "IMAGE LAYER", ""},
    {"kesp_image_lower_layer", "IMAGE LAYER", ""},
    {"kesp_image_raise_layer_to_top", "IMAGE LAYER", ""},
    {"kesp_image_lower_layer_to_bottom", "IMAGE LAYER", ""},
    {"kesp_image_merge_visible_layers", "IMAGE INT32", "LAYER"},
    {"kesp_image_merge_down", "IMAGE LAYER INT32", "LAYER"},
    {"kesp_image_flatten", "IMAGE", "LAYER"},
    {"kesp_image_add_layer", "IMAGE LAYER INT32", ""},
    {"kesp_image_remove_layer", "IMAGE LAYER", ""},
    {"kesp_image_add_layer_mask", "IMAGE LAYER CHANNEL", ""},
    {"kesp_image_remove_layer_mask", "IMAGE LAYER INT32", ""},
    {"kesp_image_raise_channel", "IMAGE CHANNEL", ""},
    {"kesp_image_lower_channel", "IMAGE LAYER", ""},
    {"kesp_image_add_channel", "IMAGE CHANNEL INT32", ""},
    {"kesp_image_remove_channel", "IMAGE CHANNEL", ""},
    {"kesp_image_active_drawable", "IMAGE", "DRAWABLE"},
    {"kesp_image_base_type", "IMAGE", "INT32"},
    {"kesp_image_get_cmap", "IMAGE", "INT32 INT8ARRAY"},
    {"kesp_image_set_cmap", "IMAGE INT32 INT8ARRAY", ""},
    {"kesp_image_enable_undo", "IMAGE", "INT32"},
    {"kesp_image_disable_undo", "IMAGE", "INT32"},
    {"kesp_image_clean_all", "IMAGE", ""},
    {"kesp_image_floating_selection", "IMAGE", "LAYER"},
    {"kesp_image_floating_sel_attached_to", "IMAGE", "DRAWABLE"},
    {"kesp_image_thumbnail", "IMAGE INT32 INT32", "INT32 INT32 INT32 INT32 INT8ARRAY"},
    {"kesp_image_width", "IMAGE", "INT32"},
    {"kesp_image_height", "IMAGE", "INT32"},
    {"kesp_image_get_active_layer", "IMAGE", "LAYER"},
    {"kesp_image_set_active_layer", "IMAGE LAYER", ""},
    {"kesp_image_get_active_channel", "IMAGE", "CHANNEL"},
    {"kesp_image_set_active_channel", "IMAGE CHANNEL", ""},
    {"kesp_image_get_selection", "IMAGE", "SELECTION"},
    {"kesp_image_get_component_active", "IMAGE INT32", "INT32"},
    {"kesp_image_set_component_active", "IMAGE INT32 INT32", ""},
    {"kesp_image_get_component_visible", "IMAGE INT32", "INT32"},
    {"kesp_image_set_component_visible", "IMAGE INT32 INT32", ""},
    {"kesp_image_get_filename", "IMAGE", "STRING"},
    {"kesp_image_set_filename", "IMAGE STRING", ""},
    {"kesp_image_get_resolution", "IMAGE", "FLOAT FLOAT"},
    {"kesp_image_set_resolution", "IMAGE FLOAT FLOAT", ""},
    {"kesp_image_get_unit", "IMAGE", "INT32"},
    {"kesp_image_set_unit", "IMAGE INT32", ""},
    {"kesp_image_get_layer_by_tattoo", "IMAGE INT32", "LAYER"},
    {"kesp_image_get_channel_by_tattoo", "IMAGE INT32", "CHANNEL"},
};

// A layer mask is handed out as a CHANNEL, so kesp_layer_create_mask and kesp_layer_mask do not
// return a LAYER. Opacity crosses the database as a FLOAT: a layer made with 100.0 reads back as
// 100.
const Signature layer_group[] = {
    {"kesp_layer_new", "IMAGE INT32 INT32 INT32 STRING FLOAT INT32", "LAYER"},
    {"kesp_layer_copy", "LAYER INT32", "LAYER"},
    {"kesp_layer_create_mask", "LAYER INT32", "CHANNEL"},
    {"kesp_layer_scale", "LAYER INT32 INT32 INT32", ""},
    {"kesp_layer_resize", "LAYER INT32 INT32 INT32 INT32", ""},
    {"kesp_layer_delete", "LAYER", ""},
    {"kesp_layer_translate", "LAYER INT32 INT32", ""},
    {"kesp_layer_add_alpha", "LAYER", ""},
    {"kesp_layer_set_offsets", "LAYER INT32 INT32", ""},
    {"kesp_layer_mask", "LAYER", "CHANNEL"},
    {"kesp_layer_is_floating_sel", "LAYER", "INT32"},
    {"kesp_layer_get_name", "LAYER", "STRING"},
    {"kesp_layer_set_name", "LAYER STRING", ""},
    {"kesp_layer_get_visible", "LAYER", "INT32"},
    {"kesp_layer_set_visible", "LAYER INT32", ""},
    {"kesp_layer_get_preserve_trans", "LAYER", "INT32"},
    {"kesp_layer_set_preserve_trans", "LAYER INT32", ""},
    {"kesp_layer_get_apply_mask", "LAYER", "INT32"},
    {"kesp_layer_set_apply_mask", "LAYER INT32", ""},
    {"kesp_layer_get_show_mask", "LAYER", "INT32"},
    {"kesp_layer_set_show_mask", "LAYER INT32", ""},
    {"kesp_layer_get_edit_mask", "LAYER", "INT32"},
    {"kesp_layer_set_edit_mask", "LAYER INT32", ""},
    {"kesp_layer_get_opacity", "LAYER", "FLOAT"},
    {"kesp_layer_set_opacity", "LAYER FLOAT", ""},
    {"kesp_layer_get_mode", "LAYER", "INT32"},
    {"kesp_layer_set_mode", "LAYER INT32", ""},
    {"kesp_layer_get_linked", "LAYER", "INT32"},
    {"kesp_layer_set_linked", "LAYER INT32", ""},
    {"kesp_layer_get_tattoo", "LAYER", "INT32"},
};

// The layer, layer_mask and channel rows answer with a plain INT32, not with an ID of those types.
// A pixel is a byte count and its bytes, so a white RGB pixel comes back as 3 and ffffff;
// kesp_drawable_set_pixel takes the same pair after the coordinates.
const Signature drawable_group[] = {
    {"kesp_drawable_merge_shadow", "DRAWABLE INT32", ""},
    {"kesp_drawable_fill", "DRAWABLE INT32", ""},
    {"kesp_drawable_update", "DRAWABLE INT32 INT32 INT32 INT32", ""},
    {"kesp_drawable_mask_bounds", "DRAWABLE", "INT32 INT32 INT32 INT32 INT32"},
    {"kesp_drawable_image", "DRAWABLE", "IMAGE"},
    {"kesp_drawable_type", "DRAWABLE", "INT32"},
    {"kesp_drawable_has_alpha", "DRAWABLE", "INT32"},
    {"kesp_drawable_type_with_alpha", "DRAWABLE", "INT32"},
    {"kesp_drawable_color", "DRAWABLE", "INT32"},
    {"kesp_drawable_gray", "DRAWABLE", "INT32"},
    {"kesp_drawable_indexed", "DRAWABLE", "INT32"},
    {"kesp_drawable_bytes", "DRAWABLE", "INT32"},
    {"kesp_drawable_width", "DRAWABLE", "INT32"},
    {"kesp_drawable_height", "DRAWABLE", "INT32"},
    {"kesp_drawable_offsets", "DRAWABLE", "INT32 INT32"},
    {"kesp_drawable_layer", "DRAWABLE", "INT32"},
    {"kesp_drawable_layer_mask", "DRAWABLE", "INT32"},
    {"kesp_drawable_channel", "DRAWABLE", "INT32"},
    {"kesp_drawable_get_pixel", "DRAWABLE INT32 INT32", "INT32 INT8ARRAY"},
    {"kesp_drawable_set_pixel", "DRAWABLE INT32 INT32 INT32 INT8ARRAY", ""},
    {"kesp_drawable_set_image", "DRAWABLE IMAGE", ""},
    {"kesp_drawable_thumbnail", "DRAWABLE INT32 INT32", "INT32 INT32 INT32 INT32 INT8ARRAY"},
};

// A colour travels as one COLOR argument or value, not as three numbers. Unlike the layer group,
// creation takes no type argument: the two INT32s are followed directly by the name.
const Signature channel_group[] = {
    {"kesp_channel_new", "IMAGE INT32 INT32 STRING FLOAT COLOR", "CHANNEL"},
    {"kesp_channel_copy", "CHANNEL", "CHANNEL"},
    {"kesp_channel_delete", "CHANNEL", ""},
    {"kesp_channel_get_name", "CHANNEL", "STRING"},
    {"kesp_channel_set_name", "CHANNEL STRING", ""},
    {"kesp_channel_get_visible", "CHANNEL", "INT32"},
    {"kesp_channel_set_visible", "CHANNEL INT32", ""},
    {"kesp_channel_get_show_masked", "CHANNEL", "INT32"},
    {"kesp_channel_set_show_masked", "CHANNEL INT32", ""},
    {"kesp_channel_get_opacity", "CHANNEL", "FLOAT"},
    {"kesp_channel_set_opacity", "CHANNEL FLOAT", ""},
    {"kesp_channel_get_color", "CHANNEL", "COLOR"},
    {"kesp_channel_set_color", "CHANNEL COLOR", ""},
    {"kesp_channel_get_tattoo", "CHANNEL", "INT32"},
};

// Most rows name the image whose selection they work on. The exceptions are float, layer_alpha and
// load, which take a DRAWABLE, a LAYER and a CHANNEL and no image. In the bounds the corner
// coordinates are values 1 to 4, after a first INT32.
const Signature image_mask_group[] = {
    {"kesp_selection_bounds", "IMAGE", "INT32 INT32 INT32 INT32 INT32"},
    {"kesp_selection_value", "IMAGE INT32 INT32", "INT32"},
    {"kesp_selection_is_empty", "IMAGE", "INT32"},
    {"kesp_selection_translate", "IMAGE INT32 INT32", ""},
    {"kesp_selection_float", "DRAWABLE INT32 INT32", "LAYER"},
    {"kesp_selection_clear", "IMAGE", ""},
    {"kesp_selection_invert", "IMAGE", ""},
    {"kesp_selection_sharpen", "IMAGE", ""},
    {"kesp_selection_all", "IMAGE", ""},
    {"kesp_selection_none", "IMAGE", ""},
    {"kesp_selection_feather", "IMAGE FLOAT", ""},
    {"kesp_selection_border", "IMAGE INT32", ""},
    {"kesp_selection_grow", "IMAGE INT32", ""},
    {"kesp_selection_shrink", "IMAGE INT32", ""},
    {"kesp_selection_layer_alpha", "LAYER", ""},
    {"kesp_selection_load", "CHANNEL", ""},
    {"kesp_selection_save", "IMAGE", "CHANNEL"},
};

// These take the drawable alone, without its image. Paste is the one with a value, the LAYER it
// made, so its caller must keep that ID to go on working with it.
const Signature edit_group[] = {
    {"kesp_edit_cut", "DRAWABLE", ""},
    {"kesp_edit_copy", "DRAWABLE", ""},
    {"kesp_edit_paste", "DRAWABLE INT32", "LAYER"},
    {"kesp_edit_clear", "DRAWABLE", ""},
    {"kesp_edit_fill", "DRAWABLE", ""},
    {"kesp_edit_stroke", "DRAWABLE", ""},
};

// The floating selection itself is passed as a LAYER. In attach it comes first and the target
// DRAWABLE second; the database checks declared types, so a call with the two typed the other way
// round is a calling error.
const Signature floating_sel_group[] = {
    {"kesp_floating_sel_remove", "LAYER", ""},
    {"kesp_floating_sel_anchor", "LAYER", ""},
    {"kesp_floating_sel_to_layer", "LAYER", ""},
    {"kesp_floating_sel_attach", "LAYER DRAWABLE", ""},
    {"kesp_floating_sel_rigor", "LAYER INT32", ""},
    {"kesp_floating_sel_relax", "LAYER INT32", ""},
};

// A display has an ID type of its own. The flush has both columns empty, which the comparison
// treats as zero arguments and zero values, not as a row still to be filled in.
const Signature qdisplay_group[] = {
    {"kesp_display_new", "IMAGE", "DISPLAY"},
    {"kesp_display_delete", "DISPLAY", ""},
    {"kesp_displays_flush", "", ""},
};

// Guides have no type of their own: their IDs are INT32, just like positions. The database's type
// check therefore cannot tell a guide ID from a position passed in its place.
const Signature guide_group[] = {
    {"kesp_image_add_hguide", "IMAGE INT32", "INT32"},
    {"kesp_image_add_vguide", "IMAGE INT32", "INT32"},
    {"kesp_image_delete_guide", "IMAGE INT32", ""},
    {"kesp_image_find_next_guide", "IMAGE INT32", "INT32"},
    {"kesp_image_get_guide_orientation", "IMAGE INT32", "INT32"},
    {"kesp_image_get_guide_position", "IMAGE INT32", "INT32"},
};

// Find, attach, detach and list come three times: without an owner, for a drawable and for an
// image. The owner, where there is one, is the first argument. Lists return a count and a
// STRINGARRAY of names, not PARASITE values.
const Signature parasite_group[] = {
    {"kesp_parasite_new", "STRING INT32 INT32 STRING", "PARASITE"},
    {"kesp_find_parasite", "STRING", "PARASITE"},
    {"kesp_attach_parasite", "PARASITE", ""},
    {"kesp_detach_parasite", "STRING", ""},
    {"kesp_parasite_list", "", "INT32 STRINGARRAY"},
    {"kesp_drawable_find_parasite", "DRAWABLE STRING", "PARASITE"},
    {"kesp_drawable_attach_parasite", "DRAWABLE PARASITE", ""},
    {"kesp_drawable_detach_parasite", "DRAWABLE STRING", ""},
    {"kesp_drawable_parasite_list", "DRAWABLE", "INT32 STRINGARRAY"},
    {"kesp_image_find_parasite", "IMAGE STRING", "PARASITE"},
    {"kesp_image_attach_parasite", "IMAGE PARASITE", ""},
    {"kesp_image_detach_parasite", "IMAGE STRING", ""},
    {"kesp_image_parasite_list", "IMAGE", "INT32 STRINGARRAY"},
};

// Neither row returns a value, so a caller gets no handle that would tie a start to its end; the
// image is all that links them.
const Signature undo_group[] = {
    {"kesp_undo_push_group_start", "IMAGE", ""},
    {"kesp_undo_push_group_end", "IMAGE", ""},
};

// The handler is read and set as a bare INT32. Its meanings stand only in the argument's
// description, which is why the enumeration test below checks that text.
const Signature interface_group[] = {
    {"kesp_message", "STRING", ""},
    {"kesp_message_get_handler", "", "INT32"},
    {"kesp_message_set_handler", "INT32", ""},
};

// The INT32 of kesp_quit is not the exit status: the end to end scripts pass both 0 and 1, and the
// program ends with status 0 each time.
const Signature misc_group[] = {
    {"kesp_version", "", "STRING"},
    {"kesp_quit", "INT32", ""},
};

// Both directions use STRING for the setting's name and for its value, so a numeric setting also
// crosses the database as text.
const Signature kesprc_group[] = {
    {"kesp_kesprc_query", "STRING", "STRING"},
    {"kesp_kesprc_set", "STRING STRING", ""},
};

// The seven arguments of kesp_unit_new follow the order of the getters below: identifier, factor,
// digits, symbol, abbreviation, singular, plural. The last four are all STRING, so swapping two of
// them would leave this row unchanged; a caller must go by position.
const Signature unit_group[] = {
    {"kesp_unit_get_number_of_units", "", "INT32"},
    {"kesp_unit_new", "STRING FLOAT INT32 STRING STRING STRING STRING", "INT32"},
    {"kesp_unit_get_deletion_flag", "INT32", "INT32"},
    {"kesp_unit_set_deletion_flag", "INT32 INT32", ""},
    {"kesp_unit_get_identifier", "INT32", "STRING"},
    {"kesp_unit_get_factor", "INT32", "FLOAT"},
    {"kesp_unit_get_digits", "INT32", "INT32"},
    {"kesp_unit_get_symbol", "INT32", "STRING"},
    {"kesp_unit_get_abbreviation", "INT32", "STRING"},
    {"kesp_unit_get_singular", "INT32", "STRING"},
    {"kesp_unit_get_plural", "INT32", "STRING"},
};

// The duplicate is a new IMAGE with its own ID. In the offset row four INT32s stand side by side,
// so their order is fixed by the procedure, not by their types.
const Signature channel_ops_group[] = {
    {"kesp_channel_ops_offset", "DRAWABLE INT32 INT32 INT32 INT32", ""},
    {"kesp_channel_ops_duplicate", "IMAGE", "IMAGE"},
};

// Load and save start with an INT32 ahead of the image or the file strings. The magic handler has
// one STRING more than the plain load handler, four against three, so the two calls are not
// interchangeable.
const Signature file_group[] = {
    {"kesp_file_load", "INT32 STRING STRING", "IMAGE"},
    {"kesp_file_save", "INT32 IMAGE DRAWABLE STRING STRING", ""},
    {"kesp_temp_name", "STRING", "STRING"},
    {"kesp_register_magic_load_handler", "STRING STRING STRING STRING", ""},
    {"kesp_register_load_handler", "STRING STRING STRING", ""},
    {"kesp_register_save_handler", "STRING STRING STRING", ""},
};

// kesp_plugins_query returns six arrays, each with its own count, which makes 12 values and 13
// slots with the status. Its type string is two joined literals; the space at the end of the first
// keeps INT32ARRAY and INT32 apart.
const Signature plug_in_group[] = {
    {"kesp_progress_init", "STRING INT32", ""},
    {"kesp_progress_update", "FLOAT", ""},
    {"kesp_temp_PDB_name", "", "STRING"},
    {"kesp_plugins_query", "STRING",
     "INT32 STRINGARRAY INT32 STRINGARRAY INT32 STRINGARRAY INT32 STRINGARRAY INT32 INT32ARRAY "
     "INT32 STRINGARRAY"},
};

// The seven STRINGs of the query are the patterns the last test passes, one for each text it
// searches. Stored data goes in and out as a byte count and an INT8ARRAY, and its size can be
// asked for alone.
const Signature procedural_db_group[] = {
    {"kesp_procedural_db_dump", "STRING", ""},
    {"kesp_procedural_db_query", "STRING STRING STRING STRING STRING STRING STRING",
     "INT32 STRINGARRAY"},
    {"kesp_procedural_db_proc_info", "STRING",
     "STRING STRING STRING STRING STRING INT32 INT32 INT32"},
    {"kesp_procedural_db_proc_arg", "STRING INT32", "INT32 STRING STRING"},
    {"kesp_procedural_db_proc_val", "STRING INT32", "INT32 STRING STRING"},
    {"kesp_procedural_db_get_data", "STRING", "INT32 INT8ARRAY"},
    {"kesp_procedural_db_get_data_size", "STRING", "INT32"},
    {"kesp_procedural_db_set_data", "STRING INT32 INT8ARRAY", ""},
};

// A STRING identifies the popup in the close call. The set call takes the popup call's arguments
// with one STRING fewer and the FLOAT and two INT32s kept in the same order.
const Signature brush_ui_group[] = {
    {"kesp_brushes_popup", "STRING STRING STRING FLOAT INT32 INT32", ""},
    {"kesp_brushes_close_popup", "STRING", ""},
    {"kesp_brushes_set_popup", "STRING STRING FLOAT INT32 INT32", ""},
};

// The getters for brush, opacity, spacing and paint mode take nothing, since they report the
// current setting and not that of a named brush. In kesp_brushes_get_brush_data the INT32 just
// before the INT8ARRAY is its length.
const Signature brushes_group[] = {
    {"kesp_brushes_refresh", "", ""},
    {"kesp_brushes_get_brush", "", "STRING INT32 INT32 INT32"},
    {"kesp_brushes_set_brush", "STRING", ""},
    {"kesp_brushes_get_opacity", "", "FLOAT"},
    {"kesp_brushes_set_opacity", "FLOAT", ""},
    {"kesp_brushes_get_spacing", "", "INT32"},
    {"kesp_brushes_set_spacing", "INT32", ""},
    {"kesp_brushes_get_paint_mode", "", "INT32"},
    {"kesp_brushes_set_paint_mode", "INT32", ""},
    {"kesp_brushes_list", "", "INT32 STRINGARRAY"},
    {"kesp_brushes_get_brush_data", "STRING",
     "STRING FLOAT INT32 INT32 INT32 INT32 INT32 INT8ARRAY"},
};

// The count returned is of doubles, not of samples. Each sample has four, so the end to end
// script's 3 samples come back as 12 doubles; a request for 1 sample is an execution error.
const Signature gradients_group[] = {
    {"kesp_gradients_get_list", "", "INT32 STRINGARRAY"},
    {"kesp_gradients_get_active", "", "STRING"},
    {"kesp_gradients_set_active", "STRING", ""},
    {"kesp_gradients_sample_uniform", "INT32", "INT32 FLOATARRAY"},
    {"kesp_gradients_sample_custom", "INT32 FLOATARRAY", "INT32 FLOATARRAY"},
};

// kesp_gradients_get_gradient_data sits here and not with the gradients group, so registering that
// group alone does not provide it.
const Signature gradient_ui_group[] = {
    {"kesp_gradients_popup", "STRING STRING STRING INT32", ""},
    {"kesp_gradients_close_popup", "STRING", ""},
    {"kesp_gradients_set_popup", "STRING STRING", ""},
    {"kesp_gradients_get_gradient_data", "STRING INT32", "STRING INT32 FLOATARRAY"},
};

// The same three calls as for brushes and gradients, but with STRING arguments alone.
const Signature pattern_ui_group[] = {
    {"kesp_patterns_popup", "STRING STRING STRING", ""},
    {"kesp_patterns_close_popup", "STRING", ""},
    {"kesp_patterns_set_popup", "STRING STRING", ""},
};

// The current pattern needs no argument, while the data row takes a name. The bytes come last,
// after their own INT32 length, as in the brush data.
const Signature patterns_group[] = {
    {"kesp_patterns_get_pattern", "", "STRING INT32 INT32"},
    {"kesp_patterns_set_pattern", "STRING", ""},
    {"kesp_patterns_list", "", "INT32 STRINGARRAY"},
    {"kesp_patterns_get_pattern_data", "STRING", "STRING INT32 INT32 INT32 INT32 INT8ARRAY"},
};

// No row takes an image or a drawable: the foreground and background belong to the running
// program, so a plug-in that changes them changes them for later callers too.
const Signature palette_group[] = {
    {"kesp_palette_get_foreground", "", "COLOR"},
    {"kesp_palette_get_background", "", "COLOR"},
    {"kesp_palette_set_foreground", "COLOR", ""},
    {"kesp_palette_set_background", "COLOR", ""},
    {"kesp_palette_set_default_colors", "", ""},
    {"kesp_palette_swap_colors", "", ""},
    {"kesp_palette_refresh", "", ""},
};

// The count in kesp_curves_spline is of bytes, not of points. The end to end script passes 4 and
// 00ffff00, that is the points (0, 255) and (255, 0), a falling line that turns the pixel value 80
// into 7f.
const Signature color_group[] = {
    {"kesp_brightness_contrast", "DRAWABLE INT32 INT32", ""},
    {"kesp_levels", "DRAWABLE INT32 INT32 INT32 FLOAT INT32 INT32", ""},
    {"kesp_posterize", "DRAWABLE INT32", ""},
    {"kesp_desaturate", "DRAWABLE", ""},
    {"kesp_equalize", "DRAWABLE INT32", ""},
    {"kesp_invert", "DRAWABLE", ""},
    {"kesp_curves_spline", "DRAWABLE INT32 INT32 INT8ARRAY", ""},
    {"kesp_curves_explicit", "DRAWABLE INT32 INT32 INT8ARRAY", ""},
    {"kesp_color_balance", "DRAWABLE INT32 INT32 FLOAT FLOAT FLOAT", ""},
    {"kesp_histogram", "DRAWABLE INT32 INT32 INT32", "FLOAT FLOAT FLOAT FLOAT FLOAT FLOAT"},
    {"kesp_hue_saturation", "DRAWABLE INT32 FLOAT FLOAT FLOAT", ""},
    {"kesp_threshold", "DRAWABLE INT32 INT32", ""},
};

// The end to end script's kesp_convert_indexed with 0 and 4 asks for four colours, so the second
// INT32 is the number of colours. In the palette row an INT32 for the kind of palette comes before
// it, and the two must not be mixed up.
const Signature convert_group[] = {
    {"kesp_convert_rgb", "IMAGE", ""},
    {"kesp_convert_grayscale", "IMAGE", ""},
    {"kesp_convert_indexed", "IMAGE INT32 INT32", ""},
    {"kesp_convert_indexed_palette", "IMAGE INT32 INT32 INT32 STRING", ""},
};

// Stroke points are a FLOATARRAY with the INT32 just before it as length, even where other INT32s
// stand next to it. The flip, perspective, rotate, scale and shear rows return a DRAWABLE, so a
// caller must go on with the ID returned and not assume it is the one passed in.
const Signature tool_group[] = {
    {"kesp_airbrush", "DRAWABLE FLOAT INT32 FLOATARRAY", ""},
    {"kesp_blend",
     "DRAWABLE INT32 INT32 INT32 FLOAT FLOAT INT32 INT32 INT32 FLOAT FLOAT FLOAT FLOAT FLOAT", ""},
    {"kesp_bucket_fill", "DRAWABLE INT32 INT32 FLOAT FLOAT INT32 FLOAT FLOAT", ""},
    {"kesp_by_color_select", "DRAWABLE COLOR INT32 INT32 INT32 INT32 FLOAT INT32", ""},
    {"kesp_clone", "DRAWABLE DRAWABLE INT32 FLOAT FLOAT INT32 FLOATARRAY", ""},
    {"kesp_color_picker", "IMAGE DRAWABLE FLOAT FLOAT INT32 INT32 FLOAT INT32", "COLOR"},
    {"kesp_convolve", "DRAWABLE FLOAT INT32 INT32 FLOATARRAY", ""},
    {"kesp_crop", "IMAGE INT32 INT32 INT32 INT32", ""},
    {"kesp_ellipse_select", "IMAGE FLOAT FLOAT FLOAT FLOAT INT32 INT32 INT32 FLOAT", ""},
    {"kesp_eraser", "DRAWABLE INT32 FLOATARRAY INT32 INT32", ""},
    {"kesp_flip", "DRAWABLE INT32", "DRAWABLE"},
    {"kesp_free_select", "IMAGE INT32 FLOATARRAY INT32 INT32 INT32 FLOAT", ""},
    {"kesp_fuzzy_select", "DRAWABLE FLOAT FLOAT INT32 INT32 INT32 INT32 FLOAT INT32", ""},
    {"kesp_paintbrush", "DRAWABLE FLOAT INT32 FLOATARRAY INT32 FLOAT", ""},
    {"kesp_pencil", "DRAWABLE INT32 FLOATARRAY", ""},
    {"kesp_perspective", "DRAWABLE INT32 FLOAT FLOAT FLOAT FLOAT FLOAT FLOAT FLOAT FLOAT",
     "DRAWABLE"},
    {"kesp_rect_select", "IMAGE FLOAT FLOAT FLOAT FLOAT INT32 INT32 FLOAT", ""},
    {"kesp_rotate", "DRAWABLE INT32 FLOAT", "DRAWABLE"},
    {"kesp_scale", "DRAWABLE INT32 FLOAT FLOAT FLOAT FLOAT", "DRAWABLE"},
    {"kesp_shear", "DRAWABLE INT32 INT32 FLOAT", "DRAWABLE"},
};

// The fontname rows take the font as one STRING; the other two spell it out as eight. The extents
// rows need no image or drawable, since they return four measures and make no layer.
const Signature text_group[] = {
    {"kesp_text_fontname", "IMAGE DRAWABLE FLOAT FLOAT STRING INT32 INT32 FLOAT INT32 STRING",
     "LAYER"},
    {"kesp_text_get_extents_fontname", "STRING FLOAT INT32 STRING", "INT32 INT32 INT32 INT32"},
    {"kesp_text",
     "IMAGE DRAWABLE FLOAT FLOAT STRING INT32 INT32 FLOAT INT32 STRING STRING STRING STRING "
     "STRING STRING STRING STRING",
     "LAYER"},
    {"kesp_text_get_extents",
     "STRING FLOAT INT32 STRING STRING STRING STRING STRING STRING STRING STRING",
     "INT32 INT32 INT32 INT32"},
};

// A path has no ID type: it is named by a STRING within its image, or found by its tattoo, an
// INT32. In the point rows the INT32 directly before the FLOATARRAY is its length.
const Signature paths_group[] = {
    {"kesp_path_list", "IMAGE", "INT32 STRINGARRAY"},
    {"kesp_path_get_points", "IMAGE STRING", "INT32 INT32 INT32 FLOATARRAY"},
    {"kesp_path_get_current", "IMAGE", "STRING"},
    {"kesp_path_set_current", "IMAGE STRING", ""},
    {"kesp_path_set_points", "IMAGE STRING INT32 INT32 FLOATARRAY", ""},
    {"kesp_path_stroke_current", "IMAGE", ""},
    {"kesp_path_get_point_at_dist", "IMAGE FLOAT", "INT32 INT32 FLOAT"},
    {"kesp_path_get_tattoo", "IMAGE STRING", "INT32"},
    {"kesp_get_path_by_tattoo", "IMAGE INT32", "STRING"},
};

// Ties one register function to the rows it must produce.
struct Group {
  const char* label;
  // It takes no arguments because the records go into the one shared database, which is why the
  // tests must empty that between groups.
  void (*register_group)();
  // A vector, because the arrays differ in length and a common struct cannot hold them by
  // reference to their size. The copied rows hold pointers to string literals, which stay valid
  // for the whole run.
  std::vector<Signature> golden;
};

// A group is compared only if it has an entry here; a table of rows on its own checks nothing. The
// lengths come from std::begin and std::end, so adding a row to a table needs no change in this
// list. The label is used for failure messages alone.
const Group groups[] = {
    {"Image", image_procedures_register, {std::begin(image_group), std::end(image_group)}},
    {"Layer", layer_procedures_register, {std::begin(layer_group), std::end(layer_group)}},
    {"Drawable procedures", drawable_procedures_register,
     {std::begin(drawable_group), std::end(drawable_group)}},
    {"Channel", channel_procedures_register, {std::begin(channel_group), std::end(channel_group)}},
    {"Image mask", image_mask_procedures_register,
     {std::begin(image_mask_group), std::end(image_mask_group)}},
    {"Edit procedures", edit_procedures_register, {std::begin(edit_group), std::end(edit_group)}},
    {"Floating selections", floating_selections_procedures_register,
     {std::begin(floating_sel_group), std::end(floating_sel_group)}},
    {"QDisplay procedures", qdisplay_procedures_register,
     {std::begin(qdisplay_group), std::end(qdisplay_group)}},
    {"Guide procedures", guide_procedures_register, {std::begin(guide_group), std::end(guide_group)}},
    {"Parasite procedures", parasite_procedures_register,
     {std::begin(parasite_group), std::end(parasite_group)}},
    {"Undo", undo_procedures_register, {std::begin(undo_group), std::end(undo_group)}},
    {"Interface", interface_procedures_register,
     {std::begin(interface_group), std::end(interface_group)}},
    {"Miscellaneous", miscellaneous_procedures_register,
     {std::begin(misc_group), std::end(misc_group)}},
    {"Kesprc procedures", kesprc_procedures_register,
     {std::begin(kesprc_group), std::end(kesprc_group)}},
    {"Units", units_procedures_register, {std::begin(unit_group), std::end(unit_group)}},
    {"Channel Ops", channel_ops_procedures_register,
     {std::begin(channel_ops_group), std::end(channel_ops_group)}},
    {"File Operations", file_operations_procedures_register,
     {std::begin(file_group), std::end(file_group)}},
    {"Plug-in", plug_in_procedures_register,
     {std::begin(plug_in_group), std::end(plug_in_group)}},
    {"Procedural database", procedural_db_procedures_register,
     {std::begin(procedural_db_group), std::end(procedural_db_group)}},
    {"Brush UI", brush_ui_procedures_register, {std::begin(brush_ui_group), std::end(brush_ui_group)}},
    {"Brushes", brushes_procedures_register, {std::begin(brushes_group), std::end(brushes_group)}},
    {"Gradients", gradients_procedures_register,
     {std::begin(gradients_group), std::end(gradients_group)}},
    {"Gradient UI", gradient_ui_procedures_register,
     {std::begin(gradient_ui_group), std::end(gradient_ui_group)}},
    {"Pattern UI", pattern_ui_procedures_register,
     {std::begin(pattern_ui_group), std::end(pattern_ui_group)}},
    {"Patterns", patterns_procedures_register, {std::begin(patterns_group), std::end(patterns_group)}},
    {"Palette", palette_procedures_register, {std::begin(palette_group), std::end(palette_group)}},
    {"Color", color_procedures_register, {std::begin(color_group), std::end(color_group)}},
    {"Convert", convert_procedures_register, {std::begin(convert_group), std::end(convert_group)}},
    {"Tool procedures", tool_procedures_register, {std::begin(tool_group), std::end(tool_group)}},
    {"Text procedures", text_procedures_register, {std::begin(text_group), std::end(text_group)}},
    {"Paths", paths_procedures_register, {std::begin(paths_group), std::end(paths_group)}},
};

// Writes definitions in the notation of the rows, with single spaces between types and none at the
// ends. An IMAGE and two INT32 arguments become "IMAGE INT32 INT32", and n = 0 gives an empty
// string, which matches an empty column without defs being read.
std::string types(const ProcedureArgDef* defs, int n) {
  std::string s;
  for (int i = 0; i < n; i++) {
    if (i) s += ' ';
    // The 4 moves the pointer past the prefix before the text is appended, so PDB_INT32 becomes
    // INT32. This relies on the database's type names all starting with those four characters.
    s += procedural_db_type_name(defs[i].arg_type) + 4;  // without "PDB_"
  }
  return s;
}

// Callback for procedural_db_foreach. The data pointer must be the address of a std::set of
// strings, since the cast cannot check it. The name is copied, so the set stays usable after the
// database is freed.
void collect(const char* name, ProcedureRecord*, gpointer data) {
  static_cast<std::set<std::string>*>(data)->insert(name);
}

// Leaves the database empty for whichever test runs next, because the records a test registers
// would otherwise outlive it.
class Signatures : public KespTest {
 protected:
  void TearDown() override {
    // Freed before the base class tears down, while whatever that class set up is still there. The
    // base call has to stay, as this override replaces it.
    procedural_db_free();
    KespTest::TearDown();
  }
};

// Compares the names first, as whole sets, then each record's types and texts.
TEST_F(Signatures, EachGroupRegistersExactlyItsGoldenRecords) {
  for (const Group& g : groups) {
    SCOPED_TRACE(g.label);
    // Without this the previous group's names would still be registered and the set comparison
    // would fail from the second group on.
    procedural_db_free();
    g.register_group();
    std::set<std::string> registered;
    procedural_db_foreach(collect, &registered);
    std::set<std::string> expected;
    for (const Signature& s : g.golden) expected.insert(s.name);
    // Equality works both ways: a row without a record fails, and so does a record without a row.
    EXPECT_EQ(registered, expected);
    // Sets hide duplicates, so this compares with the number of rows. Three rows with two
    // different names would pass the comparison above with 2 names each, but fail here as 2
    // against 3.
    EXPECT_EQ(registered.size(), g.golden.size()) << "no name twice";

    for (const Signature& s : g.golden) {
      SCOPED_TRACE(s.name);
      ProcedureRecord* rec = procedural_db_lookup(s.name);
      // Stops the test, since the record is dereferenced from here on; later groups are then not
      // checked in that run.
      ASSERT_NE(rec, nullptr);
      EXPECT_EQ(rec->proc_type, INTERNAL);
      // Order counts, because callers pass arguments by position. A row that lists the right types
      // in another order fails.
      EXPECT_EQ(types(rec->args, rec->num_args), s.args);
      EXPECT_EQ(types(rec->values, rec->num_values), s.values);
      for (int i = 0; i < rec->num_args; i++) {
        // The pointer is tested before its first character is read, so a null name is reported as
        // a failure and does not crash the test. Arguments need a name and a description that are
        // not empty.
        EXPECT_TRUE(rec->args[i].name && *rec->args[i].name) << i;
        EXPECT_TRUE(rec->args[i].description && *rec->args[i].description) << i;
      }
      // Values are held to less than arguments: the name must be present, but it may be empty, and
      // the description is not looked at.
      for (int i = 0; i < rec->num_values; i++) EXPECT_TRUE(rec->values[i].name) << i;
      // These are checked for being present, not for what they say.
      EXPECT_TRUE(rec->blurb && rec->help && rec->author && rec->copyright && rec->date);
      // The marshal function is what carries out an internal procedure, so a record without one
      // could be looked up but not run.
      ASSERT_NE(rec->exec.marshal, nullptr);
    }
  }
}

// The enumerations and ranges plug-ins read from the argument descriptions.
TEST_F(Signatures, DescriptionsStateTheEnumerations) {
  // Several groups share the database here, since the table below draws on procedures from many of
  // them. A new row from another group needs that group registered as well, or its lookup returns
  // null and ends the test.
  image_procedures_register();
  layer_procedures_register();
  drawable_procedures_register();
  interface_procedures_register();
  parasite_procedures_register();
  guide_procedures_register();
  brush_ui_procedures_register();
  brushes_procedures_register();
  color_procedures_register();
  convert_procedures_register();
  struct Case {
    const char* proc;
    // Counted from 0, so 2 in the first row is the third argument of kesp_image_new. It is used as
    // an index without a range check and must be below the procedure's num_args.
    int arg;
    // A part of the description is enough, so the rest of the text may change freely. For the long
    // list of modes, a row quotes just a piece, such as its last entry. The match is exact,
    // including case, spaces and spelling.
    const char* fragment;
  } cases[] = {
      {"kesp_image_new", 2, "RGB (0), GRAY (1), INDEXED (2)"},
      {"kesp_image_merge_visible_layers", 1,
       "EXPAND_AS_NECESSARY (0), CLIP_TO_IMAGE (1), CLIP_TO_BOTTOM_LAYER (2)"},
      {"kesp_image_remove_layer_mask", 2, "APPLY (0), DISCARD (1)"},
      {"kesp_image_get_component_active", 1,
       "RED_CHANNEL (0), GREEN_CHANNEL (1), BLUE_CHANNEL (2), GRAY_CHANNEL (3), INDEXED_CHANNEL (4)"},
      {"kesp_layer_new", 3, "RGB (0), RGBA (1), GRAY (2), GRAYA (3), INDEXED (4), INDEXEDA (5)"},
      {"kesp_layer_new", 6, "DIVIDE/DODGE (15)"},
      {"kesp_layer_create_mask", 1, "WHITE_MASK (0), BLACK_MASK (1), ALPHA_MASK (2)"},
      {"kesp_drawable_fill", 1,
       "FOREGROUND_FILL (0), BACKGROUND_FILL (1), WHITE_FILL (2), TRANSPARENT_FILL (3), NO_FILL (4)"},
      {"kesp_message_set_handler", 0, "MESSAGE_BOX (0), CONSOLE (1), ERROR_CONSOLE (2)"},
      {"kesp_parasite_new", 1, "1 == persistance"},
      {"kesp_brushes_popup", 5, "NORMAL (0), DISSOLVE (1), BEHIND (2)"},
      {"kesp_brushes_set_paint_mode", 0, "VALUE (14), DIVIDE/DODGE (15)"},
      {"kesp_levels", 1, "VALUE/GRAY (0), RED (1), GREEN (2), BLUE (3)"},
      {"kesp_curves_spline", 1, "BLUE (3), ALPHA (4)"},
      {"kesp_histogram", 1, "ALPHA (4)"},
      {"kesp_color_balance", 1, "SHADOWS (0), MIDTONES (1), HIGHLIGHTS (2)"},
      {"kesp_hue_saturation", 1,
       "ALL_HUES (0), RED_HUES (1), YELLOW_HUES (2), GREEN_HUES (3), CYAN_HUES (4), BLUE_HUES "
       "(5), MAGENTA_HUES (6)"},
      {"kesp_convert_indexed_palette", 2,
       "MAKE_PALETTE (0), REUSE_PALETTE (1), WEB_PALETTE (2), MONO_PALETTE (3), CUSTOM_PALETTE (4)"},
  };
  for (const Case& c : cases) {
    ProcedureRecord* rec = procedural_db_lookup(c.proc);
    // The procedure's name is added to the message because this loop has no trace to show which
    // row failed.
    ASSERT_NE(rec, nullptr) << c.proc;
    // The description must not be null, as a std::string is built from it; the test of the golden
    // records checks that for each argument.
    EXPECT_NE(std::string(rec->args[c.arg].description).find(c.fragment), std::string::npos)
        << c.proc << " " << rec->args[c.arg].description;
  }
  // kesp_image_lower_channel is kesp_image_lower_layer under another name.
  ProcedureRecord* lower = procedural_db_lookup("kesp_image_lower_layer");
  // Its second argument is declared LAYER, as the image rows show, so the shared text about a
  // layer fits the type a caller has to pass.
  ProcedureRecord* channel = procedural_db_lookup("kesp_image_lower_channel");
  // Compares the characters and not the pointers, so the two records may share their strings or
  // hold separate copies.
  EXPECT_STREQ(channel->blurb, lower->blurb);
  EXPECT_STREQ(channel->help, lower->help);
  // Index 1 is the LAYER; index 0 is the image.
  EXPECT_STREQ(channel->args[1].description, lower->args[1].description);
}

// Checks that a search by pattern returns the same names the rows list, for each group in turn.
TEST_F(Signatures, TheQueryProcedureFindsEachGroupsRecords) {
  for (const Group& g : groups) {
    SCOPED_TRACE(g.label);
    procedural_db_free();
    // The query is itself a procedure of this group, so it has to be registered before it can be
    // called. When the walk reaches this group it is registered a second time; the names are
    // gathered in sets, so that does not change the comparison.
    procedural_db_procedures_register();
    g.register_group();
    // Receives the number of values, without the status slot.
    int n = 0;
    // Arguments are pairs of a type and a value, ended by PDB_END. The compiler cannot check them,
    // so there must be exactly seven strings, as in the query's row. The first keeps names that
    // start with kesp_, the five .* patterns accept any text, and the last keeps internal
    // procedures.
    Argument* r = procedural_db_run_proc(
        "kesp_procedural_db_query", &n, PDB_STRING, "^kesp_", PDB_STRING, ".*", PDB_STRING, ".*",
        PDB_STRING, ".*", PDB_STRING, ".*", PDB_STRING, ".*", PDB_STRING,
        "Internal KESP procedure", PDB_END);
    ASSERT_NE(r, nullptr);
    // Must hold before the names are read: a failed call has INT32 0 in its value slots, so slot 2
    // would hold no array.
    ASSERT_EQ(r[0].value.pdb_int, PDB_SUCCESS);
    std::set<std::string> found;
    // Slot 0 is the status, slot 1 the count and slot 2 the array of names.
    auto** names = static_cast<char**>(r[2].value.pdb_pointer);
    // The strings are copied into the set here because the next call releases the reply they
    // belong to.
    for (int i = 0; i < r[1].value.pdb_int; i++) found.insert(names[i]);
    // The extra 1 is for the status slot; with n alone the last slot, the one with the array of
    // names, would be left out.
    procedural_db_destroy_args(r, n + 1);
    // The group's and the database's own.
    std::set<std::string> expected;
    // For Undo this gives 2 names and the database's own add 8, so 10 are expected. For the
    // database group itself both loops insert the same 8.
    for (const Signature& s : g.golden) expected.insert(s.name);
    for (const Signature& s : procedural_db_group) expected.insert(s.name);
    // An extra name fails as well as a missing one, so a record left from the previous group would
    // show up here.
    EXPECT_EQ(found, expected);
  }
}

}  // namespace
