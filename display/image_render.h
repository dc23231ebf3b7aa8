// The image renderer: draws a block of an image's projection, at the
// display's zoom and over the transparency checks, into the staging buffer
// (rgb_buffer.h) as 8-bit RGB.
//
// The checks are fixed to the scaled image: they scroll with it and keep
// their screen size at every zoom. Horizontal scaling walks a per-block step
// table and vertical scaling a per-row error term, both in single precision,
// so which source pixel a screen pixel shows can depend on where its block
// starts at zooms that are not 2^n : 1 or 1 : n.
//
// render_setup builds the shared tables (also read by the layer and channel
// previews); it is called at start-up with the settings
// "transparency-type" and "transparency-size" and again when they change;
// render_free releases them at shut-down.
#pragma once

#include <glib.h>

#include "pixel/tile_manager.h"

struct QDisplay;

// Check type 0..5 (light, mid-tone, dark checks; white, grey, black only)
// and size 0..2 (4, 8, 16 pixels). Others are reported as critical and the
// nearest valid value is used.
void render_setup(int check_type, int check_size);
void render_free();
// Test switch: false makes the renderer use its table form even on
// processors with AVX2 (the bytes are the same either way).
void render_use_vector(bool allowed);
// Test switch: false makes the renderer read the projection's tiles at 1:2
// too, instead of its half-size copy (the bytes are the same either way).
void render_use_half_copy(bool allowed);

// Renders the w × h block (w, h ≤ 256) whose top-left is (x, y) relative
// to the scaled image's origin on the canvas (canvas position minus the
// display's margins) into the top-left of the staging buffer.
void render_display_area(QDisplay* display, int x, int y, int w, int h);

class RenderTiles;

struct RenderInfo {
  QDisplay* display;
  TileManager* src_tiles;
  RenderTiles* tiles;  // src_tiles' tiles, held for the block
  const guint* alpha;  // for projection types with alpha; else none
  const guchar* scale; // x step table, w + 1 entries
  bool unit_steps;     // every step of the block is 1 (1:1 across)
  bool two_steps;      // every step of the block is 2 (1:2 across)
  int row_step;        // about how many source rows the next fetch moves down
  guchar* src;         // the current source row
  guchar* dest;        // write position in the staging buffer
  int x, y;            // block top-left in scaled-image coordinates
  int w, h;
  float scalex, scaley;
  int src_x, src_y;    // source pixel of the block's top-left
  // At 1:2, when the block lies inside it: the projection's half-size copy
  // (pixel (x, y) is source pixel (2x, 2y)), read instead of the tiles.
  const guchar* half;
  int half_rowstride;
  int src_bpp;
  int dest_bpp;
  int dest_bpl;
  int dest_width;
  int byte_order;
};

// The six pixel routines, by projection type.
void render_image_rgb(RenderInfo* info);
void render_image_rgb_a(RenderInfo* info);
void render_image_gray(RenderInfo* info);
void render_image_gray_a(RenderInfo* info);
void render_image_indexed(RenderInfo* info);
void render_image_indexed_a(RenderInfo* info);

// The tables, for the previews: blend over the dark (check colour 1) and
// light (check colour 2) check, indexed by alpha × 256 + value.
extern guchar* render_blend_dark_check;
extern guchar* render_blend_light_check;
extern int render_check_mask;   // check edge − 1
extern int render_check_shift;  // log2 of the check edge
// Preview rows of ("preview-size" + 4) × 3 bytes; none when the size is 0.
extern guchar* render_check_buf;  // runs of 4 pixels, light first
extern guchar* render_empty_buf;  // zeros
extern guchar* render_temp_buf;   // scratch
