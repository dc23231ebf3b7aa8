// Drags that move the selection outline, the selected pixels, the active
// and linked layers or the floating selection, started by the tools'
// presses; and the arrow keys that move the same things step by step.
//
// One drag at a time in the whole program. edit_select_start takes over
// the tool's release, motion, control and cursor handlers (and its
// scroll_lock and auto_snap_to) until the drag ends: by its release, by a
// halt of the tool (its display closing), or by edit_select_halt when the
// tool is freed. Every end restores the tool's own handlers and flags,
// closes the drag's undo group, resumes the selection outline and pops the
// status text, so that a later drag on another image starts clean.
#pragma once

#include <gdk/gdk.h>

struct Tool;
struct QDisplay;

enum EditMoveMode {
  EDIT_MOVE_MASK = 0,
  EDIT_FLOAT_AND_MOVE = 1,  // turns into EDIT_MOVE_FLOATING at the first step
  EDIT_MOVE_LAYERS = 2,
  EDIT_MOVE_FLOATING = 3
};

// Begins a drag of the tool on the display from the press. The caller sets
// the tool ACTIVE and grabs the pointer (before or after).
void edit_select_start(Tool* tool, QDisplay* display, GdkEventButton* event, int mode);
// Ends the tool's drag, if one is under way, as a halt does.
void edit_select_halt(Tool* tool);
// TRUE while a drag is under way.
gboolean edit_select_active();

// The handlers a drag installs.
void edit_select_button_release(Tool* tool, GdkEventButton* event, QDisplay* display);
void edit_select_motion(Tool* tool, GdkEventMotion* event, QDisplay* display);
void edit_select_control(Tool* tool, int action, QDisplay* display);
void edit_select_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* display);
void edit_select_draw(Tool* tool);

// The Move tool's arrow keys: Left, Right, Up, Down move the active and
// linked layers (or the floating selection) by 1, with Shift by 25; with Alt
// (and Shift) the selection mask instead. Any other modifier (Control, Caps
// Lock, Num Lock) makes a key count for nothing. Auto-repeated presses
// already queued are folded into the same step.
void edit_select_arrow_keys(Tool* tool, GdkEventKey* event, QDisplay* display);

struct EditKeyStep {
  guint keyval;  // 0 ends the list
  guint state;   // the modifier state that must match exactly
  int step;
};
// The summed step of the event and of the key presses queued behind it for
// the same window, each press adding the step of every entry it matches
// (at most 50 entries). Key releases, motion and exposures in between are
// passed over; any other event, or a press that matches nothing, ends the
// folding. Whatever was not folded stays queued in its order.
int edit_select_compress_keys(GdkEventKey* event, const EditKeyStep* steps);
