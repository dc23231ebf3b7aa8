// Zoom and scrolling: which part of the image a display shows and at which
// size. Everything here keeps the scroll offsets within the scaled image,
// and the scrollbars and rulers in step with them.
#pragma once

#include <gtk/gtk.h>

struct QDisplay;

// Zoom codes: 0 zooms in, 1 zooms out, any other value is dest × 100 + src
// (each held to 1..16). A zoom whose scaled image would be wider or higher
// than 65534 pixels (with the resolutions) is not carried out, silently.
// The view centre stays where it was.
enum { QDISPLAY_ZOOM_IN = 0, QDISPLAY_ZOOM_OUT = 1 };
constexpr int kMaxScaledSize = 65534;
void qdisplay_change_scale(QDisplay* display, int data);
// The ratio a zoom code gives from dest : src, or FALSE when it would leave
// the ratio unchanged (already at the end of the sequence).
gboolean qdisplay_next_scale(int data, int dest, int src, int* new_dest, int* new_src);

// After a change of zoom or resolution mode: fits the window when
// resize_window, bounds the offsets, sets up scrollbars and rulers and, when
// redisplay, redraws everything and updates the title.
void qdisplay_resize(QDisplay* display, gboolean resize_window, gboolean redisplay);
// Fits the window to the zoomed image and redraws; the image form does it
// for every display of the image.
void qdisplay_shrink_wrap(QDisplay* display);
void qdisplays_shrink_wrap(struct KespImage* image);
void qdisplay_fit_window(QDisplay* display);

void qdisplay_bound_offsets(QDisplay* display);
// Also centres an image smaller than the canvas (disp_xoffset, disp_yoffset).
void qdisplay_setup_scrollbars_and_rulers(QDisplay* display);
// A length in image pixels in ruler units: pixels with dot-for-dot or a
// unit without a factor (pixels), else the image's unit.
double qdisplay_ruler_value(QDisplay* display, gboolean horizontal, double value);

// Moves the view by up to (dx, dy) screen pixels, copying what stays
// visible and redrawing the uncovered strips. FALSE when it could not move.
gboolean qdisplay_scroll(QDisplay* display, int dx, int dy);

// "value_changed" handlers of the two adjustments (data: the display).
gboolean qdisplay_hscrollbar_update(GtkAdjustment* adjustment, QDisplay* display);
gboolean qdisplay_vscrollbar_update(GtkAdjustment* adjustment, QDisplay* display);

// Middle-button dragging: the image point under the pointer at the press
// stays under it. The start point is kept per program (one drag at a time).
void qdisplay_drag_scroll_start(QDisplay* display, GdkEventButton* event);
void qdisplay_drag_scroll_motion(QDisplay* display, GdkEventMotion* event);
void qdisplay_drag_scroll_end(QDisplay* display, GdkEventButton* event);

// While a tool drags outside the canvas: scrolls toward the pointer and, as
// long as the pointer rests where the event was, puts the event back into
// the queue so scrolling goes on.
void qdisplay_scroll_to_pointer(QDisplay* display, GdkEventMotion* event);
