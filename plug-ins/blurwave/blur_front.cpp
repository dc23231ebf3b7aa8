/*
 * Carries a blur from the editor's call to the merged result. blur_run takes its settings from the
 * dialog, the stored record or the parameters, depending on the run mode, checks them, fetches the
 * drawable and hands over to the program's blur function. blur_drawable then builds the line
 * filter and drives the passes through RegionLines, which reads and writes the pixel regions. The
 * returned status starts as success and is overwritten on failure. The dialog's handlers write
 * straight into the settings record that blur_run owns.
 */
#include "plug-ins/blurwave/blur_front.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "libs/kesp116/kesp116_drawable.h"
#include "plug-ins/toolkit/plug_in_toolkit.h"

namespace {

// The caller reads this after blur_run has returned, so it cannot be a local there; each run
// overwrites it.
PlugInParam values[1];

// Lines of the drawable: the source reads the drawable (after the vertical
// pass its shadow), the destination writes the shadow.
class RegionLines : public BlurLines {
 public:
  explicit RegionLines(KespPlugInDrawable* d) : d_(d) {
    kesp_pixel_rgn_init(&src_, d, 0, 0, int(d->width), int(d->height), FALSE, FALSE);
    kesp_pixel_rgn_init(&dest_, d, 0, 0, int(d->width), int(d->height), TRUE, TRUE);
  }
  void get_col(uint8_t* buf, int x, int y, int h) override { kesp_pixel_rgn_get_col(&src_, buf, x, y, h); }
  void set_col(const uint8_t* buf, int x, int y, int h) override {
    kesp_pixel_rgn_set_col(&dest_, buf, x, y, h);
  }
  void get_row(uint8_t* buf, int x, int y, int w) override { kesp_pixel_rgn_get_row(&src_, buf, x, y, w); }
  void set_row(const uint8_t* buf, int x, int y, int w) override {
    kesp_pixel_rgn_set_row(&dest_, buf, x, y, w);
  }
  // Points the source at the shadow, so that the next pass reads what the previous one wrote
  // instead of the untouched drawable.
  void read_the_result() override {
    kesp_pixel_rgn_init(&src_, d_, 0, 0, int(d_->width), int(d_->height), FALSE, TRUE);
  }

 private:
  KespPlugInDrawable* d_;
  KespPixelRgn src_, dest_;
};

}  // namespace

void blur_drawable(KespPlugInDrawable* d, const char* title, bool horizontal, bool vertical,
                   double std_dev, BlurFilterMaker make_filter) {
  kesp_progress_init(title);
  const guint longest = std::max(d->width, d->height);
  // Whole tiles along the longer side, one more for a partial tile, then doubled: a side of 1000
  // with tiles 64 wide gives (15 + 1) * 2 = 32.
  kesp_tile_cache_set_size((longest / kesp_tile_width() + 1) * 2);
  int x1, y1, x2, y2;
  kesp_drawable_mask_bounds(d->id, &x1, &y1, &x2, &y2);
  const int bpp = int(d->bpp);
  // One filter serves both columns and rows, so it is sized for the longer side of the bounding
  // box.
  std::unique_ptr<BlurLineFilter> filter = make_filter(std_dev, std::max(x2 - x1, y2 - y1), bpp);
  RegionLines lines(d);
  blur_passes(lines, *filter, x1, y1, x2, y2, bpp, kesp_drawable_has_alpha(d->id), horizontal,
              vertical, kesp_progress_update);
  // The order matters: the written tiles must be handed over before the shadow is merged, and the
  // update announces the box once the merged pixels are in place.
  kesp_drawable_flush(d);
  kesp_drawable_merge_shadow(d->id, TRUE);
  kesp_drawable_update(d->id, x1, y1, guint(x2 - x1), guint(y2 - y1));
}

namespace {

// The stored record, when it has the record's size and holds usable values.
void load_settings(const char* name, BlurSettings* settings) {
  // Read into a local first, so that a missing, wrongly sized or unusable record leaves the
  // caller's values as they were.
  BlurSettings stored;
  if (kesp_procedural_db_get_data_checked(name, &stored, sizeof stored) &&
      blur_settings_valid(stored))
    *settings = stored;
}

// OK, Cancel and closing the window all end in this signal, so it is the one place that leaves the
// main loop.
void on_destroy(GtkWidget*, gpointer) { gtk_main_quit(); }
// The flag is set before the dialog is destroyed, because the pointer to it is kept as data on the
// dialog.
void on_ok(GtkWidget*, gpointer dialog) {
  *static_cast<gint*>(g_object_get_data(G_OBJECT(dialog), "run")) = TRUE;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}
void on_toggled(GtkWidget* button, gpointer flag) {
  *static_cast<gint32*>(flag) = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) ? 1 : 0;
}
// Runs on every edit, so the radius stays finite and at least 1.0 even while text is half typed:
// "2.5" gives 2.5, while "0.3", "abc" and an empty entry give 1.0. Parsing ignores the locale, so
// "2,5" is read as 2.
void on_radius_changed(GtkWidget* entry, gpointer radius) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
  double v = g_ascii_strtod(text, nullptr);
  // Text that is no finite number counts as nothing typed yet.
  if (!std::isfinite(v)) v = 0.0;
  *static_cast<double*>(radius) = v < 1.0 ? 1.0 : v;
}

}  // namespace

