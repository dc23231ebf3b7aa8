/*
 * Builds the window that asks for a new size of an image or layer, by scaling or by changing the
 * canvas, and keeps its entries in step while the user types or drags. A ResizeDialog holds the
 * current answer; its private part holds the old size, the widgets and the watched object. On a
 * size, ratio or print-size edit a handler reads its entry, a pure function works out the linked
 * values, and these are written to the widgets with their handlers blocked, since a write could
 * otherwise count as a new edit. resize_widget_new builds everything and resize_widget_free ends
 * it; if the watched object goes in between, the cancel callback runs.
 */
#include "dialogs/resize.h"

#include <algorithm>
#include <cmath>

#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kespunit.h"
#include "base/settings.h"
#include "model/drawable.h"
#include "widgets/kesp_ui.h"

namespace {

// 2 to the 24th, the upper end of the size entries in pixels; their lower end is 1.
constexpr double kMaxSize = 16777216.0;
// The two resolution limits are reciprocals of each other. The lower one stays above 0 because a
// resolution is a divisor when pixels become lengths.
constexpr double kMinRes = 1.0 / 65536.0;
constexpr double kMaxRes = 65536.0;
constexpr int kPreviewSize = 200;

// The last unit other than percent that any dialog's size entry showed; the
// old-size labels use it.
int last_unit = UNIT_PIXEL;

double clamp_size(double v) { return std::clamp(v, 1.0, kMaxSize); }

void size_callback(GtkWidget* w, gpointer data);
void ratio_callback(GtkWidget* w, gpointer data);
void offset_update(GtkWidget* w, gpointer data);
void printsize_update(GtkWidget* w, gpointer data);
void resolution_update(GtkWidget* w, gpointer data);
void unit_update(GtkWidget* w, gpointer data);
void orig_labels_update(GtkWidget* w, gpointer data);
void resize_draw(ResizeDialog* r);

KespSizeEntry* se(GtkWidget* w) { return KESP_SIZE_ENTRY(w); }

// Handlers are found by function and data, so both must be the ones given to g_signal_connect, or
// nothing is blocked. GLib counts the blocks, so each needs its own unblock.
void block(GtkWidget* w, GCallback f, gpointer d) { g_signal_handlers_block_by_func(w, (gpointer)f, d); }
void unblock(GtkWidget* w, GCallback f, gpointer d) {
  g_signal_handlers_unblock_by_func(w, (gpointer)f, d);
}

// Lets go of the watched object and the layer's image.
void release_object(ResizeDialogPrivate* p) {
  // A handler id of 0 means not connected. Everything is cleared at the end, so a second call,
  // such as resize_widget_free after object_gone, finds nothing to do.
  if (p->object) {
    if (p->object_removed_handler) g_signal_handler_disconnect(p->object, p->object_removed_handler);
    if (p->object_destroy_handler) g_signal_handler_disconnect(p->object, p->object_destroy_handler);
  }
  if (p->image && p->image_destroy_handler) g_signal_handler_disconnect(p->image, p->image_destroy_handler);
  p->object = nullptr;
  p->image = nullptr;
  p->object_removed_handler = p->object_destroy_handler = p->image_destroy_handler = 0;
}

void object_gone(GtkObject*, gpointer data) {
  auto* r = static_cast<ResizeDialog*>(data);
  ResizeDialogPrivate* p = r->private_part;
  // Comes before the callback so that one loss cancels once: a removed layer may be destroyed
  // next, and its image too, and all three signals lead to this function.
  release_object(p);
  // May free the dialog: nothing of it is touched afterwards.
  if (p->cancel_callback) p->cancel_callback(r->shell, p->user_data);
}

// Carries the close callback and its data through the single data pointer of the delete_event
// handler.
struct CloseHook {
  ResizeCallback close;
  gpointer data;
};

gboolean delete_callback(GtkWidget* w, GdkEvent*, gpointer data) {
  auto* hook = static_cast<CloseHook*>(data);
  if (hook->close) hook->close(w, hook->data);
  return TRUE;  // the caller frees the dialog
}

GtkWidget* right_label(const char* text) {
  GtkWidget* l = gtk_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(l), 1.0, 0.5);
  gtk_widget_show(l);
  return l;
}

// The range of 0 to 1 is just a start; the real bounds are set through the size entry once the
// button is one of its fields.
GtkWidget* caller_spin(int digits) {
  GtkObject* adj = gtk_adjustment_new(1, 0, 1, 1, 10, 0);
  GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(adj), 1, guint(digits));
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
  gtk_widget_set_usize(spin, 75, 0);
  return spin;
}

// A size entry of one own field plus a caller-made spin button as field 0,
// placed in the entry's own table above the own field.
GtkWidget* two_field_entry(int unit, const char* format, gboolean pixels, gboolean percent,
                           int policy) {
  GtkWidget* e = kesp_size_entry_new(1, unit, format, pixels, percent, FALSE, 75, policy);
  GtkWidget* spin = caller_spin(2);
  gtk_table_attach_defaults(GTK_TABLE(e), spin, 1, 2, 0, 1);
  gtk_widget_show(spin);
  kesp_size_entry_add_field(se(e), GTK_SPIN_BUTTON(spin), nullptr);
  return e;
}

// The unit menus of entries without pixels cannot show pixels (nor
// percent); such an entry starts in inches.
int physical(int unit) { return (unit == UNIT_PIXEL || unit == UNIT_PERCENT) ? UNIT_INCH : unit; }

