/*
 * Edits one colour held both as values, six channels in HSV and RGB, and as pos, the marker
 * positions in two picture areas. Channel z_color_fill runs along the narrow strip; the square
 * shows two others. Pointer events change pos and derive values from it, while sliders, entries
 * and the hex text change values and derive pos. color_select_refresh then repaints what its flags
 * name and reports to the client. Markers invert pixels, so code that moves one without repainting
 * its picture must first draw it again at the old position. The same widgets serve a separate
 * dialog or a notebook page.
 */
#include "widgets/color_select.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "base/check.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "widgets/kesp_ui.h"
#include "widgets/widgets_ports.h"

namespace {

constexpr int XY_SIZE = 240;
constexpr int Z_WIDTH = 15;
constexpr int SWATCH_WIDTH = 74;
constexpr int SWATCH_HEIGHT = 20;

// Two digits per component: 255, 128, 0 gives #ff8000, eight bytes with the terminator.
// hex_entry_update compares the user's text with this form.
void format_hex(char out[16], const int values[COLOR_SELECT_N_CHANNELS]) {
  g_snprintf(out, 16, "#%.2x%.2x%.2x", values[COLOR_SELECT_RED], values[COLOR_SELECT_GREEN],
             values[COLOR_SELECT_BLUE]);
}

// Redraws the widget at once when it is on the screen; its exposure
// handler puts the marker back on top.
void redraw_now(GtkWidget* widget) {
  if (GTK_WIDGET_DRAWABLE(widget)) gtk_widget_draw(widget, nullptr);
}

// Drawing is limited to the area's window and to the exposed rectangle.
struct Limits {
  // right and bottom lie just outside, so the last drawable pixel is right - 1, bottom - 1.
  int left, top, right, bottom;
};

// Gives false when there is no window to draw on or the area has no size. Without a rect the
// limits span the whole area; with one they are cut to it: x 10, y 20, 30 wide and 40 high inside
// 240 × 240 gives left 10, top 20, right 40, bottom 60.
bool marker_limits(GtkWidget* area, GdkRectangle* rect, Limits* l) {
  if (!GTK_WIDGET_REALIZED(area)) return false;
  const int w = area->allocation.width, h = area->allocation.height;
  if (w <= 0 || h <= 0) return false;
  if (rect) {
    *l = {MAX(rect->x, 0), MAX(rect->y, 0), MIN(w, rect->x + rect->width),
          MIN(h, rect->y + rect->height)};
  } else {
    *l = {0, 0, w, h};
  }
  return true;
}

// One graphics context serves both areas and both swatches, created by whichever is exposed first.
// Markers and swatches are skipped until it exists, and the exposures that follow draw them.
void ensure_gc(ColorSelect* csp, GtkWidget* widget) {
  if (!csp->gc) csp->gc = gdk_gc_new(widget->window);
}

// The Z channel and the XY values that changed between old and now.
void changed_channels(ColorSelect* csp, const int old[COLOR_SELECT_N_CHANNELS], bool* z_changed,
                      bool* xy_changed) {
  *z_changed = *xy_changed = false;
  // Converting between HSV and RGB can move several channels at once, so an edit of red may set
  // both results. The comparison with the saved values decides, not which channel was edited.
  for (int i = 0; i < COLOR_SELECT_N_CHANNELS; i++) {
    if (old[i] == csp->values[i]) continue;
    if (i == csp->z_color_fill)
      *z_changed = true;
    else
      *xy_changed = true;
  }
}

// What the slider and the entry handlers share once the values changed.
void update_after_channel_change(ColorSelect* csp, const int old[COLOR_SELECT_N_CHANNELS]) {
  bool z_changed, xy_changed;
  changed_channels(csp, old, &z_changed, &xy_changed);
  // A new Z value changes the picture in the XY area. Its repaint brings the XY marker back
  // through xy_expose, so only the strip's marker, whose picture stays, is erased by hand before
  // pos changes and drawn again after.
  if (z_changed) {
    color_select_z_marker(csp, nullptr);
    color_select_refresh(csp, REFRESH_POSITION | REFRESH_XY_AREA);
    color_select_z_marker(csp, nullptr);
  } else {
    // Here both pictures stay. The first call inverts the old cross away while pos still holds it,
    // the refresh moves pos, and the second draws the new one; dropping either call would leave a
    // stale cross or none.
    if (xy_changed) color_select_xy_marker(csp, nullptr);
    color_select_refresh(csp, REFRESH_POSITION);
    if (xy_changed) color_select_xy_marker(csp, nullptr);
  }
  color_select_refresh(csp, REFRESH_NEW_SWATCH);
}

// The group the edited channel belongs to is the source, and the other three channels are computed
// from it. The test relies on the HSV channels coming before the RGB ones.
void convert_from(ColorSelect* csp, int channel) {
  if (channel <= COLOR_SELECT_VALUE)
    color_select_hsv_to_rgb(csp->values);
  else
    color_select_rgb_to_hsv(csp->values);
}

// Runs after the preview has painted its picture. Only the exposed rectangle lost its marker, so
// the marker is drawn within it alone; a full line would erase the parts still on the screen.
gboolean xy_expose(GtkWidget* widget, GdkEventExpose* event, gpointer data) {
  auto* csp = static_cast<ColorSelect*>(data);
  ensure_gc(csp, widget);
  color_select_xy_marker(csp, &event->area);
  return FALSE;
}

gboolean z_expose(GtkWidget* widget, GdkEventExpose* event, gpointer data) {
  auto* csp = static_cast<ColorSelect*>(data);
  ensure_gc(csp, widget);
  color_select_z_marker(csp, &event->area);
  return FALSE;
}

void pointer_of(GtkWidget* widget, GdkEvent* event, double* x, double* y) {
  if (event->type == GDK_MOTION_NOTIFY) {
    // For a motion hint the position is asked from the server, which is also what makes it send
    // the next one. A slow handler thus skips positions in between instead of working through a
    // queue of them.
    if (event->motion.is_hint) {
      int ix, iy;
      gdk_window_get_pointer(widget->window, &ix, &iy, nullptr);
      *x = ix, *y = iy;
    } else {
      *x = event->motion.x, *y = event->motion.y;
    }
  } else {
    *x = event->button.x, *y = event->button.y;
  }
}

const GdkEventMask drag_mask = GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                            GDK_BUTTON_RELEASE_MASK);

