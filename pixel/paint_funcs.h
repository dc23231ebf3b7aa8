// Row compositing: the layer modes, the fixed-point arithmetic they share,
// the combine and initial row functions, colour-space conversions and the
// small row helpers used by the region functions (pixel/paint_funcs_region.h).
//
// Every function works on plain byte rows of `length` pixels; pixels are 1 to
// 4 bytes with alpha last (gray 1, gray+alpha 2, RGB 3, RGBA 4; indexed 1,
// indexed+alpha 2). Source 1 is the bottom row and gives the result's format;
// source 2 is the top row, already passed through the layer mode. A missing
// mask (nullptr) behaves as a mask of constant 255. Affect flags hold one int
// per byte of source 1; a byte whose flag is 0 is copied from source 1.
//
// Module state (scratch rows, the colour-index cache, the dissolve table) is
// made by paint_funcs_setup, which must run once before any compositing, and
// released by paint_funcs_free. Single thread only.
#pragma once

#include <glib.h>
#include <stdint.h>

enum LayerMode {
  NORMAL_MODE = 0,
  DISSOLVE_MODE = 1,
  BEHIND_MODE = 2,
  MULTIPLY_MODE = 3,
  SCREEN_MODE = 4,
  OVERLAY_MODE = 5,
  DIFFERENCE_MODE = 6,
  ADDITION_MODE = 7,
  SUBTRACT_MODE = 8,
  DARKEN_ONLY_MODE = 9,
  LIGHTEN_ONLY_MODE = 10,
  HUE_MODE = 11,
  SATURATION_MODE = 12,
  COLOR_MODE = 13,
  VALUE_MODE = 14,
  DIVIDE_MODE = 15,
  ERASE_MODE = 16,
  REPLACE_MODE = 17,
};

enum CombineType {
  COMBINE_INDEXED_WITH_INDEXED = 0,
  COMBINE_INDEXED_WITH_INDEXED_ALPHA = 1,
  COMBINE_INDEXED_ALPHA_WITH_INDEXED_ALPHA = 2,
  COMBINE_COLOR_ALPHA_WITH_INDEXED_ALPHA = 3,
  COMBINE_COLOR_ALPHA_WITH_CHANNEL_MASK = 4,
  COMBINE_COLOR_ALPHA_WITH_CHANNEL_SELECTION = 5,
  COMBINE_COLOR_WITH_COLOR = 6,
  COMBINE_COLOR_WITH_COLOR_ALPHA = 7,
  COMBINE_COLOR_ALPHA_WITH_COLOR = 8,
  COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA = 9,
  BEHIND_COLOR = 20,
  BEHIND_INDEXED = 21,
  REPLACE_COLOR = 22,
  REPLACE_INDEXED = 23,
  ERASE_COLOR = 24,
  ERASE_INDEXED = 25,
  NO_COMBINATION = 26,
};

enum InitialType {
  INITIAL_FROM_CHANNEL_MASK = 0,
  INITIAL_FROM_CHANNEL_SELECTION = 1,
  INITIAL_FROM_INDEXED = 2,
  INITIAL_FROM_INDEXED_ALPHA = 3,
  INITIAL_FROM_COLOR = 4,
  INITIAL_FROM_COLOR_ALPHA = 5,
};

struct LayerModeInfo {
  int affect_alpha;
  int increase_opacity;
  int decrease_opacity;
  const char* name;  // display name, to be translated with _()
};

// One row per LayerMode, 18 rows.
extern const LayerModeInfo layer_modes[];
#define KESP_LAYER_MODE_COUNT 18

// ---- Fixed-point arithmetic (sign-preserving shifts; a may be negative) ----

// a × b / 255 rounded, for a, b in 0…255.
static inline int round_mul(int a, int b) {
  int t = a * b + 128;
  return ((t >> 8) + t) >> 8;
}

// a × b × c / 65025, rounded by the system's fixed formula.
static inline int round_mul3(int a, int b, int c) {
  int t = a * b * c + 0x7F5B;
  return ((t >> 7) + t) >> 16;
}

// x moved towards y by weight w (0…255).
static inline int blend_by(int x, int y, int w) { return x + round_mul(y - x, w); }

// ---- Set-up ----

