// The procedure database: name table, execution, run by name, argument
// arrays and the image ID table.
#include "pdb/procedural_db.h"

#include <glib-object.h>
#include <stdarg.h>
#include <string.h>

#include "base/check.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/startup_status.h"
#include "model/kesp_image.h"
#include "model/parasite.h"

namespace {

// Name (own copy) -> GList of ProcedureRecord*, newest first.
GHashTable* procedural_ht = nullptr;

// Image ID -> image; the counter only grows, so IDs are never reused.
GHashTable* image_id_ht = nullptr;
// The first image gets ID 0, so 0 is a valid ID and -1 stands for none.
gint32 next_image_id = 0;
// Keeps a repeated procedural_db_init from connecting the handlers twice. It stays false while
// there is no image set, so a later call can still connect them.
bool image_set_connected = false;

// Installed by the plug-in host; none in programs without one.
PlugInRunFunc plug_in_runner = nullptr;

// Indexed directly by type number, so the order must follow the enum from PDB_INT32 (0) to
// PDB_STATUS (21). Check the number with type_is_known before indexing.
const char* const type_names[] = {
    "PDB_INT32",       "PDB_INT16",     "PDB_INT8",       "PDB_FLOAT",      "PDB_STRING",
    "PDB_INT32ARRAY",  "PDB_INT16ARRAY", "PDB_INT8ARRAY", "PDB_FLOATARRAY", "PDB_STRINGARRAY",
    "PDB_COLOR",       "PDB_REGION",    "PDB_DISPLAY",    "PDB_IMAGE",      "PDB_LAYER",
    "PDB_CHANNEL",     "PDB_DRAWABLE",  "PDB_SELECTION",  "PDB_BOUNDARY",   "PDB_PATH",
    "PDB_PARASITE",    "PDB_STATUS"};

bool type_is_known(gint32 type) { return type >= PDB_INT32 && type <= PDB_STATUS; }

// The table frees its keys but has no destroy function for values. Registering replaces the stored
// list head while the old nodes stay linked behind the new one, so freeing the old value on insert
// would destroy nodes still in use.
void ensure_table() {
  if (!procedural_ht) procedural_ht = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
}

// Frees the list nodes only; the records belong to whoever registered them.
void free_name_entry(gpointer key, gpointer value, gpointer) { g_list_free(static_cast<GList*>(value)); }

// Frees what the elements first..last-1 own; a string array's strings are
// counted by the nearest PDB_INT32 before it within that range.
void free_values(Argument* args, int first, int last) {
  // With no count seen yet, -1 makes the string loop run zero times, so only the array block
  // itself is freed.
  gint32 count = -1;
  for (int i = first; i < last; i++) {
    Argument& a = args[i];
    switch (a.arg_type) {
      case PDB_INT32:
        // Each PDB_INT32 replaces the count, so the one nearest before a string array wins. For
        // the elements INT32 5, INT32 2, STRINGARRAY, two strings are freed, not five.
        count = a.value.pdb_int;
        break;
      case PDB_STRING:
      case PDB_INT32ARRAY:
      case PDB_INT16ARRAY:
      case PDB_INT8ARRAY:
      case PDB_FLOATARRAY:
      case PDB_COLOR:
        // Each of these is a single block with no inner allocations, so one g_free suffices, and a
        // NULL left by an unset value is harmless.
        g_free(a.value.pdb_pointer);
        break;
      case PDB_PARASITE:
        // Parasite values are copies that the array owns, like its strings.
        parasite_free(static_cast<KespParasite*>(a.value.pdb_pointer));
        break;
      case PDB_STRINGARRAY: {
        char** strings = static_cast<char**>(a.value.pdb_pointer);
        if (strings)
          for (gint32 j = 0; j < count; j++) g_free(strings[j]);
        g_free(strings);
        break;
      }
      default:
        break;
    }
  }
}

// Builds a result with the size a successful run would have, so callers can walk it the same way.
// With num_values 2 it has three elements: the status, then two zeroed ones that read as PDB_INT32
// 0. A negative num_values counts as none.
Argument* error_array(ProcedureRecord* rec, PDBStatusType status) {
  gint32 n = rec->num_values > 0 ? rec->num_values : 0;
  Argument* r = g_new0(Argument, n + 1);
  r[0].arg_type = PDB_STATUS;
  r[0].value.pdb_int = status;
  return r;
}

// The calling check: every declared argument present and typed as
// declared. nargs < 0 means the caller vouches for num_args elements.
bool arguments_match(ProcedureRecord* rec, Argument* args, int nargs) {
  // A record that declares no arguments accepts any array, even NULL.
  if (rec->num_args <= 0) return true;
  if (!args || !rec->args) return false;
  // Tested before the loop, which would otherwise read past the end of a short array. Extra
  // arguments are accepted and not checked.
  if (nargs >= 0 && nargs < rec->num_args) return false;
  for (gint32 i = 0; i < rec->num_args; i++)
    if (args[i].arg_type != rec->args[i].arg_type) return false;
  return true;
}

// Dispatches on the record's type and never returns NULL: an absent marshal or runner, an unknown
// type or a NULL result all become an execution error. procedural_db_execute_n relies on this when
// it reads element 0 at once.
Argument* run_record(ProcedureRecord* rec, Argument* args) {
  Argument* result = nullptr;
  switch (rec->proc_type) {
    case INTERNAL:
      if (rec->exec.marshal) result = rec->exec.marshal(args);
      break;
    case PLUGIN:
    case EXTENSION:
    case TEMPORARY:
      if (plug_in_runner) result = plug_in_runner(rec, args, rec->num_args, TRUE, FALSE, -1);
      break;
    default:
      break;
  }
  if (!result) result = error_array(rec, PDB_EXECUTION_ERROR);
  return result;
}

// The record that follows `rec` in the current list of its name (the list
// may have changed while rec ran a nested main loop), or nullptr.
ProcedureRecord* next_older(const char* name, ProcedureRecord* rec) {
  if (!procedural_ht) return nullptr;
  GList* list = static_cast<GList*>(g_hash_table_lookup(procedural_ht, name));
  // The search compares pointers only, so it works on the list as it stands now. A record that was
  // unregistered during its own run is not found, which ends the pass-through chain.
  GList* node = g_list_find(list, rec);
  if (!node || !node->next) return nullptr;
  return static_cast<ProcedureRecord*>(node->next->data);
}

void on_image_added(GObject*, gpointer image, gpointer) {
  pdb_image_added(static_cast<KespImage*>(image));
}

void on_image_removed(GObject*, gpointer image, gpointer) {
  pdb_image_removed(static_cast<KespImage*>(image));
}

}  // namespace

