/*
 * Links four sliders and a preview to one generated brush. A slider change goes through
 * brush_edit_generated_update to the brush, whose rebuilt mask emits "dirty"; that handler redraws
 * e->pixels, and the expose handler puts them on the screen. brush_edit_generated_set_brush
 * decides when the link exists: sliders act only while e->brush is set, and the "dirty" connection
 * and the editor's reference last as long. Closing the window hides it, and
 * brush_edit_generated_free destroys it.
 */
#include "resources/brush_edit.h"

#include <stdio.h>

#include <algorithm>

#include "resources/brush_generated.h"
#include "resources/select_grid.h"
#include "resources/select_popup.h"
#include "widgets/kesp_ui.h"

BrushEditGenerated* brush_edit_generated_dialog = nullptr;

namespace {

// Each value is also the index of its entry in rows, its row in the table and the "param" number
// on its adjustment, so the orders must agree.
enum Param { RADIUS, HARDNESS, ASPECT, ANGLE };

struct SliderRow {
  const char* label;
  double lower, upper, step, page, start;
};
// The window texts of this editor are not translated.
const SliderRow rows[] = {{"Radius:", 0, 100, 0.1, 1, 10},
                          {"Hardness:", 0, 1, 0.01, 0.01, 0},
                          {"Aspect Ratio:", 1, 20, 0.1, 1, 1},
                          {"Angle:", 0, 180, 0.1, 1, 0}};

// Returns the field's address so that the constructor's loop can store each new adjustment through
// it.
GtkObject** adjustment(BrushEditGenerated* e, Param p) {
  switch (p) {
    case RADIUS: return &e->radius_data;
    case HARDNESS: return &e->hardness_data;
    case ASPECT: return &e->aspect_ratio_data;
    default: return &e->angle_data;
  }
}

// Only the parameter whose slider moved is written: the sliders cannot show
// every value a brush file may hold (a radius of 150), and writing all four
// would clamp the others.
void brush_edit_generated_update(GtkAdjustment* adj, BrushEditGenerated* e) {
  if (!e->brush) return;
  auto* brush = KESP_BRUSH_GENERATED(e->brush);
  const Param p = Param(GPOINTER_TO_INT(gtk_object_get_data(GTK_OBJECT(adj), "param")));
  // Narrowed before the comparison because the brush stores floats: as a double, 0.1 would never
  // equal a stored 0.1f.
  const float value = float(adj->value);
  float current = 0;
  switch (p) {
    case RADIUS: current = kesp_brush_generated_get_radius(brush); break;
    case HARDNESS: current = kesp_brush_generated_get_hardness(brush); break;
    case ASPECT: current = kesp_brush_generated_get_aspect_ratio(brush); break;
    case ANGLE: current = kesp_brush_generated_get_angle(brush); break;
  }
  if (current == value) return;
  // While frozen, the setter only stores its value; the thaw then builds the mask once and emits
  // "dirty", which brings the redraw.
  kesp_brush_generated_freeze(brush);
  switch (p) {
    case RADIUS: kesp_brush_generated_set_radius(brush, value); break;
    case HARDNESS: kesp_brush_generated_set_hardness(brush, value); break;
    case ASPECT: kesp_brush_generated_set_aspect_ratio(brush, value); break;
    case ANGLE: kesp_brush_generated_set_angle(brush, value); break;
  }
  kesp_brush_generated_thaw(brush);
}

void dirty(KespBrush*, BrushEditGenerated* e) { brush_edit_generated_redraw(e); }

gint expose(GtkWidget* widget, GdkEventExpose*, BrushEditGenerated* e) {
  select_canvas_draw(widget, e->pixels.data(), e->preview_width, e->preview_height, 1);
  return TRUE;
}

// Keeps pixels at width * height bytes, the size that the canvas and the expose handler rely on. A
// frame of 129 x 104 gives 125 x 100, the starting size, so nothing is reallocated; a tiny frame
// still gives at least 1 x 1.
void brush_edit_generated_resize(GtkWidget*, GtkAllocation* allocation, BrushEditGenerated* e) {
  const int w = std::max(1, allocation->width - 4), h = std::max(1, allocation->height - 4);
  if (w == e->preview_width && h == e->preview_height) return;
  e->preview_width = w;
  e->preview_height = h;
  e->pixels.assign(size_t(w) * h, 255);
  if (e->brush) brush_edit_generated_redraw(e);
}

void brush_edit_generated_close(GtkWidget*, gpointer data) {
  auto* e = static_cast<BrushEditGenerated*>(data);
  if (GTK_WIDGET_VISIBLE(e->shell)) gtk_widget_hide(e->shell);
}

// TRUE stops GTK from destroying the window, so e->shell stays valid and the editor can be shown
// again.
gint delete_event(GtkWidget* w, GdkEvent*, gpointer data) {
  brush_edit_generated_close(w, data);
  return TRUE;
}

}  // namespace

