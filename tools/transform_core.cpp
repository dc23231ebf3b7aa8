/*
 * Runs a transform from the first click on a layer to the pasted result. A press fixes the
 * bounding box, the concrete tool's trans_func turns user input into trans_info and a matrix, and
 * transform_core_draw shows the transformed frame on the canvas. A commit cuts the pixels, has
 * them resampled and pastes them as one undo group. The dialog, its two buttons and the saved
 * start values are shared by the transform tools, so callbacks look up the active tool when they
 * run. Box, grid and matrix depend on each other in that order, and the frame is paused while they
 * change. The committing flag shuts out events that arrive during a commit.
 */
#include "tools/transform_core.h"

#include <string.h>

#include "base/intl.h"
#include "base/kespunit.h"
#include "base/settings.h"
#include "display/cursor_util.h"
#include "display/display_handle.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/image_mask.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "model/undo_types.h"
#include "pdb/pdb_ports.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "tools/tools.h"
#include "tools/tools_ports.h"
#include "tools/transform_tool.h"
#include "widgets/info_dialog.h"
#include "widgets/size_entry.h"
#include "widgets/kesp_ui.h"

// Null while there is no dialog, so uses here test it first. transform_core_free destroys it
// together with whatever points into it.
InfoDialog* transform_info = nullptr;
// The values that Reset, a cancelled drag and the undo record go back to. A press copies them from
// trans_info, which therefore must hold at least 8 doubles.
double old_trans_info[8];

namespace {

// Guards the two pointers below: they are valid while this is TRUE, and transform_core_free clears
// all three along with the dialog that holds the widgets.
gboolean buttons_added = FALSE;
GtkWidget* commit_button = nullptr;
GtkWidget* reset_button = nullptr;

TransformCore* core_of(Tool* tool) { return static_cast<TransformCore*>(tool->private_); }

// Recognises the tool by its press handler, so a new tool type built with transform_core_new needs
// no entry here. private_ is null once transform_core_free has run.
bool is_transform_tool(Tool* tool) {
  return tool && tool->button_press_func == transform_core_button_press && tool->private_;
}

// Drawing callback for non-interactive tools: the shared code can pause, resume and stop their
// draw core without asking which kind of tool it has.
void draw_nothing(Tool*) {}

// The counts go to zero with the arrays, so loops over ngx + ngy run zero times when there is no
// grid.
void free_grid(TransformCore* tc) {
  g_free(tc->grid_coords);
  g_free(tc->tgrid_coords);
  tc->grid_coords = tc->tgrid_coords = nullptr;
  tc->ngx = tc->ngy = 0;
}

// TRUE when the image point lies in the layer and, with a selection, on a
// selected pixel.
bool on_layer(KespImage* image, KespLayer* layer, int x, int y) {
  if (!layer) return false;
  KespDrawable* d = KESP_DRAWABLE(layer);
  // The right and bottom edges are exclusive: a layer at offset 10 with width 5 covers x 10 to 14.
  if (x < d->offset_x || x >= d->offset_x + d->width || y < d->offset_y ||
      y >= d->offset_y + d->height)
    return false;
  if (!qimage_mask_is_empty(image) && channel_value(kesp_image_get_mask(image), x, y) == 0)
    return false;
  return true;
}

// Pointer events go to the canvas until transform_core_button_release ungrabs. Motion arrives as
// hints, which is why transform_core_motion asks for the pointer position instead of reading it
// from the event.
void grab(QDisplay* d, guint32 time) {
  gdk_pointer_grab(d->canvas->window, FALSE,
                   GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                GDK_BUTTON_RELEASE_MASK),
                   nullptr, nullptr, time);
}

const char* commit_label(int type) {
  switch (type) {
    case ROTATE: return _("Rotate");
    case SCALE: return _("Scale");
    case SHEAR: return _("Shear");
    default: return _("Transform");
  }
}

// The button outlives single transforms, so the tool and its display are looked up at the click. A
// reset tool has no display, and a click delivered while a commit handles events is dropped.
void commit_clicked(GtkWidget*, gpointer) {
  Tool* tool = active_tool;
  if (!is_transform_tool(tool) || !tool->display || core_of(tool)->committing) return;
  transform_core_doit(tool, tool->display);
}

void reset_clicked(GtkWidget*, gpointer) {
  Tool* tool = active_tool;
  if (!is_transform_tool(tool) || !tool->display || core_of(tool)->committing) return;
  TransformCore* tc = core_of(tool);
  // transform_core_draw reads the corners that the recalculation rewrites, so the frame is paused
  // around the change.
  draw_core_pause(tc->core, tool);
  memcpy(tc->trans_info, old_trans_info, sizeof old_trans_info);
  transform_core_recalc(tool, tool->display);
  draw_core_resume(tc->core, tool);
}