void paint_funcs_setup();
void paint_funcs_free();
// The shared scratch buffer, enlarged to at least size bytes; contents are
// not kept between calls. Owned by the module.
guchar* paint_funcs_scratch(size_t size);
// Test switches (the results are the same either way): false makes the
// vector paths use their baseline form even on processors with AVX2 or
// AVX-512; true gives back what the processor has. paint_funcs_use_avx512
// alone keeps or drops the sixteen-pixel form, leaving the AVX2 one.
void paint_funcs_use_avx2(bool allowed);
void paint_funcs_use_avx512(bool allowed);

// ---- Layer modes ----

// Applies mode to two colour rows. *result is set to src2 itself (Normal,
// Behind, Erase, Replace, colour modes on gray) or to a module scratch row in
// the format of src2 (valid until the next call). The return value is the
// combine type; *mode_affects_alpha receives the mode's affects-alpha flag.
// Dissolve spends the opacity in the dissolve itself: its result row must be
// combined at opacity 255.
int layer_mode_apply_row(const guchar* src1, const guchar* src2, const guchar** result,
                         int x, int y, int opacity, int length, int mode, int bytes1,
                         int bytes2, int has_alpha1, int has_alpha2,
                         int* mode_affects_alpha);

// The same for indexed rows: *result is always src2.
int layer_mode_apply_indexed_row(const guchar* src1, const guchar* src2,
                                 const guchar** result, int mode, int has_alpha1,
                                 int has_alpha2);

// Dissolve noise. A pixel is kept with probability (alpha × opacity) / 65025
// (alpha 255 for a source without alpha) and then written fully opaque; the
// others become transparent. The noise depends on the image position (x, y)
// only, not on how a row is cut into pieces. dest_bytes is src_bytes + 1 for
// a source without alpha, else src_bytes.
void dissolve_row(const guchar* src, guchar* dest, int x, int y, int opacity, int length,
                  int src_bytes, int dest_bytes, int has_alpha);

// Dissolve of an RGBA row over an RGBA row without a mask, every byte
// affected: the same pixels as layer_mode_apply_row followed by combine
// type 9 at opacity 255, in one pass.
void dissolve_over_rgba_row(const guchar* src1, const guchar* src2, guchar* dest, int x,
                            int y, int opacity, int length);

// ---- Combine rows (one per combine type); dest has the format of src1 ----
//
// bytes1 / bytes2 are the pixel sizes of src1 / src2. `data` is the colour map
// (3 bytes per entry) for type 3 and the channel colour for types 4 and 5.

void combine_row_indexed_with_indexed(const guchar* src1, const guchar* src2, guchar* dest,
                                      const guchar* mask, int opacity, const int* affect,
                                      int length, int bytes);
void combine_row_indexed_with_indexed_alpha(const guchar* src1, const guchar* src2,
                                            guchar* dest, const guchar* mask, int opacity,
                                            const int* affect, int length, int bytes);
void combine_row_indexed_alpha_with_indexed_alpha(const guchar* src1, const guchar* src2,
                                                  guchar* dest, const guchar* mask,
                                                  int opacity, const int* affect, int length);
void combine_row_color_alpha_with_indexed_alpha(const guchar* src1, const guchar* src2,
                                                guchar* dest, const guchar* mask,
                                                const guchar* cmap, int opacity, int length,
                                                int bytes);
void combine_row_color_alpha_with_channel(const guchar* src1, const guchar* channel,
                                          guchar* dest, const guchar* color, int opacity,
                                          int length, int bytes, int as_selection);
void combine_row_color_with_color(const guchar* src1, const guchar* src2, guchar* dest,
                                  const guchar* mask, int opacity, const int* affect,
                                  int length, int bytes);
void combine_row_color_with_color_alpha(const guchar* src1, const guchar* src2,
                                        guchar* dest, const guchar* mask, int opacity,
                                        const int* affect, int length, int bytes);
// Types 8 (has_alpha2 false, src2 has bytes1 - 1 bytes) and 9.
void combine_row_color_alpha_with_color(const guchar* src1, const guchar* src2,
                                        guchar* dest, const guchar* mask, int opacity,
                                        const int* affect, int mode_affects_alpha,
                                        int length, int bytes1, int has_alpha2);
