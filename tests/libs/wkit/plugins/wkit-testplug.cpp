// A filter plug-in for the wkit116 tests, built on kesp116 with all three
// support libraries linked. It drives its own dialog with synthesized events,
// since nobody sits at the display.
//   plug_in_wkit_thumbnail (run mode, image, drawable): builds the
//     drawable's thumbnail and writes it to the file KESP_WKITPLUG_THUMB
//     ("width height scale\n" and the bytes).
//   plug_in_wkit_preview (run mode, image, drawable): shows the filter
//     dialog with the drawable's thumbnail in its preview and presses OK;
//     writes what the preview shows to KESP_WKITPLUG_THUMB as above, and the
//     tiles fetched while the thumbnail was built to KESP_WKITPLUG_FETCHES
//     ("columns rows\n", then per tile row the fetch count of each tile).
//     Returns the run flag.
//   plug_in_wkit_dialog (run mode, action): shows the filter dialog with a
//     float scale entry, types "12.5" into the entry, then presses OK
//     (action 1) or closes the window by the window manager (action 0).
//     Returns the run flag and the variable; stores the variable on OK.
//   extension_quill_eval (run mode, command): the scripting stand-in of the
//     program's batch mode; "(dialog N)" runs plug_in_wkit_dialog with action
//     N through the editor and appends "run R value V stored S" to the file
//     KESP_WKITPLUG_LOG; "(preview-image W H)" makes a W x H RGB image with
//     one layer in the editor, fills the layer with pattern_byte through
//     tiles, runs plug_in_wkit_preview on it, writes the layer's pixels at
//     the thumbnail's sample positions (as the editor reads them) to the file
//     KESP_WKITPLUG_SAMPLES, deletes the image and appends "preview run R".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "libs/hox/hoxcolor.h"
#include "libs/kesp116/kesp116.h"
#include "libs/kesp116/kesp116_image.h"
#include "libs/kesp116/kesp116_pixel.h"
#include "libs/kesp116/kesp116_tile_fetch.h"
#include "libs/wkit/wkit.h"
#include "libs/zup/zup.h"

namespace {

PlugInParam values[3];

// The test's pattern: neighbouring pixels and channels differ.
guchar pattern_byte(int x, int y, int c) { return guchar((x * 3 + y * 5 + c * 71) & 255); }

// rows: height rows of width * 3 bytes, rowstride bytes apart.
void write_thumbnail(int width, int height, double scale, const guchar* rows, int rowstride) {
  const char* path = getenv("KESP_WKITPLUG_THUMB");
  FILE* f = path ? fopen(path, "wb") : nullptr;
  if (!f) return;
  fprintf(f, "%d %d %.17g\n", width, height, scale);
  for (int y = 0; y < height; y++) fwrite(rows + size_t(y) * rowstride, 1, size_t(width) * 3, f);
  fclose(f);
}

void thumbnail(PlugInParam* params) {
  KespPlugInDrawable* d = kesp_drawable_get(params[2].data.d_drawable);
  if (!d) return;
  MwThumbnail* t = mw_preview_build(d);
  write_thumbnail(t->width, t->height, t->scale, t->bits, t->width * 3);
  kesp_drawable_detach(d);
}

struct Drive {
  GtkWidget* dialog;
  GtkWidget* entry;
  int action;
};

GtkWidget* find_entry(GtkWidget* w) {
  if (GTK_IS_ENTRY(w)) return w;
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
  GtkWidget* found = nullptr;
  for (GList* l = kids; l && !found; l = l->next) found = find_entry(GTK_WIDGET(l->data));
  g_list_free(kids);
  return found;
}

void send(GdkWindow* window, GdkEventType type) {
  GdkEvent* ev = gdk_event_new(type);
  ev->any.window = GDK_WINDOW(g_object_ref(window));
  ev->any.send_event = TRUE;
  if (type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE) {
    ev->button.button = 1;
    ev->button.x = ev->button.y = 3;
    ev->button.device = gdk_display_get_core_pointer(gdk_display_get_default());
  } else if (type == GDK_ENTER_NOTIFY) {
    ev->crossing.mode = GDK_CROSSING_NORMAL;
    ev->crossing.detail = GDK_NOTIFY_NONLINEAR;
  }
  gtk_main_do_event(ev);
  gdk_event_free(ev);
}

gboolean drive(gpointer data) {
  Drive* d = static_cast<Drive*>(data);
  gtk_entry_set_text(GTK_ENTRY(d->entry), "12.5");
  if (d->action == 1) {
    GList* buttons = gtk_container_get_children(GTK_CONTAINER(GTK_DIALOG(d->dialog)->action_area));
    GtkWidget* ok = GTK_WIDGET(buttons->data);  // OK comes first
    g_list_free(buttons);
    GdkWindow* w = GTK_BUTTON(ok)->event_window;
    send(w, GDK_ENTER_NOTIFY);
    send(w, GDK_BUTTON_PRESS);
    send(w, GDK_BUTTON_RELEASE);
  } else {
    send(d->dialog->window, GDK_DELETE);
  }
  return G_SOURCE_REMOVE;
}

void dialog(PlugInParam* params, int nparams) {
  gint run = 0;
  gdouble amount = 50.0;
  kesp_procedural_db_get_data("plug_in_wkit_dialog", &amount);
  GtkWidget* dlg = mw_app_new("wkit-testplug", "Wkit test", &run);
  GtkWidget* table = gtk_table_new(1, 2, FALSE);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dlg)->vbox), table, TRUE, TRUE, 0);
  mw_fscale_entry_new(table, "Amount", 0, 100, 1, 10, 0, 0, 1, 0, 1, &amount);
  gtk_widget_show(table);
  gtk_widget_show(dlg);
  Drive d = {dlg, find_entry(table), nparams > 1 ? params[1].data.d_int32 : 0};
  g_timeout_add(100, drive, &d);
  gtk_main();
  if (run) kesp_procedural_db_set_data("plug_in_wkit_dialog", &amount, sizeof amount);
  values[1].type = PDB_INT32;
  values[1].data.d_int32 = run;
  values[2].type = PDB_FLOAT;
  values[2].data.d_float = amount;
}

