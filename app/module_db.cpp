/*
 * Keeps a record for each module file found on the module path and opens, starts, unloads and
 * closes the library behind it. module_db_init reads "modulerc" and scans the directories;
 * module_initialize makes a record for a new file and, unless its path is inhibited, hands it to
 * mod_load. An unload ends when the module calls mod_unload_completed_callback, and the library is
 * closed when refs falls to zero. The records live in the shared set modules, whose signals, with
 * the records' "modified", keep open browsers current. module_db_free has to run before
 * module_db_forget, which discards unsaved inhibit changes.
 */
#include "app/module_db.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "base/check.h"
#include "base/datafiles.h"
#include "base/file_write.h"
#include "base/flags.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/kesprc.h"
#include "base/kesprc_writer.h"
#include "base/settings.h"
#include "model/kesp_object.h"
#include "model/kesp_signal.h"
#include "widgets/color_notebook.h"

KespSet* modules = nullptr;
gboolean modulerc_needs_write = FALSE;

// Indexed by the state value, so the order has to follow the ST_ constants.
const char* const module_state_name[5] = {"ST_MODULE_ERROR", "ST_LOADED_OK", "ST_LOAD_FAILED",
                                          "ST_UNLOAD_REQUESTED", "ST_UNLOADED_OK"};

namespace {

struct HostFunction {
  const char* name;
  gpointer function;
};

// What a module finds in kesp_main_funcs.
const HostFunction host_functions[] = {
    {"kesp_color_selector_register", reinterpret_cast<gpointer>(kesp_color_selector_register)},
    {"kesp_color_selector_unregister",
     reinterpret_cast<gpointer>(kesp_color_selector_unregister)},
    {nullptr, nullptr},
};

enum { MODIFIED, LAST_SIGNAL };
guint module_info_signals[LAST_SIGNAL];
GtkObjectClass* parent_class = nullptr;

// GTK can run destroy more than once on an object, as with the destroy and the unref in
// release_record, so the freed pointers are nulled.
void module_info_destroy(GtkObject* object) {
  ModuleInfo* mod = MODULE_INFO(object);
  // A record whose library is held cannot go.
  kesp_return_if_fail(mod->refs == 0);
  g_free(mod->last_module_error);
  mod->last_module_error = nullptr;
  g_free(mod->fullpath);
  mod->fullpath = nullptr;
  if (parent_class->destroy) parent_class->destroy(object);
}

void module_info_class_init(ModuleInfoClass* klass) {
  GtkObjectClass* object_class = GTK_OBJECT_CLASS(klass);
  parent_class = static_cast<GtkObjectClass*>(gtk_type_class(GTK_TYPE_OBJECT));
  module_info_signals[MODIFIED] = kesp_signal_new("modified", GTK_RUN_FIRST,
                                                  G_TYPE_FROM_CLASS(klass), 0, kesp_sigtype_void);
  object_class->destroy = module_info_destroy;
}

void module_info_init(ModuleInfo* mod, gpointer) {
  mod->fullpath = nullptr;
  mod->state = ST_MODULE_ERROR;
  mod->ondisk = FALSE;
  mod->load_inhibit = FALSE;
  mod->refs = 0;
  mod->info = nullptr;
  mod->module = nullptr;
  mod->last_module_error = nullptr;
  mod->init = nullptr;
  mod->unload = nullptr;
}

void emit_modified(ModuleInfo* mod) { gtk_signal_emit(GTK_OBJECT(mod), module_info_signals[MODIFIED]); }

void set_error(ModuleInfo* mod, const char* text) {
  g_free(mod->last_module_error);
  mod->last_module_error = g_strdup(text);
}

void ensure_set() {
  if (!modules) modules = kesp_set_new(module_info_get_type(), FALSE);
}

// For a record that is not in the set: destroy frees its strings, unref drops the reference held
// since module_initialize.
void release_record(ModuleInfo* mod) {
  gtk_object_destroy(GTK_OBJECT(mod));
  gtk_object_unref(GTK_OBJECT(mod));
}

}  // namespace