// The same over `rows` rows with the given row strides (bytes); mask may be
// null (mask_stride unused then).
void combine_rows_color_alpha_with_color(const guchar* src1, int stride1, const guchar* src2,
                                         int stride2, guchar* dest, int dest_stride,
                                         const guchar* mask, int mask_stride, int opacity,
                                         const int* affect, int mode_affects_alpha, int length,
                                         int rows, int bytes1, int has_alpha2);
// Behind: src2 may lack alpha (bytes2 = bytes1 - 1); it then counts as opaque.
void behind_row_color(const guchar* src1, const guchar* src2, guchar* dest,
                      const guchar* mask, int opacity, const int* affect, int length,
                      int bytes1, int bytes2);
void behind_row_indexed(const guchar* src1, const guchar* src2, guchar* dest,
                        const guchar* mask, int opacity, const int* affect, int length,
                        int bytes1, int bytes2);
void replace_row_color(const guchar* src1, const guchar* src2, guchar* dest,
                       const guchar* mask, int opacity, const int* affect, int length,
                       int bytes1, int bytes2);
void replace_row_indexed(const guchar* src1, const guchar* src2, guchar* dest,
                         const guchar* mask, int opacity, const int* affect, int length,
                         int bytes1, int bytes2);
void erase_row_color(const guchar* src1, const guchar* src2, guchar* dest,
                     const guchar* mask, int opacity, int length, int bytes);
void erase_row_indexed(const guchar* src1, const guchar* src2, guchar* dest,
                       const guchar* mask, int opacity, int length, int bytes);

// Dispatches on combine type (0 to 9 and 20 to 26); 26 warns "NO_COMBINATION",
// other values "UNKNOWN COMBINATION", and nothing is written for either.
void combine_row(int type, const guchar* src1, const guchar* src2, guchar* dest,
                 const guchar* mask, const guchar* data, int opacity, const int* affect,
                 int mode_affects_alpha, int length, int bytes1, int bytes2);

// Floating-point replace through a mask (required); bytes1 must equal bytes2,
// else the warning "replace_pixels only works on commensurate pixel regions".
void replace_pixels(const guchar* src1, const guchar* src2, guchar* dest,
                    const guchar* mask, int length, int opacity, const int* affect,
                    int bytes1, int bytes2);

// ---- Initial rows: start a projection row (dest always has alpha) ----

// Channel value into every colour byte, alpha 255 (dest_bytes 2 or 4).
void initial_row_channel(const guchar* src, guchar* dest, int length, int dest_bytes);
void initial_row_indexed(const guchar* src, guchar* dest, const guchar* cmap, int length);
void initial_row_indexed_alpha(const guchar* src, guchar* dest, const guchar* mask,
                               const guchar* cmap, int opacity, int length);
// src has `bytes` colour bytes; dest bytes + 1.
void initial_row_color(const guchar* src, guchar* dest, const guchar* mask, int opacity,
                       const int* affect, int length, int bytes);
// src and dest have `bytes` bytes, alpha last.
void initial_row_color_alpha(const guchar* src, guchar* dest, const guchar* mask,
                             int opacity, const int* affect, int length, int bytes);

// ---- Small row functions ----

void color_pixels(guchar* dest, const guchar* color, int length, int bytes);
void add_alpha_row(const guchar* src, guchar* dest, int length, int bytes);
void extract_alpha_row(const guchar* src, const guchar* mask, guchar* dest, int length,
                       int bytes);
void apply_mask_to_alpha_row(guchar* row, const guchar* mask, int opacity, int length,
                             int bytes);
void combine_mask_into_alpha_row(guchar* row, const guchar* mask, int opacity, int length,
                                 int bytes);
// A continuous stroke's dab: the mask joins the stroke's coverage,
// cover[i] + (255 - cover[i]) · mask[i] · opacity (rounded products, as
// combine_mask_into_alpha_row), and the alpha of pixel i of pixels (bytes
// per pixel) is multiplied by the coverage so far: rows rows of length
// pixels, each buffer at its own stride.
void accumulate_coverage_rows(guchar* cover, int cover_stride, const guchar* mask,
                              int mask_stride, guchar* pixels, int pixel_stride, int opacity,
                              int length, int rows, int bytes);
void swap_rows(guchar* a, guchar* b, int count);
void gray_to_color_alpha_row(const guchar* src, guchar* dest, int length, int dest_bytes);
// dest has alpha: bytes when the source has alpha, bytes + 1 otherwise.
void extract_from_color_row(guchar* src, guchar* dest, const guchar* mask,
                            const guchar* background, int cut, int length, int bytes,
                            int has_alpha);
