/*
 * Turns modifier keys and pointer position into a selection operation, and supplies the common
 * steps of a selection tool's life. Pointer motion stores the operation in the tool's private
 * record and shows its cursor; the press reads that stored value and either hands the drag to the
 * move code or leaves it to the tool. The release gives the pointer back and stops the outline.
 * The tool's state links the steps: while it is ACTIVE, the stored operation does not change.
 */
#include "tools/selection_tool.h"

#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "tools/draw_core.h"
#include "tools/edit_selection.h"
#include "tools/tool_options.h"

namespace {

SelectionToolHead* head_of(Tool* tool) { return static_cast<SelectionToolHead*>(tool->private_); }

gboolean floating(KespImage* image) {
  KespLayer* layer = kesp_image_get_active_layer(image);
  return layer && layer_is_floating_sel(layer);
}

}  // namespace

// REPLACE has no case of its own and gets the plain cross through the default.
int selection_op_cursor(int op) {
  switch (op) {
    case ADD: return 156;
    case SUB: return 157;
    case INTERSECT: return 158;
    case SELECTION_MOVE_MASK: return GDK_DIAMOND_CROSS;
    case SELECTION_MOVE: return GDK_FLEUR;
    default: return GDK_TCROSS;
  }
}

void selection_tool_update_op_state(void* private_record, int x, int y, int state,
                                    QDisplay* display) {
  // Letting go of Shift halfway through a drag must not change the operation the press began with.
  if (active_tool && active_tool->state == ACTIVE) return;
  auto* head = static_cast<SelectionToolHead*>(private_record);
  KespImage* image = display->image;
  gboolean shift = (state & GDK_SHIFT_MASK) != 0;
  gboolean control = (state & GDK_CONTROL_MASK) != 0;
  gboolean alt = (state & GDK_MOD1_MASK) != 0;
  // The order decides. Alt moves the outline unless a selection floats; a floating selection is
  // moved whatever keys are held. Over selected pixels a plain pointer moves them, but Shift there
  // still gives ADD, because the mask is consulted only when neither Shift nor Control is down.
  if (alt && !floating(image))
    head->op = SELECTION_MOVE_MASK;
  else if (floating(image) || (!shift && !control && qdisplay_mask_value(display, x, y) != 0))
    head->op = SELECTION_MOVE;
  else if (shift && control)
    head->op = INTERSECT;
  else if (shift)
    head->op = ADD;
  else if (control)
    head->op = SUB;
  else
    head->op = REPLACE;
}

void rect_select_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* display) {
  SelectionToolHead* head = head_of(tool);
  // The operation must be stored before the cursor is looked up, and it stays in the record for
  // selection_tool_press.
  selection_tool_update_op_state(head, int(event->x), int(event->y), int(event->state), display);
  qdisplay_install_tool_cursor(display, selection_op_cursor(head->op));
}

SelectionOptions* selection_tool_options(SelectionOptions** options, int tool_type,
                                         void (*reset_func)()) {
  if (!*options) *options = selection_options_new(tool_type, reset_func);
  tools_register(tool_type, &(*options)->tool_options);
  return *options;
}

Tool* selection_tool_new(int tool_type, void* private_record, void (*draw)(Tool*),
                         gboolean scroll_lock, ButtonPressFunc press, ButtonReleaseFunc release,
                         MotionFunc motion) {
  // The record passes to the tool here and is freed by selection_tool_free, so it must come from
  // the GLib allocator.
  auto* head = static_cast<SelectionToolHead*>(private_record);
  head->core = draw_core_new(draw);
  head->op = REPLACE;
  auto* tool = g_new0(Tool, 1);
  tool->type = tool_type;
  tool->state = INACTIVE;
  tool->scroll_lock = scroll_lock;
  tool->auto_snap_to = TRUE;
  tool->preserve = TRUE;
  tool->private_ = private_record;
  tool->button_press_func = press;
  tool->button_release_func = release;
  tool->motion_func = motion;
  tool->arrow_keys_func = tools_standard_arrow_keys;
  tool->modifier_key_func = tools_standard_modifier_key;
  tool->cursor_update_func = rect_select_cursor_update;
  tool->control_func = selection_tool_control;
  return tool;
}

gboolean selection_tool_free(Tool* tool) {
  SelectionToolHead* head = head_of(tool);
  // A second call finds no record and returns before touching the outline.
  if (!head) return FALSE;
  // The outline is stopped while its core still exists. The Tool itself is not freed here.
  draw_core_stop(head->core, tool);
  draw_core_free(head->core);
  g_free(head);
  tool->private_ = nullptr;
  return TRUE;
}

gboolean selection_tool_press(Tool* tool, GdkEventButton* event, QDisplay* d) {
  const int op = head_of(tool)->op;
  // The grab keeps motion and release events coming to the canvas when the pointer leaves it. It
  // has to be ended by selection_tool_release.
  gdk_pointer_grab(d->canvas->window, FALSE,
                   GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                GDK_BUTTON_RELEASE_MASK),
                   nullptr, nullptr, event->time);
  tool->state = ACTIVE;
  tool->display = d;
  // FALSE tells the caller that the drag is its own, so it goes on to start its outline.
  if (op != SELECTION_MOVE_MASK && op != SELECTION_MOVE) return FALSE;
  edit_select_start(tool, d, event, op == SELECTION_MOVE_MASK ? EDIT_MOVE_MASK : EDIT_FLOAT_AND_MOVE);
  return TRUE;
}

gboolean selection_tool_release(Tool* tool, GdkEventButton* event) {
  gdk_pointer_ungrab(event->time);
  // Flushing makes the server act on the ungrab now, before the caller begins work that may take
  // long.
  gdk_flush();
  draw_core_stop(head_of(tool)->core, tool);
  tool->state = INACTIVE;
  return !(event->state & GDK_BUTTON3_MASK);
}

void selection_tool_control(Tool* tool, int action, QDisplay*) {
  SelectionToolHead* head = head_of(tool);
  switch (action) {
    case TOOL_PAUSE: draw_core_pause(head->core, tool); break;
    case TOOL_RESUME: draw_core_resume(head->core, tool); break;
    case TOOL_HALT: draw_core_stop(head->core, tool); break;
    default: break;
  }
}
