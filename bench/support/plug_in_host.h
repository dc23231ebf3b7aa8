// An editor in the test process for the plug-in programs: the image model,
// the procedure database with every internal procedure group, and the
// plug-in host, which starts the real programs over real pipes. The
// programs are queried as start-up does and their procedures registered.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "bench/support/pixel_access.h"
#include "bench/support/plug_in_ui_recorder.h"
#include "model/channel.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "pdb/plug_in.h"
#include "pdb/plug_in_def.h"
#include "pdb/plug_in_handlers.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/internal_procs.h"

namespace hosttest {

// The definitions of the queried programs: their records stay registered
// for the whole test program, so they are kept here to its end.
inline std::vector<PlugInDef*>& queried_definitions() {
  // Never destroyed, so the definitions stay reachable to the very end.
  static auto* kept = new std::vector<PlugInDef*>;
  return *kept;
}

// FALSE (with a line on standard error) when the program could not be
// started for its query.
inline bool query_and_register(const std::string& prog) {
  PlugInDef* def = g_new0(PlugInDef, 1);
  queried_definitions().push_back(def);
  def->prog = g_strdup(prog.c_str());
  PlugIn* plug_in = plug_in_new(def->prog);
  if (!plug_in) {
    fprintf(stderr, "cannot query %s\n", prog.c_str());
    return false;
  }
  plug_in->query = TRUE;
  plug_in->synchronous = TRUE;
  plug_in->plug_in_def = def;
  if (!plug_in_open(plug_in)) {
    fprintf(stderr, "cannot start %s for its query\n", prog.c_str());
    return false;
  }
  plug_in_push(plug_in);
  while (plug_in->open) (void)plug_in_handle_next_message(plug_in, FALSE);
  plug_in_pop();
  plug_in_destroy(plug_in);
  for (GSList* l = def->proc_defs; l; l = l->next)
    procedural_db_register(&static_cast<PlugInProcDef*>(l->data)->db_info);
  return true;
}

// Once per process; FALSE when a program could not be queried.
[[nodiscard]] inline bool init(const std::vector<std::string>& programs) {
  static bool done = false, ok = true;
  if (done) return ok;
  done = true;
  image_set_init();
  procedural_db_init();
  plug_in_host_init();
  internal_procedures_init();
  plug_in_ui_recorder::install();
  for (const std::string& p : programs) ok = query_and_register(p) && ok;
  return ok;
}

// The status of a run; the values are dropped.
inline int status_of(Argument* r, int n) {
  const int s = r ? r[0].value.pdb_int : -1;
  if (r) procedural_db_destroy_args(r, n + 1);
  return s;
}

// A new image with one layer of the type, filled by f(x, y, byte), at the
// offsets; the layer.
template <typename F>
KespLayer* image_with_layer(int image_w, int image_h, int w, int h, int type, int ox, int oy,
                            F f) {
  KespImage* image = qimage_new(image_w, image_h, type / 2);
  KespLayer* layer = layer_new(image, w, h, type, "layer", 255, 0);
  kesp_image_add_layer(image, layer, -1);
  KespDrawable* d = KESP_DRAWABLE(layer);
  d->offset_x = ox;
  d->offset_y = oy;
  pixel_access::fill_fn(d->tiles, f);
  return layer;
}

inline int image_id(KespLayer* layer) {
  return pdb_image_to_id(kesp_drawable_qimage(KESP_DRAWABLE(layer)));
}
inline int id(KespLayer* layer) { return drawable_ID(KESP_DRAWABLE(layer)); }
inline std::vector<guchar> pixels(KespDrawable* d) { return pixel_access::read_all(d->tiles); }

}  // namespace hosttest