// dest is RGBA.
void extract_from_indexed_row(guchar* src, guchar* dest, const guchar* mask,
                              const guchar* cmap, const guchar* background, int cut,
                              int length, int bytes, int has_alpha);

// ---- Colour conversions (ints 0…255 in place) ----

void rgb_to_hsv(int* r, int* g, int* b);
void hsv_to_rgb(int* h, int* s, int* v);
void rgb_to_hls(int* r, int* g, int* b);
void hls_to_rgb(int* h, int* l, int* s);
int rgb_to_lightness(int r, int g, int b);

// base_type a KespImageBaseType (indexed through cmap); others write nothing.
void map_to_rgb(int base_type, const guchar* cmap, const guchar* pixel, guchar* rgb);

// Index of the nearest colour-map entry (squared distance, lower index on
// ties). Answers are cached by (image, colour); `image` only serves as part of
// the key. A cached answer is trusted only while the entry it names still has
// the colour it had; the image model also calls
// map_rgb_to_indexed_forget(image) when the image's colour map changes and
// when the image is destroyed.
int map_rgb_to_indexed(const guchar* cmap, int num_cols, const void* image, int r, int g,
                       int b);
void map_rgb_to_indexed_forget(const void* image);
// Hit and miss counters of the colour-index cache.
void map_rgb_to_indexed_stats(guint* hits, guint* misses);

// ---- Region functions ----
//
// Each applies the row functions above over the portions of its regions
// (pixel/pixel_region.h). Regions are of equal size; a null mask counts as
// 255 everywhere. Regions that are written must be initialised dirty.

struct PixelRegion;
struct Tile;

// Every pixel = colour (region bytes long).
void color_region(PixelRegion* dest, const guchar* color);
// Same size and format. Where both are tile regions and a portion covers a
// whole tile at offset (0, 0) in both, the source tile is shared into the
// destination (copy-on-write) instead of copied.
void copy_region(PixelRegion* src, PixelRegion* dest);
// dest has one byte more; alpha 255 appended.
void add_alpha_region(PixelRegion* src, PixelRegion* dest);
// dest (1 byte) = round_mul(source alpha, mask).
void extract_alpha_region(PixelRegion* src, PixelRegion* mask, PixelRegion* dest);
// Copies the pixels under mask into dest (with alpha; RGBA for indexed
// sources); with cut, takes them out of src (src must then be
// dirty): alpha reduced, or colours blended towards background without alpha.
void extract_from_region(PixelRegion* src, PixelRegion* dest, PixelRegion* mask,
                         const guchar* cmap, const guchar* background, int base_type,
                         int has_alpha, int cut);
void swap_region(PixelRegion* a, PixelRegion* b);
void apply_mask_to_region(PixelRegion* region, PixelRegion* mask, int opacity);
void combine_mask_and_region(PixelRegion* region, PixelRegion* mask, int opacity);
void gray_to_region(PixelRegion* src, PixelRegion* dest);

// Starts a projection region from its bottom layer.
void initial_region(PixelRegion* src, PixelRegion* dest, PixelRegion* mask,
                    const guchar* cmap, int opacity, int mode, const int* affect,
                    int type);
// Combines src2 over src1 into dest in the given layer mode and combine type
// (0 to 9). dest is usually src1's own storage: rows of src2 that are fully
// transparent are then left alone when the mode cannot raise opacity. Rows
// of any width are handled.
void combine_regions(PixelRegion* src1, PixelRegion* src2, PixelRegion* dest,
                     PixelRegion* mask, const guchar* data, int opacity, int mode,
                     const int* affect, int type);
// Replaces through mask with replace_pixels; data and type are unused.
void combine_regions_replace(PixelRegion* src1, PixelRegion* src2, PixelRegion* dest,
                             PixelRegion* mask, const guchar* data, int opacity,
                             const int* affect, int type);

// Brings the row hints of rows first…last (inclusive) of a locked tile up to
// date.
void update_tile_rowhints(Tile* tile, int first, int last);

// Test and benchmark switch: with false, combine_regions never takes its
// transparent-row and opaque-row shortcuts. On by default.
void paint_funcs_set_shortcuts(bool enabled);
