// netopen: an extension that shows a web address in a browser on the X
// display, or starts the browser program with it.
#include <gtk/gtk.h>
#include <string.h>

#include <string>

#include "libs/kesp116/kesp116.h"
#include "libs/kesp116/kesp116_run_mode.h"
#include "plug-ins/netopen/netopen_remote.h"
#include "plug-ins/toolkit/plug_in_toolkit.h"

#ifndef KESP_NETOPEN_AUTHOR_URL
#define KESP_NETOPEN_AUTHOR_URL "https://kesp.example/authors/"
#endif

namespace {

// Serves as the procedure's name, the check in run and the key of the stored settings, so the
// three must agree.
const char kName[] = "extension_net_open";

// At namespace scope because run hands its address to the caller, who reads it after run has
// returned.
PlugInParam values[1];

void query() {
  // The order is what run relies on: params[0] is the mode, params[1] the address and params[2]
  // the window flag.
  static const PlugInParamDef args[] = {
      {PDB_INT32, const_cast<gchar*>("run_mode"),
       const_cast<gchar*>("Interactive, non-interactive")},
      {PDB_STRING, const_cast<gchar*>("url"), const_cast<gchar*>("URL of a document to open")},
      {PDB_INT32, const_cast<gchar*>("new_window"),
       const_cast<gchar*>("Create a new window or use existing one?")}};
  kesp_install_procedure(kName, "open URL in Netscape", "You need to have Netscape installed",
                         "KESP developers", "KESP developers", "1997",
                         "<Toolbox>/Xtns/Net Open/Open URL...", "RGB*, GRAY*, INDEXED*", 2,
                         G_N_ELEMENTS(args), 0, args, nullptr);
}

// ---- The dialog ----

struct Dialog {
  // Points at the caller's settings, which the callbacks change with each edit. Cancel does not
  // undo this; the caller simply drops them.
  UrlSettings* settings;
  // Stays FALSE unless OK was pressed, so closing the window counts as Cancel.
  gboolean run;
  GtkWidget* window;
};

// OK, Cancel and the window's own close button all end here, which is what lets gtk_main in
// url_dialog return.
void on_destroy(GtkWidget*, gpointer) { gtk_main_quit(); }

void on_ok(GtkWidget*, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  // Set before the window is destroyed, as url_dialog returns this value once the main loop ends.
  d->run = TRUE;
  gtk_widget_destroy(d->window);
}

void on_cancel(GtkWidget*, gpointer data) {
  gtk_widget_destroy(static_cast<Dialog*>(data)->window);
}

// Opens the address; a failure is told to the user through the editor, as
// every plug-in's message is (a message box, the console or standard error,
// as the editor is set).
gboolean open_or_tell(const char* url, int new_window) {
  std::string why;
  if (url_open(url, new_window, kBrowserTimeoutMs, &why)) return TRUE;
  kesp_message(why.c_str());
  return FALSE;
}

// Leaves the dialog open and its settings untouched.
void on_about(GtkWidget*, gpointer) { open_or_tell(KESP_NETOPEN_AUTHOR_URL, 1); }

void on_url_changed(GtkWidget* entry, gpointer data) {
  url_settings_set_url(static_cast<Dialog*>(data)->settings, gtk_entry_get_text(GTK_ENTRY(entry)));
}

void on_window_toggled(GtkWidget* button, gpointer data) {
  // Choosing one radio button toggles both; the one being switched off is ignored, so only the new
  // choice is stored.
  if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) return;
  auto* d = static_cast<Dialog*>(data);
  d->settings->new_window = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "new-window"));
}

