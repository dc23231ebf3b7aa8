// The "Image" group: creating, listing, resizing and deleting images, their
// layer and channel stacks, merging, and their properties and active items.
// Each procedure is declared once (pdb/procs/proc_decl.h); the bodies hold
// what is special to them.
#include "pdb/procs/qimage_cmds.h"

#include <string.h>

#include <vector>

#include "base/kespunit.h"
#include "display/cursor_util.h"
#include "display/qdisplay_update.h"
#include "model/channel.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/image_size.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pdb/procs/image_size_cmds.h"
#include "pdb/procs/proc_decl.h"
#include "pdb/procs/proc_thumbnail.h"
#include "pixel/paint_funcs.h"
#include "pixel/temp_buf.h"

namespace {

constexpr char image_types[] = "The type of image: { RGB (0), GRAY (1), INDEXED (2) }";
// Shared by merge visible and merge down. Both declare the range 0 to 2, so a new merge type needs
// this text and both ranges changed.
constexpr char merge_types[] =
    "The type of merge: { EXPAND_AS_NECESSARY (0), CLIP_TO_IMAGE (1), CLIP_TO_BOTTOM_LAYER (2) }";
// Lists the components of all three base types; the argument range 0 to 4 covers them all, and
// component_fits then narrows the choice to the image at hand.
constexpr char components[] =
    "The image component: { RED_CHANNEL (0), GREEN_CHANNEL (1), BLUE_CHANNEL (2), "
    "GRAY_CHANNEL (3), INDEXED_CHANNEL (4) }";

// The argument list of the many procedures that take just an image. The bodies use c.image(0)
// without a null test and so depend on this declaration to turn bad IDs away first.
constexpr ProcArg the_image[] = {arg::image("image", "The image")};

// The IDs of a stack, top first; NULL for an empty one.
void set_stack_ids(ProcCall& c, GSList* stack) {
  // Layers and channels are both drawables, so one helper serves both stacks. The count comes from
  // the collected IDs and not from a separate field, which keeps value 0 equal to the length of
  // the array in value 1.
  std::vector<gint32> ids;
  for (GSList* l = stack; l; l = l->next) ids.push_back(drawable_ID(KESP_DRAWABLE(l->data)));
  c.set_int32(0, gint32(ids.size()));
  c.set_int32s(1, ids.data(), ids.size());
}

// A component is valid only for its base type.
bool component_fits(KespImage* image, int component) {
  // An RGB image takes components 0 to 2, a gray one only 3 and an indexed one only 4. Component 3
  // on an RGB image is therefore refused although it lies in the declared range. A base type
  // outside the three falls through to false.
  switch (kesp_image_base_type(image)) {
    case RGB: return component >= RED_CHANNEL && component <= BLUE_CHANNEL;
    case GRAY: return component == GRAY_CHANNEL;
    case INDEXED: return component == INDEXED_CHANNEL;
  }
  return false;
}

// ---- Creation, lists and stacks ----

constexpr ProcArg list_images_outargs[] = {
    out::int32("num_images", "The number of images currently open"),
    out::int32array("image_ids", "The list of images currently open")};
// Callback for the walk over the open images. The data is the address of the list head, since
// prepending gives the list a new head that the caller has to see.
void prepend_image(gpointer image, gpointer list) {
  auto* images = static_cast<GSList**>(list);
  *images = g_slist_prepend(*images, image);
}
bool list_images_invoker(ProcCall& c) {
  GSList* images = nullptr;  // newest first, prepended: oldest first
  qimage_foreach(prepend_image, &images);
  std::vector<gint32> ids;
  for (GSList* l = images; l; l = l->next) ids.push_back(pdb_image_to_id(KESP_IMAGE(l->data)));
  // Frees the list nodes only; the images are not owned by this list.
  g_slist_free(images);
  c.set_int32(0, gint32(ids.size()));
  c.set_int32s(1, ids.data(), ids.size());
  return true;
}
// A declaration names the procedure, then gives its blurb, help, years, arguments, return values
// and the function to run; {} stands for no arguments or no values. Positions in the two lists are
// the indexes the body uses, so reordering a list means changing the body.
constexpr ProcDecl list_images_proc = {
    "kesp_list_images", "Returns the list of images currently open",
    "The IDs of every open image, in the order they were opened.", "1995-1996", {},
    list_images_outargs, list_images_invoker};

// Size and type limits sit here rather than in the body, which passes the three numbers on
// unchecked.
constexpr ProcArg image_new_inargs[] = {
    arg::size("width", "The width of the image"),
    arg::size("height", "The height of the image"),
    arg::range("type", image_types, RGB, INDEXED)};
constexpr ProcArg image_new_outargs[] = {out::image("image", "The ID of the newly created image")};
bool image_new_invoker(ProcCall& c) {
  return c.set_image(0, qimage_new(c.int32(0), c.int32(1), c.int32(2)));
}
constexpr ProcDecl image_new_proc = {
    "kesp_image_new", "Creates a new image with the specified width, height, and type",
    "The new image has no layers and no display; add layers with kesp_image_add_layer.",
    "1995-1996", image_new_inargs, image_new_outargs, image_new_invoker};

constexpr ProcArg image_resize_inargs[] = {
    arg::image("image", "The image"),
    arg::size("new_width", "The new width of the canvas"),
    arg::size("new_height", "The new height of the canvas"),
    arg::offset("offx", "x offset between upper left corner of old and new images: (new - old)"),
    arg::offset("offy", "y offset between upper left corner of old and new images: (new - old)")};
bool image_resize_invoker(ProcCall& c) {
  // Every layer moves by the offsets.
  for (GSList* l = c.image(0)->layers; l; l = l->next) {
    // All layers are tested before anything changes, so one layer that would leave the permitted
    // range refuses the whole resize and the image stays as it was.
    const KespDrawable* d = KESP_DRAWABLE(l->data);
    // The sum is formed in long long because two int values near the limit would overflow:
    // 2000000000 + 2000000000 does not fit an int.
    if (!proc_position_ok((long long)d->offset_x + c.int32(3)) ||
        !proc_position_ok((long long)d->offset_y + c.int32(4)))
      return false;
  }
  // Requested before the work starts, since the resize runs to its end within this call. No
  // matching removal is needed here; the cursors last until idle.
  kesp_add_busy_cursors_until_idle();
  // The offsets are new minus old: 10 moves the content 10 pixels to the right, or down.
  kesp_image_resize(c.image(0), c.int32(1), c.int32(2), c.int32(3), c.int32(4));
  return true;
}
constexpr ProcDecl image_resize_proc_decl = {
    "kesp_image_resize", "Resize the image to the specified extents",
    "Changes the canvas size and moves the content by the offsets; layers keep their size.",
    "1995-1996", image_resize_inargs, {}, image_resize_invoker};

// Width and height are absolute pixel sizes, not factors, and nothing here keeps the proportions:
// a caller who wants them kept must work out both numbers.
constexpr ProcArg image_scale_inargs[] = {
    arg::image("image", "The image"), arg::size("new_width", "The new image width"),
    arg::size("new_height", "The new image height")};
bool image_scale_invoker(ProcCall& c) {
  kesp_add_busy_cursors_until_idle();
  kesp_image_scale(c.image(0), c.int32(1), c.int32(2));
  return true;
}
constexpr ProcDecl image_scale_proc_decl = {
    "kesp_image_scale", "Scale the image to the specified extents",
    "Resamples every layer, mask and channel to the new size.", "1995-1996", image_scale_inargs,
    {}, image_scale_invoker};

// A displayed image is held by its displays: deleting it would free it
// under them, so only an image nobody shows may be deleted.
bool image_delete_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  // A count of 1 or more means somebody still holds the image. The call then fails and the image
  // is left untouched.
  if (image->ref_count > 0) return false;
  qimage_delete(image);
  return true;
}
constexpr ProcDecl image_delete_proc = {
    "kesp_image_delete", "Delete the specified image",
    "Deletes an image that no display shows; a displayed image is refused.", "1995-1996",
    the_image, {}, image_delete_invoker};

