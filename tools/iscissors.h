// Intelligent Scissors (row ISCISSORS): the user draws a rough closed
// outline with button 1; on release it snaps onto the image's edges
// (tools/select/iscissors_curve.h) and the closed spline is shown. The
// next click makes its inside the selection (Shift adds, Control
// subtracts, both intersect, none replaces); the options' "Convert to
// Bezier Curve" hands the spline to the Bezier tool instead. Alt drags the
// selection outline, a press inside the selection drags its pixels.
#pragma once

#include <gdk/gdk.h>

#include "tools/selection_tool.h"
#include "tools/select/iscissors_curve.h"

struct Tool;
struct QDisplay;

struct IScissors {
  DrawCore* core;  // outline and curve
  int op;          // the shared cursor handler's; the press decides its own
  int state;       // 0 drawing the outline (or nothing), 1 the curve waits for a click
  int num_segs;
  GdkSegment* segs;  // the outline on the screen
  int max_segs;
  gboolean new_outline;  // the next point starts the outline
  int last_x, last_y;
  IScissorsCurve curve;
};

Tool* tools_new_iscissors();
void tools_free_iscissors(Tool* tool);

// Frees the edge map, the edge buffer, the mask and the kinks; state 0,
// every count 0.
void iscissors_reset(IScissors* record);
// From the drawn outline to the curve and its mask; FALSE (the outline
// dropped) when it covers fewer than 3 drawable pixels.
gboolean iscissors_calculate(Tool* tool);
// (Re)builds the record's mask from its curve on the display's image.
void iscissors_make_mask(IScissors* record, QDisplay* display, gboolean antialias);
// Hands the curve to the Bezier tool as a closed curve; the scissors
// record is reset first, as selecting the Bezier tool frees this tool.
// Under 4 points: a message and nothing else.
void iscissors_to_bezier(Tool* tool);
// The tool "Convert to Bezier Curve" acts on, or none.
Tool* iscissors_current_tool();