gboolean resize_events(GtkWidget* area, GdkEvent* event, gpointer);

// Makes one size and its ratios the dialog's state and shows them in the other widgets. The record
// is written first because the offset bounds below read r->width and r->height. The sizes and
// ratios must already agree, as those from resize_couple_size and resize_couple_ratio do.
void size_update(ResizeDialog* r, double width, double height, double ratio_x, double ratio_y) {
  ResizeDialogPrivate* p = r->private_part;
  // The record gets whole pixels while the entries are given the fraction: half of 101 is 50.5,
  // stored as 51.
  r->width = int(width + 0.5);
  r->height = int(height + 0.5);
  r->ratio_x = ratio_x;
  r->ratio_y = ratio_y;

  block(p->size_se, G_CALLBACK(size_callback), r);
  kesp_size_entry_set_refval(se(p->size_se), 0, width);
  kesp_size_entry_set_refval(se(p->size_se), 1, height);
  unblock(p->size_se, G_CALLBACK(size_callback), r);

  // The ratio adjustments are GtkObjects and not widgets, so block and unblock do not take them. A
  // changed value emits value_changed, which would come back in through ratio_callback.
  g_signal_handlers_block_by_func(p->ratio_x_adj, (gpointer)ratio_callback, r);
  g_signal_handlers_block_by_func(p->ratio_y_adj, (gpointer)ratio_callback, r);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(p->ratio_x_adj), ratio_x);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(p->ratio_y_adj), ratio_y);
  g_signal_handlers_unblock_by_func(p->ratio_x_adj, (gpointer)ratio_callback, r);
  g_signal_handlers_unblock_by_func(p->ratio_y_adj, (gpointer)ratio_callback, r);

  // The new size may have put the old offset out of range, so it is bounded again. The entry gets
  // the same range, from the smaller to the larger of 0 and the difference, before it gets the
  // value.
  if (r->type == ResizeWidget) {
    r->offset_x = resize_bound_off_x(r, r->offset_x);
    r->offset_y = resize_bound_off_y(r, r->offset_y);
    block(p->offset_se, G_CALLBACK(offset_update), r);
    const int dx = r->width - p->old_width, dy = r->height - p->old_height;
    kesp_size_entry_set_refval_boundaries(se(p->offset_se), 0, std::min(dx, 0), std::max(dx, 0));
    kesp_size_entry_set_refval_boundaries(se(p->offset_se), 1, std::min(dy, 0), std::max(dy, 0));
    kesp_size_entry_set_refval(se(p->offset_se), 0, r->offset_x);
    kesp_size_entry_set_refval(se(p->offset_se), 1, r->offset_y);
    unblock(p->offset_se, G_CALLBACK(offset_update), r);
  }
  // printsize_se exists in this kind of dialog alone. It is given the same pixel counts as
  // size_se, so the print size follows the new size while the resolution stays.
  if (r->type == ScaleWidget && r->target == ResizeImage) {
    block(p->printsize_se, G_CALLBACK(printsize_update), r);
    kesp_size_entry_set_refval(se(p->printsize_se), 0, width);
    kesp_size_entry_set_refval(se(p->printsize_se), 1, height);
    unblock(p->printsize_se, G_CALLBACK(printsize_update), r);
  }
  resize_draw(r);
}

gboolean linked(GtkWidget* chain) { return kesp_chain_button_get_active(KESP_CHAIN_BUTTON(chain)); }

// Reads both fields, since the signal does not say which one changed. r->ratio_x still holds the
// ratio from before the edit, and resize_couple_size finds the changed field by it.
void size_callback(GtkWidget*, gpointer data) {
  auto* r = static_cast<ResizeDialog*>(data);
  ResizeDialogPrivate* p = r->private_part;
  ResizeSize s = resize_couple_size(linked(p->constrain), p->old_width, p->old_height, r->ratio_x,
                                    kesp_size_entry_get_refval(se(p->size_se), 0),
                                    kesp_size_entry_get_refval(se(p->size_se), 1));
  size_update(r, s.width, s.height, s.ratio_x, s.ratio_y);
}

// The mirror of size_callback: the ratios are given and the sizes follow. r->ratio_x must still be
// the old one at the call, or a linked edit of X would be taken for one of Y.
void ratio_callback(GtkWidget*, gpointer data) {
  auto* r = static_cast<ResizeDialog*>(data);
  ResizeDialogPrivate* p = r->private_part;
  ResizeSize s = resize_couple_ratio(linked(p->constrain), p->old_width, p->old_height, r->ratio_x,
                                     GTK_ADJUSTMENT(p->ratio_x_adj)->value,
                                     GTK_ADJUSTMENT(p->ratio_y_adj)->value);
  size_update(r, s.width, s.height, s.ratio_x, s.ratio_y);
}

void offset_update(GtkWidget*, gpointer data) {
  auto* r = static_cast<ResizeDialog*>(data);
  ResizeDialogPrivate* p = r->private_part;
  // Rounded, not truncated: a typed -10 stays -10.
  const int x = resize_bound_off_x(r, int(std::floor(kesp_size_entry_get_refval(se(p->offset_se), 0) + 0.5)));
  // For -10 the sum is -9.5, which floor takes to -10; a plain cast to int would give -9.
  const int y = resize_bound_off_y(r, int(std::floor(kesp_size_entry_get_refval(se(p->offset_se), 1) + 0.5)));
  // Nothing is redrawn while the bounded offset stays the same, as when a drag goes on past the
  // edge.
  if (x != r->offset_x || y != r->offset_y) {
    r->offset_x = x;
    r->offset_y = y;
    resize_draw(r);
  }
}

