// The visual and colormap every window of the program draws in, and the
// window-system pixel values of the fixed colours the display draws with.
// Set once at start-up, with an interface, right after the toolkit's rc file
// is read; the foreground and background pixels follow the palette after.
#pragma once

#include <gdk/gdk.h>

// Makes the preview visual and colormap the toolkit's defaults, keeps them
// as the display visual and colormap and allocates the named pixels.
void display_colours_setup();
// Turns "colormap-cycling" off (the rc files read later may turn it on) and
// stores the ten named pixels.
void display_colours_alloc_named();

// The window system's pixel for the colour (components 0..255).
guint32 display_colour_pixel(int red, int green, int blue);
void display_colour_store(guint32* pixel, int red, int green, int blue);

// None before display_colours_setup.
GdkVisual* display_visual();

// The named pixels.
extern guint32 black_pixel, gray_pixel, white_pixel, yellow_pixel;
extern guint32 guide_normal_pixel, guide_highlight_pixel;
extern guint32 foreground_pixel, background_pixel;
extern guint32 selector_black_pixel, selector_white_pixel;

struct QDisplay;
// The display argument is not used: all displays share the pixels.
guint32 qdisplay_black_pixel(QDisplay* display);
guint32 qdisplay_gray_pixel(QDisplay* display);
guint32 qdisplay_white_pixel(QDisplay* display);
guint32 qdisplay_yellow_pixel(QDisplay* display);
