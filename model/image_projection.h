// The image projection (the composite of the visible layers and channels
// that the displays render from), the two functions through which every
// edit writes pixels into a drawable, colour conversion between the
// palette's RGB and an image's pixel types, and the composite preview.
//
// The projection is an RGBA (RGB and indexed images) or GRAYA tile manager
// of the image's size, owned by the image, built lazily tile by tile by its
// validation procedure and rebuilt over an area on request.
#pragma once

#include <glib.h>

#include "pixel/pixel_region.h"
#include "pixel/temp_buf.h"
#include "pixel/tile_manager.h"

struct KespImage;
struct KespDrawable;

// Valid combinations: [destination drawable type][source bytes 0..4] ->
// combine type, or -1.
extern const int valid_combinations[6][5];

// ---- Projection ----
void kesp_image_allocate_projection(KespImage* image);
void kesp_image_free_projection(KespImage* image);
void kesp_image_projection_realloc(KespImage* image);
// Made again first when missing or of another size than the image.
TileManager* kesp_image_projection(KespImage* image);
int kesp_image_projection_type(KespImage* image);
int kesp_image_projection_bytes(KespImage* image);
int kesp_image_projection_opacity(KespImage* image);  // 255
TileManager* kesp_image_composite(KespImage* image);
int kesp_image_composite_type(KespImage* image);
int kesp_image_composite_bytes(KespImage* image);
// Rebuilds that area of the projection from the layers and channels.
void kesp_image_construct(KespImage* image, int x, int y, int w, int h);
// The displays' refresh of an area whose visible part is (x1, y1)-(x2, y2):
// tiles outside it are only invalidated, invalid tiles inside are rebuilt.
void kesp_image_invalidate(KespImage* image, int x, int y, int w, int h, int x1, int y1,
                           int x2, int y2);
void kesp_image_invalidate_without_render(KespImage* image, int x, int y, int w, int h, int x1,
                                          int y1, int x2, int y2);
// The projection's validation procedure.
void kesp_image_validate(TileManager* tm, Tile* tile);

// ---- Editing ----
// Which bytes of the drawable an edit may change.
void kesp_image_get_active_channels(KespImage* image, KespDrawable* drawable, int* active);
// Composites src2 (placed at x, y in drawable coordinates) over the drawable
// (or over src1_tiles when given) through the selection with opacity and
// layer mode; with undo an image-area record of the touched part comes
// first. Only the overlap with the drawable (and the selection mask) is
// touched.
void kesp_image_apply_image(KespImage* image, KespDrawable* drawable, PixelRegion* src2PR,
                            gboolean undo, int opacity, int mode, TileManager* src1_tiles, int x,
                            int y);
// Replaces pixels by src2 weighted by maskPR (of src2's size and place) and
// the selection. maskPR is clipped along with src2.
void kesp_image_replace_image(KespImage* image, KespDrawable* drawable, PixelRegion* src2PR,
                              gboolean undo, int opacity, PixelRegion* maskPR, int x, int y);

// ---- Colour ----
// The palette colour in the drawable's type (without drawable: the image's
// base type with alpha); alpha is not written.
void kesp_image_get_foreground(KespImage* image, KespDrawable* drawable, guchar* fg);
void kesp_image_get_background(KespImage* image, KespDrawable* drawable, guchar* bg);
// source type 0: RGB (3 bytes), 1: gray (1 byte).
void kesp_image_transform_color(KespImage* image, KespDrawable* drawable, const guchar* src,
                                guchar* dest, int source_type);
void kesp_image_get_color(KespImage* image, int drawable_type, guchar* rgb, const guchar* pixel);
// The pixels of srcPR, of the drawable type src_type, into destPR (of the
// same size) in the drawable's type with alpha: colours through
// kesp_image_transform_color (indexed ones through the image's colormap),
// indices kept from indexed to indexed; the alpha kept, or opaque where the
// source has none.
void kesp_image_convert_region(KespImage* image, KespDrawable* drawable, PixelRegion* srcPR,
                               int src_type, PixelRegion* destPR);
// 5 new bytes {r, g, b, alpha, 0} of the composite (g_free them), or null
// outside the image.
guchar* kesp_image_get_color_at(KespImage* image, int x, int y);

// ---- Composite preview ----
// A new buffer: 4 bytes per pixel for RGB and indexed images, 2 for gray.
TempBuf* kesp_image_construct_composite_preview(KespImage* image, int width, int height);
// Cached (owned by the image); null for a component above 4.
TempBuf* kesp_image_composite_preview(KespImage* image, int component, int width, int height);
gboolean kesp_image_preview_valid(KespImage* image, int component);
void kesp_image_invalidate_preview(KespImage* image);