// Gives both resolutions to an entry, keeping its pixel sizes.
void entry_set_resolutions(GtkWidget* e, double rx, double ry) {
  kesp_size_entry_set_resolution(se(e), 0, rx, TRUE);
  kesp_size_entry_set_resolution(se(e), 1, ry, TRUE);
}

// A new print size leaves the pixels alone and changes the resolution instead. The pixel size is
// read first and written back once the new resolutions are in, so the counts come out as they went
// in. Each entry is written with its handler blocked, or this function and resolution_update could
// set each other off.
void printsize_update(GtkWidget*, gpointer data) {
  auto* r = static_cast<ResizeDialog*>(data);
  ResizeDialogPrivate* p = r->private_part;
  const double width = kesp_size_entry_get_refval(se(p->size_se), 0);
  const double height = kesp_size_entry_get_refval(se(p->size_se), 1);
  double rx, ry;
  resize_printsize_resolution(linked(p->equal_res), r->resolution_x, r->resolution_y, width,
                              height, kesp_size_entry_get_refval(se(p->printsize_se), 0),
                              kesp_size_entry_get_refval(se(p->printsize_se), 1), &rx, &ry);
  r->resolution_x = rx;
  r->resolution_y = ry;

  block(p->resolution_se, G_CALLBACK(resolution_update), r);
  kesp_size_entry_set_refval(se(p->resolution_se), 0, rx);
  kesp_size_entry_set_refval(se(p->resolution_se), 1, ry);
  unblock(p->resolution_se, G_CALLBACK(resolution_update), r);

  block(p->size_se, G_CALLBACK(size_callback), r);
  entry_set_resolutions(p->size_se, rx, ry);
  kesp_size_entry_set_refval(se(p->size_se), 0, width);
  kesp_size_entry_set_refval(se(p->size_se), 1, height);
  unblock(p->size_se, G_CALLBACK(size_callback), r);

  block(p->printsize_se, G_CALLBACK(printsize_update), r);
  entry_set_resolutions(p->printsize_se, rx, ry);
  kesp_size_entry_set_refval(se(p->printsize_se), 0, width);
  kesp_size_entry_set_refval(se(p->printsize_se), 1, height);
  unblock(p->printsize_se, G_CALLBACK(printsize_update), r);
}

void resolution_update(GtkWidget*, gpointer data) {
  auto* r = static_cast<ResizeDialog*>(data);
  ResizeDialogPrivate* p = r->private_part;
  double rx = kesp_size_entry_get_refval(se(p->resolution_se), 0);
  double ry = kesp_size_entry_get_refval(se(p->resolution_se), 1);
  // With the chain closed, an X that differs from the stored one was the edit, and Y takes its
  // value; otherwise Y leads. From 72 and 72, typing 150 for Y leaves X at 72, so both become 150.
  if (linked(p->equal_res)) {
    if (rx != r->resolution_x)
      ry = rx;
    else
      rx = ry;
  }
  r->resolution_x = rx;
  r->resolution_y = ry;

  // The entry is written back although the edit came from it, because the chain may have changed
  // its other field.
  block(p->resolution_se, G_CALLBACK(resolution_update), r);
  kesp_size_entry_set_refval(se(p->resolution_se), 0, rx);
  kesp_size_entry_set_refval(se(p->resolution_se), 1, ry);
  unblock(p->resolution_se, G_CALLBACK(resolution_update), r);

  block(p->size_se, G_CALLBACK(size_callback), r);
  entry_set_resolutions(p->size_se, rx, ry);
  unblock(p->size_se, G_CALLBACK(size_callback), r);

  block(p->printsize_se, G_CALLBACK(printsize_update), r);
  entry_set_resolutions(p->printsize_se, rx, ry);
  unblock(p->printsize_se, G_CALLBACK(printsize_update), r);
}

// The dialog's answer takes its unit from the print size; a unit chosen in size_se changes the
// old-size labels but not r->unit.
void unit_update(GtkWidget*, gpointer data) {
  auto* r = static_cast<ResizeDialog*>(data);
  r->unit = kesp_size_entry_get_unit(se(r->private_part->printsize_se));
}

// Makes no use of its widget, so size_frame_new can call it with none to fill the labels at first.
// Percent leaves last_unit alone, so the old size stays in the last other unit.
void orig_labels_update(GtkWidget*, gpointer data) {
  auto* r = static_cast<ResizeDialog*>(data);
  ResizeDialogPrivate* p = r->private_part;
  const int unit = kesp_size_entry_get_unit(se(p->size_se));
  if (unit != UNIT_PERCENT) last_unit = unit;
  GCharPtr w(resize_orig_label_text(p->old_width, p->old_res_x, last_unit));
  GCharPtr h(resize_orig_label_text(p->old_height, p->old_res_y, last_unit));
  gtk_label_set_text(GTK_LABEL(p->orig_width_label), w.get());
  gtk_label_set_text(GTK_LABEL(p->orig_height_label), h.get());
}

