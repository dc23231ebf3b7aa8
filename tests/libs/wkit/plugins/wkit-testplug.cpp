// A filter plug-in for the wkit116 tests, built on kesp116 with all three
// support libraries linked. It drives its own dialog with synthesized events,
// since nobody sits at the display.
//   plug_in_wkit_thumbnail (run mode, image, drawable): builds the
//     drawable's thumbnail and writes it to the file KESP_WKITPLUG_THUMB
//     ("width height scale\n" and the bytes).
//   plug_in_wkit_dialog (run mode, action): shows the filter dialog with a
//     float scale entry, types "12.5" into the entry, then presses OK
//     (action 1) or closes the window by the window manager (action 0).
//     Returns the run flag and the variable; stores the variable on OK.
//   extension_quill_eval (run mode, command): the scripting stand-in of the
//     program's batch mode; "(dialog N)" runs plug_in_wkit_dialog with action
//     N through the editor and appends "run R value V stored S" to the file
//     KESP_WKITPLUG_LOG.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "libs/hox/hoxcolor.h"
#include "libs/kesp116/kesp116.h"
#include "libs/wkit/wkit.h"
#include "libs/zup/zup.h"

namespace {

PlugInParam values[3];

void thumbnail(PlugInParam* params) {
  KespPlugInDrawable* d = kesp_drawable_get(params[2].data.d_drawable);
  if (!d) return;
  MwThumbnail* t = mw_preview_build(d);
  if (const char* path = getenv("KESP_WKITPLUG_THUMB")) {
    FILE* f = fopen(path, "wb");
    if (f) {
      fprintf(f, "%d %d %g\n", t->width, t->height, t->scale);
      fwrite(t->bits, 1, size_t(t->width) * t->height * 3, f);
      fclose(f);
    }
  }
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

int quill(const char* command) {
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
  static PlugInParamDef quill_args[] = {{PDB_INT32, (gchar*)"run_mode", (gchar*)""},
                                        {PDB_STRING, (gchar*)"command", (gchar*)""}};
  kesp_install_procedure("plug_in_wkit_thumbnail", "Thumbnail", "Test", "kesp", "kesp", "2026",
                         nullptr, "RGB*, GRAY*", PLUGIN, 3, 0, thumb_args, nullptr);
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