gboolean blur_settings_valid(const BlurSettings& s) {
  return std::isfinite(s.radius) && s.radius >= 1.0;
}

void blur_query(const BlurProgram& program) {
  // The order is the one by which blur_run indexes its parameters: the drawable is params[2], and
  // the radius and the two directions are params[3] to params[5].
  static PlugInParamDef args[] = {
      {PDB_INT32, (gchar*)"run_mode", (gchar*)"Interactive, non-interactive"},
      {PDB_IMAGE, (gchar*)"image", (gchar*)"Input image (unused)"},
      {PDB_DRAWABLE, (gchar*)"drawable", (gchar*)"Input drawable"},
      {PDB_FLOAT, (gchar*)"radius", (gchar*)"Radius of gaussian blur (in pixels > 1.0)"},
      {PDB_INT32, (gchar*)"horizontal", (gchar*)"Blur in horizontal direction"},
      {PDB_INT32, (gchar*)"vertical", (gchar*)"Blur in vertical direction"},
  };
  kesp_install_procedure(program.name, "Applies a gaussian blur to the specified drawable.",
                         program.help, "KESP developers", "KESP developers", "1995-1996",
                         program.menu_path,
                         "RGB*, GRAY*", PLUGIN, G_N_ELEMENTS(args), 0, args, nullptr);
}

void blur_run(const BlurProgram& program, int nparams, const PlugInParam* params,
              int* nreturn_vals, PlugInParam** return_vals) {
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_SUCCESS;
  *nreturn_vals = 1;
  *return_vals = values;
  const int run_mode = nparams > 0 ? params[0].data.d_int32 : -1;
  BlurSettings settings = BLUR_DEFAULTS;
  // Every mode needs the drawable in params[2], so fewer than three parameters are refused before
  // the mode is looked at.
  if (nparams < 3) {
    values[0].data.d_status = PDB_CALLING_ERROR;
    return;
  }
  switch (run_mode) {
    case RUN_INTERACTIVE:
      load_settings(program.name, &settings);
      // Without a display there is no dialog: the run fails, as the
      // extensions' runs do.
      if (!plug_in_toolkit_start("gauss")) {
        values[0].data.d_status = PDB_EXECUTION_ERROR;
        return;
      }
      // A cancelled dialog leaves the status at success and the drawable unchanged.
      if (!blur_dialog(program, &settings)) return;
      break;
    case RUN_NONINTERACTIVE:
      // Only this mode reads the settings from the parameters, so it needs all six. A wrong count
      // or radius just sets the status; the check after the switch ends the run.
      if (nparams != 6) {
        values[0].data.d_status = PDB_CALLING_ERROR;
        break;
      }
      settings.radius = params[3].data.d_float;
      settings.horizontal = params[4].data.d_int32 ? 1 : 0;
      settings.vertical = params[5].data.d_int32 ? 1 : 0;
      if (!blur_settings_valid(settings)) values[0].data.d_status = PDB_CALLING_ERROR;
      break;
    case RUN_WITH_LAST_VALS:
      // Without a usable record this keeps BLUR_DEFAULTS: radius 5 in both directions.
      load_settings(program.name, &settings);
      break;
    default:
      break;
  }
  if (values[0].data.d_status != PDB_SUCCESS) return;
  if (!settings.horizontal && !settings.vertical) {
    gchar* text = g_strdup_printf("%s: you must specify either horizontal or vertical (or both)",
                                  program.prefix);
    kesp_message(text);
    g_free(text);
    values[0].data.d_status = PDB_CALLING_ERROR;
    return;
  }
  KespPlugInDrawable* d = kesp_drawable_get(params[2].data.d_drawable);
  if (!d) {
    values[0].data.d_status = PDB_EXECUTION_ERROR;
    return;
  }
  // With a factor of 2.0 and a 400 x 300 drawable the limit is 800: a radius of 800 runs and 801
  // is refused. A factor of 0 switches the limit off.
  const double max_radius = program.max_radius_per_side * double(std::max(d->width, d->height));
  if (program.max_radius_per_side > 0 && settings.radius > max_radius) {
    gchar* text = g_strdup_printf("%s: a radius of %g is more than the drawable can use (at most %g)",
                                  program.prefix, settings.radius, max_radius);
    kesp_message(text);
    g_free(text);
    values[0].data.d_status = PDB_CALLING_ERROR;
  } else if (kesp_drawable_color(d->id) || kesp_drawable_gray(d->id)) {
    program.blur(d, settings.horizontal != 0, settings.vertical != 0,
                 blur_std_dev(settings.radius));
    if (run_mode != RUN_NONINTERACTIVE) kesp_displays_flush();
    // Only an interactive run stores its settings, so scripted calls do not change what the dialog
    // next opens with.
    if (run_mode == RUN_INTERACTIVE)
      kesp_procedural_db_set_data(program.name, &settings, sizeof settings);
  } else {
    gchar* text = g_strdup_printf("%s: cannot operate on indexed color images", program.prefix);
    kesp_message(text);
    g_free(text);
    values[0].data.d_status = PDB_EXECUTION_ERROR;
  }
  // The refusals above also come through here, so the drawable is released on every path after it
  // was fetched.
  kesp_drawable_detach(d);
}

