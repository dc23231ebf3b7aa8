// The "Miscellaneous" group: the program's version, and quitting. Declared
// as in pdb/procs/proc_decl.h.
#include "pdb/procs/misc_cmds.h"

#include "base/version.h"
#include "pdb/plug_in.h"
#include "pdb/procs/procs_ports.h"
#include "pdb/procs/proc_decl.h"

namespace {

constexpr ProcArg version_outargs[] = {out::string("version", "The KESP version number")};
bool version_invoker(ProcCall& c) {
  c.set_string(0, KESP_VERSION);
  return true;
}
constexpr ProcDecl version_proc = {"kesp_version", "Returns the host KESP version",
                                   "The number \"--version\" prints.", "1999", {},
                                   version_outargs, version_invoker};

gboolean quit_later(gpointer force) {
  procs_ports().quit(GPOINTER_TO_INT(force));
  return G_SOURCE_REMOVE;
}

constexpr ProcArg quit_inargs[] = {arg::flag("kill", "Flag specifying whether to kill the KESP process or exit normally")};
// The shut-down kills the plug-ins and frees the database, so it must not
// run inside the call: the caller gets its answer first, and the quit runs
// from the main loop (the loop the call came from, when it is a nested one)
// before any further message is read, so the caller runs on no further: a
// caller that answers at once finds its host reading no further ahead.
bool quit_invoker(ProcCall& c) {
  g_idle_add_full(G_PRIORITY_HIGH, quit_later, GINT_TO_POINTER(c.flag(0)), nullptr);
  plug_in_read_no_further();
  return true;
}
constexpr ProcDecl quit_proc = {
    "kesp_quit", "Causes the KESP to exit gracefully",
    "With kill at once; otherwise as the Quit command, which asks first when images are "
    "unsaved. The call returns before the program quits.",
    "1995-1996", quit_inargs, {}, quit_invoker};

}  // namespace

void miscellaneous_procedures_register() { proc_register_group<version_proc, quit_proc>(); }
