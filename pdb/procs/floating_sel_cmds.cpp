// The "Floating selections" group: removing, anchoring, converting,
// attaching, rigoring and relaxing floating selections. Declared as in
// pdb/procs/proc_decl.h.
#include "pdb/procs/floating_sel_cmds.h"

#include "model/channel.h"
#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pdb/procs/proc_decl.h"

namespace {

constexpr ProcArg the_floating_sel[] = {
    arg::floating_sel("floating_sel", "The floating selection")};

template <void (*Operation)(KespLayer*)>
bool floating_invoker(ProcCall& c) {
  Operation(c.layer(0));
  return true;
}

constexpr ProcDecl remove_proc = {
    "kesp_floating_sel_remove", "Remove the specified floating selection from its associated drawable",
    "It goes without being anchored.", "1995-1996", the_floating_sel, {},
    floating_invoker<floating_sel_remove>};
constexpr ProcDecl anchor_proc = {
    "kesp_floating_sel_anchor", "Anchor the specified floating selection to its associated drawable",
    "Composited onto the drawable and removed, in one undo step.", "1995-1996",
    the_floating_sel, {}, floating_invoker<floating_sel_anchor>};
constexpr ProcDecl to_layer_proc = {
    "kesp_floating_sel_to_layer", "Transforms the specified floating selection into a layer",
    "Refused, with a message, for one that floats on a channel or a mask.", "1995-1996",
    the_floating_sel, {}, floating_invoker<floating_sel_to_layer>};

// Whether the drawable is part of its image: a layer of its stack, a
// channel of its channel stack, or the mask of such a layer. The selection
// mask and loose items are not.
bool in_image(KespImage* image, KespDrawable* d) {
  if (KESP_IS_LAYER_MASK(d)) {
    KespLayer* owner = KESP_LAYER_MASK(d)->layer;
    return owner && g_slist_find(image->layers, owner);
  }
  return g_slist_find(image->layers, d) || g_slist_find(image->channels, d);
}

constexpr ProcArg attach_inargs[] = {
    arg::layer("layer", "The layer (is attached as floating selection)"),
    arg::drawable("drawable", "The drawable (where to attach the floating selection)")};
// The layer must be a new layer of the drawable's image: the model would
// first anchor the image's floating selection and only then refuse a layer
// of another image or one already in its stack. A layer that may not float
// there (floating_sel_suits) is refused by the model with its message.
bool attach_invoker(ProcCall& c) {
  KespLayer* layer = c.layer(0);
  KespDrawable* d = c.drawable(1);
  KespImage* image = kesp_drawable_qimage(d);
  if (!image || kesp_drawable_qimage(KESP_DRAWABLE(layer)) != image) return false;
  if (g_slist_find(image->layers, layer) || !in_image(image, d)) return false;
  return floating_sel_attach(layer, d);
}
constexpr ProcDecl attach_proc = {
    "kesp_floating_sel_attach", "Attach the specified layer as floating to the specified drawable",
    "The layer becomes the image's floating selection; an existing one is anchored first. "
    "The layer has the image's type, or is gray with alpha over a channel or a layer mask.",
    "1995-1996", attach_inargs, {}, attach_invoker};

constexpr ProcArg undo_inargs[] = {arg::floating_sel("floating_sel", "The floating selection"),
                                   arg::flag("undo", "TRUE or FALSE")};
template <void (*Operation)(KespLayer*, gboolean)>
bool undo_invoker(ProcCall& c) {
  Operation(c.layer(0), c.flag(1));
  return true;
}
constexpr ProcDecl rigor_proc = {
    "kesp_floating_sel_rigor", "Rigor the floating selection",
    "Composites it onto its drawable again.", "1995-1996", undo_inargs, {},
    undo_invoker<floating_sel_rigor>};
constexpr ProcDecl relax_proc = {
    "kesp_floating_sel_relax", "Relax the floating selection",
    "Restores the drawable under it.", "1995-1996", undo_inargs, {},
    undo_invoker<floating_sel_relax>};

}  // namespace

void floating_selections_procedures_register() {
  proc_register_group<remove_proc, anchor_proc, to_layer_proc, attach_proc, rigor_proc,
                      relax_proc>();
}