// Works out the layout afresh from the record at each call, so it serves the expose event as well
// as an edit. The scale is stored before the test for a drawable window because a drag divides by
// it.
void resize_draw(ResizeDialog* r) {
  if (r->type != ResizeWidget) return;
  ResizeDialogPrivate* p = r->private_part;
  ResizePreview g = resize_preview_geometry(p->old_width, p->old_height, r->width, r->height,
                                            r->offset_x, r->offset_y);
  p->ratio = g.ratio;
  // The size is requested again only when it changed, so that a plain expose does not cause a new
  // layout.
  if (g.area_width != p->area_width || g.area_height != p->area_height) {
    p->area_width = g.area_width;
    p->area_height = g.area_height;
    gtk_drawing_area_size(GTK_DRAWING_AREA(p->drawing_area), g.area_width, g.area_height);
  }
  GtkWidget* area = p->drawing_area;
  // Before the widget is mapped there is nothing to paint on; the first expose leads here again.
  if (!GTK_WIDGET_DRAWABLE(area)) return;
  gdk_window_clear(area->window);
  gtk_paint_box(area->style, area->window, GTK_STATE_NORMAL, GTK_SHADOW_OUT, nullptr, area,
                nullptr, g.box_x, g.box_y, g.box_width, g.box_height);
  // Drawn after the box, so that it stays visible where the two overlap.
  if (g.outline)
    gdk_draw_rectangle(area->window, area->style->black_gc, FALSE, g.outline_x, g.outline_y,
                       g.outline_width, g.outline_height);
}

gboolean resize_events(GtkWidget* area, GdkEvent* event, gpointer) {
  auto* r = static_cast<ResizeDialog*>(gtk_object_get_user_data(GTK_OBJECT(area)));
  ResizeDialogPrivate* p = r->private_part;
  switch (event->type) {
    case GDK_EXPOSE:
      resize_draw(r);
      break;
    case GDK_BUTTON_PRESS:
      // The area's own event mask names expose and press. Motion with button 1 and the release
      // come through this grab, even when the pointer has left the area.
      gdk_pointer_grab(area->window, FALSE,
                       GdkEventMask(GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK), nullptr,
                       nullptr, event->button.time);
      // Motion is measured from the offset and the pointer position at the press, not from the
      // last motion, so rounding does not add up over a drag.
      p->orig_x = r->offset_x;
      p->orig_y = r->offset_y;
      p->start_x = int(event->button.x);
      p->start_y = int(event->button.y);
      break;
    case GDK_MOTION_NOTIFY: {
      const int dx = int(event->motion.x) - p->start_x;
      const int dy = int(event->motion.y) - p->start_y;
      // Dividing by the scale turns preview pixels into image pixels: at a scale of 0.5, a pointer
      // travel of 10 moves the offset by 20.
      const int x = resize_bound_off_x(r, int(p->orig_x + dx / p->ratio));
      const int y = resize_bound_off_y(r, int(p->orig_y + dy / p->ratio));
      kesp_size_entry_set_refval(se(p->offset_se), 0, x);
      kesp_size_entry_set_refval(se(p->offset_se), 1, y);
      // Sending the signal by hand lets offset_update store and draw a dragged offset just as it
      // does a typed one.
      g_signal_emit_by_name(p->offset_se, "value_changed");
      break;
    }
    case GDK_BUTTON_RELEASE:
      gdk_pointer_ungrab(event->button.time);
      break;
    default:
      break;
  }
  return FALSE;
}

// Field f of an entry: resolution (pixel sizes kept), bounds, value.
void setup_field(GtkWidget* e, int f, double res, double lower, double upper, double value) {
  kesp_size_entry_set_resolution(se(e), f, res, FALSE);
  // The bounds go in before the value, which must meet the new range and not the one the field was
  // made with.
  kesp_size_entry_set_refval_boundaries(se(e), f, lower, upper);
  kesp_size_entry_set_refval(se(e), f, value);
}

GtkWidget* framed_table(GtkWidget* vbox, const char* title, int rows, int columns) {
  GtkWidget* frame = gtk_frame_new(title);
  gtk_box_pack_start(GTK_BOX(vbox), frame, FALSE, FALSE, 0);
  GtkWidget* table = gtk_table_new(guint(rows), guint(columns), FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(table), 2);
  gtk_table_set_col_spacing(GTK_TABLE(table), 0, 4);
  gtk_container_add(GTK_CONTAINER(frame), table);
  gtk_widget_show(table);
  gtk_widget_show(frame);
  return table;
}

}  // namespace

// The old picture stays inside a larger canvas and covers the whole of a smaller one. From 100 to
// 130 the offset may run from 0 to 30, from 100 to 60 it runs from -40 to 0, and at equal sizes 0
// is the one value left. Testing the sign of d keeps the bounds in the order std::clamp requires.
int resize_bound_offset(int old_size, int new_size, int offset) {
  const int d = new_size - old_size;
  return d < 0 ? std::clamp(offset, d, 0) : std::clamp(offset, 0, d);
}

int resize_bound_off_x(ResizeDialog* r, int off_x) {
  return resize_bound_offset(r->private_part->old_width, r->width, off_x);
}

int resize_bound_off_y(ResizeDialog* r, int off_y) {
  return resize_bound_offset(r->private_part->old_height, r->height, off_y);
}

