/*
 * Moves the selection mask, the layers or the floating selection, by a pointer drag or by the
 * arrow keys. A drag's start saves the tool's handlers in the shared record edit_select and
 * installs its own, so motion, release and control events arrive here until end_drag puts the old
 * ones back. Each motion erases the outline, applies one step to the image and draws the outline
 * again. The steps of a drag share one undo group, closed after end_drag by a release or a halt.
 * Arrow keys leave the record alone: they fold queued presses into one step and apply it at once.
 */
#include "tools/edit_selection.h"

#include <gdk/gdkkeysyms.h>
#include <math.h>

#include <vector>

#include "base/intl.h"
#include "base/kespunit.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_events.h"
#include "display/qdisplay_guides.h"
#include "display/qdisplay_update.h"
#include "display/selection_outline.h"
#include "model/channel.h"
#include "model/floating_sel.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/kesp_set.h"
#include "model/layer.h"
#include "model/undo.h"
#include "tools/draw_core.h"
#include "tools/tools.h"

namespace {

// State of the single drag that can run at a time. A null tool means no drag; the other fields may
// then still hold values of the last one.
struct EditSelection {
  int start_x, start_y;  // pointer at the last applied step, active-drawable coordinates
  // Distance applied so far. It feeds the status text and the outline's offset, and a zero total
  // at release means a click.
  int total_dx, total_dy;
  // The pointer position that would put the bounds at their snapped place; its distance from the
  // start is the next step.
  int snapped_x, snapped_y;
  int bounds_x1, bounds_y1, bounds_x2, bounds_y2;  // active-drawable coordinates
  int mode;
  DrawCore* core;
  ButtonReleaseFunc saved_release_func;
  MotionFunc saved_motion_func;
  ToolCtlFunc saved_control_func;
  CursorUpdateFunc saved_cursor_func;
  gboolean saved_scroll_lock;
  gboolean saved_auto_snap_to;
  guint status_context;
  // Who the drag belongs to, so that any end can undo exactly what the
  // start did.
  Tool* tool;
  QDisplay* display;
  KespImage* image;
  // False when undo_push_group_start opened nothing, so that no end is pushed for it.
  gboolean group_open;
  gboolean outline_paused;
  gboolean status_pushed;
};

EditSelection edit_select = {};

// False also without an active layer, so after a true answer the active layer can be used without
// a null check.
gboolean floating_active(KespImage* image) {
  KespLayer* layer = kesp_image_get_active_layer(image);
  return layer && layer_is_floating_sel(layer);
}

GtkStatusbar* statusbar(QDisplay* d) {
  return d && d->statusbar ? GTK_STATUSBAR(d->statusbar) : nullptr;
}

void status_set(QDisplay* d, const char* text) {
  GtkStatusbar* bar = statusbar(d);
  if (!bar) return;
  // The drag's previous message is removed first, so at most one of its messages is on the bar and
  // a single pop at the end is enough.
  if (edit_select.status_pushed) gtk_statusbar_pop(bar, edit_select.status_context);
  gtk_statusbar_push(bar, edit_select.status_context, text);
  edit_select.status_pushed = TRUE;
}

void status_pop(QDisplay* d) {
  GtkStatusbar* bar = statusbar(d);
  if (bar && edit_select.status_pushed) gtk_statusbar_pop(bar, edit_select.status_context);
  edit_select.status_pushed = FALSE;
}

// Where the moved bounds would be for the pointer at the screen point,
// snapped to the guides, expressed as the pointer position that puts them
// there. In the mask mode the start follows every step, so the bounds are
// moved by what was already applied as well.
void edit_select_snap(QDisplay* d, int x, int y) {
  // Example in the mask mode: start 10, left bound 20, nothing applied. Pointer 13 puts the bound
  // at 23, and with no guide near, snapped_x is 23 + 10 - 20 = 13, a step of 3. Now start is 13
  // and the total 3. Pointer 15 gives dx = 2 + 3 = 5 and the bound 25; a guide at 24 makes it 24,
  // so snapped_x is 24 + 13 - 20 - 3 = 14, a step of 1.
  EditSelection& es = edit_select;
  int px, py;
  qdisplay_untransform_coords(d, x, y, &px, &py, FALSE, TRUE);
  int dx = px - es.start_x, dy = py - es.start_y;
  if (es.mode == EDIT_MOVE_MASK) {
    dx += es.total_dx;
    dy += es.total_dy;
  }
  int x1, y1, x2, y2;
  qdisplay_transform_coords(d, es.bounds_x1 + dx, es.bounds_y1 + dy, &x1, &y1, TRUE);
  qdisplay_transform_coords(d, es.bounds_x2 + dx, es.bounds_y2 + dy, &x2, &y2, TRUE);
  int tx, ty;
  qdisplay_snap_rectangle(d, x1, y1, x2, y2, &tx, &ty);
  int nx, ny;
  qdisplay_untransform_coords(d, tx, ty, &nx, &ny, FALSE, TRUE);
  es.snapped_x = nx + es.start_x - es.bounds_x1;
  es.snapped_y = ny + es.start_y - es.bounds_y1;
  if (es.mode == EDIT_MOVE_MASK) {
    es.snapped_x -= es.total_dx;
    es.snapped_y -= es.total_dy;
  }
}

// The active layer and every linked layer, with the floating selection
// relaxed around the move when there is one.
void translate_layers(KespImage* image, int dx, int dy) {
  KespLayer* fs = kesp_image_floating_sel(image);
  if (fs) floating_sel_relax(fs, TRUE);
  KespLayer* active = kesp_image_get_active_layer(image);
  for (GSList* l = image->layers; l; l = l->next) {
    auto* layer = static_cast<KespLayer*>(l->data);
    // One test for both conditions, so an active layer that is also linked moves once, not twice.
    if (layer == active || layer_get_linked(layer)) layer_translate(layer, dx, dy);
  }
  if (fs) floating_sel_rigor(fs, TRUE);
}

// The active layer must be the floating selection; it is used here without a check.
void translate_floating(KespImage* image, int dx, int dy) {
  KespLayer* layer = kesp_image_get_active_layer(image);
  floating_sel_relax(layer, TRUE);
  layer_translate(layer, dx, dy);
  floating_sel_rigor(layer, TRUE);
}

// Undoes what the start did to the tool, the display and the image; the
// outline is erased first when it is still on screen.
void end_drag(gboolean erase) {
  EditSelection& es = edit_select;
  Tool* tool = es.tool;
  QDisplay* d = es.display;
  if (es.outline_paused && d->select) selection_outline_resume(d->select);
  es.outline_paused = FALSE;
  status_pop(d);
  if (es.core) {
    // The core must still be in the record while it stops, because edit_select_draw returns at
    // once when es.core is null and the outline would stay on screen.
    if (erase) draw_core_stop(es.core, tool);
    draw_core_free(es.core);
  }
  es.core = nullptr;
  tool->button_release_func = es.saved_release_func;
  tool->motion_func = es.saved_motion_func;
  tool->control_func = es.saved_control_func;
  tool->cursor_update_func = es.saved_cursor_func;
  tool->scroll_lock = es.saved_scroll_lock;
  tool->auto_snap_to = es.saved_auto_snap_to;
  tool->state = INACTIVE;
  // Marks the drag as over. The image and group_open are kept, because close_group needs them
  // afterwards.
  es.tool = nullptr;
}

gboolean image_alive(KespImage* image) {
  // The image may have gone before the drag ends, so the pointer is looked up in image_set before
  // the undo functions get it.
  return image && image_set && kesp_set_have(image_set, image);
}

void close_group() {
  EditSelection& es = edit_select;
  // A depth of zero means the group is no longer open, and an end would have no start to match.
  if (es.group_open && image_alive(es.image) && undo_group_depth(es.image) > 0)
    undo_push_group_end(es.image);
  es.group_open = FALSE;
}

void screen_segments(const OutlineSegment* segs, int n, int ox, int oy,
                     std::vector<GdkSegment>* out) {
  // Resizing lets one vector serve the inner and then the outer segments; every element is
  // overwritten below.
  out->resize(size_t(n));
  for (int i = 0; i < n; i++)
    (*out)[size_t(i)] = {segs[i].x1 + ox, segs[i].y1 + oy, segs[i].x2 + ox, segs[i].y2 + oy};
}

}  // namespace

