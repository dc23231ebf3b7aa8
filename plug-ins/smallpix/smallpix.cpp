// smallpix: loads and saves small gray images as C source text (".ico"):
// one quoted string per pixel row, one letter per pixel.
//
// The reader takes only a regular file (base/file_read.h: a FIFO or a
// device is refused without waiting), refuses what it cannot hold (overlong
// words, sizes beyond the icon limits, missing rows) and pads a short row
// with transparent pixels. The writer takes only icon names that are C identifiers, so its
// own reader can read every file it writes, and writes the file whole or
// not at all.
#include <errno.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/file_read.h"
#include "base/file_write.h"
#include "libs/kesp116/kesp116.h"
#include "libs/kesp116/kesp116_drawable.h"
#include "libs/kesp116/kesp116_image.h"
#include "libs/kesp116/kesp116_props.h"
#include "libs/kesp116/kesp116_run_mode.h"
#include "libs/wkit/wkit.h"
#include "plug-ins/fileops/fileops.h"
#include "plug-ins/smallpix/icon_text.h"

namespace {

// The icon name, kept by the editor under "file_smallpix_save".
struct IconSettings {
  char icon_name[256];
};

constexpr char kSaveProc[] = "file_smallpix_save";
constexpr char kLoadProc[] = "file_smallpix_load";
constexpr char kAuthor[] = "KESP developers";

IconSettings settings = {"smallpix"};

void set_icon_name(const char* name) {
  g_strlcpy(settings.icon_name, name, sizeof settings.icon_name);
}

// The stored name when there is one of the right size that is a valid
// icon name; else the name stays.
void load_stored_name() {
  IconSettings stored;
  if (!kesp_procedural_db_get_data_checked(kSaveProc, &stored, sizeof stored)) return;
  stored.icon_name[sizeof stored.icon_name - 1] = '\0';
  if (icon_name_valid(stored.icon_name)) set_icon_name(stored.icon_name);
}

void query() {
  static PlugInParamDef load_args[] = {
      {PDB_INT32, (gchar*)"run_mode", (gchar*)"Interactive, non-interactive"},
      {PDB_STRING, (gchar*)"filename", (gchar*)"The name of the file to load"},
      {PDB_STRING, (gchar*)"raw_filename", (gchar*)"The name of the file to load"}};
  static PlugInParamDef load_return[] = {{PDB_IMAGE, (gchar*)"image", (gchar*)"Output image"}};
  static PlugInParamDef save_args[] = {
      {PDB_INT32, (gchar*)"run_mode", (gchar*)"Interactive, non-interactive"},
      {PDB_IMAGE, (gchar*)"image", (gchar*)"Input image"},
      {PDB_DRAWABLE, (gchar*)"drawable", (gchar*)"Drawable to save"},
      {PDB_STRING, (gchar*)"filename", (gchar*)"The name of the file to save the image in"},
      {PDB_STRING, (gchar*)"raw_filename", (gchar*)"The name of the file to save the image in"},
      {PDB_STRING, (gchar*)"icon_name", (gchar*)"The name of the icon"}};
  kesp_install_procedure(kLoadProc, "loads files of the .ico file format", "FIXME: write help",
                         kAuthor, kAuthor, "1997", "<Load>/Smallpix", nullptr, PLUGIN, 3, 1,
                         load_args, load_return);
  kesp_install_procedure(kSaveProc, "saves files in the .ico file format", "FIXME: write help",
                         kAuthor, kAuthor, "1997", "<Save>/Smallpix", "GRAY*", PLUGIN, 6, 0,
                         save_args, nullptr);
  kesp_register_load_handler(kLoadProc, "ico", "");
  kesp_register_save_handler(kSaveProc, "ico", "");
}

gint32 icon_load(const char* filename) {
  // A regular file of at most ICON_MAX_FILE bytes: a FIFO, a device or a
  // directory is refused at once, as is a file longer than any icon.
  std::string text;
  const int read_error = kesp_file_read_regular(filename, size_t(ICON_MAX_FILE), &text);
  if (read_error == EFBIG) {
    g_printerr("smallpix: \"%s\" is too large for an icon\n", filename);
    return -1;
  }
  if (read_error) {
    g_printerr("smallpix: can't open \"%s\": %s\n", filename, kesp_file_read_strerror(read_error));
    return -1;
  }
  IconPicture picture;
  std::string error;
  if (!icon_read(text.data(), text.size(), &picture, &error)) {
    if (error == "Not a Smallpix file")
      g_printerr("Not a Smallpix file: %s!\n", filename);
    else
      g_printerr("smallpix: \"%s\": %s\n", filename, error.c_str());
    return -1;
  }
  const gint32 image = kesp_image_new(guint(picture.width), guint(picture.height), KESP_GRAY);
  if (image < 0) return -1;
  kesp_image_set_filename(image, filename);
  const gint32 layer = kesp_layer_new(image, "Background", guint(picture.width),
                                      guint(picture.height), KESP_GRAYA_IMAGE, 100.0, 0);
  KespPlugInDrawable* d = layer >= 0 && kesp_image_add_layer(image, layer, 0) ? kesp_drawable_get(layer) : nullptr;
  if (!d) {
    kesp_image_delete(image);
    return -1;
  }
  KespPixelRgn rgn;
  kesp_pixel_rgn_init(&rgn, d, 0, 0, picture.width, picture.height, TRUE, FALSE);
  for (int y = 0; y < picture.height; y++)
    kesp_pixel_rgn_set_row(&rgn, &picture.pixels[size_t(y) * size_t(picture.width) * 2], 0, y,
                           picture.width);
  kesp_drawable_flush(d);
  kesp_drawable_detach(d);
  return image;
}

bool icon_save(const char* filename, gint32 image, gint32 drawable) {
  if (!icon_name_valid(settings.icon_name)) {
    gchar* text = g_strdup_printf(
        "smallpix: the icon name \"%s\" is no C identifier (letters, digits and '_')",
        settings.icon_name);
    kesp_message(text);
    g_free(text);
    return false;
  }
  // Colour indices are no gray levels; gray and colour pixels are written
  // as gray.
  if (kesp_drawable_indexed(drawable)) {
    kesp_message("smallpix: an indexed drawable cannot be saved as an icon (gray or colour only)");
    return false;
  }
  KespPlugInDrawable* d = kesp_drawable_get(drawable);
  if (!d) return false;
  const bool has_alpha = kesp_drawable_has_alpha(drawable);
  const int width = int(d->width), height = int(d->height), bpp = int(d->bpp);
  KespPixelRgn rgn;
  kesp_pixel_rgn_init(&rgn, d, 0, 0, width, height, FALSE, FALSE);
  std::vector<guchar> row(size_t(width) * size_t(bpp));
  std::string error;
  const int failed = fileops::write_whole(
      filename,
      [&](FILE* f) {
        if (!icon_write_header(f, settings.icon_name, width, height)) return false;
        for (int y = 0; y < height; y++) {
          kesp_pixel_rgn_get_row(&rgn, row.data(), 0, y, width);
          if (!icon_write_row(f, row.data(), width, bpp, has_alpha, y == height - 1)) return false;
        }
        return true;
      },
      &error);
  kesp_drawable_detach(d);
  if (failed) {
    const std::string text = "smallpix: " + error;
    kesp_message(text.c_str());
  }
  (void)image;
  return !failed;
}

// ---- The dialog ----

void on_name_changed(GtkWidget* entry, gpointer) {
  set_icon_name(gtk_entry_get_text(GTK_ENTRY(entry)));
}

gboolean icon_save_dialog() {
  gint run = FALSE;
  GtkWidget* dlg = mw_app_new("smallpix", "Save As Smallpix", &run);
  GtkWidget* table = gtk_table_new(1, 2, FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(table), 10);
  gtk_table_set_row_spacings(GTK_TABLE(table), 10);
  gtk_table_set_col_spacings(GTK_TABLE(table), 10);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dlg)->vbox), table, TRUE, TRUE, 0);
  GtkWidget* label = gtk_label_new("Icon Name:");
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_table_attach(GTK_TABLE(table), label, 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show(label);
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_size_request(entry, 200, -1);
  gtk_entry_set_text(GTK_ENTRY(entry), settings.icon_name);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_table_attach(GTK_TABLE(table), entry, 1, 2, 0, 1, GtkAttachOptions(GTK_EXPAND | GTK_FILL),
                   GTK_FILL, 0, 0);
  g_signal_connect(entry, "changed", G_CALLBACK(on_name_changed), nullptr);
  gtk_widget_show(entry);
  gtk_widget_show(table);
  gtk_widget_show(dlg);
  gtk_main();
  gdk_flush();
  return run;
}

