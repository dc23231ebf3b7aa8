// STAND-INS for model operations that later model work provides: the undo
// pushes, the selection bounds, colour conversion, compositing into a
// drawable, the shadow buffer and image parasites. Each has the name and
// contract of the real operation in its simplest honest form:
// - the undo pushes record nothing and return FALSE, releasing what they
//   were handed (as a push does when nothing may be recorded); each call is
//   noted in the service record (model/services_stub.h) under its name;
// - kesp_image_apply_image supports what the drawable code asks of it:
//   sources of the drawable's depth, mode 17 ("Replace") through the
//   selection.
// The files that bring the real operations replace this one.
#pragma once

#include <glib.h>

#include "pixel/pixel_region.h"
#include "pixel/tile_manager.h"

struct KespImage;
struct KespDrawable;
struct KespChannel;
struct KespParasite;

// ---- Undo ----
void undo_free(KespImage* image);
gboolean undo_push_group_start(KespImage* image, int group_type);
gboolean undo_push_group_end(KespImage* image);
gboolean undo_push_image(KespImage* image, KespDrawable* drawable, int x1, int y1, int x2, int y2);
gboolean undo_push_image_mod(KespImage* image, KespDrawable* drawable, int x1, int y1, int x2,
                             int y2, TileManager* tiles, gboolean sparse);
gboolean undo_push_channel_mod(KespImage* image, KespChannel* channel, TileManager* old_tiles);
gboolean undo_push_drawable_parasite(KespImage* image, KespDrawable* drawable,
                                     KespParasite* parasite);
gboolean undo_push_drawable_parasite_remove(KespImage* image, KespDrawable* drawable,
                                            const char* name);
gboolean undo_push_image_parasite(KespImage* image, KespParasite* parasite);

#define UNDO_GROUP_MISC 100

// ---- Selection ----
gboolean channel_bounds(KespChannel* mask, int* x1, int* y1, int* x2, int* y2);
gboolean qimage_mask_bounds(KespImage* image, int* x1, int* y1, int* x2, int* y2);
gboolean qimage_mask_is_empty(KespImage* image);

// ---- Colour conversion and compositing ----
// source type 0: RGB (3 bytes), 1: gray (1 byte).
void kesp_image_transform_color(KespImage* image, KespDrawable* drawable, const guchar* src,
                                guchar* dest, int source_type);
void kesp_image_get_color(KespImage* image, int drawable_type, guchar* rgb, const guchar* pixel);
void kesp_image_apply_image(KespImage* image, KespDrawable* drawable, PixelRegion* src2PR,
                            gboolean undo, int opacity, int mode, TileManager* src1_tiles, int x,
                            int y);

// ---- Shadow and image parasites ----
TileManager* kesp_image_shadow(KespImage* image, int width, int height, int bpp);
void kesp_image_free_shadow(KespImage* image);
void kesp_image_attach_parasite(KespImage* image, KespParasite* parasite);
KespParasite* kesp_image_find_parasite(KespImage* image, const char* name);