gboolean xy_events(GtkWidget* widget, GdkEvent* event, gpointer data) {
  auto* csp = static_cast<ColorSelect*>(data);
  double x, y;
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      // Erases the cross while pos still holds its old place; the same pairing encloses each
      // change of pos in the two event handlers.
      color_select_xy_marker(csp, nullptr);
      pointer_of(widget, event, &x, &y);
      csp->pos[0] = color_select_xy_pos_from_pointer_x(x);
      csp->pos[1] = color_select_pos_from_pointer_y(y);
      // The grab keeps motion and release events coming here when the pointer leaves the area
      // during a drag.
      gdk_pointer_grab(widget->window, FALSE, drag_mask, nullptr, nullptr, event->button.time);
      color_select_xy_marker(csp, nullptr);
      // Moving the cross leaves pos[2], the strip's position, alone, so neither picture is
      // rendered again.
      color_select_refresh(csp, REFRESH_VALUES);
      break;
    case GDK_BUTTON_RELEASE:
      color_select_xy_marker(csp, nullptr);
      pointer_of(widget, event, &x, &y);
      csp->pos[0] = color_select_xy_pos_from_pointer_x(x);
      csp->pos[1] = color_select_pos_from_pointer_y(y);
      gdk_pointer_ungrab(event->button.time);
      color_select_xy_marker(csp, nullptr);
      color_select_refresh(csp, REFRESH_VALUES);
      break;
    case GDK_MOTION_NOTIFY:
      pointer_of(widget, event, &x, &y);
      color_select_xy_marker(csp, nullptr);
      csp->pos[0] = color_select_xy_pos_from_pointer_x(x);
      csp->pos[1] = color_select_pos_from_pointer_y(y);
      color_select_xy_marker(csp, nullptr);
      color_select_refresh(csp, REFRESH_VALUES);
      break;
    default: break;
  }
  return FALSE;
}

gboolean z_events(GtkWidget* widget, GdkEvent* event, gpointer data) {
  auto* csp = static_cast<ColorSelect*>(data);
  double x, y;
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      color_select_z_marker(csp, nullptr);
      pointer_of(widget, event, &x, &y);
      csp->pos[2] = color_select_pos_from_pointer_y(y);
      gdk_pointer_grab(widget->window, FALSE, drag_mask, nullptr, nullptr, event->button.time);
      color_select_z_marker(csp, nullptr);
      color_select_refresh(csp, REFRESH_VALUES);
      break;
    case GDK_BUTTON_RELEASE:
      color_select_z_marker(csp, nullptr);
      pointer_of(widget, event, &x, &y);
      csp->pos[2] = color_select_pos_from_pointer_y(y);
      gdk_pointer_ungrab(event->button.time);
      color_select_z_marker(csp, nullptr);
      // The square's picture depends on the Z value but is rendered only when the drag ends;
      // during motion just the values, sliders, entries and new swatch follow.
      color_select_refresh(csp, REFRESH_VALUES | REFRESH_XY_AREA);
      break;
    case GDK_MOTION_NOTIFY:
      pointer_of(widget, event, &x, &y);
      color_select_z_marker(csp, nullptr);
      csp->pos[2] = color_select_pos_from_pointer_y(y);
      color_select_z_marker(csp, nullptr);
      color_select_refresh(csp, REFRESH_VALUES);
      break;
    default: break;
  }
  return FALSE;
}

