// Guides on a display: drawing them across the image, marking their lines
// for redrawing, finding the one under the pointer and snapping to them.
// The image owns its guides (model/guides.h); a guide at a negative
// position is not placed and is neither drawn nor found.
#pragma once

#include <glib.h>

struct QDisplay;
struct KespImage;
struct KespGuide;

// The distance, in screen pixels, below which a guide is found or snapped to.
constexpr int kGuideReach = 5;

// The guide's screen row (horizontal) or column (vertical), with the scale
// and the scroll and centring offsets.
int qdisplay_guide_screen_position(QDisplay* display, KespGuide* guide);

void qdisplay_draw_guide(QDisplay* display, KespGuide* guide, gboolean highlighted);
// Every guide of the image when the display shows guides; after each flush.
void qdisplay_draw_all_guides(QDisplay* display);
void qdisplay_expose_guide(QDisplay* display, KespGuide* guide);
void qdisplays_expose_guide(KespImage* image, KespGuide* guide);

// The first guide, in list order, strictly within kGuideReach of the canvas
// point; none when the display hides guides.
KespGuide* qdisplay_find_guide(QDisplay* display, int x, int y);
// The point snapped on each axis to the nearest guide within reach (ties:
// the first in list order); unchanged unless guides are shown and snapped.
void qdisplay_snap_point(QDisplay* display, double x, double y, double* tx, double* ty);
// The new top-left of the rectangle, snapped by its left or top edge
// first, else by its right or bottom edge.
void qdisplay_snap_rectangle(QDisplay* display, int x1, int y1, int x2, int y2, int* tx1, int* ty1);
