// What the selection tools (Rect, Ellipse, Free and Fuzzy Select, the
// scissors) share: the operation chosen from the modifier keys and the
// cursor showing it, the tool record and its options page, and the
// press, release, motion and control steps that are the same for all.
//
// Every selection tool's private record starts with SelectionToolHead
// (its DrawCore, then its op); the helpers below rely on that layout.
#pragma once

#include <gtk/gtk.h>

#include "tools/select/select_ops.h"
#include "tools/tools.h"

struct QDisplay;
struct DrawCore;
struct SelectionOptions;

// The head every selection tool's private record starts with.
struct SelectionToolHead {
  DrawCore* core;
  int op;
};

// Chooses the operation for a pointer at screen (x, y) with the modifier
// state and stores it in the record's op; nothing while the active tool
// drags.
void selection_tool_update_op_state(void* private_record, int x, int y, int state,
                                    QDisplay* display);
// The cursor handler of Rect, Ellipse, Free and Fuzzy Select and the
// scissors.
void rect_select_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* display);

// The operation's cursor type.
int selection_op_cursor(int op);

// The type's options record, made with the reset function on the first
// call (kept in *options for the program's life), registered every call.
SelectionOptions* selection_tool_options(SelectionOptions** options, int tool_type,
                                         void (*reset_func)());

// A tool record of the type owning private_record (g_new0'd, starting with
// SelectionToolHead): its outline drawn by draw, op REPLACE, auto-snap and
// preserve on, the standard arrow and modifier keys, the selection cursor
// and the outline's pause, resume and halt as its control.
Tool* selection_tool_new(int tool_type, void* private_record, void (*draw)(Tool*),
                         gboolean scroll_lock, ButtonPressFunc press, ButtonReleaseFunc release,
                         MotionFunc motion);
// Stops and frees the outline and the private record; FALSE when the tool
// had none left.
gboolean selection_tool_free(Tool* tool);

// The start of every press: grabs the pointer and makes the tool active on
// the display. TRUE when the record's op moves the mask or the selected
// pixels: the drag then belongs to edit_select and the press is done.
gboolean selection_tool_press(Tool* tool, GdkEventButton* event, QDisplay* display);
// The start of every release: ungrabs, stops the outline, makes the tool
// inactive. FALSE when button 3 was held, which cancels the selection.
gboolean selection_tool_release(Tool* tool, GdkEventButton* event);
// Pause, resume and halt of the outline.
void selection_tool_control(Tool* tool, int action, QDisplay* display);