gboolean swatch_events(GtkWidget* widget, GdkEvent* event, gpointer) {
  auto* csp = static_cast<ColorSelect*>(gtk_object_get_user_data(GTK_OBJECT(widget)));
  if (!csp) return FALSE;
  if (event->type == GDK_EXPOSE) {
    ensure_gc(csp, widget);
    // Both swatches share this handler, so the widget decides which colour is painted.
    color_select_refresh(csp, widget == csp->new_color ? REFRESH_NEW_SWATCH : REFRESH_OLD_SWATCH);
  }
  return FALSE;
}

void toggle_update(GtkWidget* widget, gpointer data) {
  auto* csp = static_cast<ColorSelect*>(data);
  // A change of radio button emits the signal on the one going off as well as on the one coming
  // on; only the latter is acted on.
  if (!GTK_TOGGLE_BUTTON(widget)->active) return;
  int channel = 0;
  for (int i = 0; i < COLOR_SELECT_N_CHANNELS; i++)
    if (csp->toggles[i] == widget) channel = i;
  csp->z_color_fill = channel;
  csp->xy_color_fill = color_select_xy_kind(channel);
  // pos must be worked out for the new assignment of channels before the areas are painted, as
  // their exposure handlers draw the markers from it. Both pictures are replaced, so no marker
  // needs erasing.
  color_select_refresh(csp, REFRESH_POSITION);
  color_select_refresh(csp, REFRESH_XY_AREA | REFRESH_Z_STRIP);
}

void slider_update(GtkAdjustment* adjustment, gpointer data) {
  auto* csp = static_cast<ColorSelect*>(data);
  int channel = -1;
  for (int i = 0; i < COLOR_SELECT_N_CHANNELS; i++)
    if (csp->slider_data[i] == adjustment) channel = i;
  if (channel < 0) return;
  int old[COLOR_SELECT_N_CHANNELS];
  memcpy(old, csp->values, sizeof old);
  // The fraction is cut off: 127.8 becomes 127. The moved slider is left out of the sync below,
  // which would otherwise pull it back to the whole number under the user's hand.
  csp->values[channel] = (int)adjustment->value;
  convert_from(csp, channel);
  color_select_sync_sliders(csp, channel);
  color_select_sync_entries(csp, -1);
  update_after_channel_change(csp, old);
}

void entry_update(GtkWidget* widget, gpointer data) {
  auto* csp = static_cast<ColorSelect*>(data);
  int channel = -1;
  for (int i = 0; i < COLOR_SELECT_N_CHANNELS; i++)
    if (csp->entries[i] == widget) channel = i;
  if (channel < 0) return;
  int old[COLOR_SELECT_N_CHANNELS];
  memcpy(old, csp->values, sizeof old);
  // Out-of-range numbers would leave the conversions, the areas and the
  // hex text undefined; the channel's range holds them.
  const long long typed = color_select_parse_number(gtk_entry_get_text(GTK_ENTRY(widget)));
  csp->values[channel] = color_select_channel_clamp(channel, typed);
  // Text that yields the value already held ends here and stays as typed, for instance a number
  // above the limit when the channel is already at its limit.
  if (csp->values[channel] == old[channel]) return;
  convert_from(csp, channel);
  // The edited entry is skipped, since setting its text would overwrite what the user is still
  // typing.
  color_select_sync_entries(csp, channel);
  color_select_sync_sliders(csp, -1);
  update_after_channel_change(csp, old);
}