struct FetchCount {
  const KespPlugInDrawable* drawable;
  std::vector<int> counts;  // per tile number
};

void count_fetch(const KespTile* tile, gpointer data) {
  FetchCount* f = static_cast<FetchCount*>(data);
  if (tile->drawable == f->drawable && !tile->shadow && tile->tile_num < f->counts.size())
    f->counts[tile->tile_num]++;
}

// The amount changes nothing in this preview.
void redraw_preview(gpointer) {}

void preview(PlugInParam* params) {
  KespPlugInDrawable* d = kesp_drawable_get(params[2].data.d_drawable);
  values[1].type = PDB_INT32;
  values[1].data.d_int32 = 0;
  if (!d) {
    values[0].data.d_status = PDB_EXECUTION_ERROR;
    return;
  }
  gint run = 0;
  GtkWidget* dlg = mw_app_new("wkit-testplug", "Wkit preview", &run);
  GtkWidget* table = gtk_table_new(1, 2, FALSE);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dlg)->vbox), table, TRUE, TRUE, 0);
  gdouble amount = 50.0;
  mw_fscale_entry_new(table, "Amount", 0, 100, 1, 10, 0, 0, 1, 0, 1, &amount);
  gtk_widget_show(table);

  FetchCount fetched = {d, std::vector<int>(size_t(d->ntile_rows) * d->ntile_cols)};
  kesp_tile_set_fetch_hook(count_fetch, &fetched);
  MwThumbnail* t = mw_preview_build(d);
  kesp_tile_set_fetch_hook(nullptr, nullptr);
  GtkWidget* view = mw_preview_new(GTK_DIALOG(dlg)->vbox, t, redraw_preview);
  for (int y = 0; t->bits && y < t->height; y++)
    gtk_preview_draw_row(GTK_PREVIEW(view), t->bits + size_t(y) * t->width * 3, 0, y, t->width);
  GtkPreview* shown = GTK_PREVIEW(view);
  if (shown->buffer)
    write_thumbnail(shown->buffer_width, shown->buffer_height, t->scale, shown->buffer,
                    shown->rowstride);
  if (const char* path = getenv("KESP_WKITPLUG_FETCHES"))
    if (FILE* f = fopen(path, "w")) {
      fprintf(f, "%u %u\n", d->ntile_cols, d->ntile_rows);
      for (guint r = 0; r < d->ntile_rows; r++)
        for (guint c = 0; c < d->ntile_cols; c++)
          fprintf(f, "%d%c", fetched.counts[r * d->ntile_cols + c],
                  c + 1 < d->ntile_cols ? ' ' : '\n');
      fclose(f);
    }

  gtk_widget_show(dlg);
  Drive drv = {dlg, find_entry(table), 1};
  g_timeout_add(100, drive, &drv);
  gtk_main();
  kesp_drawable_detach(d);
  values[1].data.d_int32 = run;
}