gboolean edit_select_active() { return edit_select.tool != nullptr; }

void edit_select_start(Tool* tool, QDisplay* d, GdkEventButton* event, int mode) {
  EditSelection& es = edit_select;
  // Without this halt the saved handlers would be overwritten. If the same tool started twice, the
  // drag's own handlers would be saved as the tool's, and the end would leave them installed.
  if (es.tool) edit_select_halt(es.tool);
  KespImage* image = d->image;
  es.tool = tool;
  es.display = d;
  es.image = image;
  es.group_open = undo_push_group_start(image, UNDO_GROUP_MISC);

  qdisplay_untransform_coords(d, int(event->x), int(event->y), &es.start_x, &es.start_y, FALSE,
                              TRUE);
  es.snapped_x = es.start_x;
  es.snapped_y = es.start_y;
  es.total_dx = es.total_dy = 0;

  // An existing floating selection is moved instead of floating the pixels again, and a layer move
  // with the floating layer active takes the path that relaxes and rigors it.
  if (mode == EDIT_FLOAT_AND_MOVE && kesp_image_floating_sel(image)) mode = EDIT_MOVE_FLOATING;
  if (mode == EDIT_MOVE_LAYERS && floating_active(image)) mode = EDIT_MOVE_FLOATING;
  // Set before the snap below, which calculates differently in the mask mode.
  es.mode = mode;

  es.saved_release_func = tool->button_release_func;
  es.saved_motion_func = tool->motion_func;
  es.saved_control_func = tool->control_func;
  es.saved_cursor_func = tool->cursor_update_func;
  es.saved_scroll_lock = tool->scroll_lock;
  es.saved_auto_snap_to = tool->auto_snap_to;

  kesp_drawable_mask_bounds(kesp_image_active_drawable(image), &es.bounds_x1, &es.bounds_y1,
                            &es.bounds_x2, &es.bounds_y2);
  edit_select_snap(d, int(event->x), int(event->y));

  tool->button_release_func = edit_select_button_release;
  tool->motion_func = edit_select_motion;
  tool->control_func = edit_select_control;
  tool->cursor_update_func = edit_select_cursor_update;
  // Both flags are off during the drag and restored by end_drag; here the moved bounds are snapped
  // to the guides, not the pointer.
  tool->scroll_lock = FALSE;
  tool->auto_snap_to = FALSE;

  es.outline_paused = d->select != nullptr;
  if (d->select) selection_outline_pause(d->select);
  if (GtkStatusbar* bar = statusbar(d))
    es.status_context = gtk_statusbar_get_context_id(bar, "edit_select");
  // Cleared before the first message, so that status_set does not pop a message this drag never
  // pushed.
  es.status_pushed = FALSE;
  status_set(d, _("Move: 0, 0"));

  es.core = draw_core_new(edit_select_draw);
  // Starting draws at once through edit_select_draw, so the mode, bounds, totals and es.core must
  // be set by now. The tool's state is not changed here: the caller has to make it ACTIVE, or
  // edit_select_motion ignores the drag.
  if (d->canvas && d->canvas->window) draw_core_start(es.core, d->canvas->window, tool);
}