gboolean hex_entry_update(GtkWidget* widget, GdkEventFocus*, gpointer data) {
  auto* csp = static_cast<ColorSelect*>(data);
  // The focus leaves the entry also while its window is being destroyed.
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (GTK_OBJECT_FLAGS(top) & GTK_IN_DESTRUCTION) return FALSE;
  GCharPtr text(g_strdup(gtk_entry_get_text(GTK_ENTRY(widget))));
  char current[16];
  format_hex(current, csp->values);
  guint32 rgb;
  // Seven characters are the length of # and six digits. Text equal to the current colour apart
  // from case, such as #FF8000 for #ff8000, is passed over, so merely leaving the entry does not
  // recompute HSV from RGB. Text that cannot be parsed changes nothing and stays until the next
  // sync rewrites it.
  if (strlen(text.get()) == 7 && g_ascii_strcasecmp(text.get(), current) != 0 &&
      color_select_parse_hex(text.get(), &rgb))
    // Only the current colour: the old swatch keeps showing what Cancel and
    // Revert give back.
    color_select_set_current(csp, (rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
  return FALSE;
}

// Returns the frame; color_select_build gets the preview back as its child. The expose handler is
// connected after the default one, so the marker lands on top of the picture instead of being
// painted over.
GtkWidget* new_preview(ColorSelect* csp, int width, GtkSignalFunc expose, GtkSignalFunc events) {
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
  GtkWidget* preview = gtk_preview_new(GTK_PREVIEW_COLOR);
  gtk_preview_size(GTK_PREVIEW(preview), width, XY_SIZE);
  gtk_preview_set_dither(GTK_PREVIEW(preview), GDK_RGB_DITHER_MAX);
  gtk_widget_set_events(preview, GDK_EXPOSURE_MASK | GDK_BUTTON1_MOTION_MASK |
                                     GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_ENTER_NOTIFY_MASK);
  gtk_signal_connect_after(GTK_OBJECT(preview), "expose_event", expose, csp);
  gtk_signal_connect(GTK_OBJECT(preview), "event", events, csp);
  gtk_container_add(GTK_CONTAINER(frame), preview);
  gtk_widget_show(preview);
  gtk_widget_show(frame);
  return frame;
}

// The previews' own height, whatever their row gives them: a frame in a
// box fills the box's height, and a taller preview would show its picture
// lower than the markers are drawn.
GtkWidget* top_aligned(GtkWidget* frame) {
  GtkWidget* column = gtk_vbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), frame, FALSE, FALSE, 0);
  gtk_widget_show(column);
  return column;
}

GtkWidget* new_swatch(ColorSelect* csp) {
  GtkWidget* area = gtk_drawing_area_new();
  gtk_drawing_area_size(GTK_DRAWING_AREA(area), SWATCH_WIDTH, SWATCH_HEIGHT);
  gtk_widget_set_events(area, GDK_EXPOSURE_MASK);
  // Lets swatch_events find the state from the widget, since its signal data is null.
  gtk_object_set_user_data(GTK_OBJECT(area), csp);
  gtk_signal_connect(GTK_OBJECT(area), "event", GTK_SIGNAL_FUNC(swatch_events), nullptr);
  gtk_widget_show(area);
  return area;
}

// Must run before color_select_build, which takes the first contents of the sliders and entries
// from values. HSV is derived from RGB before pos, because pos is computed from values.
void init_state(ColorSelect* csp, int r, int g, int b) {
  csp->z_color_fill = COLOR_SELECT_HUE;
  csp->xy_color_fill = color_select_xy_kind(COLOR_SELECT_HUE);
  csp->gc = nullptr;
  csp->values[COLOR_SELECT_RED] = csp->orig_values[0] = r;
  csp->values[COLOR_SELECT_GREEN] = csp->orig_values[1] = g;
  csp->values[COLOR_SELECT_BLUE] = csp->orig_values[2] = b;
  color_select_rgb_to_hsv(csp->values);
  color_select_position_from_values(csp->z_color_fill, csp->values, csp->pos);
}

// Only reports the current colour; the window stays until the client hides or frees it.
void dialog_ok(GtkWidget*, gpointer data) {
  auto* csp = static_cast<ColorSelect*>(data);
  if (csp->callback)
    csp->callback(csp->values[COLOR_SELECT_RED], csp->values[COLOR_SELECT_GREEN],
                  csp->values[COLOR_SELECT_BLUE], NOTEBOOK_STATE_OK, csp->client_data);
}

void dialog_cancel(GtkWidget*, gpointer data) {
  auto* csp = static_cast<ColorSelect*>(data);
  if (csp->callback)
    csp->callback(csp->orig_values[0], csp->orig_values[1], csp->orig_values[2],
                  NOTEBOOK_STATE_CANCEL, csp->client_data);
}

gboolean dialog_delete(GtkWidget* w, GdkEvent*, gpointer data) {
  dialog_cancel(w, data);
  // TRUE keeps GTK from destroying the window, so shell stays valid for the client to show again
  // or free.
  return TRUE;
}

// Turns the dialog's callback, which has a state, into the selector callback, which has none. A
// page has no OK or Cancel button of its own, so only the updates from color_select_refresh come
// through here.
void page_notify(int r, int g, int b, int state, gpointer data) {
  auto* page = static_cast<ColorSelectPage*>(data);
  if (state == NOTEBOOK_STATE_UPDATE)
    page->callback(page->client_data, r, g, b);
  else
    g_warning("state %d can't happen!", state);
}

}  // namespace

