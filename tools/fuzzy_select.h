// Fuzzy Select: the tool (row FUZZY_SELECT) recomputes the region of
// similar colour (tools/select/fuzzy_region.h) while the button is held, the
// drag changing the threshold, and combines it into the selection on
// release.
#pragma once

#include <glib.h>

#include "tools/select/fuzzy_region.h"

struct Tool;
struct QDisplay;

// The tool (row FUZZY_SELECT).
Tool* tools_new_fuzzy_select();
void tools_free_fuzzy_select(Tool* tool);
// One boundary segment on the screen, as the window system draws it.
struct FuzzySegment {
  gint16 x1, y1, x2, y2;
};
// Recomputes fuzzy_mask from the press position and the current threshold
// and returns its boundary on the screen (g_free it) with *num_segs. The
// ends are clipped in 32 bits to the 16-bit range before they narrow, so a
// deep zoom cannot wrap them.
FuzzySegment* fuzzy_select_calculate(Tool* tool, QDisplay* display, int* num_segs);
