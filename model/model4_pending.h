// PENDING: the undo records, layer and channel stacks and floating-selection
// operations that the image-level operations call, declared with the names
// and arguments that the undo and stack work gives them. Until that work
// lands, model4_pending.cpp holds weak stand-ins in their simplest honest
// form (pushes record nothing and return FALSE; stacks add, remove and
// activate without undo; a floating selection is attached and removed
// without backing store). A real definition anywhere in the program takes
// precedence over the stand-in; then this header and its .cpp go.
#pragma once

#include <glib.h>

#include "pixel/boundary.h"

struct KespImage;
struct KespLayer;
struct KespChannel;
struct KespDrawable;
struct KespGuide;

#define UNDO_GROUP_FLOAT 20
#define UNDO_GROUP_PASTE 21
#define UNDO_GROUP_CUT 22
#define UNDO_GROUP_IMAGE_MOD 30

gboolean undo_push_qimage_mod(KespImage* image);
gboolean undo_push_guide(KespImage* image, KespGuide* guide);
gboolean undo_push_image_parasite_remove(KespImage* image, const char* name);

KespLayer* kesp_image_add_layer(KespImage* image, KespLayer* layer, int position);
KespLayer* kesp_image_remove_layer(KespImage* image, KespLayer* layer);
void kesp_image_remove_layer_mask(KespImage* image, KespLayer* layer, int mode);
KespChannel* kesp_image_add_channel(KespImage* image, KespChannel* channel, int position);
KespChannel* kesp_image_remove_channel(KespImage* image, KespChannel* channel);

void floating_sel_attach(KespLayer* layer, KespDrawable* drawable);
void floating_sel_remove(KespLayer* layer);
void floating_sel_rigor(KespLayer* layer, gboolean undo);
void floating_sel_relax(KespLayer* layer, gboolean undo);
BoundarySegment* floating_sel_boundary(KespLayer* layer, int* num_segs);

// Display service: a window on the image at the scale (destination << 8) |
// source; null without an interface.
struct QDisplay;
QDisplay* qdisplay_new(KespImage* image, unsigned int scale);