GtkType module_info_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("module_info");
    info.object_size = sizeof(ModuleInfo);
    info.class_size = sizeof(ModuleInfoClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(module_info_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(module_info_init);
    type = gtk_type_unique(GTK_TYPE_OBJECT, &info);
  }
  return type;
}

// The base name must be longer than the suffix. Where the suffix is "so", "/m/blur.so" passes with
// 7 characters against 3, while "/m/.so" fails, as does a null name.
gboolean module_name_valid(const char* filename) {
  if (!filename) return FALSE;
  const char* base = strrchr(filename, '/');
  base = base ? base + 1 : filename;
  const std::string suffix = std::string(".") + G_MODULE_SUFFIX;
  const size_t n = strlen(base);
  return n > suffix.size() && strcmp(base + n - suffix.size(), suffix.c_str()) == 0;
}

gboolean module_inhibit_listed(const char* path, const char* list) {
  if (!path || !list || !list[0]) return FALSE;
  // Every entry counts, not only the first place the path occurs in.
  const size_t n = strlen(path);
  // Whole entries are compared. For path "/m/a.so" and list "/m/ab.so;/m/a.so", the first entry
  // has 8 characters against 7 and is passed over; the second matches.
  for (const char* p = list;;) {
    const char* end = strchr(p, ';');
    const size_t len = end ? size_t(end - p) : strlen(p);
    if (len == n && strncmp(p, path, n) == 0) return TRUE;
    if (!end) return FALSE;
    p = end + 1;
  }
}

ModuleInfo* module_find_by_path(const char* fullpath) {
  if (!modules || !fullpath) return nullptr;
  struct Find {
    const char* path;
    ModuleInfo* found;
  } find = {fullpath, nullptr};
  kesp_set_foreach(
      modules,
      [](gpointer object, gpointer data) {
        auto* f = static_cast<Find*>(data);
        ModuleInfo* mod = MODULE_INFO(object);
        if (!f->found && mod->fullpath && strcmp(mod->fullpath, f->path) == 0) f->found = mod;
      },
      &find);
  return find.found;
}

void kesp_module_ref(ModuleInfo* mod) {
  kesp_return_if_fail(mod->refs >= 0);
  kesp_return_if_fail(mod->module != nullptr);
  mod->refs++;
}

void kesp_module_unref(ModuleInfo* mod) {
  kesp_return_if_fail(mod->refs > 0);
  kesp_return_if_fail(mod->module != nullptr);
  if (--mod->refs == 0) {
    g_module_close(mod->module);
    mod->module = nullptr;
  }
}

// Ends in one of three states: ST_MODULE_ERROR when the library does not open or has no
// module_init, ST_LOAD_FAILED when init returns 1, ST_LOADED_OK for any other return. It emits
// nothing, so a caller whose record is already on show emits "modified" itself.
void mod_load(ModuleInfo* mod, gboolean verbose) {
  kesp_return_if_fail(mod->module == nullptr);
  mod->module = g_module_open(mod->fullpath, G_MODULE_BIND_LAZY);
  if (!mod->module) {
    mod->state = ST_MODULE_ERROR;
    set_error(mod, g_module_error());
    if (verbose) g_warning(_("module load error: %s: %s"), mod->fullpath, mod->last_module_error);
    return;
  }
  gpointer funcs = nullptr;
  // The symbol is optional. It is filled in before init runs, so module_init can already use the
  // host's functions.
  if (g_module_symbol(mod->module, "kesp_main_funcs", &funcs) && funcs)
    *static_cast<const HostFunction**>(funcs) = host_functions;
  gpointer init = nullptr;
  if (!g_module_symbol(mod->module, "module_init", &init) || !init) {
    mod->state = ST_MODULE_ERROR;
    set_error(mod, _("missing module_init() symbol"));
    if (verbose) g_warning(_("%s: module_init() symbol not found"), mod->fullpath);
    g_module_close(mod->module);
    mod->module = nullptr;
    return;
  }
  mod->init = reinterpret_cast<ModuleInitFunc>(init);
  mod->info = nullptr;
  // This is the load's reference: dropped below if init fails, otherwise kept until the unload
  // completes.
  kesp_module_ref(mod);
  if (mod->init(&mod->info) == 1) {
    mod->state = ST_LOAD_FAILED;
    kesp_module_unref(mod);
    mod->info = nullptr;
    mod->unload = nullptr;
    return;
  }
  mod->state = ST_LOADED_OK;
  gpointer unload = nullptr;
  mod->unload = g_module_symbol(mod->module, "module_unload", &unload)
                    ? reinterpret_cast<ModuleUnloadFunc>(unload)
                    : nullptr;
}

