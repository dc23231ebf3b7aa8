/*
 * Each wrapper looks a procedure up in the editor's procedural database, runs it with type and
 * value pairs ended by PDB_END, and copies what it needs from the returned array before freeing
 * it. Entry 0 of that array is the status, so results start at r[1] and are read only when n shows
 * that they are there. The helpers in the unnamed namespace hold the steps several wrappers share.
 * Nothing is remembered between calls, so the lookup is repeated each time.
 */
#include "plug-ins/qlt/xpdb_calls.h"

#include <stdio.h>

#include <initializer_list>

#include "libs/kesp116/kesp116.h"

namespace {

// Releases what a successful kesp_procedural_db_proc_info handed over. The strings inside the
// arrays go first, since the arrays hold the only pointers to them. Both counts must be the ones
// that came with the arrays.
void free_info(char* blurb, char* help, char* author, char* copyright, char* date, int nparams,
               int nreturn_vals, PlugInParamDef* params, PlugInParamDef* return_vals) {
  // g_free ignores null, so a text that was not filled in needs no test.
  for (char* t : {blurb, help, author, copyright, date}) g_free(t);
  for (int i = 0; i < nparams; i++) g_free(params[i].name), g_free(params[i].description);
  for (int i = 0; i < nreturn_vals; i++) g_free(return_vals[i].name), g_free(return_vals[i].description);
  g_free(params);
  g_free(return_vals);
}

// Runs the call; the values when its status is PDB_SUCCESS (the caller
// frees them), else nullptr after the failure message.
PlugInParam* succeeded(const char* name, PlugInParam* r, int n) {
  // Ownership splits here: on success r stays with the caller, who must free it with the same n;
  // on failure it is already freed and the null result says so.
  if (kesp_return_status(r, n) == PDB_SUCCESS) return r;
  printf("QLT: Error: PDB call of %s failed\n", name);
  kesp_free_return_values(r, n);
  return nullptr;
}

// The common pattern of the plain wrappers: -1 when the procedure is
// missing (with the message ending in what), else what the call gave.
bool missing(const char* name, const char* what) {
  // Zero is a valid answer, a procedure without arguments; only a negative count means absent. The
  // lookup has then printed its own warning, so a missing procedure gives two lines.
  if (p_procedure_available(name) >= 0) return false;
  printf("QLT: Warning: Procedure %s not found. %s\n", name, what);
  return true;
}

constexpr char kCantAttach[] = "(cannot attach floating selection)";
constexpr char kCantSaveGuides[] = "(cannot save guides)";
constexpr char kCantResolution[] = "(cannot save image resolution)";

// A call with an image and an int32 whose first value is the result.
gint32 image_int_call(const char* name, const char* what, gint32 image, PDBArgType type2, gint32 v2,
                      gint32 failure) {
  // The failure value is returned in three cases: the procedure is missing, the call fails, or it
  // succeeds without a value. With n equal to 1 there is only the status, and r[1] would lie past
  // the end.
  if (missing(name, what)) return failure;
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, PDB_IMAGE, image, type2, v2, PDB_END);
  r = succeeded(name, r, n);
  if (!r) return failure;
  const gint32 v = n >= 2 ? r[1].data.d_int32 : failure;
  kesp_free_return_values(r, n);
  return v;
}

// Attach, rigor and relax differ only in the name and the second argument, so type2 must match
// what v2 holds. No value is read back; the status alone decides between 0 and -1.
gint floating_sel_call(const char* name, gint32 layer, PDBArgType type2, gint32 v2) {
  if (missing(name, kCantAttach)) return -1;
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, PDB_LAYER, layer, type2, v2, PDB_END);
  r = succeeded(name, r, n);
  if (!r) return -1;
  kesp_free_return_values(r, n);
  return 0;
}

// The type says whether id is a layer or a channel. A missing procedure, a failed call and a reply
// without a value all come out as 0, so a caller can't tell them apart.
gint32 tattoo_call(const char* name, PDBArgType type, gint32 id) {
  if (p_procedure_available(name) < 0) {
    printf("QLT: Warning: Procedure %s not found.\n", name);
    return 0;
  }
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, type, id, PDB_END);
  r = succeeded(name, r, n);
  if (!r) return 0;
  const gint32 v = n >= 2 ? r[1].data.d_int32 : 0;
  kesp_free_return_values(r, n);
  return v;
}

}  // namespace

