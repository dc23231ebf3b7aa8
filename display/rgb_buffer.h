// The staging buffer: one block of 8-bit RGB pixels shared by every display.
// The renderer writes a block of at most 256 × 256 screen pixels into its
// top-left corner and the display puts that block on a canvas at once, so
// displays that draw alternately do not disturb each other.
//
// The shared buffer exists from rgb_buffer_init (with an interface, after
// the toolbox) to rgb_buffer_exit (shut-down); rgb_buffer_data gives a
// buffer of the same size without an interface too, for rendering off screen.
#pragma once

#include <gdk/gdk.h>

struct RgbBuffer {
  GdkVisual* visual;  // the display visual it is drawn for
  GdkGC* gc;          // none until the first put
  guchar* data;       // width × height × 3 bytes, rows of width × 3 bytes
};

RgbBuffer* rgb_buffer_new(GdkVisual* visual, int width, int height);
void rgb_buffer_free(RgbBuffer* buffer);

void rgb_buffer_init();
void rgb_buffer_exit();

// The shared buffer's pixels: 256 × 256, 3 bytes a pixel, 768 bytes a row.
guchar* rgb_buffer_data();
int rgb_buffer_bytes();       // 3
int rgb_buffer_rowstride();   // 768
int rgb_buffer_byte_order();  // 1

// Draws the top-left w × h pixels of the shared buffer at (x, y) of the
// window, dithered at most, with the dither origin (xdith, ydith): displays
// pass their scroll offsets, so the pattern stays fixed to the image. The
// GC is made for the first window drawn on and used for all.
void rgb_buffer_put(GdkWindow* window, int x, int y, int w, int h, int xdith, int ydith);
