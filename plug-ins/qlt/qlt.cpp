// qlt: loads and saves a layered image as a tar archive, plain or
// compressed with gzip or bzip2, of JPEG members and a property file.
#include <gtk/gtk.h>
#include <string.h>

#include <cmath>
#include <utility>
#include <vector>

#include "base/file_write.h"
#include "libs/kesp116/kesp116.h"
#include "libs/kesp116/kesp116_run_mode.h"
#include "libs/wkit/wkit.h"
#include "plug-ins/qlt/qlt_archive.h"

namespace {

constexpr char kLoadProc[] = "file_qlt_load";
// This string is also the key under which the settings are kept between runs, so
// load_stored_settings and the store at the end of run must both use it.
constexpr char kSaveProc[] = "file_qlt_save";
constexpr char kAuthor[] = "KESP developers";

// Used as they stand when nothing valid is stored: quality 0.75, no smoothing, optimize on,
// clearing off. The dialog and run write into this one object, and p_save_archive gets its
// address.
QltSaveSettings settings = {0.75, 0.0, 1, 0};

// Both ends pass, so 0 and 1 are valid; -0.1, 1.5, infinities and NaN are not.
bool unit_range(double v) { return std::isfinite(v) && v >= 0.0 && v <= 1.0; }

// Stored settings count only when they are of our size and sound.
void load_stored_settings() {
  // Read into a local first, so a refused block leaves the current settings untouched.
  QltSaveSettings stored;
  if (!kesp_procedural_db_get_data_checked(kSaveProc, &stored, sizeof stored)) return;
  if (!unit_range(stored.quality) || !unit_range(stored.smoothing)) return;
  // Any nonzero flag becomes 1, so a stored 5 reaches the dialog and the JPEG layer as 1.
  stored.optimize = stored.optimize ? 1 : 0;
  stored.clr_transparent = stored.clr_transparent ? 1 : 0;
  settings = stored;
}

// The order of the arguments here fixes the indexes that run uses: the file name is params[1] for
// a load but params[3] for a save, and the four settings are params[5] to params[8].
void query() {
  static PlugInParamDef load_args[] = {
      {PDB_INT32, (gchar*)"run_mode", (gchar*)"Interactive, non-interactive"},
      {PDB_STRING, (gchar*)"filename", (gchar*)"The name of the file to load"},
      {PDB_STRING, (gchar*)"raw_filename", (gchar*)"The name of the file to load"}};
  static PlugInParamDef load_return[] = {{PDB_IMAGE, (gchar*)"image", (gchar*)"Output image"}};
  static PlugInParamDef save_args[] = {
      {PDB_INT32, (gchar*)"run_mode", (gchar*)"Interactive, non-interactive"},
      {PDB_IMAGE, (gchar*)"image", (gchar*)"Input image"},
      {PDB_DRAWABLE, (gchar*)"drawable", (gchar*)"is ignored"},
      {PDB_STRING, (gchar*)"filename", (gchar*)"The name of the file to save the image in"},
      {PDB_STRING, (gchar*)"raw_filename", (gchar*)"The name of the file to save the image in"},
      {PDB_FLOAT, (gchar*)"quality", (gchar*)"Quality of saved image (0 <= quality <= 1)"},
      {PDB_FLOAT, (gchar*)"smoothing", (gchar*)"Smoothing factor for saved image (0 <= smoothing <= 1)"},
      {PDB_INT32, (gchar*)"optimize", (gchar*)"Optimization of entropy encoding parameters"},
      {PDB_INT32, (gchar*)"clr_transparent", (gchar*)"set all full-transparent pixels to 0"}};
  // The counts 3 and 1 must match the lengths of load_args and load_return, as 9 and 0 must match
  // the save side below.
  kesp_install_procedure(kLoadProc, "loads files of the jpeg-tar file format", "FIXME: help not available",
                         kAuthor, kAuthor, "1999-Mar-16", "<Load>/qlt", nullptr, PLUGIN, 3, 1, load_args,
                         load_return);
  // Indexed images are not in the list of accepted types, in step with p_save_archive, which
  // refuses them too.
  kesp_install_procedure(kSaveProc, "saves files in the jpeg-tar file format", "FIXME: help not available",
                         kAuthor, kAuthor, "1999-Mar-16", "<Save>/qlt", "RGB*, GRAY*", PLUGIN, 9, 0,
                         save_args, nullptr);
  // qlt_compression looks at the end of the name alone, so an extension added here for a packed
  // archive must end in "gz" or "bz2".
  kesp_register_magic_load_handler(kLoadProc, "qlt,qltgz,qltbz2", "", "");
  kesp_register_save_handler(kSaveProc, "qlt,qltgz,qltbz2", "");
}

// ---- The dialog ----

void on_scale(GtkAdjustment* adj, gpointer value) { *static_cast<double*>(value) = adj->value; }
// The flag pointer is a field of the global settings, so a click takes effect there at once.
void on_toggled(GtkWidget* button, gpointer flag) {
  *static_cast<gint32*>(flag) = GTK_TOGGLE_BUTTON(button)->active ? 1 : 0;
}

// Shows the current settings and returns nonzero when the user confirms. The widgets write
// straight into settings, even if the dialog is then cancelled; run returns in that case before
// anything is saved or stored.
gboolean p_save_dialog() {
  gint run = FALSE;
  GtkWidget* dlg = mw_app_new("save", "Save as qlt", &run);
  // A delayed scale may not have told its last value when OK closes the
  // dialog: the adjustments outlive it and are read afterwards.
  std::vector<std::pair<GtkObject*, double*>> adjustments;

  GtkWidget* frame = gtk_frame_new("Parameter Settings");
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
  gtk_container_set_border_width(GTK_CONTAINER(frame), 10);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dlg)->vbox), frame, TRUE, TRUE, 0);
  GtkWidget* table = gtk_table_new(4, 2, FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(table), 10);
  gtk_container_add(GTK_CONTAINER(frame), table);

  // Ties each label to the field it edits; the pointers stay valid after the dialog because
  // settings is global.
  struct Scale {
    const char* label;
    double* value;
  } scales[] = {{"Quality", &settings.quality}, {"Smoothing", &settings.smoothing}};
  int row = 0;
  for (const Scale& s : scales) {
    GtkWidget* label = gtk_label_new(s.label);
    gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
    gtk_table_attach(GTK_TABLE(table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
    gtk_widget_show(label);
    // The page size is 0, so the slider can reach 1.0 itself; GTK takes a page size off the top of
    // the range.
    GtkObject* adj = gtk_adjustment_new(*s.value, 0.0, 1.0, 0.01, 0.01, 0.0);
    GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(adj));
    gtk_widget_set_size_request(scale, 125, -1);
    gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
    gtk_scale_set_digits(GTK_SCALE(scale), 2);
    gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DELAYED);
    gtk_table_attach(GTK_TABLE(table), scale, 1, 2, row, row + 1, GtkAttachOptions(GTK_EXPAND | GTK_FILL),
                     GTK_FILL, 0, 0);
    g_signal_connect(adj, "value_changed", G_CALLBACK(on_scale), s.value);
    // This reference keeps the adjustment alive when the scale is destroyed with the dialog; the
    // loop after gtk_main gives it back.
    g_object_ref(adj);
    adjustments.emplace_back(adj, s.value);
    gtk_widget_show(scale);
    row++;
  }
  // The row counter runs on from the scales, so the check buttons fill rows 2 and 3 of the table.
  struct Toggle {
    const char* label;
    gint32* flag;
  } toggles[] = {{"Optimize", &settings.optimize}, {"Clear_Transparent", &settings.clr_transparent}};
  for (const Toggle& t : toggles) {
    GtkWidget* b = gtk_check_button_new_with_label(t.label);
    gtk_table_attach(GTK_TABLE(table), b, 0, 2, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
    // Set before the signal is connected, so showing the stored state does not call on_toggled.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), *t.flag != 0);
    g_signal_connect(b, "toggled", G_CALLBACK(on_toggled), t.flag);
    gtk_widget_show(b);
    row++;
  }
  gtk_widget_show(table);
  gtk_widget_show(frame);
  gtk_widget_show(dlg);
  gtk_main();
  // Sends the pending window requests to the display before the long save begins.
  gdk_flush();
  for (auto [adj, value] : adjustments) {
    // After a cancel the last values are not fetched, but the reference is dropped either way.
    if (run) on_scale(GTK_ADJUSTMENT(adj), value);
    g_object_unref(adj);
  }
  return run;
}