// Does nothing before the dialog exists, so it is called after TRANSFORM_INIT, where a tool can
// have created it. Later calls find the buttons in place.
void add_action_buttons(int type) {
  if (!transform_info || buttons_added) return;
  ActionAreaButton buttons[] = {{commit_label(type), commit_clicked, nullptr, nullptr},
                                {N_("Reset"), reset_clicked, nullptr, nullptr}};
  action_area_build(GTK_DIALOG(transform_info->shell), buttons, 2, 0);
  // The button array is local; the widgets it received are copied out before it goes away.
  commit_button = buttons[0].widget;
  reset_button = buttons[1].widget;
  buttons_added = TRUE;
}

// The locked paths as the frame shows them.
void preview_paths(TransformCore* tc, KespImage* image) {
  tools_ports().transform.paths_transform_current_path(image, tc->transform, TRUE);
}

// Redraws the margins between the canvas edge and a smaller image.
void expose_borders(QDisplay* d) {
  // With both offsets zero there is no margin to repair. Otherwise four strips are exposed: top,
  // bottom, left and right. For a 400 × 300 canvas with offsets 50 and 20 and a 300 × 260 image,
  // the bottom strip starts at 280 and is 300 - 20 - 260 = 20 high.
  if (!d->disp_xoffset && !d->disp_yoffset) return;
  int sw = qdisplay_scaled_width(d), sh = qdisplay_scaled_height(d);
  qdisplay_expose_clamped(d, 0, 0, d->disp_width, d->disp_yoffset);
  qdisplay_expose_clamped(d, 0, d->disp_yoffset + sh, d->disp_width,
                          d->disp_height - d->disp_yoffset - sh);
  qdisplay_expose_clamped(d, 0, 0, d->disp_xoffset, d->disp_height);
  qdisplay_expose_clamped(d, d->disp_xoffset + sw, 0, d->disp_width - d->disp_xoffset - sw,
                          d->disp_height);
}

}  // namespace

GtkWidget* transform_core_commit_button() { return buttons_added ? commit_button : nullptr; }
GtkWidget* transform_core_reset_button() { return buttons_added ? reset_button : nullptr; }

// Leaves trans_func unset: the caller must fill it in before the first press, which calls it
// without a test. A non-interactive tool shows no frame and has no handles to drag.
Tool* transform_core_new(int type, gboolean interactive) {
  auto* tc = g_new0(TransformCore, 1);
  tc->interactive = interactive;
  tc->core = draw_core_new(interactive ? transform_core_draw : draw_nothing);
  tc->function = TRANSFORM_CREATING;
  // g_new0 leaves a matrix of zeros, which is singular; the identity is a usable start.
  matrix3_identity(tc->transform);
  auto* tool = g_new0(Tool, 1);
  tool->type = type;
  tool->state = INACTIVE;
  tool->scroll_lock = TRUE;
  tool->auto_snap_to = TRUE;
  tool->private_ = tc;
  tool->preserve = FALSE;
  tool->button_press_func = transform_core_button_press;
  tool->button_release_func = transform_core_button_release;
  tool->motion_func = transform_core_motion;
  tool->arrow_keys_func = tools_standard_arrow_keys;
  tool->modifier_key_func = tools_standard_modifier_key;
  tool->cursor_update_func = transform_core_cursor_update;
  tool->control_func = transform_core_control;
  return tool;
}

// Drawing stops before the draw core is freed. Clearing private_ makes is_transform_tool reject
// the tool and a second call return at once; the Tool itself stays with the caller.
void transform_core_free(Tool* tool) {
  TransformCore* tc = core_of(tool);
  if (!tc) return;
  if (tool->state == ACTIVE) draw_core_stop(tc->core, tool);
  draw_core_free(tc->core);
  if (tc->cut_tiles) tile_manager_destroy(tc->cut_tiles);
  if (transform_info) {
    info_dialog_free(transform_info);
    transform_info = nullptr;
    buttons_added = FALSE;
    commit_button = reset_button = nullptr;
  }
  free_grid(tc);
  g_free(tc);
  tool->private_ = nullptr;
}

