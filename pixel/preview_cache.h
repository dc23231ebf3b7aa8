// Preview cache: the small previews of one drawable, in several sizes.
//
// The cache is a GSList of PreviewCacheEntry held by its drawable (a GSList*
// starting empty; the functions take its address). The cache owns every
// buffer in it. A request is served from an exact match or by scaling down a
// larger cached preview (nearest neighbour), which is then cached too. The
// drawable invalidates the cache whenever its pixels change and when it is
// destroyed.
#pragma once

#include <glib.h>

#include "pixel/temp_buf.h"

struct PreviewCacheEntry {
  TempBuf* preview;
  int width;
  int height;
};

// Frees every cached buffer and empties the list.
void kesp_preview_cache_invalidate(GSList** cache);
// Hands a newly rendered preview to the cache, which owns it from now on.
// With more than 5 entries the one of smallest area goes first.
void kesp_preview_cache_add(GSList** cache, TempBuf* buf);
// A preview of exactly width × height, owned by the cache (never free it);
// null when nothing cached is at least that large in both dimensions.
TempBuf* kesp_preview_cache_get(GSList** cache, int width, int height);
