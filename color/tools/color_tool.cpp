/*
 * Holds what the colour tools share: the tool record, the widgets of their dialogs and the life of
 * an image map. Each tool describes itself in a ColorToolDialog, whose pointers lead to its shell,
 * map and preview flag. Changes go through color_tool_changed to the tool's apply function; OK
 * commits the map, while Cancel, closing the window and halting abort it. Either way the map is
 * gone afterwards, so the tool's pointer is cleared at once. Work on the pixels is enclosed by
 * setting and clearing the active tool's preserve flag.
 */
#include "color/tools/color_tool.h"

#include <stdio.h>
#include <stdlib.h>

#include "base/intl.h"
#include "color/ops/image_map.h"
#include "display/cursor_util.h"
#include "display/qdisplay_update.h"
#include "model/kesp_image.h"
#include "display/qdisplay.h"
#include "model/drawable.h"
#include "widgets/histogram_widget.h"
#include "widgets/kesp_ui.h"
#include "tools/tool_options.h"
#include "widgets/widgets_ports.h"

namespace {

// The halt action of each colour tool type, set by its first creation.
void (*halt_of[34])();

// A press in an image only notes the display and its active drawable; release and motion do
// nothing.
void remember_display(Tool* tool, GdkEventButton*, QDisplay* display) {
  tool->display = display;
  tool->drawable = kesp_image_active_drawable(display->image);
}
void nothing_button(Tool*, GdkEventButton*, QDisplay*) {}
void nothing_motion(Tool*, GdkEventMotion*, QDisplay*) {}
void arrow_cursor(Tool*, GdkEventMotion*, QDisplay* display) {
  qdisplay_install_tool_cursor(display, GDK_TOP_LEFT_ARROW);
}
// Actions other than TOOL_HALT are ignored, as is a type with no halt action stored.
void control(Tool* tool, int action, QDisplay*) {
  if (action == TOOL_HALT && halt_of[tool->type]) halt_of[tool->type]();
}

}  // namespace

Tool* color_tool_new(int type, const char* options_title, ToolOptions** options,
                     void (*halt)()) {
  // The options are made and registered once per type; later tools of that type find the pointer
  // set and share them.
  if (!*options) {
    *options = tool_options_new(options_title);
    tools_register(type, *options);
  }
  // The type is an index into a table of 34 entries, so it must be 0 to 33.
  halt_of[type] = halt;
  auto* tool = g_new0(Tool, 1);
  tool->type = type;
  tool->state = INACTIVE;
  tool->scroll_lock = TRUE;
  tool->auto_snap_to = TRUE;
  tool->button_press_func = remember_display;
  tool->button_release_func = nothing_button;
  tool->motion_func = nothing_motion;
  tool->arrow_keys_func = tools_standard_arrow_keys;
  tool->modifier_key_func = tools_standard_modifier_key;
  tool->cursor_update_func = arrow_cursor;
  tool->control_func = control;
  return tool;
}

KespDrawable* color_tool_drawable(QDisplay* display, gboolean rgb_only, const char* refusal) {
  KespDrawable* drawable = kesp_image_active_drawable(display->image);
  if (!drawable) return nullptr;
  // With rgb_only anything but a colour drawable is refused; without it only indexed ones are, so
  // gray passes.
  if (rgb_only ? !kesp_drawable_color(drawable) : kesp_drawable_indexed(drawable)) {
    // Passed through a format, so a percent sign in the text is printed as it is. Having no active
    // drawable is not reported.
    g_message("%s", refusal);
    return nullptr;
  }
  return drawable;
}

// A plain flag, not a count: the first call with FALSE ends it, however many calls with TRUE came
// before.
void color_tool_preserve(gboolean on) {
  if (active_tool) active_tool->preserve = on;
}

void color_tool_abort(ImageMap* map) {
  color_tool_preserve(TRUE);
  image_map_abort(map);
  color_tool_preserve(FALSE);
  // image_map_abort leaves the flush to its caller. The caller of this function must also clear
  // its own map pointer.
  qdisplays_flush();
}

// Unlike color_tool_abort it accepts a missing map, clears the pointer itself and does not flush
// the displays.
void color_tool_discard(ImageMap** map) {
  if (!*map) return;
  color_tool_preserve(TRUE);
  image_map_abort(*map);
  color_tool_preserve(FALSE);
  *map = nullptr;
}

void color_tool_release_active() {
  if (!active_tool) return;
  active_tool->display = nullptr;
  active_tool->drawable = nullptr;
}

