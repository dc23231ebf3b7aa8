/*
 * Keeps the program-wide list of named pixel copies and tells one listener when buffers go.
 * Deleting one buffer and freeing them all both go through free_buffer, which unlinks before it
 * frees; the callers notify afterwards, so the listener sees the list as it then stands.
 */
#include "model/named_buffers.h"

#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"

static GSList* named_buffers = nullptr;
static NamedBuffersChanged listener = nullptr;

GSList* named_buffers_list() { return named_buffers; }

void named_buffers_set_listener(NamedBuffersChanged changed) { listener = changed; }

void named_buffer_new(TileManager* tiles, const char* name) {
  if (!tiles) return;
  const int w = tile_manager_width(tiles), h = tile_manager_height(tiles);
  NamedBuffer* nb = g_new(NamedBuffer, 1);
  nb->buf = tile_manager_new(w, h, tile_manager_bpp(tiles));
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, tiles, 0, 0, w, h, false);
  pixel_region_init(&destPR, nb->buf, 0, 0, w, h, true);
  copy_region(&srcPR, &destPR);
  nb->name = g_strdup(name ? name : "");
  named_buffers = g_slist_append(named_buffers, nb);
}

static void free_buffer(NamedBuffer* nb) {
  named_buffers = g_slist_remove(named_buffers, nb);
  g_free(nb->name);
  tile_manager_destroy(nb->buf);
  g_free(nb);
}

void named_buffer_delete(NamedBuffer* nb) {
  // Only the pointer is compared, so a buffer freed earlier is turned away without being read.
  if (!g_slist_find(named_buffers, nb)) return;
  free_buffer(nb);
  if (listener) listener();
}

void named_buffers_free() {
  if (!named_buffers) return;
  while (named_buffers) free_buffer(static_cast<NamedBuffer*>(named_buffers->data));
  if (listener) listener();
}
