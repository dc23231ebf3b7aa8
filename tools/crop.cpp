/*
 * Lets the user draw a rectangle on the canvas, adjust it by its corners, the arrow keys or an
 * information window, and then crop or resize to it. The rectangle is kept in image coordinates;
 * crop_recalc derives the canvas coordinates from it, and both the drawing and the hit test use
 * those. A change to a visible rectangle follows one order: pause the outline, change the
 * rectangle, recalculate, resume. Drawing also refreshes the window's values, so the handlers need
 * no separate call for that. The window and the options outlive a single tool, so the window's
 * callbacks look up the active crop tool each time.
 */
#include "tools/crop.h"

#include <gdk/gdkkeysyms.h>
#include <string.h>

#include "base/intl.h"
#include "base/kespunit.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "tools/draw_core.h"
#include "tools/select/crop_image.h"
#include "tools/tools.h"
#include "tools/transform_core.h"
#include "widgets/info_dialog.h"
#include "widgets/kesp_ui.h"
#include "widgets/size_entry.h"

namespace {

// Made by the first crop_new and shared by later crop tools.
CropOptions* options = nullptr;
// Built at the first rectangle and kept; closing or freeing the tool merely hides it.
InfoDialog* crop_info = nullptr;
GtkWidget* origin_sizeentry = nullptr;
GtkWidget* size_sizeentry = nullptr;
// The values behind the two size entries. crop_info_update fills them before it refreshes the
// window.
double orig_vals[2];
double size_vals[2];
QDisplay* last_crop_display = nullptr;  // compared only, never used
// In the order of button_labels: the first two sit in the window's body, the other three in its
// action area.
GtkWidget* buttons[5];
const char* const button_labels[5] = {N_("From Selection"), N_("Automatic"), N_("Crop"),
                                      N_("Resize"), N_("Close")};

Crop* crop_of(Tool* tool) { return static_cast<Crop*>(tool->private_); }

// Declared ahead because active_crop recognises a crop tool by this function's address.
void crop_button_press(Tool* tool, GdkEventButton* event, QDisplay* display);

// The active tool when it is a crop tool on a display.
Tool* active_crop() {
  Tool* t = active_tool;
  // crop_free clears private_, so a freed tool does not pass. The display is not tested here;
  // callers that need one check it themselves.
  return t && t->button_press_func == crop_button_press && t->private_ ? t : nullptr;
}

// Goes through the widgets, whose handlers store the values. The default type is also the index of
// its radio button: 0 for Crop, 1 for Resize.
void crop_options_reset() {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->layer_only_w), options->layer_only_d);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->allow_enlarge_w),
                               options->allow_enlarge_d);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->type_w[options->crop_type_d]), TRUE);
}

// Takes an untranslated label and translates it here. The handler keeps the address in value, so
// it must point into the options, which stay allocated.
GtkWidget* check_button(CropOptions* o, const char* label, gboolean* value) {
  GtkWidget* b = gtk_check_button_new_with_label(_(label));
  g_signal_connect(b, "toggled", G_CALLBACK(tool_options_toggle_update), value);
  gtk_box_pack_start(GTK_BOX(o->tool_options.main_vbox), b, FALSE, FALSE, 0);
  gtk_widget_show(b);
  return b;
}

