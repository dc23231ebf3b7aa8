// The event handlers of an image window. The canvas handler completes the
// display on its first event (outline, canvas size, scroll GC, scrollbar
// handlers), draws exposed parts at once, hands pointer and key events to
// the active tool through the display's ports, scrolls with the middle button
// and keeps the pointer readout; the shell handler makes the display the
// user context's display on a click or key press.
#pragma once

#include <gtk/gtk.h>

struct QDisplay;

// The canvas's "event" handler; the display is the canvas's user data.
gboolean qdisplay_canvas_event(GtkWidget* canvas, GdkEvent* event);
// FALSE always, so the event goes on.
gboolean qdisplay_shell_event(GtkWidget* widget, GdkEvent* event, QDisplay* display);
// Button 1 pops up the image menu; the press goes no further.
gboolean qdisplay_origin_press(GtkWidget* widget, GdkEventButton* event, QDisplay* display);

// The rulers' presses: button 1 makes Move the active tool and starts
// dragging a new horizontal (hruler) or vertical (vruler) guide on the
// display through the display's ports, the canvas taking the pointer. FALSE
// always.
gboolean qdisplay_hruler_press(GtkWidget* ruler, GdkEventButton* event, QDisplay* display);
gboolean qdisplay_vruler_press(GtkWidget* ruler, GdkEventButton* event, QDisplay* display);

// What the first canvas event does, for a canvas of that size drawn on the
// window (none: drawing goes through the installed canvas surface only).
// The scroll offsets are held within the scaled image.
void qdisplay_complete(QDisplay* display, GdkWindow* window, int width, int height);

// Rebuilds the pointer readout's format and the label's width (after a
// change of dot-for-dot, unit or resolution); the image form does it for
// every display of the image.
void qdisplay_resize_cursor_label(QDisplay* display);
void qdisplays_resize_cursor_label(struct KespImage* image);
// The readout format for the display: whole pixels with dot-for-dot or a
// unit without a factor, else the unit's digits (bounded) and its symbol
// with every "%" doubled, within size bytes.
void qdisplay_build_cursor_format(QDisplay* display, char* format, size_t size);
// The readout of the distances or coordinates x, y (image pixels) after
// prefix, within size bytes: whole pixels where the readout shows pixels,
// else in the image's unit through its resolution.
void qdisplay_format_pointer_text(QDisplay* display, char* buf, int size, const char* prefix,
                                  double x, double y);
// The readout (and crosshair) for the canvas point: the active drawable's
// pixel under it, empty outside the drawable.
void qdisplay_update_pointer_info(QDisplay* display, int x, int y);
void qdisplay_draw_crosshair(QDisplay* display);
// Whether the current input device needs the drawn crosshair.
void qdisplay_check_device_cursor(QDisplay* display);
// The state bit of a modifier key (Shift, Control, Alt); 0 for other keys.
guint modifier_key_mask(guint keyval);