void color_tool_preview(ColorToolDialog* tool) {
  // Reached when a setting changes with no adjustment under way; the tool chooses the text and the
  // log level.
  if (!*tool->image_map) {
    g_log(G_LOG_DOMAIN, tool->no_map_level, "%s", tool->no_map);
    return;
  }
  color_tool_preserve(TRUE);
  tool->apply(tool->dialog);
  color_tool_preserve(FALSE);
}

void color_tool_changed(ColorToolDialog* tool) {
  // With preview off the new setting is just kept; color_tool_ok applies it later.
  if (*tool->preview) color_tool_preview(tool);
}

void color_tool_ok(GtkWidget*, gpointer data) {
  auto* tool = static_cast<ColorToolDialog*>(data);
  color_tool_dialog_hide(*tool->shell);
  if (ImageMap* map = *tool->image_map) {
    color_tool_preserve(TRUE);
    // With preview on, the last change has already started a pass with these settings and the
    // commit finishes it. With it off, a pass must be started first. apply is called directly
    // because color_tool_preview would clear the preserve flag before the commit.
    if (!*tool->preview) tool->apply(tool->dialog);
    image_map_commit(map);
    color_tool_preserve(FALSE);
    *tool->image_map = nullptr;
  }
  color_tool_release_active();
}

// Also called with a null widget by the close request and by halt, so the widget must not be used.
// With no map it only hides the dialog and releases the active tool.
void color_tool_cancel(GtkWidget*, gpointer data) {
  auto* tool = static_cast<ColorToolDialog*>(data);
  color_tool_dialog_hide(*tool->shell);
  if (*tool->image_map) {
    color_tool_abort(*tool->image_map);
    *tool->image_map = nullptr;
  }
  color_tool_release_active();
}

gboolean color_tool_close_request(gpointer tool) {
  color_tool_cancel(nullptr, tool);
  // TRUE stops GTK from destroying the window, which is kept hidden and shown again later.
  return TRUE;
}

void color_tool_halt(ColorToolDialog* tool) {
  // The record is all zero until the tool has built its dialog, and its other pointers must not be
  // followed before that.
  if (tool->dialog) color_tool_cancel(nullptr, tool);
}

void color_tool_dialog_free(ColorToolDialog* tool) {
  if (!tool->dialog) return;
  // The map is aborted before the shell goes, and the shell pointer is cleared so that
  // color_tool_dialog_hide skips it.
  color_tool_discard(tool->image_map);
  gtk_widget_destroy(*tool->shell);
  *tool->shell = nullptr;
}

GtkWidget* color_tool_dialog_new(const char* title, const char* wmclass, GCallback close,
                                 gpointer data, GtkWidget** vbox) {
  GtkWidget* shell = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(shell), wmclass, "Kesp");
  gtk_window_set_title(GTK_WINDOW(shell), title);
  gtk_dialog_set_has_separator(GTK_DIALOG(shell), FALSE);
  // Connected swapped, so the handler gets data as its first argument, as color_tool_close_request
  // expects.
  g_signal_connect_swapped(shell, "delete_event", close, data);
  widgets_ports().dialogs.add(shell);
  *vbox = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(*vbox), 2);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(shell)->vbox), *vbox, TRUE, TRUE, 0);
  gtk_widget_show(*vbox);
  return shell;
}

void color_tool_dialog_show(GtkWidget* shell) {
  if (!GTK_WIDGET_VISIBLE(shell))
    gtk_widget_show(shell);
  else if (shell->window)
    gdk_window_raise(shell->window);
}

void color_tool_dialog_hide(GtkWidget* shell) {
  if (shell && GTK_WIDGET_VISIBLE(shell)) gtk_widget_hide(shell);
}

double color_tool_entry_value(GtkWidget* entry) {
  // Text that does not start with a number gives 0.
  return atof(gtk_entry_get_text(GTK_ENTRY(entry)));
}

void color_tool_entry_set(GtkWidget* entry, const char* format, double value) {
  char text[64];
  // The format must take exactly one double; longer results are cut to 63 characters.
  snprintf(text, sizeof text, format, value);
  gtk_entry_set_text(GTK_ENTRY(entry), text);
}

namespace {

void preview_toggled(GtkWidget* toggle, gpointer data) {
  auto* tool = static_cast<ColorToolDialog*>(data);
  *tool->preview = GTK_TOGGLE_BUTTON(toggle)->active;
  // Switching on applies the current settings at once. Switching off starts nothing and leaves the
  // pixels already mapped in the drawable until OK or Cancel.
  color_tool_changed(tool);
}

}  // namespace