// When linked, a width whose ratio differs from stored_ratio_x counts as the edit and the height
// follows; with an equal ratio the height leads. For an old size of 200 by 100 and a stored ratio
// of 1, a width of 100 gives 0.5 and a height of 50, while a height of 200 gives 2 and a width of
// 400. Neither old size may be 0.
ResizeSize resize_couple_size(gboolean linked, int old_width, int old_height,
                              double stored_ratio_x, double width, double height) {
  ResizeSize s{width, height, width / old_width, height / old_height};
  if (linked) {
    if (s.ratio_x != stored_ratio_x) {
      s.ratio_y = s.ratio_x;
      // The derived side is clamped; the edited one is returned as it was given.
      s.height = clamp_size(old_height * s.ratio_x);
    } else {
      s.ratio_x = s.ratio_y;
      s.width = clamp_size(old_width * s.ratio_y);
    }
  }
  return s;
}

// Finds the edited ratio by the same test as resize_couple_size. Both sizes are derived here, so
// both are clamped: an old width of 200 at a ratio of 0.001 gives 0.2, which is raised to 1.
ResizeSize resize_couple_ratio(gboolean linked, int old_width, int old_height,
                               double stored_ratio_x, double ratio_x, double ratio_y) {
  if (linked) {
    if (ratio_x != stored_ratio_x)
      ratio_y = ratio_x;
    else
      ratio_x = ratio_y;
  }
  return {clamp_size(old_width * ratio_x), clamp_size(old_height * ratio_y), ratio_x, ratio_y};
}

// On an axis that grows, the area is the new canvas and the box, the old picture, moves inside it.
// On one that shrinks, the area leaves room for the box to slide and the outline marks the new
// canvas. From 80 by 60 to 60 by 60 the extents are 100 and 60, the scale 2 and the area 200 by
// 120. The outline starts at 40 and is 120 wide; the box is 160 wide and starts at 0 for offset
// -20 and at 40 for offset 0.
ResizePreview resize_preview_geometry(int old_width, int old_height, int new_width,
                                      int new_height, int offset_x, int offset_y) {
  ResizePreview g{};
  // For a smaller size this is the old one plus the part cut off: 80 to 60 gives 80 + 20 = 100.
  const int ext_w = new_width < old_width ? 2 * old_width - new_width : new_width;
  const int ext_h = new_height < old_height ? 2 * old_height - new_height : new_height;
  // The larger extent fills kPreviewSize and the other keeps its proportion. A very flat shape
  // could come down to 0 pixels there, hence the minimum of 1 below.
  g.ratio = ext_h < ext_w ? double(kPreviewSize) / ext_w : double(kPreviewSize) / ext_h;
  g.area_width = std::max(1, int(ext_w * g.ratio));
  g.area_height = std::max(1, int(ext_h * g.ratio));
  g.box_x = new_width < old_width ? int((offset_x + old_width - new_width) * g.ratio)
                                  : int(offset_x * g.ratio);
  g.box_y = new_height < old_height ? int((offset_y + old_height - new_height) * g.ratio)
                                    : int(offset_y * g.ratio);
  g.box_width = int(old_width * g.ratio);
  g.box_height = int(old_height * g.ratio);
  g.outline = new_width < old_width || new_height < old_height;
  if (g.outline) {
    if (new_width < old_width) {
      g.outline_x = int((old_width - new_width) * g.ratio);
      g.outline_width = int(new_width * g.ratio);
    } else {
      // An axis that does not shrink has no canvas edge to show, so its two lines are placed just
      // outside the area.
      g.outline_x = -1;
      g.outline_width = g.area_width + 2;
    }
    if (new_height < old_height) {
      g.outline_y = int((old_height - new_height) * g.ratio);
      g.outline_height = int(new_height * g.ratio);
    } else {
      g.outline_y = -1;
      g.outline_height = g.area_height + 2;
    }
  }
  return g;
}

void resize_printsize_resolution(gboolean linked, double res_x, double res_y, double width,
                                 double height, double print_width, double print_height,
                                 double* new_res_x, double* new_res_y) {
  // print_width is the wanted length, counted in pixels at the old resolution, and must not be 0.
  // An image 288 pixels wide at 72, with a print width of 144 such pixels, gets 72 * 288 / 144 =
  // 144. Where the print width equals the width, the resolution stays as it is.
  double rx = std::clamp(res_x * width / print_width, kMinRes, kMaxRes);
  double ry = std::clamp(res_y * height / print_height, kMinRes, kMaxRes);
  if (linked) {
    if (rx != res_x)
      ry = rx;
    else
      rx = ry;
  }
  *new_res_x = rx;
  *new_res_y = ry;
}

// The caller frees the text. Pixels are shown as a bare count; other units go through the
// resolution, so 300 pixels at 100 with a unit factor of 1 give 3. One digit more than the unit's
// own is shown, within 0 to 30.
char* resize_orig_label_text(int pixels, double resolution, int unit) {
  if (unit == UNIT_PIXEL) return g_strdup_printf("%d", pixels);
  // The symbol is data (user units come from a file): never part of a format.
  return g_strdup_printf("%.*f %s", std::clamp(kesp_unit_get_digits(unit) + 1, 0, 30),
                         pixels * kesp_unit_get_factor(unit) / resolution,
                         kesp_unit_get_symbol(unit));
}

