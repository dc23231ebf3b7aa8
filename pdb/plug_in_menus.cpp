/*
 * Connects plug-in procedure records with the interface. A menu entry carries the address of its
 * definition's record; on a pick plug_in_callback gets that address back, builds an argument list
 * and hands both to plug_in_run. Progress displays are tracked in progress_entries, apart from the
 * plug-ins: plug_in_progress_init adds an entry, and end_entry takes it out, whether the display
 * ends normally, by cancel or by the sweep. The sweep timer starts with an entry and stops at the
 * first sweep that leaves the list empty.
 */
#include "pdb/plug_in_menus.h"

#include <string.h>

#include "base/errors.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/model_ports.h"
#include "pdb/plug_in.h"
#include "pdb/plug_in_def.h"
#include "pdb/pdb_ports.h"
#include "pdb/procedural_db.h"

namespace {

// Image-type bit of each drawable type, RGB_GIMAGE to INDEXEDA_GIMAGE.
const int type_bits[] = {PLUG_IN_RGB_IMAGE,     PLUG_IN_RGBA_IMAGE,    PLUG_IN_GRAY_IMAGE,
                         PLUG_IN_GRAYA_IMAGE,   PLUG_IN_INDEXED_IMAGE, PLUG_IN_INDEXEDA_IMAGE};

// Argument 0 is the run mode, so the pair is looked for at 1 and 2, and the count must reach 3
// before either is read.
bool takes_image_and_drawable(const ProcedureRecord* r) {
  return r->num_args >= 3 && r->args[1].arg_type == PDB_IMAGE &&
         r->args[2].arg_type == PDB_DRAWABLE;
}

// A progress display the host started. The entry holds a reference, so the
// plug-in's record outlives its close until the display is ended.
struct ProgressEntry {
  PlugIn* plug_in;
  // The display this entry stands for. Once plug_in->progress holds something else, the entry is
  // stale and the sweep ends it.
  gpointer progress;
};
GSList* progress_entries = nullptr;
// Source id of the sweep timer; 0 means that none is running.
guint sweep_source = 0;

ProgressEntry* find_entry(PlugIn* plug_in) {
  for (GSList* l = progress_entries; l; l = l->next) {
    auto* e = static_cast<ProgressEntry*>(l->data);
    if (e->plug_in == plug_in) return e;
  }
  return nullptr;
}

// The entry leaves the list before the interface is called, so a lookup made meanwhile no longer
// finds it. The plug-in's pointer is cleared only while it still names this display. The unref
// comes last because it may free the record.
void end_entry(ProgressEntry* e) {
  progress_entries = g_slist_remove(progress_entries, e);
  PlugIn* plug_in = e->plug_in;
  if (plug_in->progress == e->progress) plug_in->progress = nullptr;
  plug_in_ui_progress_end(e->progress);
  g_free(e);
  plug_in_unref(plug_in);
}

gboolean on_sweep(gpointer) {
  // The sweep must not remove the source it runs from.
  guint self = sweep_source;
  sweep_source = 0;
  plug_in_progress_sweep();
  // Here sweep_source stays 0, so the next plug_in_progress_init starts a new timer.
  if (!progress_entries) return G_SOURCE_REMOVE;
  sweep_source = self;
  return G_SOURCE_CONTINUE;
}

}  // namespace

gboolean plug_in_menu_args_fit(const ProcedureRecord* r, const char* menu_path) {
  if (!r) return FALSE;
  if (r->proc_type != PLUGIN && r->proc_type != EXTENSION && r->proc_type != TEMPORARY)
    return FALSE;
  // The count and the pointer are tested before args[0] is read; a record without arguments simply
  // gets no entry.
  if (r->num_args < 1 || !r->args || r->args[0].arg_type != PDB_INT32) return FALSE;
  return plug_in_proc_check(menu_path, r->args, r->num_args, nullptr) == PLUG_IN_PROC_OK;
}

namespace {
void add_menu_entry(PlugInProcDef* def) {
  // An entry whose arguments a pick cannot fill would send wrong values.
  if (!def->menu_path || !plug_in_menu_args_fit(&def->db_info, def->menu_path)) return;
  // The callback later receives &def->db_info, so the definition must outlive the entry. The path
  // is translated here and again in plug_in_set_menu_sensitivity; both must give the same text to
  // reach the same entry.
  PlugInMenuEntry entry = {_(def->menu_path), def->accelerator, plug_in_callback,
                           &def->db_info};
  plug_in_ui_menus_create(&entry, 1);
}
}  // namespace

void plug_in_make_menu() {
  for (GSList* l = proc_defs; l; l = l->next) {
    auto* def = static_cast<PlugInProcDef*>(l->data);
    // A definition that only holds the menu place of a "plug-in" statement has no program and so
    // nothing to run.
    if (!def->prog || def->extensions || def->prefixes || def->magics) continue;
    add_menu_entry(def);
  }
}

// A temporary procedure's definition has no accelerator.
void plug_in_make_temp_menu(PlugInProcDef* def) {
  if (def) add_menu_entry(def);
}

