// Mirroring a tile manager left to right or top to bottom, for the flip
// tool and the flip procedure. Needs no display.
#pragma once

#include "pixel/tile_manager.h"

// The orientations, as the flip procedure numbers them. (The guides own the
// plain names.)
enum FlipType { FLIP_HORIZONTAL = 0, FLIP_VERTICAL = 1 };

// A new tile manager of the source's size, depth and image position (x, y):
// an unchanged copy when flip > 0, else the source mirrored by type (left
// and right exchanged for FLIP_HORIZONTAL, top and bottom for
// FLIP_VERTICAL). The source stays the caller's; none without a source.
TileManager* flip_tiles(TileManager* tiles, int flip, int type);