void mod_unload(ModuleInfo* mod, gboolean) {
  kesp_return_if_fail(mod->module != nullptr);
  kesp_return_if_fail(mod->unload != nullptr);
  if (mod->state == ST_UNLOAD_REQUESTED) return;
  // Set before the call because the module may complete at once, and the completion callback
  // insists on this state.
  mod->state = ST_UNLOAD_REQUESTED;
  // Held while the module's code runs: a completion called at once drops
  // only the reference of the load.
  kesp_module_ref(mod);
  mod->unload(mod->info ? mod->info->shutdown_data : nullptr, mod_unload_completed_callback, mod);
  // The load's reference and the hold make 2. Completion inside the call leaves 1, and this line
  // closes the library at 0; if completion comes later, this line leaves 1 and the callback closes
  // it.
  kesp_module_unref(mod);
}

// The state check turns away a second completion. "modified" goes out last, so listeners see the
// new state and no stale info.
void mod_unload_completed_callback(gpointer data) {
  ModuleInfo* mod = MODULE_INFO(data);
  kesp_return_if_fail(mod->state == ST_UNLOAD_REQUESTED);
  kesp_module_unref(mod);
  mod->info = nullptr;
  mod->state = ST_UNLOADED_OK;
  emit_modified(mod);
}

void module_initialize(const char* filename) {
  if (!module_name_valid(filename)) return;
  // Lets module_db_refresh scan the same directories again and add just the new files.
  if (module_find_by_path(filename)) return;
  ensure_set();
  ModuleInfo* mod = MODULE_INFO(gtk_type_new(module_info_get_type()));
  kesp_object_sink(GTK_OBJECT(mod));
  mod->fullpath = g_strdup(filename);
  mod->ondisk = TRUE;
  mod->state = ST_MODULE_ERROR;
  mod->load_inhibit = module_inhibit_listed(filename, module_db_load_inhibit);
  if (mod->load_inhibit) {
    mod->state = ST_UNLOADED_OK;
    if (kesp_verbose_output()) printf(_("skipping module: \"%s\"\n"), filename);
  } else {
    if (kesp_verbose_output()) printf(_("load module: \"%s\"\n"), filename);
    mod_load(mod, TRUE);
  }
  fflush(stdout);
  // Added after the load attempt, so "add" handlers find its outcome; a module that failed to load
  // joins too and can be shown with its error.
  if (!kesp_set_add(modules, mod)) release_record(mod);
}

void module_db_init() {
  char* rc = kesp_personal_file("modulerc");
  // A first start has no "modulerc" yet; that is no error.
  if (g_file_test(rc, G_FILE_TEST_EXISTS)) parse_kesprc_file(rc);
  g_free(rc);
  ensure_set();
  // Comes after "modulerc" is parsed, because module_initialize tests the path against
  // module_db_load_inhibit.
  if (g_module_supported()) datafiles_read_directories(module_path, module_initialize, 0);
}

