/*
 * Supplies the steps that paint tools have in common, from settings to finished stroke. Opacity
 * and mode come from the global or the tool's own options, and a solid canvas is the paint area
 * filled with one opaque colour, ready to be pasted. The stroke function drives the shared
 * non-interactive core through start, interpolation, finish and cleanup in that order. The rest
 * builds option rows, picks the cursor and creates tools.
 */
#include "paint/paint_tools.h"

#include "base/check.h"
#include "base/settings.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "pixel/paint_funcs.h"
#include "pixel/temp_buf.h"
#include "tools/tool_options.h"

double paint_tool_opacity(const PaintOptions* options) {
  if (global_paint_options) return paint_options_get_global_opacity();
  return options ? options->opacity : 1.0;
}

int paint_tool_image_opacity(const PaintOptions* options) {
  // Truncation means that only a full 1.0 reaches 255: 0.5 gives 127 and 0.999 gives 254.
  return int(CLAMP(paint_tool_opacity(options), 0.0, 1.0) * 255);
}

int paint_tool_paint_mode(const PaintOptions* options) {
  if (global_paint_options) return paint_options_get_global_paint_mode();
  return options ? options->paint_mode : 0;
}

void paint_tool_fill_canvas(TempBuf* canvas, const guchar* color) {
  color_pixels(temp_buf_data(canvas), color, canvas->width * canvas->height, canvas->bytes);
}

TempBuf* paint_tool_solid_canvas(PaintCore* pc, KespDrawable* drawable, gboolean background) {
  KespImage* image = kesp_drawable_qimage(drawable);
  if (!image) return nullptr;
  guchar col[4] = {0, 0, 0, 0};
  if (background)
    kesp_image_get_background(image, drawable, col);
  else
    kesp_image_get_foreground(image, drawable, col);
  TempBuf* canvas = paint_core_get_paint_area(pc, drawable);
  if (!canvas) return nullptr;
  // The canvas has an alpha byte even when the drawable has none, so the last byte is set after
  // the colour is fetched: index 3 for an RGB canvas of four bytes, index 1 for a grey one of two.
  col[canvas->bytes - 1] = 255;
  paint_tool_fill_canvas(canvas, col);
  return canvas;
}

void paint_tool_layer_cursor(QDisplay* display, GdkEventMotion* event, int inside_cursor) {
  int x, y;
  qdisplay_untransform_coords(display, int(event->x), int(event->y), &x, &y, TRUE, FALSE);
  int cursor = GDK_TOP_LEFT_ARROW;
  KespImage* image = display->image;
  if (KespLayer* layer = kesp_image_get_active_layer(image)) {
    KespDrawable* d = KESP_DRAWABLE(layer);
    int ox, oy;
    kesp_drawable_offsets(d, &ox, &oy);
    if (x >= ox && y >= oy && x < ox + kesp_drawable_width(d) && y < oy + kesp_drawable_height(d) &&
        (qimage_mask_is_empty(image) || qimage_mask_value(image, x, y)))
      cursor = inside_cursor;
  }
  qdisplay_install_tool_cursor(display, cursor);
}

GtkObject* paint_tool_slider_row(GtkWidget* vbox, const char* label, double value, double lower,
                                 double upper, double* store) {
  GtkWidget* hbox = gtk_hbox_new(FALSE, 4);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
  GtkWidget* l = gtk_label_new(label);
  gtk_misc_set_alignment(GTK_MISC(l), 1.0, 1.0);
  gtk_box_pack_start(GTK_BOX(hbox), l, FALSE, FALSE, 0);
  GtkObject* adj = gtk_adjustment_new(value, lower, upper, 1.0, 1.0, 0.0);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(adj));
  gtk_box_pack_start(GTK_BOX(hbox), scale, TRUE, TRUE, 0);
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DELAYED);
  // The handler writes through store, so it must outlive the adjustment.
  g_signal_connect(adj, "value_changed", G_CALLBACK(tool_options_double_adjustment_update), store);
  gtk_widget_show_all(hbox);
  return adj;
}

void paint_tool_radio_frame(GtkWidget* vbox, const char* title, int* store, GtkWidget** buttons,
                            const char** labels, const int* values, int count, int active) {
  GtkWidget* frame = tool_options_radio_buttons_new(title, store, buttons, labels, values, count);
  // active is an index into buttons, not one of the values; the call above has to fill the array
  // first.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(buttons[active]), TRUE);
  gtk_box_pack_start(GTK_BOX(vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show(frame);
}

Tool* paint_tool_new(int tool_type, PaintFunc paint_func, gboolean pick_colors) {
  Tool* tool = paint_core_new(tool_type);
  auto* pc = static_cast<PaintCore*>(tool->private_);
  pc->paint_func = paint_func;
  pc->pick_colors = pick_colors;
  return tool;
}

gboolean paint_core_stroke(KespDrawable* drawable, int num_points, const double* points,
                           PaintFunc paint_func) {
  kesp_return_val_if_fail(drawable != nullptr, FALSE);
  if (num_points < 1 || !points) return FALSE;
  PaintCore* pc = &non_interactive_paint_core;
  if (!paint_core_init(pc, drawable, points[0], points[1])) return FALSE;
  // This stroke sends PAINT_MOTION only, so a paint function used here cannot depend on setup done
  // at PAINT_INIT.
  pc->paint_func = paint_func;
  pc->startx = pc->lastx = points[0];
  pc->starty = pc->lasty = points[1];
  // A single point has no length to interpolate, so its dab is painted directly.
  if (num_points == 1) paint_func(pc, drawable, PAINT_MOTION);
  for (int i = 1; i < num_points; i++) {
    pc->curx = points[2 * i];
    pc->cury = points[2 * i + 1];
    paint_core_interpolate(pc, drawable);
    pc->lastx = pc->curx;
    pc->lasty = pc->cury;
  }
  // Finish comes before cleanup, which would otherwise free the tiles that undo needs.
  paint_core_finish(pc, drawable, -1);
  paint_core_cleanup(pc);
  return TRUE;
}