GtkWidget* color_tool_preview_button(GtkWidget* box, ColorToolDialog* tool) {
  GtkWidget* toggle = gtk_check_button_new_with_label(_("Preview"));
  // Set before connecting, so it reports nothing; the tool's preview flag has to start as TRUE to
  // agree.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), TRUE);
  gtk_box_pack_start(GTK_BOX(box), toggle, FALSE, FALSE, 0);
  g_signal_connect(toggle, "toggled", G_CALLBACK(preview_toggled), tool);
  gtk_widget_show(toggle);
  return toggle;
}

void color_tool_action_area(ColorToolDialog* tool, const char* extra_label,
                            void (*extra)(GtkWidget*, gpointer)) {
  // The extra button's handler receives the tool's own dialog record, OK and Cancel the shared
  // one.
  ActionAreaButton buttons[] = {{extra_label, extra, tool->dialog, nullptr},
                                {N_("OK"), color_tool_ok, tool, nullptr},
                                {N_("Cancel"), color_tool_cancel, tool, nullptr}};
  // Without an extra label the first entry is passed over and two buttons are built. The shell
  // must exist by now.
  const int skip = extra_label ? 0 : 1;
  action_area_build(GTK_DIALOG(*tool->shell), buttons + skip, 3 - skip, 0);
}

GtkWidget* color_tool_labelled_row(GtkWidget* vbox, const char* text, int spacing) {
  GtkWidget* row = gtk_hbox_new(FALSE, spacing);
  gtk_box_pack_start(GTK_BOX(vbox), row, FALSE, FALSE, 0);
  GtkWidget* label = gtk_label_new(text);
  gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
  gtk_widget_show(label);
  gtk_widget_show(row);
  return row;
}

GtkWidget* color_tool_channel_menu(int count, void (*chosen)(GtkWidget*, gpointer),
                                   GtkWidget** items) {
  static const char* names[5] = {N_("Value"), N_("Red"), N_("Green"), N_("Blue"), N_("Alpha")};
  // One entry more than there are names, so even with a count of 5, the maximum, a zeroed entry
  // ends the list.
  MenuItemEntry entries[6] = {};
  for (int i = 0; i < count; i++)
    entries[i] = {_(names[i]), 0, GdkModifierType(0), chosen, GINT_TO_POINTER(i), nullptr,
                  nullptr};
  GtkWidget* menu = menu_build_from_items(entries, nullptr);
  // The widgets are read back from the entries after building; items needs room for count
  // pointers.
  for (int i = 0; i < count; i++) items[i] = entries[i].widget;
  GtkWidget* option_menu = gtk_option_menu_new();
  gtk_option_menu_set_menu(GTK_OPTION_MENU(option_menu), menu);
  gtk_widget_show(option_menu);
  return option_menu;
}

HistogramWidget* color_tool_histogram_view(GtkWidget* vbox, gboolean centred,
                                           GCallback range_changed, gpointer data) {
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
  HistogramWidget* view = histogram_widget_new(256, 150);
  g_signal_connect(view, "rangechanged", range_changed, data);
  gtk_container_add(GTK_CONTAINER(frame), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  GtkWidget* outer = frame;
  if (centred) {
    // Zero scale keeps the frame at its own size in the middle instead of stretching it.
    outer = gtk_alignment_new(0.5, 0.5, 0, 0);
    gtk_container_add(GTK_CONTAINER(outer), frame);
    gtk_widget_show(outer);
  }
  gtk_box_pack_start(GTK_BOX(vbox), outer, FALSE, FALSE, 0);
  gtk_widget_show(frame);
  return view;
}

GtkWidget* color_tool_scale(double value, double lower, double upper, int w, int h,
                            GCallback changed, gpointer data, GtkAdjustment** adjustment) {
  *adjustment = GTK_ADJUSTMENT(gtk_adjustment_new(value, lower, upper, 1.0, 1.0, 0.0));
  GtkWidget* scale = gtk_hscale_new(*adjustment);
  gtk_widget_set_size_request(scale, w, h);
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  gtk_scale_set_digits(GTK_SCALE(scale), 0);
  // Reports a drag only once it pauses, so a pass is not restarted for every small movement.
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DELAYED);
  // Connected after the starting value is set, so creating the scale calls no handler.
  g_signal_connect(*adjustment, "value_changed", changed, data);
  gtk_widget_show(scale);
  return scale;
}
