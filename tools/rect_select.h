// The Rect Select and Ellipse Select tools (rows RECT_SELECT and
// ELLIPSE_SELECT): drag a rectangle, or the ellipse inscribed in it, and
// combine it into the image's selection mask. Both share one private
// record, one set of handlers and one outline; they differ in the outline
// drawn and the final selection call. What every selection tool shares is
// in tools/selection_tool.h.
#pragma once

#include <gtk/gtk.h>

#include "tools/selection_tool.h"

struct Tool;
struct QDisplay;
struct DrawCore;

struct RectSelect {
  DrawCore* core;
  int op;        // set by the cursor handler; the press uses it
  int x, y;      // origin corner, image coordinates
  int w, h;      // negative when dragged left or up
  gboolean center;
  gboolean fixed_size;  // copied from the options at the press
  int fixed_width, fixed_height;  // image pixels
  guint context_id;     // the status bar's "selection" context
};

Tool* tools_new_rect_select();
void tools_free_rect_select(Tool* tool);
Tool* tools_new_ellipse_select();
void tools_free_ellipse_select(Tool* tool);

void rect_select_button_press(Tool* tool, GdkEventButton* event, QDisplay* display);
void rect_select_button_release(Tool* tool, GdkEventButton* event, QDisplay* display);
void rect_select_motion(Tool* tool, GdkEventMotion* event, QDisplay* display);
void rect_select_control(Tool* tool, int action, QDisplay* display);
void rect_select_draw(Tool* tool);
void ellipse_select_draw(Tool* tool);
