// The "File Operations" group, declared as in pdb/procs/proc_decl.h.
// "kesp_file_load" and "kesp_file_save" relay their call to a handler and
// give back its answer, the handler's own failure status included.
#include "pdb/procs/fileops_cmds.h"

#include <unistd.h>

#include "base/glib_ptr.h"
#include "base/settings.h"
#include "files/file_ops.h"
#include "pdb/plug_in_def.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/proc_decl.h"

namespace {

// Shared by the load and save argument tables below, so the run mode reads the same in both. The
// value itself is not examined in this group; it travels to the chosen handler in slot 0.
constexpr char run_mode_text[] = "The run mode: INTERACTIVE (0) or NONINTERACTIVE (1)";
constexpr char load_help[] =
    "This procedure invokes the correct file load handler according to the file's extension "
    "and/or prefix. The name of the file to load is typically a full pathname, and the name "
    "entered is what the user actually typed before prepending a directory path. A web address "
    "typed as ftp://example.org/picture.tvd thus reaches the handler of its prefix even when a "
    "directory was put in front of the full name.";
constexpr char save_help[] =
    "This procedure invokes the correct file save handler according to the file's extension "
    "and/or prefix. The name of the file to save is typically a full pathname, and the name "
    "entered is what the user actually typed before prepending a directory path. A web address "
    "typed as ftp://example.org/picture.tvd thus reaches the handler of its prefix even when a "
    "directory was put in front of the full name.";

// The order is part of the contract with the handlers. The load marshal reads slots 1 and 2 as the
// two names and passes this same array on, so a load handler finds run mode, file name and entered
// name in its first three arguments.
constexpr ProcArg file_load_inargs[] = {
    arg::int32("run_mode", run_mode_text), arg::string("filename", "The name of the file to load"),
    arg::string("raw_filename", "The name entered")};
// This single value, after the status, is what reshape has to fill for a load; a save declares no
// values, so only the status comes back there.
constexpr ProcArg file_load_outargs[] = {out::image("image", "The output image")};

// Handed on as they came: the handler checks the image and drawable.
constexpr ProcArg file_save_inargs[] = {
    arg::int32("run_mode", run_mode_text), arg::image_id("image", "Input image"),
    arg::drawable_id("drawable", "Drawable to save"),
    arg::string("filename", "The name of the file to save the image in"),
    arg::string("raw_filename", "The name of the file to save the image in")};

// The caller's return array has this record's shape whatever the handler
// declared: the status, then as many of the handler's values as fit (values
// beyond them are freed here, missing ones stay empty).
Argument* reshape(ProcedureRecord* own, Argument* handler_result, ProcedureRecord* handler) {
  // The result starts as the failure answer in the caller's shape. It goes out unchanged when the
  // handler gave no result array at all.
  Argument* result = procedural_db_return_args(own, FALSE);
  if (!handler_result) return result;
  // Slot 0 holds the status, so the values start at slot 1. The status is copied whole, not
  // reduced to success or failure, which lets a handler's own kind of error reach the caller.
  result[0].value.pdb_int = handler_result[0].value.pdb_int;
  const int handler_values = handler ? handler->num_values : 0;
  // A load expects one value. If the handler declares three, shared is 1 and the other two are
  // left for the freeing below; if it declares none, shared is 0 and the image slot stays empty.
  const int shared = MIN(own->num_values, handler_values);
  for (int i = 1; i <= shared; i++) {
    // The caller reads each slot by the type this record declares, so a value of another type must
    // not be moved in. It stays in the handler's array and is freed with it.
    if (handler_result[i].arg_type == result[i].arg_type) {
      result[i] = handler_result[i];
      // After the assignment both arrays hold the same value. Turning the old slot into a plain
      // integer 0 keeps the freeing below from releasing a string or array that the result now
      // owns.
      handler_result[i].arg_type = PDB_INT32;  // moved
      handler_result[i].value.pdb_int = 0;
    }
  }
  // The extra 1 is the status slot. The count comes from the handler's record and not from own, so
  // surplus values are released as well.
  procedural_db_destroy_args(handler_result, handler_values + 1);
  return result;
}

// Finds the handler from the entered and the full name, looks up its record, runs it by name and
// converts its answer with reshape. When no handler matches, the caller gets the plain failure
// answer and nothing is executed.
Argument* kesp_file_load_marshal(ProcedureRecord* own, Argument* args) {
  const char* filename = static_cast<const char*>(args[1].value.pdb_pointer);
  const char* raw = static_cast<const char*>(args[2].value.pdb_pointer);
  PlugInProcDef* handler = file_handler_find(load_handlers, raw, filename);
  if (!handler) return procedural_db_return_args(own, FALSE);
  // The record is looked up as well as executed by name because reshape needs the number of values
  // the handler declares.
  ProcedureRecord* proc = procedural_db_lookup(handler->db_info.name);
  if (!proc || proc->num_args < 3) return procedural_db_return_args(own, FALSE);
  Argument* r = procedural_db_execute(handler->db_info.name, args);
  return reshape(own, r, proc);
}

// Works like the load marshal, but the names sit in slots 3 and 4, after the image and the
// drawable, and the handler gets an argument array built to its own length.
Argument* kesp_file_save_marshal(ProcedureRecord* own, Argument* args) {
  const char* filename = static_cast<const char*>(args[3].value.pdb_pointer);
  const char* raw = static_cast<const char*>(args[4].value.pdb_pointer);
  PlugInProcDef* handler = file_handler_find(save_handlers, raw, filename);
  if (!handler) return procedural_db_return_args(own, FALSE);
  ProcedureRecord* proc = procedural_db_lookup(handler->db_info.name);
  if (!proc) return procedural_db_return_args(own, FALSE);
  // As many arguments as the handler declares, each of its declared type;
  // the five given come first and the rest stay empty. Only the array is
  // freed: the values stay the caller's.
  const int n = proc->num_args;
  // The zeroed block makes every slot beyond the five given a 0 or null value. MAX keeps the
  // allocation at one element or more even for a handler that declares no arguments.
  GPtr<Argument[]> handler_args(g_new0(Argument, MAX(n, 1)));
  for (int i = 0; i < n; i++) {
    // With a handler of 8 arguments, slots 0 to 4 are copied and slots 5 to 7 get only their type.
    // With one of 3, just the first three are copied and the names are not passed.
    if (i < 5)
      handler_args[i] = args[i];
    else
      handler_args[i].arg_type = proc->args[i].arg_type;
  }
  // The array is only lent to the call. It is released when this function returns, after reshape
  // has taken what it needs from the answer.
  return reshape(own, procedural_db_execute(handler->db_info.name, handler_args.get()), proc);
}

// The ordinary invoker is null and a marshal stands in its place: an invoker answers only true or
// false, while this procedure must see the raw argument array and return the handler's status.
constexpr ProcDecl file_load_proc = {
    "kesp_file_load", "Loads a file by extension.", load_help, "1997", file_load_inargs,
    file_load_outargs, nullptr, kesp_file_load_marshal};
constexpr ProcDecl file_save_proc = {
    "kesp_file_save", "Saves a file by extension.", save_help, "1997", file_save_inargs, {},
    nullptr, kesp_file_save_marshal};

// "kesp_temp_name": process ID and counter follow each other without a
// separator, as the names have always looked.
int temp_counter = 0;
// Zero means the process ID has not been fetched yet; the first call of kesp_temp_name_marshal
// fills it in and later calls reuse it.
long temp_pid = 0;

// Null is refused before the invoker runs, since the extension goes straight into a %s of the
// format.
constexpr ProcArg temp_name_inargs[] = {
    arg::string_non_null("extension", "The extension the file will have")};
constexpr ProcArg temp_name_outargs[] = {out::string("name", "The new temp filename")};
bool kesp_temp_name_marshal(ProcCall& c) {
  if (!temp_pid) temp_pid = long(getpid());
  // Without a "temp-path" the system's temporary directory serves.
  const char* dir = temp_path && *temp_path ? temp_path : g_get_tmp_dir();
  // With directory /tmp, process ID 1234 and extension "tvd", the first call gives
  // /tmp/kesp_temp.12340.tvd and the second /tmp/kesp_temp.12341.tvd. Only the name is made here;
  // the file is left to the caller.
  char* name = g_strdup_printf("%s/kesp_temp.%ld%d.%s", dir, temp_pid, temp_counter++,
                               c.string(0));
  // The freshly allocated string is handed over to the call's results, so it must not be freed
  // here.
  c.take_pointer(0, name);
  return true;
}
constexpr ProcDecl temp_name_proc = {
    "kesp_temp_name", "Generates a unique filename.",
    "Generates a unique filename using the temp path supplied in the user's kesprc.", "1997",
    temp_name_inargs, temp_name_outargs, kesp_temp_name_marshal};

constexpr ProcArg register_magic_load_handler_inargs[] = {
    arg::string("procedure_name", "The name of the procedure to be used for loading"),
    arg::string("extensions",
                "comma separated list of extensions this handler can load (i.e. \"jpg,jpeg\")"),
    arg::string("prefixes",
                "comma separated list of prefixes this handler can load (i.e. \"http:,ftp:\")"),
    arg::string("magics",
                "comma separated list of magic file information this handler can load (i.e. "
                "\"0,string,GIF\")")};
// The arguments are passed in table order, and a refusal by the registration function becomes the
// procedure's failure status.
bool kesp_register_magic_load_handler_marshal(ProcCall& c) {
  return file_register_magic_load_handler(c.string(0), c.string(1), c.string(2), c.string(3));
}
constexpr ProcDecl register_magic_load_handler_proc = {
    "kesp_register_magic_load_handler", "Registers a file load handler procedure.",
    "Registers a procedural database procedure to be called to load files of a particular file "
    "format using magic file information.",
    "1995-1996", register_magic_load_handler_inargs, {}, kesp_register_magic_load_handler_marshal};

// Reuses the first three entries of the magic table, so a reordering there changes this
// procedure's arguments too.
constexpr ProcArg register_load_handler_inargs[] = {register_magic_load_handler_inargs[0],
                                                    register_magic_load_handler_inargs[1],
                                                    register_magic_load_handler_inargs[2]};
bool kesp_register_load_handler_marshal(ProcCall& c) {
  // Takes the same path as the magic variant; the null stands for having no magic information, so
  // this handler is registered with extensions and prefixes alone.
  return file_register_magic_load_handler(c.string(0), c.string(1), c.string(2), nullptr);
}
constexpr ProcDecl register_load_handler_proc = {
    "kesp_register_load_handler", "Registers a file load handler procedure.",
    "Registers a procedural database procedure to be called to load files of a particular file "
    "format.",
    "1995-1996", register_load_handler_inargs, {}, kesp_register_load_handler_marshal};

constexpr ProcArg register_save_handler_inargs[] = {
    arg::string("procedure_name", "The name of the procedure to be used for saving"),
    arg::string("extensions",
                "comma separated list of extensions this handler can save (i.e. \"jpg,jpeg\")"),
    arg::string("prefixes",
                "comma separated list of prefixes this handler can save (i.e. \"http:,ftp:\")")};
bool kesp_register_save_handler_marshal(ProcCall& c) {
  return file_register_save_handler(c.string(0), c.string(1), c.string(2));
}
constexpr ProcDecl register_save_handler_proc = {
    "kesp_register_save_handler", "Registers a file save handler procedure.",
    "Registers a procedural database procedure to be called to save files in a particular file "
    "format.",
    "1995-1996", register_save_handler_inargs, {}, kesp_register_save_handler_marshal};

}  // namespace

void file_operations_procedures_register() {
  // The declarations are template arguments, which is why they have to be compile-time constants.
  // A new procedure must be listed here besides being declared, and its place in the list sets its
  // place in the group.
  proc_register_group<file_load_proc, file_save_proc, temp_name_proc,
                      register_magic_load_handler_proc, register_load_handler_proc,
                      register_save_handler_proc>();
}
