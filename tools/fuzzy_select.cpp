/*
 * Keeps a pending region and its screen outline up to date while the user drags, then hands the
 * region to fuzzy_select. The press computes the first region, and a motion recomputes it from the
 * same starting point when the threshold changes. fuzzy_select_calculate replaces fuzzy_mask and
 * returns the outline that fuzzy_select_draw shows. The release combines or discards the mask and
 * frees the outline; the outline and mask are shared, so one drag at a time can use them.
 */
#include "tools/fuzzy_select.h"

#include <stdlib.h>

#include "base/settings.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "model/channel.h"
#include "model/kesp_image.h"
#include "pixel/boundary.h"
#include "pixel/pixel_region.h"
#include "tools/draw_core.h"
#include "tools/selection_tool.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

namespace {

struct FuzzySelect {
  DrawCore* core;
  int op;
  int x, y;            // press, screen
  int last_x, last_y;  // last motion, screen
  int threshold;
  int start_threshold;  // the threshold at the press
};

SelectionOptions* fuzzy_options = nullptr;
// The pending region's outline on the screen, during a drag.
FuzzySegment* segs = nullptr;
int num_segs = 0;

void fuzzy_select_options_reset() { selection_options_reset(fuzzy_options); }

void free_segments() {
  g_free(segs);
  segs = nullptr;
  num_segs = 0;
}

// Lets ends lie one pixel outside the canvas. With limit 801, 40000 becomes 801 and -500 becomes
// -1.
gint16 clip16(int v, int limit) { return gint16(CLAMP(v, -1, MIN(limit, G_MAXINT16))); }

void fuzzy_select_button_press(Tool* tool, GdkEventButton* event, QDisplay* d) {
  auto* fs = static_cast<FuzzySelect*>(tool->private_);
  fs->x = fs->last_x = int(event->x);
  fs->y = fs->last_y = int(event->y);
  // Set before fuzzy_select_calculate, which reads the press position and threshold from the
  // record.
  fs->threshold = fs->start_threshold = CLAMP(default_threshold, 0, 255);
  if (selection_tool_press(tool, event, d)) return;
  free_segments();
  segs = fuzzy_select_calculate(tool, d, &num_segs);
  draw_core_start(fs->core, d->canvas->window, tool);
}

// The threshold follows the whole way from the press, not each event's
// share of it, so that slow drags change it as much as fast ones.
void fuzzy_select_motion(Tool* tool, GdkEventMotion* event, QDisplay* d) {
  if (tool->state != ACTIVE) return;
  auto* fs = static_cast<FuzzySelect*>(tool->private_);
  int x, y;
  tools_motion_pointer(event, d, &x, &y);
  int dx = x - fs->x, dy = y - fs->y;
  // The longer axis decides, with its sign, and two pixels make one step. From 15, a drag of (30,
  // -12) gives 30; a drag of (10, -40) gives -5, held at 0.
  int change = abs(dx) > abs(dy) ? dx : dy;
  int threshold = CLAMP(fs->start_threshold + change / 2, 0, 255);
  fs->last_x = x;
  fs->last_y = y;
  // Skips the costly region search for moves that leave the threshold unchanged.
  if (threshold == fs->threshold) return;
  fs->threshold = threshold;
  int n = 0;
  // Computed while the old outline is still shown. The pause must come before free_segments, since
  // the draw handler needs the old segments until then.
  FuzzySegment* fresh = fuzzy_select_calculate(tool, d, &n);
  draw_core_pause(fs->core, tool);
  free_segments();
  segs = fresh;
  num_segs = n;
  draw_core_resume(fs->core, tool);
}

void fuzzy_select_button_release(Tool* tool, GdkEventButton* event, QDisplay* d) {
  auto* fs = static_cast<FuzzySelect*>(tool->private_);
  if (selection_tool_release(tool, event)) {
    KespImage* image = d->image;
    // Must match the choice in fuzzy_select_calculate: a merged region is already in image
    // coordinates, so no drawable is passed and no offset is added.
    KespDrawable* drawable =
        fuzzy_options->sample_merged ? nullptr : kesp_image_active_drawable(image);
    fuzzy_select(image, drawable, fs->op, fuzzy_options->feather, fuzzy_options->feather_radius);
    qdisplays_flush();
    // The threshold reached becomes the start of the next drag.
    default_threshold = fs->threshold;
  } else if (fuzzy_mask) {
    // The release was not accepted, so the pending region is dropped without touching the
    // selection.
    channel_delete(fuzzy_mask);
    fuzzy_mask = nullptr;
  }
  free_segments();
}

void fuzzy_select_draw(Tool* tool) {
  auto* fs = static_cast<FuzzySelect*>(tool->private_);
  if (!num_segs) return;
  GdkSegment* screen = g_new(GdkSegment, num_segs);
  // Copied field by field because GdkSegment has wider members than FuzzySegment.
  for (int i = 0; i < num_segs; i++) screen[i] = {segs[i].x1, segs[i].y1, segs[i].x2, segs[i].y2};
  gdk_draw_segments(fs->core->win, fs->core->gc, screen, num_segs);
  g_free(screen);
}

}  // namespace