CropOptions* crop_options_new() {
  // Zeroed memory supplies the defaults: the whole image, no enlarging, and Crop.
  auto* o = g_new0(CropOptions, 1);
  tool_options_init(&o->tool_options, _("Crop & Resize Options"), crop_options_reset);
  o->layer_only_w = check_button(o, N_("Current layer only"), &o->layer_only);
  o->allow_enlarge_w = check_button(o, N_("Allow Enlarging"), &o->allow_enlarge);
  static const char* labels[] = {N_("Crop"), N_("Resize")};
  static const int values[] = {0, 1};
  GtkWidget* frame =
      tool_options_radio_buttons_new(N_("Tool Toggle"), &o->crop_type, o->type_w, labels, values, 2);
  gtk_box_pack_start(GTK_BOX(o->tool_options.main_vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show(frame);
  return o;
}

void untransform(QDisplay* d, double x, double y, int* ix, int* iy) {
  // The last FALSE gives image coordinates, which the rectangle uses even with "Current layer
  // only".
  qdisplay_untransform_coords(d, int(x), int(y), ix, iy, TRUE, FALSE);
}

// The rectangle's limits: the active layer with "Current layer only", else
// the image.
void limits(Tool* tool, int* x1, int* y1, int* x2, int* y2) {
  KespImage* image = tool->display->image;
  // Without an active layer the image's limits apply. The second corner lies one past the last
  // pixel: a layer at offset 10 and 50 wide gives 10 to 60.
  KespLayer* layer = options->layer_only ? kesp_image_get_active_layer(image) : nullptr;
  if (layer) {
    KespDrawable* d = KESP_DRAWABLE(layer);
    *x1 = d->offset_x, *y1 = d->offset_y;
    *x2 = d->offset_x + d->width, *y2 = d->offset_y + d->height;
  } else {
    *x1 = *y1 = 0;
    *x2 = image->width, *y2 = image->height;
  }
}

// The upper limit itself is allowed, since a right or bottom edge lies one past its last pixel.
// With "Allow Enlarging" the value passes unchanged.
int clamp_to(int v, int lo, int hi) {
  if (options->allow_enlarge) return v;
  return v < lo ? lo : (v > hi ? hi : v);
}

// Needed after each change to the rectangle and whenever the view has moved, or the outline and
// the hit test would use old positions.
void crop_recalc(Tool* tool) {
  Crop* c = crop_of(tool);
  QDisplay* d = tool->display;
  if (!d) return;
  qdisplay_transform_coords(d, c->rect_x1, c->rect_y1, &c->screen_x1, &c->screen_y1, FALSE);
  qdisplay_transform_coords(d, c->rect_x2, c->rect_y2, &c->screen_x2, &c->screen_y2, FALSE);
}

void origin_changed(GtkWidget* w, gpointer);
void size_changed(GtkWidget* w, gpointer);

// GLib counts blocks, so each TRUE call needs its FALSE call. Handlers are matched by function and
// null data, which is how add_entry connects them. Entries not yet built are skipped.
void block_entries(gboolean block) {
  GtkWidget* entries[2] = {origin_sizeentry, size_sizeentry};
  gpointer funcs[2] = {(gpointer)origin_changed, (gpointer)size_changed};
  for (int i = 0; i < 2; i++) {
    if (!entries[i]) continue;
    if (block)
      g_signal_handlers_block_by_func(entries[i], funcs[i], nullptr);
    else
      g_signal_handlers_unblock_by_func(entries[i], funcs[i], nullptr);
  }
}

// Runs from the outline's drawing too: the entries' own handlers are kept
// out, so showing a value never moves the rectangle meanwhile.
void crop_info_update(Tool* tool) {
  Crop* c = crop_of(tool);
  orig_vals[0] = c->rect_x1;
  orig_vals[1] = c->rect_y1;
  // The second corner is exclusive, so the plain difference is the size: 10 to 60 is 50 pixels.
  size_vals[0] = c->rect_x2 - c->rect_x1;
  size_vals[1] = c->rect_y2 - c->rect_y1;
  if (!crop_info) return;
  block_entries(TRUE);
  info_dialog_update(crop_info);
  block_entries(FALSE);
  info_dialog_popup(crop_info);
}

void crop_draw(Tool* tool) {
  Crop* c = crop_of(tool);
  QDisplay* d = tool->display;
  if (!d) return;
  GdkWindow* win = c->core->win;
  GdkGC* gc = c->core->gc;
  const int x1 = c->screen_x1, y1 = c->screen_y1, x2 = c->screen_x2, y2 = c->screen_y2;
  // The top and left edges run on from the top-left corner to the canvas's far borders, and the
  // bottom and right edges run from the near borders to the bottom-right corner.
  gdk_draw_line(win, gc, x1, y1, d->disp_width, y1);
  gdk_draw_line(win, gc, x1, y1, x1, d->disp_height);
  gdk_draw_line(win, gc, 0, y2, x2, y2);
  gdk_draw_line(win, gc, x2, 0, x2, y2);
  // Handles are at most 10 canvas pixels and no larger than the rectangle: one 6 wide gets handles
  // 6 wide. The sizes are stored because hit uses them.
  c->handle_w = MIN(x2 - x1, 10);
  c->handle_h = MIN(y2 - y1, 10);
  const int w = c->handle_w, h = c->handle_h;
  gdk_draw_rectangle(win, gc, TRUE, x1, y1, w, h);
  gdk_draw_rectangle(win, gc, TRUE, x2 - w, y2 - h, w, h);
  gdk_draw_rectangle(win, gc, TRUE, x2 - w, y1, w, h);
  gdk_draw_rectangle(win, gc, TRUE, x1, y2 - h, w, h);
  // Shows the new numbers with each redraw, so a pause and resume around a change is enough to
  // update the window.
  crop_info_update(tool);
}

void status_set(Tool* tool, const char* text) {
  Crop* c = crop_of(tool);
  QDisplay* d = tool->display;
  if (!d || !d->statusbar) return;
  GtkStatusbar* bar = GTK_STATUSBAR(d->statusbar);
  c->status_context = gtk_statusbar_get_context_id(bar, "crop");
  // The previous text is popped first, so the tool's messages don't pile up. A null text just
  // clears it.
  gtk_statusbar_pop(bar, c->status_context);
  if (text) gtk_statusbar_push(bar, c->status_context, text);
}

void status_size(Tool* tool) {
  Crop* c = crop_of(tool);
  QDisplay* d = tool->display;
  KespImage* image = d->image;
  const int w = c->rect_x2 - c->rect_x1, h = c->rect_y2 - c->rect_y1;
  char buf[128];
  // The display's own readout format: integers in pixels, else the unit's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  const double factor = kesp_unit_get_factor(image->unit);
  // The format string takes integers in one case and doubles in the other, so the arguments must
  // match the branch. In units, 300 pixels at resolution 150 with factor 2.54 give 5.08. The tests
  // also keep a zero resolution out of the division.
  if (d->dot_for_dot || !(factor > 0) || !(image->xresolution > 0) || !(image->yresolution > 0))
    g_snprintf(buf, sizeof buf, d->cursor_format_str, _("Crop: "), w, " x ", h);
  else
    g_snprintf(buf, sizeof buf, d->cursor_format_str, _("Crop: "), w * factor / image->xresolution,
               " x ", h * factor / image->yresolution);
#pragma GCC diagnostic pop
  status_set(tool, buf);
}

void crop_close(Tool* tool) {
  Crop* c = crop_of(tool);
  // Stopping comes before the display is cleared, because crop_draw does nothing without a display
  // and the outline would stay on the canvas.
  if (tool->state == ACTIVE) draw_core_stop(c->core, tool);
  if (crop_info) info_dialog_popdown(crop_info);
  // With no display the entry and button callbacks return early, so a late signal changes nothing.
  tool->display = nullptr;
  tool->drawable = nullptr;
  tool->state = INACTIVE;
}

// Crops (or resizes) to the rectangle, then closes. The preserve flag keeps
// the image's dirty notifications from freeing this tool meanwhile.
void crop_apply(Tool* tool, gboolean clip) {
  Crop* c = crop_of(tool);
  if (!tool->display) return;
  // While this is set, crop_button_press and crop_clicked return at once, so a second crop cannot
  // start inside this one.
  tool->preserve = TRUE;
  crop_image(tool->display->image, c->rect_x1, c->rect_y1, c->rect_x2, c->rect_y2,
             options->layer_only, clip);
  tool->preserve = FALSE;
  // The rectangle was measured on the image as it was before the crop, so it is not kept.
  crop_close(tool);
}

void origin_changed(GtkWidget* w, gpointer) {
  Tool* tool = active_crop();
  if (!tool || !tool->display) return;
  Crop* c = crop_of(tool);
  KespSizeEntry* gse = KESP_SIZE_ENTRY(w);
  const int x = int(kesp_size_entry_get_refval(gse, 0)), y = int(kesp_size_entry_get_refval(gse, 1));
  // A value that brings no change causes no redraw.
  if (x == c->rect_x1 && y == c->rect_y1) return;
  draw_core_pause(c->core, tool);
  // The far corner moves by the same step, using the old origin, so the size stays: with 10 to 60
  // and a typed 15, it becomes 65 before the origin becomes 15.
  c->rect_x2 += x - c->rect_x1;
  c->rect_y2 += y - c->rect_y1;
  c->rect_x1 = x;
  c->rect_y1 = y;
  crop_recalc(tool);
  draw_core_resume(c->core, tool);
}

void size_changed(GtkWidget* w, gpointer) {
  Tool* tool = active_crop();
  if (!tool || !tool->display) return;
  Crop* c = crop_of(tool);
  KespSizeEntry* gse = KESP_SIZE_ENTRY(w);
  // A typed size is at least one pixel: no negative size reaches the crop.
  const int width = MAX(1, int(kesp_size_entry_get_refval(gse, 0)));
  const int height = MAX(1, int(kesp_size_entry_get_refval(gse, 1)));
  // Compared after the minimum is applied, so typing 0 for a rectangle one pixel wide changes
  // nothing. Below, the top-left corner stays and the far corner moves.
  if (width == c->rect_x2 - c->rect_x1 && height == c->rect_y2 - c->rect_y1) return;
  draw_core_pause(c->core, tool);
  c->rect_x2 = c->rect_x1 + width;
  c->rect_y2 = c->rect_y1 + height;
  crop_recalc(tool);
  draw_core_resume(c->core, tool);
}

void from_selection(GtkWidget*, gpointer) {
  Tool* tool = active_crop();
  if (!tool || !tool->display) return;
  Crop* c = crop_of(tool);
  draw_core_pause(c->core, tool);
  // Without selection bounds the rectangle becomes the full area given by limits.
  if (!qimage_mask_bounds(tool->display->image, &c->rect_x1, &c->rect_y1, &c->rect_x2,
                          &c->rect_y2)) {
    gboolean enlarge = options->allow_enlarge;
    options->allow_enlarge = FALSE;
    limits(tool, &c->rect_x1, &c->rect_y1, &c->rect_x2, &c->rect_y2);
    options->allow_enlarge = enlarge;
  }
  crop_recalc(tool);
  draw_core_resume(c->core, tool);
}

void crop_auto_shrink(GtkWidget*, gpointer) {
  Tool* tool = active_crop();
  if (!tool || !tool->display) return;
  Crop* c = crop_of(tool);
  KespImage* image = tool->display->image;
  draw_core_pause(c->core, tool);
  kesp_add_busy_cursors();
  // Stays null when "Current layer only" finds no active drawable; the rectangle is then left as
  // it is.
  TileManager* tiles = nullptr;
  gboolean alpha = TRUE;
  int left = 0, top = 0;
  if (options->layer_only) {
    if (KespDrawable* d = kesp_image_active_drawable(image)) {
      tiles = d->tiles;
      alpha = kesp_drawable_has_alpha(d);
      // The drawable's tiles count from its own corner, so its offsets are added to the bounds
      // found below: with a left offset of 20, bounds 5 to 40 become 25 to 60.
      kesp_drawable_offsets(d, &left, &top);
      // Starts from the full extent, which is the result when no smaller bounds are found.
      c->rect_x1 = left, c->rect_y1 = top;
      c->rect_x2 = left + d->width, c->rect_y2 = top + d->height;
    }
  } else {
    tiles = kesp_image_composite(image);
    c->rect_x1 = c->rect_y1 = 0;
    c->rect_x2 = image->width, c->rect_y2 = image->height;
  }
  int x1, y1, x2, y2;
  // The bounds come back relative to the tiles and replace the full extent set above.
  if (tiles && crop_auto_shrink_bounds(tiles, alpha, &x1, &y1, &x2, &y2)) {
    c->rect_x1 = left + x1, c->rect_y1 = top + y1;
    c->rect_x2 = left + x2, c->rect_y2 = top + y2;
  }
  crop_recalc(tool);
  kesp_remove_busy_cursors(nullptr);
  draw_core_resume(c->core, tool);
}

// The button's data is the clip flag: TRUE for Crop, FALSE for Resize. A click during a running
// crop is ignored.
void crop_clicked(GtkWidget*, gpointer data) {
  Tool* tool = active_crop();
  if (!tool || !tool->display || tool->preserve) return;
  crop_apply(tool, GPOINTER_TO_INT(data));
}

void close_clicked(GtkWidget*, gpointer) {
  if (Tool* tool = active_crop()) crop_close(tool);
}

GtkWidget* add_entry(const char* x_title, const char* y_title, double* vals, int unit,
                     GCallback callback) {
  GtkWidget* se = transform_core_add_size_pair(crop_info, x_title, y_title, vals, unit, callback,
                                               nullptr, nullptr);
  // Negative values are let through for both fields, since an origin may lie left of or above the
  // image. For sizes, size_changed raises the value to 1 itself.
  for (int f = 0; f < 2; f++)
    kesp_size_entry_set_refval_boundaries(KESP_SIZE_ENTRY(se), f, -65536, 65536);
  return se;
}

void crop_info_create(QDisplay* display) {
  const int unit = transform_core_dialog_unit(display);
  crop_info = info_dialog_new(_("Crop & Resize Information"));
  origin_sizeentry = add_entry(_("Origin X:"), _("Y:"), orig_vals, unit, G_CALLBACK(origin_changed));
  size_sizeentry = add_entry(_("Width:"), _("Height:"), size_vals, unit, G_CALLBACK(size_changed));
  GtkTable* table = GTK_TABLE(crop_info->info_table);
  gtk_table_set_row_spacing(table, 0, 0);
  // The wider gap separates the two origin rows from the two size rows.
  gtk_table_set_row_spacing(table, 1, 6);
  gtk_table_set_row_spacing(table, 2, 0);
  GtkWidget* box = gtk_hbutton_box_new();
  gtk_button_box_set_layout(GTK_BUTTON_BOX(box), GTK_BUTTONBOX_SPREAD);
  gtk_box_set_spacing(GTK_BOX(box), 4);
  GCallback box_callbacks[2] = {G_CALLBACK(from_selection), G_CALLBACK(crop_auto_shrink)};
  for (int i = 0; i < 2; i++) {
    buttons[i] = gtk_button_new_with_label(_(button_labels[i]));
    g_signal_connect(buttons[i], "clicked", box_callbacks[i], nullptr);
    gtk_box_pack_start(GTK_BOX(box), buttons[i], FALSE, FALSE, 0);
    gtk_widget_show(buttons[i]);
  }
  gtk_box_pack_start(GTK_BOX(crop_info->vbox), box, FALSE, FALSE, 2);
  gtk_widget_show(box);
  ActionAreaButton actions[] = {{button_labels[2], crop_clicked, GINT_TO_POINTER(TRUE), nullptr},
                                {button_labels[3], crop_clicked, GINT_TO_POINTER(FALSE), nullptr},
                                {button_labels[4], close_clicked, nullptr, nullptr}};
  action_area_build(GTK_DIALOG(crop_info->shell), actions, 3, 0);
  // The widgets are read back from the local array after the action area is built, so that
  // crop_info_button can still find them.
  for (int i = 0; i < 3; i++) buttons[2 + i] = actions[i].widget;
}

// The caller sets the display and the rectangle first. The canvas coordinates must be ready before
// the outline is started at the end.
void crop_start(Tool* tool) {
  Crop* c = crop_of(tool);
  QDisplay* d = tool->display;
  KespImage* image = d->image;
  crop_recalc(tool);
  if (!crop_info) crop_info_create(d);
  // Changing resolution, range or unit can make the entries report a new value, which would move
  // the fresh rectangle.
  block_entries(TRUE);
  for (GtkWidget* e : {origin_sizeentry, size_sizeentry}) {
    KespSizeEntry* gse = KESP_SIZE_ENTRY(e);
    kesp_size_entry_set_resolution(gse, 0, image->xresolution, TRUE);
    kesp_size_entry_set_resolution(gse, 1, image->yresolution, TRUE);
    kesp_size_entry_set_size(gse, 0, 0, image->width);
    kesp_size_entry_set_size(gse, 1, 0, image->height);
    // The unit is reset for a different display only, so one chosen by the user lasts over several
    // rectangles on the same display.
    if (d != last_crop_display) kesp_size_entry_set_unit(gse, transform_core_dialog_unit(d));
  }
  last_crop_display = d;
  block_entries(FALSE);
  status_set(tool, _("Crop: 0 x 0"));
  draw_core_start(c->core, d->canvas->window, tool);
}

// What a canvas point hits, in the press's order.
int hit(Crop* c, double px, double py) {
  // Relies on canvas coordinates from crop_recalc and handle sizes from crop_draw. With corners at
  // 100 and 200 on both axes and handles of 10, (105, 105) resizes the top left, (105, 195) moves
  // and (150, 150) applies. A point on an edge between handles counts as outside and starts a new
  // rectangle.
  const int x1 = c->screen_x1, y1 = c->screen_y1, x2 = c->screen_x2, y2 = c->screen_y2;
  const int w = c->handle_w, h = c->handle_h;
  auto in = [](double v, int lo, int hi) { return v >= lo && v <= hi; };
  // Tested first, so it wins where handles overlap: in a rectangle 6 by 6 on the canvas, the whole
  // area resizes the top left.
  if (in(px, x1, x1 + w) && in(py, y1, y1 + h)) return CROP_RESIZING_TOP_LEFT;
  if (in(px, x2 - w, x2) && in(py, y2 - h, y2)) return CROP_RESIZING_BOTTOM_RIGHT;
  if ((in(px, x1, x1 + w) && in(py, y2 - h, y2)) || (in(px, x2 - w, x2) && in(py, y1, y1 + h)))
    return CROP_MOVING;
  if (px > x1 && px < x2 && py > y1 && py < y2) return CROP_APPLY;
  return CROP_CREATING;
}

void crop_button_press(Tool* tool, GdkEventButton* event, QDisplay* display) {
  Crop* c = crop_of(tool);
  if (tool->preserve) return;
  // The stored coordinates mean something only for an outline on this display; a press elsewhere
  // begins a new rectangle.
  c->function = tool->state == ACTIVE && tool->display == display ? hit(c, event->x, event->y)
                                                                   : CROP_CREATING;
  int x, y;
  untransform(display, event->x, event->y, &x, &y);
  if (c->function == CROP_CREATING) {
    // The old outline is removed while the tool still holds its display and position.
    if (tool->state == ACTIVE) draw_core_stop(c->core, tool);
    tool->display = display;
    tool->drawable = kesp_image_active_drawable(display->image);
    // Starts empty; crop_motion spans it from the press point.
    c->rect_x1 = c->rect_x2 = x;
    c->rect_y1 = c->rect_y2 = y;
    crop_start(tool);
  }
  // The press point is what motion measures from, and the last point lets it skip events within
  // the same pixel.
  c->press_x = c->last_x = x;
  c->press_y = c->last_y = y;
  gdk_pointer_grab(display->canvas->window, FALSE,
                   GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                GDK_BUTTON_RELEASE_MASK),
                   nullptr, nullptr, event->time);
  // Set last, because the tests above need the state from before the press.
  tool->state = ACTIVE;
}

void crop_motion(Tool* tool, GdkEventMotion* event, QDisplay* display) {
  Crop* c = crop_of(tool);
  // A press inside the rectangle is a click to apply it, so dragging from there changes nothing.
  if (tool->state != ACTIVE || tool->display != display || c->function == CROP_APPLY) return;
  int px, py, cx, cy;
  tools_motion_pointer(event, display, &px, &py);
  untransform(display, px, py, &cx, &cy);
  // When zoomed in, several canvas positions fall in one image pixel and need no redraw.
  if (cx == c->last_x && cy == c->last_y) return;
  draw_core_pause(c->core, tool);
  int dx = cx - c->press_x, dy = cy - c->press_y;
  int lx1, ly1, lx2, ly2;
  limits(tool, &lx1, &ly1, &lx2, &ly2);
  int x1 = c->rect_x1, y1 = c->rect_y1, x2 = c->rect_x2, y2 = c->rect_y2;
  switch (c->function) {
    case CROP_CREATING:
      // Spans from the fixed press point, not from the current rectangle, so the drag may cross to
      // any side: press at 50, pointer at 30 gives 30 to 50 after the sorting below. A press
      // outside the limits is pulled to the nearest edge.
      x1 = clamp_to(c->press_x, lx1, lx2), y1 = clamp_to(c->press_y, ly1, ly2);
      x2 = clamp_to(cx, lx1, lx2), y2 = clamp_to(cy, ly1, ly2);
      break;
    case CROP_RESIZING_TOP_LEFT:
      x1 = clamp_to(c->rect_x1 + dx, lx1, lx2), y1 = clamp_to(c->rect_y1 + dy, ly1, ly2);
      // A corner dragged past the opposite one pushes it along: with 10 to 60 and a step of 70,
      // both edges become 80 if the limits allow.
      x2 = MAX(x1, c->rect_x2), y2 = MAX(y1, c->rect_y2);
      // The step is now part of the rectangle, so the next one is measured from here; otherwise it
      // would be added twice.
      c->press_x = cx, c->press_y = cy;
      break;
    case CROP_RESIZING_BOTTOM_RIGHT:
      x2 = clamp_to(c->rect_x2 + dx, lx1, lx2), y2 = clamp_to(c->rect_y2 + dy, ly1, ly2);
      x1 = MIN(c->rect_x1, x2), y1 = MIN(c->rect_y1, y2);
      c->press_x = cx, c->press_y = cy;
      break;
    case CROP_MOVING:
      if (!options->allow_enlarge) {
        // Shortens the step so the whole rectangle stays inside: at 60 to 90 within 0 to 100, a
        // step of 20 becomes 10. The lower limit is applied last and wins if the rectangle is
        // larger than the area.
        dx = MAX(MIN(dx, lx2 - c->rect_x2), lx1 - c->rect_x1);
        dy = MAX(MIN(dy, ly2 - c->rect_y2), ly1 - c->rect_y1);
      }
      x1 += dx, x2 += dx, y1 += dy, y2 += dy;
      c->press_x = cx, c->press_y = cy;
      break;
    default: break;
  }
  // Keeps the first corner at or before the second, which the drawing, the handle sizes and the
  // hit test count on.
  c->rect_x1 = MIN(x1, x2), c->rect_y1 = MIN(y1, y2);
  c->rect_x2 = MAX(x1, x2), c->rect_y2 = MAX(y1, y2);
  c->last_x = cx, c->last_y = cy;
  crop_recalc(tool);
  // A move keeps the size, so the status text stays right.
  if (c->function != CROP_MOVING) status_size(tool);
  draw_core_resume(c->core, tool);
}

void crop_button_release(Tool* tool, GdkEventButton* event, QDisplay* display) {
  Crop* c = crop_of(tool);
  // Done before the display test, so the pointer is released whichever display the event came
  // from.
  gdk_pointer_ungrab(event->time);
  gdk_flush();
  if (tool->display != display) return;
  status_set(tool, nullptr);
  // Releasing with button 3 held cancels the click: nothing is cropped and the rectangle stays.
  if (event->state & GDK_BUTTON3_MASK) return;
  if (c->function == CROP_APPLY)
    crop_apply(tool, options->crop_type == 0);
  else
    crop_info_update(tool);
}

void crop_arrow_keys(Tool* tool, GdkEventKey* event, QDisplay* display) {
  Crop* c = crop_of(tool);
  if (tool->state != ACTIVE || tool->display != display) return;
  int dx = 0, dy = 0;
  switch (event->keyval) {
    case GDK_Left: dx = -1; break;
    case GDK_Right: dx = 1; break;
    case GDK_Up: dy = -1; break;
    case GDK_Down: dy = 1; break;
    default: return;
  }
  // With Shift a key press moves 25 pixels instead of 1.
  if (event->state & GDK_SHIFT_MASK) dx *= 25, dy *= 25;
  draw_core_pause(c->core, tool);
  int lx1, ly1, lx2, ly2;
  limits(tool, &lx1, &ly1, &lx2, &ly2);
  // With Control the keys move the bottom-right corner. The other corner gives way so the size
  // cannot go negative: 10 to 12 with a step of -25 ends as 0 to 0 when clamped to an image.
  if (event->state & GDK_CONTROL_MASK) {
    c->rect_x2 = clamp_to(c->rect_x2 + dx, lx1, lx2);
    c->rect_y2 = clamp_to(c->rect_y2 + dy, ly1, ly2);
    c->rect_x1 = MIN(c->rect_x1, c->rect_x2);
    c->rect_y1 = MIN(c->rect_y1, c->rect_y2);
  } else {
    if (!options->allow_enlarge) {
      // The image's bounds, also for the layer only.
      KespImage* image = display->image;
      // Shortens the step as in a mouse move: at 60 to 90 in an image 100 wide, 25 to the right
      // becomes 10.
      dx = MAX(MIN(dx, image->width - c->rect_x2), -c->rect_x1);
      dy = MAX(MIN(dy, image->height - c->rect_y2), -c->rect_y1);
    }
    c->rect_x1 += dx, c->rect_x2 += dx, c->rect_y1 += dy, c->rect_y2 += dy;
  }
  crop_recalc(tool);
  draw_core_resume(c->core, tool);
}

// Control switches to the other radio button and Alt flips enlarging, through the widgets so that
// the options panel follows. The event's type is not tested, so a press and its release each count
// if both are delivered.
void crop_modifier_key(Tool*, GdkEventKey* event, QDisplay*) {
  switch (event->keyval) {
    case GDK_Control_L:
    case GDK_Control_R:
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->type_w[options->crop_type ? 0 : 1]),
                                   TRUE);
      break;
    case GDK_Alt_L:
    case GDK_Alt_R:
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->allow_enlarge_w),
                                   !options->allow_enlarge);
      break;
    default: break;
  }
}

