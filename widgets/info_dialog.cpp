/*
 * Builds a dialog around a two-column table with a title and a widget in each row. The add
 * functions make a widget, fill it from the owner's variable, connect the owner's callback and let
 * add_field place and record it. info_dialog_update later walks these records and copies the
 * variables into the widgets again. Values travel only in that direction, so an owner who wants
 * edits back must store them in the callback. The variables stay the owner's and must live as long
 * as updates can happen.
 */
#include "widgets/info_dialog.h"

#include <string.h>

#include "widgets/size_entry.h"
#include "widgets/widgets_ports.h"

// The check messages of the dialog name their module, not the source file.
#define INFO_RETURN_IF_FAIL(expr)                                                     \
  do {                                                                                \
    if (!(expr)) {                                                                    \
      g_log(G_LOG_DOMAIN, G_LOG_LEVEL_CRITICAL,                                       \
            "file %s: line %d (%s): assertion `%s' failed.", "info_dialog", __LINE__, \
            __func__, #expr);                                                         \
      return;                                                                         \
    }                                                                                 \
  } while (0)

#define INFO_RETURN_VAL_IF_FAIL(expr, val)                                            \
  do {                                                                                \
    if (!(expr)) {                                                                    \
      g_log(G_LOG_DOMAIN, G_LOG_LEVEL_CRITICAL,                                       \
            "file %s: line %d (%s): assertion `%s' failed.", "info_dialog", __LINE__, \
            __func__, #expr);                                                         \
      return (val);                                                                   \
    }                                                                                 \
  } while (0)

namespace {

// TRUE keeps the toolkit from destroying the shell when the user closes the window. It is only
// hidden, so info_dialog_popup can show it again.
gboolean delete_callback(GtkWidget*, GdkEvent*, gpointer data) {
  info_dialog_popdown(static_cast<InfoDialog*>(data));
  return TRUE;
}

// widget is what goes into the table, obj what info_dialog_update writes to. They differ where an
// adjustment holds the value or an alignment wraps the widget; a null obj means the widget itself.
void add_field(InfoDialog* idialog, const char* title, GtkWidget* widget, GtkObject* obj,
               int type, gpointer value_ptr, GCallback callback, gpointer data) {
  const guint row = guint(idialog->nfields);
  GtkTable* table = GTK_TABLE(idialog->info_table);
  // The table starts with one row, so the first field fits and the second makes it grow to two.
  if (table->nrows < row + 1) gtk_table_resize(table, row + 1, 2);

  GtkWidget* label = gtk_label_new(title);
  gtk_misc_set_alignment(GTK_MISC(label), 1.0, 0.5);
  const GtkAttachOptions shrink_fill = GtkAttachOptions(GTK_SHRINK | GTK_FILL);
  gtk_table_attach(table, label, 0, 1, row, row + 1, shrink_fill, shrink_fill, 0, 0);
  gtk_table_attach_defaults(table, widget, 1, 2, row, row + 1);
  gtk_widget_show(widget);
  gtk_widget_show(label);
  gtk_table_set_col_spacing(table, 0, 6);
  gtk_table_set_row_spacings(table, 2);

  InfoField* field = g_new0(InfoField, 1);
  field->field_type = type;
  field->obj = obj ? obj : GTK_OBJECT(widget);
  field->value_ptr = value_ptr;
  field->callback = callback;
  field->client_data = data;
  idialog->field_list = g_slist_prepend(idialog->field_list, field);
  idialog->nfields++;
}

// A null pointer starts the adjustment at 0. The new object is floating, and the scale or spin
// button made from it takes it over.
GtkObject* new_adjustment(double* value_ptr, float lower, float upper, float step_increment,
                          float page_increment, float page_size) {
  const float value = value_ptr ? float(*value_ptr) : 0.0f;
  return gtk_adjustment_new(value, lower, upper, step_increment, page_increment, page_size);
}

// The horizontal scale of 0 keeps the child at its requested width instead of stretching it over
// the cell.
GtkWidget* left_aligned(GtkWidget* child) {
  GtkWidget* alignment = gtk_alignment_new(0.0, 0.5, 0.0, 1.0);
  gtk_container_add(GTK_CONTAINER(alignment), child);
  gtk_widget_show(child);
  return alignment;
}

// Setting an entry's text emits "changed" and moves the cursor, so equal text is left alone;
// otherwise a refresh could call the owner's callback without cause.
void set_text_if_changed(InfoField* field) {
  const char* text = static_cast<const char*>(field->value_ptr);
  if (field->field_type == INFO_LABEL) {
    GtkLabel* label = GTK_LABEL(field->obj);
    if (strcmp(gtk_label_get_text(label), text) != 0) gtk_label_set_text(label, text);
  } else {
    GtkEntry* entry = GTK_ENTRY(field->obj);
    if (strcmp(gtk_entry_get_text(entry), text) != 0) gtk_entry_set_text(entry, text);
  }
}

// The array must hold one double per field of the size entry. With three fields, 0 and 1 are set
// while handlers with the owner's data are blocked, and 2 after they are released.
void update_size_entry(InfoField* field) {
  KespSizeEntry* gse = KESP_SIZE_ENTRY(field->obj);
  const double* values = static_cast<const double*>(field->value_ptr);
  const int n = gse->number_of_fields;
  if (n <= 0) return;
  // The owner hears of the refresh once, through the last field.
  g_signal_handlers_block_matched(gse, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                  field->client_data);
  for (int i = 0; i < n - 1; i++) kesp_size_entry_set_refval(gse, i, values[i]);
  g_signal_handlers_unblock_matched(gse, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                    field->client_data);
  kesp_size_entry_set_refval(gse, n - 1, values[n - 1]);
}

}  // namespace

// The zeroed record is a dialog without fields, whose next row is 0. The shell is not shown here;
// that is left to info_dialog_popup.
InfoDialog* info_dialog_new(const char* title) {
  InfoDialog* idialog = g_new0(InfoDialog, 1);

  GtkWidget* shell = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(shell), "info_dialog", "Kesp");
  gtk_window_set_title(GTK_WINDOW(shell), title);
  widgets_ports().places.restore(shell, WINDOW_PLACE_INFO_DIALOG);
  g_signal_connect(shell, "delete_event", G_CALLBACK(delete_callback), idialog);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 4);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(shell)->vbox), vbox, TRUE, TRUE, 0);
  GtkWidget* table = gtk_table_new(1, 2, FALSE);
  gtk_box_pack_start(GTK_BOX(vbox), table, TRUE, TRUE, 0);
  gtk_widget_show(table);
  gtk_widget_show(vbox);

  idialog->shell = shell;
  idialog->vbox = vbox;
  idialog->info_table = table;
  return idialog;
}

