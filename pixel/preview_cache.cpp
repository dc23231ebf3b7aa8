// Preview cache of drawables.
#include "pixel/preview_cache.h"

#include <string.h>

namespace {

// Both ways into the list, a rendered buffer passed to add and a scaled copy made by get, go
// through insert_preview, which wraps the buffer in an entry and places it by size. Only add
// evicts, and it does so before inserting, so the new buffer is never the one dropped. A pointer
// returned by get stays valid until an add evicts its entry or the cache is invalidated.
void insert_in_order(GSList** cache, PreviewCacheEntry* entry) {
  int pos = 0;
  for (GSList* l = *cache; l; l = l->next, pos++) {
    auto* e = static_cast<PreviewCacheEntry*>(l->data);
    // Both dimensions must be smaller, so a 64 × 8 entry stays ahead of a new 32 × 32 one: the
    // list is not strictly ordered by area.
    if (e->width < entry->width && e->height < entry->height) {
      *cache = g_slist_insert(*cache, entry, pos);
      return;
    }
  }
  *cache = g_slist_append(*cache, entry);
}

// A new entry for buf, which the cache then owns.
void insert_preview(GSList** cache, TempBuf* buf) {
  auto* entry = g_new(PreviewCacheEntry, 1);
  entry->preview = buf;
  entry->width = buf->width;
  entry->height = buf->height;
  insert_in_order(cache, entry);
}

void free_entry(PreviewCacheEntry* entry) {
  temp_buf_free(entry->preview);
  g_free(entry);
}

}  // namespace

void kesp_preview_cache_invalidate(GSList** cache) {
  // g_slist_free releases only the list nodes, so entries and their buffers go first.
  for (GSList* l = *cache; l; l = l->next) free_entry(static_cast<PreviewCacheEntry*>(l->data));
  g_slist_free(*cache);
  *cache = nullptr;
}

void kesp_preview_cache_add(GSList** cache, TempBuf* buf) {
  if (g_slist_length(*cache) > 5) {
    PreviewCacheEntry* smallest = nullptr;
    for (GSList* l = *cache; l; l = l->next) {
      auto* e = static_cast<PreviewCacheEntry*>(l->data);
      // On equal areas the later entry is taken.
      if (!smallest || e->width * e->height <= smallest->width * smallest->height) smallest = e;
    }
    *cache = g_slist_remove(*cache, smallest);
    free_entry(smallest);
  }
  insert_preview(cache, buf);
}

TempBuf* kesp_preview_cache_get(GSList** cache, int width, int height) {
  for (GSList* l = *cache; l; l = l->next) {
    auto* e = static_cast<PreviewCacheEntry*>(l->data);
    if (e->width == width && e->height == height && e->preview) return e->preview;
  }
  PreviewCacheEntry* choice = nullptr;
  for (GSList* l = *cache; l; l = l->next) {
    auto* e = static_cast<PreviewCacheEntry*>(l->data);
    if (e->width < width || e->height < height) continue;
    if (!choice || !(e->width < choice->width && e->height < choice->height)) choice = e;
  }
  if (!choice) return nullptr;
  if (!choice->preview) g_error("kesp_preview_cache_get:: Invalid cache item");

  TempBuf* src = choice->preview;
  TempBuf* dest = temp_buf_new(width, height, src->bytes, 0, 0, nullptr);
  const double x_ratio = double(src->width) / double(width);
  const double y_ratio = double(src->height) / double(height);
  const guchar* s = temp_buf_data(src);
  guchar* d = temp_buf_data(dest);
  const int bytes = src->bytes;
  for (int y = 0; y < height; y++) {
    // Truncation keeps the row inside the source: from 64 rows to 48 the ratio is 1.333, and row
    // 47 reads row 62.
    const guchar* srow = s + size_t(int(y * y_ratio)) * src->width * bytes;
    for (int x = 0; x < width; x++)
      memcpy(d + (size_t(y) * width + x) * bytes, srow + size_t(int(x * x_ratio)) * bytes,
             size_t(bytes));
  }
  insert_preview(cache, dest);
  return dest;
}
