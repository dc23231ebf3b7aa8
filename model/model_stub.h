// STAND-INS for model operations that later model work provides: the undo
// pushes and the floating selection.
// Each has the name and contract of the real operation in its simplest
// honest form:
// - the undo pushes record nothing and return FALSE, releasing what they
//   were handed (as a push does when nothing may be recorded); each call is
//   noted in the service record (model/services_stub.h) under its name;
// - no floating selection exists yet, so its two calls only leave a line.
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

// Selection-mask undo payload: the saved bounded area of the mask (one
// byte per pixel; null when the mask was empty) and its top-left corner.
struct MaskUndoData {
  TileManager* tiles;
  int x, y;
};
struct KespLayer;
// Takes over the payload; on failure destroys its tiles and the payload.
gboolean undo_push_mask(KespImage* image, MaskUndoData* data);
gboolean undo_push_layer_displace(KespImage* image, KespLayer* layer);
// Takes over the layer's current tile manager (the caller installs new tiles
// right after the call); on failure the old tiles are destroyed.
gboolean undo_push_layer_mod(KespImage* image, KespLayer* layer);

// ---- Floating selection ----
void floating_sel_composite(KespLayer* layer, int x, int y, int w, int h, gboolean undo);
void floating_sel_invalidate(KespLayer* layer);

// ---- Selection ----
#include "model/channel_ops.h"

// ---- Colour conversion and compositing ----
#include "model/image_projection.h"

// ---- Shadow and image parasites ----
#include "model/guides.h"
#include "model/image_size.h"
