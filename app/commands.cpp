#include "app/commands.h"

#include "app/app_procs.h"
#include "app/interface.h"
#include "app/kesp_context.h"
#include "app/module_db.h"
#include "color/convert/convert.h"
#include "color/convert/convert_dialog.h"
#include "color/ops/corrections.h"
#include "display/qdisplay.h"
#include "files/file_dialogs.h"
#include "model/kesp_image.h"
#include "model/model_ports.h"
#include "tools/tools.h"

void file_open_command(GtkWidget* w, gpointer data, guint action) {
  file_open_callback(w, data, action);
}
// STAND-IN: does nothing yet.
void about_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void tips_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void dialogs_brushes_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void dialogs_patterns_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void dialogs_palette_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void dialogs_gradient_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void dialogs_lc_command(GtkWidget*, gpointer, guint) {}
void dialogs_tool_options_command(GtkWidget*, gpointer, guint) { tool_options_dialog_show(); }
// STAND-IN: does nothing yet.
void dialogs_input_devices_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void dialogs_device_status_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: opens the error console; the menu commands are not built yet.
void dialogs_error_console_command(GtkWidget*, gpointer, guint) {
  error_console_add(nullptr);
}
// STAND-IN: opens the module browser; the menu commands are not built yet.
void module_browser_command(GtkWidget*, gpointer, guint) { module_db_browser_new(); }
// STAND-IN: quits as File/Quit does (not forced); the menu commands are not built yet.
void file_quit_command(GtkWidget*, gpointer, guint) {
  app_exit(FALSE);
}
void file_save_command(GtkWidget* w, gpointer data, guint action) {
  file_save_callback(w, data, action);
}
void file_save_as_command(GtkWidget* w, gpointer data, guint action) {
  file_save_as_callback(w, data, action);
}
void file_revert_command(GtkWidget* w, gpointer data, guint action) {
  file_revert_callback(w, data, action);
}
// STAND-IN: does nothing yet.
void file_close_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void edit_cut_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void edit_copy_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void edit_paste_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void edit_paste_into_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void edit_clear_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void edit_fill_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void edit_stroke_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void edit_undo_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void edit_redo_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void edit_named_cut_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void edit_named_copy_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void edit_named_paste_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void select_invert_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void select_all_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void select_none_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void select_float_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void select_sharpen_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void select_border_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void select_feather_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void select_grow_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void select_shrink_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void select_save_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void view_zoom_in_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void view_zoom_out_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void view_zoom_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void view_dot_for_dot_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void view_window_info_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void view_toggle_selection_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void view_toggle_rulers_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void view_toggle_statusbar_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void view_toggle_guides_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void view_snap_to_guides_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void view_new_view_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void view_shrink_wrap_command(GtkWidget*, gpointer, guint) {}
// The image of the active display, or null when there is none.
static KespImage* active_image() {
  KespContext* user = kesp_context_get_user();
  if (!user || !kesp_context_get_display(user)) return nullptr;
  return kesp_context_get_image(user);
}

void image_equalize_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    image_equalize(image);
    kesp_display_port().flush();
  }
}
void image_invert_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    image_invert(image);
    kesp_display_port().flush();
  }
}
void image_desaturate_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    image_desaturate(image);
    kesp_display_port().flush();
  }
}
// STAND-IN: does nothing yet.
void channel_ops_duplicate_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void channel_ops_offset_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void layers_add_alpha_channel_command(GtkWidget*, gpointer, guint) {}
// The image of the active display, or null.
void image_convert_rgb_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) convert_to_rgb(image);
}
void image_convert_grayscale_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) convert_to_grayscale(image);
}
void image_convert_indexed_command(GtkWidget*, gpointer, guint) {
  KespImage* image = active_image();
  if (image && image->base_type != INDEXED) convert_to_indexed(image);
}
// STAND-IN: does nothing yet.
void image_resize_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void image_scale_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void layers_previous_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void layers_next_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void layers_raise_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void layers_lower_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void layers_raise_to_top_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void layers_lower_to_bottom_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void layers_anchor_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void layers_merge_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void layers_flatten_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void layers_alpha_select_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void layers_mask_select_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void toolbox_raise_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void tools_default_colors_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void tools_swap_colors_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void filters_repeat_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: does nothing yet.
void dialogs_indexed_palette_command(GtkWidget*, gpointer, guint) {}
// The toolbox button selects the tool; a dialog tool starts on the active
// display.
void tools_select_command(GtkWidget*, gpointer data, guint action) {
  QDisplay* display = qdisplay_active();
  const ToolInfo* row = data ? static_cast<const ToolInfo*>(data) : &tool_info[action];
  if (row->tool_widget)
    gtk_widget_activate(row->tool_widget);
  else
    tools_select(int(action));
  if (!active_tool) return;
  active_tool->drawable = nullptr;
  if (row->init_func && display) {
    row->init_func(display);
    active_tool->drawable = kesp_image_active_drawable(display->image);
  }
  active_tool->display = display;
}