// Shows the settings for editing; TRUE when OK closed it.
gboolean url_dialog(UrlSettings* settings) {
  // The callbacks hold pointers to this local, which is sound because gtk_main below does not
  // return before the window is destroyed.
  Dialog d = {settings, FALSE, gtk_dialog_new()};
  gtk_window_set_title(GTK_WINDOW(d.window), "Open URL");
  gtk_window_set_position(GTK_WINDOW(d.window), GTK_WIN_POS_MOUSE);
  g_signal_connect(d.window, "destroy", G_CALLBACK(on_destroy), nullptr);
  GtkWidget* ok = plug_in_action_button(d.window, "OK", G_CALLBACK(on_ok), &d);
  gtk_widget_grab_default(ok);
  plug_in_action_button(d.window, "Cancel", G_CALLBACK(on_cancel), &d);
  plug_in_action_button(d.window, "About...", G_CALLBACK(on_about), &d);

  GtkWidget* table = gtk_table_new(2, 3, FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(table), 10);
  gtk_table_set_row_spacings(GTK_TABLE(table), 10);
  gtk_table_set_col_spacings(GTK_TABLE(table), 10);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d.window)->vbox), table, TRUE, TRUE, 0);

  GtkWidget* label = gtk_label_new("URL:");
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_table_attach(GTK_TABLE(table), label, 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
  GtkWidget* entry = gtk_entry_new();
  // 255 characters, one less than the array, for the terminating null.
  gtk_entry_set_max_length(GTK_ENTRY(entry), sizeof settings->url - 1);
  gtk_widget_set_size_request(entry, 200, -1);
  // Filled before "changed" is connected, so that loading the text does not write back into the
  // settings.
  gtk_entry_set_text(GTK_ENTRY(entry), settings->url);
  g_signal_connect(entry, "changed", G_CALLBACK(on_url_changed), &d);
  gtk_table_attach(GTK_TABLE(table), entry, 1, 3, 0, 1, GtkAttachOptions(GTK_EXPAND | GTK_FILL),
                   GTK_FILL, 0, 0);

  label = gtk_label_new("Window:");
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_table_attach(GTK_TABLE(table), label, 0, 1, 1, 2, GTK_FILL, GTK_FILL, 0, 0);
  GSList* group = nullptr;
  const char* names[2] = {"new", "current"};
  for (int i = 0; i < 2; i++) {
    GtkWidget* b = gtk_radio_button_new_with_label(group, names[i]);
    // Read again after each button, because the new button becomes part of the list the next one
    // must join.
    group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
    g_object_set_data(G_OBJECT(b), "new-window", GINT_TO_POINTER(i == 0 ? 1 : 0));
    // Active when flag and button agree: with new_window 1 the first test is true == true and the
    // second true == false. The flag has been made 0 or 1 by url_settings_validate.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), (settings->new_window == 1) == (i == 0));
    g_signal_connect(b, "toggled", G_CALLBACK(on_window_toggled), &d);
    gtk_table_attach(GTK_TABLE(table), b, guint(i + 1), guint(i + 2), 1, 2, GTK_FILL, GTK_FILL, 0,
                     0);
  }
  gtk_widget_show_all(d.window);
  gtk_main();
  // Sends the window's removal to the X server now, since opening the address may take a while and
  // no main loop runs during it.
  gdk_flush();
  return d.run;
}

// ---- The run ----

void run(char* name, int nparams, PlugInParam* params, int* nreturn_vals,
         PlugInParam** return_vals) {
  // Success is filled in first, so the returns below only have to change it on a failure.
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_SUCCESS;
  *nreturn_vals = 1;
  *return_vals = values;
  // A message at this level ends the process, so an unknown procedure name goes no further.
  if (strcmp(name, kName) != 0)
    g_log(G_LOG_DOMAIN, G_LOG_LEVEL_ERROR, "file %s: line %d (%s): assertion failed: (%s)",
          "netopen", __LINE__, "run", "FALSE");

  UrlSettings settings = url_settings_default();
  // A call without parameters counts as non-interactive and is then refused there for not having
  // three.
  const int run_mode = nparams > 0 ? params[0].data.d_int32 : RUN_NONINTERACTIVE;
  switch (run_mode) {
    case RUN_INTERACTIVE:
      kesp_procedural_db_get_data_checked(kName, &settings, sizeof settings);
      // Stored data is only bytes: this makes sure the address ends within its array before the
      // dialog or the browser uses it.
      url_settings_validate(&settings);
      if (!plug_in_toolkit_start("netopen")) {
        values[0].data.d_status = PDB_EXECUTION_ERROR;
        return;
      }
      // A cancelled dialog still reports success, but opens nothing and stores nothing.
      if (!url_dialog(&settings)) return;
      break;
    case RUN_NONINTERACTIVE:
      // A missing address is refused below, like one the browser would
      // take as an option.
      if (nparams != 3 || params[1].type != PDB_STRING || !params[1].data.d_string) {
        // The type and null tests come before the string is read, so a malformed call ends here
        // with an error status.
        values[0].data.d_status = PDB_EXECUTION_ERROR;
        return;
      }
      url_settings_set_url(&settings, params[1].data.d_string);
      settings.new_window = params[2].data.d_int32;
      break;
    case RUN_WITH_LAST_VALS:
      kesp_procedural_db_get_data_checked(kName, &settings, sizeof settings);
      url_settings_validate(&settings);
      break;
    // Any other mode goes on with the default address and a new window.
    default:
      break;
  }
  if (!open_or_tell(settings.url, settings.new_window))
    values[0].data.d_status = PDB_EXECUTION_ERROR;
  // Stored even when opening failed, so the user finds the typed address again next time. Calls in
  // other modes do not change what is stored.
  if (run_mode == RUN_INTERACTIVE) kesp_procedural_db_set_data(kName, &settings, sizeof settings);
}

PLUG_IN_INFO plug_in_info = {nullptr, nullptr, query, run};

}  // namespace

int main(int argc, char** argv) {
  // Must come before kesp_plug_in_main, which is given only the arguments and not the hooks.
  kesp_set_plug_in_info(&plug_in_info);
  return kesp_plug_in_main(argc, argv);
}
