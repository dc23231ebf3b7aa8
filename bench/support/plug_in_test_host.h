// A small editor for plug-in tests and benchmarks: the image model, the
// procedure database and the plug-in host, with the few internal procedures
// the test plug-in calls, and a query of the test plug-in program that
// registers its procedures.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "bench/support/pixel_access.h"
#include "model/drawable_names.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pdb/plug_in.h"
#include "pdb/plug_in_def.h"
#include "pdb/plug_in_handlers.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/procedural_db_cmds.h"

namespace testhost {

inline std::vector<int> recorded;      // values passed to "test_host_record"
inline std::vector<std::vector<int>> updates;  // drawable, x, y, w, h of "kesp_drawable_update"
inline int flushes = 0;
inline long empty_calls = 0;

inline ProcedureArgDef drawable_arg[] = {{PDB_DRAWABLE, "drawable", ""}};
inline ProcedureArgDef int_val[] = {{PDB_INT32, "value", ""}};
inline ProcedureArgDef two_ints[] = {{PDB_INT32, "run_mode", ""}, {PDB_INT32, "value", ""}};
inline ProcedureArgDef update_args[] = {{PDB_DRAWABLE, "drawable", ""}, {PDB_INT32, "x", ""},
                                        {PDB_INT32, "y", ""},          {PDB_INT32, "width", ""},
                                        {PDB_INT32, "height", ""}};

inline ProcedureRecord width_proc, height_proc, bytes_proc, update_proc, flush_proc, double_proc,
    record_proc, empty_proc;

template <int (*Get)(KespDrawable*), ProcedureRecord* Rec>
Argument* drawable_int(Argument* args) {
  KespDrawable* d = kesp_drawable_get_by_ID(args[0].value.pdb_int);
  Argument* r = procedural_db_return_args(Rec, d != nullptr);
  if (d) r[1].value.pdb_int = Get(d);
  return r;
}

inline Argument* update_marshal(Argument* a) {
  updates.push_back({a[0].value.pdb_int, a[1].value.pdb_int, a[2].value.pdb_int,
                     a[3].value.pdb_int, a[4].value.pdb_int});
  return procedural_db_return_args(&update_proc, TRUE);
}
inline Argument* flush_marshal(Argument*) {
  flushes++;
  return procedural_db_return_args(&flush_proc, TRUE);
}
inline Argument* double_marshal(Argument* a) {
  Argument* r = procedural_db_return_args(&double_proc, TRUE);
  r[1].value.pdb_int = 2 * a[1].value.pdb_int;
  return r;
}
inline Argument* record_marshal(Argument* a) {
  recorded.push_back(a[0].value.pdb_int);
  return procedural_db_return_args(&record_proc, TRUE);
}
inline Argument* empty_marshal(Argument*) {
  empty_calls++;
  return procedural_db_return_args(&empty_proc, TRUE);
}

inline ProcedureRecord internal(const char* name, int nargs, ProcedureArgDef* args, int nvals,
                                ProcedureArgDef* vals, MarshalFunc f) {
  ProcedureRecord r = {name, "", "", "", "", "", INTERNAL, nargs, args, nvals, vals, {f}};
  return r;
}

// The path of the test plug-in program (set by the build).
inline std::string plug_in_program() { return KESP_TESTPLUG_PATH; }

// Queries a program as start-up does, synchronously; its definition holds
// the installed procedures (NULL when the query failed).
inline PlugInDef* query(const std::string& prog) {
  PlugInDef* def = g_new0(PlugInDef, 1);
  def->prog = g_strdup(prog.c_str());
  PlugIn* plug_in = plug_in_new(def->prog);
  if (!plug_in) return def;
  plug_in->query = TRUE;
  plug_in->synchronous = TRUE;
  plug_in->plug_in_def = def;
  if (!plug_in_open(plug_in)) return def;
  plug_in_push(plug_in);
  while (plug_in->open) {
    (void)plug_in_handle_next_message(plug_in, FALSE);  // a failed read closes it
  }
  plug_in_pop();
  plug_in_destroy(plug_in);
  return def;
}

// Sets up the database with the host procedures and the test plug-in's
// procedures (once per process).
inline void init() {
  static bool done = false;
  if (done) return;
  done = true;
  image_set_init();
  procedural_db_init();
  plug_in_host_init();
  width_proc = internal("kesp_drawable_width", 1, drawable_arg, 1, int_val,
                        drawable_int<kesp_drawable_width, &width_proc>);
  height_proc = internal("kesp_drawable_height", 1, drawable_arg, 1, int_val,
                         drawable_int<kesp_drawable_height, &height_proc>);
  bytes_proc = internal("kesp_drawable_bytes", 1, drawable_arg, 1, int_val,
                        drawable_int<kesp_drawable_bytes, &bytes_proc>);
  update_proc = internal("kesp_drawable_update", 5, update_args, 0, nullptr, update_marshal);
  flush_proc = internal("kesp_displays_flush", 0, nullptr, 0, nullptr, flush_marshal);
  double_proc = internal("test_host_double", 2, two_ints, 1, int_val, double_marshal);
  record_proc = internal("test_host_record", 1, int_val, 0, nullptr, record_marshal);
  empty_proc = internal("test_host_empty", 0, nullptr, 0, nullptr, empty_marshal);
  procedural_db_procedures_register();  // stored data, among others
  for (ProcedureRecord* r : {&width_proc, &height_proc, &bytes_proc, &update_proc, &flush_proc,
                             &double_proc, &record_proc, &empty_proc})
    procedural_db_register(r);
  static PlugInDef* def = query(plug_in_program());
  for (GSList* l = def->proc_defs; l; l = l->next) {
    PlugInProcDef* pd = static_cast<PlugInProcDef*>(l->data);
    procedural_db_register(&pd->db_info);
  }
  // The definitions stay registered for the whole process.
}

// A new RGB image with one layer of the size, filled by f(x, y, channel).
template <typename F>
KespDrawable* make_drawable(int width, int height, int type, F f) {
  KespImage* image = qimage_new(width, height, type / 2);
  KespLayer* layer = layer_new(image, width, height, type, "test", 255, 0);
  KespDrawable* d = reinterpret_cast<KespDrawable*>(layer);
  image->layers = g_slist_append(image->layers, layer_ref(layer));
  drawable_names_added(image, KESP_DRAWABLE(layer));
  pixel_access::fill_fn(kesp_drawable_data(d),
                        [&](int x, int y, int c) { return guchar(f(x, y, c)); });
  return d;
}

inline std::vector<guchar> pixels(KespDrawable* d, bool shadow = false) {
  return pixel_access::read_all(shadow ? kesp_drawable_shadow(d) : kesp_drawable_data(d));
}

inline int open_fd_count() {
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* e = readdir(dir))
    if (e->d_name[0] != '.') n++;
  closedir(dir);
  return n;
}

// TRUE when this process has no child left to reap (nor a running one).
inline bool no_children() {
  int status = 0;
  return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

}  // namespace testhost
