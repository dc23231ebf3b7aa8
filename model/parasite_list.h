// ParasiteList: the parasites of one owner, kept by name; and the program's
// global parasite list with its file "parasiterc".
//
// A list owns the parasites it stores (always copies). Signals, run first,
// one pointer argument: "add" (the stored copy just added), "remove" (the
// parasite leaving, still valid during the emission; freed right after).
#pragma once

#include "model/kesp_object.h"
#include "model/parasite.h"

struct ParasiteList {
  KespObject object;
  GHashTable* table;  // name -> KespParasite*, owned; null until the first addition
};

struct ParasiteListClass {
  KespObjectClass parent_class;
  void (*add)(ParasiteList* list, KespParasite* parasite);
  void (*remove)(ParasiteList* list, KespParasite* parasite);
};

#define KESP_TYPE_PARASITE_LIST (parasite_list_get_type())
#define PARASITE_LIST(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_PARASITE_LIST, ParasiteList))
#define KESP_IS_PARASITE_LIST(obj) (GTK_CHECK_TYPE((obj), KESP_TYPE_PARASITE_LIST))

using ParasiteListForeachFunc = void (*)(const char* name, KespParasite* parasite,
                                         gpointer user_data);

GtkType parasite_list_get_type();
// The caller owns the new list (one plain reference; gtk_object_unref).
ParasiteList* parasite_list_new();
ParasiteList* parasite_list_copy(const ParasiteList* list);
// Stores a copy of the parasite, replacing one of the same name.
void parasite_list_add(ParasiteList* list, const KespParasite* parasite);
void parasite_list_remove(ParasiteList* list, const char* name);
// The stored parasite (owned by the list) or null.
KespParasite* parasite_list_find(ParasiteList* list, const char* name);
int parasite_list_length(ParasiteList* list);
int parasite_list_persistent_length(ParasiteList* list);
void parasite_list_foreach(ParasiteList* list, ParasiteListForeachFunc func, gpointer user_data);

// The global parasites. kesp_init_parasites makes the list and reads
// "parasiterc" from the personal directory; kesp_parasiterc_save writes the
// persistent ones back through base/file_write.h (a new temporary file and a
// rename; the old file's mode and links are kept), so a failed write leaves
// the previous file untouched. A file that could not be read completely at
// start-up is not overwritten. kesp_parasiterc_save returns TRUE when it
// rewrote the file.
void kesp_init_parasites();
void kesp_parasite_attach(const KespParasite* parasite);
void kesp_parasite_detach(const char* name);
KespParasite* kesp_parasite_find(const char* name);
// New array of new copies of the names (free with g_strfreev-like care:
// each name with g_free, then the array); the count through *count.
char** kesp_parasite_names(int* count);
gboolean kesp_parasiterc_save();
void kesp_parasiterc_load();

// The global list itself (null before kesp_init_parasites).
ParasiteList* kesp_global_parasites();
// Frees the global list; for tests and the very end of a run.
void kesp_free_parasites();
