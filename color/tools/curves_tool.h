// The Curves tool (tool type 31): the five curves edited on a 256 x 256
// graph (smooth through control points, or free-hand), colours picked from
// the image to mark and add points, previewed through the image map with
// the curves table.
#pragma once

#include "color/ops/curves.h"

struct Tool;
struct QDisplay;

Tool* curves_tool_new();
void curves_tool_free(Tool* tool);
void curves_initialize(QDisplay* display);
// At shut-down: aborts an adjustment under way, releases the graph's
// pixmap, destroys the window.
void curves_free();
CurvesDialog* curves_dialog();
// The graph's cursor as last set (an X cursor-font glyph number).
int curves_graph_cursor();
