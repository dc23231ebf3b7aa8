// The image map: the preview-and-apply engine under the interactive colour
// tools. It maps the selected part of a drawable through a per-pixel colour
// function in small steps from the main loop's idle time, writing into the
// drawable itself, and keeps the pixels as they were in a saved copy: every
// pass maps the saved copy (never an earlier preview), abort puts it back,
// commit hands it to the undo history as one step.
//
// Ownership: the tool that creates an ImageMap owns it until it calls
// image_map_commit or image_map_abort, which both end it (the record is
// freed; do not use it afterwards). The map keeps no reference on the
// drawable or the display; the tool ends the map before either goes.
//
// Refresh: with a display each step asks for its portion to be redrawn and
// flushes; without one (display null) the windows are flushed once, when a
// pass completes.
//
// Depth changes: when the drawable has gained an alpha channel since the
// copy was saved (the usual case: Add Alpha Channel while a preview shows),
// the copy is restored with alpha 255 and saved again at the new depth by
// the next apply; the undo record of a commit gets it at the new depth too.
// Any other change of depth cannot be restored: abort then sends "image
// depth change, unable to restore original image".
//
// Single thread: the idle steps and the tool's calls run in the one main
// loop; apply, commit and abort remove the idle step first.
#pragma once

#include <glib.h>

#include <type_traits>

#include "pixel/pixel_region.h"
#include "pixel/tile_manager.h"

struct KespDrawable;
struct QDisplay;

// Maps one portion: src (of the saved copy) and dest (of the drawable's
// shadow) lie on the same portion with the same size and bytes per pixel;
// the function writes the mapped pixels of src into dest.
using ImageMapApplyFunc = void (*)(PixelRegion* src, PixelRegion* dest, void* user_data);

struct ImageMap {
  QDisplay* display;       // refreshed after every step, or null
  KespDrawable* drawable;  // being mapped
  // The drawable's pixels over the rectangle being mapped, its origin in
  // the drawable in saved->x, saved->y; null until the first apply.
  TileManager* saved;
  // The colour function: apply_func, or for the typed form of apply
  // typed_func called through typed_call.
  ImageMapApplyFunc apply_func;
  void (*typed_func)();
  void (*typed_call)(void (*func)(), PixelRegion* src, PixelRegion* dest, void* user_data);
  void* user_data;
  TileManager* shadow;     // the destination's tiles while a pass runs
  PixelRegion srcPR;       // over the saved copy, from (0, 0)
  PixelRegion destPR;      // over the shadow, at the saved rectangle
  PixelRegionIterator* pr; // null when no pass runs
  int state;               // 1 while a pass runs (the idle step is installed)
  guint idle;              // the idle step's source, 0 when none
};

// A new map of the drawable, no copy saved yet, no pass. The display may be
// null. Touches no pixels.
ImageMap* image_map_create(QDisplay* display, KespDrawable* drawable);

// (Re)starts a pass from the first portion with the function and its data
// (kept until the next apply; the caller keeps them alive). Restores and
// saves again first when the selection bounds (or the depth) changed since
// the copy was saved. Does nothing more when the drawable has left its image
// or the selection does not touch the drawable.
void image_map_apply(ImageMap* map, ImageMapApplyFunc func, void* user_data);
// The same with a typed user data, for instance
//   image_map_apply(map, kesp_lut_image_map_process, lut);
template <typename D>
void image_map_apply(ImageMap* map, void (*func)(PixelRegion*, PixelRegion*, D*),
                     std::type_identity_t<D>* user_data);

// One step: maps one portion (at most one tile) and composites it into the
// drawable through the selection. TRUE while portions remain; FALSE when the
// pass has ended (or no pass runs). The idle step of a pass; tests and
// commit call it directly.
gboolean image_map_do(ImageMap* map);

// Maps what the pass still has to map, records one undo step of the saved
// rectangle (none when nothing was applied or the drawable left its image)
// and ends the map.
void image_map_commit(ImageMap* map);
// Stops the pass, puts the saved copy back into the drawable and asks for
// it to be redrawn, and ends the map. The caller flushes the displays.
void image_map_abort(ImageMap* map);

// The unmapped colour at drawable point (x, y): a new 5-byte record {red,
// green, blue, alpha, index} (g_free it). Without a saved copy the
// drawable's current colour; null for a null map, a point outside the saved
// rectangle, or an indexed drawable that has left its image.
guchar* image_map_get_color_at(ImageMap* map, int x, int y);

// ---- implementation of the typed form ----
namespace image_map_detail {
using Erased = void (*)();
void apply_typed(ImageMap* map, Erased func,
                 void (*call)(Erased func, PixelRegion*, PixelRegion*, void*), void* user_data);
}  // namespace image_map_detail

template <typename D>
void image_map_apply(ImageMap* map, void (*func)(PixelRegion*, PixelRegion*, D*),
                     std::type_identity_t<D>* user_data) {
  using Typed = void (*)(PixelRegion*, PixelRegion*, D*);
  image_map_detail::apply_typed(
      map, reinterpret_cast<image_map_detail::Erased>(func),
      [](image_map_detail::Erased f, PixelRegion* src, PixelRegion* dest, void* data) {
        reinterpret_cast<Typed>(f)(src, dest, static_cast<D*>(data));
      },
      user_data);
}
