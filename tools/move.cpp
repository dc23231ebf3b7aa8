/*
 * Routes a press to one of three actions: an edit_selection move, a guide drag, or the anchoring
 * of a floating selection at release. A guide drag draws its line by inversion, so every line
 * drawn must be drawn once more at the same position before the guide moves or is let go. The
 * MoveTool record carries the guide, its display and the paused outline from press through motion
 * to release. A halt, a free or a new guide can end the drag early through end_guide_drag, which
 * undoes the same things. Between drags the record's guide is the one last highlighted under the
 * pointer.
 */
#include "tools/move.h"

#include "base/intl.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_guides.h"
#include "display/qdisplay_update.h"
#include "display/selection_outline.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo_types.h"
#include "tools/edit_selection.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

namespace {

ToolOptions* move_options = nullptr;
// Made on first use and kept for the program's life.
GdkGC* guide_gc = nullptr;

MoveTool* record(Tool* tool) { return static_cast<MoveTool*>(tool->private_); }

// The canvas keeps the pointer grabbed during a drag, so a pointer outside
// the canvas still reports to its window: its position tells.
gboolean outside_canvas(GdkEventMotion* e, QDisplay* d, int x, int y) {
  // An event from another window, such as a ruler's, has coordinates that do not refer to the
  // canvas, so it counts as outside before they are looked at.
  if (!d->canvas || e->window != d->canvas->window) return TRUE;
  return x < 0 || y < 0 || x >= d->disp_width || y >= d->disp_height;
}

// Ends a guide drag that will not see its release: the line off the screen
// (when the display is still there), the outline marching again, the grab
// given back, the guide shown as it now is.
void end_guide_drag(Tool* tool, QDisplay* d) {
  // Without a drag this just forgets the highlighted guide. The guide itself is not freed here.
  MoveTool* mt = record(tool);
  if (mt->dragging) {
    QDisplay* shown = mt->guide_display.get();
    // Second inversion at the unchanged position, which takes the line off; it has to come before
    // the guide is cleared below.
    if (mt->guide && shown && shown->canvas && shown->canvas->window)
      move_tool_draw_guide(shown, mt->guide);
    // Also the outline of the display being closed (d), which has left the
    // list already.
    QDisplay* paused = mt->paused_display.is(d) ? d : mt->paused_display.get();
    if (paused && paused->select) selection_outline_resume(paused->select);
    mt->paused_display.reset();
    gdk_pointer_ungrab(GDK_CURRENT_TIME);
    if (mt->guide && shown) qdisplays_expose_guide(shown->image, mt->guide);
    tool->scroll_lock = FALSE;
    mt->dragging = FALSE;
  }
  mt->guide = nullptr;
  mt->guide_display.reset();
}

void start_guide(Tool* tool, QDisplay* d, int orientation) {
  MoveTool* mt = record(tool);
  // An unfinished drag is closed first, as the fields below would overwrite its guide and the
  // handle of its paused outline, which would then stay paused.
  if (mt->dragging) end_guide_drag(tool, mt->guide_display.get());
  if (d->select) selection_outline_pause(d->select);
  mt->paused_display = DisplayHandle(d->select ? d : nullptr);
  tool->display = d;
  tool->scroll_lock = TRUE;
  // Any orientation other than HORIZONTAL makes a vertical guide.
  mt->guide = orientation == HORIZONTAL ? kesp_image_add_hguide(d->image)
                                        : kesp_image_add_vguide(d->image);
  mt->guide_display = DisplayHandle(d);
  mt->dragging = TRUE;
  tool->state = ACTIVE;
  undo_push_guide(d->image, mt->guide);
}

}  // namespace

