/*
 * Lets the user reshape five tone curves in a dialog and previews the result on a drawable through
 * an image map. curves_initialize makes the dialog once, then resets the curves, creates the map
 * and sets up the lookup table for each use. Edits on the graph change control points or curve
 * values, recalculate the curve and redraw through update; the image follows through the shared
 * record, which also serves OK, Cancel and halt. The canvas handlers pick colours from the map to
 * mark the graph and add points. The dialog, its record and the bar buffers are file-wide, so
 * there is one adjustment at a time.
 */
#include "color/tools/curves_tool.h"

#include <string.h>

#include <utility>

#include "base/intl.h"
#include "color/ops/image_map.h"
#include "color/tools/color_tool.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "pixel/kesp_lut.h"
#include "tools/tool_options.h"
#include "widgets/kesp_ui.h"

namespace {

// These are bits to be combined for update. The first four choose a part, and DRAW puts the chosen
// parts on screen.
enum { GRAPH = 1, XRANGE_TOP = 2, XRANGE_BOTTOM = 4, YRANGE = 8, DRAW = 16 };
// The graph is 262 pixels wide because it holds 256 values plus a margin of 3 on either side, so
// that a control point's dot at 0 or 255 is not cut off.
constexpr int kGraphSize = 262, kRadius = 3, kMinDistance = 8;

ToolOptions* options = nullptr;
CurvesDialog* dialog = nullptr;
// Zeroed until dialog_new fills it, which is what lets halt and curves_free run before the dialog
// has been made.
ColorToolDialog common = {};
// The last cursor set on the graph, kept so that set_cursor can skip repeated requests.
int graph_cursor = GDK_TOP_LEFT_ARROW;
// RGB pixels of the horizontal bar: rows 0 to 7 hold the curve's output, rows 8 to 15 the plain
// input ramp. A row is 768 bytes, which is the stride given when drawing.
guchar xrange_buf[16][256 * 3];
guchar yrange_buf[256][16 * 3];

// ---- drawing ----

void draw_graph(CurvesDialog* cd) {
  // Everything is drawn into the pixmap and copied to the window in one go at the end, so the
  // window never shows a half-drawn graph. The caller must have made the pixmap, and the widget
  // needs its window.
  GtkWidget* graph = cd->graph;
  GdkPixmap* pm = cd->graph_pixmap;
  GtkStyle* style = graph->style;
  gdk_draw_rectangle(pm, style->bg_gc[GTK_STATE_NORMAL], TRUE, 0, 0, kGraphSize, kGraphSize);
  // Grid lines fall at 3, 67, 131, 195 and 259, splitting the graph into quarters.
  for (int k = 0; k < 5; k++) {
    const int at = kRadius + 64 * k;
    gdk_draw_line(pm, style->dark_gc[GTK_STATE_NORMAL], kRadius, at, kGraphSize - kRadius, at);
    gdk_draw_line(pm, style->dark_gc[GTK_STATE_NORMAL], at, kRadius, at, kGraphSize - kRadius);
  }
  const int c = cd->channel;
  GdkPoint points[256];
  // Window y grows downwards, so values are flipped: value 255 lands at y 3 and value 0 at y 258.
  for (int i = 0; i < 256; i++) {
    points[i].x = i + kRadius;
    points[i].y = 255 - cd->curves[c][i] + kRadius;
  }
  gdk_draw_points(pm, style->black_gc, points, 256);
  // Control points exist for the eye only in smooth mode; an x of -1 marks an unused slot. The
  // arc's box starts at the unshifted point and is 6 wide, so its centre lies on the curve drawn
  // with the margin of 3. The angle 23040 is a full circle in 64ths of a degree.
  if (cd->curve_type == CURVE_SMOOTH)
    for (int k = 0; k < 17; k++)
      if (cd->points[c][k][0] != -1)
        gdk_draw_arc(pm, style->black_gc, TRUE, cd->points[c][k][0], 255 - cd->points[c][k][1],
                     kRadius * 2, kRadius * 2, 0, 23040);
  // The vertical line marks the value last picked from the image for the shown channel.
  const int px = cd->picked[c] + kRadius;
  gdk_draw_line(pm, style->black_gc, px, kRadius, px, kGraphSize - kRadius);
  gdk_draw_drawable(graph->window, style->black_gc, pm, 0, 0, 0, 0, kGraphSize, kGraphSize);
}

void draw_bar(GtkWidget* bar, int x, int y, int w, int h, const guchar* buf, int stride) {
  // Before it is realized the widget has no window to draw on; the buffer stays filled for the
  // next expose.
  if (!GTK_WIDGET_REALIZED(bar)) return;
  gdk_draw_rgb_image(bar->window, bar->style->black_gc, x, y, w, h, GDK_RGB_DITHER_NONE, buf,
                     stride);
}

// Refills the buffers of the chosen bars and, with DRAW, paints them. The graph has no buffer to
// fill beforehand, so it needs both GRAPH and DRAW, and is skipped until the first expose has made
// its pixmap.
void update(CurvesDialog* cd, int flags) {
  const int c = cd->channel;
  if (flags & XRANGE_TOP) {
    for (int x = 0; x < 256; x++) {
      guchar rgb[3];
      // For a colour channel the upper half combines all three colour curves: column x shows what
      // a gray input of x becomes. Value and alpha show their own curve as gray.
      if (c >= RED && c <= BLUE) {
        rgb[0] = cd->curves[RED][x];
        rgb[1] = cd->curves[GREEN][x];
        rgb[2] = cd->curves[BLUE][x];
      } else if (c == VALUE || c == ALPHA) {
        rgb[0] = rgb[1] = rgb[2] = cd->curves[c][x];
      } else {
        g_warning("unknown channel type %d, can't happen!?!?", c);
        return;
      }
      for (int y = 0; y < 8; y++) memcpy(&xrange_buf[y][x * 3], rgb, 3);
    }
    if (flags & DRAW) draw_bar(cd->xrange_bar, 0, 0, 256, 8, xrange_buf[0], 256 * 3);
  }
  if (flags & XRANGE_BOTTOM) {
    for (int x = 0; x < 256; x++)
      for (int y = 8; y < 16; y++) memset(&xrange_buf[y][x * 3], x, 3);
    if (flags & DRAW) draw_bar(cd->xrange_bar, 0, 8, 256, 8, xrange_buf[8], 256 * 3);
  }
  // The vertical bar runs from 255 at the top to 0 at the bottom, matching the flipped graph. A
  // colour channel fills just its own component, with c - 1 turning the channel number into the
  // RGB index.
  if (flags & YRANGE) {
    for (int r = 0; r < 256; r++) {
      guchar rgb[3] = {0, 0, 0};
      const guchar v = guchar(255 - r);
      if (c >= RED && c <= BLUE)
        rgb[c - 1] = v;
      else
        rgb[0] = rgb[1] = rgb[2] = v;
      for (int x = 0; x < 16; x++) memcpy(&yrange_buf[r][x * 3], rgb, 3);
    }
    if (flags & DRAW) draw_bar(cd->yrange_bar, 0, 0, 16, 256, yrange_buf[0], 16 * 3);
  }
  if ((flags & GRAPH) && (flags & DRAW) && cd->graph_pixmap) draw_graph(cd);
}

void set_cursor(CurvesDialog* cd, int cursor) {
  // Without a window the remembered cursor is left alone too, so the same request still takes
  // effect once the window exists.
  if (cursor == graph_cursor || !cd->graph->window) return;
  graph_cursor = cursor;
  change_win_cursor(cd->graph->window, cursor);
}

// ---- the pattern ----

void lut_for_drawable(CurvesDialog* cd) {
  // The number of bytes per pixel comes from cd->drawable, so that must be set before this is
  // called.
  kesp_lut_setup(cd->lut, curves_lookup_value, cd, kesp_drawable_bytes(cd->drawable));
}

// The table follows the curves as they change.
void apply(gpointer data) {
  auto* cd = static_cast<CurvesDialog*>(data);
  image_map_apply(cd->image_map, kesp_lut_image_map_process, cd->lut);
}

void halt() { color_tool_halt(&common); }

// Resets the shown channel and leaves the others as they are. Clearing grab_slot ends any drag, so
// that a later motion cannot move a point that the reset has replaced.
void reset(GtkWidget*, gpointer data) {
  auto* cd = static_cast<CurvesDialog*>(data);
  curves_reset_channel(cd, cd->channel);
  cd->grab_slot = -1;
  curves_calculate_curve(cd);
  update(cd, GRAPH | XRANGE_TOP | DRAW);
  color_tool_changed(&common);
}

// The curves themselves do not change, so nothing is recalculated or previewed. The lower half of
// the horizontal bar is the same for all channels and is not refilled. The file-wide dialog is
// still null while dialog_new runs, hence the test.
void channel_chosen(GtkWidget*, gpointer data) {
  CurvesDialog* cd = dialog;
  const int channel = GPOINTER_TO_INT(data);
  if (!cd || channel == cd->channel) return;
  cd->channel = channel;
  update(cd, GRAPH | XRANGE_TOP | YRANGE | DRAW);
}

void smooth_chosen(GtkWidget*, gpointer) {
  CurvesDialog* cd = dialog;
  if (!cd || cd->curve_type == CURVE_SMOOTH) return;
  cd->curve_type = CURVE_SMOOTH;
  // The smooth curve runs through control points, which free-hand drawing does not maintain, so
  // they are resampled before the curve is calculated.
  curves_resample_smooth(cd, cd->channel);
  curves_calculate_curve(cd);
  update(cd, GRAPH | DRAW);
  color_tool_changed(&common);
}

void free_chosen(GtkWidget*, gpointer) {
  CurvesDialog* cd = dialog;
  if (!cd || cd->curve_type == CURVE_FREE) return;
  // The curve values stay as the starting shape, since free-hand strokes write into them directly.
  cd->curve_type = CURVE_FREE;
  curves_calculate_curve(cd);
  update(cd, GRAPH | DRAW);
  color_tool_changed(&common);
}

// ---- the graph ----

// The pointer on the graph: the event's place, or the window's pointer for
// a motion hint.
void graph_pointer(GtkWidget* graph, GdkEvent* event, int* x, int* y) {
  // The graph asks for motion hints, which carry no usable place; asking the window for its
  // pointer also lets the next hint come. The margin is then taken off and the result held to
  // 0..255, so a pointer at 261 gives 258 and then 255. This keeps drags outside the graph within
  // the curve arrays.
  int px, py;
  if (event->type == GDK_MOTION_NOTIFY && !event->motion.is_hint) {
    px = int(event->motion.x);
    py = int(event->motion.y);
  } else if (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE) {
    px = int(event->button.x);
    py = int(event->button.y);
  } else {
    gdk_window_get_pointer(graph->window, &px, &py, nullptr);
  }
  *x = CLAMP(px - kRadius, 0, 255);
  *y = CLAMP(py - kRadius, 0, 255);
}

// Handles all events of the graph. Here y counts downwards from the top, so the curve value is 255
// - y. Press and motion redraw the graph and the upper bar, while the image is previewed on
// release. FALSE is returned so that other handlers still see the event.
gboolean graph_events(GtkWidget* graph, GdkEvent* event, gpointer data) {
  auto* cd = static_cast<CurvesDialog*>(data);
  int x, y;
  graph_pointer(graph, event, &x, &y);
  const int c = cd->channel;
  const int closest = curves_nearest_slot(cd, c, x);
  switch (event->type) {
    case GDK_EXPOSE:
      // A pixmap needs a realized window to take its depth from, so it is made at the first expose
      // and kept.
      if (!cd->graph_pixmap)
        cd->graph_pixmap = gdk_pixmap_new(graph->window, kGraphSize, kGraphSize, -1);
      update(cd, GRAPH | DRAW);
      break;
    case GDK_BUTTON_PRESS:
      if (cd->curve_type == CURVE_SMOOTH) {
        // The drag is confined between the nearest used slots on either side, with -1 and 256
        // standing for no neighbour. With neighbours at x 64 and 192 the point may move from 65 to
        // 191.
        cd->left_limit = -1;
        cd->right_limit = 256;
        for (int k = closest - 1; k >= 0; k--)
          if (cd->points[c][k][0] != -1) {
            cd->left_limit = cd->points[c][k][0];
            break;
          }
        for (int k = closest + 1; k < 17; k++)
          if (cd->points[c][k][0] != -1) {
            cd->right_limit = cd->points[c][k][0];
            break;
          }
        // The nearest slot is taken whether or not it is in use: a point already there jumps to
        // the pointer, an empty slot gains a new one.
        cd->grab_slot = closest;
        cd->points[c][closest][0] = x;
        cd->points[c][closest][1] = 255 - y;
      } else {
        // In free mode grab_slot holds the last x of the stroke, not a slot number, and last_y
        // goes with it.
        cd->curves[c][x] = guchar(255 - y);
        cd->grab_slot = x;
        cd->last_y = y;
      }
      curves_calculate_curve(cd);
      update(cd, GRAPH | XRANGE_TOP | DRAW);
      // Keeps the events coming to the graph while the button is down, even over other widgets of
      // the program; the release handler removes the grab.
      gtk_grab_add(graph);
      set_cursor(cd, GDK_TCROSS);
      break;
    case GDK_BUTTON_RELEASE:
      cd->grab_slot = -1;
      color_tool_changed(&common);
      gtk_grab_remove(graph);
      set_cursor(cd, GDK_FLEUR);
      break;
    case GDK_MOTION_NOTIFY:
      if (cd->curve_type == CURVE_SMOOTH) {
        // With no drag under way the cursor merely tells whether a press would move a point or
        // make one.
        if (cd->grab_slot == -1) {
          set_cursor(cd, cd->points[c][closest][0] != -1 ? GDK_FLEUR : GDK_TCROSS);
          break;
        }
        set_cursor(cd, GDK_TCROSS);
        // The held point is removed first and put back only when x lies strictly between its
        // neighbours. Dragging it past a neighbour therefore deletes it, yet grab_slot is kept, so
        // coming back before the release restores it.
        cd->points[c][cd->grab_slot][0] = cd->points[c][cd->grab_slot][1] = -1;
        if (x > cd->left_limit && x < cd->right_limit) {
          // Slots are centred on multiples of 16: x 100 gives 108 / 16 = 6, and x 255 gives 16,
          // the last slot. If a neighbour occupies the new slot, the point stays in its old one
          // instead of overwriting it.
          const int slot = (x + 8) / 16;
          if (cd->points[c][slot][0] == -1) cd->grab_slot = slot;
          cd->points[c][cd->grab_slot][0] = x;
          cd->points[c][cd->grab_slot][1] = 255 - y;
        }
        curves_calculate_curve(cd);
        update(cd, GRAPH | XRANGE_TOP | DRAW);
      } else {
        const bool held = event->motion.state & GDK_BUTTON1_MASK;
        set_cursor(cd, held ? GDK_TCROSS : GDK_PENCIL);
        if (cd->grab_slot == -1) break;
        // Motion events can skip columns, so the stroke is joined by a straight line from the last
        // place. The ends are put in rising x, each y moving with its x. From (10, 200) to (14,
        // 180), column 12 gets y 200 + (-20 * 2) / 4 = 190, hence the value 65. Equal x values are
        // handled apart because the division would be by zero.
        int x1 = cd->grab_slot, y1 = cd->last_y, x2 = x, y2 = y;
        if (x1 > x2) {
          std::swap(x1, x2);
          std::swap(y1, y2);
        }
        if (x1 == x2) {
          cd->curves[c][x] = guchar(255 - y);
        } else {
          for (int i = x1; i <= x2; i++)
            cd->curves[c][i] = guchar(255 - (y1 + ((y2 - y1) * (i - x1)) / (x2 - x1)));
        }
        cd->grab_slot = x;
        cd->last_y = y;
        curves_calculate_curve(cd);
        update(cd, GRAPH | XRANGE_TOP | DRAW);
      }
      break;
    default:
      break;
  }
  return FALSE;
}

gboolean xrange_exposed(GtkWidget*, GdkEventExpose*, gpointer data) {
  update(static_cast<CurvesDialog*>(data), XRANGE_TOP | XRANGE_BOTTOM | DRAW);
  return FALSE;
}

gboolean yrange_exposed(GtkWidget*, GdkEventExpose*, gpointer data) {
  update(static_cast<CurvesDialog*>(data), YRANGE | DRAW);
  return FALSE;
}

// ---- the canvas ----

void pick_color(CurvesDialog* cd, Tool* tool, QDisplay* display, double ex, double ey) {
  // Picks only after a press has made the tool active, and while there is a map to read from.
  if (tool->state != ACTIVE || !cd->image_map) return;
  int x, y;
  qdisplay_untransform_coords(display, int(ex), int(ey), &x, &y, FALSE, FALSE);
  int offx, offy;
  // The map is asked in the drawable's own coordinates: image x 120 with an offset of 50 becomes
  // 70.
  kesp_drawable_offsets(cd->drawable, &offx, &offy);
  guchar* color = image_map_get_color_at(cd->image_map, x - offx, y - offy);
  // With no colour at that place, the marks picked before remain.
  if (!color) return;
  cd->picked[RED] = color[0];
  cd->picked[GREEN] = color[1];
  cd->picked[BLUE] = color[2];
  if (kesp_drawable_has_alpha(cd->drawable)) cd->picked[ALPHA] = color[3];
  // The value channel takes the largest component, so (40, 200, 90) marks 200.
  cd->picked[VALUE] = MAX(MAX(color[0], color[1]), color[2]);
  g_free(color);
}

// The new point lies on the curve at its present height, at the picked value. It takes over the
// nearest slot, and the caller must recalculate the curve afterwards.
void add_point(CurvesDialog* cd, int c) {
  const int v = cd->picked[c];
  const int slot = curves_nearest_slot(cd, c, v);
  cd->points[c][slot][0] = v;
  cd->points[c][slot][1] = cd->curves[c][v];
}

void canvas_press(Tool* tool, GdkEventButton*, QDisplay* display) {
  KespDrawable* drawable = kesp_image_active_drawable(display->image);
  tool->display = display;
  CurvesDialog* cd = dialog;
  if (!cd || !drawable) return;
  // An indexed drawable has no intensities to remap.
  if (drawable != tool->drawable && !kesp_drawable_indexed(drawable)) {
    // Pressing on another drawable moves the adjustment there. The old map is aborted before its
    // replacement is made, and cd->drawable is set before the table, which reads its byte count.
    color_tool_discard(&cd->image_map);
    tool->drawable = drawable;
    cd->drawable = drawable;
    cd->is_color = kesp_drawable_color(drawable);
    cd->image_map = image_map_create(display, drawable);
    lut_for_drawable(cd);
  }
  tool->state = ACTIVE;
}

void canvas_motion(Tool* tool, GdkEventMotion* event, QDisplay* display) {
  CurvesDialog* cd = dialog;
  if (!cd || !display || !cd->drawable) return;
  pick_color(cd, tool, display, event->x, event->y);
  update(cd, GRAPH | DRAW);
}

void canvas_release(Tool* tool, GdkEventButton* event, QDisplay* display) {
  CurvesDialog* cd = dialog;
  if (!cd || !display || !cd->drawable) return;
  pick_color(cd, tool, display, event->x, event->y);
  // A plain release just moves the marks. Shift adds a point to the shown channel, and Control,
  // tested second, adds one to all five.
  if (event->state & GDK_SHIFT_MASK) {
    add_point(cd, cd->channel);
    curves_calculate_curve(cd);
  } else if (event->state & GDK_CONTROL_MASK) {
    // Every channel gets the point, and every curve follows it at once, so
    // that the table built from the five curves holds them all.
    const int shown = cd->channel;
    for (int c = 0; c < 5; c++) {
      add_point(cd, c);
      // The calculation takes no channel argument, so the dialog's channel is switched for each
      // turn and put back after the loop.
      cd->channel = c;
      curves_calculate_curve(cd);
    }
    cd->channel = shown;
    curves_calculate_curve(cd);
  }
  update(cd, GRAPH | DRAW);
}

// ---- building ----

GtkWidget* framed(GtkWidget* child) {
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
  gtk_container_add(GTK_CONTAINER(frame), child);
  gtk_widget_show(child);
  gtk_widget_show(frame);
  return frame;
}

// Builds the window and its widgets once. The zeroed record starts with no map and no pixmap.
CurvesDialog* dialog_new() {
  auto* cd = g_new0(CurvesDialog, 1);
  cd->preview = TRUE;
  cd->curve_type = CURVE_SMOOTH;
  cd->grab_slot = -1;
  cd->lut = kesp_lut_new();
  curves_reset_all(cd);
  // The shared record holds the addresses of the dialog's fields, so it can be filled before the
  // window exists and sees later changes of the map. It must come before the widgets below that
  // are given it.
  common = {&cd->shell, &cd->image_map, &cd->preview, apply, cd,
            "curves_preview(): No image map", G_LOG_LEVEL_MESSAGE};
  GtkWidget* vbox;
  cd->shell = color_tool_dialog_new(_("Curves"), "curves", G_CALLBACK(color_tool_close_request),
                                    &common, &vbox);

  GtkWidget* row = color_tool_labelled_row(vbox, _("Modify Curves for Channel: "));
  cd->channel_menu = color_tool_channel_menu(5, channel_chosen, cd->channel_items);
  gtk_box_pack_start(GTK_BOX(row), cd->channel_menu, FALSE, FALSE, 2);

  GtkWidget* table = gtk_table_new(2, 2, FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(table), 2);
  gtk_box_pack_start(GTK_BOX(vbox), table, FALSE, FALSE, 0);
  cd->yrange_bar = gtk_drawing_area_new();
  gtk_widget_set_size_request(cd->yrange_bar, 16, 256);
  g_signal_connect(cd->yrange_bar, "expose_event", G_CALLBACK(yrange_exposed), cd);
  gtk_table_attach(GTK_TABLE(table), framed(cd->yrange_bar), 0, 1, 0, 1, GTK_SHRINK, GTK_SHRINK, 0, 0);
  cd->graph = gtk_drawing_area_new();
  gtk_widget_set_size_request(cd->graph, kGraphSize, kGraphSize);
  // The event mask must be chosen before the widget is realized.
  gtk_widget_set_events(cd->graph, GDK_EXPOSURE_MASK | GDK_POINTER_MOTION_MASK |
                                       GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                       GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(cd->graph, "event", G_CALLBACK(graph_events), cd);
  gtk_table_attach(GTK_TABLE(table), framed(cd->graph), 1, 2, 0, 1, GTK_SHRINK, GTK_SHRINK, 0, 0);
  cd->xrange_bar = gtk_drawing_area_new();
  gtk_widget_set_size_request(cd->xrange_bar, 256, 16);
  g_signal_connect(cd->xrange_bar, "expose_event", G_CALLBACK(xrange_exposed), cd);
  gtk_table_attach(GTK_TABLE(table), framed(cd->xrange_bar), 1, 2, 1, 2, GTK_SHRINK, GTK_SHRINK, 0, 0);
  gtk_widget_show(table);

  row = color_tool_labelled_row(vbox, _("Curve Type: "));
  // The empty last entry ends the list. The menu builder stores the widgets it makes in the
  // entries, from where they are copied below.
  MenuItemEntry types[3] = {
      {_("Smooth"), 0, GdkModifierType(0), smooth_chosen, nullptr, nullptr, nullptr},
      {_("Free"), 0, GdkModifierType(0), free_chosen, nullptr, nullptr, nullptr},
      {}};
  GtkWidget* type_menu = menu_build_from_items(types, nullptr);
  cd->type_items[0] = types[0].widget;
  cd->type_items[1] = types[1].widget;
  cd->type_menu = gtk_option_menu_new();
  gtk_option_menu_set_menu(GTK_OPTION_MENU(cd->type_menu), type_menu);
  gtk_box_pack_start(GTK_BOX(row), cd->type_menu, FALSE, FALSE, 2);
  gtk_widget_show(cd->type_menu);

  cd->preview_toggle = color_tool_preview_button(vbox, &common);
  color_tool_action_area(&common, N_("Reset"), reset);
  return cd;
}

}  // namespace

Tool* curves_tool_new() {
  Tool* tool = color_tool_new(31, _("Curves Options"), &options, halt);
  tool->button_press_func = canvas_press;
  tool->button_release_func = canvas_release;
  tool->motion_func = canvas_motion;
  return tool;
}

void curves_tool_free(Tool*) { halt(); }

// Starts a new adjustment with fresh curves on the value channel, whatever the last use left
// behind.
void curves_initialize(QDisplay* display) {
  KespDrawable* drawable =
      color_tool_drawable(display, FALSE, _("Curves for indexed drawables cannot be adjusted."));
  if (!drawable) return;
  if (!dialog) dialog = dialog_new();
  CurvesDialog* cd = dialog;
  cd->channel = VALUE;
  curves_reset_all(cd);
  cd->grab_slot = -1;
  cd->drawable = drawable;
  cd->is_color = kesp_drawable_color(drawable);
  cd->image_map = image_map_create(display, drawable);
  lut_for_drawable(cd);
  // Channels that the drawable lacks cannot be chosen: alpha without an alpha channel, and the
  // colours on a gray drawable.
  gtk_widget_set_sensitive(cd->channel_items[ALPHA], kesp_drawable_has_alpha(drawable));
  for (int c = RED; c <= BLUE; c++) gtk_widget_set_sensitive(cd->channel_items[c], cd->is_color);
  // Moves the menu to its first item to agree with the channel set above.
  gtk_option_menu_set_history(GTK_OPTION_MENU(cd->channel_menu), 0);
  color_tool_dialog_show(cd->shell);
  update(cd, GRAPH | DRAW);
}

void curves_free() {
  // The pixmap is not a child widget, so destroying the window would not release it. Clearing the
  // pointer makes update skip the graph from then on.
  if (dialog && dialog->graph_pixmap) {
    g_object_unref(dialog->graph_pixmap);
    dialog->graph_pixmap = nullptr;
  }
  color_tool_dialog_free(&common);
}

CurvesDialog* curves_dialog() { return dialog; }
int curves_graph_cursor() { return graph_cursor; }
