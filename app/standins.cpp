// STAND-INS: see app/standins.h. Every function is replaced by the real one
// of its subsystem.
#include "app/standins.h"

#include <gtk/gtk.h>

#include "app/app_procs.h"
#include "base/intl.h"

namespace kesp_standin {

void display_colours_setup() {}

// Converts pixels per millimetre to dots per inch: 1920 pixels over 508 mm give 1920 * 25.4 / 508
// = 96. Each axis falls back to 72 by itself when its size in millimetres is not positive, which
// also avoids dividing by zero; without a screen both are 72.
void qdisplay_screen_resolution(double* xres, double* yres) {
  GdkScreen* screen = gdk_screen_get_default();
  double x = 72.0, y = 72.0;
  if (screen) {
    int wmm = gdk_screen_get_width_mm(screen), hmm = gdk_screen_get_height_mm(screen);
    if (wmm > 0) x = gdk_screen_get_width(screen) * 25.4 / wmm;
    if (hmm > 0) y = gdk_screen_get_height(screen) * 25.4 / hmm;
  }
  *xres = x;
  *yres = y;
}

gboolean qdisplays_dirty() { return FALSE; }
void qdisplays_delete() {}
void rgb_buffer_init() {}
void rgb_buffer_exit() {}
void render_setup(int, int) {}
void render_free() {}

void file_ops_pre_init() {}
void tvd_init() {}
void file_ops_post_init() {}
// Opens nothing: it reports the first name in a message and ignores the second.
void file_open(const char* filename, const char*) {
  g_message(_("Opening \"%s\" failed: no file handlers yet."), filename);
}

void brushes_init(gboolean) {}
void patterns_init(gboolean) {}
void palettes_init(gboolean) {}
void gradients_init(gboolean) {}
void brushes_get_active() {}
void patterns_get_active() {}
void brushes_free() {}
void patterns_free() {}
void palettes_free() {}
void gradients_free() {}
void gradient_dialog_save_session() {}
void brush_dialog_free() {}
void pattern_dialog_free() {}
void palette_dialogs_free() {}

void color_transfer_init() {}
void hue_saturation_free() {}
void curves_free() {}
void levels_free() {}
void color_select_register_builtin() {}
void tool_options_dialog_new() {}
void tool_options_dialog_free() {}
void tools_select(int) {}

void module_db_init() {}
void module_db_free() {}
void context_manager_init() {}
void context_manager_free() {}
void session_init() {}
void session_restore() {}
void session_save() {}
void menus_quit() {}
void menus_set_sensitive_translated(const char*, gboolean) {}
void menus_last_opened_add(const char*) {}

namespace {
GtkWidget* toolbox = nullptr;

gboolean toolbox_delete(GtkWidget*, GdkEvent*, gpointer) {
  // Closing the window is a request to quit. TRUE keeps GTK from destroying the window itself, so
  // it stays until the exit path or toolbox_free destroys it.
  app_exit(FALSE);
  return TRUE;
}
void toolbox_destroy(GtkWidget*, gpointer) {
  // Cleared before the exit is finished, so that a toolbox_free reached from there returns at once
  // instead of destroying the window a second time.
  toolbox = nullptr;
  app_exit_finish();
}
}  // namespace

void toolbox_create() {
  toolbox = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_wmclass(GTK_WINDOW(toolbox), "toolbox", "Kesp");
  gtk_window_set_title(GTK_WINDOW(toolbox), _("The KESP"));
  gtk_widget_set_size_request(toolbox, 200, 100);
  g_signal_connect(toolbox, "delete_event", G_CALLBACK(toolbox_delete), nullptr);
  g_signal_connect(toolbox, "destroy", G_CALLBACK(toolbox_destroy), nullptr);
  gtk_widget_show(toolbox);
}

void toolbox_free() {
  if (!toolbox) return;
  GtkWidget* w = toolbox;
  toolbox = nullptr;
  // Without this, destroying the window would run toolbox_destroy and so call app_exit_finish from
  // inside the clean-up. The match needs both the function and the null data given when
  // connecting.
  g_signal_handlers_disconnect_by_func(w, (gpointer)toolbox_destroy, nullptr);
  gtk_widget_destroy(w);
}

// The four geometry outputs are not written, so a caller must test the result before using them.
FILE* document_index_read_geometry(int*, int*, int*, int*) { return nullptr; }
char* document_index_read_entry(FILE*) { return nullptr; }
void document_index_exit() {}

void devices_init() {}
void devices_restore() {}
void device_status_free() {}
void lc_dialog_free() {}
void error_console_save_geometry() {}

// Both pointers stay valid after the user closes the console, because closing only hides it.
GtkWidget* error_console = nullptr;
GtkWidget* error_console_text = nullptr;

namespace {
gboolean error_console_hide(GtkWidget* w, GdkEvent*, gpointer) {
  // Hiding keeps the collected text, and TRUE prevents the default destruction.
  gtk_widget_hide(w);
  return TRUE;
}
}  // namespace

void error_console_create() {
  error_console = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_wmclass(GTK_WINDOW(error_console), "error_console", "Kesp");
  gtk_window_set_title(GTK_WINDOW(error_console), _("KESP Error Console"));
  gtk_window_set_default_size(GTK_WINDOW(error_console), 400, 200);
  g_signal_connect(error_console, "delete_event", G_CALLBACK(error_console_hide), nullptr);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(error_console), scrolled);
  error_console_text = gtk_text_view_new();
  // Blocks typing by the user only; the program can still insert text through the buffer.
  gtk_text_view_set_editable(GTK_TEXT_VIEW(error_console_text), FALSE);
  gtk_container_add(GTK_CONTAINER(scrolled), error_console_text);
  gtk_widget_show_all(error_console);
}
void tips_dialog_show() {}

}  // namespace kesp_standin