bool image_free_shadow_invoker(ProcCall& c) {
  kesp_image_free_shadow(c.image(0));
  return true;
}
constexpr ProcDecl image_free_shadow_proc = {
    "kesp_image_free_shadow", "Free the specified image's shadow data (if it exists)",
    "Frees the shadow tiles a filter left behind.", "1995-1996", the_image, {},
    image_free_shadow_invoker};

// Count first, then the array it measures: set_stack_ids fills values 0 and 1, so both list
// procedures must declare them in this order.
constexpr ProcArg get_layers_outargs[] = {
    out::int32("num_layers", "The number of layers contained in the image"),
    out::int32array("layer_ids", "The list of layers contained in the image")};
bool get_layers_invoker(ProcCall& c) {
  set_stack_ids(c, c.image(0)->layers);
  return true;
}
constexpr ProcDecl get_layers_proc = {
    "kesp_image_get_layers", "Returns the list of layers contained in the specified image",
    "Layer IDs, topmost first.", "1995-1996", the_image, get_layers_outargs, get_layers_invoker};

constexpr ProcArg get_channels_outargs[] = {
    out::int32("num_channels", "The number of channels contained in the image"),
    out::int32array("channel_ids", "The list of channels contained in the image")};
bool get_channels_invoker(ProcCall& c) {
  set_stack_ids(c, c.image(0)->channels);
  return true;
}
constexpr ProcDecl get_channels_proc = {
    "kesp_image_get_channels", "Returns the list of channels contained in the specified image",
    "Channel IDs, topmost first; neither the selection mask nor layer masks are listed.",
    "1995-1996", the_image, get_channels_outargs, get_channels_invoker};

bool unset_active_channel_invoker(ProcCall& c) {
  kesp_image_unset_active_channel(c.image(0));
  return true;
}
constexpr ProcDecl unset_active_channel_proc = {
    "kesp_image_unset_active_channel", "Unsets the active channel in the specified image",
    "Succeeds also when no channel was active.", "1995-1996", the_image, {},
    unset_active_channel_invoker};

constexpr ProcArg pick_correlate_inargs[] = {
    arg::image("image", "The image"), arg::offset("x", "The x coordinate for the pick"),
    arg::offset("y", "The y coordinate for the pick")};
constexpr ProcArg pick_correlate_outargs[] = {
    out::layer("layer", "The layer found at the specified coordinates, or -1")};
bool pick_correlate_layer_invoker(ProcCall& c) {
  // Hitting no layer is an ordinary answer here: set_drawable_or_none turns null into -1 and the
  // procedure still succeeds.
  c.set_drawable_or_none(0, kesp_image_pick_correlate_layer(c.image(0), c.int32(1), c.int32(2)));
  return true;
}
constexpr ProcDecl pick_correlate_layer_proc = {
    "kesp_image_pick_correlate_layer", "Find the layer visible at the specified coordinates",
    "The topmost visible layer whose pixel at the point is sufficiently opaque.", "1995-1996",
    pick_correlate_inargs, pick_correlate_outargs, pick_correlate_layer_invoker};