// Frees the field records but not the variables or callback data they point to. The idialog
// pointer must not be used afterwards.
void info_dialog_free(InfoDialog* idialog) {
  INFO_RETURN_IF_FAIL(idialog != NULL);
  for (GSList* l = idialog->field_list; l; l = l->next) g_free(l->data);
  g_slist_free(idialog->field_list);
  // Must come before the destroy call, since it is given the shell itself.
  widgets_ports().places.record(idialog->shell, WINDOW_PLACE_INFO_DIALOG, 0, 0);
  gtk_widget_destroy(idialog->shell);
  g_free(idialog);
}

// A null dialog is quietly ignored here, in info_dialog_popdown and in info_dialog_update, while
// info_dialog_free and the add functions log a critical message.
void info_dialog_popup(InfoDialog* idialog) {
  if (!idialog) return;
  if (!GTK_WIDGET_VISIBLE(idialog->shell)) gtk_widget_show(idialog->shell);
}

void info_dialog_popdown(InfoDialog* idialog) {
  if (!idialog) return;
  if (GTK_WIDGET_VISIBLE(idialog->shell)) gtk_widget_hide(idialog->shell);
}

void info_dialog_update(InfoDialog* idialog) {
  if (!idialog) return;
  // A changed value can call the owner's callback in the middle of this loop, while fields further
  // along still show old values. Such a callback must not free the dialog, whose list is still
  // being walked.
  for (GSList* l = idialog->field_list; l; l = l->next) {
    InfoField* field = static_cast<InfoField*>(l->data);
    if (!field->value_ptr) continue;
    switch (field->field_type) {
      case INFO_LABEL:
      case INFO_ENTRY:
        set_text_if_changed(field);
        break;
      case INFO_SCALE:
      case INFO_SPINBUTTON:
        // The adjustment limits the value to its range and emits "value_changed" only if it
        // differs from the present one.
        gtk_adjustment_set_value(GTK_ADJUSTMENT(field->obj),
                                 *static_cast<double*>(field->value_ptr));
        break;
      case INFO_SIZEENTRY:
        update_size_entry(field);
        break;
      default:
        g_warning("Unknown info_dialog field type.");
        break;
    }
  }
}

