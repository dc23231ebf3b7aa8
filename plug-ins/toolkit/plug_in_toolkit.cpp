/*
 * Starts GTK for a plug-in and builds two pieces for its windows. plug_in_toolkit_start must
 * succeed before the other two functions run, since they create widgets; the button joins its
 * dialog at once, while the caller places and shows the help area.
 */
#include "plug-ins/toolkit/plug_in_toolkit.h"

#include <locale.h>

#include "libs/kesp116/kesp116.h"

gboolean plug_in_toolkit_start(const char* program) {
  // The argument array is static because GTK receives its address and may edit it; a second start
  // frees the previous string first.
  static char* argv_store[2] = {nullptr, nullptr};
  g_free(argv_store[0]);
  argv_store[0] = g_strdup(program);
  int argc = 1;
  char** argv = argv_store;
  if (!gtk_init_check(&argc, &argv)) return FALSE;
  // gtk_init_check sets the locale from the environment, so this has to come after it; earlier it
  // would be overwritten.
  setlocale(LC_NUMERIC, "C");
  if (gchar* rc = kesp_gtkrc_read()) {
    gtk_rc_parse_string(rc);
    g_free(rc);
  }
  return TRUE;
}

GtkWidget* plug_in_action_button(GtkWidget* dialog, const char* text, GCallback callback,
                                 gpointer data) {
  GtkWidget* button = gtk_button_new_with_label(text);
  GTK_WIDGET_SET_FLAGS(button, GTK_CAN_DEFAULT);
  g_signal_connect(button, "clicked", callback, data);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->action_area), button, TRUE, TRUE, 0);
  gtk_widget_show(button);
  return button;
}

GtkWidget* plug_in_help_area(const char* text) {
  const GtkAttachOptions fill = GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL);
  GtkWidget* table = gtk_table_new(2, 2, FALSE);
  gtk_table_set_row_spacings(GTK_TABLE(table), 2);
  gtk_table_set_col_spacings(GTK_TABLE(table), 2);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
  gtk_widget_set_size_request(view, -1, 60);
  GtkAdjustment* vadj = GTK_ADJUSTMENT(gtk_adjustment_new(0, 0, 1, 1, 1, 1));
  // The view and the scroll bar share vadj, which is what makes the bar move the text.
  gtk_widget_set_scroll_adjustments(view, nullptr, vadj);
  gtk_table_attach(GTK_TABLE(table), view, 0, 1, 0, 1, fill, fill, 0, 0);
  gtk_table_attach(GTK_TABLE(table), gtk_vscrollbar_new(vadj), 1, 2, 0, 1, GTK_FILL, fill, 0, 0);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text ? text : "", -1);
  return table;
}
