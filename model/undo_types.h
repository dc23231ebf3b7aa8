// The undo record kinds: one push operation per kind, each recording what
// an image change is about to replace, with the pop procedure that exchanges
// the kept state with the image's current state (so one record serves for
// Undo and, once moved to the redo stack, for Redo) and the free procedure.
//
// Every push returns TRUE when a record was made and FALSE when nothing was
// recorded (undo disabled, "undo-levels" 0); what the caller handed over is
// then released as each push says. Payloads handed to a push are made with
// g_new / g_new0 and belong to the push from the call on.
//
// Dirty bookkeeping: pushes of pixel, layer, channel, size, guide and
// parasite records mark the image (and the drawable) dirty before recording,
// so an image without undo still becomes dirty; Undo cleans, Redo dirties
// again.
//
// Records that name a drawable hold a reference on it, so a record never
// reaches a destroyed object; a pop whose object has left the image reports
// FALSE and changes nothing.
#pragma once

#include <glib.h>

#include "pixel/tile_manager.h"

struct KespImage;
struct KespDrawable;
struct KespChannel;
struct KespLayer;
struct KespLayerMask;
struct KespParasite;
struct KespGuide;

// Kind of a layer, layer-mask or channel record.
enum { UNDO_KIND_ADD = 0, UNDO_KIND_REMOVE = 1 };

struct ImageUndoData {
  TileManager* tiles;
  KespDrawable* drawable;
  int x1, y1, x2, y2;
  gboolean sparse;
};

// The saved part of the selection mask (one byte per pixel; null when the
// mask was empty) and where it lies.
struct MaskUndoData {
  TileManager* tiles;
  int x, y;
};

struct LayerDisplaceUndoData {
  int layer_ID;
  int offset_x, offset_y;
};

struct TransformUndoData {
  int tool_ID;
  double trans_info[8];
  TileManager* cut_tiles;  // none when pushed
  GSList* path_undo;      // copies of the image's locked paths
};

struct PaintUndoData {
  int tool_ID;
  double lastx, lasty;
  double lastpressure, lastxtilt, lastytilt;
};

struct LayerUndoData {
  KespLayer* layer;
  int prev_position;  // 0 = top
  KespLayer* prev_layer;
  int kind;
};

struct LayerModUndoData {
  KespLayer* layer;
  TileManager* tiles;  // x, y carry the layer's offsets
  int type;
};

struct LayerMaskUndoData {
  KespLayer* layer;
  int apply_mask, edit_mask, show_mask;
  KespLayerMask* mask;
  int mode;  // APPLY 0, DISCARD 1
  int kind;
};

struct ChannelUndoData {
  KespChannel* channel;
  int prev_position;
  KespChannel* prev_channel;
  int kind;
};

struct ChannelModUndoData {
  KespChannel* channel;
  TileManager* tiles;
};

struct FsToLayerUndoData {
  KespLayer* layer;
  KespDrawable* drawable;
};

struct ImageSizeUndoData {
  int width, height;
  int base_type;
};

struct GuideUndoData {
  KespImage* image;
  KespGuide* guide;
  int ref_count, position, orientation, guide_ID;
};

struct ParasiteUndoData {
  KespImage* image;
  KespDrawable* drawable;
  KespParasite* parasite;  // saved copy or null
  char* name;
};

// Copies the area (clamped to the drawable) with copy_region, which shares
// whole aligned tiles with the drawable until either side writes.
gboolean undo_push_image(KespImage* image, KespDrawable* drawable, int x1, int y1, int x2, int y2);
// Takes over tiles (the old pixels: the area's size, or the drawable's size
// with only some tiles valid when sparse); FALSE at once without tiles; on
// failure destroys them.
gboolean undo_push_image_mod(KespImage* image, KespDrawable* drawable, int x1, int y1, int x2,
                             int y2, TileManager* tiles, gboolean sparse);
// Takes over the payload; on failure destroys its tiles and the payload.
gboolean undo_push_mask(KespImage* image, MaskUndoData* data);
gboolean undo_push_layer_displace(KespImage* image, KespLayer* layer);
// Takes over the payload; on failure releases it with its original tiles and
// saved paths.
gboolean undo_push_transform(KespImage* image, TransformUndoData* data);
gboolean undo_push_paint(KespImage* image, PaintUndoData* data);
// Take over the payload; on failure release it and, for a removal, drop the
// reference the record was to take over (which usually destroys the object).
gboolean undo_push_layer(KespImage* image, LayerUndoData* data);
gboolean undo_push_layer_mask(KespImage* image, LayerMaskUndoData* data);
gboolean undo_push_channel(KespImage* image, ChannelUndoData* data);
// Take over the object's current tile manager; the caller gives the object
// new tiles right after the call. On failure the old tiles are destroyed and
// the object's tiles field is null until the caller sets it.
gboolean undo_push_layer_mod(KespImage* image, KespLayer* layer);
// tiles: the channel's current manager (null means the same).
gboolean undo_push_channel_mod(KespImage* image, KespChannel* channel,
                               TileManager* tiles = nullptr);
// Takes over the payload; on failure destroys the layer's backing store
// (the layer no longer refers to it) and releases the payload.
gboolean undo_push_floating_sel_to_layer(KespImage* image, FsToLayerUndoData* data);
// Saves width, height and base type before the caller changes them.
gboolean undo_push_qimage_mod(KespImage* image);
// Saves the guide's fields before the caller changes them; takes one
// reference on the guide when a record is made.
gboolean undo_push_guide(KespImage* image, KespGuide* guide);
// Save a copy of the current parasite of that name (none if absent) before
// the caller attaches or removes one.
gboolean undo_push_image_parasite(KespImage* image, KespParasite* parasite);
gboolean undo_push_image_parasite_remove(KespImage* image, const char* name);
gboolean undo_push_drawable_parasite(KespImage* image, KespDrawable* drawable,
                                     KespParasite* parasite);
gboolean undo_push_drawable_parasite_remove(KespImage* image, KespDrawable* drawable,
                                            const char* name);
gboolean undo_push_floating_sel_rigor(KespImage* image, int layer_ID);
gboolean undo_push_floating_sel_relax(KespImage* image, int layer_ID);