PlugInParam values[2];

void run(char* name, int nparams, PlugInParam* params, int* nreturn_vals, PlugInParam** return_vals) {
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_CALLING_ERROR;
  values[1].type = PDB_IMAGE;
  values[1].data.d_image = -1;
  *return_vals = values;
  *nreturn_vals = 1;
  if (strcmp(name, kLoadProc) == 0) {
    *nreturn_vals = 2;
    if (nparams < 3 || !params[1].data.d_string) return;
    // What killed saves of this name left beside it goes first.
    kesp_file_write_remove_leftovers_of(params[1].data.d_string);
    const gint32 image = icon_load(params[1].data.d_string);
    values[0].data.d_status = image >= 0 ? PDB_SUCCESS : PDB_EXECUTION_ERROR;
    values[1].data.d_image = image;
    return;
  }
  if (strcmp(name, kSaveProc) != 0 || nparams < 5 || !params[3].data.d_string) return;
  switch (params[0].data.d_int32) {
    case RUN_INTERACTIVE:
      load_stored_name();
      if (!icon_save_dialog()) return;
      break;
    case RUN_NONINTERACTIVE:
      if (nparams != 6) return;
      // A missing name (a caller that knows only the five standard
      // arguments) keeps the default.
      if (params[5].data.d_string) set_icon_name(params[5].data.d_string);
      break;
    case RUN_WITH_LAST_VALS:
      load_stored_name();
      break;
    default:
      return;
  }
  if (icon_save(params[3].data.d_string, params[1].data.d_image, params[2].data.d_drawable)) {
    kesp_procedural_db_set_data(kSaveProc, &settings, sizeof settings);
    values[0].data.d_status = PDB_SUCCESS;
  } else {
    values[0].data.d_status = PDB_EXECUTION_ERROR;
  }
}

}  // namespace

int main(int argc, char** argv) {
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  // A run that ends early takes its temporaries and working directory along.
  kesp_set_cleanup(kesp_file_write_remove_in_flight);
  return kesp_plug_in_main(argc, argv);
}