void procedural_db_set_plug_in_runner(PlugInRunFunc run) { plug_in_runner = run; }

void procedural_db_init() {
  startup_update_status(_("Procedural Database"), nullptr, -1);
  ensure_table();
  if (!image_id_ht) image_id_ht = g_hash_table_new(g_direct_hash, g_direct_equal);
  if (!image_set_connected) {
    // The image set exists before the database; its "add" and "remove" give
    // and drop image IDs.
    if (image_set) {
      GObject* set = reinterpret_cast<GObject*>(image_set);
      g_signal_connect(set, "add", G_CALLBACK(on_image_added), nullptr);
      g_signal_connect(set, "remove", G_CALLBACK(on_image_removed), nullptr);
      image_set_connected = true;
    }
  }
}

void procedural_db_free() {
  if (!procedural_ht) return;
  // The lists must go first, since destroying the table frees the keys but would leak the list
  // nodes. Clearing the pointer lets a later registration create a fresh table.
  g_hash_table_foreach(procedural_ht, free_name_entry, nullptr);
  g_hash_table_destroy(procedural_ht);
  procedural_ht = nullptr;
}

void procedural_db_register(ProcedureRecord* procedure) {
  kesp_return_if_fail(procedure != nullptr);
  kesp_return_if_fail(procedure->name != nullptr);
  ensure_table();
  // A name already present keeps its key; the table frees the new copy.
  GList* list = static_cast<GList*>(g_hash_table_lookup(procedural_ht, procedure->name));
  // The new head must be stored again because prepending changes the start of the list.
  // Registering B after A under one name gives B, A, so B answers lookups and A is reached only by
  // pass-through or after B is removed.
  g_hash_table_insert(procedural_ht, g_strdup(procedure->name), g_list_prepend(list, procedure));
}

namespace {
// The name may belong to the record's own storage; it is copied first.
void unregister_node(const char* name, GList* list, GList* node) {
  // Unlinks one node and then stores what is left, because the head may have changed. Inserting
  // under an existing name swaps the value and frees the duplicate key. When the last record goes,
  // the name itself is removed, so a lookup does not meet an empty list.
  GCharPtr key(g_strdup(name));
  list = g_list_delete_link(list, node);
  if (list)
    g_hash_table_insert(procedural_ht, g_strdup(key.get()), list);
  else
    g_hash_table_remove(procedural_ht, key.get());
}
}  // namespace

void procedural_db_unregister(const char* name) {
  if (!procedural_ht || !name) return;
  GList* list = static_cast<GList*>(g_hash_table_lookup(procedural_ht, name));
  // The head of the list is the newest record, so it serves as both list and node.
  if (list) unregister_node(name, list, list);
}

void procedural_db_unregister_record(ProcedureRecord* procedure) {
  if (!procedural_ht || !procedure || !procedure->name) return;
  GList* list = static_cast<GList*>(g_hash_table_lookup(procedural_ht, procedure->name));
  GList* node = g_list_find(list, procedure);
  if (node) unregister_node(procedure->name, list, node);
}

