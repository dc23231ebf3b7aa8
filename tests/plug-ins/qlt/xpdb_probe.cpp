// A test plug-in that runs qlt's host wrappers on whatever editor answers
// it and prints what each returned, one line per wrapper, on standard
// output (where the wrappers print their warnings too).
#include <stdio.h>

#include "libs/kesp116/kesp116.h"
#include "plug-ins/qlt/xpdb_calls.h"

namespace {

// Static because run() hands out a pointer to it that is read after run() has returned.
PlugInParam values[1];

// Installs nothing: the fake editor starts the probe with a run straight away.
void query() {}

void run(char*, int, PlugInParam*, int* nreturn_vals, PlugInParam** return_vals) {
  // Unbuffered, so each text reaches the file at once and in the order it was printed.
  setvbuf(stdout, nullptr, _IONBF, 0);
  printf("available %d\n", p_procedure_available("kesp_image_get_resolution"));
  printf("get_linked %d\n", p_layer_get_linked(5));
  printf("set_linked %d\n", p_layer_set_linked(5, 1));
  // Set to 0, so that the 72 by 72 of a failed call can only come from the wrapper.
  float x = 0, y = 0;
  const int got = p_kesp_image_get_resolution(1, &x, &y);
  printf("get_resolution %d %g %g\n", got, double(x), double(y));
  printf("set_resolution %d\n", p_kesp_image_set_resolution(1, 300, 150));
  printf("guides");
  // Each id found is the start of the next search. A result of 0 or below ends the walk, also when
  // the procedure is missing.
  for (int g = p_kesp_image_findnext_guide(1, 0); g > 0; g = p_kesp_image_findnext_guide(1, g))
    printf(" %d:%d:%d", g, p_kesp_image_get_guide_position(1, g), p_kesp_image_get_guide_orientation(1, g));
  printf("\n");
  const gint32 vertical = p_kesp_image_add_guide(1, 10, 2);
  const gint32 horizontal = p_kesp_image_add_guide(1, 20, 1);
  printf("add_guide %d %d\n", vertical, horizontal);
  // Preset to -1 to show whether the wrapper wrote to them.
  gint32 x1 = -1, y1 = -1, x2 = -1, y2 = -1;
  const int non_empty = p_get_kesp_selection_bounds(1, &x1, &y1, &x2, &y2);
  printf("selection_bounds %d %d %d %d %d\n", non_empty, x1, y1, x2, y2);
  printf("selection_load %d\n", p_kesp_selection_load(1, 9));
  printf("attached_to %d\n", p_kesp_image_floating_sel_attached_to(1));
  // Separate statements fix the order of the calls and their warnings, which the arguments of one
  // printf would leave open.
  const gint attach = p_kesp_floating_sel_attach(6, 2);
  const gint rigor = p_kesp_floating_sel_rigor(6, 0);
  const gint relax = p_kesp_floating_sel_relax(6, 0);
  printf("attach %d rigor %d relax %d\n", attach, rigor, relax);
  const gint32 layer_tattoo = p_kesp_layer_get_tattoo(5);
  printf("tattoos %d %d\n", layer_tattoo, p_kesp_channel_get_tattoo(9));
  // Success is returned whatever the wrappers gave, as the printed lines carry the results.
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_SUCCESS;
  *nreturn_vals = 1;
  *return_vals = values;
}

}  // namespace

int main(int argc, char** argv) {
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
