// The "Layer" group: creating, copying, scaling, resizing, moving and
// deleting layers, making layer masks, and a layer's name, flags, opacity,
// mode, linked flag and tattoo. Declared as in pdb/procs/proc_decl.h.
#include "pdb/procs/layer_cmds.h"

#include <limits.h>

#include <vector>

#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "pdb/procs/proc_decl.h"

namespace {

// The numbers listed here have to agree with the 0 to 5 range in layer_new_inargs, as the text is
// only help for the caller.
constexpr char layer_types[] =
    "The layer type: { RGB (0), RGBA (1), GRAY (2), GRAYA (3), INDEXED (4), INDEXEDA (5) }";
// Shared by layer creation and the mode setter, which both give the range 0 to 15. A further mode
// needs this text and both ranges changed together.
constexpr char layer_modes[] =
    "The layer combination mode: { NORMAL (0), DISSOLVE (1), BEHIND (2), MULTIPLY/BURN (3), "
    "SCREEN (4), OVERLAY (5), DIFFERENCE (6), ADDITION (7), SUBTRACT (8), DARKEN_ONLY (9), "
    "LIGHTEN_ONLY (10), HUE (11), SATURATION (12), COLOR (13), VALUE (14), DIVIDE/DODGE (15) }";
// The first and last masks named here are also the bounds of the mask_type argument in
// create_mask_inargs.
constexpr char mask_types[] = "The type of mask: { WHITE_MASK (0), BLACK_MASK (1), ALPHA_MASK (2) }";

// The argument table shared by the procedures that take nothing but a layer; their invokers read
// it as argument 0. Adding an argument here would change the signature of all of them.
constexpr ProcArg the_layer[] = {arg::layer("layer", "The layer")};

// Opacity crosses the interface as a percentage and is stored as 0..255.
int opacity_to_model(double percent) { return int(percent * 255.0 / 100.0); }
// The division in opacity_to_model drops the fraction, so a percentage may not come back exactly:
// 50 becomes 127.5, is stored as 127 and reads back as about 49.8. A value that falls on a whole
// step survives: 20 is stored as 51 and reads back as 20.
double opacity_from_model(int stored) { return stored * 100.0 / 255.0; }

// The image comes from the layer's drawable part. The callers below that need an image for undo
// test the result for null first and fail the call without one.
KespImage* owner(KespLayer* layer) { return kesp_drawable_qimage(KESP_DRAWABLE(layer)); }

// Geometry changes run as one undo step with the floating selection
// relaxed around them.
template <class Operation>
void linked_move_frame(KespImage* image, int undo_group, Operation operation) {
  // Looked up once and used for both the relax and the rigor, so the operation must leave the
  // floating selection in existence. Without one, both calls are skipped and only the undo group
  // remains.
  KespLayer* floating = kesp_image_floating_sel(image);
  // Opened before the relax and closed after the rigor, so undo records pushed by those two calls
  // land in the same step as the operation's own. The operation has no way to report failure, so
  // callers do their refusals before they enter the frame.
  undo_push_group_start(image, undo_group);
  if (floating) floating_sel_relax(floating, TRUE);
  operation();
  if (floating) floating_sel_rigor(floating, TRUE);
  undo_push_group_end(image);
}

// Moves the layer and every linked layer of its image's stack, from the top.
// FALSE, and nothing moved, when a layer would end beyond PROC_MAX_OFFSET.
bool translate_linked(KespImage* image, KespLayer* layer, long long dx, long long dy) {
  // The distances arrive as long long because layer_set_offsets_invoker's kind of subtraction can
  // exceed an int. This test makes the later conversion to int exact.
  if (dx < INT_MIN || dx > INT_MAX || dy < INT_MIN || dy > INT_MAX) return false;
  // Without another linked layer only the layer moves, when it is in the
  // stack: found without a walk, so that placing every layer of a large
  // image costs no more per layer than a small one.
  std::vector<KespLayer*> moving;
  // Asks about linked layers other than this one; the layer's own linked flag does not matter,
  // since it is to move in either case.
  if (!kesp_image_other_layer_linked(image, layer)) {
    // A layer outside the stack leaves the list empty: the frame below then runs with nothing to
    // move and the call still succeeds.
    if (kesp_image_has_layer(image, layer)) moving.push_back(layer);
  } else {
    // Follows the stack's list from its head. The layer is matched by identity, so it is taken
    // even when it is not linked, and the single test adds it just once when it is.
    for (GSList* l = image->layers; l; l = l->next) {
      KespLayer* each = KESP_LAYER(l->data);
      if (each == layer || each->linked) moving.push_back(each);
    }
  }
  // A separate pass before anything moves, so one layer out of range refuses the whole move and
  // leaves no undo step behind. With dx = 5, layers at 10 and 200 are tested at 15 and 205.
  for (const KespLayer* each : moving) {
    const KespDrawable* d = KESP_DRAWABLE(each);
    // The sums are formed in long long because dx and dy are, so an offset near the limit of int
    // cannot wrap before it is tested.
    if (!proc_position_ok(d->offset_x + dx) || !proc_position_ok(d->offset_y + dy)) return false;
  }
  // The whole list moves inside one frame, so a single undo brings back the layer and its linked
  // companions together.
  linked_move_frame(image, UNDO_GROUP_LAYER_MOVE, [&] {
    for (KespLayer* each : moving) layer_translate(each, int(dx), int(dy));
  });
  return true;
}

// The invoker reads these by position, from 0 for the image to 6 for the mode, so inserting or
// reordering an entry means renumbering the reads.
constexpr ProcArg layer_new_inargs[] = {
    arg::image("image", "The image to which to add the layer"),
    arg::size("width", "The layer width"),
    arg::size("height", "The layer height"),
    arg::range("type", layer_types, 0, 5),
    arg::string_non_null("name", "The layer name"),
    arg::real_range("opacity", "The layer opacity (0 <= opacity <= 100)", 0, 100),
    arg::range("mode", layer_modes, 0, 15)};
constexpr ProcArg layer_new_outargs[] = {out::layer("layer", "The newly created layer")};
// Results are numbered separately from arguments, so 0 is the image when read and the new layer
// when set. The value of set_drawable becomes the success of the call; there is no separate test
// of what layer_new returned.
bool layer_new_invoker(ProcCall& c) {
  return c.set_drawable(0, layer_new(c.image(0), c.int32(1), c.int32(2), c.int32(3), c.string(4),
                                     opacity_to_model(c.real(5)), c.int32(6)));
}
constexpr ProcDecl layer_new_proc = {
    "kesp_layer_new", "Create a new layer",
    "The layer belongs to the image but is not in its stack until kesp_image_add_layer.",
    "1995-1996", layer_new_inargs, layer_new_outargs, layer_new_invoker};

constexpr ProcArg layer_copy_inargs[] = {
    arg::layer("layer", "The layer to copy"),
    arg::flag("add_alpha", "Add an alpha channel to the copied layer (TRUE or FALSE)")};
constexpr ProcArg layer_copy_outargs[] = {out::layer("layer_copy", "The newly copied layer")};
// As with a new layer, success is what set_drawable reports for the copy. The alpha flag is handed
// on to the model, which does the copying.
bool layer_copy_invoker(ProcCall& c) {
  return c.set_drawable(0, layer_copy(c.layer(0), c.flag(1)));
}
constexpr ProcDecl layer_copy_proc = {
    "kesp_layer_copy", "Copy a layer",
    "The copy has the same offsets, flags, mask and parasites.", "1995-1996", layer_copy_inargs,
    layer_copy_outargs, layer_copy_invoker};

constexpr ProcArg create_mask_inargs[] = {
    arg::layer("layer", "The layer to which to add the mask"),
    arg::range("mask_type", mask_types, WHITE_MASK, ALPHA_MASK)};
constexpr ProcArg create_mask_outargs[] = {out::channel("mask", "The newly created mask")};
// The mask is a drawable as well, so it is returned through the same set_drawable as a layer
// although the result is declared as a channel.
bool create_mask_invoker(ProcCall& c) {
  return c.set_drawable(0, layer_create_mask(c.layer(0), c.int32(1)));
}
constexpr ProcDecl create_mask_proc = {
    "kesp_layer_create_mask", "Create a layer mask for the specified layer",
    "The mask is not attached; see kesp_image_add_layer_mask.", "1995-1996", create_mask_inargs,
    create_mask_outargs, create_mask_invoker};

constexpr ProcArg layer_scale_inargs[] = {
    arg::layer("layer", "The layer"), arg::size("new_width", "New layer width"),
    arg::size("new_height", "New layer height"),
    arg::flag("local_origin", "Use a local origin (as opposed to the image origin)")};
// Needs the owning image because both the undo group and the floating selection belong to it. The
// frame is the one used for moves, but linked layers are not collected here.
bool layer_scale_invoker(ProcCall& c) {
  KespImage* image = owner(c.layer(0));
  if (!image) return false;
  linked_move_frame(image, UNDO_GROUP_LAYER_SCALE,
                    [&] { layer_scale(c.layer(0), c.int32(1), c.int32(2), c.flag(3)); });
  return true;
}
constexpr ProcDecl layer_scale_proc = {
    "kesp_layer_scale", "Scale the layer to the specified extents",
    "One undo step; only this layer is scaled.", "1995-1996", layer_scale_inargs, {},
    layer_scale_invoker};

constexpr ProcArg layer_resize_inargs[] = {
    arg::layer("layer", "The layer"), arg::size("new_width", "New layer width"),
    arg::size("new_height", "New layer height"),
    arg::offset("offx", "x offset between upper left corner of old and new layers: (new - old)"),
    arg::offset("offy", "y offset between upper left corner of old and new layers: (new - old)")};
// The offsets say where the old content lands within the new layer, so the layer's own corner
// moves the opposite way to keep that content in place.
bool layer_resize_invoker(ProcCall& c) {
  KespImage* image = owner(c.layer(0));
  if (!image) return false;
  const KespDrawable* d = KESP_DRAWABLE(c.layer(0));
  // Tests the corner the layer will have. At x = 30 with offx = 10 the new corner is 30 - 10 = 20,
  // and with offx = -10 it is 40. The cast widens before the subtraction, which could otherwise
  // overflow an int.
  if (!proc_position_ok((long long)d->offset_x - c.int32(3)) ||
      !proc_position_ok((long long)d->offset_y - c.int32(4)))
    return false;
  // Entered only after both positions have passed, so a refused resize opens no undo group and
  // leaves the floating selection as it was.
  linked_move_frame(image, UNDO_GROUP_LAYER_RESIZE, [&] {
    layer_resize(c.layer(0), c.int32(1), c.int32(2), c.int32(3), c.int32(4));
  });
  return true;
}
constexpr ProcDecl layer_resize_proc = {
    "kesp_layer_resize", "Resize the layer to the specified extents",
    "The content keeps its place in the image; one undo step.", "1995-1996", layer_resize_inargs,
    {}, layer_resize_invoker};

// Only the creator's own reference may be dropped: a layer that an image's
// stack, a floating selection or an undo record holds is refused, since
// freeing it would leave them a dangling layer.
bool layer_delete_invoker(ProcCall& c) {
  // GTK creates an object with this flag set and clears it when an owner sinks the reference. A
  // set flag therefore means that the layer has not been taken over yet.
  if (!GTK_OBJECT_FLOATING(GTK_OBJECT(c.layer(0)))) return false;
  layer_delete(c.layer(0));
  return true;
}
constexpr ProcDecl layer_delete_proc = {
    "kesp_layer_delete", "Delete a layer",
    "Only a layer that was never added to an image can be deleted.", "1995-1996", the_layer, {},
    layer_delete_invoker};

// Shared by the translate and set-offsets procedures: the first reads the two numbers as
// distances, the second as target positions.
constexpr ProcArg layer_move_inargs[] = {
    arg::layer("layer", "The layer"), arg::offset("offx", "Offset in x direction"),
    arg::offset("offy", "Offset in y direction")};
// The distances are plain ints here, so the int range test in translate_linked cannot refuse them;
// only a resulting position can.
bool layer_translate_invoker(ProcCall& c) {
  KespImage* image = owner(c.layer(0));
  if (!image) return false;
  return translate_linked(image, c.layer(0), c.int32(1), c.int32(2));
}
constexpr ProcDecl layer_translate_proc = {
    "kesp_layer_translate", "Translate the layer by the specified offsets",
    "Linked layers move with it; one undo step.", "1995-1996", layer_move_inargs, {},
    layer_translate_invoker};

// Reports success whether or not the layer already had alpha, as the invoker does not look at its
// state.
bool add_alpha_invoker(ProcCall& c) {
  layer_add_alpha(c.layer(0));
  return true;
}
constexpr ProcDecl add_alpha_proc = {"kesp_layer_add_alpha",
                                     "Add an alpha channel to the layer if it doesn't have one",
                                     "No effect on a layer with alpha.", "1995-1996", the_layer,
                                     {}, add_alpha_invoker};

// Turns the target position into a distance so that linked layers can share the move. With the
// layer at 40 and a target of 100 the distance is 60, and a linked layer at 10 ends at 70, not at
// 100.
bool set_offsets_invoker(ProcCall& c) {
  KespLayer* layer = c.layer(0);
  KespImage* image = owner(layer);
  if (!image) return false;
  KespDrawable* d = KESP_DRAWABLE(layer);
  // Widened before the subtraction, as the difference of two ints may not fit in one;
  // translate_linked then tests the range.
  return translate_linked(image, layer, (long long)c.int32(1) - d->offset_x,
                          (long long)c.int32(2) - d->offset_y);
}
constexpr ProcDecl set_offsets_proc = {
    "kesp_layer_set_offsets", "Set the layer offsets",
    "Linked layers move by the same distance; one undo step.", "1995-1996", layer_move_inargs,
    {}, set_offsets_invoker};

constexpr ProcArg mask_outargs[] = {out::channel("mask", "The layer mask, or -1")};
// A layer without a mask is a normal answer here, not a failure, hence set_drawable_or_none and a
// fixed success where the creating procedures use set_drawable.
bool mask_invoker(ProcCall& c) {
  c.set_drawable_or_none(0, layer_get_mask(c.layer(0)));
  return true;
}
constexpr ProcDecl mask_proc = {"kesp_layer_mask", "Get the specified layer's mask if it exists",
                                "-1 for a layer without mask.", "1995-1996", the_layer,
                                mask_outargs, mask_invoker};

constexpr ProcArg is_floating_sel_outargs[] = {
    out::int32("is_floating_sel", "Non-zero if the layer is a floating selection")};
bool is_floating_sel_invoker(ProcCall& c) {
  // Reduced to 1 or 0, so callers can compare with 1 whatever non-zero value the model gives.
  c.set_int32(0, layer_is_floating_sel(c.layer(0)) ? 1 : 0);
  return true;
}
constexpr ProcDecl is_floating_sel_proc = {
    "kesp_layer_is_floating_sel", "Is the specified layer a floating selection?",
    "1 when the layer floats on a drawable.", "1995-1996", the_layer, is_floating_sel_outargs,
    is_floating_sel_invoker};

constexpr ProcArg get_name_outargs[] = {out::string("name", "The layer name")};
bool get_name_invoker(ProcCall& c) {
  c.set_string(0, layer_get_name(c.layer(0)));
  return true;
}
constexpr ProcDecl get_name_proc = {"kesp_layer_get_name", "Get the name of the specified layer",
                                    "A copy of the name.", "1995-1996", the_layer,
                                    get_name_outargs, get_name_invoker};

constexpr ProcArg set_name_inargs[] = {arg::layer("layer", "The layer"),
                                       arg::string_non_null("name", "The new layer name")};
// Goes through the model because the name may be altered to keep it unique. A caller that needs
// the final name has to read it back with kesp_layer_get_name.
bool set_name_invoker(ProcCall& c) {
  layer_set_name(c.layer(0), c.string(1));
  return true;
}
constexpr ProcDecl set_name_proc = {"kesp_layer_set_name", "Set the name of the specified layer",
                                    "Made unique within the image.", "1995-1996",
                                    set_name_inargs, {}, set_name_invoker};

// The flag accessors: a field of the layer (or of its drawable), read as it
// is and stored as 1 or 0, without undo, redraw or dirty count.
constexpr ProcArg visible_inargs[] = {arg::layer("layer", "The layer"),
                                      arg::flag("visible", "The new layer visibility")};
constexpr ProcArg visible_outargs[] = {out::int32("visible", "The layer visibility")};
bool get_visible_invoker(ProcCall& c) {
  // Visibility is kept in the drawable part of the layer, hence the cast; the other flags below
  // are fields of the layer itself.
  c.set_int32(0, KESP_DRAWABLE(c.layer(0))->visible);
  return true;
}
bool set_visible_invoker(ProcCall& c) {
  // A direct write to the field, so a caller that wants the change on screen has to ask for a
  // redraw itself.
  KESP_DRAWABLE(c.layer(0))->visible = c.flag(1);
  return true;
}
constexpr ProcDecl get_visible_proc = {"kesp_layer_get_visible", "Get the visibility of the layer",
                                       "1 or 0.", "1995-1996", the_layer, visible_outargs,
                                       get_visible_invoker};
constexpr ProcDecl set_visible_proc = {"kesp_layer_set_visible", "Set the visibility of the layer",
                                       "Nothing is redrawn.", "1995-1996", visible_inargs, {},
                                       set_visible_invoker};

constexpr ProcArg preserve_trans_inargs[] = {
    arg::layer("layer", "The layer"),
    arg::flag("preserve_trans", "The new layer's preserve transparency setting")};
constexpr ProcArg preserve_trans_outargs[] = {
    out::int32("preserve_trans", "The layer's preserve transparency setting")};
bool get_preserve_trans_invoker(ProcCall& c) {
  c.set_int32(0, c.layer(0)->preserve_trans);
  return true;
}
bool set_preserve_trans_invoker(ProcCall& c) {
  // Written directly as well, so an undo does not bring the former setting back.
  c.layer(0)->preserve_trans = c.flag(1);
  return true;
}
constexpr ProcDecl get_preserve_trans_proc = {
    "kesp_layer_get_preserve_trans", "Get the preserve transparency setting of the layer", "1 or 0.",
    "1995-1996", the_layer, preserve_trans_outargs, get_preserve_trans_invoker};
constexpr ProcDecl set_preserve_trans_proc = {
    "kesp_layer_set_preserve_trans", "Set the preserve transparency setting of the layer",
    "Stored as 1 or 0.", "1995-1996", preserve_trans_inargs, {}, set_preserve_trans_invoker};

constexpr ProcArg apply_mask_inargs[] = {
    arg::layer("layer", "The layer"), arg::flag("apply_mask", "The new layer's apply mask setting")};
constexpr ProcArg apply_mask_outargs[] = {out::int32("apply_mask", "The layer's apply mask setting")};
bool get_apply_mask_invoker(ProcCall& c) {
  c.set_int32(0, c.layer(0)->apply_mask);
  return true;
}
bool set_apply_mask_invoker(ProcCall& c) {
  // Changes only the setting; the mask stays attached and its pixels are not merged into the layer
  // here.
  c.layer(0)->apply_mask = c.flag(1);
  return true;
}
constexpr ProcDecl get_apply_mask_proc = {
    "kesp_layer_get_apply_mask", "Get the apply mask setting of the layer", "1 or 0.",
    "1995-1996", the_layer, apply_mask_outargs, get_apply_mask_invoker};
constexpr ProcDecl set_apply_mask_proc = {
    "kesp_layer_set_apply_mask", "Set the apply mask setting of the layer", "Stored as 1 or 0.",
    "1995-1996", apply_mask_inargs, {}, set_apply_mask_invoker};

constexpr ProcArg show_mask_inargs[] = {
    arg::layer("layer", "The layer"), arg::flag("show_mask", "The new layer's show mask setting")};
constexpr ProcArg show_mask_outargs[] = {out::int32("show_mask", "The layer's show mask setting")};
bool get_show_mask_invoker(ProcCall& c) {
  c.set_int32(0, c.layer(0)->show_mask);
  return true;
}
bool set_show_mask_invoker(ProcCall& c) {
  // Independent of the apply and edit settings: setting one of the three leaves the other two as
  // they were.
  c.layer(0)->show_mask = c.flag(1);
  return true;
}
constexpr ProcDecl get_show_mask_proc = {
    "kesp_layer_get_show_mask", "Get the show mask setting of the layer", "1 or 0.", "1995-1996",
    the_layer, show_mask_outargs, get_show_mask_invoker};
constexpr ProcDecl set_show_mask_proc = {
    "kesp_layer_set_show_mask", "Set the show mask setting of the layer", "Stored as 1 or 0.",
    "1995-1996", show_mask_inargs, {}, set_show_mask_invoker};

constexpr ProcArg edit_mask_inargs[] = {
    arg::layer("layer", "The layer"), arg::flag("edit_mask", "The new layer's edit mask setting")};
constexpr ProcArg edit_mask_outargs[] = {out::int32("edit_mask", "The layer's edit mask setting")};
bool get_edit_mask_invoker(ProcCall& c) {
  c.set_int32(0, c.layer(0)->edit_mask);
  return true;
}
bool set_edit_mask_invoker(ProcCall& c) {
  // Stored without asking whether the layer has a mask, so the setting can be made before one is
  // attached.
  c.layer(0)->edit_mask = c.flag(1);
  return true;
}
constexpr ProcDecl get_edit_mask_proc = {
    "kesp_layer_get_edit_mask", "Get the edit mask setting of the layer", "1 or 0.", "1995-1996",
    the_layer, edit_mask_outargs, get_edit_mask_invoker};
constexpr ProcDecl set_edit_mask_proc = {
    "kesp_layer_set_edit_mask", "Set the edit mask setting of the layer", "Stored as 1 or 0.",
    "1995-1996", edit_mask_inargs, {}, set_edit_mask_invoker};

constexpr ProcArg set_opacity_inargs[] = {
    arg::layer("layer", "The layer"),
    arg::real_range("opacity", "The new layer opacity (0 <= opacity <= 100)", 0, 100)};
constexpr ProcArg opacity_outargs[] = {out::real("opacity", "The layer opacity")};
bool get_opacity_invoker(ProcCall& c) {
  // Converts the stored step back to a percentage: 255 gives 100, 0 gives 0 and 51 gives 20.
  c.set_real(0, opacity_from_model(c.layer(0)->opacity));
  return true;
}
bool set_opacity_invoker(ProcCall& c) {
  // The fraction is cut off, not rounded, so only 100 reaches the full 255: 99.9 comes to 254.745
  // and is stored as 254. The 0 to 100 range in the argument table is what keeps the result within
  // 0 to 255.
  c.layer(0)->opacity = opacity_to_model(c.real(1));
  return true;
}
constexpr ProcDecl get_opacity_proc = {"kesp_layer_get_opacity", "Get the opacity of the layer",
                                       "A percentage.", "1995-1996", the_layer, opacity_outargs,
                                       get_opacity_invoker};
constexpr ProcDecl set_opacity_proc = {"kesp_layer_set_opacity", "Set the opacity of the layer",
                                       "A percentage, stored as 0 to 255.", "1995-1996",
                                       set_opacity_inargs, {}, set_opacity_invoker};

constexpr ProcArg set_mode_inargs[] = {arg::layer("layer", "The layer"),
                                       arg::range("mode", layer_modes, 0, 15)};
constexpr ProcArg mode_outargs[] = {out::int32("mode", "The layer combination mode")};
bool get_mode_invoker(ProcCall& c) {
  c.set_int32(0, c.layer(0)->mode);
  return true;
}
bool set_mode_invoker(ProcCall& c) {
  // Stored without a test here, so the limits on the mode are those declared in set_mode_inargs.
  c.layer(0)->mode = c.int32(1);
  return true;
}
constexpr ProcDecl get_mode_proc = {"kesp_layer_get_mode", "Get the combination mode of the layer",
                                    "0 to 15.", "1995-1996", the_layer, mode_outargs,
                                    get_mode_invoker};
constexpr ProcDecl set_mode_proc = {"kesp_layer_set_mode", "Set the combination mode of the layer",
                                    "0 to 15.", "1995-1996", set_mode_inargs, {},
                                    set_mode_invoker};

// Declared as a plain int32 and not as a flag like the settings above, since the number is to be
// kept as given.
constexpr ProcArg set_linked_inargs[] = {
    arg::layer("layer", "The layer"),
    arg::int32("linked", "The new layer linked state (non-zero is linked)")};
constexpr ProcArg linked_outargs[] = {out::int32("linked", "The layer linked state")};
bool get_linked_invoker(ProcCall& c) {
  // Returns the stored number, so a layer linked with 5 reads back as 5. Callers should test for
  // non-zero, as translate_linked does, and not compare with 1.
  c.set_int32(0, c.layer(0)->linked);
  return true;
}
bool set_linked_invoker(ProcCall& c) {
  layer_set_linked(c.layer(0), c.int32(1));  // stored as given, not reduced to 1 or 0
  return true;
}
constexpr ProcDecl get_linked_proc = {"kesp_layer_get_linked", "Get the linked state of the layer",
                                      "As stored.", "1998", the_layer, linked_outargs,
                                      get_linked_invoker};
constexpr ProcDecl set_linked_proc = {"kesp_layer_set_linked", "Set the linked state of the layer",
                                      "Stored unchanged.", "1998", set_linked_inargs, {},
                                      set_linked_invoker};

constexpr ProcArg tattoo_outargs[] = {out::int32("tattoo", "The layer tattoo")};
// Read only within this group: a layer's tattoo can be queried here but not set.
bool get_tattoo_invoker(ProcCall& c) {
  c.set_int32(0, layer_get_tattoo(c.layer(0)));
  return true;
}
constexpr ProcDecl get_tattoo_proc = {"kesp_layer_get_tattoo", "Returns the tattoo of the layer",
                                      "A per-image serial number.", "1998", the_layer,
                                      tattoo_outargs, get_tattoo_invoker};

}  // namespace

// Hands over all 30 procedures declared above; one that is missing from this list would compile
// but stay unknown to the database. Adding to it also changes the record count behind the progress
// fractions in pdb/procs/internal_procs.cpp.
void layer_procedures_register() {
  proc_register_group<
      layer_new_proc, layer_copy_proc, create_mask_proc, layer_scale_proc, layer_resize_proc,
      layer_delete_proc, layer_translate_proc, add_alpha_proc, set_offsets_proc, mask_proc,
      is_floating_sel_proc, get_name_proc, set_name_proc, get_visible_proc, set_visible_proc,
      get_preserve_trans_proc, set_preserve_trans_proc, get_apply_mask_proc, set_apply_mask_proc,
      get_show_mask_proc, set_show_mask_proc, get_edit_mask_proc, set_edit_mask_proc,
      get_opacity_proc, set_opacity_proc, get_mode_proc, set_mode_proc, get_linked_proc,
      set_linked_proc, get_tattoo_proc>();
}