// Handles two kinds of press. With a transform open in this display, an interactive tool picks a
// handle and starts a drag. Otherwise the press opens a transform on the active layer, and an
// interactive tool then calls this function again so that the same click also picks a handle.
void transform_core_button_press(Tool* tool, GdkEventButton* event, QDisplay* display) {
  TransformCore* tc = core_of(tool);
  if (tc->committing) return;
  KespImage* image = display->image;
  tc->bpressed = TRUE;
  KespDrawable* drawable = kesp_image_active_drawable(image);
  // True for the nested call that follows the setup, when TRANSFORM_INIT has run but no handle is
  // chosen yet. Later drags have a handle in function and leave the saved values alone, so an
  // interactive tool goes back to the start of the transform, not to the previous drag.
  if (tc->function == TRANSFORM_CREATING && tool->state == ACTIVE)
    memcpy(old_trans_info, tc->trans_info, sizeof old_trans_info);

  if (tool->display == display && tc->interactive) {
    draw_core_start(tc->core, display->canvas->window, tool);
    const int x = int(event->x), y = int(event->y);
    // transform_core_draw stores these corners in window pixels, the same space as the event, so
    // distances need no conversion.
    const int sx[4] = {tc->sx1, tc->sx2, tc->sx3, tc->sx4};
    const int sy[4] = {tc->sy1, tc->sy2, tc->sy3, tc->sy4};
    double best = 0;
    // The nearest corner wins however far away the press is, and a tie keeps the lower number.
    // With corners at (10,10) and (50,10), a press at (12,10) gives squared distances 4 and 1444
    // and takes the first. The addition relies on the four handle constants being consecutive.
    for (int i = 0; i < 4; i++) {
      double dist = double(x - sx[i]) * (x - sx[i]) + double(y - sy[i]) * (y - sy[i]);
      if (i == 0 || dist < best) {
        best = dist;
        tc->function = TRANSFORM_HANDLE_1 + i;
      }
    }
    // The centre takes precedence over the corners within 10 pixels (squared distance 100), even
    // when a corner is nearer.
    if (tool->type == ROTATE) {
      double dist = double(x - tc->scx) * (x - tc->scx) + double(y - tc->scy) * (y - tc->scy);
      if (dist <= 100) tc->function = TRANSFORM_HANDLE_CENTER;
    }
    qdisplay_untransform_coords(display, x, y, &tc->startx, &tc->starty, TRUE, FALSE);
    // The last position starts at the press, so the first motion measures its step from there.
    tc->lastx = tc->startx;
    tc->lasty = tc->starty;
    grab(display, event->time);
    tool->state = ACTIVE;
    return;
  }

  int x, y;
  qdisplay_untransform_coords(display, int(event->x), int(event->y), &x, &y, FALSE, FALSE);
  KespLayer* layer = kesp_image_get_active_layer(image);
  // A press off the layer or the selection opens nothing and leaves a transform in another display
  // as it is.
  if (!on_layer(image, layer, x, y)) return;
  if (layer_get_mask(layer)) {
    g_message("%s", _("Transformations do not work on\nlayers that contain layer masks."));
    tool->state = INACTIVE;
    return;
  }
  // A tool serves one display at a time, so a transform still open elsewhere is dropped before the
  // new display is recorded.
  if (tool->state == ACTIVE) transform_core_reset(tool, display);
  tool->display = display;
  tool->drawable = drawable;
  tool->state = ACTIVE;
  // Interactive tools grab in the nested call below; a tool without handles does not get there.
  if (!tc->interactive) grab(display, event->time);
  // The box must be known before TRANSFORM_INIT, which may derive its start values from it.
  transform_core_bounds(tool, display);
  if (transform_tool_show_grid()) transform_core_setup_grid(tool);
  tc->trans_func(tool, display, TRANSFORM_INIT);
  add_action_buttons(tool->type);
  transform_core_recalc(tool, display);
  // Recursion ends after one level: display now matches, so the nested call takes the handle
  // branch and returns.
  if (tc->interactive) transform_core_button_press(tool, event, display);
}

void transform_core_motion(Tool* tool, GdkEventMotion* event, QDisplay* display) {
  TransformCore* tc = core_of(tool);
  // A drag needs a held button and a chosen handle. Non-interactive tools ignore motion
  // altogether.
  if (tc->committing || !tc->bpressed || tc->function == TRANSFORM_CREATING || !tc->interactive)
    return;
  draw_core_pause(tc->core, tool);
  int x, y;
  tools_motion_pointer(event, display, &x, &y);
  qdisplay_untransform_coords(display, x, y, &tc->curx, &tc->cury, TRUE, FALSE);
  tc->state = event->state;
  tc->trans_func(tool, display, TRANSFORM_MOTION);
  // Updated after trans_func, which can thus take the step of this motion as curx - lastx and cury
  // - lasty.
  tc->lastx = tc->curx;
  tc->lasty = tc->cury;
  draw_core_resume(tc->core, tool);
}

// Ends a drag in one of three ways: Shift or a flip tool commits, button 3 held down restores the
// saved values, and anything else keeps the new shape open for more changes.
void transform_core_button_release(Tool* tool, GdkEventButton* event, QDisplay* display) {
  TransformCore* tc = core_of(tool);
  if (tc->committing) return;
  tc->bpressed = FALSE;
  // The press did not open a transform, so no pointer grab of this tool has to be released.
  if (tc->function == TRANSFORM_CREATING && tc->interactive) return;
  gdk_pointer_ungrab(event->time);
  gdk_flush();
  if (!(event->state & GDK_BUTTON3_MASK) &&
      ((event->state & GDK_SHIFT_MASK) || tool->type == FLIP)) {
    // The commit leaves a non-interactive tool inactive itself; a tool
    // change asked during it may have freed the tool by now.
    transform_core_doit(tool, display);
    return;
  }
  // Button 3 is tested before Shift above, so holding both cancels.
  if (event->state & GDK_BUTTON3_MASK) {
    draw_core_pause(tc->core, tool);
    memcpy(tc->trans_info, old_trans_info, sizeof old_trans_info);
    transform_core_recalc(tool, display);
    draw_core_resume(tc->core, tool);
  }
  preview_paths(tc, display->image);
  // Without handles nothing can be continued, so the next press starts afresh.
  if (!tc->interactive) tool->state = INACTIVE;
}