// Layer and channel arguments of the stack procedures must be items of the
// image's own stacks.
constexpr ProcArg image_layer_inargs[] = {
    arg::image("image", "The image"),
    arg::layer_in_stack("layer", "The layer to move", 0)};
// The channel counterpart of the layer list above, used by raise and remove. The stack test in the
// declaration means that the bodies can hand the channel on without searching for it.
constexpr ProcArg image_channel_inargs[] = {
    arg::image("image", "The image"),
    arg::channel_in_stack("channel", "The channel", 0)};

// The bool of the operation becomes the outcome of the call, so a refused move is reported as a
// failure and not silently ignored.
bool raise_layer_invoker(ProcCall& c) { return kesp_image_raise_layer(c.image(0), c.layer(1)); }
constexpr ProcDecl raise_layer_proc = {
    "kesp_image_raise_layer", "Raise the specified layer in the image's layer stack",
    "Refused for the top layer and for layers without alpha.", "1995-1996", image_layer_inargs,
    {}, raise_layer_invoker};

bool lower_layer_invoker(ProcCall& c) { return kesp_image_lower_layer(c.image(0), c.layer(1)); }
// Kept as named texts because lower_channel_proc further down shows the same blurb and help.
constexpr char lower_layer_blurb[] = "Lower the specified layer in the image's layer stack";
constexpr char lower_layer_help[] = "Refused for the bottom layer and for layers without alpha.";
constexpr ProcDecl lower_layer_proc = {"kesp_image_lower_layer", lower_layer_blurb,
                                       lower_layer_help, "1995-1996", image_layer_inargs, {},
                                       lower_layer_invoker};

bool raise_layer_to_top_invoker(ProcCall& c) {
  return kesp_image_raise_layer_to_top(c.image(0), c.layer(1));
}
constexpr ProcDecl raise_layer_to_top_proc = {
    "kesp_image_raise_layer_to_top", "Raise the specified layer to the top of the stack",
    "The layer must have alpha.", "1998", image_layer_inargs, {}, raise_layer_to_top_invoker};

bool lower_layer_to_bottom_invoker(ProcCall& c) {
  return kesp_image_lower_layer_to_bottom(c.image(0), c.layer(1));
}
constexpr ProcDecl lower_layer_to_bottom_proc = {
    "kesp_image_lower_layer_to_bottom", "Lower the specified layer to the bottom of the stack",
    "The layer must have alpha.", "1998", image_layer_inargs, {}, lower_layer_to_bottom_invoker};

constexpr ProcArg merge_visible_inargs[] = {arg::image("image", "The image"),
                                            arg::range("merge_type", merge_types, 0, 2)};
// Shared by merge visible, merge down and flatten, which each return the layer they produce.
constexpr ProcArg merged_layer_outargs[] = {out::layer("layer", "The resulting layer")};
bool merge_visible_layers_invoker(ProcCall& c) {
  // The merge runs first and its result goes to set_drawable, whose bool ends the call. A caller
  // should go on with the returned ID, not with those of the layers that were merged.
  return c.set_drawable(0, kesp_image_merge_visible_layers(c.image(0), c.int32(1)));
}
constexpr ProcDecl merge_visible_layers_proc = {
    "kesp_image_merge_visible_layers", "Merge the visible image layers into one",
    "At least two layers must be visible.", "1995-1996", merge_visible_inargs,
    merged_layer_outargs, merge_visible_layers_invoker};

constexpr ProcArg merge_down_inargs[] = {
    arg::image("image", "The image"),
    arg::layer_in_stack("merge_layer", "The layer to merge down from", 0),
    arg::range("merge_type", merge_types, 0, 2)};
bool merge_down_invoker(ProcCall& c) {
  // The layer given is the upper of the pair; its partner is found by the operation, not named by
  // the caller.
  return c.set_drawable(0, kesp_image_merge_down(c.image(0), c.layer(1), c.int32(2)));
}
constexpr ProcDecl merge_down_proc = {
    "kesp_image_merge_down", "Merge the layer passed and the first visible layer below",
    "The two layers become one.", "1998", merge_down_inargs, merged_layer_outargs,
    merge_down_invoker};

bool flatten_invoker(ProcCall& c) { return c.set_drawable(0, kesp_image_flatten(c.image(0))); }
constexpr ProcDecl flatten_proc = {
    "kesp_image_flatten", "Flatten all visible layers into a single layer",
    "Invisible layers are discarded; the result has no alpha.", "1995-1996", the_image,
    merged_layer_outargs, flatten_invoker};

// Uses arg::layer and not arg::layer_in_stack, since the layer being added is in no stack of the
// image yet.
constexpr ProcArg add_layer_inargs[] = {
    arg::image("image", "The image"), arg::layer("layer", "The layer"),
    arg::int32("position", "The layer position: 0 is the top, -1 above the active layer")};
// The layer's type must fit the image's base type; positions below -1 are
// taken as -1. The operation refuses layers of other images itself.
bool add_layer_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  KespDrawable* layer = KESP_DRAWABLE(c.layer(1));
  const int base = kesp_image_base_type(image);
  // Each base type is paired with the matching layer test. A gray layer offered to an RGB image
  // fails all three lines.
  const bool fits = (base == RGB && kesp_drawable_color(layer)) ||
                    (base == GRAY && kesp_drawable_gray(layer)) ||
                    (base == INDEXED && kesp_drawable_indexed(layer));
  // The type is tested first, so a layer of the wrong type never reaches the operation. Position 3
  // passes unchanged, while -5 becomes -1, above the active layer.
  return fits && kesp_image_add_layer(image, c.layer(1), MAX(c.int32(2), -1));
}
constexpr ProcDecl add_layer_proc = {
    "kesp_image_add_layer", "Add the specified layer to the image",
    "The layer must have been created for this image and be of its base type.", "1995-1996",
    add_layer_inargs, {}, add_layer_invoker};