ProcedureRecord* procedural_db_lookup(const char* name) {
  if (!procedural_ht || !name) return nullptr;
  GList* list = static_cast<GList*>(g_hash_table_lookup(procedural_ht, name));
  return list ? static_cast<ProcedureRecord*>(list->data) : nullptr;
}

GList* procedural_db_lookup_all(const char* name) {
  if (!procedural_ht || !name) return nullptr;
  return static_cast<GList*>(g_hash_table_lookup(procedural_ht, name));
}

namespace {
// Carries the caller's function and data through the single pointer that g_hash_table_foreach
// passes on. It can live on the stack because the walk finishes before procedural_db_foreach
// returns.
struct ForeachClosure {
  ProcedureFunc func;
  gpointer data;
};
void foreach_entry(gpointer key, gpointer value, gpointer data) {
  auto* c = static_cast<ForeachClosure*>(data);
  GList* list = static_cast<GList*>(value);
  if (list) c->func(static_cast<const char*>(key), static_cast<ProcedureRecord*>(list->data), c->data);
}
}  // namespace

void procedural_db_foreach(ProcedureFunc func, gpointer data) {
  kesp_return_if_fail(func != nullptr);
  if (!procedural_ht) return;
  ForeachClosure c{func, data};
  g_hash_table_foreach(procedural_ht, foreach_entry, &c);
}

// Tries the newest record first and moves to older ones of the same name while the status is
// PDB_PASS_THROUGH. The arguments are checked again for every record, since an older one may
// declare different types. If the oldest also passes through, the caller receives that status.
Argument* procedural_db_execute_n(const char* name, Argument* args, int nargs) {
  ProcedureRecord* rec = procedural_db_lookup(name);
  if (!rec) return nullptr;
  // Keep the name: a nested run may unregister the record that owns it. A
  // stack copy keeps the common case free of allocation.
  char short_key[256];
  size_t len = strlen(name);
  // The terminator needs room too: a name of 255 characters fits the buffer, one of 256 goes to
  // the heap.
  char* key = len < sizeof short_key ? static_cast<char*>(memcpy(short_key, name, len + 1))
                                     : g_strdup(name);
  Argument* result = nullptr;
  for (;;) {
    if (!arguments_match(rec, args, nargs)) {
      g_message(_("PDB calling error %s"), rec->name);
      result = error_array(rec, PDB_CALLING_ERROR);
      break;
    }
    result = run_record(rec, args);
    gint32 status = result[0].value.pdb_int;
    if (status != PDB_SUCCESS && rec->num_values > 0) {
      // Values of an unsuccessful run are freed and then zeroed, which turns them into PDB_INT32
      // 0. Without the zeroing, a later procedural_db_destroy_args would free the same pointers
      // again. Element 0 is skipped so that the status survives.
      free_values(result, 1, rec->num_values + 1);
      memset(result + 1, 0, sizeof(Argument) * rec->num_values);
    }
    if (status != PDB_PASS_THROUGH) break;
    ProcedureRecord* older = next_older(key, rec);
    if (!older) break;
    // Must come before rec changes, because the length of this result follows from the record that
    // produced it.
    procedural_db_destroy_args(result, rec->num_values + 1);
    result = nullptr;
    rec = older;
  }
  // Only a heap copy may be freed; the short name lives on the stack.
  if (key != short_key) g_free(key);
  return result;
}

Argument* procedural_db_execute(const char* name, Argument* args) {
  // -1 skips the count check, so the caller must supply at least num_args elements.
  return procedural_db_execute_n(name, args, -1);
}