// text_ptr is kept for later: the owner rewrites the text in that buffer and calls
// info_dialog_update to show it.
GtkWidget* info_dialog_add_label(InfoDialog* idialog, const char* title, char* text_ptr) {
  INFO_RETURN_VAL_IF_FAIL(idialog != NULL, nullptr);
  GtkWidget* label = gtk_label_new(text_ptr);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  add_field(idialog, title, label, nullptr, INFO_LABEL, text_ptr, nullptr, nullptr);
  return label;
}

GtkWidget* info_dialog_add_entry(InfoDialog* idialog, const char* title, char* text_ptr,
                                 GCallback callback, gpointer data) {
  INFO_RETURN_VAL_IF_FAIL(idialog != NULL, nullptr);
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_size_request(entry, 50, -1);
  gtk_entry_set_text(GTK_ENTRY(entry), text_ptr ? text_ptr : "");
  // Connected after the first text is set, so that filling the entry does not reach the callback.
  if (callback) g_signal_connect(entry, "changed", callback, data);
  add_field(idialog, title, entry, nullptr, INFO_ENTRY, text_ptr, callback, data);
  return entry;
}

// The callback is connected to the adjustment, not the scale, so the adjustment is its first
// argument. It is also the object recorded for updates.
GtkWidget* info_dialog_add_scale(InfoDialog* idialog, const char* title, double* value_ptr,
                                 float lower, float upper, float step_increment,
                                 float page_increment, float page_size, int digits,
                                 GCallback callback, gpointer data) {
  INFO_RETURN_VAL_IF_FAIL(idialog != NULL, nullptr);
  GtkObject* adjustment =
      new_adjustment(value_ptr, lower, upper, step_increment, page_increment, page_size);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(adjustment));
  if (digits >= 0)
    gtk_scale_set_digits(GTK_SCALE(scale), MAX(digits, 6));
  else
    gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
  if (callback) g_signal_connect(adjustment, "value_changed", callback, data);
  add_field(idialog, title, scale, adjustment, INFO_SCALE, value_ptr, callback, data);
  return scale;
}

GtkWidget* info_dialog_add_spinbutton(InfoDialog* idialog, const char* title, double* value_ptr,
                                      float lower, float upper, float step_increment,
                                      float page_increment, float page_size, float climb_rate,
                                      int digits, GCallback callback, gpointer data) {
  INFO_RETURN_VAL_IF_FAIL(idialog != NULL, nullptr);
  GtkObject* adjustment =
      new_adjustment(value_ptr, lower, upper, step_increment, page_increment, page_size);
  // digits is limited before the cast: -1 becomes 0, where an unsigned conversion would give a
  // huge number, and 9 becomes 6.
  GtkWidget* spin =
      gtk_spin_button_new(GTK_ADJUSTMENT(adjustment), climb_rate, guint(CLAMP(digits, 0, 6)));
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
  // The toolkit draws a spin button's shadow as its entry frame.
  gtk_entry_set_has_frame(GTK_ENTRY(spin), FALSE);
  gtk_widget_set_size_request(spin, 75, -1);
  if (callback) g_signal_connect(adjustment, "value_changed", callback, data);
  add_field(idialog, title, left_aligned(spin), adjustment, INFO_SPINBUTTON, value_ptr, callback,
            data);
  return spin;
}

GtkWidget* info_dialog_add_sizeentry(InfoDialog* idialog, const char* title, double* value_ptr,
                                     int nfields, int unit, const char* unit_format,
                                     gboolean menu_show_pixels, gboolean menu_show_percent,
                                     gboolean show_refval, int update_policy,
                                     GCallback callback, gpointer data) {
  INFO_RETURN_VAL_IF_FAIL(idialog != NULL, nullptr);
  GtkWidget* widget = kesp_size_entry_new(nfields, unit, unit_format, menu_show_pixels,
                                          menu_show_percent, show_refval, 75, update_policy);
  // Without a size entry no table row is used, as add_field has not run yet.
  if (!widget) return nullptr;
  KespSizeEntry* gse = KESP_SIZE_ENTRY(widget);
  // value_ptr points to nfields doubles, read here and again at each update. With null, the fields
  // stay as created and updates skip them.
  if (value_ptr)
    for (int i = 0; i < nfields; i++) kesp_size_entry_set_refval(gse, i, value_ptr[i]);
  if (callback) g_signal_connect(gse, "value_changed", callback, data);
  add_field(idialog, title, left_aligned(widget), GTK_OBJECT(gse), INFO_SIZEENTRY, value_ptr,
            callback, data);
  return widget;
}
