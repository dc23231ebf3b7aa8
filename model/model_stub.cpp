// STAND-INS: see model_stub.h.
#include "model/model_stub.h"

#include "app/check.h"
#include "app/intl.h"
#include "model/channel.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/parasite_list.h"
#include "model/services_stub.h"
#include "pixel/paint_funcs.h"

#include <vector>

// Undo calls leave a line in the service record, so tests see what was asked.
static void note(const char* name, KespImage* image, int a = 0) {
  kesp_service_note(name, image, a);
}

void undo_free(KespImage* image) { note("undo_free", image); }

// Groups are only brackets here; they open whenever undo is on.
gboolean undo_push_group_start(KespImage* image, int group_type) {
  note("undo_push_group_start", image, group_type);
  return image && image->undo_on;
}

gboolean undo_push_group_end(KespImage* image) {
  note("undo_push_group_end", image);
  return image && image->undo_on;
}

// The area is kept in the record, so tests see what a record would cover.
gboolean undo_push_image(KespImage* image, KespDrawable*, int x1, int y1, int x2, int y2) {
  kesp_service_note4("undo_push_image", image, x1, y1, x2, y2);
  return FALSE;
}

gboolean undo_push_image_mod(KespImage* image, KespDrawable*, int, int, int, int,
                             TileManager* tiles, gboolean) {
  note("undo_push_image_mod", image);
  if (tiles) tile_manager_destroy(tiles);
  return FALSE;
}

gboolean undo_push_channel_mod(KespImage* image, KespChannel*, TileManager* old_tiles) {
  note("undo_push_channel_mod", image);
  if (old_tiles) tile_manager_destroy(old_tiles);
  return FALSE;
}

gboolean undo_push_drawable_parasite(KespImage* image, KespDrawable*, KespParasite*) {
  note("undo_push_drawable_parasite", image);
  return FALSE;
}

gboolean undo_push_drawable_parasite_remove(KespImage* image, KespDrawable*, const char*) {
  note("undo_push_drawable_parasite_remove", image);
  return FALSE;
}

gboolean undo_push_image_parasite(KespImage* image, KespParasite*) {
  note("undo_push_image_parasite", image);
  return FALSE;
}

gboolean undo_push_mask(KespImage* image, MaskUndoData* data) {
  note("undo_push_mask", image);
  if (data) {
    if (data->tiles) tile_manager_destroy(data->tiles);
    g_free(data);
  }
  return FALSE;
}

gboolean undo_push_layer_displace(KespImage* image, KespLayer*) {
  note("undo_push_layer_displace", image);
  return FALSE;
}

gboolean undo_push_layer_mod(KespImage* image, KespLayer* layer) {
  note("undo_push_layer_mod", image);
  KespDrawable* d = KESP_DRAWABLE(layer);
  if (d->tiles) tile_manager_destroy(d->tiles);
  d->tiles = nullptr;
  return FALSE;
}

// No floating selection exists before the floating-selection work lands.
void floating_sel_composite(KespLayer* layer, int, int, int, int, gboolean) {
  note("floating_sel_composite", layer ? KESP_DRAWABLE(layer)->qimage : nullptr);
}

void floating_sel_invalidate(KespLayer* layer) {
  note("floating_sel_invalidate", layer ? KESP_DRAWABLE(layer)->qimage : nullptr);
}