bool remove_layer_invoker(ProcCall& c) {
  // The outcome of the removal is not looked at; the body relies on the argument's stack test
  // having settled that there is something to remove.
  kesp_image_remove_layer(c.image(0), c.layer(1));
  return true;
}
constexpr ProcDecl remove_layer_proc = {
    "kesp_image_remove_layer", "Remove the specified layer from the image",
    "The layer must be in the image's stack.", "1995-1996", image_layer_inargs, {},
    remove_layer_invoker};

// The mask has its own argument kind: it must be a mask that no layer holds, or two layers would
// share one.
constexpr ProcArg add_layer_mask_inargs[] = {
    arg::image("image", "The image"), arg::layer_in_stack("layer", "The layer", 0),
    arg::free_layer_mask("mask", "The mask to add to the layer", 0)};
bool add_layer_mask_invoker(ProcCall& c) {
  return kesp_image_add_layer_mask(c.image(0), c.layer(1), c.layer_mask(2));
}
constexpr ProcDecl add_layer_mask_proc = {
    "kesp_image_add_layer_mask", "Add a layer mask to the specified layer",
    "The mask must be made for the image and held by no layer.", "1995-1996",
    add_layer_mask_inargs, {}, add_layer_mask_invoker};

// The range runs from APPLY to DISCARD, so the body can pass the mode on as it is. Its index is 2
// because the layer comes first.
constexpr ProcArg remove_layer_mask_inargs[] = {
    arg::image("image", "The image"), arg::layer_in_stack("layer", "The layer", 0),
    arg::range("mode", "Removal mode: { APPLY (0), DISCARD (1) }", APPLY, DISCARD)};
bool remove_layer_mask_invoker(ProcCall& c) {
  kesp_image_remove_layer_mask(c.image(0), c.layer(1), c.int32(2));
  return true;
}
constexpr ProcDecl remove_layer_mask_proc = {
    "kesp_image_remove_layer_mask", "Remove the specified layer mask from the layer",
    "APPLY multiplies the mask into the layer's alpha first.", "1995-1996",
    remove_layer_mask_inargs, {}, remove_layer_mask_invoker};

bool raise_channel_invoker(ProcCall& c) {
  return kesp_image_raise_channel(c.image(0), c.channel(1));
}
constexpr ProcDecl raise_channel_proc = {
    "kesp_image_raise_channel", "Raise the specified channel in the image's channel stack",
    "Refused for the top channel.", "1995-1996", image_channel_inargs, {}, raise_channel_invoker};

// Declared with a LAYER and lowering that layer, exactly as
// kesp_image_lower_layer; plug-ins depend on the declaration.
constexpr ProcDecl lower_channel_proc = {"kesp_image_lower_channel", lower_layer_blurb,
                                         lower_layer_help, "1995-1996", image_layer_inargs, {},
                                         lower_layer_invoker};

// stackable_channel keeps out layer masks and the selection mask, which belong to a layer or to
// the image itself and not in the channel stack.
constexpr ProcArg add_channel_inargs[] = {
    arg::image("image", "The image"),
    arg::stackable_channel("channel", "The channel (not a layer mask or selection mask)"),
    arg::int32("position", "The channel position (the channel goes on top)")};
bool add_channel_invoker(ProcCall& c) {
  // Positions below -1 are raised to -1, as for layers; the declared text says that the channel
  // goes on top whatever the position.
  return kesp_image_add_channel(c.image(0), c.channel(1), MAX(c.int32(2), -1));
}
constexpr ProcDecl add_channel_proc = {
    "kesp_image_add_channel", "Add the specified channel to the image",
    "The channel must have the image's size.", "1995-1996", add_channel_inargs, {},
    add_channel_invoker};

bool remove_channel_invoker(ProcCall& c) {
  kesp_image_remove_channel(c.image(0), c.channel(1));
  return true;
}
constexpr ProcDecl remove_channel_proc = {
    "kesp_image_remove_channel", "Remove the specified channel from the image",
    "The channel must be in the image's stack.", "1995-1996", image_channel_inargs, {},
    remove_channel_invoker};

// ---- Properties and active items ----

constexpr ProcArg active_drawable_outargs[] = {out::drawable("drawable", "The active drawable")};
bool active_drawable_invoker(ProcCall& c) {
  return c.set_drawable(0, kesp_image_active_drawable(c.image(0)));
}
constexpr ProcDecl active_drawable_proc = {
    "kesp_image_active_drawable", "Get the image's active drawable",
    "The active channel, else the active layer, or its mask while the mask is edited.",
    "1995-1996", the_image, active_drawable_outargs, active_drawable_invoker};

constexpr ProcArg base_type_outargs[] = {
    out::int32("base_type", "The image's base type: { RGB (0), GRAY (1), INDEXED (2) }")};
bool base_type_invoker(ProcCall& c) {
  // The enum value goes out as a number, so plug-ins depend on RGB, GRAY and INDEXED keeping 0, 1
  // and 2.
  c.set_int32(0, kesp_image_base_type(c.image(0)));
  return true;
}
constexpr ProcDecl base_type_proc = {"kesp_image_base_type", "Get the base type of the image",
                                     "RGB, GRAY or INDEXED.", "1995-1996", the_image,
                                     base_type_outargs, base_type_invoker};

