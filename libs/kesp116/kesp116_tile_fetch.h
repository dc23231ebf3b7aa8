// Watching the tiles a plug-in fetches from the editor, for programs that
// must show what they read (a thumbnail built from the rows it samples reads
// no other tile rows). Off unless a hook is set; one hook per process.
#pragma once

#include <glib.h>

#include "libs/kesp116/kesp116.h"

// Called once per tile fetched over the pipe, after its data arrived; the
// tile's drawable, number and shadow flag say which it was.
using KespTileFetchHook = void (*)(const KespTile* tile, gpointer data);

// Replaces the hook (NULL: none).
void kesp_tile_set_fetch_hook(KespTileFetchHook hook, gpointer data);

// Run by the library after each fetch; calls the hook if one is set.
void kesp_tile_fetch_notify(const KespTile* tile);