Tool* move_tool_new() {
  if (!move_options) move_options = tool_options_new(_("Move Tool Options"));
  tools_register(MOVE, move_options);
  auto* tool = g_new0(Tool, 1);
  tool->type = MOVE;
  tool->state = INACTIVE;
  tool->scroll_lock = FALSE;
  tool->auto_snap_to = FALSE;
  tool->preserve = TRUE;
  tool->private_ = g_new0(MoveTool, 1);
  tool->button_press_func = move_tool_button_press;
  tool->button_release_func = move_tool_button_release;
  tool->motion_func = move_tool_motion;
  tool->arrow_keys_func = edit_select_arrow_keys;
  tool->modifier_key_func = tools_standard_modifier_key;
  tool->cursor_update_func = move_tool_cursor_update;
  tool->control_func = move_tool_control;
  return tool;
}

// A drag is wound up in full, while a mere highlight is just redrawn as a normal guide, provided
// its display still exists.
void move_tool_free(Tool* tool) {
  MoveTool* mt = record(tool);
  if (!mt) return;
  if (mt->dragging) {
    end_guide_drag(tool, mt->guide_display.get());
  } else if (QDisplay* shown = mt->guide_display.get(); mt->guide && shown) {
    qdisplay_draw_guide(shown, mt->guide, FALSE);
  }
  g_free(mt);
  tool->private_ = nullptr;
}

void move_tool_start_hguide(Tool* tool, QDisplay* d) { start_guide(tool, d, HORIZONTAL); }
void move_tool_start_vguide(Tool* tool, QDisplay* d) { start_guide(tool, d, VERTICAL); }

void move_tool_button_press(Tool* tool, GdkEventButton* event, QDisplay* d) {
  MoveTool* mt = record(tool);
  KespImage* image = d->image;
  // Whatever the last press or highlight left is dropped, so release acts on what this press
  // finds.
  mt->anchor_layer = nullptr;
  mt->guide = nullptr;
  mt->guide_display.reset();
  tool->display = d;
  int x, y;
  qdisplay_untransform_coords(d, int(event->x), int(event->y), &x, &y, FALSE, FALSE);

  // The order sets the priority: Alt, Shift, a guide under the pointer, then a layer.
  // move_tool_cursor_update tests in the same order, so the cursor announces what a press would
  // do; keep the two in step.
  if (event->state & GDK_MOD1_MASK) {
    edit_select_start(tool, d, event, EDIT_MOVE_MASK);
    tool->state = ACTIVE;
  } else if (event->state & GDK_SHIFT_MASK) {
    edit_select_start(tool, d, event, EDIT_MOVE_LAYERS);
    tool->state = ACTIVE;
  } else if (KespGuide* guide = d->draw_guides
                                    ? qdisplay_find_guide(d, int(event->x), int(event->y))
                                    : nullptr) {
    // The undo step is pushed before the drag can change the guide's position.
    undo_push_guide(image, guide);
    qdisplays_expose_guide(image, guide);
    // The guide is out of the image just for the flush, so the exposed strip is repainted without
    // it and the inverting line starts on plain image pixels. It goes back in at once.
    kesp_image_remove_guide(image, guide);
    qdisplay_flush(d);
    kesp_image_add_guide(image, guide);
    mt->guide = guide;
    mt->guide_display = DisplayHandle(d);
    mt->dragging = TRUE;
    tool->scroll_lock = TRUE;
    tool->state = ACTIVE;
    if (d->select) selection_outline_pause(d->select);
    mt->paused_display = DisplayHandle(d->select ? d : nullptr);
    // With no event this draws the first line at the guide's present position, giving the first
    // real motion something to erase.
    move_tool_motion(tool, nullptr, d);
  } else if (KespLayer* layer = kesp_image_pick_correlate_layer(image, x, y)) {
    KespLayer* fs = kesp_image_floating_sel(image);
    // Pressing another layer while a floating selection exists moves nothing; the floating layer
    // is remembered and anchored at release.
    if (fs && !layer_is_floating_sel(layer)) {
      mt->anchor_layer = fs;
      tool->state = ACTIVE;
    } else {
      kesp_image_set_active_layer(image, layer);
      edit_select_start(tool, d, event, EDIT_MOVE_LAYERS);
      tool->state = ACTIVE;
    }
  }

  // A press that found nothing to act on leaves the state as it was, so no grab is taken.
  if (tool->state == ACTIVE)
    gdk_pointer_grab(d->canvas->window, FALSE,
                     GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                  GDK_BUTTON_RELEASE_MASK),
                     nullptr, nullptr, event->time);
}