constexpr ProcArg get_cmap_outargs[] = {
    out::int32("num_bytes", "Number of bytes in the colormap array"),
    out::int8array("cmap", "The image's colormap")};
bool get_cmap_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  // Three bytes per entry: 16 entries give 48 bytes. The clamp holds the size between 0 and 768
  // whatever num_cols says, so the copy stays within a full colormap buffer, and a missing
  // colormap gives 0.
  const int n = image->cmap ? CLAMP(image->num_cols, 0, 256) * 3 : 0;
  c.set_int32(0, n);
  c.set_bytes(1, image->cmap, gsize(n));
  return true;
}
constexpr ProcDecl get_cmap_proc = {
    "kesp_image_get_cmap", "Returns the image's colormap",
    "Three bytes per entry; an image without colormap entries gives 0 bytes.", "1995-1996",
    the_image, get_cmap_outargs, get_cmap_invoker};

// The upper limit equals the size of the buffer allocated in the body. The copy there has no check
// of its own, so the two must stay tied to COLORMAP_SIZE.
constexpr ProcArg set_cmap_inargs[] = {
    arg::image("image", "The image"),
    arg::range("num_bytes", "Number of bytes in the colormap array (0 <= num_bytes <= 768)", 0,
               COLORMAP_SIZE),
    arg::int8array("cmap", "The new colormap values")};
// An indexed image always keeps a whole buffer (its pixels index it); the
// old one is never left behind as a dangling pointer.
bool set_cmap_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  const int n = c.int32(1);
  guchar* cmap = nullptr;
  // Three outcomes: with bytes, a new filled buffer; without bytes on an indexed image, a buffer
  // of zeros; without bytes on any other image, null, which removes the colormap.
  if (n > 0 || image->base_type == INDEXED) {
    // Allocated at full size and zeroed, so entries beyond those supplied read as black: 48 bytes
    // fill entries 0 to 15 and leave 16 to 255 at zero.
    cmap = static_cast<guchar*>(g_malloc0(COLORMAP_SIZE));
    // The array may be missing when the count is 0, and memcpy must not be given a null source
    // even for zero bytes.
    if (n > 0) memcpy(cmap, c.bytes(2), size_t(n));
  }
  // Done before the swap: remembered matches of colors to indexes belong to the old entries and
  // would give wrong pixels with the new ones.
  map_rgb_to_indexed_forget(image);
  g_free(image->cmap);
  image->cmap = cmap;
  // Integer division drops an incomplete entry: 50 bytes count as 16 entries, and the 2 bytes left
  // over lie in the buffer beyond them.
  image->num_cols = n / 3;
  // Any pixel of an indexed image may change color, so the update covers the whole canvas.
  qdisplays_update_area(image, 0, 0, image->width, image->height);
  return true;
}
constexpr ProcDecl set_cmap_proc = {
    "kesp_image_set_cmap", "Sets the entries in the image's colormap",
    "The number of entries becomes num_bytes / 3; no undo step.", "1995-1996", set_cmap_inargs,
    {}, set_cmap_invoker};

constexpr ProcArg enable_undo_outargs[] = {out::int32("enabled", "True if the image undo has been enabled")};
bool enable_undo_invoker(ProcCall& c) {
  // The value carries the operation's answer, while the bool returned tells whether the call
  // worked, and that is true in either case. The conditional makes the value exactly 1 or 0.
  c.set_int32(0, kesp_image_enable_undo(c.image(0)) ? 1 : 0);
  return true;
}
constexpr ProcDecl enable_undo_proc = {
    "kesp_image_enable_undo", "Enable the image's undo stack",
    "Frees the undo and redo history and turns undo on.", "1995-1996", the_image,
    enable_undo_outargs, enable_undo_invoker};

constexpr ProcArg disable_undo_outargs[] = {out::int32("disabled", "True if the image undo has been disabled")};
bool disable_undo_invoker(ProcCall& c) {
  c.set_int32(0, kesp_image_disable_undo(c.image(0)) ? 1 : 0);
  return true;
}
constexpr ProcDecl disable_undo_proc = {
    "kesp_image_disable_undo", "Disable the image's undo stack",
    "The history is kept.", "1995-1996", the_image, disable_undo_outargs, disable_undo_invoker};

bool clean_all_invoker(ProcCall& c) {
  kesp_image_clean_all(c.image(0));
  return true;
}
constexpr ProcDecl clean_all_proc = {"kesp_image_clean_all", "Set the image dirty count to 0",
                                     "The image then counts as saved.", "1995-1996", the_image,
                                     {}, clean_all_invoker};

constexpr ProcArg floating_selection_outargs[] = {
    out::layer("floating_sel", "The image's floating selection, or -1")};
bool floating_selection_invoker(ProcCall& c) {
  // No floating selection is an answer, not an error: value -1 with success. Callers should
  // compare with -1 and not rely on failure.
  c.set_drawable_or_none(0, kesp_image_floating_sel(c.image(0)));
  return true;
}
constexpr ProcDecl floating_selection_proc = {
    "kesp_image_floating_selection", "Return the floating selection of the image",
    "-1 when the image has none.", "1995-1996", the_image, floating_selection_outargs,
    floating_selection_invoker};

constexpr ProcArg attached_to_outargs[] = {
    out::drawable("drawable", "The drawable the floating selection is attached to, or -1")};
