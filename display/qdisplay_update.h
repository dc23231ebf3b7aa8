// Deferred drawing. Code that changes pixels records the changed image
// rectangle (an update area); code that disturbs a window records a screen
// rectangle (a display area). A flush renders the update areas, at once or
// in the background in 256 × 128 chunks at idle priority 300, and redraws
// the display areas through the staging buffer.
//
// Adding a rectangle merges it with each listed one whose bounding box
// wastes at most 25 pixels more than the two apart; the merged rectangle
// ends up last and the kept ones before it in reverse order, the order
// background rendering takes them in.
//
// A display is flushed only after its canvas received its first event (it
// has a selection outline); until then its areas wait.
#pragma once

#include <glib.h>

struct QDisplay;
struct KespImage;
struct UpdateRect;

// Adds the rectangle to the list with the merge rule; returns the new list.
// The list owns its rectangles (g_new'd UpdateRect).
GSList* qdisplay_area_list_add(GSList* list, const UpdateRect& rect);
void qdisplay_area_list_free(GSList* list);

// Image rectangle, clamped to the image.
void qdisplay_add_update_area(QDisplay* display, int x, int y, int w, int h);
// Screen rectangle, clamped to the canvas.
void qdisplay_add_display_area(QDisplay* display, int x, int y, int w, int h);
void qdisplay_expose_area(QDisplay* display, int x, int y, int w, int h);
// As qdisplay_add_display_area, but nothing for an empty clamped rectangle.
void qdisplay_expose_clamped(QDisplay* display, int x, int y, int w, int h);
void qdisplay_expose_full(QDisplay* display);

void qdisplays_update_area(KespImage* image, int x, int y, int w, int h);
// The first display of the image renders it whole, the others redraw.
void qdisplays_update_full(KespImage* image);
void qdisplays_expose_full();

// Renders an image rectangle now and marks its screen rectangle.
void qdisplay_paint_area(QDisplay* display, int x, int y, int w, int h);
// Draws a screen rectangle now: margins in the canvas background, the rest
// in 256 × 256 blocks through the renderer.
void qdisplay_display_area(QDisplay* display, int x, int y, int w, int h);

void qdisplay_flush(QDisplay* display);
void qdisplay_flush_now(QDisplay* display);
void qdisplays_flush();
void qdisplays_flush_now();
// Runs every display's background rendering to its end.
void qdisplays_finish_idle_render();
// Stops a display's background rendering and forgets what it still had.
void qdisplay_stop_idle_render(QDisplay* display);
