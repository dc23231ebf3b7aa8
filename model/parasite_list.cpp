/*
 * Stores parasites by name in a reference-counted object that emits signals on change, and builds
 * the program's global list on it. Each addition goes through parasite_list_add, which copies the
 * parasite and drops the old holder of the name first. At start-up kesp_init_parasites makes the
 * global list and then loads "parasiterc", whose statements come back through parasiterc_attach;
 * saving walks the same list and writes the persistent entries as text. A load that fails on an
 * existing file blocks later saves until the global list is freed.
 */
#include "model/parasite_list.h"

#include <string.h>

#include <string>

#include "base/check.h"
#include "base/file_write.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/kesprc.h"
#include "base/startup_status.h"
#include "model/kesp_signal.h"

enum { ADD, REMOVE, LAST_SIGNAL };
// Filled by the class initialiser, so the ids are valid once a first list has been made.
static guint list_signals[LAST_SIGNAL];
static KespObjectClass* parent_class = nullptr;

static void parasite_list_destroy(GtkObject* obj);

static void parasite_list_class_init(ParasiteListClass* klass) {
  GtkObjectClass* object_class = GTK_OBJECT_CLASS(klass);
  parent_class = static_cast<KespObjectClass*>(gtk_type_class(KESP_TYPE_OBJECT));
  GtkType type = G_TYPE_FROM_CLASS(klass);
  list_signals[ADD] = kesp_signal_new("add", GTK_RUN_FIRST, type, 0, kesp_sigtype_pointer);
  list_signals[REMOVE] = kesp_signal_new("remove", GTK_RUN_FIRST, type, 0, kesp_sigtype_pointer);
  object_class->destroy = parasite_list_destroy;
}

static void parasite_list_init(ParasiteList* list) { list->table = nullptr; }