void move_tool_motion(Tool* tool, GdkEventMotion* event, QDisplay* d) {
  MoveTool* mt = record(tool);
  if (!mt->guide) return;
  // Erases the line at the old position. Going from 40 to 55, the line at 40 is inverted back, the
  // position set, and the line at 55 drawn.
  move_tool_draw_guide(d, mt->guide);
  if (!event) return;
  int sx, sy;
  tools_motion_pointer(event, d, &sx, &sy);
  if (outside_canvas(event, d, sx, sy)) {
    // At -1 nothing is drawn, so the next motion's erasing call does nothing either and the pairs
    // of inversions stay matched when the pointer returns.
    mt->guide->position = -1;
    return;
  }
  int x, y;
  qdisplay_untransform_coords(d, sx, sy, &x, &y, TRUE, FALSE);
  mt->guide->position = mt->guide->orientation == HORIZONTAL ? y : x;
  move_tool_draw_guide(d, mt->guide);
}

void move_tool_button_release(Tool* tool, GdkEventButton* event, QDisplay* d) {
  MoveTool* mt = record(tool);
  KespImage* image = d->image;
  gdk_flush();
  tool->state = INACTIVE;
  gdk_pointer_ungrab(event->time);

  if (mt->guide) {
    KespGuide* guide = mt->guide;
    tool->scroll_lock = FALSE;
    int x1, y1, x2, y2;
    qdisplay_untransform_coords(d, 0, 0, &x1, &y1, FALSE, FALSE);
    qdisplay_untransform_coords(d, d->disp_width, d->disp_height, &x2, &y2, FALSE, FALSE);
    // Clips the view to the image. With rows 50 to 250 in view, a horizontal guide at 40 is
    // removed and one at 250 stays. As the lower limit is never below 0, the -1 of a pointer
    // outside the canvas is always removed.
    x1 = MAX(x1, 0);
    y1 = MAX(y1, 0);
    x2 = MIN(x2, image->width);
    y2 = MIN(y2, image->height);
    const int lo = guide->orientation == HORIZONTAL ? y1 : x1;
    const int hi = guide->orientation == HORIZONTAL ? y2 : x2;
    const gboolean deleted = guide->position < lo || guide->position > hi;
    qdisplays_expose_guide(image, guide);
    if (deleted) {
      // Must precede the -1, at which move_tool_draw_guide returns without drawing and the line
      // would remain on screen.
      move_tool_draw_guide(d, guide);
      guide->position = -1;
      mt->guide = nullptr;
      mt->guide_display.reset();
    } else {
      // Erased: the flush below draws it as a guide again.
      move_tool_draw_guide(d, guide);
    }
    mt->dragging = FALSE;
    if (QDisplay* paused = mt->paused_display.get(); paused && paused->select)
      selection_outline_resume(paused->select);
    mt->paused_display.reset();
    qdisplays_flush();
    // A guide that stays is left highlighted and still recorded, so the next highlight can redraw
    // it as normal.
    if (mt->guide) qdisplay_draw_guide(d, mt->guide, TRUE);
  } else if (!(event->state & GDK_BUTTON3_MASK) && mt->anchor_layer) {
    floating_sel_anchor(mt->anchor_layer);
    mt->anchor_layer = nullptr;
    qdisplays_flush();
  }
}

