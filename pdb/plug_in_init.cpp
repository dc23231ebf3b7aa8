#include "pdb/plug_in_init.h"

#include <stdio.h>
#include <string.h>

#include "base/datafiles.h"
#include "base/flags.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/kesprc.h"
#include "base/settings.h"
#include "base/startup_status.h"
#include "pdb/plug_in.h"
#include "pdb/plug_in_def.h"
#include "pdb/plug_in_handlers.h"
#include "pdb/plug_in_menus.h"
#include "pdb/pdb_ports.h"
#include "pdb/procedural_db.h"
#include "pdb/wire/wire.h"

int plug_in_query_timeout_ms = 20000;
int plug_in_startup_timeout_ms = 60000;

namespace {

// A name is written into the cache as it is: a quote or a control character
// would break the file.
bool safe_name(const char* name) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++)
    if (*p == '"' || *p < 0x20 || *p == 0x7f) return false;
  return true;
}

// Brings a freshly queried program's procedures into the form a cached one
// has, so that the first and the later start-ups agree.
void normalise_queried(PlugInDef* def) {
  GSList* keep = nullptr;
  for (GSList* l = def->proc_defs; l; l = l->next) {
    auto* pd = static_cast<PlugInProcDef*>(l->data);
    if (!safe_name(pd->db_info.name)) {
      char* shown = g_strescape(pd->db_info.name, nullptr);
      g_message(_("plug-in \"%s\" attempted to install procedure \"%s\" whose name holds quotes "
                  "or control characters"),
                def->prog, shown);
      g_free(shown);
      plug_in_proc_def_destroy(pd, FALSE);
      continue;
    }
    if (pd->image_types && !*pd->image_types) {
      g_free(pd->image_types);
      pd->image_types = nullptr;
    }
    plug_in_proc_def_default_file_handler(pd);
    keep = g_slist_prepend(keep, pd);
  }
  g_slist_free(def->proc_defs);
  def->proc_defs = g_slist_reverse(keep);
}

// A "plug-in" statement's entry only carries a menu place; the procedure
// that takes it over is no duplicate.
void superseded(PlugInProcDef* old_def) {
  if (old_def->prog) plug_in_proc_def_dead(old_def);
}

}  // namespace

char* plug_in_rc_filename() {
  if (pluginrc_path && *pluginrc_path) {
    if (g_path_is_absolute(pluginrc_path)) return g_strdup(pluginrc_path);
    return g_strdup_printf("%s/%s", kesp_directory(), pluginrc_path);
  }
  return kesp_personal_file("pluginrc");
}

void plug_in_init_shm() {}

void plug_in_init_file(const char* filename) {
  if (plug_in_def_find_program(filename)) {
    printf("duplicate plug-in: \"%s\" (skipping)\n", filename);
    return;
  }
  auto* def = g_new0(PlugInDef, 1);
  def->prog = g_strdup(filename);
  def->mtime = datafiles_current_mtime();
  def->query = 1;
  plug_in_defs = g_slist_append(plug_in_defs, def);
}

void plug_in_query(const char* filename, PlugInDef* plug_in_def) {
  plug_in_query_until(filename, plug_in_def,
                      g_get_monotonic_time() + gint64(plug_in_query_timeout_ms) * 1000);
}

void plug_in_query_until(const char* filename, PlugInDef* plug_in_def, gint64 deadline) {
  PlugIn* plug_in = plug_in_new(filename);
  if (plug_in) {
    plug_in->query = TRUE;
    plug_in->synchronous = TRUE;
    plug_in->plug_in_def = plug_in_def;
    if (!plug_in_open(plug_in)) plug_in = nullptr;
  }
  if (plug_in) {
    plug_in_push(plug_in);
    // Every read, also inside a message, ends at the deadline.
    plug_in->read_deadline = deadline;
    while (plug_in->open) {
      // A plug-in that hangs in its query must not stop the start-up.
      PlugInWaitResult waited = plug_in_wait_for_input(plug_in, deadline);
      if (waited == PLUG_IN_EXITED) {
        // Ended, though a program it started may still hold the pipe.
        plug_in_close(plug_in, FALSE);
        break;
      }
      wire_clear_error();
      // A failed read closes the plug-in, which ends the loop.
      if (waited == PLUG_IN_READABLE && plug_in_handle_next_message(plug_in, FALSE)) continue;
      if (g_get_monotonic_time() >= deadline) {
        g_message(_("plug-in \"%s\" did not finish its query in time; killing it"), filename);
        plug_in_close(plug_in, TRUE);
      }
    }
    plug_in_pop();
    plug_in_destroy(plug_in);
  }
  normalise_queried(plug_in_def);
  // Nothing to offer: remembered by its time, not asked again until it changes.
  plug_in_def->failed = plug_in_def->proc_defs == nullptr;
}

