// The Move tool (row MOVE): a press moves the selection outline (Alt), the
// active and linked layers (Shift, or a press on the active layer's pixels),
// the floating selection, or a guide under the pointer; a press on another
// layer while a floating selection exists anchors it at release. Guides are
// also dragged out of the rulers (tools_port_start_guide).
//
// A guide dragged is drawn as an inverting line; released outside the
// visible part of the image it is unplaced (position -1, kept in the image
// for undo). The highlighted or dragged guide is let go, with the pointer
// grab and the paused selection outline, when the tool halts or is freed,
// and is never drawn on a display that has been closed.
#pragma once

#include <gtk/gtk.h>

#include "display/display_handle.h"

struct Tool;
struct QDisplay;
struct KespLayer;
struct KespGuide;

struct MoveTool {
  KespLayer* anchor_layer;       // anchored at release
  KespGuide* guide;              // dragged, or last highlighted
  DisplayHandle guide_display;   // where guide is highlighted or dragged
  gboolean dragging;             // a guide drag is under way
  DisplayHandle paused_display;  // whose selection outline the guide drag paused
};

Tool* move_tool_new();
void move_tool_free(Tool* tool);

// Start dragging a new, unplaced guide on the display; the tool must be the
// active Move tool. The caller grabs the pointer for the canvas.
void move_tool_start_hguide(Tool* tool, QDisplay* display);
void move_tool_start_vguide(Tool* tool, QDisplay* display);

void move_tool_button_press(Tool* tool, GdkEventButton* event, QDisplay* display);
void move_tool_button_release(Tool* tool, GdkEventButton* event, QDisplay* display);
// Moves the dragged guide's inverting line to the pointer. With no event it
// only toggles the line where it is: drawn after the press, erased before
// the release.
void move_tool_motion(Tool* tool, GdkEventMotion* event, QDisplay* display);
void move_tool_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* display);
void move_tool_control(Tool* tool, int action, QDisplay* display);
// Draws or erases the guide's line across the image in inverting mode.
void move_tool_draw_guide(QDisplay* display, KespGuide* guide);

// What the shell installs as the display's ruler press: makes Move the
// active tool and starts a guide of the orientation (1 horizontal,
// 2 vertical) on the display. While tool changes are deferred (a commit
// under way) the change waits and no guide starts.
void tools_port_start_guide(int orientation, QDisplay* display);