void plug_in_callback(gpointer, gpointer data) {
  auto* r = static_cast<ProcedureRecord*>(data);
  if (!r) return;
  if (r->proc_type != PLUGIN && r->proc_type != EXTENSION && r->proc_type != TEMPORARY)
    kesp_fatal_error("%s", _("Unknown procedure type."));
  if (r->num_args < 1 || r->args[0].arg_type != PDB_INT32) {
    g_warning("plug-in procedure \"%s\" takes no run mode; not run", r->name ? r->name : "");
    return;
  }
  QDisplay* gdisp = model_ports().display.active();
  int gdisp_ID = -1;
  // There is one zeroed slot for each declared argument, with its type set, so slots that the pick
  // does not fill hold 0 or null.
  GPtr<Argument[]> args(g_new0(Argument, r->num_args));
  for (int i = 0; i < r->num_args; i++) args[i].arg_type = r->args[i].arg_type;
  args[0].value.pdb_int = 0;
  int argc = 1;
  // The image and drawable go only where the declaration has room for them.
  if (r->proc_type != EXTENSION && takes_image_and_drawable(r)) {
    if (!gdisp || !kesp_display_image(gdisp)) {
      g_warning(r->proc_type == PLUGIN ? "Uh-oh, no active qdisplay for the plug-in!"
                                       : "Uh-oh, no active qdisplay for the temporary procedure!");
      return;
    }
    KespDrawable* drawable = kesp_image_active_drawable(kesp_display_image(gdisp));
    args[1].value.pdb_int = pdb_image_to_id(kesp_display_image(gdisp));
    // An image without an active drawable does not stop the run; the procedure gets -1 as the
    // drawable.
    args[2].value.pdb_int = drawable ? drawable_ID(drawable) : -1;
    argc = 3;
    gdisp_ID = kesp_display_ID(gdisp);
  }
  // argc counts the filled slots, not the declared ones: a PLUGIN record with five arguments,
  // image and drawable among them, is run with 3, an extension with 1.
  plug_in_run(r, args.get(), argc, FALSE, TRUE, gdisp_ID);
  if (r->proc_type == PLUGIN) last_plug_in = r;
}

void plug_in_set_menu_sensitivity(int type) {
  for (GSList* l = proc_defs; l; l = l->next) {
    auto* def = static_cast<PlugInProcDef*>(l->data);
    if (!def->image_types_val || !def->menu_path) continue;
    // The range test comes first, so -1 gives FALSE without touching the table. With the RGB and
    // GRAY bits set, type 2 (GRAY) is sensitive and type 1 (RGBA) is not.
    gboolean sensitive = type >= 0 && type < int(G_N_ELEMENTS(type_bits)) &&
                         (def->image_types_val & type_bits[type]) != 0;
    plug_in_ui_menus_set_sensitive(_(def->menu_path), sensitive);
    // Compared by address: last_plug_in points at the record inside the definition.
    if (last_plug_in == &def->db_info) {
      plug_in_ui_menus_set_sensitive_translated("<Image>", "/Filters/Repeat last", sensitive);
      plug_in_ui_menus_set_sensitive_translated("<Image>", "/Filters/Re-show last", sensitive);
    }
  }
}

void plug_in_progress_init(PlugIn* plug_in, const char* message, int gdisp_ID) {
  if (!plug_in) return;
  if (!message) message = plug_in->args[0];
  QDisplay* gdisp = gdisp_ID > 0 ? model_ports().display.get_by_ID(gdisp_ID) : nullptr;
  ProgressEntry* e = find_entry(plug_in);
  if (e && plug_in->progress == e->progress) {
    // A restart may give back a different pointer, so the entry and the plug-in both take it; if
    // they differed, the next sweep would end the display. The entry keeps its one reference, and
    // gdisp plays no part here.
    e->progress = plug_in_ui_progress_restart(e->progress, message, plug_in_progress_cancel,
                                              plug_in);
    plug_in->progress = e->progress;
    return;
  }
  // A display left over from before a close belongs to no run any more.
  if (e) end_entry(e);
  gpointer progress =
      plug_in_ui_progress_start(gdisp, message, TRUE, plug_in_progress_cancel, plug_in);
  plug_in->progress = progress;
  // Without a display there is no entry and no reference to give back later.
  if (!progress) return;
  e = g_new0(ProgressEntry, 1);
  e->plug_in = plug_in;
  e->progress = progress;
  plug_in_ref(plug_in);
  progress_entries = g_slist_prepend(progress_entries, e);
  if (!sweep_source) sweep_source = g_timeout_add(100, on_sweep, nullptr);
}

void plug_in_progress_update(PlugIn* plug_in, double fraction) {
  if (!plug_in) return;
  if (!plug_in->progress) plug_in_progress_init(plug_in, nullptr, -1);
  plug_in_ui_progress_update(plug_in->progress, float(fraction));
}

void plug_in_progress_cancel(gpointer, gpointer data) {
  auto* plug_in = static_cast<PlugIn*>(data);
  if (!plug_in) return;
  // Ending the display drops the entry's reference, so this one keeps the record valid through
  // plug_in_destroy.
  plug_in_ref(plug_in);
  plug_in_progress_end(plug_in);
  plug_in_destroy(plug_in);
  plug_in_unref(plug_in);
}

void plug_in_progress_end(PlugIn* plug_in) {
  if (ProgressEntry* e = find_entry(plug_in)) end_entry(e);
}

void plug_in_progress_sweep() {
  // Stale entries are gathered first and ended afterwards, because end_entry frees the list node
  // the loop would be standing on.
  GSList* stale = nullptr;
  for (GSList* l = progress_entries; l; l = l->next) {
    auto* e = static_cast<ProgressEntry*>(l->data);
    if (!e->plug_in->open || e->plug_in->progress != e->progress) stale = g_slist_prepend(stale, e);
  }
  for (GSList* l = stale; l; l = l->next) end_entry(static_cast<ProgressEntry*>(l->data));
  g_slist_free(stale);
  if (!progress_entries && sweep_source) {
    g_source_remove(sweep_source);
    sweep_source = 0;
  }
}