void edit_select_halt(Tool* tool) {
  EditSelection& es = edit_select;
  // A halt for a tool that does not own the drag does nothing. For the owner, the steps already
  // applied stay in the image.
  if (!tool || es.tool != tool) return;
  QDisplay* d = es.display;
  gboolean drawn = es.core && es.core->win && d->canvas && d->canvas->window;
  end_drag(drawn);
  gdk_pointer_ungrab(GDK_CURRENT_TIME);
  close_group();
}

void edit_select_motion(Tool* tool, GdkEventMotion* event, QDisplay* d) {
  EditSelection& es = edit_select;
  if (tool->state != ACTIVE) {
    g_message("Tracking motion while !ACTIVE");
    return;
  }
  if (es.tool != tool || es.display != d) return;
  KespImage* image = d->image;
  gdk_flush();
  // Erased before anything changes: the draw procedure reads the current mode, totals and bounds,
  // and would miss the old outline if these moved first.
  if (es.core) draw_core_pause(es.core, tool);

  int x, y;
  tools_motion_pointer(event, d, &x, &y);
  edit_select_snap(d, x, y);

  if (es.snapped_x != es.start_x || es.snapped_y != es.start_y) {
    int dx = es.snapped_x - es.start_x, dy = es.snapped_y - es.start_y;
    switch (es.mode) {
      case EDIT_MOVE_MASK:
        es.total_dx += dx;
        es.total_dy += dy;
        qimage_mask_translate(image, dx, dy);
        // Moving the mask leaves the active drawable where it is, so the start has to follow the
        // pointer or the same distance would be applied again.
        es.start_x = es.snapped_x;
        es.start_y = es.snapped_y;
        break;
      case EDIT_MOVE_LAYERS:
        es.total_dx += dx;
        es.total_dy += dy;
        // The start stays put here, because coordinates are relative to the active layer, which
        // moves too. With start 10 and the pointer at 13 the layer moves 3, and the same pointer
        // position then reads 10 again. The floating mode relies on this as well.
        translate_layers(image, dx, dy);
        break;
      case EDIT_FLOAT_AND_MOVE:
        // The floating layer starts over the selected pixels and becomes
        // the active drawable, with its origin at the bounds' corner; the
        // start and the bounds move into its coordinates. Nothing has moved
        // yet, so the next step applies the whole way from the press.
        if (qimage_mask_float(image, kesp_image_active_drawable(image), 0, 0)) {
          es.mode = EDIT_MOVE_FLOATING;
          // With start 35 and bounds 20 to 60, the start becomes 15 and the bounds 0 to 40. If
          // floating fails the mode stays, and the next motion away from the start tries again.
          es.start_x -= es.bounds_x1;
          es.start_y -= es.bounds_y1;
          es.bounds_x2 -= es.bounds_x1;
          es.bounds_y2 -= es.bounds_y1;
          es.bounds_x1 = es.bounds_y1 = 0;
        }
        break;
      case EDIT_MOVE_FLOATING:
        es.total_dx += dx;
        es.total_dy += dy;
        translate_floating(image, dx, dy);
        break;
      default:
        g_message("esm / BAD FALLTHROUGH");
        break;
    }
  }
  // Flushed while the outline is off screen: if a repaint covered part of a drawn outline, the
  // next inversion would leave traces instead of erasing it.
  qdisplay_flush(d);

  char text[128];
  qdisplay_format_pointer_text(d, text, sizeof text, _("Move: "), es.total_dx, es.total_dy);
  status_set(d, text);
  if (es.core) draw_core_resume(es.core, tool);
}