namespace {

// The window of each kind, by type and target.
struct Kind {
  const char* title;
  const char* wmclass;
  const char* size_title;
};
// The first index is 0 for scaling and 1 for a canvas change, the second 0 for an image and 1 for
// a layer. Titles are just marked here, and translated where they are used.
const Kind kKinds[2][2] = {
    {{N_("Image Scale"), "image_scale", N_("Pixel Dimensions")},
     {N_("Scale Layer"), "scale_layer", N_("Size")}},
    {{N_("Image Resize"), "image_resize", N_("Size")},
     {N_("Resize Layer"), "resize_layer", N_("Size")}},
};

// Right-aligned labels down column 0 of table, from row 0.
void attach_labels(GtkWidget* table, const char* const* labels, int count) {
  for (int i = 0; i < count; i++)
    gtk_table_attach(GTK_TABLE(table), right_label(_(labels[i])), 0, 1, guint(i), guint(i + 1),
                     GTK_FILL, GTK_FILL, 0, 0);
}

// The record with the given values as the old and the new ones.
ResizeDialog* resize_record_new(int type, int target, int width, int height, double resolution_x,
                                double resolution_y, int unit, ResizeCallback cancel_callback,
                                gpointer user_data) {
  // The zeroed memory counts: offsets start at 0, and handler ids of 0 tell release_object that
  // nothing is connected.
  auto* r = g_new0(ResizeDialog, 1);
  auto* p = g_new0(ResizeDialogPrivate, 1);
  r->private_part = p;
  r->type = type;
  r->target = target;
  r->width = width;
  r->height = height;
  r->resolution_x = resolution_x;
  r->resolution_y = resolution_y;
  r->unit = unit;
  r->ratio_x = r->ratio_y = 1.0;
  p->old_width = width;
  p->old_height = height;
  p->old_res_x = resolution_x;
  p->old_res_y = resolution_y;
  // The scale resize_preview_geometry gives for an unchanged size, so that offset_frame_new can
  // size the drawing area before the first resize_draw. Width and height must be at least 1 here.
  p->ratio = height < width ? double(kPreviewSize) / width : double(kPreviewSize) / height;
  p->area_width = std::max(1, int(width * p->ratio));
  p->area_height = std::max(1, int(height * p->ratio));
  p->cancel_callback = cancel_callback;
  p->user_data = user_data;
  return r;
}

// The window with its title and class, closing through close_callback.
void resize_shell_new(ResizeDialog* r, const Kind& kind, ResizeCallback close_callback,
                      gpointer user_data) {
  r->shell = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(r->shell), kind.wmclass, "Kesp");
  gtk_window_set_title(GTK_WINDOW(r->shell), _(kind.title));
  gtk_window_set_policy(GTK_WINDOW(r->shell), FALSE, FALSE, TRUE);
  gtk_window_set_position(GTK_WINDOW(r->shell), GTK_WIN_POS_MOUSE);
  auto* hook = g_new0(CloseHook, 1);
  hook->close = close_callback;
  hook->data = user_data;
  // The hook belongs to the signal connection: GLib runs the notify, which frees it, when the
  // handler goes, at the latest with the shell.
  g_signal_connect_data(r->shell, "delete_event", G_CALLBACK(delete_callback), hook,
                        GClosureNotify(+[](gpointer d, GClosure*) { g_free(d); }), GConnectFlags(0));
}

// Removing the layer, or destroying the layer or its image, acts as Cancel.
void watch_object(ResizeDialog* r, GtkObject* object) {
  // No reference is taken on the object or its image. The stored pointers hold until one of these
  // handlers runs, and release_object clears them then.
  ResizeDialogPrivate* p = r->private_part;
  p->object = object;
  p->object_destroy_handler = g_signal_connect(object, "destroy", G_CALLBACK(object_gone), r);
  if (r->target != ResizeLayer) return;
  // The layer may also die with its image, which emits nothing on it
  // before its own destroy; the image's destroy comes first.
  p->object_removed_handler = g_signal_connect(object, "removed", G_CALLBACK(object_gone), r);
  KespImage* image = kesp_drawable_qimage(KESP_DRAWABLE(object));
  if (image) {
    p->image = GTK_OBJECT(image);
    p->image_destroy_handler = g_signal_connect(p->image, "destroy", G_CALLBACK(object_gone), r);
  }
}