void transform_core_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* display) {
  int x, y;
  qdisplay_untransform_coords(display, int(event->x), int(event->y), &x, &y, FALSE, FALSE);
  int cursor = GDK_TOP_LEFT_ARROW;
  if (on_layer(display->image, kesp_image_get_active_layer(display->image), x, y)) {
    switch (tool->type) {
      case ROTATE: cursor = GDK_EXCHANGE; break;
      case SCALE: cursor = GDK_SIZING; break;
      case SHEAR: case PERSPECTIVE: cursor = GDK_TCROSS; break;
      default: break;
    }
  }
  qdisplay_install_tool_cursor(display, cursor);
}

void transform_core_control(Tool* tool, int action, QDisplay* display) {
  TransformCore* tc = core_of(tool);
  switch (action) {
    case TOOL_PAUSE: draw_core_pause(tc->core, tool); break;
    // The box and matrix are derived again before the frame returns, as the drawable may have
    // changed during the pause. If that fails, the dialog is hidden and the tool goes inactive
    // instead of showing an outdated frame.
    case TOOL_RESUME:
      if (transform_core_recalc(tool, display)) {
        draw_core_resume(tc->core, tool);
      } else {
        if (transform_info) info_dialog_popdown(transform_info);
        tool->state = INACTIVE;
      }
      break;
    case TOOL_HALT: transform_core_reset(tool, display); break;
    default: break;
  }
}

// Converts the transformed corners from image to window coordinates and keeps them in sx1 to sy4,
// where the next press looks for handles.
void transform_core_draw(Tool* tool) {
  TransformCore* tc = core_of(tool);
  QDisplay* d = tool->display;
  if (!d) return;
  GdkWindow* win = tc->core->win;
  GdkGC* gc = tc->core->gc;
  auto to_screen = [d](double x, double y, int* sx, int* sy) {
    double fx, fy;
    qdisplay_transform_coords_f(d, x, y, &fx, &fy, FALSE);
    *sx = int(fx);
    *sy = int(fy);
  };
  to_screen(tc->tx1, tc->ty1, &tc->sx1, &tc->sy1);
  to_screen(tc->tx2, tc->ty2, &tc->sx2, &tc->sy2);
  to_screen(tc->tx3, tc->ty3, &tc->sx3, &tc->sy3);
  to_screen(tc->tx4, tc->ty4, &tc->sx4, &tc->sy4);
  // Corners are numbered top-left, top-right, bottom-left, bottom-right, so the outline runs
  // 1-2-4-3 and not in numeric order.
  gdk_draw_line(win, gc, tc->sx1, tc->sy1, tc->sx2, tc->sy2);
  gdk_draw_line(win, gc, tc->sx2, tc->sy2, tc->sx4, tc->sy4);
  gdk_draw_line(win, gc, tc->sx3, tc->sy3, tc->sx4, tc->sy4);
  gdk_draw_line(win, gc, tc->sx3, tc->sy3, tc->sx1, tc->sy1);
  // A perspective matrix with a negative diagonal entry gets the outline and handles but no grid
  // lines.
  if (tc->grid_coords && tc->tgrid_coords &&
      !(tool->type == PERSPECTIVE && (tc->transform[0][0] < 0 || tc->transform[1][1] < 0))) {
    for (int i = 0; i < tc->ngx + tc->ngy; i++) {
      // Each grid line takes four doubles: x and y of its start, then x and y of its end.
      const double* g = tc->tgrid_coords + 4 * i;
      int ax, ay, bx, by;
      to_screen(g[0], g[1], &ax, &ay);
      to_screen(g[2], g[3], &bx, &by);
      gdk_draw_line(win, gc, ax, ay, bx, by);
    }
  }
  const int sx[4] = {tc->sx1, tc->sx2, tc->sx3, tc->sx4};
  const int sy[4] = {tc->sy1, tc->sy2, tc->sy3, tc->sy4};
  // Handles are centred on their corners: one at x = 100 spans 95 to 105.
  for (int i = 0; i < 4; i++) gdk_draw_rectangle(win, gc, FALSE, sx[i] - 5, sy[i] - 5, 10, 10);
  if (tool->type == ROTATE) {
    to_screen(tc->tcx, tc->tcy, &tc->scx, &tc->scy);
    // GDK counts angles in 1/64 degree, so 23040 is 360 × 64, a full circle.
    gdk_draw_arc(win, gc, TRUE, tc->scx - 5, tc->scy - 5, 10, 10, 0, 23040);
  }
  if (transform_tool_showpath()) {
    Matrix3 m;
    // A corrective matrix maps destination to source; paths move from source to destination and
    // need its inverse.
    if (transform_tool_direction() == TRANSFORM_CORRECTIVE) {
      matrix3_identity(m);
      matrix3_invert(tc->transform, m);
    } else {
      matrix3_duplicate(tc->transform, m);
    }
    tools_ports().transform.paths_draw_current(d, tc->core, m);
  }
}

