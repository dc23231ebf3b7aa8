/*
 * Merges a rectangle, an ellipse or a ready-made mask into an image's selection mask. The two
 * shape functions pack their geometry into one record and pass it, with a callback that unpacks
 * it, to a shared routine that either draws straight into the selection or goes through a scratch
 * mask. Both that routine and the mask variant clear or save the selection first and fetch and
 * change the mask afterwards.
 */
#include "tools/select/select_ops.h"

#include "model/channel.h"
#include "model/image_mask.h"
#include "model/kesp_image.h"

namespace {

// One undo step whatever the operation: REPLACE clears with undo, the
// others save the mask first.
void shape_select(KespImage* image, int op, gboolean feather, double radius,
                  void (*combine)(KespChannel* mask, int op, void* shape), void* shape) {
  // This has to come before any combining, or the undo step would already hold the new shape.
  if (op == REPLACE)
    qimage_mask_clear(image);
  else
    qimage_mask_undo(image);
  KespChannel* mask = kesp_image_get_mask(image);
  // INTERSECT takes the scratch route even without feathering: the shape is drawn alone with ADD,
  // then the whole selection is intersected with it. The callback therefore gets ADD here and
  // never sees INTERSECT.
  if (feather || op == INTERSECT) {
    KespChannel* scratch = channel_new_mask(image, image->width, image->height);
    combine(scratch, ADD, shape);
    if (feather)
      channel_feather(scratch, mask, radius, radius, op, 0, 0);
    else
      channel_combine_mask(mask, scratch, INTERSECT, 0, 0);
    channel_delete(scratch);
  } else {
    combine(mask, op, shape);
  }
}

struct Shape {
  int x, y, w, h;
  gboolean antialias;
};

}  // namespace

void rect_select(KespImage* image, int x, int y, int w, int h, int op, gboolean feather,
                 double feather_radius) {
  // The record lives on the stack; the callback reads it only while shape_select runs.
  Shape s = {x, y, w, h, FALSE};
  shape_select(image, op, feather, feather_radius,
               [](KespChannel* mask, int o, void* p) {
                 auto* r = static_cast<Shape*>(p);
                 channel_combine_rect(mask, o, r->x, r->y, r->w, r->h);
               },
               &s);
}

void ellipse_select(KespImage* image, int x, int y, int w, int h, int op, gboolean antialias,
                    gboolean feather, double feather_radius) {
  Shape s = {x, y, w, h, antialias};
  shape_select(image, op, feather, feather_radius,
               [](KespChannel* mask, int o, void* p) {
                 auto* r = static_cast<Shape*>(p);
                 channel_combine_ellipse(mask, o, r->x, r->y, r->w, r->h, r->antialias);
               },
               &s);
}

void select_combine_channel(KespImage* image, KespChannel* mask, int op, gboolean feather,
                            double feather_radius, int off_x, int off_y) {
  if (op == REPLACE)
    qimage_mask_clear(image);
  else
    qimage_mask_undo(image);
  // With no mask, REPLACE has already emptied the selection, while the other operations leave it
  // as it was.
  if (!mask) return;
  KespChannel* selection = kesp_image_get_mask(image);
  if (feather)
    channel_feather(mask, selection, feather_radius, feather_radius, op, off_x, off_y);
  else
    channel_combine_mask(selection, mask, op, off_x, off_y);
}