Argument* procedural_db_run_proc(const char* name, int* nreturn_vals, ...) {
  ProcedureRecord* rec = procedural_db_lookup(name);
  if (!rec) {
    if (nreturn_vals) *nreturn_vals = 0;
    Argument* r = g_new0(Argument, 1);
    r[0].arg_type = PDB_STATUS;
    r[0].value.pdb_int = PDB_CALLING_ERROR;
    return r;
  }
  gint32 nargs = rec->num_args > 0 ? rec->num_args : 0;
  if (nargs > 0 && !rec->args) {
    // A record that declares arguments without their definitions cannot be
    // called correctly.
    if (nreturn_vals) *nreturn_vals = rec->num_values > 0 ? rec->num_values : 0;
    return error_array(rec, PDB_CALLING_ERROR);
  }
  // At least one element is allocated because g_new0 returns NULL for a count of zero.
  GPtr<Argument[]> params(g_new0(Argument, nargs > 0 ? nargs : 1));
  va_list list;
  va_start(list, nreturn_vals);
  for (gint32 i = 0; i < nargs; i++) {
    // The type is read and compared before its value, so the value is fetched with the matching C
    // type. If two arguments are declared and one pair is given, the second read yields PDB_END,
    // which differs from the declaration and stops before reading further.
    gint32 type = va_arg(list, int);
    params[i].arg_type = static_cast<PDBArgType>(type);
    if (type != rec->args[i].arg_type) {
      const char* expected = procedural_db_type_name(rec->args[i].arg_type);
      const char* got = procedural_db_type_name(type);
      g_message(_("Incorrect arguments passed to procedural_db_run_proc:\n"
                  "Argument %d to '%s' should be a %s, but got passed a %s"),
                i + 1, rec->name, expected, got);
      // Only the text for an unknown type is newly allocated; the known names are static and must
      // not be freed.
      if (!type_is_known(rec->args[i].arg_type)) g_free(const_cast<char*>(expected));
      if (!type_is_known(type)) g_free(const_cast<char*>(got));
      va_end(list);
      return nullptr;
    }
    switch (type) {
      case PDB_FLOAT:
        // Variable arguments promote float to double, so double is the type to read.
        params[i].value.pdb_float = va_arg(list, double);
        break;
      // A region has no value in the list; reading one would swallow the type of the next pair.
      case PDB_REGION:
        break;
      case PDB_STRING:
      case PDB_INT32ARRAY:
      case PDB_INT16ARRAY:
      case PDB_INT8ARRAY:
      case PDB_FLOATARRAY:
      case PDB_STRINGARRAY:
      case PDB_COLOR:
      case PDB_PARASITE:
        // Pointers are taken whole: a 32-bit word would truncate them.
        params[i].value.pdb_pointer = va_arg(list, gpointer);
        break;
      default:
        params[i].value.pdb_int = va_arg(list, int);
        break;
    }
  }
  va_end(list);
  if (nreturn_vals) *nreturn_vals = rec->num_values;
  return procedural_db_execute_n(name, params.get(), nargs);
}

Argument* procedural_db_return_args(ProcedureRecord* procedure, int success) {
  kesp_return_val_if_fail(procedure != nullptr, nullptr);
  gint32 n = procedure->num_values > 0 ? procedure->num_values : 0;
  // Zero-filled: a value the marshal leaves unset is never garbage.
  Argument* r = g_new0(Argument, n + 1);
  r[0].arg_type = PDB_STATUS;
  r[0].value.pdb_int = success ? PDB_SUCCESS : PDB_EXECUTION_ERROR;
  // The types matter even for values left unset, because free_values decides by type what to free.
  // The values table is read only when num_values is positive.
  for (gint32 i = 0; i < n; i++) r[i + 1].arg_type = procedure->values[i].arg_type;
  return r;
}

void procedural_db_destroy_args(Argument* args, int nargs) {
  if (!args) return;
  free_values(args, 0, nargs);
  g_free(args);
}

const char* procedural_db_type_name(gint32 type) {
  if (type_is_known(type)) return type_names[type];
  return g_strdup_printf("(PDB type %d unknown)", type);
}

gint32 pdb_image_to_id(KespImage* image) {
  if (!image) return -1;
  // The object holds a pointer to an allocated ID rather than the number itself, since ID 0 stored
  // as a pointer would look like no ID.
  auto* id = static_cast<gint32*>(g_object_get_data(reinterpret_cast<GObject*>(image), "pdb_id"));
  return id ? *id : -1;
}

KespImage* pdb_id_to_image(gint32 id) {
  if (!image_id_ht) return nullptr;
  return static_cast<KespImage*>(g_hash_table_lookup(image_id_ht, GINT_TO_POINTER(id)));
}

void pdb_image_added(KespImage* image) {
  kesp_return_if_fail(image != nullptr);
  GObject* object = reinterpret_cast<GObject*>(image);
  if (g_object_get_data(object, "pdb_id")) return;  // already known
  if (!image_id_ht) image_id_ht = g_hash_table_new(g_direct_hash, g_direct_equal);
  gint32* id = g_new(gint32, 1);
  *id = next_image_id++;
  // The image owns the ID block and frees it with g_free when the data is cleared or the image is
  // finalized.
  g_object_set_data_full(object, "pdb_id", id, g_free);
  // The table takes no reference on the image, so pdb_image_removed must run before the image goes
  // away.
  g_hash_table_insert(image_id_ht, GINT_TO_POINTER(*id), image);
}

void pdb_image_removed(KespImage* image) {
  kesp_return_if_fail(image != nullptr);
  GObject* object = reinterpret_cast<GObject*>(image);
  auto* id = static_cast<gint32*>(g_object_get_data(object, "pdb_id"));
  if (!id) return;
  // The table entry goes first, because clearing the object data frees the number used as its key.
  if (image_id_ht) g_hash_table_remove(image_id_ht, GINT_TO_POINTER(*id));
  g_object_set_data(object, "pdb_id", nullptr);  // frees the ID
}
