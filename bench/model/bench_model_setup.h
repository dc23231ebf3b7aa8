// Set-up shared by the model benchmarks: run once per program, it keeps every
// tile in memory (so the bytes counted are the bytes held), registers a swap
// file in the temporary directory and makes the image set.
#pragma once

#include <glib.h>

#include "base/settings.h"
#include "model/kesp_image.h"
#include "pixel/paint_funcs.h"
#include "pixel/tile_swap.h"

inline void base_setup() {
  static bool done = [] {
    tile_cache_size = size_t(8) << 30;
    g_free(swap_path);
    swap_path = g_strdup(g_get_tmp_dir());
    tile_swap_setup();
    paint_funcs_setup();
    image_set_init();
    return true;
  }();
  (void)done;
}