// "Original Width:" … "Y:": the old size, the new-size entry and the ratios.
void size_frame_new(ResizeDialog* r, GtkWidget* vbox, const char* title, int entry_unit) {
  // Rows 0 and 1 of the table show the old size, 2 and 3 hold the size entry, and 4 and 5 a nested
  // table with both ratios and the chain beside them.
  ResizeDialogPrivate* p = r->private_part;
  const int width = p->old_width, height = p->old_height;
  GtkWidget* table = framed_table(vbox, _(title), 6, 2);
  gtk_table_set_row_spacing(GTK_TABLE(table), 0, 4);
  gtk_table_set_row_spacing(GTK_TABLE(table), 1, 4);
  gtk_table_set_row_spacing(GTK_TABLE(table), 3, 4);
  gtk_table_set_row_spacing(GTK_TABLE(table), 4, 2);
  static const char* const labels[] = {N_("Original Width:"), N_("Height:"), N_("New Width:"),
                                       N_("Height:"), N_("Ratio X:"), N_("Y:")};
  attach_labels(table, labels, 6);
  p->orig_width_label = gtk_label_new("");
  p->orig_height_label = gtk_label_new("");
  for (int i = 0; i < 2; i++) {
    GtkWidget* l = i ? p->orig_height_label : p->orig_width_label;
    gtk_misc_set_alignment(GTK_MISC(l), 0.0, 0.5);
    gtk_table_attach(GTK_TABLE(table), l, 1, 2, guint(i), guint(i + 1), GTK_FILL, GTK_FILL, 0, 0);
    gtk_widget_show(l);
  }

  p->size_se = two_field_entry(entry_unit, "%a", TRUE, TRUE, KESP_SIZE_ENTRY_UPDATE_SIZE);
  gtk_table_attach(GTK_TABLE(table), p->size_se, 1, 2, 2, 4, GTK_FILL, GTK_FILL, 0, 0);
  setup_field(p->size_se, 0, r->resolution_x, 1, kMaxSize, width);
  setup_field(p->size_se, 1, r->resolution_y, 1, kMaxSize, height);
  kesp_size_entry_set_size(se(p->size_se), 0, 0, width);
  kesp_size_entry_set_size(se(p->size_se), 1, 0, height);
  // Connected once the start values are in, because size_callback leads to size_update, which
  // writes to ratio adjustments that are made further down.
  g_signal_connect(p->size_se, "value_changed", G_CALLBACK(size_callback), r);
  g_signal_connect(p->size_se, "unit_changed", G_CALLBACK(orig_labels_update), r);
  gtk_widget_show(p->size_se);
  orig_labels_update(nullptr, r);

  GtkWidget* ratio_table = gtk_table_new(2, 2, FALSE);
  gtk_table_set_row_spacing(GTK_TABLE(ratio_table), 0, 2);
  gtk_table_attach(GTK_TABLE(table), ratio_table, 1, 2, 4, 6, GTK_FILL, GTK_FILL, 0, 0);
  for (int i = 0; i < 2; i++) {
    // The ratio bounds are the size limits divided by the old size, so both kinds of entry end at
    // the same sizes. For an old size of 200 the lowest ratio is 0.005, which is one pixel.
    const int old = i ? height : width;
    // Page size 0: GTK 2 spin buttons refuse others.
    GtkObject* adj = gtk_adjustment_new(1.0, 1.0 / old, kMaxSize / old, 0.01, 0.1, 0);
    (i ? p->ratio_y_adj : p->ratio_x_adj) = adj;
    GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(adj), 0.01, 4);
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
    gtk_widget_set_usize(spin, 75, 0);
    gtk_table_attach_defaults(GTK_TABLE(ratio_table), spin, 0, 1, guint(i), guint(i + 1));
    gtk_widget_show(spin);
    g_signal_connect(adj, "value_changed", G_CALLBACK(ratio_callback), r);
  }
  p->constrain = kesp_chain_button_new(KESP_CHAIN_RIGHT);
  kesp_chain_button_set_active(KESP_CHAIN_BUTTON(p->constrain), TRUE);
  gtk_table_attach_defaults(GTK_TABLE(ratio_table), p->constrain, 1, 2, 0, 2);
  gtk_widget_show(p->constrain);
  gtk_widget_show(ratio_table);
}

// "Offset" (canvas changes): the offset entry and the preview to drag in.
void offset_frame_new(ResizeDialog* r, GtkWidget* vbox, int entry_unit) {
  ResizeDialogPrivate* p = r->private_part;
  GtkWidget* frame = gtk_frame_new(_("Offset"));
  gtk_box_pack_start(GTK_BOX(vbox), frame, FALSE, FALSE, 0);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 4);
  gtk_container_set_border_width(GTK_CONTAINER(hbox), 2);
  gtk_container_add(GTK_CONTAINER(frame), hbox);
  GtkWidget* t = gtk_table_new(2, 2, FALSE);
  gtk_table_set_col_spacing(GTK_TABLE(t), 0, 4);
  gtk_table_set_row_spacing(GTK_TABLE(t), 0, 4);
  gtk_box_pack_start(GTK_BOX(hbox), t, FALSE, FALSE, 0);
  static const char* const labels[] = {N_("X:"), N_("Y:")};
  attach_labels(t, labels, 2);
  // The offset entry is made without percent, so a percent unit gives way to pixels.
  int off_unit = entry_unit == UNIT_PERCENT ? UNIT_PIXEL : entry_unit;
  p->offset_se = two_field_entry(off_unit, "%a", TRUE, FALSE, KESP_SIZE_ENTRY_UPDATE_SIZE);
  gtk_table_attach(GTK_TABLE(t), p->offset_se, 1, 2, 0, 2, GTK_FILL, GTK_FILL, 0, 0);
  // Old and new size are equal at first, which leaves 0 as the one possible offset; size_update
  // sets wider bounds when the size changes.
  setup_field(p->offset_se, 0, r->resolution_x, 0, 0, 0);
  setup_field(p->offset_se, 1, r->resolution_y, 0, 0, 0);
  g_signal_connect(p->offset_se, "value_changed", G_CALLBACK(offset_update), r);
  gtk_widget_show(p->offset_se);
  gtk_widget_show(t);

  GtkWidget* pframe = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(pframe), GTK_SHADOW_IN);
  gtk_box_pack_start(GTK_BOX(hbox), pframe, FALSE, FALSE, 0);
  p->drawing_area = gtk_drawing_area_new();
  gtk_drawing_area_size(GTK_DRAWING_AREA(p->drawing_area), p->area_width, p->area_height);
  gtk_widget_set_events(p->drawing_area, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK);
  // resize_events takes the record from this user data; the data argument of its signal is null.
  gtk_object_set_user_data(GTK_OBJECT(p->drawing_area), r);
  g_signal_connect(p->drawing_area, "event", G_CALLBACK(resize_events), nullptr);
  gtk_container_add(GTK_CONTAINER(pframe), p->drawing_area);
  gtk_widget_show(p->drawing_area);
  gtk_widget_show(pframe);
  gtk_widget_show(hbox);
  gtk_widget_show(frame);
}