// Static storage, because run hands the caller a pointer to it that is read after run has
// returned.
PlugInParam values[2];

// Serves both procedures, told apart by name. A load returns a status and the image; a save
// returns a status alone, after choosing its settings by run mode.
void run(char* name, int nparams, PlugInParam* params, int* nreturn_vals, PlugInParam** return_vals) {
  values[0].type = PDB_STATUS;
  // Set first, so each early return for bad arguments reports a calling error without further
  // code.
  values[0].data.d_status = PDB_CALLING_ERROR;
  *return_vals = values;
  *nreturn_vals = 1;
  const QltRun qlt_run = qlt_run_from_environment();
  if (strcmp(name, kLoadProc) == 0) {
    if (nparams < 3 || !params[1].data.d_string) return;
    const gint32 image = p_load_archive(params[1].data.d_string, qlt_run);
    if (image < 0) {
      values[0].data.d_status = PDB_EXECUTION_ERROR;
      return;
    }
    values[0].data.d_status = PDB_SUCCESS;
    values[1].type = PDB_IMAGE;
    values[1].data.d_image = image;
    *nreturn_vals = 2;
    return;
  }
  // Five arguments are enough here, since the interactive and last-values modes take their
  // settings from elsewhere; the non-interactive case asks for all nine before it reads indexes 5
  // to 8.
  if (strcmp(name, kSaveProc) != 0 || nparams < 5 || !params[3].data.d_string) return;
  switch (params[0].data.d_int32) {
    case RUN_INTERACTIVE:
      // Gives the dialog the values of the last successful save to start from.
      load_stored_settings();
      if (!p_save_dialog()) return;
      break;
    case RUN_NONINTERACTIVE:
      if (nparams != 9) return;
      // Both numbers are tested before either is assigned, so a bad smoothing does not leave a new
      // quality behind.
      if (!unit_range(params[5].data.d_float) || !unit_range(params[6].data.d_float)) return;
      settings.quality = params[5].data.d_float;
      settings.smoothing = params[6].data.d_float;
      settings.optimize = params[7].data.d_int32;
      settings.clr_transparent = params[8].data.d_int32;
      break;
    // With nothing stored, the built-in defaults are used.
    case RUN_WITH_LAST_VALS:
      load_stored_settings();
      break;
    default:
      return;
  }
  if (p_save_archive(params[3].data.d_string, params[1].data.d_image, &settings, qlt_run) < 0) {
    values[0].data.d_status = PDB_EXECUTION_ERROR;
    return;
  }
  // Reached only after a successful save, in whichever mode, so a failed one does not change what
  // the next run starts from.
  kesp_procedural_db_set_data(kSaveProc, &settings, sizeof settings);
  values[0].data.d_status = PDB_SUCCESS;
}

}  // namespace

// The callbacks and the cleanup hook are registered before kesp_plug_in_main takes over, which
// calls query or run.
int main(int argc, char** argv) {
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  // A run that ends early takes its temporaries and working directory along.
  kesp_set_cleanup(kesp_file_write_remove_in_flight);
  return kesp_plug_in_main(argc, argv);
}