// Builds the controls shared by the dialog and the notebook page and stores in csp those that
// later calls need. The returned box is not yet shown and its caller packs it. The picture areas
// have no content until color_select_render_area fills them.
GtkWidget* color_select_build(ColorSelect* csp, int r, int g, int b) {
  GtkWidget* main_vbox = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(main_vbox), 2);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(hbox), 0);
  gtk_box_pack_start(GTK_BOX(main_vbox), hbox, TRUE, TRUE, 2);
  gtk_widget_show(hbox);

  GtkWidget* xy_frame =
      new_preview(csp, XY_SIZE, GTK_SIGNAL_FUNC(xy_expose), GTK_SIGNAL_FUNC(xy_events));
  csp->xy_color = gtk_bin_get_child(GTK_BIN(xy_frame));
  gtk_box_pack_start(GTK_BOX(hbox), top_aligned(xy_frame), FALSE, FALSE, 2);
  GtkWidget* z_frame =
      new_preview(csp, Z_WIDTH, GTK_SIGNAL_FUNC(z_expose), GTK_SIGNAL_FUNC(z_events));
  csp->z_color = gtk_bin_get_child(GTK_BIN(z_frame));
  gtk_box_pack_start(GTK_BOX(hbox), top_aligned(z_frame), FALSE, FALSE, 2);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 0);
  gtk_box_pack_start(GTK_BOX(hbox), vbox, TRUE, TRUE, 0);
  gtk_widget_show(vbox);

  GtkWidget* swatch_frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(swatch_frame), GTK_SHADOW_IN);
  gtk_box_pack_start(GTK_BOX(vbox), swatch_frame, FALSE, FALSE, 0);
  gtk_widget_show(swatch_frame);
  GtkWidget* swatches = gtk_hbox_new(TRUE, 2);
  gtk_container_add(GTK_CONTAINER(swatch_frame), swatches);
  gtk_widget_show(swatches);
  csp->new_color = new_swatch(csp);
  gtk_box_pack_start(GTK_BOX(swatches), csp->new_color, TRUE, TRUE, 0);
  csp->orig_color = new_swatch(csp);
  gtk_box_pack_start(GTK_BOX(swatches), csp->orig_color, TRUE, TRUE, 0);

  GtkWidget* table = gtk_table_new(COLOR_SELECT_N_CHANNELS, 3, FALSE);
  gtk_table_set_row_spacings(GTK_TABLE(table), 3);
  gtk_table_set_col_spacings(GTK_TABLE(table), 3);
  gtk_container_set_border_width(GTK_CONTAINER(table), 2);
  gtk_box_pack_start(GTK_BOX(vbox), table, TRUE, TRUE, 0);
  gtk_widget_show(table);

  GSList* group = nullptr;
  for (int i = 0; i < COLOR_SELECT_N_CHANNELS; i++) {
    const ColorSelectChannelInfo& info = color_select_channels[i];
    csp->toggles[i] = gtk_radio_button_new_with_label(group, info.label);
    // Read again after each button, as the group list gets a new head when a button joins.
    group = gtk_radio_button_group(GTK_RADIO_BUTTON(csp->toggles[i]));
    gtk_table_attach(GTK_TABLE(table), csp->toggles[i], 0, 1, i, i + 1, GTK_FILL, GTK_EXPAND, 0,
                     0);
    gtk_signal_connect(GTK_OBJECT(csp->toggles[i]), "toggled", GTK_SIGNAL_FUNC(toggle_update),
                       csp);
    gtk_widget_show(csp->toggles[i]);

    // The last argument, a page size of 0, lets the slider reach info.upper itself. The value is
    // given at creation, before the handler is connected, so it does not count as a user's change.
    csp->slider_data[i] = GTK_ADJUSTMENT(
        gtk_adjustment_new(csp->values[i], 0.0, info.upper, info.step, 1.0, 0.0));
    GtkWidget* slider = gtk_hscale_new(csp->slider_data[i]);
    gtk_table_attach(GTK_TABLE(table), slider, 1, 2, i, i + 1,
                     GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_EXPAND, 0, 0);
    gtk_scale_set_value_pos(GTK_SCALE(slider), GTK_POS_TOP);
    gtk_scale_set_draw_value(GTK_SCALE(slider), FALSE);
    gtk_signal_connect(GTK_OBJECT(csp->slider_data[i]), "value_changed",
                       GTK_SIGNAL_FUNC(slider_update), csp);
    gtk_widget_show(slider);

    csp->entries[i] = gtk_entry_new();
    char buffer[16];
    g_snprintf(buffer, sizeof buffer, "%d", csp->values[i]);
    // Set before the handler is connected: entry_update would sync the entries and sliders of
    // later rows, which do not exist yet.
    gtk_entry_set_text(GTK_ENTRY(csp->entries[i]), buffer);
    gtk_widget_set_usize(csp->entries[i], 40, -1);
    gtk_table_attach(GTK_TABLE(table), csp->entries[i], 2, 3, i, i + 1, GTK_FILL, GTK_EXPAND, 0,
                     0);
    gtk_signal_connect(GTK_OBJECT(csp->entries[i]), "changed", GTK_SIGNAL_FUNC(entry_update),
                       csp);
    gtk_widget_show(csp->entries[i]);
  }

  GtkWidget* hex_hbox = gtk_hbox_new(FALSE, 3);
  gtk_box_pack_start(GTK_BOX(vbox), hex_hbox, FALSE, FALSE, 0);
  csp->hex_entry = gtk_entry_new();
  char hex[16];
  g_snprintf(hex, sizeof hex, "#%.2x%.2x%.2x", r, g, b);
  gtk_entry_set_text(GTK_ENTRY(csp->hex_entry), hex);
  gtk_widget_set_usize(csp->hex_entry, 75, -1);
  // Packing from the end puts the entry at the right edge and the label, packed second, to its
  // left.
  gtk_box_pack_end(GTK_BOX(hex_hbox), csp->hex_entry, FALSE, FALSE, 2);
  gtk_signal_connect(GTK_OBJECT(csp->hex_entry), "focus_out_event",
                     GTK_SIGNAL_FUNC(hex_entry_update), csp);
  gtk_widget_show(csp->hex_entry);
  GtkWidget* label = gtk_label_new(_("Hex Triplet:"));
  gtk_box_pack_end(GTK_BOX(hex_hbox), label, FALSE, FALSE, 0);
  gtk_widget_show(label);
  gtk_widget_show(hex_hbox);
  return main_vbox;
}

