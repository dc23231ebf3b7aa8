// The "QDisplay procedures" group: opening and closing image windows and
// flushing their pending updates.
// Declared as in pdb/procs/proc_decl.h.
#include "pdb/procs/qdisplay_cmds.h"

#include "display/qdisplay.h"
#include "display/qdisplay_ops.h"
#include "display/qdisplay_update.h"
#include "model/kesp_image.h"
#include "pdb/procs/proc_decl.h"

namespace {

constexpr ProcArg display_new_inargs[] = {arg::image("image", "The image")};
constexpr ProcArg display_new_outargs[] = {out::display("display", "The new display")};
// A window on an image without layers would have nothing to show; without
// an interface none opens.
bool display_new_invoker(ProcCall& c) {
  if (!c.image(0)->layers) return false;
  QDisplay* display = qdisplay_new(c.image(0), 0x101);
  if (!display) return false;
  c.set_int32(0, display->ID);
  return true;
}
constexpr ProcDecl display_new_proc = {
    "kesp_display_new", "Creates a new display for the specified image",
    "At one to one; the image must have a layer, and there must be an interface.", "1995-1996",
    display_new_inargs, display_new_outargs, display_new_invoker};

constexpr ProcArg display_delete_inargs[] = {arg::display("display", "The display")};
bool display_delete_invoker(ProcCall& c) {
  // No question about unsaved changes.
  qdisplay_close_window(c.display(0), TRUE);
  return true;
}
constexpr ProcDecl display_delete_proc = {
    "kesp_display_delete", "Delete the specified display",
    "Its window is destroyed; the image stays open while other displays or holders keep it.",
    "1995-1996", display_delete_inargs, {}, display_delete_invoker};

bool displays_flush_invoker(ProcCall&) {
  qdisplays_flush();
  return true;
}
constexpr ProcDecl displays_flush_proc = {
    "kesp_displays_flush", "Flush all internal changes to the user interface",
    "Every display draws the updates queued so far.", "1995-1996", {}, {},
    displays_flush_invoker};

}  // namespace

void qdisplay_procedures_register() {
  proc_register_group<display_new_proc, display_delete_proc, displays_flush_proc>();
}