FuzzySegment* fuzzy_select_calculate(Tool* tool, QDisplay* d, int* n) {
  auto* fs = static_cast<FuzzySelect*>(tool->private_);
  KespImage* image = d->image;
  const gboolean merged = fuzzy_options->sample_merged;
  kesp_add_busy_cursors();
  int x, y;
  // For a merged sample the point is in image coordinates, otherwise in those of the active
  // drawable. The outline is converted back with the same flag.
  qdisplay_untransform_coords(d, fs->x, fs->y, &x, &y, FALSE, !merged);
  KespChannel* mask = fuzzy_select_find_region(image, kesp_image_active_drawable(image),
                                               fuzzy_options->antialias, fs->threshold, x, y,
                                               merged);
  if (fuzzy_mask) channel_delete(fuzzy_mask);
  fuzzy_mask = mask;

  KespDrawable* md = KESP_DRAWABLE(mask);
  PixelRegion pr;
  pixel_region_init(&pr, md->tiles, 0, 0, md->width, md->height, false);
  int count = 0;
  BoundarySegment* bs =
      find_mask_boundary(&pr, &count, BOUNDARY_INSIDE_RECT, 0, 0, md->width, md->height);
  // An empty region gives null and a count of 0, which the draw handler accepts.
  FuzzySegment* out = count ? g_new(FuzzySegment, count) : nullptr;
  // Ends far off the canvas would wrap in 16 bits at a deep zoom; held just
  // outside it they draw nothing visible, as they should.
  const int wlimit = MAX(d->disp_width, 0) + 1, hlimit = MAX(d->disp_height, 0) + 1;
  for (int i = 0; i < count; i++) {
    int x1, y1, x2, y2;
    qdisplay_transform_coords(d, bs[i].x1, bs[i].y1, &x1, &y1, !merged);
    qdisplay_transform_coords(d, bs[i].x2, bs[i].y2, &x2, &y2, !merged);
    out[i] = {clip16(x1, wlimit), clip16(y1, hlimit), clip16(x2, wlimit), clip16(y2, hlimit)};
  }
  g_free(bs);
  kesp_remove_busy_cursors(nullptr);
  *n = count;
  return out;
}

Tool* tools_new_fuzzy_select() {
  selection_tool_options(&fuzzy_options, FUZZY_SELECT, fuzzy_select_options_reset);
  return selection_tool_new(FUZZY_SELECT, g_new0(FuzzySelect, 1), fuzzy_select_draw, TRUE,
                            fuzzy_select_button_press, fuzzy_select_button_release,
                            fuzzy_select_motion);
}

void tools_free_fuzzy_select(Tool* tool) {
  // The outline does not belong to the tool's record, so it needs its own release.
  if (selection_tool_free(tool)) free_segments();
}