void plug_in_add_to_db() {
  for (GSList* l = proc_defs; l; l = l->next) {
    auto* def = static_cast<PlugInProcDef*>(l->data);
    if (def->prog && def->db_info.proc_type != INTERNAL) {
      def->db_info.exec.filename = def->prog;
      procedural_db_register(&def->db_info);
    }
  }
  for (GSList* l = proc_defs; l; l = l->next) {
    auto* def = static_cast<PlugInProcDef*>(l->data);
    if (!def->extensions && !def->prefixes && !def->magics) continue;
    // A file handler with image types saves; one without loads.
    const char* proc = def->image_types && *def->image_types ? "kesp_register_save_handler"
                                                              : "kesp_register_magic_load_handler";
    Argument args[4];
    const char* texts[4] = {def->db_info.name, def->extensions, def->prefixes, def->magics};
    for (int i = 0; i < 4; i++) {
      args[i].arg_type = PDB_STRING;
      args[i].value.pdb_pointer = const_cast<char*>(texts[i]);
    }
    ProcedureRecord* rec = procedural_db_lookup(proc);
    Argument* result = procedural_db_execute(proc, args);
    if (result) procedural_db_destroy_args(result, rec ? rec->num_values + 1 : 1);
  }
}

void plug_in_init() {
  gboolean verbose = kesp_verbose_output();
  plug_in_host_init();
  plug_in_def_set_menu_destroy_func(plug_in_ui_menus_destroy);
  plug_in_def_install_rc_hooks();
  if (use_shared_memory) plug_in_init_shm();

  datafiles_read_directories(plug_in_path, plug_in_init_file, DATAFILES_EXECUTABLES);

  GCharPtr filename(plug_in_rc_filename());
  startup_update_status(_("Resource configuration"), filename.get(), -1);
  parse_kesprc_file(filename.get());

  startup_update_status(_("Plug-ins"), "", -1);
  // Queries and acknowledgements together wait no longer than this.
  gint64 startup_deadline = g_get_monotonic_time() + gint64(plug_in_startup_timeout_ms) * 1000;
  int nprogs = int(g_slist_length(plug_in_defs));
  int index = 0;
  for (GSList* l = plug_in_defs; l; l = l->next, index++) {
    auto* def = static_cast<PlugInDef*>(l->data);
    gint64 deadline = MIN(g_get_monotonic_time() + gint64(plug_in_query_timeout_ms) * 1000,
                          startup_deadline);
    if (def->query && g_get_monotonic_time() >= deadline) {
      // Not cached: asked again at the next start.
      g_message(_("no time left to query plug-in \"%s\""), def->prog);
    } else if (def->query) {
      write_pluginrc = TRUE;
      if (verbose) printf("query plug-in: \"%s\"\n", def->prog);
      plug_in_query_until(def->prog, def, deadline);
    }
    startup_update_status(nullptr, def->prog, double(index) / nprogs);
  }

  for (GSList* l = plug_in_statement_defs; l; l = l->next) {
    auto* sd = static_cast<PlugInProcDef*>(l->data);
    auto* copy = g_new0(PlugInProcDef, 1);
    copy->db_info.name = g_strdup(sd->db_info.name);
    copy->menu_path = g_strdup(sd->menu_path);
    copy->accelerator = g_strdup(sd->accelerator);
    plug_in_proc_def_insert(copy, nullptr);
  }

  for (GSList* l = plug_in_defs; l; l = l->next) {
    auto* def = static_cast<PlugInDef*>(l->data);
    // Insertion may take a superseded definition out of a program's list.
    GSList* procs = g_slist_copy(def->proc_defs);
    for (GSList* p = procs; p; p = p->next) {
      auto* pd = static_cast<PlugInProcDef*>(p->data);
      pd->mtime = def->mtime;
      plug_in_proc_def_insert(pd, superseded);
    }
    g_slist_free(procs);
  }

  if (write_pluginrc) {
    if (verbose) printf("writing \"%s\"\n", filename.get());
    // A cache that could not be written only makes the next start query
    // every program again.
    (void)plug_in_write_rc(filename.get());
    write_pluginrc = FALSE;
  }

  plug_in_add_to_db();
  plug_in_make_menu();

  if (verbose) printf("Starting extensions: ");
  startup_update_status(_("Extensions"), "", -1);
  int ndefs = int(g_slist_length(proc_defs));
  index = 0;
  for (GSList* l = proc_defs; l; l = l->next, index++) {
    auto* def = static_cast<PlugInProcDef*>(l->data);
    if (!def->prog || def->db_info.proc_type != EXTENSION || def->db_info.num_args != 0) continue;
    if (verbose) printf("%s ", def->db_info.name);
    startup_update_status(nullptr, def->db_info.name, double(index) / ndefs);
    gint64 left_ms = (startup_deadline - g_get_monotonic_time()) / 1000;
    int ack_ms = int(MAX(gint64(0), MIN(gint64(plug_in_reply_timeout_ms), left_ms)));
    if (!plug_in_start_extension(&def->db_info, ack_ms)) {
      // Remembered as failed, so later starts do not wait for it again.
      for (GSList* p = plug_in_defs; p; p = p->next) {
        auto* program = static_cast<PlugInDef*>(p->data);
        if (strcmp(program->prog, def->prog) == 0 && !program->failed) {
          program->failed = TRUE;
          write_pluginrc = TRUE;
        }
      }
    }
  }
  if (verbose) {
    printf("\n");
    fflush(stdout);
  }
  if (write_pluginrc) {
    filename.reset(plug_in_rc_filename());
    (void)plug_in_write_rc(filename.get());  // as above: at worst it is asked again
    write_pluginrc = FALSE;
  }

  for (GSList* l = plug_in_defs; l; l = l->next)
    plug_in_def_free(static_cast<PlugInDef*>(l->data), FALSE);
  g_slist_free(plug_in_defs);
  plug_in_defs = nullptr;
}