// The whole description is fetched just for its argument count and freed again. The other wrappers
// test only the sign of the result, while p_kesp_selection_load also chooses its argument list by
// the number.
gint p_procedure_available(const char* name) {
  char *blurb = nullptr, *help = nullptr, *author = nullptr, *copyright = nullptr, *date = nullptr;
  int type = 0, nparams = 0, nreturn_vals = 0;
  PlugInParamDef *params = nullptr, *return_vals = nullptr;
  if (!kesp_procedural_db_proc_info(name, &blurb, &help, &author, &copyright, &date, &type, &nparams,
                                    &nreturn_vals, &params, &return_vals)) {
    printf("Warning: Procedure %s not found.\n", name);
    return -1;
  }
  free_info(blurb, help, author, copyright, date, nparams, nreturn_vals, params, return_vals);
  return nparams;
}

// The bounds are written only when the call succeeds with all six entries: status, flag and four
// coordinates. Otherwise they keep what the caller had in them, so they should be read only after
// a nonzero result or be set beforehand.
gint p_get_kesp_selection_bounds(gint32 image, gint32* x1, gint32* y1, gint32* x2, gint32* y2) {
  const char* name = "kesp_selection_bounds";
  if (p_procedure_available(name) < 0) {
    printf("QLT: Error: Procedure %s not found.\n", name);
    return 0;
  }
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, PDB_IMAGE, image, PDB_END);
  const int status = kesp_return_status(r, n);
  gint non_empty = 0;
  if (status == PDB_SUCCESS && n >= 6) {
    non_empty = r[1].data.d_int32;
    *x1 = r[2].data.d_int32;
    *y1 = r[3].data.d_int32;
    *x2 = r[4].data.d_int32;
    *y2 = r[5].data.d_int32;
  } else {
    printf("QLT: Error: PDB call of %s failed staus=%d\n", name, status);
  }
  kesp_free_return_values(r, n);
  return non_empty;
}

gint p_kesp_selection_load(gint32 image, gint32 channel) {
  const char* name = "kesp_selection_load";
  const gint nargs = p_procedure_available(name);
  if (nargs < 0) {
    printf("QLT: Error: Procedure %s not found.\n", name);
    return 0;
  }
  int n = 0;
  // Two forms of the procedure are served: one declared argument means it takes just the channel,
  // and any other count gets the image in front.
  PlugInParam* r = nargs == 1 ? kesp_run_procedure(name, &n, PDB_CHANNEL, channel, PDB_END)
                              : kesp_run_procedure(name, &n, PDB_IMAGE, image, PDB_CHANNEL, channel, PDB_END);
  // The status lives in r, so it has to be read before the values are freed.
  const int status = kesp_return_status(r, n);
  kesp_free_return_values(r, n);
  if (status == PDB_SUCCESS) return 1;
  printf("QLT: Error: PDB call of %s failed status=%d\n", name, status);
  return 0;
}

gint p_layer_set_linked(gint32 layer, gint32 new_state) {
  const char* name = "kesp_layer_set_linked";
  if (p_procedure_available(name) < 0) {
    printf("QLT: Warning: Procedure %s not found. (Layer Can not be set to linked)\n", name);
    return -1;
  }
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, PDB_LAYER, layer, PDB_INT32, new_state, PDB_END);
  const bool ok = kesp_return_status(r, n) == PDB_SUCCESS;
  kesp_free_return_values(r, n);
  if (ok) return 0;
  printf("QLT: Error: p_set_linked to state %d failed\n", new_state);
  return -1;
}

// The lookup is done here and not through p_procedure_available, which gives only the argument
// count, because the types have to be compared too.
gint p_layer_get_linked(gint32 layer) {
  const char* name = "kesp_layer_get_linked";
  char *blurb = nullptr, *help = nullptr, *author = nullptr, *copyright = nullptr, *date = nullptr;
  int type = 0, nparams = 0, nreturn_vals = 0;
  PlugInParamDef *params = nullptr, *return_vals = nullptr;
  if (!kesp_procedural_db_proc_info(name, &blurb, &help, &author, &copyright, &date, &type, &nparams,
                                    &nreturn_vals, &params, &return_vals)) {
    printf("Warning: Procedure %s not found. (Can not operate on linked layers)\n", name);
    return 0;
  }
  // The counts come first because && stops at the first false part, so element 0 of each array is
  // read only when it exists. The declared count leaves out the status: one declared value arrives
  // as r[1] with n equal to 2.
  const bool expected = nparams == 1 && nreturn_vals == 1 && params[0].type == PDB_LAYER &&
                        return_vals[0].type == PDB_INT32;
  if (!expected) {
    printf("Warning: Procedure %s has unexpected Interface. (Can not operate on linked layers)\n", name);
    printf("expected: 1, 1, PARAM_LAYER = %d  PARAM_INT32 = %d\n", int(PDB_LAYER), int(PDB_INT32));
    printf("l_nparams = %d\n", nparams);
    printf("l_nreturn_vals = %d\n", nreturn_vals);
    printf("l_params[0].type = %d\n", nparams > 0 ? params[0].type : -1);
    printf("l_return_vals[0].type = %d\n", nreturn_vals > 0 ? return_vals[0].type : -1);
  }
  // The messages above still read both arrays, so they can be freed only now.
  free_info(blurb, help, author, copyright, date, nparams, nreturn_vals, params, return_vals);
  if (!expected) return 0;
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, PDB_LAYER, layer, PDB_END);
  const gint linked = kesp_return_status(r, n) == PDB_SUCCESS && n >= 2 ? r[1].data.d_int32 : 0;
  kesp_free_return_values(r, n);
  return linked;
}