GtkType parasite_list_get_type() {
  // Registration happens on the first call only; later calls return the stored id.
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("ParasiteList");
    info.object_size = sizeof(ParasiteList);
    info.class_size = sizeof(ParasiteListClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(parasite_list_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(parasite_list_init);
    type = gtk_type_unique(KESP_TYPE_OBJECT, &info);
  }
  return type;
}

// Returning TRUE makes the table drop the entry. The key is the parasite's own name, so it is
// freed along with the value and needs no separate g_free.
static gboolean free_one(gpointer, gpointer value, gpointer) {
  parasite_free(static_cast<KespParasite*>(value));
  return TRUE;
}

// Idempotent: the toolkit may run destroy twice.
static void parasite_list_destroy(GtkObject* obj) {
  kesp_return_if_fail(obj != NULL);
  kesp_return_if_fail(KESP_IS_PARASITE_LIST(obj));
  ParasiteList* list = PARASITE_LIST(obj);
  if (list->table) {
    g_hash_table_foreach_remove(list->table, free_one, nullptr);
    g_hash_table_destroy(list->table);
    // The null table is what makes a second run skip the freeing, and the other list functions
    // read it as an empty list.
    list->table = nullptr;
  }
  if (GTK_OBJECT_CLASS(parent_class)->destroy) GTK_OBJECT_CLASS(parent_class)->destroy(obj);
}

ParasiteList* parasite_list_new() {
  ParasiteList* list = PARASITE_LIST(gtk_type_new(parasite_list_get_type()));
  kesp_object_sink(GTK_OBJECT(list));
  return list;
}

// Adds to the new list while the source is walked; the table being walked is not changed.
static void copy_one(gpointer, gpointer value, gpointer data) {
  parasite_list_add(static_cast<ParasiteList*>(data), static_cast<KespParasite*>(value));
}

// The copies pass through parasite_new, so they carry only the low flag byte. The new list is not
// yet known to anyone who could have connected to its signals.
ParasiteList* parasite_list_copy(const ParasiteList* list) {
  kesp_return_val_if_fail(list != NULL, nullptr);
  ParasiteList* copy = parasite_list_new();
  if (list->table) g_hash_table_foreach(list->table, copy_one, copy);
  return copy;
}

void parasite_list_add(ParasiteList* list, const KespParasite* p) {
  kesp_return_if_fail(list != NULL);
  if (!list->table) list->table = g_hash_table_new(g_str_hash, g_str_equal);
  kesp_return_if_fail(p != NULL);
  kesp_return_if_fail(p->name != NULL);
  // Copy before removing: the caller may hand in the very parasite stored.
  KespParasite* copy = parasite_copy(p);
  // Replacing a parasite therefore emits "remove" for the old one before "add" for the new one.
  // For a new name this does nothing.
  parasite_list_remove(list, copy->name);
  // The key points into the stored copy, so the name must not be changed or freed while the entry
  // is in the table.
  g_hash_table_insert(list->table, copy->name, copy);
  gtk_signal_emit(GTK_OBJECT(list), list_signals[ADD], copy);
}

void parasite_list_remove(ParasiteList* list, const char* name) {
  kesp_return_if_fail(list != NULL);
  if (!list->table || !name) return;
  KespParasite* p = static_cast<KespParasite*>(g_hash_table_lookup(list->table, name));
  if (!p) return;
  // The entry must leave the table before parasite_free, because its key is the parasite's name.
  // Handlers of "remove" no longer find the name in the list.
  g_hash_table_remove(list->table, name);
  gtk_signal_emit(GTK_OBJECT(list), list_signals[REMOVE], p);
  parasite_free(p);
}

KespParasite* parasite_list_find(ParasiteList* list, const char* name) {
  kesp_return_val_if_fail(list != NULL, nullptr);
  if (!list->table || !name) return nullptr;
  return static_cast<KespParasite*>(g_hash_table_lookup(list->table, name));
}

int parasite_list_length(ParasiteList* list) {
  kesp_return_val_if_fail(list != NULL, 0);
  return list->table ? static_cast<int>(g_hash_table_size(list->table)) : 0;
}

static void count_persistent(gpointer, gpointer value, gpointer data) {
  if (parasite_is_persistent(static_cast<KespParasite*>(value))) ++*static_cast<int*>(data);
}

int parasite_list_persistent_length(ParasiteList* list) {
  kesp_return_val_if_fail(list != NULL, 0);
  int n = 0;
  if (list->table) g_hash_table_foreach(list->table, count_persistent, &n);
  return n;
}

// Carries the caller's function and data through the single data pointer of the hash table walk.
struct ForeachData {
  ParasiteListForeachFunc func;
  gpointer data;
};

static void foreach_one(gpointer key, gpointer value, gpointer data) {
  ForeachData* fd = static_cast<ForeachData*>(data);
  fd->func(static_cast<const char*>(key), static_cast<KespParasite*>(value), fd->data);
}

// The order is that of the hash table, not of addition. The function must not add to or remove
// from this list, as GLib forbids changing a table during such a walk.
void parasite_list_foreach(ParasiteList* list, ParasiteListForeachFunc func, gpointer user_data) {
  kesp_return_if_fail(list != NULL);
  if (!list->table || !func) return;
  ForeachData fd = {func, user_data};
  g_hash_table_foreach(list->table, foreach_one, &fd);
}

// ---- The global parasites ----

static ParasiteList* parasites = nullptr;
static void parasiterc_attach(const char* name, int32_t flags, int32_t size, const char* data);
// Set when "parasiterc" existed but could not be read to its end: its
// statements after the fault would be lost by rewriting it.
static gboolean parasiterc_incomplete = FALSE;

ParasiteList* kesp_global_parasites() { return parasites; }

// The list has to exist before the load, because parasiterc_attach ignores statements while there
// is none. A second call without kesp_free_parasites in between is refused.
void kesp_init_parasites() {
  kesp_return_if_fail(parasites == NULL);
  parasites = parasite_list_new();
  kesprc_hooks.parasite_attach = parasiterc_attach;
  kesp_parasiterc_load();
}

void kesp_free_parasites() {
  if (parasites) {
    gtk_object_unref(GTK_OBJECT(parasites));
    parasites = nullptr;
  }
  // Lets a later kesp_init_parasites start afresh instead of inheriting the block on saving.
  parasiterc_incomplete = FALSE;
}

void kesp_parasite_attach(const KespParasite* p) {
  kesp_return_if_fail(parasites != NULL);
  parasite_list_add(parasites, p);
}

void kesp_parasite_detach(const char* name) {
  kesp_return_if_fail(parasites != NULL);
  parasite_list_remove(parasites, name);
}

KespParasite* kesp_parasite_find(const char* name) {
  kesp_return_val_if_fail(parasites != NULL, nullptr);
  return parasite_list_find(parasites, name);
}

struct NamesData {
  char** names;
  int n;
};

static void save_name(const char* name, KespParasite*, gpointer data) {
  NamesData* nd = static_cast<NamesData*>(data);
  nd->names[nd->n++] = g_strdup(name);
}

char** kesp_parasite_names(int* count) {
  kesp_return_val_if_fail(count != NULL, nullptr);
  *count = 0;
  kesp_return_val_if_fail(parasites != NULL, nullptr);
  int n = parasite_list_length(parasites);
  // One slot more than the names, zeroed, so the array ends in a null pointer. An empty list gives
  // an array holding just that null, while a missing list gives null.
  NamesData nd = {g_new0(char*, n + 1), 0};
  parasite_list_foreach(parasites, save_name, &nd);
  *count = nd.n;
  return nd.names;
}

// ---- "parasiterc" ----

static void escape_bytes(std::string& out, const unsigned char* s, size_t n) {
  for (size_t i = 0; i < n; i++) {
    switch (s[i]) {
      case 0: out += "\\0"; break;
      case 26: out += "\\z"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += static_cast<char>(s[i]);
    }
  }
}

// A persistent parasite "a" with flags 1 and the bytes x and 0 is written as (parasite "a" 1
// "x\0"). Without data the last string is empty, because the size is then 0.
static void save_statement(const char* name, KespParasite* p, gpointer data) {
  if (!parasite_is_persistent(p)) return;
  std::string& out = *static_cast<std::string*>(data);
  out += "(parasite \"";
  escape_bytes(out, reinterpret_cast<const unsigned char*>(name), strlen(name));
  out += "\" ";
  out += std::to_string(static_cast<unsigned long>(p->flags));
  out += " \"";
  escape_bytes(out, static_cast<const unsigned char*>(p->data), p->size);
  out += "\")\n\n";
}

gboolean kesp_parasiterc_save() {
  if (!parasites) return FALSE;
  // Rewriting now would keep only the statements read before the fault, so the file is left alone
  // and the caller gets FALSE.
  if (parasiterc_incomplete) {
    g_warning("%s", _("parasiterc was not read completely at start-up; it is left as it is"));
    return FALSE;
  }
  std::string out;
  out += _("# KESP parasiterc\n");
  out += _("# This file will be entirely rewritten every time you quit the kesp.\n\n");
  parasite_list_foreach(parasites, save_statement, &out);

  GCharPtr filename(kesp_personal_file("parasiterc"));
  return kesp_file_write_contents(filename.get(), out.data(), out.size(), 0644) == 0;
}

// The rc reader hands each "parasite" statement here.
static void parasiterc_attach(const char* name, int32_t flags, int32_t size, const char* data) {
  // A negative size is refused before the cast, which would turn -1 into 4294967295.
  if (!parasites || size < 0) return;
  KespParasite* p = parasite_new(name, static_cast<guint32>(flags) & 0xFF,
                                 static_cast<guint32>(size), data);
  kesp_parasite_attach(p);
  // The list has stored its own copy, so this temporary one is released. With a null name p is
  // null: the attach refuses it and parasite_free accepts it.
  parasite_free(p);
}

void kesp_parasiterc_load() {
  kesp_return_if_fail(parasites != NULL);
  // Set here too, so that the load does not depend on kesp_init_parasites having set the hook.
  kesprc_hooks.parasite_attach = parasiterc_attach;
  kesprc_parser_init();
  GCharPtr filename(kesp_personal_file("parasiterc"));
  startup_update_status(filename.get(), nullptr, -1.0);
  // A missing file also makes the parse fail, but nothing can be lost then, so saving stays
  // allowed. Only a failure on an existing file sets the flag.
  gboolean existed = g_file_test(filename.get(), G_FILE_TEST_EXISTS);
  // The reader reports what it could not open or parse on standard output.
  if (!parse_kesprc_file(filename.get()) && existed) parasiterc_incomplete = TRUE;
}
