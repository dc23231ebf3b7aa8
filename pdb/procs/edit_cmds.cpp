// The "Edit procedures" group: cut, copy, paste, clear, fill and stroke on a
// drawable, sharing the global cut buffer with the Edit menu. Declared as in
// pdb/procs/proc_decl.h.
#include "pdb/procs/edit_cmds.h"

#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/global_edit.h"
#include "model/image_mask.h"
#include "pdb/procs/proc_decl.h"

namespace {

constexpr ProcArg the_drawable[] = {arg::drawable("drawable", "The drawable to edit")};

// The operations take the drawable's image; a drawable of no image has
// nothing to edit.
template <bool (*Operation)(KespImage*, KespDrawable*)>
bool edit_invoker(ProcCall& c) {
  KespImage* image = kesp_drawable_qimage(c.drawable(0));
  return image && Operation(image, c.drawable(0));
}

bool cut(KespImage* image, KespDrawable* d) { return edit_cut(image, d) != nullptr; }
bool copy(KespImage* image, KespDrawable* d) { return edit_copy(image, d) != nullptr; }
bool clear(KespImage* image, KespDrawable* d) { return edit_clear(image, d); }
bool fill(KespImage* image, KespDrawable* d) { return edit_fill(image, d); }
// Without a selection the outline the operation finds is empty, and it
// would answer success for painting nothing.
bool stroke(KespImage* image, KespDrawable* d) {
  return !qimage_mask_is_empty(image) && qimage_mask_stroke(image, d);
}

constexpr ProcDecl cut_proc = {
    "kesp_edit_cut", "Cut from the specified drawable",
    "The selected part moves into the global cut buffer, in one undo step.", "1995-1996",
    the_drawable, {}, edit_invoker<cut>};
constexpr ProcDecl copy_proc = {
    "kesp_edit_copy", "Copy from the specified drawable",
    "The selected part is copied into the global cut buffer.", "1995-1996", the_drawable, {},
    edit_invoker<copy>};

constexpr ProcArg paste_inargs[] = {
    arg::drawable("drawable", "The drawable to paste to"),
    arg::flag("paste_into", "Clear selection, or paste behind it? (TRUE or FALSE)")};
constexpr ProcArg paste_outargs[] = {out::layer("floating_sel", "The new floating selection")};
bool paste_invoker(ProcCall& c) {
  KespImage* image = kesp_drawable_qimage(c.drawable(0));
  TileManager* buffer = global_edit_buffer();
  if (!image || !buffer) return false;
  return c.set_drawable(0, edit_paste(image, c.drawable(0), buffer, c.flag(1)));
}
constexpr ProcDecl paste_proc = {
    "kesp_edit_paste", "Paste buffer to the specified drawable",
    "A new floating selection \"Pasted Layer\" centred on the drawable's selection; fails "
    "before any cut or copy.",
    "1995-1996", paste_inargs, paste_outargs, paste_invoker};

constexpr ProcDecl clear_proc = {
    "kesp_edit_clear", "Clear selected area of drawable",
    "Erased to the background colour (or transparency); the whole drawable without a "
    "selection.",
    "1995-1996", the_drawable, {}, edit_invoker<clear>};
constexpr ProcDecl fill_proc = {
    "kesp_edit_fill", "Fill selected area of drawable",
    "With the background colour; the whole drawable without a selection.", "1995-1996",
    the_drawable, {}, edit_invoker<fill>};
constexpr ProcDecl stroke_proc = {
    "kesp_edit_stroke", "Stroke the current selection",
    "The selection outline is painted with the active brush; fails without a selection.",
    "1995-1996", the_drawable, {}, edit_invoker<stroke>};

}  // namespace

void edit_procedures_register() {
  proc_register_group<cut_proc, copy_proc, paste_proc, clear_proc, fill_proc, stroke_proc>();
}
