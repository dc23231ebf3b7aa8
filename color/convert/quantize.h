// The quantiser of the conversion to INDEXED: makes an image's palette and
// maps each layer's pixels to palette indices.
//
// One Quantizer lives for one conversion (convert_image in convert.h):
// quantizer_new picks the first and second pass from the source base type,
// the palette type and the dither type; the driver fills the histogram (for
// MAKE_PALETTE only), runs first_pass once, second_pass once per layer,
// then delete_func. The quantiser owns its histogram, which the second pass
// reuses as the nearest-colour cache.
//
// Colour histogram cells: (r >> 2, g >> 2, b >> 3), entry R*2048 + G*32 + B,
// centre (4R + 2, 4G + 2, 8B + 4). A cache entry of 0 is "not computed";
// otherwise it holds palette index + 1.
#pragma once

#include <glib.h>

#include <cstdint>

#include "color/convert/convert_types.h"
#include "pixel/tile_manager.h"

struct KespLayer;

enum ConvertDitherType {
  CONVERT_DITHER_NONE = 0,
  CONVERT_DITHER_FS = 1,
  // Exact lookup; only for a palette made of the image's own colours.
  CONVERT_DITHER_NONDESTRUCTIVE = 2,
};

#define CONVERT_HIST_RGB_SIZE (64 * 64 * 32)
#define CONVERT_HIST_GRAY_SIZE 256

struct Quantizer;
using QuantizerFirstPass = void (*)(Quantizer* q);
using QuantizerSecondPass = void (*)(Quantizer* q, KespLayer* layer, TileManager* new_tiles);
using QuantizerFree = void (*)(Quantizer* q);

struct Quantizer {
  QuantizerFirstPass first_pass;
  QuantizerSecondPass second_pass;
  QuantizerFree delete_func;
  int desired_number_of_colors;
  int actual_number_of_colors;  // 0..256 after the first pass
  int cmap[256][3];             // red, green, blue, 0..255
  guint32* histogram;           // 256 or CONVERT_HIST_RGB_SIZE counters
  // The colours convert_pass1_custom copies; set by the driver, which has
  // checked them (1..256 colours). Not owned.
  const guchar* custom_colors;  // custom_count × 3 bytes
  int custom_count;
};

// A new quantiser. source_type is RGB (0) or GRAY (1); an INDEXED source,
// or a dither type the table has no pass for, logs a critical and gives
// null. The histogram is not cleared.
Quantizer* quantizer_new(int source_type, int num_cols, int dither_type, int palette_type);
void quantizer_free(Quantizer* q);

void convert_hist_clear_gray(guint32* histogram);
void convert_hist_clear_rgb(guint32* histogram);
// Counts every pixel's gray level (transparent pixels too).
void convert_hist_add_gray(guint32* histogram, KespLayer* layer);
// Counts every pixel with alpha of 128 or more into its cell; while
// convert_needs_quantize is FALSE also collects its exact colour into
// convert_exact_colors, in the order the pixel-region walk meets them, and
// sets convert_needs_quantize once there are more than num_cols.
void convert_hist_add_rgb(guint32* histogram, KespLayer* layer, int num_cols);

// The exact colours of the last RGB MAKE_PALETTE histogram (the driver
// clears count and flag before counting).
extern guchar convert_exact_colors[256][3];
extern int convert_exact_count;
extern int convert_needs_quantize;

// The Floyd-Steinberg parts of an error e in -255..255 (truncated toward
// zero; the four add up to e) and the error limiter (|e| < 200 stays, else
// ±200). Exposed for the tests.
void convert_fs_parts(int e, int* e1, int* e2, int* e3, int* e4);
int convert_error_limit(int e);
// Entry i of the 216-colour web palette.
void convert_web_color(int i, int* r, int* g, int* b);
