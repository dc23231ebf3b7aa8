// The "Drawable procedures" group: what every filter asks of a drawable
// (type, size, offsets, selection bounds), its shadow merge, fill, update,
// single pixels, image and thumbnail. Declared as in pdb/procs/proc_decl.h.
//
// Several read-only accessors take any ID and answer an unknown one with a
// neutral value (their argument is arg::drawable_id).
#include "pdb/procs/drawable_cmds.h"

#include <string.h>

#include "model/channel.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pdb/procs/proc_decl.h"
#include "pdb/procs/proc_thumbnail.h"
#include "pixel/tile.h"
#include "pixel/tile_manager.h"

namespace {

// Gives procedure callers access to single drawables. Two argument tables split the procedures:
// those using the_drawable, or their own arg::drawable entry, take the object from c.drawable(0),
// while those using arg::drawable_id resolve the raw ID through lookup and cope with a null
// result. Simple queries share the answer template, which turns a small getter and a fallback
// value into a complete invoker. The pixel procedures check coordinates with inside, lock a tile
// through pixel_tile and address it with pixel_at, in that order. Invokers return false to report
// failure, and drawable_procedures_register enters the declarations.
constexpr ProcArg the_drawable[] = {arg::drawable("drawable", "The drawable")};
// Pair this table with invokers that go through lookup, because an ID that matches no drawable
// still reaches them.
constexpr ProcArg any_drawable[] = {arg::drawable_id("drawable", "The drawable")};

// Reads argument 0 as a bare number, so the result can be null and callers have to allow for that.
KespDrawable* lookup(ProcCall& c) { return kesp_drawable_get_by_ID(c.int32(0)); }

// An accessor that answers an unknown drawable with `none`.
template <int (*Get)(KespDrawable*), int none>
bool answer(ProcCall& c) {
  // Both the getter and the fallback are template arguments, so each instance is a plain function
  // that fits the invoker slot of a ProcDecl. For example, answer<width, -1> sets -1 for an
  // unknown ID and still returns true, so the caller sees a successful call and must look at the
  // value.
  KespDrawable* d = lookup(c);
  c.set_int32(0, d ? Get(d) : none);
  return true;
}
// These small wrappers give the getters the one signature answer accepts, int (*)(KespDrawable*).
// The yes/no ones also reduce whatever counts as true to exactly 1.
int has_alpha(KespDrawable* d) { return kesp_drawable_has_alpha(d) ? 1 : 0; }
// Passed through as a type number rather than reduced to 0 or 1.
int type_with_alpha(KespDrawable* d) { return kesp_drawable_type_with_alpha(d); }
int color(KespDrawable* d) { return kesp_drawable_color(d) ? 1 : 0; }
int gray(KespDrawable* d) { return kesp_drawable_gray(d) ? 1 : 0; }
int indexed(KespDrawable* d) { return kesp_drawable_indexed(d) ? 1 : 0; }
int bytes(KespDrawable* d) { return kesp_drawable_bytes(d); }
int width(KespDrawable* d) { return kesp_drawable_width(d); }
int height(KespDrawable* d) { return kesp_drawable_height(d); }
// The cast macros test the object's class, so this and the next two depend on what the drawable
// is, not on whether an image holds it.
int is_layer(KespDrawable* d) { return KESP_IS_LAYER(d) ? 1 : 0; }
int is_layer_mask(KespDrawable* d) { return KESP_IS_LAYER_MASK(d) ? 1 : 0; }
// A layer mask answers 1 here as well as in is_layer_mask, so callers who need a plain channel
// have to ask both.
int is_channel(KespDrawable* d) { return KESP_IS_CHANNEL(d) ? 1 : 0; }

// Whether the image holds the drawable: in a stack, as its selection mask,
// or as the mask of a layer.
bool held_by_image(KespDrawable* d) {
  KespImage* image = kesp_drawable_qimage(d);
  // Masks are decided by their link to a layer and come before the image test, so a mask attached
  // to a layer counts as held even when it has no image. They are in neither the layer nor the
  // channel list, so the searches below would not find them.
  if (KESP_IS_LAYER_MASK(d)) return KESP_LAYER_MASK(d)->layer != nullptr;
  if (!image) return false;
  // g_slist_find compares pointers and returns null when nothing matches, also for an empty list.
  // The selection mask is a separate field of the image and needs its own comparison.
  return g_slist_find(image->layers, d) || g_slist_find(image->channels, d) ||
         KESP_DRAWABLE(image->selection_mask) == d;
}

// The tile of the pixel at (x, y), which the checks put inside the drawable,
// locked for writing; released dirty when the lock says so.
TileLock pixel_tile(KespDrawable* d, int x, int y, bool dirty) {
  // The lock takes over the tile obtained here and gives it back when it goes out of scope, so
  // every return path in the callers releases it. Readers use the same write lock but pass dirty
  // as false, which keeps an unchanged tile from being marked as modified.
  return TileLock::adopt(tile_manager_get_tile(kesp_drawable_data(d), x, y, true, true), dirty);
}
// Turns drawable coordinates into a position within the tile: an x that lies 3 past a tile's left
// edge gives column 3. Coordinates must not be negative, since % would then give a negative
// remainder. The pointer leads into the tile's own data, so the caller keeps the lock alive while
// using it. Without a tile the result is null.
guchar* pixel_at(const TileLock& tile, int x, int y) {
  return tile ? tile_data_pointer(tile.get(), x % TILE_WIDTH, y % TILE_HEIGHT) : nullptr;
}
bool inside(KespDrawable* d, int x, int y) {
  // The upper limits are exclusive: a drawable 10 wide accepts x from 0 to 9 and refuses 10. A
  // width or height of 0 refuses every point.
  return x >= 0 && x < kesp_drawable_width(d) && y >= 0 && y < kesp_drawable_height(d);
}

constexpr ProcArg merge_shadow_inargs[] = {
    arg::drawable("drawable", "The drawable"),
    arg::flag("undo", "Push merge to undo stack? (TRUE or FALSE)")};
bool merge_shadow_invoker(ProcCall& c) {
  // The merge itself gives no result here, so the procedure reports success once the call returns.
  kesp_drawable_merge_shadow(c.drawable(0), c.flag(1));
  return true;
}
constexpr ProcDecl merge_shadow_proc = {
    "kesp_drawable_merge_shadow", "Merge the shadow buffer with the specified drawable",
    "The shadow tiles replace the drawable's pixels within the selection bounds.", "1995-1996",
    merge_shadow_inargs, {}, merge_shadow_invoker};

// The declared range of 0 to 4 covers the five listed fill types, which lets the invoker pass the
// number straight to drawable_fill.
constexpr ProcArg fill_inargs[] = {
    arg::drawable("drawable", "The drawable"),
    arg::range("fill_type",
               "The type of fill: { FOREGROUND_FILL (0), BACKGROUND_FILL (1), WHITE_FILL (2), "
               "TRANSPARENT_FILL (3), NO_FILL (4) }",
               0, 4)};
bool fill_invoker(ProcCall& c) {
  drawable_fill(c.drawable(0), c.int32(1));
  return true;
}
constexpr ProcDecl fill_proc = {"kesp_drawable_fill", "Fill the drawable with the specified fill mode",
                                "The whole drawable is filled and queued for redrawing.",
                                "1995-1996", fill_inargs, {}, fill_invoker};

// Takes a drawable_id, so a stale or unknown ID gets through to the invoker, which ignores it
// instead of failing the call.
constexpr ProcArg update_inargs[] = {
    arg::drawable_id("drawable", "The drawable"), arg::offset("x", "x coordinate of upper left corner of update region"),
    arg::offset("y", "y coordinate of upper left corner of update region"),
    arg::offset("width", "Width of update region"), arg::offset("height", "Height of update region")};
bool update_invoker(ProcCall& c) {
  // The four numbers are x, y, width and height, not two corners. A caller with corners 10 and 30
  // passes 10 and a width of 20.
  if (KespDrawable* d = lookup(c)) drawable_update(d, c.int32(1), c.int32(2), c.int32(3), c.int32(4));
  return true;
}
constexpr ProcDecl update_proc = {"kesp_drawable_update", "Update the specified region of the drawable",
                                  "In drawable coordinates; nothing happens for an unknown drawable.",
                                  "1995-1996", update_inargs, {}, update_invoker};

// Entry order is the index order used by set_int32 in the invoker: the flag at 0, then x1, y1, x2,
// y2 at 1 to 4.
constexpr ProcArg mask_bounds_outargs[] = {
    out::int32("non_empty", "TRUE if there is a selection"),
    out::int32("x1", "x coordinate of the upper left corner of selection bounds"),
    out::int32("y1", "y coordinate of the upper left corner of selection bounds"),
    out::int32("x2", "x coordinate of the lower right corner of selection bounds"),
    out::int32("y2", "y coordinate of the lower right corner of selection bounds")};
bool mask_bounds_invoker(ProcCall& c) {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // an unknown drawable gives zeros
  // The lookup result goes in without a null test, so the starting zeros above are what an unknown
  // drawable reports.
  const bool non_empty = kesp_drawable_mask_bounds(lookup(c), &x1, &y1, &x2, &y2);
  // A 0 here does not mean the bounds are empty: without a selection they span the whole drawable.
  // Callers who only need the area to work on can use the bounds and ignore this flag.
  c.set_int32(0, non_empty ? 1 : 0);
  c.set_int32(1, x1);
  c.set_int32(2, y1);
  c.set_int32(3, x2);
  c.set_int32(4, y2);
  return true;
}
constexpr ProcDecl mask_bounds_proc = {
    "kesp_drawable_mask_bounds", "Find the bounding box of the current selection in relation to the drawable",
    "Clamped to the drawable; without a selection, the whole drawable.", "1995-1996",
    any_drawable, mask_bounds_outargs, mask_bounds_invoker};

constexpr ProcArg image_outargs[] = {out::image("image", "The drawable's image")};
// The result of set_image is the result of the procedure, which is how a drawable without an image
// turns into a failed call.
bool image_invoker(ProcCall& c) { return c.set_image(0, kesp_drawable_qimage(c.drawable(0))); }
constexpr ProcDecl image_proc = {"kesp_drawable_image", "Returns the drawable's image",
                                 "Fails for a drawable without image.", "1995-1996",
                                 the_drawable, image_outargs, image_invoker};

constexpr ProcArg type_outargs[] = {
    out::int32("type", "The drawable's type: { RGB (0), RGBA (1), GRAY (2), GRAYA (3), INDEXED (4), INDEXEDA (5) }")};
bool type_invoker(ProcCall& c) {
  // Uses the checked drawable argument rather than lookup, because 0 is a real type, RGB, and
  // could not double as the answer for an unknown ID.
  c.set_int32(0, kesp_drawable_type(c.drawable(0)));
  return true;
}
constexpr ProcDecl type_proc = {"kesp_drawable_type", "Returns the drawable's type", "0 to 5.",
                                "1995-1996", the_drawable, type_outargs, type_invoker};

constexpr ProcArg has_alpha_outargs[] = {out::int32("has_alpha", "Does the drawable have an alpha channel?")};
// The fallback 0 is also the answer for a drawable without alpha, so a caller cannot tell the two
// apart from this value. The same holds for the other yes/no queries below.
constexpr ProcDecl has_alpha_proc = {"kesp_drawable_has_alpha", "Returns non-zero if the drawable has an alpha channel",
                                     "0 for an unknown drawable.", "1995-1996", any_drawable,
                                     has_alpha_outargs, answer<has_alpha, 0>};

constexpr ProcArg type_with_alpha_outargs[] = {
    out::int32("type_with_alpha", "The drawable's type with alpha: { RGBA (1), GRAYA (3), INDEXEDA (5) }")};
// Here 0 is unambiguous, since the types with alpha are 1, 3 and 5.
constexpr ProcDecl type_with_alpha_proc = {
    "kesp_drawable_type_with_alpha", "Returns the drawable's type with alpha",
    "0 for an unknown drawable.", "1995-1996", any_drawable, type_with_alpha_outargs,
    answer<type_with_alpha, 0>};

constexpr ProcArg color_outargs[] = {out::int32("color", "non-zero if the drawable is an RGB type")};
constexpr ProcDecl color_proc = {"kesp_drawable_color", "Returns whether the drawable is an RGB based type",
                                 "0 for an unknown drawable.", "1995-1996", any_drawable,
                                 color_outargs, answer<color, 0>};

constexpr ProcArg gray_outargs[] = {out::int32("gray", "non-zero if the drawable is a grayscale type")};
constexpr ProcDecl gray_proc = {"kesp_drawable_gray", "Returns whether the drawable is a grayscale type",
                                "0 for an unknown drawable.", "1995-1996", any_drawable,
                                gray_outargs, answer<gray, 0>};

constexpr ProcArg indexed_outargs[] = {out::int32("indexed", "non-zero if the drawable is an indexed type")};
constexpr ProcDecl indexed_proc = {"kesp_drawable_indexed", "Returns whether the drawable is an indexed type",
                                   "0 for an unknown drawable.", "1995-1996", any_drawable,
                                   indexed_outargs, answer<indexed, 0>};

constexpr ProcArg bytes_outargs[] = {out::int32("bytes", "Bytes per pixel")};
// The fallback is -1 because it cannot be a real byte count. Width and height use it for the same
// reason.
constexpr ProcDecl bytes_proc = {"kesp_drawable_bytes", "Returns the bytes per pixel",
                                 "-1 for an unknown drawable.", "1995-1996", any_drawable,
                                 bytes_outargs, answer<bytes, -1>};

constexpr ProcArg width_outargs[] = {out::int32("width", "Width of drawable")};
constexpr ProcDecl width_proc = {"kesp_drawable_width", "Returns the width of the drawable",
                                 "-1 for an unknown drawable.", "1995-1996", any_drawable,
                                 width_outargs, answer<width, -1>};

constexpr ProcArg height_outargs[] = {out::int32("height", "Height of drawable")};
constexpr ProcDecl height_proc = {"kesp_drawable_height", "Returns the height of the drawable",
                                  "-1 for an unknown drawable.", "1995-1996", any_drawable,
                                  height_outargs, answer<height, -1>};

constexpr ProcArg offsets_outargs[] = {out::int32("offset_x", "x offset of drawable"),
                                       out::int32("offset_y", "y offset of drawable")};
bool offsets_invoker(ProcCall& c) {
  // Set to 0 beforehand because kesp_drawable_offsets is skipped for an unknown drawable. A
  // drawable at the origin gives the same two values.
  int x = 0, y = 0;
  if (KespDrawable* d = lookup(c)) kesp_drawable_offsets(d, &x, &y);
  c.set_int32(0, x);
  c.set_int32(1, y);
  return true;
}
constexpr ProcDecl offsets_proc = {"kesp_drawable_offsets", "Returns the offsets for the drawable",
                                   "0, 0 for an unknown drawable.", "1995-1996", any_drawable,
                                   offsets_outargs, offsets_invoker};

constexpr ProcArg layer_outargs[] = {out::int32("layer", "non-zero if the drawable is a layer")};
constexpr ProcDecl layer_proc = {"kesp_drawable_layer", "Returns whether the drawable is a layer",
                                 "Floating selections are layers.", "1995-1996", any_drawable,
                                 layer_outargs, answer<is_layer, 0>};

constexpr ProcArg layer_mask_outargs[] = {
    out::int32("layer_mask", "non-zero if the drawable is a layer mask")};
constexpr ProcDecl layer_mask_proc = {"kesp_drawable_layer_mask", "Returns whether the drawable is a layer mask",
                                      "0 for an unknown drawable.", "1995-1996", any_drawable,
                                      layer_mask_outargs, answer<is_layer_mask, 0>};

constexpr ProcArg channel_outargs[] = {out::int32("channel", "non-zero if the drawable is a channel")};
constexpr ProcDecl channel_proc = {"kesp_drawable_channel", "Returns whether the drawable is a channel",
                                   "Layer masks and selection masks are channels.", "1995-1996",
                                   any_drawable, channel_outargs, answer<is_channel, 0>};

constexpr ProcArg get_pixel_inargs[] = {arg::drawable("drawable", "The drawable"),
                                        arg::int32("x_coord", "The x coordinate"),
                                        arg::int32("y_coord", "The y coordinate")};
// The count stands directly before the array and gives its length, the same layout set_pixel uses
// for its input.
constexpr ProcArg get_pixel_outargs[] = {
    out::int32("num_channels", "The number of channels for the pixel"),
    out::int8array("pixel", "The pixel value")};
bool get_pixel_invoker(ProcCall& c) {
  KespDrawable* d = c.drawable(0);
  // Must come before the tile is fetched: pixel_tile and pixel_at rely on coordinates within the
  // drawable and do not check them.
  if (!inside(d, c.int32(1), c.int32(2))) return false;
  TileLock tile = pixel_tile(d, c.int32(1), c.int32(2), false);
  const guchar* p = pixel_at(tile, c.int32(1), c.int32(2));
  // Covers a tile that could not be obtained, in which case no output value has been set.
  if (!p) return false;
  // The count comes from the drawable, so a type with 4 bytes per pixel returns 4 and an array of
  // 4 bytes.
  const int n = kesp_drawable_bytes(d);
  c.set_int32(0, n);
  // The bytes are handed over while the tile lock is still held, since p points into the tile.
  c.set_bytes(1, p, gsize(n));
  return true;
}
constexpr ProcDecl get_pixel_proc = {"kesp_drawable_get_pixel", "Gets the value of the pixel at the specified coordinates",
                                     "A new array of the drawable's bytes per pixel.", "1997",
                                     get_pixel_inargs, get_pixel_outargs, get_pixel_invoker};

constexpr ProcArg set_pixel_inargs[] = {
    arg::drawable("drawable", "The drawable"), arg::int32("x_coord", "The x coordinate"),
    arg::int32("y_coord", "The y coordinate"),
    arg::int32("num_channels", "The number of channels for the pixel"),
    arg::int8array("pixel", "The pixel value")};
bool set_pixel_invoker(ProcCall& c) {
  KespDrawable* d = c.drawable(0);
  // Besides the bounds, the caller's count must match the drawable exactly: 3 channels for a
  // drawable with 4 bytes per pixel are refused. This keeps the copy below within one pixel.
  if (!inside(d, c.int32(1), c.int32(2)) || c.int32(3) != kesp_drawable_bytes(d)) return false;
  // Dirty is true here, so releasing the lock marks the tile as changed and the new value is kept.
  TileLock tile = pixel_tile(d, c.int32(1), c.int32(2), true);
  guchar* p = pixel_at(tile, c.int32(1), c.int32(2));
  if (!p) return false;
  // Copies the raw bytes as given, with no conversion between color types, so the caller supplies
  // them in the drawable's own format.
  memcpy(p, c.bytes(4), size_t(c.int32(3)));
  return true;
}
constexpr ProcDecl set_pixel_proc = {"kesp_drawable_set_pixel", "Sets the value of the pixel at the specified coordinates",
                                     "No undo, no redraw: follow with kesp_drawable_update.", "1997",
                                     set_pixel_inargs, {}, set_pixel_invoker};

constexpr ProcArg set_image_inargs[] = {arg::drawable("drawable", "The drawable"),
                                        arg::image("image", "The image")};
// A drawable its image holds (in a stack, as a mask or the selection) is
// not moved to another image: both would then refer to it.
bool set_image_invoker(ProcCall& c) {
  KespDrawable* d = c.drawable(0);
  // Naming the image the drawable already has is accepted even when that image holds it. A
  // different image is accepted when nothing holds the drawable, such as a new layer not yet added
  // to a stack.
  if (kesp_drawable_qimage(d) != c.image(1) && held_by_image(d)) return false;
  kesp_drawable_set_qimage(d, c.image(1));
  return true;
}
constexpr ProcDecl set_image_proc = {"kesp_drawable_set_image", "Set image where drawable belongs to",
                                     "A first or different image gives it a new tattoo.", "1998",
                                     set_image_inargs, {}, set_image_invoker};

constexpr ProcArg thumbnail_inargs[] = {arg::drawable("drawable", "The drawable"),
                                        proc_thumbnail_width, proc_thumbnail_height};
bool thumbnail_invoker(ProcCall& c) {
  KespDrawable* d = c.drawable(0);
  // Left unset because proc_thumbnail_box fills both when it returns true, and they are not read
  // otherwise.
  int w, h;
  if (!proc_thumbnail_box(c, kesp_drawable_width(d), kesp_drawable_height(d), &w, &h))
    return true;  // nothing computed: all values 0
  // Either preview stays in the drawable's preview cache.
  TempBuf* preview = KESP_IS_LAYER(d) ? layer_preview(KESP_LAYER(d), w, h)
                                      : channel_preview(KESP_CHANNEL(d), w, h);
  // A drawable that is not a layer takes the channel path above, which also serves layer masks and
  // selection masks. If neither kind of preview can be made, the call fails, unlike the case of an
  // unusable box, which succeeds with zeros.
  if (!preview) return false;
  proc_set_thumbnail(c, preview, false);
  return true;
}
constexpr ProcDecl thumbnail_proc = {"kesp_drawable_thumbnail", "Get a thumbnail of a drawable",
                                     "The box is fitted to the drawable's aspect ratio.", "1999",
                                     thumbnail_inargs, proc_thumbnail_values, thumbnail_invoker};

}  // namespace

// The declarations are template arguments, so the set is fixed at compile time. A procedure
// declared above but left out of this list is not registered by this call.
void drawable_procedures_register() {
  proc_register_group<merge_shadow_proc, fill_proc, update_proc, mask_bounds_proc, image_proc,
                      type_proc, has_alpha_proc, type_with_alpha_proc, color_proc, gray_proc,
                      indexed_proc, bytes_proc, width_proc, height_proc, offsets_proc, layer_proc,
                      layer_mask_proc, channel_proc, get_pixel_proc, set_pixel_proc,
                      set_image_proc, thumbnail_proc>();
}