bool floating_sel_attached_to_invoker(ProcCall& c) {
  KespLayer* floating = kesp_image_floating_sel(c.image(0));
  // fs.drawable is read only when a floating layer exists; without one, null leads to -1, so this
  // procedure and the one before it report a missing floating selection the same way.
  c.set_drawable_or_none(0, floating ? floating->fs.drawable : nullptr);
  return true;
}
constexpr ProcDecl floating_sel_attached_to_proc = {
    "kesp_image_floating_sel_attached_to", "Return the drawable the floating selection is attached to",
    "-1 when the image has no floating selection.", "1998", the_image, attached_to_outargs,
    floating_sel_attached_to_invoker};

// proc_thumbnail_box reads the box from arguments 1 and 2, so the two shared entries must directly
// follow the image.
constexpr ProcArg thumbnail_inargs[] = {arg::image("image", "The image"), proc_thumbnail_width,
                                        proc_thumbnail_height};
bool image_thumbnail_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  int w, h;
  // The box fills w and h in both cases, but they are used only after true. For a 1000 x 500 image
  // a 100 x 100 request becomes 100 x 50, while a request of 200 x 100 ends here with success and
  // no pixels.
  if (!proc_thumbnail_box(c, image->width, image->height, &w, &h))
    return true;  // nothing computed: all values 0
  TempBuf* preview = kesp_image_construct_composite_preview(image, w, h);
  // A request too large succeeds with zeros, but a preview that could not be built is a real
  // failure.
  if (!preview) return false;
  // The last argument passes ownership: the preview was made for this call, and proc_set_thumbnail
  // frees it after copying the bytes. It must not be used afterwards.
  proc_set_thumbnail(c, preview, true);
  return true;
}
constexpr ProcDecl image_thumbnail_proc = {
    "kesp_image_thumbnail", "Get a thumbnail of an image",
    "The box is fitted to the image's aspect ratio; the pixels always have alpha.", "1999",
    thumbnail_inargs, proc_thumbnail_values, image_thumbnail_invoker};

constexpr ProcArg width_outargs[] = {out::int32("width", "The image's width")};
bool width_invoker(ProcCall& c) {
  c.set_int32(0, c.image(0)->width);
  return true;
}
constexpr ProcDecl width_proc = {"kesp_image_width", "Return the width of the image",
                                 "The canvas width in pixels.", "1995-1996", the_image,
                                 width_outargs, width_invoker};

constexpr ProcArg height_outargs[] = {out::int32("height", "The image's height")};
bool height_invoker(ProcCall& c) {
  c.set_int32(0, c.image(0)->height);
  return true;
}
constexpr ProcDecl height_proc = {"kesp_image_height", "Return the height of the image",
                                  "The canvas height in pixels.", "1995-1996", the_image,
                                  height_outargs, height_invoker};

constexpr ProcArg get_active_layer_outargs[] = {
    out::layer("active_layer", "The active layer, or -1")};
bool get_active_layer_invoker(ProcCall& c) {
  // An image may have no active layer, for example while it has no layers at all; that gives -1
  // and success.
  c.set_drawable_or_none(0, kesp_image_get_active_layer(c.image(0)));
  return true;
}
constexpr ProcDecl get_active_layer_proc = {
    "kesp_image_get_active_layer", "Returns the active layer of the image",
    "-1 when there is none.", "1995-1996", the_image, get_active_layer_outargs,
    get_active_layer_invoker};

constexpr ProcArg set_active_layer_inargs[] = {
    arg::image("image", "The image"),
    arg::layer_in_stack("active_layer", "The new active layer", 0)};
bool set_active_layer_invoker(ProcCall& c) {
  kesp_image_set_active_layer(c.image(0), c.layer(1));
  return true;
}
constexpr ProcDecl set_active_layer_proc = {
    "kesp_image_set_active_layer", "Sets the specified layer as the image's active layer",
    "The layer must be in the image's stack.", "1995-1996", set_active_layer_inargs, {},
    set_active_layer_invoker};

constexpr ProcArg get_active_channel_outargs[] = {
    out::channel("active_channel", "The active channel, or -1")};
bool get_active_channel_invoker(ProcCall& c) {
  c.set_drawable_or_none(0, kesp_image_get_active_channel(c.image(0)));
  return true;
}
constexpr ProcDecl get_active_channel_proc = {
    "kesp_image_get_active_channel", "Returns the active channel of the image",
    "-1 when there is none.", "1995-1996", the_image, get_active_channel_outargs,
    get_active_channel_invoker};

constexpr ProcArg set_active_channel_inargs[] = {
    arg::image("image", "The image"),
    arg::channel_in_stack("active_channel", "The new active channel", 0)};
bool set_active_channel_invoker(ProcCall& c) {
  // Returns true even when a floating selection keeps the channel from changing. A caller who must
  // know has to ask for the active channel afterwards.
  kesp_image_set_active_channel(c.image(0), c.channel(1));
  return true;
}
constexpr ProcDecl set_active_channel_proc = {
    "kesp_image_set_active_channel", "Sets the specified channel as the image's active channel",
    "Nothing changes while the image has a floating selection.", "1995-1996",
    set_active_channel_inargs, {}, set_active_channel_invoker};

constexpr ProcArg get_selection_outargs[] = {out::selection("selection", "The selection mask")};
bool get_selection_invoker(ProcCall& c) {
  return c.set_drawable(0, kesp_image_get_mask(c.image(0)));
}
constexpr ProcDecl get_selection_proc = {
    "kesp_image_get_selection", "Returns the selection of the specified image",
    "The selection mask's drawable ID.", "1995-1996", the_image, get_selection_outargs,
    get_selection_invoker};