// Inverting twice restores the pixels, so the same call draws and erases, as long as the view has
// not shifted in between. The line is cut to both image and window: a 200 pixel wide image at 2:1,
// unscrolled, ends at 400, but in a 300 wide window the line stops at 300.
void move_tool_draw_guide(QDisplay* d, KespGuide* guide) {
  if (!d->canvas || !d->canvas->window) return;
  GdkWindow* win = d->canvas->window;
  if (!guide_gc) {
    guide_gc = gdk_gc_new(win);
    gdk_gc_set_function(guide_gc, GDK_INVERT);
  }
  if (guide->position == -1) return;
  int ex, ey;
  qdisplay_transform_coords(d, d->image->width, d->image->height, &ex, &ey, FALSE);
  int ww = 0, wh = 0;
  gdk_drawable_get_size(win, &ww, &wh);
  int sx, sy;
  switch (guide->orientation) {
    case HORIZONTAL:
      qdisplay_transform_coords(d, 0, guide->position, &sx, &sy, FALSE);
      sx = MAX(sx, 0);
      ex = MIN(ex, ww);
      gdk_draw_line(win, guide_gc, sx, sy, ex, sy);
      break;
    case VERTICAL:
      qdisplay_transform_coords(d, guide->position, 0, &sx, &sy, FALSE);
      sy = MAX(sy, 0);
      ey = MIN(ey, wh);
      gdk_draw_line(win, guide_gc, sx, sy, sx, ey);
      break;
    default:
      g_message("mdg / BAD FALLTHROUGH");
      break;
  }
}

void move_tool_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* d) {
  MoveTool* mt = record(tool);
  KespImage* image = d->image;
  if (event->state & GDK_MOD1_MASK) {
    qdisplay_install_tool_cursor(d, GDK_DIAMOND_CROSS);
    return;
  }
  if (event->state & GDK_SHIFT_MASK) {
    qdisplay_install_tool_cursor(d, GDK_FLEUR);
    return;
  }
  if (KespGuide* guide =
          d->draw_guides ? qdisplay_find_guide(d, int(event->x), int(event->y)) : nullptr) {
    tool->display = d;
    qdisplay_install_tool_cursor(d, GDK_HAND2);
    // During a drag the record's guide is the dragged one and must not be replaced. Otherwise the
    // old highlight is taken off before the new one is drawn.
    if (tool->state != ACTIVE) {
      if (QDisplay* shown = mt->guide_display.get(); mt->guide && shown)
        qdisplay_draw_guide(shown, mt->guide, FALSE);
      qdisplay_draw_guide(d, guide, TRUE);
      mt->guide = guide;
      mt->guide_display = DisplayHandle(d);
    }
    return;
  }
  int x, y;
  qdisplay_untransform_coords(d, int(event->x), int(event->y), &x, &y, FALSE, FALSE);
  if (KespLayer* layer = kesp_image_pick_correlate_layer(image, x, y)) {
    KespLayer* fs = kesp_image_floating_sel(image);
    if (fs && !layer_is_floating_sel(layer))
      qdisplay_install_tool_cursor(d, GDK_SB_DOWN_ARROW);
    else if (layer == kesp_image_get_active_layer(image))
      qdisplay_install_tool_cursor(d, GDK_FLEUR);
    else
      qdisplay_install_tool_cursor(d, GDK_HAND2);
  } else {
    qdisplay_install_tool_cursor(d, GDK_TOP_LEFT_ARROW);
  }
}

void move_tool_control(Tool* tool, int action, QDisplay* d) {
  MoveTool* mt = record(tool);
  switch (action) {
    case TOOL_RESUME:
      // While dragging, the inverting line stands for the guide, so no highlight is drawn. The
      // lookup confirms that the display still exists.
      if (mt->guide && !mt->dragging && DisplayHandle::find(d).get())
        qdisplay_draw_guide(d, mt->guide, TRUE);
      break;
    case TOOL_HALT:
      end_guide_drag(tool, d);
      mt->anchor_layer = nullptr;
      break;
    default:
      break;
  }
}

void tools_port_start_guide(int orientation, QDisplay* d) {
  if (!active_tool || active_tool->type != MOVE) {
    if (GtkWidget* button = tool_info[MOVE].tool_widget)
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
    // Covers a missing button, and one already pressed in, for which GTK emits no "toggled"
    // signal.
    if (!active_tool || active_tool->type != MOVE) tools_select(MOVE);
  }
  // A commit under way defers the change: the active tool is still another
  // one, whose record is no Move record.
  if (!active_tool || active_tool->type != MOVE) return;
  start_guide(active_tool, d, orientation);
}
