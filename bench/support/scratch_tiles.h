// The pixel engine as a benchmark of the tiles sets it up: the built-in
// settings, a private directory for the swap file and the benchmark's own
// files, a 4 GiB tile cache (so nothing is swapped while timing) and the
// paint functions' scratch. teardown undoes all of it and removes the
// directory with everything in it.
#pragma once

#include <glib.h>

#include <string>

#include "base/settings.h"
#include "bench/support/temp_dir.h"
#include "pixel/paint_funcs.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_swap.h"

namespace bench_scratch {

// tag names the directory ("kesp-bench-<tag>-XXXXXX" in the temporary directory).
inline std::string setup(const char* tag) {
  kesprc_settings_reset();
  const std::string pattern = std::string("kesp-bench-") + tag + "-XXXXXX";
  gchar* made = g_dir_make_tmp(pattern.c_str(), nullptr);
  std::string dir = made ? made : "";
  g_free(made);
  g_free(swap_path);
  swap_path = g_strdup(dir.c_str());
  tile_cache_size = size_t(4) << 30;
  tile_cache_reset();
  tile_swap_setup();
  paint_funcs_setup();
  return dir;
}

inline void teardown(const std::string& dir) {
  paint_funcs_free();
  tile_cache_reset();
  tile_swap_exit();
  TempDir::remove_tree(dir);
}

}  // namespace bench_scratch