// The steps run in order of dependence: pos or values first, then the pictures and swatches that
// read them. REFRESH_POSITION and REFRESH_VALUES convert in opposite directions, so a caller names
// the side that is out of date. With wants_updates each call ends in a report, even one that only
// repaints a swatch, and two calls in a row report twice.
void color_select_refresh(ColorSelect* csp, int flags) {
  if (flags & REFRESH_POSITION)
    color_select_position_from_values(csp->z_color_fill, csp->values, csp->pos);
  if (flags & REFRESH_VALUES) {
    color_select_values_from_position(csp->z_color_fill, csp->pos, csp->values);
    color_select_sync_sliders(csp, -1);
    color_select_sync_entries(csp, -1);
    // Left to the flag's own step when both are given, so the swatch is painted once.
    if (!(flags & REFRESH_NEW_SWATCH)) color_select_paint_swatch(csp, FALSE);
  }
  if (flags & REFRESH_XY_AREA) {
    color_select_render_area(csp->xy_color, csp->xy_color_fill, csp->values);
    // Rendering fills only the preview's buffer; this brings it to the screen, and the exposure
    // handler adds the marker.
    redraw_now(csp->xy_color);
  }
  if (flags & REFRESH_Z_STRIP) {
    color_select_render_area(csp->z_color, csp->z_color_fill, csp->values);
    redraw_now(csp->z_color);
  }
  if (flags & REFRESH_NEW_SWATCH) color_select_paint_swatch(csp, FALSE);
  if (flags & REFRESH_OLD_SWATCH) color_select_paint_swatch(csp, TRUE);
  if (csp->wants_updates && csp->callback)
    csp->callback(csp->values[COLOR_SELECT_RED], csp->values[COLOR_SELECT_GREEN],
                  csp->values[COLOR_SELECT_BLUE], NOTEBOOK_STATE_UPDATE, csp->client_data);
}

// Without set_current only the old swatch changes and the client gets no report.
void color_select_set_color(ColorSelect* csp, int r, int g, int b, int set_current) {
  kesp_return_if_fail(csp != NULL);
  csp->orig_values[0] = r;
  csp->orig_values[1] = g;
  csp->orig_values[2] = b;
  color_select_paint_swatch(csp, TRUE);
  if (set_current) color_select_set_current(csp, r, g, b);
}

// Replaces the current colour from RGB and leaves the old one alone. HSV and pos are settled
// before the refreshes, because the exposure handlers draw the markers from pos and the client is
// told the new colour. Repainting both pictures wipes the old markers, so no erasing calls are
// needed.
void color_select_set_current(ColorSelect* csp, int r, int g, int b) {
  csp->values[COLOR_SELECT_RED] = r;
  csp->values[COLOR_SELECT_GREEN] = g;
  csp->values[COLOR_SELECT_BLUE] = b;
  color_select_rgb_to_hsv(csp->values);
  color_select_position_from_values(csp->z_color_fill, csp->values, csp->pos);
  color_select_sync_sliders(csp, -1);
  color_select_sync_entries(csp, -1);
  color_select_paint_swatch(csp, FALSE);
  color_select_refresh(csp, REFRESH_Z_STRIP);
  color_select_refresh(csp, REFRESH_XY_AREA);
}

