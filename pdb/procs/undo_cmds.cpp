// The "Undo" group: a plug-in brackets a series of calls into one undo step
// of an image. The groups a plug-in opens are noted on its record, so that
// the host closes those it leaves open when it ends or dies (see
// plug_in_close). Declared as in pdb/procs/proc_decl.h.
#include "pdb/procs/undo_cmds.h"

#include "model/kesp_image.h"
#include "model/undo.h"
#include "pdb/plug_in.h"
#include "pdb/procs/proc_decl.h"

namespace {

constexpr ProcArg the_image[] = {
    arg::image("image", "The ID of the image in which to push an undo group")};

// Only a counted start is noted: one that undo refused needs no end.
bool group_start_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  if (undo_push_group_start(image, UNDO_GROUP_MISC) && current_plug_in)
    current_plug_in->undo_groups =
        g_slist_prepend(current_plug_in->undo_groups, GINT_TO_POINTER(pdb_image_to_id(image)));
  return true;
}
constexpr ProcDecl group_start_proc = {
    "kesp_undo_push_group_start", "Starts a group undo",
    "Calls nest: only the outermost start opens a new undo step.", "1997", the_image, {},
    group_start_invoker};

bool group_end_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  if (undo_push_group_end(image) && current_plug_in)
    current_plug_in->undo_groups = g_slist_remove(current_plug_in->undo_groups,
                                                  GINT_TO_POINTER(pdb_image_to_id(image)));
  return true;
}
constexpr ProcDecl group_end_proc = {
    "kesp_undo_push_group_end", "Finish a group undo",
    "Closes the innermost open group of the image.", "1997", the_image, {}, group_end_invoker};

}  // namespace

void undo_procedures_register() { proc_register_group<group_start_proc, group_end_proc>(); }