void module_db_write_modulerc() {
  if (!modulerc_needs_write) return;
  std::string joined;
  if (modules)
    kesp_set_foreach(
        modules,
        [](gpointer object, gpointer data) {
          ModuleInfo* mod = MODULE_INFO(object);
          if (mod->load_inhibit) *static_cast<std::string*>(data) += std::string(";") + mod->fullpath;
        },
        &joined);
  // Paths are added with a leading ";", so ";/m/a.so;/m/b.so" becomes "/m/a.so;/m/b.so". With
  // nothing inhibited the entry is still written, with an empty list, to replace the former one.
  if (!joined.empty()) joined.erase(0, 1);
  const std::string text =
      "(module-load-inhibit " + kesprc_string_literal(joined.c_str()) + ")\n";
  GCharPtr rc(kesp_personal_file("modulerc"));
  const int err = kesp_file_write_contents(rc.get(), text.data(), text.size(), 0644);
  // After a failed write the flag stays set, so a later call tries again.
  if (err != 0)
    g_message(_("Can't write to %s; %s"), rc.get(), g_strerror(err));
  else
    modulerc_needs_write = FALSE;
}

void module_db_free() {
  module_db_write_modulerc();
  if (!modules) return;
  // Unloading may change the set's members' states, not the set.
  GSList* loaded = nullptr;
  kesp_set_foreach(
      modules,
      [](gpointer object, gpointer data) {
        ModuleInfo* mod = MODULE_INFO(object);
        // mod_unload checks for the library and the unload function, so a module without that
        // function stays loaded.
        if (mod->module && mod->unload && mod->state == ST_LOADED_OK)
          *static_cast<GSList**>(data) = g_slist_prepend(*static_cast<GSList**>(data), mod);
      },
      &loaded);
  loaded = g_slist_reverse(loaded);
  for (GSList* l = loaded; l; l = l->next) mod_unload(MODULE_INFO(l->data), FALSE);
  g_slist_free(loaded);
}

void module_db_refresh() {
  ensure_set();
  GSList* all = nullptr;
  // Collected first, since removing records during the walk would change the set under it.
  kesp_set_foreach(
      modules,
      [](gpointer object, gpointer data) {
        *static_cast<GSList**>(data) = g_slist_prepend(*static_cast<GSList**>(data), object);
      },
      &all);
  for (GSList* l = all; l; l = l->next) {
    ModuleInfo* mod = MODULE_INFO(l->data);
    const gboolean ondisk = g_file_test(mod->fullpath, G_FILE_TEST_IS_REGULAR);
    // A record goes when its file is gone and no library is open; a module still loaded stays and
    // is marked as not on disk.
    if (!ondisk && !mod->module) {
      // Removing it takes it out of every browser first.
      if (kesp_set_remove(modules, mod)) release_record(mod);
    } else if (ondisk != mod->ondisk) {
      mod->ondisk = ondisk;
      emit_modified(mod);
    }
  }
  g_slist_free(all);
  if (g_module_supported()) datafiles_read_directories(module_path, module_initialize, 0);
}

void module_db_forget() {
  modulerc_needs_write = FALSE;
  if (!modules) return;
  GSList* all = nullptr;
  kesp_set_foreach(
      modules,
      [](gpointer object, gpointer data) {
        // Records with an open library stay, because module_info_destroy refuses them while refs
        // is above zero; the set itself then stays too.
        if (!MODULE_INFO(object)->module)
          *static_cast<GSList**>(data) = g_slist_prepend(*static_cast<GSList**>(data), object);
      },
      &all);
  for (GSList* l = all; l; l = l->next)
    if (kesp_set_remove(modules, l->data)) release_record(MODULE_INFO(l->data));
  g_slist_free(all);
  if (!modules->list) {
    gtk_object_unref(GTK_OBJECT(modules));
    modules = nullptr;
  }
}