// Used by both getters. The setters need lists of their own because the flag that follows is named
// differently in each.
constexpr ProcArg component_inargs[] = {arg::image("image", "The image"),
                                        arg::range("component", components, 0, 4)};
constexpr ProcArg set_component_active_inargs[] = {
    arg::image("image", "The image"), arg::range("component", components, 0, 4),
    arg::flag("active", "Component is active (TRUE or FALSE)")};
constexpr ProcArg set_component_visible_inargs[] = {
    arg::image("image", "The image"), arg::range("component", components, 0, 4),
    arg::flag("visible", "Component is visible (TRUE or FALSE)")};
constexpr ProcArg component_active_outargs[] = {out::int32("active", "Component is active")};
constexpr ProcArg component_visible_outargs[] = {out::int32("visible", "Component is visible")};

bool get_component_active_invoker(ProcCall& c) {
  // The declared range admits all five components, so the test against the base type has to come
  // before the image is asked. The same guard opens all four component procedures.
  if (!component_fits(c.image(0), c.int32(1))) return false;
  c.set_int32(0, kesp_image_get_component_active(c.image(0), c.int32(1)));
  return true;
}
constexpr ProcDecl get_component_active_proc = {
    "kesp_image_get_component_active", "Returns whether the component is active",
    "The component must exist in the image's base type.", "1995-1996", component_inargs,
    component_active_outargs, get_component_active_invoker};

bool set_component_active_invoker(ProcCall& c) {
  if (!component_fits(c.image(0), c.int32(1))) return false;
  // Active and visible are set through separate operations, so a caller who wants both changed has
  // to make two calls.
  kesp_image_set_component_active(c.image(0), c.int32(1), c.flag(2));
  return true;
}
constexpr ProcDecl set_component_active_proc = {
    "kesp_image_set_component_active", "Sets whether the component is active",
    "The component must exist in the image's base type.", "1995-1996",
    set_component_active_inargs, {}, set_component_active_invoker};

bool get_component_visible_invoker(ProcCall& c) {
  if (!component_fits(c.image(0), c.int32(1))) return false;
  c.set_int32(0, kesp_image_get_component_visible(c.image(0), c.int32(1)));
  return true;
}
constexpr ProcDecl get_component_visible_proc = {
    "kesp_image_get_component_visible", "Returns whether the component is visible",
    "The component must exist in the image's base type.", "1995-1996", component_inargs,
    component_visible_outargs, get_component_visible_invoker};

bool set_component_visible_invoker(ProcCall& c) {
  if (!component_fits(c.image(0), c.int32(1))) return false;
  kesp_image_set_component_visible(c.image(0), c.int32(1), c.flag(2));
  return true;
}
constexpr ProcDecl set_component_visible_proc = {
    "kesp_image_set_component_visible", "Sets whether the component is visible",
    "The component must exist in the image's base type.", "1995-1996",
    set_component_visible_inargs, {}, set_component_visible_invoker};

constexpr ProcArg get_filename_outargs[] = {out::string("filename", "The filename")};
bool get_filename_invoker(ProcCall& c) {
  // An image without a name still gives a text, the translated one named in the help below, so a
  // caller cannot use null to recognize an unnamed image.
  c.set_string(0, kesp_image_filename(c.image(0)));
  return true;
}
constexpr ProcDecl get_filename_proc = {
    "kesp_image_get_filename", "Returns the specified image's filename",
    "\"Untitled\" (translated) for an image without one.", "1995-1996", the_image,
    get_filename_outargs, get_filename_invoker};

constexpr ProcArg set_filename_inargs[] = {arg::image("image", "The image"),
                                           arg::string_non_null("filename", "The new image filename")};
bool set_filename_invoker(ProcCall& c) {
  kesp_image_set_filename(c.image(0), c.string(1));
  return true;
}
constexpr ProcDecl set_filename_proc = {
    "kesp_image_set_filename", "Sets the specified image's filename",
    "The image keeps a copy.", "1995-1996", set_filename_inargs, {}, set_filename_invoker};

constexpr ProcArg get_resolution_outargs[] = {
    out::real("xresolution", "The resolution in the x-axis, in dots per inch"),
    out::real("yresolution", "The resolution in the y-axis, in dots per inch")};
bool get_resolution_invoker(ProcCall& c) {
  // Both start at 0 so that defined numbers go out even if the call below leaves them alone.
  double x = 0, y = 0;
  kesp_image_get_resolution(c.image(0), &x, &y);
  c.set_real(0, x);
  c.set_real(1, y);
  return true;
}
constexpr ProcDecl get_resolution_proc = {
    "kesp_image_get_resolution", "Returns the specified image's resolution",
    "Dots per inch.", "1998", the_image, get_resolution_outargs, get_resolution_invoker};

// Resolutions divide lengths wherever units are converted: 0 and absurd
// values are refused.
constexpr double proc_min_resolution = 1.0 / 65536, proc_max_resolution = 65536;
// Both axes share the limits, and they are tested here, before the body runs. The body can then
// store the values without a test of its own; the lower bound keeps later divisions away from 0.
constexpr ProcArg set_resolution_inargs[] = {
    arg::image("image", "The image"),
    arg::real_range("xresolution", "The new image resolution in the x-axis, in dots per inch",
                    proc_min_resolution, proc_max_resolution),
    arg::real_range("yresolution", "The new image resolution in the y-axis, in dots per inch",
                    proc_min_resolution, proc_max_resolution)};
