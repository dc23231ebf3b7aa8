// Desaturate, equalize and invert: one-shot colour corrections without a
// dialog. The drawable operations map the drawable's selection bounds into
// its shadow, merge the shadow back through the selection mask as one undo
// step and ask for the area to be redrawn (the caller flushes the
// displays). The image operations are the Image menu's: they act on the
// image's active drawable and refuse the wrong drawable types with a
// message, changing nothing.
#pragma once

#include <type_traits>

struct KespImage;
struct KespDrawable;
struct KespLut;
struct PixelRegion;

// The frame they share, also the colour procedures': the drawable's
// selection bounds are mapped portion by portion, map(data, source,
// destination), from the drawable into its shadow; the shadow is merged back
// through the selection as one undo step and the area is queued for redraw.
void drawable_map_erased(KespDrawable* drawable, void (*map)(void*, PixelRegion*, PixelRegion*),
                         void* data);
template <typename D>
void drawable_map(KespDrawable* drawable, void (*map)(D*, PixelRegion*, PixelRegion*),
                  std::type_identity_t<D>* data) {
  struct Call {
    void (*map)(D*, PixelRegion*, PixelRegion*);
    D* data;
  } call{map, data};
  drawable_map_erased(
      drawable,
      [](void* c, PixelRegion* src, PixelRegion* dest) {
        auto* k = static_cast<Call*>(c);
        k->map(k->data, src, dest);
      },
      &call);
}
// The frame with a lookup table built for the drawable's bytes per pixel,
// which it frees.
void drawable_apply_lut(KespDrawable* drawable, KespLut* lut);

// RGB and RGBA only: "Desaturate operates only on RGB color drawables."
void image_desaturate(KespImage* image);
// Each pixel's colour becomes (max + min) / 2 of its red, green and blue;
// alpha is kept. The caller makes sure the drawable is RGB or RGBA; null
// does nothing.
void desaturate_drawable(KespDrawable* drawable);

// Not indexed: "Equalize does not operate on indexed drawables."
void image_equalize(KespImage* image);
// Spreads every byte of the pixels (alpha too) evenly over 0..255 by the
// drawable's histogram inside the selection, weighted by the mask. The image
// and mask_only have no effect.
void equalize_drawable(KespImage* image, KespDrawable* drawable, int mask_only);

// Not indexed: "Invert does not operate on indexed drawables." Runs the
// procedure "kesp_invert" on the drawable, and sends "Invert operation
// failed." when it returns no values or no success.
void image_invert(KespImage* image);
// Every colour byte v becomes 255 - v; alpha is kept. Null does nothing.
void invert_drawable(KespDrawable* drawable);
