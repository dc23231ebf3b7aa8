// KespChannel: a one-byte-per-pixel drawable of an image: a saved
// selection, a user channel shown in a tint, a layer mask or the selection
// mask.
//
// Reference counted through the toolkit: a new channel is floating;
// channel_ref takes a reference and sinks it (the image's channel list does
// this), channel_unref / channel_delete drop one. The mask caches (outline,
// emptiness, bounds) are kept by the selection operations.
#pragma once

#include "model/drawable.h"
#include "pixel/boundary.h"
#include "pixel/temp_buf.h"

struct KespChannel {
  KespDrawable drawable;
  guchar col[3];
  int opacity;
  int show_masked;
  int boundary_known;
  BoundarySegment* segs_in;
  BoundarySegment* segs_out;
  int num_segs_in;
  int num_segs_out;
  int empty;
  int bounds_known;
  int x1, y1, x2, y2;
};

struct KespChannelClass {
  KespDrawableClass parent_class;
};

#define KESP_TYPE_CHANNEL (kesp_channel_get_type())
#define KESP_CHANNEL(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_CHANNEL, KespChannel))
#define KESP_IS_CHANNEL(obj) (GTK_CHECK_TYPE((obj), KESP_TYPE_CHANNEL))

GtkType kesp_channel_get_type();
KespChannel* channel_new(KespImage* image, int width, int height, const char* name, int opacity,
                         const guchar* col);
// Same size, pixels, colour, opacity, visibility, show-masked flag and a
// copy of the parasites; the name is derived ("%s copy" unless it already
// ends with "copy" or "#<n>").
KespChannel* channel_copy(KespChannel* channel);
KespChannel* channel_ref(KespChannel* channel);
void channel_unref(KespChannel* channel);
void channel_delete(KespChannel* channel);
void channel_set_name(KespChannel* channel, const char* name);
const char* channel_get_name(KespChannel* channel);
// A channel or a layer mask with that drawable ID, or null.
KespChannel* channel_get_ID(int ID);
int channel_get_tattoo(KespChannel* channel);
int channel_toggle_visibility(KespChannel* channel);
void channel_scale(KespChannel* channel, int new_width, int new_height);
void channel_resize(KespChannel* channel, int new_width, int new_height, int offx, int offy);
// Owned by the channel's preview cache: do not free.
MaskBuf* channel_preview(KespChannel* channel, int width, int height);
void channel_invalidate_previews(KespImage* image);
void kesp_channel_destroy(GtkObject* object);

// The selection mask kind of channel: "Selection Mask", opacity 127, black;
// its tiles read 0 until written.
KespChannel* channel_new_mask(KespImage* image, int width, int height);
// Sets up a freshly made object of a channel type (for subclasses such as
// the layer mask): drawable part, colour, opacity and the caches of an
// empty mask.
void channel_configure(KespChannel* channel, KespImage* image, int width, int height,
                       const char* name, int opacity, const guchar* col);
// Marks the bounds cache unknown after the pixels changed.
void channel_invalidate_bounds(KespChannel* channel);
