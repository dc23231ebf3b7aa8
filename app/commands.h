// The commands behind the menu entries of the toolbox and the image
// windows. Each takes the menu item, the entry's data and the entry's
// action; those that act on an image use the active display and do nothing
// without one. The services they call report their own refusals.
#pragma once

#include <gtk/gtk.h>

void file_open_command(GtkWidget* widget, gpointer data, guint action);
void about_command(GtkWidget* widget, gpointer data, guint action);
void tips_command(GtkWidget* widget, gpointer data, guint action);
void dialogs_brushes_command(GtkWidget* widget, gpointer data, guint action);
void dialogs_patterns_command(GtkWidget* widget, gpointer data, guint action);
void dialogs_palette_command(GtkWidget* widget, gpointer data, guint action);
void dialogs_gradient_command(GtkWidget* widget, gpointer data, guint action);
void dialogs_lc_command(GtkWidget* widget, gpointer data, guint action);
void dialogs_tool_options_command(GtkWidget* widget, gpointer data, guint action);
void dialogs_input_devices_command(GtkWidget* widget, gpointer data, guint action);
void dialogs_device_status_command(GtkWidget* widget, gpointer data, guint action);
void dialogs_error_console_command(GtkWidget* widget, gpointer data, guint action);
void module_browser_command(GtkWidget* widget, gpointer data, guint action);
void file_quit_command(GtkWidget* widget, gpointer data, guint action);
void file_save_command(GtkWidget* widget, gpointer data, guint action);
void file_save_as_command(GtkWidget* widget, gpointer data, guint action);
void file_revert_command(GtkWidget* widget, gpointer data, guint action);
void file_close_command(GtkWidget* widget, gpointer data, guint action);
void edit_cut_command(GtkWidget* widget, gpointer data, guint action);
void edit_copy_command(GtkWidget* widget, gpointer data, guint action);
void edit_paste_command(GtkWidget* widget, gpointer data, guint action);
void edit_paste_into_command(GtkWidget* widget, gpointer data, guint action);
void edit_clear_command(GtkWidget* widget, gpointer data, guint action);
void edit_fill_command(GtkWidget* widget, gpointer data, guint action);
void edit_stroke_command(GtkWidget* widget, gpointer data, guint action);
void edit_undo_command(GtkWidget* widget, gpointer data, guint action);
void edit_redo_command(GtkWidget* widget, gpointer data, guint action);
void edit_named_cut_command(GtkWidget* widget, gpointer data, guint action);
void edit_named_copy_command(GtkWidget* widget, gpointer data, guint action);
void edit_named_paste_command(GtkWidget* widget, gpointer data, guint action);
void select_invert_command(GtkWidget* widget, gpointer data, guint action);
void select_all_command(GtkWidget* widget, gpointer data, guint action);
void select_none_command(GtkWidget* widget, gpointer data, guint action);
void select_float_command(GtkWidget* widget, gpointer data, guint action);
void select_sharpen_command(GtkWidget* widget, gpointer data, guint action);
void select_border_command(GtkWidget* widget, gpointer data, guint action);
void select_feather_command(GtkWidget* widget, gpointer data, guint action);
void select_grow_command(GtkWidget* widget, gpointer data, guint action);
void select_shrink_command(GtkWidget* widget, gpointer data, guint action);
void select_save_command(GtkWidget* widget, gpointer data, guint action);
void view_zoom_in_command(GtkWidget* widget, gpointer data, guint action);
void view_zoom_out_command(GtkWidget* widget, gpointer data, guint action);
void view_zoom_command(GtkWidget* widget, gpointer data, guint action);
void view_dot_for_dot_command(GtkWidget* widget, gpointer data, guint action);
void view_window_info_command(GtkWidget* widget, gpointer data, guint action);
void view_toggle_selection_command(GtkWidget* widget, gpointer data, guint action);
void view_toggle_rulers_command(GtkWidget* widget, gpointer data, guint action);
void view_toggle_statusbar_command(GtkWidget* widget, gpointer data, guint action);
void view_toggle_guides_command(GtkWidget* widget, gpointer data, guint action);
void view_snap_to_guides_command(GtkWidget* widget, gpointer data, guint action);
void view_new_view_command(GtkWidget* widget, gpointer data, guint action);
void view_shrink_wrap_command(GtkWidget* widget, gpointer data, guint action);
void image_equalize_command(GtkWidget* widget, gpointer data, guint action);
void image_invert_command(GtkWidget* widget, gpointer data, guint action);
void image_desaturate_command(GtkWidget* widget, gpointer data, guint action);
void channel_ops_duplicate_command(GtkWidget* widget, gpointer data, guint action);
void channel_ops_offset_command(GtkWidget* widget, gpointer data, guint action);
void layers_add_alpha_channel_command(GtkWidget* widget, gpointer data, guint action);
void image_convert_rgb_command(GtkWidget* widget, gpointer data, guint action);
void image_convert_grayscale_command(GtkWidget* widget, gpointer data, guint action);
void image_convert_indexed_command(GtkWidget* widget, gpointer data, guint action);
void image_resize_command(GtkWidget* widget, gpointer data, guint action);
void image_scale_command(GtkWidget* widget, gpointer data, guint action);
void layers_previous_command(GtkWidget* widget, gpointer data, guint action);
void layers_next_command(GtkWidget* widget, gpointer data, guint action);
void layers_raise_command(GtkWidget* widget, gpointer data, guint action);
void layers_lower_command(GtkWidget* widget, gpointer data, guint action);
void layers_raise_to_top_command(GtkWidget* widget, gpointer data, guint action);
void layers_lower_to_bottom_command(GtkWidget* widget, gpointer data, guint action);
void layers_anchor_command(GtkWidget* widget, gpointer data, guint action);
void layers_merge_command(GtkWidget* widget, gpointer data, guint action);
void layers_flatten_command(GtkWidget* widget, gpointer data, guint action);
void layers_alpha_select_command(GtkWidget* widget, gpointer data, guint action);
void layers_mask_select_command(GtkWidget* widget, gpointer data, guint action);
void toolbox_raise_command(GtkWidget* widget, gpointer data, guint action);
void tools_default_colors_command(GtkWidget* widget, gpointer data, guint action);
void tools_swap_colors_command(GtkWidget* widget, gpointer data, guint action);
void filters_repeat_command(GtkWidget* widget, gpointer data, guint action);
void dialogs_indexed_palette_command(GtkWidget* widget, gpointer data, guint action);
void tools_select_command(GtkWidget* widget, gpointer data, guint action);