// Sets the box in image coordinates, its centre and the grid. FALSE means there was no drawable,
// and the old box is kept.
gboolean transform_core_bounds(Tool* tool, QDisplay* display) {
  TransformCore* tc = core_of(tool);
  if (!tc->cut_tiles) {
    KespDrawable* d =
        display ? kesp_image_active_drawable(display->image) : tool->drawable;
    if (!d) return FALSE;
    // The mask bounds are relative to the drawable: bounds 5 to 25 in a layer at offset 30 become
    // 35 to 55, with the centre at 45.
    kesp_drawable_mask_bounds(d, &tc->x1, &tc->y1, &tc->x2, &tc->y2);
    int ox, oy;
    kesp_drawable_offsets(d, &ox, &oy);
    tc->x1 += ox;
    tc->y1 += oy;
    tc->x2 += ox;
    tc->y2 += oy;
  } else {
    // After a cut the box comes from the cut pixels, because the drawable and selection may no
    // longer describe the area being transformed.
    tc->x1 = tc->cut_tiles->x;
    tc->y1 = tc->cut_tiles->y;
    tc->x2 = tc->x1 + tc->cut_tiles->width;
    tc->y2 = tc->y1 + tc->cut_tiles->height;
  }
  tc->cx = (tc->x1 + tc->x2) / 2;
  tc->cy = (tc->y1 + tc->y2) / 2;
  transform_core_grid_recalc(tc);
  return TRUE;
}

// The box comes first because trans_func builds its matrix from it. FALSE means no drawable, or a
// null answer from the tool.
gboolean transform_core_recalc(Tool* tool, QDisplay* display) {
  TransformCore* tc = core_of(tool);
  if (!transform_core_bounds(tool, display)) return FALSE;
  return tc->trans_func(tool, display, TRANSFORM_RECALC) != nullptr;
}

// Takes box, centre and grid through the current matrix, so it must run after a change to any of
// them and before the next draw.
void transform_core_transform_bounding_box(Tool* tool) {
  TransformCore* tc = core_of(tool);
  matrix3_transform_point(tc->transform, tc->x1, tc->y1, &tc->tx1, &tc->ty1);
  matrix3_transform_point(tc->transform, tc->x2, tc->y1, &tc->tx2, &tc->ty2);
  matrix3_transform_point(tc->transform, tc->x1, tc->y2, &tc->tx3, &tc->ty3);
  matrix3_transform_point(tc->transform, tc->x2, tc->y2, &tc->tx4, &tc->ty4);
  if (tool->type == ROTATE) matrix3_transform_point(tc->transform, tc->cx, tc->cy, &tc->tcx, &tc->tcy);
  // Every line has two end points: 3 vertical and 2 horizontal lines make 10 points, or 20
  // doubles.
  if (tc->grid_coords && tc->tgrid_coords)
    for (int i = 0; i < 2 * (tc->ngx + tc->ngy); i++)
      matrix3_transform_point(tc->transform, tc->grid_coords[2 * i], tc->grid_coords[2 * i + 1],
                              &tc->tgrid_coords[2 * i], &tc->tgrid_coords[2 * i + 1]);
}

// The old grid goes in any case, since it belongs to the previous box. Building a new one needs
// the Tool, which is found through active_tool and must own this core.
void transform_core_grid_recalc(TransformCore* tc) {
  free_grid(tc);
  if (transform_tool_show_grid() && active_tool && active_tool->private_ == tc)
    transform_core_setup_grid(active_tool);
}

void transform_core_setup_grid(Tool* tool) {
  TransformCore* tc = core_of(tool);
  free_grid(tc);
  // The lower limit of 1 keeps the divisions below from dividing by zero.
  const int g = MAX(1, transform_tool_grid_size());
  // Counts inner lines; the outline already draws the edges. A width of 100 with grid size 32
  // gives 100 / 32 = 3 cells and so 2 lines, spread evenly at 33.3 and 66.7 rather than 32 apart.
  tc->ngx = (tc->x2 - tc->x1) / g;
  if (tc->ngx > 0) tc->ngx--;
  tc->ngy = (tc->y2 - tc->y1) / g;
  if (tc->ngy > 0) tc->ngy--;
  const int n = tc->ngx + tc->ngy;
  if (n <= 0) {
    tc->ngx = tc->ngy = 0;
    return;
  }
  tc->grid_coords = g_new(double, 4 * n);
  // Left unset here; transform_core_transform_bounding_box must fill it before the frame is drawn.
  tc->tgrid_coords = g_new(double, 4 * n);
  double* c = tc->grid_coords;
  for (int i = 1; i <= tc->ngx; i++, c += 4) {
    double x = tc->x1 + double(tc->x2 - tc->x1) * i / (tc->ngx + 1);
    c[0] = x;
    c[1] = tc->y1;
    c[2] = x;
    c[3] = tc->y2;
  }
  for (int i = 1; i <= tc->ngy; i++, c += 4) {
    double y = tc->y1 + double(tc->y2 - tc->y1) * i / (tc->ngy + 1);
    c[0] = tc->x1;
    c[1] = y;
    c[2] = tc->x2;
    c[3] = y;
  }
}

