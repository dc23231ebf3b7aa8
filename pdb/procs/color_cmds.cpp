// The "Color" group of internal procedures. Declared as in
// pdb/procs/proc_decl.h.
#include "pdb/procs/color_cmds.h"

#include "color/ops/corrections.h"
#include "model/drawable.h"
#include "pdb/procs/proc_decl.h"

namespace {

// STAND-IN: "kesp_invert" alone, which the Image menu's Invert runs, until
// the colour procedures are built.
constexpr ProcArg invert_inargs[] = {arg::drawable("drawable", "The drawable")};
bool invert_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  if (kesp_drawable_indexed(drawable)) return false;
  invert_drawable(drawable);
  return true;
}
constexpr ProcDecl invert_proc = {
    "kesp_invert", "Invert the contents of the specified drawable",
    "Each intensity channel is inverted independently; alpha is kept. Indexed drawables are "
    "refused.",
    "1995-1996", invert_inargs, {}, invert_invoker};

}  // namespace

void color_procedures_register() { proc_register_group<invert_proc>(); }