void edit_select_button_release(Tool* tool, GdkEventButton* event, QDisplay* d) {
  EditSelection& es = edit_select;
  // The drag was already ended by a halt, or belongs to another tool, so there is nothing to
  // finish but the state.
  if (es.tool != tool) {
    tool->state = INACTIVE;
    return;
  }
  KespImage* image = es.image;
  const int mode = es.mode;
  // The net distance counts: 5 pixels out and 5 back give 0 and are treated as a click.
  const gboolean moved = es.total_dx != 0 || es.total_dy != 0;
  end_drag(TRUE);
  gdk_pointer_ungrab(event->time);
  gdk_flush();

  if (!moved) {
    // A click drops the selection, or anchors the floating layer; in the layer mode it changes
    // nothing.
    if (mode == EDIT_MOVE_MASK || mode == EDIT_FLOAT_AND_MOVE) {
      qimage_mask_clear(image);
    } else if (mode == EDIT_MOVE_FLOATING) {
      if (floating_active(image)) floating_sel_anchor(kesp_image_get_active_layer(image));
    }
  }
  // Closed after the click's clear or anchor, so these fall into the drag's group, and before the
  // undo below, which then takes back the whole group.
  close_group();
  // A release event's state holds the buttons that were down just before it, so this is true when
  // button 2 itself is let go or is held meanwhile.
  if (event->state & GDK_BUTTON2_MASK) (void)undo_pop(image);
  (void)d;
  qdisplays_flush();
}

// Pauses from outside nest with the one in edit_select_motion through the core's count, so the
// outline returns only after the last resume.
void edit_select_control(Tool* tool, int action, QDisplay*) {
  EditSelection& es = edit_select;
  switch (action) {
    case TOOL_PAUSE:
      if (es.core) draw_core_pause(es.core, tool);
      break;
    case TOOL_RESUME:
      if (es.core) draw_core_resume(es.core, tool);
      break;
    case TOOL_HALT:
      edit_select_halt(tool);
      break;
    default:
      break;
  }
}