// Drops the transform without touching the image. The dialog is hidden but kept for the next
// transform.
void transform_core_reset(Tool* tool, QDisplay*) {
  TransformCore* tc = core_of(tool);
  if (tc->cut_tiles) {
    tile_manager_destroy(tc->cut_tiles);
    tc->cut_tiles = nullptr;
  }
  tc->function = TRANSFORM_CREATING;
  // Stopping precedes the clearing of tool->display, without which transform_core_draw returns at
  // once.
  draw_core_stop(tc->core, tool);
  if (transform_info) info_dialog_popdown(transform_info);
  tool->state = INACTIVE;
  tool->display = nullptr;
  tool->drawable = nullptr;
}

void transform_core_grid_density_changed() {
  Tool* tool = active_tool;
  // While no handle has been chosen there is no frame to update.
  if (!is_transform_tool(tool) || core_of(tool)->function == TRANSFORM_CREATING) return;
  TransformCore* tc = core_of(tool);
  draw_core_pause(tc->core, tool);
  transform_core_grid_recalc(tc);
  // The new grid has no transformed points yet; they are filled in before the resume draws them.
  transform_core_transform_bounding_box(tool);
  draw_core_resume(tc->core, tool);
}

// Call with pause set before the show-path option changes and with 0 afterwards:
// transform_core_draw reads the option, so both calls have to surround the change.
void transform_core_showpath_changed(int pause) {
  Tool* tool = active_tool;
  if (!is_transform_tool(tool) || core_of(tool)->function == TRANSFORM_CREATING) return;
  TransformCore* tc = core_of(tool);
  if (pause)
    draw_core_pause(tc->core, tool);
  else
    draw_core_resume(tc->core, tool);
}

TileManager* transform_core_cut(KespImage* image, KespDrawable* drawable, gboolean* new_layer) {
  // new_layer tells transform_core_paste where the result goes: selected pixels become a floating
  // layer, while a whole drawable gets its pixels replaced.
  if (!qimage_mask_is_empty(image)) {
    *new_layer = TRUE;
    return qimage_mask_extract(image, drawable, TRUE, TRUE);
  }
  *new_layer = FALSE;
  return qimage_mask_extract(image, drawable, FALSE, TRUE);
}

// Takes ownership of tiles in every case: they either become the layer's own pixels or are
// destroyed here, also on failure. The caller must not use them afterwards.
KespLayer* transform_core_paste(KespImage* image, KespDrawable* drawable, TileManager* tiles,
                                gboolean new_layer) {
  if (!tiles) return nullptr;
  if (new_layer) {
    KespLayer* layer;
    if (kesp_drawable_indexed(drawable) && tiles->bpp == 2) {
      // Indices stay indices: no colour conversion.
      layer = layer_new(nullptr, tiles->width, tiles->height, INDEXEDA_GIMAGE,
                        _("Transformation"), 255, 0);
      if (layer) {
        PixelRegion src, dst;
        pixel_region_init(&src, tiles, 0, 0, tiles->width, tiles->height, false);
        pixel_region_init(&dst, KESP_DRAWABLE(layer)->tiles, 0, 0, tiles->width, tiles->height,
                          true);
        copy_region(&src, &dst);
      }
    } else {
      layer = layer_from_tiles(image, drawable, tiles, _("Transformation"), 255, 0);
    }
    if (!layer) {
      tile_manager_destroy(tiles);
      return nullptr;
    }
    // The tile manager carries its image position, which the new layer takes over.
    KESP_DRAWABLE(layer)->offset_x = tiles->x;
    KESP_DRAWABLE(layer)->offset_y = tiles->y;
    undo_push_group_start(image, UNDO_GROUP_PASTE);
    floating_sel_attach(layer, drawable);
    undo_push_group_end(image);
    tile_manager_destroy(tiles);
    return layer;
  }
  // Only a layer can change its size and offset; tiles meant for another drawable are dropped.
  if (!KESP_IS_LAYER(drawable)) {
    tile_manager_destroy(tiles);
    return nullptr;
  }
  KespLayer* layer = KESP_LAYER(drawable);
  // The resampled pixels end in an alpha byte, so the layer needs an alpha channel before it takes
  // them.
  if (!layer_has_alpha(layer)) layer_add_alpha(layer);
  KespLayer* floating = kesp_image_floating_sel(image);
  // The floating selection is relaxed before the pixels beneath it are exchanged and made rigid
  // again on the new ones.
  if (floating) floating_sel_relax(floating, TRUE);
  // Updates the old area now and the new one after the exchange, since the two boxes can differ
  // and both need repainting.
  drawable_update(drawable, 0, 0, drawable->width, drawable->height);
  // Must come while the layer still has its old tiles, size and offsets, which the assignments
  // below overwrite.
  undo_push_layer_mod(image, layer);
  drawable->tiles = tiles;
  drawable->width = tiles->width;
  drawable->height = tiles->height;
  drawable->bytes = tiles->bpp;
  drawable->offset_x = tiles->x;
  drawable->offset_y = tiles->y;
  layer_invalidate_boundary(layer);
  if (floating) floating_sel_rigor(floating, TRUE);
  drawable_update(drawable, 0, 0, drawable->width, drawable->height);
  if (floating == layer) floating_sel_invalidate(floating);
  return layer;
}