// "Print Size & Display Unit" (image scale): the print size, the display
// unit and the resolutions with their chain.
void print_frame_new(ResizeDialog* r, GtkWidget* vbox) {
  ResizeDialogPrivate* p = r->private_part;
  GtkWidget* t = framed_table(vbox, _("Print Size & Display Unit"), 4, 2);
  gtk_table_set_row_spacing(GTK_TABLE(t), 1, 4);
  static const char* const labels[] = {N_("New Width:"), N_("Height:"), N_("Resolution X:"),
                                       N_("Y:")};
  attach_labels(t, labels, 4);
  p->printsize_se =
      two_field_entry(physical(r->unit), "%a", FALSE, FALSE, KESP_SIZE_ENTRY_UPDATE_SIZE);
  gtk_table_attach(GTK_TABLE(t), p->printsize_se, 1, 2, 0, 2, GTK_FILL, GTK_FILL, 0, 0);
  // The lower bound of 1 also keeps resize_printsize_resolution from dividing by 0.
  setup_field(p->printsize_se, 0, r->resolution_x, 1, kMaxSize, p->old_width);
  setup_field(p->printsize_se, 1, r->resolution_y, 1, kMaxSize, p->old_height);
  g_signal_connect(p->printsize_se, "value_changed", G_CALLBACK(printsize_update), r);
  g_signal_connect(p->printsize_se, "unit_changed", G_CALLBACK(unit_update), r);
  gtk_widget_show(p->printsize_se);

  GtkWidget* hbox = gtk_hbox_new(FALSE, 0);
  gtk_table_attach(GTK_TABLE(t), hbox, 1, 2, 2, 4, GTK_FILL, GTK_FILL, 0, 0);
  p->resolution_se = two_field_entry(physical(default_resolution_units), _("pixels/%a"), FALSE,
                                     FALSE, KESP_SIZE_ENTRY_UPDATE_RESOLUTION);
  gtk_box_pack_start(GTK_BOX(hbox), p->resolution_se, FALSE, FALSE, 0);
  for (int f = 0; f < 2; f++) {
    kesp_size_entry_set_refval_boundaries(se(p->resolution_se), f, kMinRes, kMaxRes);
    kesp_size_entry_set_refval(se(p->resolution_se), f, f ? r->resolution_y : r->resolution_x);
  }
  // Connected after the loop, so filling in the bounds and values does not start
  // resolution_update.
  g_signal_connect(p->resolution_se, "value_changed", G_CALLBACK(resolution_update), r);
  gtk_widget_show(p->resolution_se);
  p->equal_res = kesp_chain_button_new(KESP_CHAIN_RIGHT);
  // The chain starts closed when the two resolutions agree to within 0.00001. If it were closed
  // over unequal ones, the first edit of either would make them equal.
  kesp_chain_button_set_active(KESP_CHAIN_BUTTON(p->equal_res),
                               std::fabs(r->resolution_x - r->resolution_y) < 0.00001);
  gtk_box_pack_start(GTK_BOX(hbox), p->equal_res, FALSE, FALSE, 0);
  gtk_widget_show(p->equal_res);
  gtk_widget_show(hbox);
}

}  // namespace

ResizeDialog* resize_widget_new(int type, int target, GtkObject* object, int width, int height,
                                double resolution_x, double resolution_y, int unit,
                                gboolean dot_for_dot, ResizeCallback ok_callback,
                                ResizeCallback cancel_callback, ResizeCallback close_callback,
                                gpointer user_data) {
  // The ratios, their bounds and the preview scale all divide by the old size, so it is raised to
  // at least 1 before anything uses it.
  width = std::max(width, 1);
  height = std::max(height, 1);
  ResizeDialog* r = resize_record_new(type, target, width, height, resolution_x, resolution_y,
                                      unit, cancel_callback, user_data);
  const Kind& kind = kKinds[type == ScaleWidget ? 0 : 1][target == ResizeImage ? 0 : 1];
  resize_shell_new(r, kind, close_callback, user_data);
  if (object) watch_object(r, object);

  ActionAreaButton buttons[] = {{N_("OK"), ok_callback, user_data, nullptr},
                                {N_("Cancel"), cancel_callback, user_data, nullptr}};
  action_area_build(GTK_DIALOG(r->shell), buttons, 2, 0);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 4);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 4);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(r->shell)->vbox), vbox, TRUE, TRUE, 0);
  gtk_widget_show(vbox);

  // With dot_for_dot the size and offset entries start in pixels; r->unit still keeps the unit
  // passed in, which the print size uses.
  const int entry_unit = dot_for_dot ? UNIT_PIXEL : unit;
  size_frame_new(r, vbox, kind.size_title, entry_unit);
  // A frame that is not built leaves its widget pointers null, so size_update and resize_draw test
  // the same type and target before they use them.
  if (type == ResizeWidget) offset_frame_new(r, vbox, entry_unit);
  if (type == ScaleWidget && target == ResizeImage) print_frame_new(r, vbox);

  kesp_size_entry_grab_focus(se(r->private_part->size_se));
  return r;
}

void resize_widget_free(ResizeDialog* r) {
  if (!r) return;
  // The handlers on the watched object carry r, and the object may outlive the dialog, so they are
  // cut first. The shell is destroyed while both records still exist, since the handlers of its
  // widgets point to them too.
  release_object(r->private_part);
  gtk_widget_destroy(r->shell);
  g_free(r->private_part);
  g_free(r);
}