void edit_select_cursor_update(Tool*, GdkEventMotion*, QDisplay* d) {
  qdisplay_install_tool_cursor(d, GDK_FLEUR);
}

// Runs for drawing and for erasing alike, so with unchanged state it must produce exactly the same
// lines both times.
void edit_select_draw(Tool*) {
  EditSelection& es = edit_select;
  QDisplay* d = es.display;
  if (!es.core || !d) return;
  GdkWindow* win = es.core->win;
  GdkGC* gc = es.core->gc;
  KespImage* image = d->image;
  int ox = 0, oy = 0;
  // The stored segments are shifted by the applied total, scaled to the screen and cut towards
  // zero: 3 pixels at scale 0.5 give 1. The layer mode needs no offset because it reads the
  // layers' current positions.
  if (es.mode == EDIT_MOVE_MASK || es.mode == EDIT_MOVE_FLOATING) {
    ox = int(es.total_dx * qdisplay_scale_x(d));
    oy = int(es.total_dy * qdisplay_scale_y(d));
  }
  std::vector<GdkSegment> segs;
  SelectionOutline* s = d->select;
  switch (es.mode) {
    case EDIT_MOVE_MASK:
      if (!s) break;
      if (!floating_active(image) && s->num_segs_in) {
        screen_segments(s->segs_in, s->num_segs_in, ox, oy, &segs);
        gdk_draw_segments(win, gc, segs.data(), int(segs.size()));
      }
      if (s->num_segs_out) {
        screen_segments(s->segs_out, s->num_segs_out, ox, oy, &segs);
        gdk_draw_segments(win, gc, segs.data(), int(segs.size()));
      }
      break;
    case EDIT_FLOAT_AND_MOVE: {
      int x1, y1, x2, y2;
      qdisplay_transform_coords(d, es.bounds_x1, es.bounds_y1, &x1, &y1, TRUE);
      qdisplay_transform_coords(d, es.bounds_x2, es.bounds_y2, &x2, &y2, TRUE);
      // An unfilled rectangle covers one pixel more than its width. Corners 10 and 30 give a width
      // of 19, which covers 10 to 29 and leaves out the exclusive corner.
      gdk_draw_rectangle(win, gc, FALSE, x1 + ox, y1 + oy, x2 - x1 - 1, y2 - y1 - 1);
      break;
    }
    case EDIT_MOVE_LAYERS: {
      KespLayer* active = kesp_image_get_active_layer(image);
      if (!active) break;
      KespDrawable* ad = KESP_DRAWABLE(active);
      int x1, y1, x2, y2;
      // The box starts as the active layer in its own coordinates, hence TRUE; linked layers are
      // placed by their image offsets, hence FALSE, and only widen it.
      qdisplay_transform_coords(d, 0, 0, &x1, &y1, TRUE);
      qdisplay_transform_coords(d, ad->width, ad->height, &x2, &y2, TRUE);
      for (GSList* l = image->layers; l; l = l->next) {
        auto* layer = static_cast<KespLayer*>(l->data);
        if (layer == active || !layer_get_linked(layer)) continue;
        KespDrawable* ld = KESP_DRAWABLE(layer);
        int a, b, c, e;
        qdisplay_transform_coords(d, ld->offset_x, ld->offset_y, &a, &b, FALSE);
        qdisplay_transform_coords(d, ld->offset_x + ld->width, ld->offset_y + ld->height, &c, &e,
                                  FALSE);
        x1 = MIN(x1, a);
        y1 = MIN(y1, b);
        x2 = MAX(x2, c);
        y2 = MAX(y2, e);
      }
      gdk_draw_rectangle(win, gc, FALSE, x1, y1, x2 - x1 - 1, y2 - y1 - 1);
      break;
    }
    case EDIT_MOVE_FLOATING:
      if (s && s->num_segs_in) {
        screen_segments(s->segs_in, s->num_segs_in, ox, oy, &segs);
        gdk_draw_segments(win, gc, segs.data(), int(segs.size()));
      }
      break;
    default:
      break;
  }
}