// skip is the channel whose slider the user is moving, or -1 to update all six.
void color_select_sync_sliders(ColorSelect* csp, int skip) {
  for (int i = 0; i < COLOR_SELECT_N_CHANNELS; i++) {
    if (i == skip) continue;
    GtkAdjustment* adjustment = csp->slider_data[i];
    // Blocks the handlers connected with csp, so slider_update does not take this for a user's
    // change and convert the colour again. The scale's own handler still gets the signal and moves
    // the slider.
    gtk_signal_handler_block_by_data(GTK_OBJECT(adjustment), csp);
    adjustment->value = csp->values[i];
    gtk_signal_emit_by_name(GTK_OBJECT(adjustment), "value_changed");
    gtk_signal_handler_unblock_by_data(GTK_OBJECT(adjustment), csp);
  }
}

void color_select_sync_entries(ColorSelect* csp, int skip) {
  char buffer[16];
  for (int i = 0; i < COLOR_SELECT_N_CHANNELS; i++) {
    if (i == skip) continue;
    g_snprintf(buffer, sizeof buffer, "%d", csp->values[i]);
    gtk_signal_handler_block_by_data(GTK_OBJECT(csp->entries[i]), csp);
    gtk_entry_set_text(GTK_ENTRY(csp->entries[i]), buffer);
    gtk_signal_handler_unblock_by_data(GTK_OBJECT(csp->entries[i]), csp);
  }
  // The hex text is rewritten whatever skip says. It needs no blocking: its handler waits for the
  // focus to leave, not for a change of text.
  format_hex(buffer, csp->values);
  gtk_entry_set_text(GTK_ENTRY(csp->hex_entry), buffer);
}

void color_select_paint_swatch(ColorSelect* csp, gboolean old) {
  GtkWidget* swatch = old ? csp->orig_color : csp->new_color;
  // Returning here only delays the painting: once the swatch is exposed, swatch_events makes the
  // context and paints the colour held by then.
  if (!GTK_WIDGET_REALIZED(swatch) || !csp->gc) return;
  // The three RGB values lie side by side in values, so a pointer to red can be indexed from 0 to
  // 2 just like orig_values.
  const int* rgb = old ? csp->orig_values : csp->values + COLOR_SELECT_RED;
  int w, h;
  // Asks for the window's real size, since the box may stretch a swatch beyond its requested 74 ×
  // 20.
  gdk_drawable_get_size(swatch->window, &w, &h);
  kesp_widgets_draw_rect(swatch->window, csp->gc, 0, 0, w, h, (guchar)rgb[0], (guchar)rgb[1],
                         (guchar)rgb[2]);
}

// Works from the requested size, so it can run before the widget has a window. A single row buffer
// of three bytes per pixel, 720 for a width of 240, is refilled and copied for each line.
void color_select_render_area(GtkWidget* preview, int kind, const int values[6]) {
  const int width = preview->requisition.width, height = preview->requisition.height;
  std::vector<guchar> row(size_t(width) * 3);
  // y starts at -1 and the loop does not change it: color_select_fill_row moves it to the row it
  // fills, and fill.y then says where that row goes.
  ColorSelectFill fill = {row.data(), -1, width, height, values};
  for (int i = 0; i < height; i++) {
    color_select_fill_row(kind, &fill);
    gtk_preview_draw_row(GTK_PREVIEW(preview), row.data(), 0, fill.y, width);
  }
}

// Draws the cross by inverting pixels, so a second call with the same pos and limits restores the
// picture. pos must therefore not change between the drawing and the erasing call.
void color_select_xy_marker(ColorSelect* csp, GdkRectangle* area) {
  Limits l;
  if (!csp->gc || !marker_limits(csp->xy_color, area, &l)) return;
  int x, y;
  color_select_xy_marker_point(csp->pos, &x, &y);
  GdkWindow* window = csp->xy_color->window;
  gdk_gc_set_function(csp->gc, GDK_INVERT);
  // Each line is drawn only if it passes through the limits, and both its ends are included, hence
  // the - 1. For limits 10 to 40 across and 20 to 60 down and a cross at (100, 30), the horizontal
  // line runs from 10 to 39 and the vertical one is left out.
  if (l.top <= y && y < l.bottom) gdk_draw_line(window, csp->gc, l.left, y, l.right - 1, y);
  if (l.left <= x && x < l.right) gdk_draw_line(window, csp->gc, x, l.top, x, l.bottom - 1);
  // The swatches paint with the same context and need plain copying.
  gdk_gc_set_function(csp->gc, GDK_COPY);
}