BrushEditGenerated* brush_edit_generated_new() {
  auto* e = new BrushEditGenerated{};
  e->scale = -1;
  e->preview_width = 125;
  e->preview_height = 100;
  e->pixels.assign(size_t(125) * 100, 255);
  e->shell = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(e->shell), "generatedbrusheditor", "Kesp");
  gtk_window_set_title(GTK_WINDOW(e->shell), "Brush Editor");
  gtk_window_set_policy(GTK_WINDOW(e->shell), FALSE, TRUE, FALSE);
  gtk_signal_connect(GTK_OBJECT(e->shell), "delete_event", GTK_SIGNAL_FUNC(delete_event), e);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 2);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(e->shell)->vbox), vbox, TRUE, TRUE, 0);
  e->frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(e->frame), GTK_SHADOW_IN);
  gtk_box_pack_start(GTK_BOX(vbox), e->frame, TRUE, TRUE, 0);
  e->preview = gtk_drawing_area_new();
  gtk_widget_set_size_request(e->preview, 125, 100);
  gtk_signal_connect(GTK_OBJECT(e->preview), "expose_event", GTK_SIGNAL_FUNC(expose), e);
  gtk_container_add(GTK_CONTAINER(e->frame), e->preview);
  gtk_signal_connect_after(GTK_OBJECT(e->frame), "size_allocate",
                           GTK_SIGNAL_FUNC(brush_edit_generated_resize), e);

  e->scale_label = gtk_label_new("-1:1");
  gtk_box_pack_start(GTK_BOX(vbox), e->scale_label, FALSE, FALSE, 0);

  GtkWidget* table = gtk_table_new(4, 2, FALSE);
  gtk_table_set_row_spacings(GTK_TABLE(table), 3);
  gtk_table_set_col_spacing(GTK_TABLE(table), 0, 3);
  gtk_box_pack_start(GTK_BOX(vbox), table, FALSE, FALSE, 0);
  for (int i = 0; i < 4; ++i) {
    const SliderRow& r = rows[i];
    // The page size of 0 lets a slider reach its upper bound, since GTK limits the value to upper
    // minus page size: a radius of 100 can be chosen.
    GtkObject* adj = gtk_adjustment_new(r.start, r.lower, r.upper, r.step, r.page, 0);
    *adjustment(e, Param(i)) = adj;
    gtk_object_set_data(adj, "param", GINT_TO_POINTER(i));
    GtkWidget* label = gtk_label_new(r.label);
    gtk_misc_set_alignment(GTK_MISC(label), 1.0, 0.5);
    gtk_table_attach(GTK_TABLE(table), label, 0, 1, i, i + 1, GTK_FILL, GTK_FILL, 0, 0);
    GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(adj));
    gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
    // Delayed updates report a drag after a pause, which avoids rebuilding the mask at each small
    // movement.
    gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DELAYED);
    gtk_table_attach_defaults(GTK_TABLE(table), scale, 1, 2, i, i + 1);
    gtk_signal_connect(adj, "value_changed", GTK_SIGNAL_FUNC(brush_edit_generated_update), e);
  }
  static ActionAreaButton buttons[] = {{"Close", brush_edit_generated_close, nullptr, nullptr}};
  buttons[0].data = e;
  action_area_build(GTK_DIALOG(e->shell), buttons, 1, 0);
  gtk_widget_show_all(e->shell);
  return e;
}

void brush_edit_generated_set_brush(BrushEditGenerated* e, KespBrush* brush) {
  if (!e || e->brush == brush) return;
  if (e->brush) {
    // The handler goes before the reference: giving up the last reference could free the brush,
    // and a brush kept alive elsewhere must no longer call into e.
    gtk_signal_disconnect_by_data(GTK_OBJECT(e->brush), e);
    KespRef<KespBrush>::adopt(e->brush).reset();
    e->brush = nullptr;
  }
  if (KESP_IS_BRUSH_GENERATED(brush)) {
    auto* g = KESP_BRUSH_GENERATED(brush);
    gtk_signal_connect(GTK_OBJECT(brush), "dirty", GTK_SIGNAL_FUNC(dirty), e);
    // Detached, the slider handler ignores these.
    gtk_adjustment_set_value(GTK_ADJUSTMENT(e->radius_data), kesp_brush_generated_get_radius(g));
    gtk_adjustment_set_value(GTK_ADJUSTMENT(e->hardness_data), kesp_brush_generated_get_hardness(g));
    gtk_adjustment_set_value(GTK_ADJUSTMENT(e->angle_data), kesp_brush_generated_get_angle(g));
    gtk_adjustment_set_value(GTK_ADJUSTMENT(e->aspect_ratio_data),
                             kesp_brush_generated_get_aspect_ratio(g));
    // Set only after the sliders are filled. A stored radius of 150 shows as 100, and with
    // e->brush already set the slider handler would write that 100 back to the brush.
    e->brush = KespRef<KespBrush>::ref(brush).release();
    brush_edit_generated_redraw(e);
  } else if (GTK_WIDGET_VISIBLE(e->shell)) {
    gtk_widget_hide(e->shell);
  }
}

void brush_edit_generated_redraw(BrushEditGenerated* e) {
  GridCanvas canvas = {e->pixels.data(), e->preview_width, e->preview_height, 1};
  if (!e->brush) {
    grid_canvas_fill(canvas, 255);
  } else {
    TempBuf* mask = kesp_brush_get_mask(e->brush);
    const int scale = mask ? brush_edit_preview_draw(canvas, temp_buf_data(mask), mask->width,
                                                     mask->height)
                           : 1;
    // The label is rewritten only when the scale changes, as a redraw runs for each "dirty".
    if (scale != e->scale) {
      char text[32];
      snprintf(text, sizeof text, "%d:1", scale);
      gtk_label_set_text(GTK_LABEL(e->scale_label), text);
      e->scale = scale;
    }
  }
  // The pixels reach the screen later, when GTK delivers the expose event that this queues.
  gtk_widget_queue_draw(e->preview);
}

void brush_edit_generated_free(BrushEditGenerated* e) {
  if (!e) return;
  // Detaching first drops the brush reference and its "dirty" connection; the window goes next,
  // because its handlers hold e, and e is deleted last.
  brush_edit_generated_set_brush(e, nullptr);
  gtk_widget_destroy(e->shell);
  delete e;
}
