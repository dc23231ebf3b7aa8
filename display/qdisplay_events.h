// The event handlers of an image window. The canvas handler completes the
// display on its first event (outline, canvas size, scroll GC) and draws
// exposed parts at once; the shell handler makes the display the user
// context's display on a click or key press.
#pragma once

#include <gtk/gtk.h>

struct QDisplay;

// The canvas's "event" handler; the display is the canvas's user data.
gboolean qdisplay_canvas_event(GtkWidget* canvas, GdkEvent* event);
// FALSE always, so the event goes on.
gboolean qdisplay_shell_event(GtkWidget* widget, GdkEvent* event, QDisplay* display);
// Button 1 pops up the image menu; the press goes no further.
gboolean qdisplay_origin_press(GtkWidget* widget, GdkEventButton* event, QDisplay* display);

// What the first canvas event does, for a canvas of that size drawn on the
// window (none: drawing goes through the installed canvas surface only).
// The scroll offsets are held within the scaled image.
void qdisplay_complete(QDisplay* display, GdkWindow* window, int width, int height);

// The pointer readout's format and width.
void qdisplay_resize_cursor_label(QDisplay* display);