namespace {

// What the options, the setting and the image decide for the resampler.
TransformResampleParams resample_params(KespImage* image, KespDrawable* drawable,
                                        gboolean interpolation) {
  TransformResampleParams p = {};
  p.drawable_type = kesp_drawable_type(drawable);
  kesp_image_get_background(image, drawable, p.background);
  p.interpolation = interpolation;
  p.cubic = cubic_interpolation;
  p.direction = transform_tool_direction();
  // Clipping is a tool option and counts only while a tool is active.
  p.clip = active_tool && transform_tool_clip();
  return p;
}

}  // namespace

// Returns new tiles owned by the caller, or null on missing arguments or a refused transform.
TileManager* transform_core_do(KespImage* image, KespDrawable* drawable, TileManager* tiles,
                               gboolean interpolation, const Matrix3 matrix,
                               TransformProgressFunc progress, void* progress_data) {
  if (!image || !drawable || !tiles) return nullptr;
  TransformResampleParams p = resample_params(image, drawable, interpolation);
  p.progress = progress;
  p.progress_data = progress_data;
  Matrix3 forward;
  // forward is filled by the resampler with the source-to-destination matrix, so the paths move
  // the right way in either direction mode.
  TileManager* out = transform_resample(tiles, matrix, &p, forward);
  // Locked paths follow only a transform that happened.
  if (out) tools_ports().transform.paths_transform_current_path(image, forward, FALSE);
  return out;
}

namespace {

// Adapts the resampler's callback to the progress port; the data pointer is the progress handle
// itself.
void progress_step(int first, int end, int current, void* progress) {
  pdb_ports().progress.update_and_flush(first, end, current, progress);
}

}  // namespace

TileManager* transform_core_do_with_progress(KespImage* image, KespDrawable* drawable,
                                             QDisplay* display, const char* message,
                                             TileManager* tiles, gboolean interpolation,
                                             const Matrix3 matrix) {
  // Without a display there is no progress handle, and the resampler then gets no callback at all.
  void* progress =
      display ? pdb_ports().progress.start(display, message, FALSE, nullptr, nullptr) : nullptr;
  TileManager* out = transform_core_do(image, drawable, tiles, interpolation, matrix,
                                       progress ? progress_step : nullptr, progress);
  if (progress) pdb_ports().progress.end(progress);
  return out;
}

// Builds the x spin button on its own and joins it to the size entry made for y, so both share one
// unit.
GtkWidget* transform_core_add_size_pair(InfoDialog* dialog, const char* x_title,
                                        const char* y_title, double* values, int unit,
                                        GCallback callback, gpointer data, GtkWidget** forget) {
  GtkWidget* xspin = info_dialog_add_spinbutton(dialog, x_title, nullptr, -65536, 65536, 1, 10, 0,
                                                1, 2, nullptr, nullptr);
  GtkWidget* entry = info_dialog_add_sizeentry(dialog, y_title, values, 1, unit, "%a", TRUE, TRUE,
                                               FALSE, KESP_SIZE_ENTRY_UPDATE_SIZE, callback, data);
  kesp_size_entry_add_field(KESP_SIZE_ENTRY(entry), GTK_SPIN_BUTTON(xspin), nullptr);
  // Clears the caller's pointer when the dialog is destroyed; forget must therefore outlive the
  // dialog.
  if (forget)
    g_signal_connect(dialog->shell, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                       *static_cast<GtkWidget**>(p) = nullptr;
                     }),
                     forget);
  return entry;
}

// callback and data must be the pair used to connect the signal, as GTK finds the handler by both.
// Blocking it keeps these settings from being taken for user input.
void transform_core_size_pair_set(GtkWidget* entry, GCallback callback, gpointer data,
                                  KespImage* image, const SizePairSetting& s) {
  KespSizeEntry* gse = KESP_SIZE_ENTRY(entry);
  g_signal_handlers_block_by_func(gse, (gpointer)callback, data);
  kesp_size_entry_set_unit(gse, s.unit);
  // Field 0 is horizontal and field 1 vertical, each with its own resolution.
  kesp_size_entry_set_resolution(gse, 0, image->xresolution, FALSE);
  kesp_size_entry_set_resolution(gse, 1, image->yresolution, FALSE);
  for (int f = 0; f < 2; f++) {
    kesp_size_entry_set_refval_boundaries(gse, f, s.lower[f], s.upper[f]);
    kesp_size_entry_set_size(gse, f, s.size_lo[f], s.size_hi[f]);
    kesp_size_entry_set_refval(gse, f, s.refval[f]);
  }
  g_signal_handlers_unblock_by_func(gse, (gpointer)callback, data);
}

// The image's unit applies only in a display that is not dot for dot; otherwise sizes are in
// pixels.
int transform_core_dialog_unit(QDisplay* display) {
  return display && !display->dot_for_dot ? display->image->unit : UNIT_PIXEL;
}