gint32 p_kesp_image_floating_sel_attached_to(gint32 image) {
  const char* name = "kesp_image_floating_sel_attached_to";
  if (missing(name, "(cant find out drawable where f-sel is attached to)")) return -1;
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, PDB_IMAGE, image, PDB_END);
  r = succeeded(name, r, n);
  if (!r) return -1;
  const gint32 v = n >= 2 ? r[1].data.d_int32 : -1;
  kesp_free_return_values(r, n);
  return v;
}

gint p_kesp_floating_sel_attach(gint32 layer, gint32 drawable) {
  return floating_sel_call("kesp_floating_sel_attach", layer, PDB_DRAWABLE, drawable);
}
gint p_kesp_floating_sel_rigor(gint32 layer, gint32 undo) {
  return floating_sel_call("kesp_floating_sel_rigor", layer, PDB_INT32, undo);
}
gint p_kesp_floating_sel_relax(gint32 layer, gint32 undo) {
  return floating_sel_call("kesp_floating_sel_relax", layer, PDB_INT32, undo);
}

gint32 p_kesp_image_add_guide(gint32 image, gint32 position, gint32 orientation) {
  // Only 2 selects the vertical procedure; every other value adds a horizontal guide.
  return image_int_call(orientation == 2 ? "kesp_image_add_vguide" : "kesp_image_add_hguide",
                        "(cannot add guide)", image, PDB_INT32, position, -1);
}

// The editor's procedure is "kesp_image_find_next_guide"; the name the
// wrapper once called exists nowhere, and every guide was lost on saving.
gint32 p_kesp_image_findnext_guide(gint32 image, gint32 guide) {
  // A loop over the guides passes each result back in and has to end on 0 and on -1 alike.
  return image_int_call("kesp_image_find_next_guide", "(if image has guides they are not saved)", image,
                        PDB_INT32, guide, -1);
}
gint32 p_kesp_image_get_guide_position(gint32 image, gint32 guide) {
  return image_int_call("kesp_image_get_guide_position", kCantSaveGuides, image, PDB_INT32, guide, -1);
}
gint32 p_kesp_image_get_guide_orientation(gint32 image, gint32 guide) {
  return image_int_call("kesp_image_get_guide_orientation", kCantSaveGuides, image, PDB_INT32, guide, -1);
}

// Both outputs are set to 72 before anything can fail. A call that succeeds with fewer than three
// entries leaves them so, yet returns 0.
gint p_kesp_image_get_resolution(gint32 image, float* xresolution, float* yresolution) {
  const char* name = "kesp_image_get_resolution";
  *xresolution = *yresolution = 72.0f;
  if (missing(name, kCantResolution)) return -1;
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, PDB_IMAGE, image, PDB_END);
  r = succeeded(name, r, n);
  if (!r) return -1;
  if (n >= 3) {
    *xresolution = float(r[1].data.d_float);
    *yresolution = float(r[2].data.d_float);
  }
  kesp_free_return_values(r, n);
  return 0;
}

gint p_kesp_image_set_resolution(gint32 image, float xresolution, float yresolution) {
  const char* name = "kesp_image_set_resolution";
  if (missing(name, kCantResolution)) return -1;
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, PDB_IMAGE, image, PDB_FLOAT, double(xresolution),
                                                PDB_FLOAT, double(yresolution), PDB_END);
  r = succeeded(name, r, n);
  if (!r) return -1;
  kesp_free_return_values(r, n);
  return 0;
}

gint32 p_kesp_layer_get_tattoo(gint32 layer) { return tattoo_call("kesp_layer_get_tattoo", PDB_LAYER, layer); }
gint32 p_kesp_channel_get_tattoo(gint32 channel) {
  return tattoo_call("kesp_channel_get_tattoo", PDB_CHANNEL, channel);
}
