// The "Image mask" group: the selection mask of an image, its bounds and
// values, the operations on it, and transfers between it and a layer or a
// channel. The operations push their own undo steps. Declared as in
// pdb/procs/proc_decl.h.
#include "pdb/procs/qimage_mask_cmds.h"

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_mask.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pdb/procs/proc_decl.h"

namespace {

// Each procedure here is a triple: argument tables, an invoker and a ProcDecl record that ties
// them to a public name. An invoker reads its inputs from the ProcCall by their position in the
// input table, calls one qimage_mask function, stores any results by their position in the output
// table, and returns false to report failure. Procedures that take a drawable, layer or channel
// look up the image from it and fail if there is none. No state is kept between calls, and the
// records take effect only through the registration function at the end. This one-entry table is
// shared by the records whose sole input is an image.
constexpr ProcArg the_image[] = {arg::image("image", "The image")};

// The order is the contract with the invoker, which writes these five slots by index. Reordering
// an entry here without changing the matching set_int32 call would return a value under the wrong
// name.
constexpr ProcArg bounds_outargs[] = {
    out::int32("non_empty", "True if there is a selection"),
    out::int32("x1", "x coordinate of upper left corner of selection bounds"),
    out::int32("y1", "y coordinate of upper left corner of selection bounds"),
    out::int32("x2", "x coordinate of lower right corner of selection bounds"),
    out::int32("y2", "y coordinate of lower right corner of selection bounds")};
bool bounds_invoker(ProcCall& c) {
  // Zeroed so that the four results are defined even if the bounds call leaves one unwritten.
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // This has to come first, because the same call that yields the flag also fills the four
  // coordinates stored below.
  c.set_int32(0, qimage_mask_bounds(c.image(0), &x1, &y1, &x2, &y2) ? 1 : 0);
  c.set_int32(1, x1);
  c.set_int32(2, y1);
  c.set_int32(3, x2);
  c.set_int32(4, y2);
  return true;
}
// With exclusive ends the width is x2 - x1: x1 = 10 and x2 = 30 cover columns 10 to 29, 20 pixels.
// A 640 by 480 image without a selection gives 0, 0, 0, 640, 480, the same corners as a full
// selection, so callers must test non_empty to tell the two apart.
constexpr ProcDecl bounds_proc = {
    "kesp_selection_bounds", "Find the bounding box of the current selection",
    "x2 and y2 are exclusive; without a selection 0 and the whole image.", "1995-1996",
    the_image, bounds_outargs, bounds_invoker};

constexpr ProcArg value_inargs[] = {arg::image("image", "The image"),
                                    arg::offset("x", "x coordinate of value"),
                                    arg::offset("y", "y coordinate of value")};
constexpr ProcArg value_outargs[] = {
    out::int32("value", "Value of the selection: (0 <= value <= 255)")};
bool value_invoker(ProcCall& c) {
  c.set_int32(0, qimage_mask_value(c.image(0), c.int32(1), c.int32(2)));
  return true;
}
// A result of 0 is ambiguous to the caller: the point may be unselected or may lie off the image.
constexpr ProcDecl value_proc = {"kesp_selection_value",
                                 "Find the value of the selection at the specified coordinates",
                                 "0 outside the image.", "1995-1996", value_inargs,
                                 value_outargs, value_invoker};

constexpr ProcArg is_empty_outargs[] = {
    out::int32("is_empty", "Is the selection empty? (TRUE or FALSE)")};
// The sense is opposite to the first result of the bounds procedure: here 1 means that nothing is
// selected.
bool is_empty_invoker(ProcCall& c) {
  c.set_int32(0, qimage_mask_is_empty(c.image(0)) ? 1 : 0);
  return true;
}
constexpr ProcDecl is_empty_proc = {
    "kesp_selection_is_empty", "Determine whether the selection is empty",
    "Also 1 while a selection stroke is in progress.", "1995-1996", the_image, is_empty_outargs,
    is_empty_invoker};

constexpr ProcArg translate_inargs[] = {
    arg::image("image", "The image"), arg::offset("offx", "x offset for translation"),
    arg::offset("offy", "y offset for translation")};
bool translate_invoker(ProcCall& c) {
  qimage_mask_translate(c.image(0), c.int32(1), c.int32(2));
  return true;
}
constexpr ProcDecl translate_proc = {
    "kesp_selection_translate", "Translate the selection by the specified offsets",
    "Parts moved off the image are lost.", "1995-1996", translate_inargs, {}, translate_invoker};

constexpr ProcArg float_inargs[] = {
    arg::drawable("drawable", "The drawable from which to float selection"),
    arg::offset("offx", "x offset for translation"),
    arg::offset("offy", "y offset for translation")};
constexpr ProcArg float_outargs[] = {out::layer("layer", "The floated layer")};
// There is no image argument, so the image whose mask is used comes from the drawable. The outcome
// of storing the new layer is also the outcome of the call, which is how a failed float reaches
// the caller.
bool float_invoker(ProcCall& c) {
  KespImage* image = kesp_drawable_qimage(c.drawable(0));
  if (!image) return false;
  return c.set_drawable(0, qimage_mask_float(image, c.drawable(0), c.int32(1), c.int32(2)));
}
constexpr ProcDecl float_proc = {
    "kesp_selection_float", "Float the selection from the specified drawable",
    "The selected part is cut into a new floating selection moved by the offsets; fails "
    "without a selection.",
    "1995-1996", float_inargs, float_outargs, float_invoker};

// Turns an operation that needs nothing but the image into an invoker. The operation is a template
// argument, so every instantiation is a separate plain function that fits the record's invoker
// slot. Use it only with records whose input 0 is an image; the call reports success
// unconditionally, since the operation returns nothing.
template <void (*Operation)(KespImage*)>
bool image_invoker(ProcCall& c) {
  Operation(c.image(0));
  return true;
}
constexpr ProcDecl clear_proc = {"kesp_selection_clear", "Set the selection to none, clearing all previous content",
                                 "One undo step.", "1995-1996", the_image, {},
                                 image_invoker<qimage_mask_clear>};
constexpr ProcDecl invert_proc = {"kesp_selection_invert", "Invert the selection mask",
                                  "One undo step.", "1995-1996", the_image, {},
                                  image_invoker<qimage_mask_invert>};
constexpr ProcDecl sharpen_proc = {"kesp_selection_sharpen", "Sharpen the selection mask",
                                   "Every value becomes 0 or 255.", "1995-1996", the_image, {},
                                   image_invoker<qimage_mask_sharpen>};
constexpr ProcDecl all_proc = {"kesp_selection_all", "Select all of the image", "One undo step.",
                               "1995-1996", the_image, {}, image_invoker<qimage_mask_all>};
// Bound to a different model function from the clear procedure, so a change to one of them does
// not carry over to the other.
constexpr ProcDecl none_proc = {"kesp_selection_none", "Deselect the entire image",
                                "One undo step.", "1995-1996", the_image, {},
                                image_invoker<qimage_mask_none>};

constexpr ProcArg feather_inargs[] = {
    arg::image("image", "The image"),
    // Above 0: the smallest positive double is the inclusive bound.
    arg::real_range("radius", "Radius of feather (in pixels), greater than 0", 0x1p-1074,
                    PROC_MAX_SIZE)};
bool feather_invoker(ProcCall& c) {
  // The single radius is passed twice, so 5.0 arrives as 5.0 and 5.0 and the caller cannot ask for
  // unequal values.
  qimage_mask_feather(c.image(0), c.real(1), c.real(1));
  return true;
}
constexpr ProcDecl feather_proc = {"kesp_selection_feather", "Feather the image's selection",
                                   "Blurs the selection's edge by the radius.", "1995-1996",
                                   feather_inargs, {}, feather_invoker};

constexpr ProcArg border_inargs[] = {
    arg::image("image", "The image"),
    arg::range("radius", "Radius of border (in pixels), greater than 0", 1, PROC_MAX_SIZE)};
bool border_invoker(ProcCall& c) {
  qimage_mask_border(c.image(0), c.int32(1), c.int32(1));
  return true;
}
constexpr ProcDecl border_proc = {"kesp_selection_border", "Border the image's selection",
                                  "The selection becomes a band round its old edge.",
                                  "1995-1996", border_inargs, {}, border_invoker};

constexpr ProcArg grow_inargs[] = {
    arg::image("image", "The image"),
    arg::range("steps", "Steps of grow (in pixels), greater than 0", 1, PROC_MAX_SIZE)};
bool grow_invoker(ProcCall& c) {
  // One step count serves both size arguments, as in border and shrink.
  qimage_mask_grow(c.image(0), c.int32(1), c.int32(1));
  return true;
}
constexpr ProcDecl grow_proc = {"kesp_selection_grow", "Grow the image's selection",
                                "By the steps in every direction.", "1995-1996", grow_inargs, {},
                                grow_invoker};

constexpr ProcArg shrink_inargs[] = {
    arg::image("image", "The image"),
    arg::range("radius", "Radius of shrink (in pixels), greater than 0", 1, PROC_MAX_SIZE)};
bool shrink_invoker(ProcCall& c) {
  // The final FALSE is the edge lock switch; it is fixed here and not offered as an argument.
  qimage_mask_shrink(c.image(0), c.int32(1), c.int32(1), FALSE);
  return true;
}
constexpr ProcDecl shrink_proc = {"kesp_selection_shrink", "Shrink the image's selection",
                                  "By the radius in every direction; the edges are not locked.",
                                  "1995-1996", shrink_inargs, {}, shrink_invoker};

constexpr ProcArg layer_alpha_inargs[] = {
    arg::layer("layer", "Layer with alpha")};
// Success only means that the layer belongs to an image. The transfer's outcome is not examined,
// so a layer without alpha also returns true.
bool layer_alpha_invoker(ProcCall& c) {
  KespImage* image = kesp_drawable_qimage(KESP_DRAWABLE(c.layer(0)));
  if (!image) return false;
  qimage_mask_layer_alpha(image, c.layer(0));
  return true;
}
constexpr ProcDecl layer_alpha_proc = {
    "kesp_selection_layer_alpha", "Transfer the specified layer's alpha channel to the selection mask",
    "A layer without alpha gets a message and nothing changes.", "1995-1996", layer_alpha_inargs,
    {}, layer_alpha_invoker};

constexpr ProcArg load_inargs[] = {arg::channel("channel", "The channel")};
bool load_invoker(ProcCall& c) {
  KespDrawable* d = KESP_DRAWABLE(c.channel(0));
  KespImage* image = kesp_drawable_qimage(d);
  // The null test must stay first, because the comparisons after it read through image. Both
  // dimensions have to match exactly: a 100 by 79 channel in a 100 by 80 image is refused. The
  // check precedes the load, so a refused call leaves the selection as it was.
  if (!image || d->width != image->width || d->height != image->height) return false;
  qimage_mask_load(image, c.channel(0));
  return true;
}
constexpr ProcDecl load_proc = {
    "kesp_selection_load", "Transfer the specified channel to the selection mask",
    "The channel must have the size of its image.", "1995-1996", load_inargs, {}, load_invoker};

constexpr ProcArg save_outargs[] = {out::channel("channel", "The new channel")};
// The new channel goes out through the generic drawable setter, although the output table declares
// it as a channel.
bool save_invoker(ProcCall& c) { return c.set_drawable(0, qimage_mask_save(c.image(0))); }
constexpr ProcDecl save_proc = {
    "kesp_selection_save", "Copy the selection mask to a new channel",
    "The channel is added on top of the image's channels.", "1995-1996", the_image,
    save_outargs, save_invoker};

}  // namespace

// A record declared above does nothing until it is listed here. The list, not the order of the
// declarations, is what sets the sequence handed to the registry.
void image_mask_procedures_register() {
  proc_register_group<bounds_proc, value_proc, is_empty_proc, translate_proc, float_proc,
                      clear_proc, invert_proc, sharpen_proc, all_proc, none_proc, feather_proc,
                      border_proc, grow_proc, shrink_proc, layer_alpha_proc, load_proc,
                      save_proc>();
}