struct KespImage;

// The sizes the selection queries offer again, for the whole run.
extern int selection_border_radius;
extern double selection_feather_radius;
extern int selection_grow_pixels;
extern int selection_shrink_pixels;

// The answers of the selection queries: `value` is the newly made size in
// pixels (double*, freed here) at the smaller of the image's resolutions;
// the answering widget carries the chosen unit under "size_query_unit". In
// a unit other than pixels the axis of the higher resolution gets
// proportionally more pixels. The selection changes and the displays flush.
void select_border_callback(GtkWidget* widget, gpointer image, gpointer value);
void select_feather_callback(GtkWidget* widget, gpointer image, gpointer value);
void select_grow_callback(GtkWidget* widget, gpointer image, gpointer value);
void select_shrink_callback(GtkWidget* widget, gpointer image, gpointer value);

// Image/Canvas Size and Image/Scale Image open a resize dialog for the
// active display's image (its window carries the ResizeDialog under
// "resize-dialog"); OK applies the values below, Cancel, a close or the
// image's end frees the dialog.
// The OK of the Resize and Scale dialogs: FALSE, with the message posted,
// when a width or height is 0 or less (the dialog stays open); TRUE when
// the image was changed as asked and the dialog may close. Scale sets a new
// resolution and unit first, also when its size is refused.
gboolean image_resize_apply(KespImage* image, int width, int height, int offset_x, int offset_y);
gboolean image_scale_apply(KespImage* image, int width, int height, double xresolution,
                           double yresolution, int unit);

// The indexed-palette editor's pick: colormap entry `index` of the image
// becomes the active colour of the colour area. An index outside the
// image's colormap is refused with a message.
void indexed_palette_select(KespImage* image, int index);
