// The floating selection: a layer lying over one drawable of its image (a
// layer, a layer mask or a channel), shown composited onto it. The pixels
// of that drawable under the layer are kept in the layer's backing store and
// restored before each new composite, so the layer can move.
//
// An image has at most one floating selection, and it is the image's top
// layer. Operations on a layer without image do nothing. Rectangles are in
// image coordinates and are cut to the overlap of the layer and the drawable.
//
// A floating selection has the image's type, with or without alpha, over any
// drawable of its image; one over a channel or a layer mask may also be gray
// with alpha (what a paste or a floated selection makes there in any image).
// Its pixels are kept as they are; where they are of another kind (colour,
// gray, indexed) than what it floats on, or cannot be combined with it as
// they are, the composite converts them first.
#pragma once

#include <glib.h>

#include "pixel/boundary.h"

struct KespLayer;
struct KespDrawable;

// Whether the layer may float on the drawable (of an image), by the rule
// above. Nothing changes.
gboolean floating_sel_suits(KespLayer* layer, KespDrawable* drawable);
// TRUE when the layer now floats on the drawable. FALSE with a message when
// the layer does not suit the drawable (nothing changed) or, asked to float
// on the floating selection, what it would float on once that is anchored
// (the anchoring stays). FALSE when the drawable has no image, or when the
// image refuses the layer (one of another image or already in it; an earlier
// floating selection is anchored by then).
gboolean floating_sel_attach(KespLayer* layer, KespDrawable* drawable);
void floating_sel_remove(KespLayer* layer);
void floating_sel_anchor(KespLayer* layer);
void floating_sel_activate_drawable(KespLayer* layer);
void floating_sel_to_layer(KespLayer* layer);
void floating_sel_store(KespLayer* layer, int x, int y, int w, int h);
void floating_sel_restore(KespLayer* layer, int x, int y, int w, int h);
void floating_sel_rigor(KespLayer* layer, gboolean undo);
void floating_sel_relax(KespLayer* layer, gboolean undo);
void floating_sel_composite(KespLayer* layer, int x, int y, int w, int h, gboolean undo);
// Owned by the layer.
BoundarySegment* floating_sel_boundary(KespLayer* layer, int* n_segs);
void floating_sel_invalidate(KespLayer* layer);