// Blocks in its own main loop until the dialog is destroyed. The handlers change settings as the
// user edits, even if Cancel follows, so the caller must drop them when the result is FALSE.
gboolean blur_dialog(const BlurProgram& program, BlurSettings* settings) {
  gint run = FALSE;
  GtkWidget* dlg = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dlg), program.title);
  gtk_window_set_position(GTK_WINDOW(dlg), GTK_WIN_POS_MOUSE);
  // The address of a local is enough here, since this function does not return before the main
  // loop has ended.
  g_object_set_data(G_OBJECT(dlg), "run", &run);
  g_signal_connect(dlg, "destroy", G_CALLBACK(on_destroy), nullptr);

  GtkWidget* ok = gtk_button_new_with_label("OK");
  GTK_WIDGET_SET_FLAGS(ok, GTK_CAN_DEFAULT);
  g_signal_connect(ok, "clicked", G_CALLBACK(on_ok), dlg);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dlg)->action_area), ok, TRUE, TRUE, 0);
  gtk_widget_grab_default(ok);
  gtk_widget_show(ok);
  GtkWidget* cancel = gtk_button_new_with_label("Cancel");
  GTK_WIDGET_SET_FLAGS(cancel, GTK_CAN_DEFAULT);
  // The swapped connection passes the dialog to gtk_widget_destroy instead of the button that was
  // clicked.
  g_signal_connect_swapped(cancel, "clicked", G_CALLBACK(gtk_widget_destroy), dlg);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dlg)->action_area), cancel, TRUE, TRUE, 0);
  gtk_widget_show(cancel);

  GtkWidget* frame = gtk_frame_new("Parameter Settings");
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
  gtk_container_set_border_width(GTK_CONTAINER(frame), 10);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dlg)->vbox), frame, TRUE, TRUE, 0);
  GtkWidget* vbox = gtk_vbox_new(FALSE, 5);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 10);
  gtk_container_add(GTK_CONTAINER(frame), vbox);

  struct Toggle {
    const char* label;
    gint32* flag;
  } toggles[] = {{"Blur Horizontally", &settings->horizontal},
                 {"Blur Vertically", &settings->vertical}};
  for (const Toggle& t : toggles) {
    GtkWidget* b = gtk_check_button_new_with_label(t.label);
    gtk_box_pack_start(GTK_BOX(vbox), b, TRUE, TRUE, 0);
    // The state is set before the handler is connected, so filling in the dialog does not count as
    // a user's change.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), *t.flag != 0);
    g_signal_connect(b, "toggled", G_CALLBACK(on_toggled), t.flag);
    gtk_widget_show(b);
  }

  GtkWidget* hbox = gtk_hbox_new(FALSE, 5);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, TRUE, TRUE, 0);
  GtkWidget* label = gtk_label_new("Blur Radius: ");
  gtk_box_pack_start(GTK_BOX(hbox), label, TRUE, FALSE, 0);
  gtk_widget_show(label);
  GtkWidget* entry = gtk_entry_new();
  gtk_box_pack_start(GTK_BOX(hbox), entry, TRUE, TRUE, 0);
  gtk_widget_set_size_request(entry, 100, -1);
  gchar buffer[G_ASCII_DTOSTR_BUF_SIZE];
  // Written with a decimal point in every locale, which is what on_radius_changed parses; 5.0
  // appears as "5.000000". Connecting afterwards keeps a stored radius from being rounded to six
  // decimals when the user leaves it alone.
  gtk_entry_set_text(GTK_ENTRY(entry), g_ascii_formatd(buffer, sizeof buffer, "%f", settings->radius));
  g_signal_connect(entry, "changed", G_CALLBACK(on_radius_changed), &settings->radius);
  gtk_widget_show(entry);

  gtk_widget_show(hbox);
  gtk_widget_show(vbox);
  gtk_widget_show(frame);
  gtk_widget_show(dlg);
  gtk_main();
  // Pushes the pending window requests out, so that the dialog disappears before the long blur
  // begins.
  gdk_flush();
  return run;
}