void crop_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* display) {
  int cursor = GDK_CROSS;
  if (tool->state == ACTIVE && tool->display == display) {
    // Uses the same test as the press, so the cursor shows what a press there would do.
    switch (hit(crop_of(tool), event->x, event->y)) {
      case CROP_RESIZING_TOP_LEFT: cursor = GDK_TOP_LEFT_CORNER; break;
      case CROP_RESIZING_BOTTOM_RIGHT: cursor = GDK_BOTTOM_RIGHT_CORNER; break;
      case CROP_MOVING: cursor = GDK_FLEUR; break;
      case CROP_APPLY: cursor = options->crop_type == 0 ? GDK_ICON : GDK_SIZING; break;
      default: break;
    }
  }
  qdisplay_install_tool_cursor(display, cursor);
}

void crop_control(Tool* tool, int action, QDisplay*) {
  Crop* c = crop_of(tool);
  switch (action) {
    // No recalculation before a pause: the outline has to be removed where it was drawn.
    case TOOL_PAUSE: draw_core_pause(c->core, tool); break;
    case TOOL_RESUME:
      // The view may have been scrolled or zoomed since the pause.
      crop_recalc(tool);
      draw_core_resume(c->core, tool);
      break;
    case TOOL_HALT: crop_close(tool); break;
    default: break;
  }
}

}  // namespace