// Tells a dialog callback whether an edited value may be applied: not for a tool that has been
// replaced, is inactive or is in the middle of a commit.
gboolean transform_core_takes_values(Tool* tool) {
  return tool && tool == active_tool && tool->state == ACTIVE && tool->display &&
         is_transform_tool(tool) && !core_of(tool)->committing;
}

// Commits the transform in a fixed order: check, cut, resample through TRANSFORM_FINISH, paste,
// record for undo, reset. Returns before the committing flag is set leave the pixels untouched.
void transform_core_doit(Tool* tool, QDisplay* display) {
  TransformCore* tc = core_of(tool);
  if (tc->committing) return;
  KespImage* image = display->image;
  KespDrawable* drawable = kesp_image_active_drawable(image);
  if (!drawable) return;
  // A channel without a selection would not change: leave it and its
  // image's paths as they are.
  if (qimage_mask_is_empty(image) && !KESP_IS_LAYER(drawable)) {
    transform_core_reset(tool, display);
    return;
  }
  // A transform the resampler would refuse is refused before anything is
  // cut: the shape stays for the user to change. The box is the one the
  // last recalculation derived, which is what the cut will take.
  const TransformResampleParams check = resample_params(image, drawable, FALSE);
  // Counts the alpha byte the cut pixels carry: 2 for gray or indexed, 4 for RGB. It matters for
  // the size limit: a 40000 × 40000 result is 6.4 GB in RGB and refused, but 3.2 GB in gray and
  // below the limit of 2^32 bytes.
  const int bpp = kesp_drawable_indexed(drawable) || kesp_drawable_gray(drawable) ? 2 : 4;
  if (!transform_resample_check(tc->x1, tc->y1, tc->x2, tc->y2, bpp, tc->transform, &check))
    return;
  // Set before anything can deliver events; press, motion, release and dialog handlers return
  // while it is TRUE.
  tc->committing = TRUE;
  tools_defer_begin();
  // Both stay alive through the progress's events, whatever closes meanwhile;
  // the window may close.
  auto image_hold = KespRef<KespImage>::ref(image);
  auto drawable_hold = KespRef<KespDrawable>::ref(drawable);
  const DisplayHandle window(display);

  kesp_add_busy_cursors();
  draw_core_pause(tc->core, tool);
  tool->preserve = TRUE;
  undo_push_group_start(image, UNDO_GROUP_TRANSFORM);
  gboolean new_layer = FALSE;
  // Kept in the core, so the recalculations below take their box from the cut pixels.
  tc->cut_tiles = transform_core_cut(image, drawable, &new_layer);
  GSList* path_undo = tools_ports().transform.paths_transform_start_undo(image);

  auto* new_tiles = static_cast<TileManager*>(tc->trans_func(tool, display, TRANSFORM_FINISH));
  // The window may have closed during resampling. From here on display can be null, and trans_func
  // has to accept that.
  display = window.get();
  tc->trans_func(tool, display, TRANSFORM_INIT);
  transform_core_recalc(tool, display);

  if (new_tiles) {
    transform_core_paste(image, drawable, new_tiles, new_layer);
    auto* u = g_new0(TransformUndoData, 1);
    u->tool_ID = tool->id;
    memcpy(u->trans_info, old_trans_info, sizeof old_trans_info);
    // The cut pixels stay with the tool, and transform_core_reset destroys them below; the record
    // must not point to them.
    u->cut_tiles = nullptr;
    // The saved paths pass to the undo record; without a result they are freed in the other
    // branch.
    u->path_undo = path_undo;
    undo_push_transform(image, u);
    // Pasting a selection attaches a floating layer, so the active drawable is asked for again.
    tool->drawable = kesp_image_active_drawable(image);
  } else {
    model_ports().dialogs.paths_free_saved_locked(path_undo);
  }
  undo_push_group_end(image);
  tool->preserve = FALSE;
  if (display) expose_borders(display);
  kesp_remove_busy_cursors(nullptr);
  qdisplays_flush();
  transform_core_reset(tool, display);
  if (!tc->interactive) tool->state = INACTIVE;
  tc->committing = FALSE;
  drawable_hold.reset();
  image_hold.reset();
  // Comes last because a deferred tool change can free the tool here; neither tool nor tc may be
  // used afterwards.
  tools_defer_end();
}

// Hands out pointers into the live core, so the caller can read and change the values in place
// while the tool exists. FALSE leaves both outputs unset: the record belongs to a tool that is no
// longer active.
gboolean transform_core_undo_state(int tool_ID, double** trans_info, TileManager*** cut_tiles) {
  Tool* tool = active_tool;
  if (!is_transform_tool(tool) || tool->id != tool_ID) return FALSE;
  *trans_info = core_of(tool)->trans_info;
  *cut_tiles = &core_of(tool)->cut_tiles;
  return TRUE;
}

// The id test keeps a record made by an earlier tool from activating the present one.
void transform_core_undo_resume(int tool_ID) {
  Tool* tool = active_tool;
  if (!is_transform_tool(tool) || tool->id != tool_ID) return;
  tool->state = ACTIVE;
  draw_core_resume(core_of(tool)->core, tool);
}