// The strip's counterpart of color_select_xy_marker: a single line across the width, placed by pos
// and erased by a second call in the same way.
void color_select_z_marker(ColorSelect* csp, GdkRectangle* area) {
  Limits l;
  if (!csp->gc || !marker_limits(csp->z_color, area, &l)) return;
  const int y = color_select_z_marker_row(csp->pos);
  gdk_gc_set_function(csp->gc, GDK_INVERT);
  if (l.top <= y && y < l.bottom)
    gdk_draw_line(csp->z_color->window, csp->gc, l.left, y, l.right - 1, y);
  gdk_gc_set_function(csp->gc, GDK_COPY);
}

ColorSelect* color_select_new(int r, int g, int b, ColorSelectCallback callback,
                              gpointer client_data, int wants_updates) {
  auto* csp = g_new0(ColorSelect, 1);
  csp->callback = callback;
  csp->client_data = client_data;
  csp->wants_updates = wants_updates;
  init_state(csp, r, g, b);

  csp->shell = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(csp->shell), "color_selection", "Kesp");
  gtk_window_set_title(GTK_WINDOW(csp->shell), _("Color Selection"));
  gtk_window_set_policy(GTK_WINDOW(csp->shell), FALSE, FALSE, FALSE);
  gtk_signal_connect(GTK_OBJECT(csp->shell), "delete_event", GTK_SIGNAL_FUNC(dialog_delete), csp);

  GtkWidget* top = color_select_build(csp, r, g, b);
  gtk_widget_show(top);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(csp->shell)->vbox), top, TRUE, TRUE, 0);

  ActionAreaButton buttons[2] = {
      {wants_updates ? N_("Close") : N_("OK"), dialog_ok, csp, nullptr},
      {wants_updates ? N_("Revert to Old Color") : N_("Cancel"), dialog_cancel, csp, nullptr},
  };
  action_area_build(GTK_DIALOG(csp->shell), buttons, 2, 0);

  // Filled before the window is shown, so the first exposure has pictures to paint.
  color_select_render_area(csp->z_color, csp->z_color_fill, csp->values);
  color_select_render_area(csp->xy_color, csp->xy_color_fill, csp->values);
  gtk_widget_show(csp->shell);
  return csp;
}

void color_select_show(ColorSelect* csp) {
  if (csp && csp->shell) gtk_widget_show(csp->shell);
}

void color_select_hide(ColorSelect* csp) {
  if (csp && csp->shell) gtk_widget_hide(csp->shell);
}

void color_select_free(ColorSelect* csp) {
  if (!csp) return;
  // The window goes first because the handlers of its widgets still use csp. For a notebook page
  // shell is null: its widgets sit in the notebook's window and are destroyed with that.
  if (csp->shell) gtk_widget_destroy(csp->shell);
  if (csp->gc) gdk_gc_unref(csp->gc);
  g_free(csp);
}

// Links the editor to the notebook: color_select_refresh calls page_notify with the page, which
// passes the colour on to callback with data. wants_updates is set because without it no change
// would be forwarded. shell stays null, as the notebook supplies the window.
GtkWidget* color_select_page_new(int r, int g, int b, ColorSelectorCallback callback,
                                 gpointer data, gpointer* selector_data) {
  auto* page = g_new0(ColorSelectPage, 1);
  page->callback = callback;
  page->client_data = data;
  auto* csp = g_new0(ColorSelect, 1);
  csp->callback = page_notify;
  csp->client_data = page;
  csp->wants_updates = TRUE;
  init_state(csp, r, g, b);
  page->csp = csp;
  page->frame = color_select_build(csp, r, g, b);
  color_select_render_area(csp->z_color, csp->z_color_fill, csp->values);
  color_select_render_area(csp->xy_color, csp->xy_color_fill, csp->values);
  *selector_data = page;
  return page->frame;
}

void color_select_page_free(gpointer selector_data) {
  auto* page = static_cast<ColorSelectPage*>(selector_data);
  // With shell null this releases only the graphics context, if one was made, and csp.
  color_select_free(page->csp);
  g_free(page);
}

void color_select_page_setcolor(gpointer selector_data, int r, int g, int b, int set_current) {
  auto* page = static_cast<ColorSelectPage*>(selector_data);
  color_select_set_color(page->csp, r, g, b, set_current);
}

// A repeated call finds the name taken and changes nothing. Selectors registered later come before
// this one in the list, so their tabs stand to the front. Until this or another registration has
// run, color_notebook_new has no page to offer and returns null.
void color_select_register_builtin() {
  static ColorSelectorMethods methods = {color_select_page_new, color_select_page_free,
                                         color_select_page_setcolor};
  kesp_color_selector_register("KESP", &methods);
}
