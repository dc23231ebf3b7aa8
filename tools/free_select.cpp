/*
 * Collects the pointer's path in screen coordinates during a drag and turns it into an image
 * selection at the release. The press stores the first point and starts the draw core, each motion
 * appends a point and draws its line, and the release converts the points and passes them to
 * free_select. The point storage is shared and outlives each drag, while the count belongs to the
 * tool's record.
 */
#include "tools/free_select.h"

#include "base/errors.h"
#include "base/intl.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "tools/draw_core.h"
#include "tools/selection_tool.h"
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

// Stores at index num_pts but leaves the count to the caller. Room grows by 1024 points: the first
// call allocates 1024, and index 1024 makes it 2048.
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
  // TRUE means that the press has been dealt with and no lasso begins.
  if (selection_tool_press(tool, event, d)) return;
  fs->num_pts = 0;
  add_point(fs, int(event->x), int(event->y));
  fs->num_pts = 1;
  draw_core_start(fs->core, d->canvas->window, tool);
}

void free_select_motion(Tool* tool, GdkEventMotion* event, QDisplay* d) {
  if (tool->state != ACTIVE) return;
  auto* fs = static_cast<FreeSelect*>(tool->private_);
  int x, y;
  tools_motion_pointer(event, d, &x, &y);
  add_point(fs, x, y);
  // Taken after add_point, which may move the storage. The count is still the old one, so with one
  // point stored this is points[0] and the new point is points[1].
  const GdkPoint& prev = points[fs->num_pts - 1];
  gdk_draw_line(fs->core->win, fs->core->gc, prev.x, prev.y, x, y);
  fs->num_pts++;
}

void free_select_button_release(Tool* tool, GdkEventButton* event, QDisplay* d) {
  auto* fs = static_cast<FreeSelect*>(tool->private_);
  if (!selection_tool_release(tool, event)) return;
  // Two doubles per point, x then y. MAX keeps the size above zero, for which g_new would return
  // null.
  double* pts = g_new(double, 2 * size_t(MAX(fs->num_pts, 1)));
  for (int i = 0; i < fs->num_pts; i++)
    qdisplay_untransform_coords_f(d, points[i].x, points[i].y, &pts[2 * i], &pts[2 * i + 1],
                                  FALSE);
  free_select(d->image, fs->num_pts, pts, fs->op, free_options->antialias, free_options->feather,
              free_options->feather_radius);
  g_free(pts);
  qdisplays_flush();
}

// The lines between consecutive points; the closing line is not drawn.
void free_select_draw(Tool* tool) {
  auto* fs = static_cast<FreeSelect*>(tool->private_);
  // A single point has no line yet; from two points on, this draws the same lines that the motion
  // handler added one by one.
  if (fs->num_pts > 1) gdk_draw_lines(fs->core->win, fs->core->gc, points, fs->num_pts);
}

}  // namespace

Tool* tools_new_free_select() {
  selection_tool_options(&free_options, FREE_SELECT, free_select_options_reset);
  return selection_tool_new(FREE_SELECT, g_new0(FreeSelect, 1), free_select_draw, TRUE,
                            free_select_button_press, free_select_button_release,
                            free_select_motion);
}

void tools_free_free_select(Tool* tool) { selection_tool_free(tool); }
