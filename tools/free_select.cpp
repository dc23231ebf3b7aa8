#include "tools/free_select.h"

#include "base/errors.h"
#include "base/intl.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "tools/draw_core.h"
#include "tools/edit_selection.h"
#include "tools/rect_select.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

namespace {

struct FreeSelect {
  DrawCore* core;
  int op;
  int num_pts;
};

constexpr int kPointsStep = 1024;

SelectionOptions* free_options = nullptr;
// The lasso's points on the screen; the storage is kept from one drag to
// the next.
GdkPoint* points = nullptr;
int max_points = 0;

void free_select_options_reset() { selection_options_reset(free_options); }

void add_point(FreeSelect* fs, int x, int y) {
  if (fs->num_pts >= max_points) {
    int n = max_points + kPointsStep;
    auto* grown = g_try_renew(GdkPoint, points, n);
    if (!grown) kesp_fatal_error("%s", _("Unable to reallocate points array in free_select."));
    points = grown;
    max_points = n;
  }
  points[fs->num_pts] = {x, y};
}

void free_select_button_press(Tool* tool, GdkEventButton* event, QDisplay* d) {
  auto* fs = static_cast<FreeSelect*>(tool->private_);
  gdk_pointer_grab(d->canvas->window, FALSE,
                   GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                GDK_BUTTON_RELEASE_MASK),
                   nullptr, nullptr, event->time);
  tool->state = ACTIVE;
  tool->display = d;
  if (fs->op == SELECTION_MOVE_MASK || fs->op == SELECTION_MOVE) {
    edit_select_start(tool, d, event,
                      fs->op == SELECTION_MOVE_MASK ? EDIT_MOVE_MASK : EDIT_FLOAT_AND_MOVE);
    return;
  }
  fs->num_pts = 0;
  add_point(fs, int(event->x), int(event->y));
  fs->num_pts = 1;
  draw_core_start(fs->core, d->canvas->window, tool);
}

void free_select_motion(Tool* tool, GdkEventMotion* event, QDisplay* d) {
  if (tool->state != ACTIVE) return;
  auto* fs = static_cast<FreeSelect*>(tool->private_);
  int x = int(event->x), y = int(event->y);
  if (event->is_hint && d->canvas->window) gdk_window_get_pointer(d->canvas->window, &x, &y, nullptr);
  add_point(fs, x, y);
  const GdkPoint& prev = points[fs->num_pts - 1];
  gdk_draw_line(fs->core->win, fs->core->gc, prev.x, prev.y, x, y);
  fs->num_pts++;
}

void free_select_button_release(Tool* tool, GdkEventButton* event, QDisplay* d) {
  auto* fs = static_cast<FreeSelect*>(tool->private_);
  gdk_pointer_ungrab(event->time);
  gdk_flush();
  draw_core_stop(fs->core, tool);
  tool->state = INACTIVE;
  if (event->state & GDK_BUTTON3_MASK) return;
  double* pts = g_new(double, 2 * size_t(MAX(fs->num_pts, 1)));
  for (int i = 0; i < fs->num_pts; i++)
    qdisplay_untransform_coords_f(d, points[i].x, points[i].y, &pts[2 * i], &pts[2 * i + 1],
                                  FALSE);
  free_select(d->image, fs->num_pts, pts, fs->op, free_options->antialias, free_options->feather,
              free_options->feather_radius);
  g_free(pts);
  qdisplays_flush();
}

void free_select_control(Tool* tool, int action, QDisplay*) {
  auto* fs = static_cast<FreeSelect*>(tool->private_);
  switch (action) {
    case TOOL_PAUSE: draw_core_pause(fs->core, tool); break;
    case TOOL_RESUME: draw_core_resume(fs->core, tool); break;
    case TOOL_HALT: draw_core_stop(fs->core, tool); break;
    default: break;
  }
}

// The lines between consecutive points; the closing line is not drawn.
void free_select_draw(Tool* tool) {
  auto* fs = static_cast<FreeSelect*>(tool->private_);
  if (fs->num_pts > 1) gdk_draw_lines(fs->core->win, fs->core->gc, points, fs->num_pts);
}

}  // namespace

Tool* tools_new_free_select() {
  if (!free_options)
    free_options = selection_options_new(FREE_SELECT, free_select_options_reset);
  tools_register(FREE_SELECT, &free_options->tool_options);
  auto* fs = g_new0(FreeSelect, 1);
  fs->core = draw_core_new(free_select_draw);
  fs->op = REPLACE;
  auto* tool = g_new0(Tool, 1);
  tool->type = FREE_SELECT;
  tool->state = INACTIVE;
  tool->scroll_lock = TRUE;
  tool->auto_snap_to = TRUE;
  tool->preserve = TRUE;
  tool->private_ = fs;
  tool->button_press_func = free_select_button_press;
  tool->button_release_func = free_select_button_release;
  tool->motion_func = free_select_motion;
  tool->arrow_keys_func = tools_standard_arrow_keys;
  tool->modifier_key_func = tools_standard_modifier_key;
  tool->cursor_update_func = rect_select_cursor_update;
  tool->control_func = free_select_control;
  return tool;
}

void tools_free_free_select(Tool* tool) {
  auto* fs = static_cast<FreeSelect*>(tool->private_);
  if (!fs) return;
  draw_core_stop(fs->core, tool);
  draw_core_free(fs->core);
  g_free(fs);
  tool->private_ = nullptr;
}