// Returns the summed step of the event and of matching presses queued behind it, and takes those
// presses off the queue. With Right pressed and Right, Right, Up queued, a horizontal table gives
// 3 and leaves Up for the vertical table's call.
int edit_select_compress_keys(GdkEventKey* event, const EditKeyStep* steps) {
  auto steps_of = [steps](guint keyval, guint state, gboolean* matched) {
    int sum = 0;
    *matched = FALSE;
    // A table ends at a zero keyval or after 50 entries. The modifier state must be equal, so
    // Shift with Left does not match the plain Left entry.
    for (int i = 0; i < 50 && steps[i].keyval; i++)
      if (steps[i].keyval == keyval && steps[i].state == state) {
        sum += steps[i].step;
        *matched = TRUE;
      }
    return sum;
  };
  gboolean matched;
  int sum = steps_of(event->keyval, event->state, &matched);

  // The toolkit's queue can only be read from its head and appended to, so
  // everything queued is taken out, the presses that fold are dropped, and
  // the rest goes back in the order it came.
  std::vector<GdkEvent*> queued;
  while (GdkEvent* e = gdk_event_get()) queued.push_back(e);
  std::vector<bool> absorbed(queued.size(), false);
  for (size_t i = 0; i < queued.size(); i++) {
    GdkEvent* e = queued[i];
    // The scan ends at the first event for another window, at a key press outside the table or at
    // an event such as a button press, so no key is applied ahead of input that came before it.
    // Key releases, motions and exposes are passed over and stay queued.
    if (e->any.window != event->window) break;
    if (e->type == GDK_KEY_PRESS) {
      int step = steps_of(e->key.keyval, e->key.state, &matched);
      if (!matched) break;
      sum += step;
      absorbed[i] = true;
    } else if (e->type != GDK_KEY_RELEASE && e->type != GDK_MOTION_NOTIFY &&
               e->type != GDK_EXPOSE) {
      break;
    }
  }
  for (size_t i = 0; i < queued.size(); i++) {
    // gdk_event_put queues a copy, so every event taken out is freed here, whether it was absorbed
    // or put back.
    if (!absorbed[i]) gdk_event_put(queued[i]);
    gdk_event_free(queued[i]);
  }
  return sum;
}

// Plain arrows move layers and Alt arrows move the mask, by 1 pixel, or by 25 with Shift. The four
// calls run in turn on the same queue, each taking the presses its own table matches from the
// head.
void edit_select_arrow_keys(Tool*, GdkEventKey* event, QDisplay* d) {
  const guint S = GDK_SHIFT_MASK, A = GDK_MOD1_MASK;
  const EditKeyStep layer_x[] = {{GDK_Left, 0, -1}, {GDK_Left, S, -25}, {GDK_Right, 0, 1},
                                 {GDK_Right, S, 25}, {0, 0, 0}};
  const EditKeyStep layer_y[] = {{GDK_Up, 0, -1}, {GDK_Up, S, -25}, {GDK_Down, 0, 1},
                                 {GDK_Down, S, 25}, {0, 0, 0}};
  const EditKeyStep mask_x[] = {{GDK_Left, A, -1}, {GDK_Left, S | A, -25}, {GDK_Right, A, 1},
                                {GDK_Right, S | A, 25}, {0, 0, 0}};
  const EditKeyStep mask_y[] = {{GDK_Up, A, -1}, {GDK_Up, S | A, -25}, {GDK_Down, A, 1},
                                {GDK_Down, S | A, 25}, {0, 0, 0}};
  int ldx = edit_select_compress_keys(event, layer_x);
  int ldy = edit_select_compress_keys(event, layer_y);
  int mdx = edit_select_compress_keys(event, mask_x);
  int mdy = edit_select_compress_keys(event, mask_y);
  // Other keys, and presses that cancel out such as Left then Right, leave no empty undo group
  // behind.
  if (!ldx && !ldy && !mdx && !mdy) return;

  KespImage* image = d->image;
  undo_push_group_start(image, UNDO_GROUP_MISC);
  if (mdx || mdy) qimage_mask_translate(image, mdx, mdy);
  if (ldx || ldy) {
    if (floating_active(image))
      translate_floating(image, ldx, ldy);
    else
      translate_layers(image, ldx, ldy);
  }
  undo_push_group_end(image);
  qdisplays_flush();
}
