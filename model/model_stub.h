// The model operations that first stood in here have all landed; this header
// only gathers their headers for the files that include it.
#pragma once

#include <glib.h>

#include "pixel/pixel_region.h"
#include "pixel/tile_manager.h"

struct KespImage;
struct KespDrawable;
struct KespChannel;
struct KespParasite;

// ---- Undo ----
#include "model/undo.h"
#include "model/undo_types.h"

// ---- Floating selection ----
#include "model/floating_sel.h"

// ---- Selection ----
#include "model/channel_ops.h"

// ---- Colour conversion and compositing ----
#include "model/image_projection.h"

// ---- Shadow and image parasites ----
#include "model/guides.h"
#include "model/image_size.h"