bool set_resolution_invoker(ProcCall& c) {
  kesp_image_set_resolution(c.image(0), c.real(1), c.real(2));
  return true;
}
constexpr ProcDecl set_resolution_proc = {
    "kesp_image_set_resolution", "Sets the specified image's resolution",
    "From 1/65536 to 65536; nothing is redrawn.", "1998", set_resolution_inargs, {},
    set_resolution_invoker};

constexpr ProcArg get_unit_outargs[] = {out::int32("unit", "The unit")};
bool get_unit_invoker(ProcCall& c) {
  c.set_int32(0, kesp_image_get_unit(c.image(0)));
  return true;
}
constexpr ProcDecl get_unit_proc = {"kesp_image_get_unit", "Returns the specified image's unit",
                                    "An index into the unit table; 0 is pixels.", "1998",
                                    the_image, get_unit_outargs, get_unit_invoker};

// A plain int32 without a range, because the upper limit is the number of units at the time of the
// call.
constexpr ProcArg set_unit_inargs[] = {
    arg::image("image", "The image"),
    arg::int32("unit", "The new image unit (1 up to the number of units; not pixels)")};
bool set_unit_invoker(ProcCall& c) {
  const guint unit = guint(c.int32(1));  // negative units fail too
  // As an unsigned number -1 becomes 4294967295, far above the count of units, so one pair of
  // comparisons rejects negatives, 0 for pixels, and indexes past the table. With 5 units, 1 to 4
  // are accepted.
  if (unit < 1 || unit >= guint(kesp_unit_get_number_of_units())) return false;
  kesp_image_set_unit(c.image(0), int(unit));
  return true;
}
constexpr ProcDecl set_unit_proc = {"kesp_image_set_unit", "Sets the specified image's unit",
                                    "No scaling takes place.", "1998", set_unit_inargs, {},
                                    set_unit_invoker};

// Shared by the layer and the channel search. A tattoo of 0 is turned away before either runs.
constexpr ProcArg by_tattoo_inargs[] = {arg::image("image", "The image"),
                                        arg::nonzero("tattoo", "The tattoo of the item to find")};
constexpr ProcArg layer_by_tattoo_outargs[] = {out::layer("layer", "The layer with the tattoo")};
bool get_layer_by_tattoo_invoker(ProcCall& c) {
  // The tattoo is looked up in this image only, as the same number may stand for another item in
  // another image.
  return c.set_drawable(0, kesp_image_get_layer_by_tattoo(c.image(0), c.int32(1)));
}
constexpr ProcDecl get_layer_by_tattoo_proc = {
    "kesp_image_get_layer_by_tattoo", "Find a layer with a given tattoo in an image",
    "Tattoos are per-image serial numbers of layers and channels.", "1998", by_tattoo_inargs,
    layer_by_tattoo_outargs, get_layer_by_tattoo_invoker};

constexpr ProcArg channel_by_tattoo_outargs[] = {
    out::channel("channel", "The channel with the tattoo")};
bool get_channel_by_tattoo_invoker(ProcCall& c) {
  // Searches channels, not layers; a caller who does not know the kind of the item has to try both
  // procedures.
  return c.set_drawable(0, kesp_image_get_channel_by_tattoo(c.image(0), c.int32(1)));
}
constexpr ProcDecl get_channel_by_tattoo_proc = {
    "kesp_image_get_channel_by_tattoo", "Find a channel with a given tattoo in an image",
    "Tattoos are per-image serial numbers of layers and channels.", "1998", by_tattoo_inargs,
    channel_by_tattoo_outargs, get_channel_by_tattoo_invoker};

}  // namespace

// Defined outside the unnamed namespace so that other sources can refer to these two records. The
// constexpr declarations carry the suffix _decl because the plain names are taken by the records.
ProcedureRecord& image_resize_proc = *proc_record<image_resize_proc_decl>();
ProcedureRecord& image_scale_proc = *proc_record<image_scale_proc_decl>();

// The order here is the order of registration. Each procedure appears once; lower_channel_proc is
// its own entry although it shares its invoker with lower_layer_proc.
void image_procedures_register() {
  proc_register_group<
      list_images_proc, image_new_proc, image_resize_proc_decl, image_scale_proc_decl,
      image_delete_proc, image_free_shadow_proc, get_layers_proc, get_channels_proc,
      unset_active_channel_proc, pick_correlate_layer_proc, raise_layer_proc, lower_layer_proc,
      raise_layer_to_top_proc, lower_layer_to_bottom_proc, merge_visible_layers_proc,
      merge_down_proc, flatten_proc, add_layer_proc, remove_layer_proc, add_layer_mask_proc,
      remove_layer_mask_proc, raise_channel_proc, lower_channel_proc, add_channel_proc,
      remove_channel_proc, active_drawable_proc, base_type_proc, get_cmap_proc, set_cmap_proc,
      enable_undo_proc, disable_undo_proc, clean_all_proc, floating_selection_proc,
      floating_sel_attached_to_proc, image_thumbnail_proc, width_proc, height_proc,
      get_active_layer_proc, set_active_layer_proc, get_active_channel_proc,
      set_active_channel_proc, get_selection_proc, get_component_active_proc,
      set_component_active_proc, get_component_visible_proc, set_component_visible_proc,
      get_filename_proc, set_filename_proc, get_resolution_proc, set_resolution_proc,
      get_unit_proc, set_unit_proc, get_layer_by_tattoo_proc, get_channel_by_tattoo_proc>();
}
