// The "Interface" group: showing a message and reading or setting where
// messages go. Declared as in pdb/procs/proc_decl.h.
#include "pdb/procs/interface_cmds.h"

#include "base/flags.h"
#include "pdb/procs/proc_decl.h"

namespace {

constexpr char handler_text[] =
    "The current handler type: { MESSAGE_BOX (0), CONSOLE (1), ERROR_CONSOLE (2) }";

constexpr ProcArg message_inargs[] = {
    arg::string_non_null("message", "Message to display in the dialog")};
// The text is the message itself, never a format.
bool message_invoker(ProcCall& c) {
  g_message("%s", c.string(0));
  return true;
}
constexpr ProcDecl message_proc = {
    "kesp_message", "Displays a dialog box with a message",
    "Shown where the message handler setting sends messages.", "1995-1996", message_inargs, {},
    message_invoker};

constexpr ProcArg get_handler_outargs[] = {out::int32("handler", handler_text)};
bool get_handler_invoker(ProcCall& c) {
  c.set_int32(0, message_handler);
  return true;
}
constexpr ProcDecl get_handler_proc = {
    "kesp_message_get_handler", "Returns the current state of where warning messages are displayed",
    "0 to 2.", "1998", {}, get_handler_outargs, get_handler_invoker};

constexpr ProcArg set_handler_inargs[] = {arg::range("handler", handler_text, 0, 2)};
// Without an interface there is no window to show a message in: messages
// stay on the console.
bool set_handler_invoker(ProcCall& c) {
  if (no_interface && c.int32(0) != CONSOLE) return false;
  message_handler = c.int32(0);
  return true;
}
constexpr ProcDecl set_handler_proc = {
    "kesp_message_set_handler", "Controls where warning messages are displayed",
    "Applies to the next message. Without an interface only CONSOLE (1) is accepted.", "1998",
    set_handler_inargs, {}, set_handler_invoker};

}  // namespace

void interface_procedures_register() {
  proc_register_group<message_proc, get_handler_proc, set_handler_proc>();
}