// The image the preview is tried on, made and filled the way a script and a
// filter would: procedures for the image and layer, tiles for the pixels.
gint32 make_pattern_image(int width, int height, gint32* layer) {
  const gint32 image = kesp_image_new(guint(width), guint(height), KESP_RGB);
  *layer = image < 0 ? -1
                     : kesp_layer_new(image, "Pattern", guint(width), guint(height),
                                      KESP_RGB_IMAGE, 100.0, 0);
  if (*layer < 0 || !kesp_image_add_layer(image, *layer, 0)) return image;
  KespPlugInDrawable* d = kesp_drawable_get(*layer);
  if (!d) return image;
  KespPixelRgn region;
  kesp_pixel_rgn_init(&region, d, 0, 0, width, height, TRUE, FALSE);
  std::vector<guchar> strip(size_t(width) * 64 * 3);
  for (int y0 = 0; y0 < height; y0 += 64) {
    const int rows = MIN(64, height - y0);
    guchar* p = strip.data();
    for (int y = y0; y < y0 + rows; y++)
      for (int x = 0; x < width; x++)
        for (int c = 0; c < 3; c++) *p++ = pattern_byte(x, y, c);
    kesp_pixel_rgn_set_rect(&region, strip.data(), 0, y0, width, rows);
  }
  kesp_drawable_detach(d);
  return image;
}

// The layer's pixels at the positions the thumbnail (as written by the
// preview) sampled, read one by one in the editor.
bool write_samples(gint32 layer) {
  const char* thumb = getenv("KESP_WKITPLUG_THUMB");
  const char* path = getenv("KESP_WKITPLUG_SAMPLES");
  FILE* in = thumb ? fopen(thumb, "rb") : nullptr;
  if (!in) return false;
  int w = 0, h = 0;
  double scale = 0;
  const bool header = fscanf(in, "%d %d %lf", &w, &h, &scale) == 3;
  fclose(in);
  FILE* out = header && path ? fopen(path, "wb") : nullptr;
  if (!out) return false;
  bool ok = true;
  for (int y = 0; y < h && ok; y++)
    for (int x = 0; x < w && ok; x++) {
      gint n = 0;
      guchar* pixel = kesp_drawable_get_pixel(layer, int(x * scale), int(y * scale), &n);
      ok = pixel && n == 3 && fwrite(pixel, 1, 3, out) == 3;
      g_free(pixel);
    }
  return fclose(out) == 0 && ok;
}

int preview_image(int width, int height) {
  gint32 layer = -1;
  const gint32 image = make_pattern_image(width, height, &layer);
  if (layer < 0) return PDB_EXECUTION_ERROR;
  int n = 0;
  PlugInParam* r = kesp_run_procedure("plug_in_wkit_preview", &n, PDB_INT32, 0, PDB_IMAGE, image,
                                      PDB_DRAWABLE, layer, PDB_END);
  int status = kesp_return_status(r, n);
  const int run = status == PDB_SUCCESS && n == 2 ? r[1].data.d_int32 : -1;
  kesp_free_return_values(r, n);
  if (status == PDB_SUCCESS && !write_samples(layer)) status = PDB_EXECUTION_ERROR;
  if (!kesp_image_delete(image)) status = PDB_EXECUTION_ERROR;
  if (const char* path = getenv("KESP_WKITPLUG_LOG"))
    if (FILE* f = fopen(path, "a")) {
      fprintf(f, "preview run %d\n", run);
      fclose(f);
    }
  return status;
}

