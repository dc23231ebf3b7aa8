/*
 * Keeps one hook and its data pointer in file-level variables and passes each fetched tile to it,
 * or does nothing while the hook is null.
 */
#include "libs/kesp116/kesp116_tile_fetch.h"

namespace {

KespTileFetchHook fetch_hook = nullptr;
gpointer fetch_hook_data = nullptr;

}  // namespace

void kesp_tile_set_fetch_hook(KespTileFetchHook hook, gpointer data) {
  fetch_hook = hook;
  fetch_hook_data = data;
}

void kesp_tile_fetch_notify(const KespTile* tile) {
  if (fetch_hook) fetch_hook(tile, fetch_hook_data);
}