Tool* crop_new() {
  if (!options) {
    options = crop_options_new();
    tools_register(CROP, &options->tool_options);
    // Done for the first tool only, so later tools keep the user's settings.
    crop_options_reset();
  } else {
    tools_register(CROP, &options->tool_options);
  }
  auto* c = g_new0(Crop, 1);
  c->core = draw_core_new(crop_draw);
  c->function = CROP_CREATING;
  auto* tool = g_new0(Tool, 1);
  tool->type = CROP;
  tool->state = INACTIVE;
  tool->scroll_lock = FALSE;
  tool->auto_snap_to = TRUE;
  tool->preserve = FALSE;
  tool->private_ = c;
  tool->button_press_func = crop_button_press;
  tool->button_release_func = crop_button_release;
  tool->motion_func = crop_motion;
  tool->arrow_keys_func = crop_arrow_keys;
  tool->modifier_key_func = crop_modifier_key;
  tool->cursor_update_func = crop_cursor_update;
  tool->control_func = crop_control;
  return tool;
}

void crop_free(Tool* tool) {
  Crop* c = crop_of(tool);
  // A second call finds private_ cleared and does nothing.
  if (!c) return;
  if (tool->state == ACTIVE) draw_core_stop(c->core, tool);
  draw_core_free(c->core);
  // The window is hidden, not destroyed, for the next crop tool to use.
  if (crop_info) info_dialog_popdown(crop_info);
  g_free(c);
  tool->private_ = nullptr;
}

CropOptions* crop_options() { return options; }
InfoDialog* crop_info_dialog() { return crop_info; }
// Nonzero asks for the size pair, zero for the origin; null before the window is built.
GtkWidget* crop_info_entry(int which) { return which ? size_sizeentry : origin_sizeentry; }
// Compares with the untranslated labels, whatever the language shown. Null for an unknown label or
// before the window exists.
GtkWidget* crop_info_button(const char* label) {
  for (int i = 0; i < 5; i++)
    if (crop_info && strcmp(label, button_labels[i]) == 0) return buttons[i];
  return nullptr;
}