int quill(const char* command) {
  int width = 0, height = 0;
  if (sscanf(command, "(preview-image %d %d)", &width, &height) == 2)
    return preview_image(width, height);
  int action = -1;
  if (sscanf(command, "(dialog %d)", &action) != 1) return PDB_EXECUTION_ERROR;
  int n = 0;
  PlugInParam* r = kesp_run_procedure("plug_in_wkit_dialog", &n, PDB_INT32, 0, PDB_INT32, action,
                                      PDB_END);
  const int status = kesp_return_status(r, n);
  gdouble stored = -1;
  kesp_procedural_db_get_data("plug_in_wkit_dialog", &stored);
  if (const char* path = getenv("KESP_WKITPLUG_LOG"))
    if (FILE* f = fopen(path, "a")) {
      if (status == PDB_SUCCESS && n == 3)
        fprintf(f, "run %d value %g stored %g\n", r[1].data.d_int32, r[2].data.d_float, stored);
      else
        fprintf(f, "failed %d\n", status);
      fclose(f);
    }
  kesp_free_return_values(r, n);
  return status;
}

void query() {
  static PlugInParamDef thumb_args[] = {{PDB_INT32, (gchar*)"run_mode", (gchar*)""},
                                        {PDB_IMAGE, (gchar*)"image", (gchar*)""},
                                        {PDB_DRAWABLE, (gchar*)"drawable", (gchar*)""}};
  static PlugInParamDef dialog_args[] = {{PDB_INT32, (gchar*)"run_mode", (gchar*)""},
                                         {PDB_INT32, (gchar*)"action", (gchar*)""}};
  static PlugInParamDef dialog_vals[] = {{PDB_INT32, (gchar*)"run", (gchar*)""},
                                         {PDB_FLOAT, (gchar*)"amount", (gchar*)""}};
  static PlugInParamDef preview_vals[] = {{PDB_INT32, (gchar*)"run", (gchar*)""}};
  static PlugInParamDef quill_args[] = {{PDB_INT32, (gchar*)"run_mode", (gchar*)""},
                                        {PDB_STRING, (gchar*)"command", (gchar*)""}};
  kesp_install_procedure("plug_in_wkit_thumbnail", "Thumbnail", "Test", "kesp", "kesp", "2026",
                         nullptr, "RGB*, GRAY*", PLUGIN, 3, 0, thumb_args, nullptr);
  kesp_install_procedure("plug_in_wkit_preview", "Preview", "Test", "kesp", "kesp", "2026",
                         nullptr, "RGB*, GRAY*", PLUGIN, 3, 1, thumb_args, preview_vals);
  kesp_install_procedure("plug_in_wkit_dialog", "Dialog", "Test", "kesp", "kesp", "2026", nullptr,
                         nullptr, PLUGIN, 2, 2, dialog_args, dialog_vals);
  kesp_install_procedure("extension_quill_eval", "Evaluates a command", "Test", "kesp", "kesp",
                         "2026", nullptr, nullptr, PLUGIN, 2, 0, quill_args, nullptr);
}

void run(char* name, int nparams, PlugInParam* params, int* nreturn, PlugInParam** ret) {
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_SUCCESS;
  *nreturn = 1;
  if (strcmp(name, "plug_in_wkit_thumbnail") == 0 && nparams == 3) {
    thumbnail(params);
  } else if (strcmp(name, "plug_in_wkit_preview") == 0 && nparams == 3) {
    preview(params);
    *nreturn = 2;
  } else if (strcmp(name, "plug_in_wkit_dialog") == 0) {
    dialog(params, nparams);
    *nreturn = 3;
  } else if (strcmp(name, "extension_quill_eval") == 0 && nparams == 2) {
    values[0].data.d_status = quill(params[1].data.d_string);
  } else {
    values[0].data.d_status = PDB_CALLING_ERROR;
  }
  *ret = values;
}

}  // namespace

int main(int argc, char** argv) {
  // Linked for the test that a plug-in takes all three libraries with kesp116.
  (void)&hox_rgb_add;
  (void)&zup_set_tooltip;
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
