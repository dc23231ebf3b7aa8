/*
 * Builds query boxes and message boxes that return to the caller at once and finish later from
 * signal handlers. A query box is made by create_query_box, given its input widget by
 * finish_query_box, and ended by one of the handlers, which all finish in query_box_free. The heap
 * record passed to those handlers as their data is the only state of a box, so it has to live
 * exactly as long as its window. The rest drives the shared error console window and routes
 * program messages to either kind of display.
 */
#include "app/interface.h"

#include <string.h>

#include "app/dialog_handler.h"
#include "app/session.h"
#include "base/errors.h"
#include "base/intl.h"
#include "base/kespunit.h"
#include "dialogs/error_console.h"
#include "widgets/kesp_ui.h"
#include "widgets/size_entry.h"


namespace {

// Matches on the record pointer alone, so it finds the handler whatever the signal was called.
// Clearing the object makes a second call do nothing, which query_box_ok relies on: it disconnects
// first, and query_box_free then does so again.
void query_box_disconnect(QueryBox* box) {
  if (!box->object) return;
  g_signal_handlers_disconnect_matched(box->object, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       box);
  box->object = nullptr;
}

// The connection goes first, because the object may outlive the box and would otherwise call a
// handler with a freed record. The caller's data pointer is not freed here.
void query_box_free(QueryBox* box) {
  query_box_disconnect(box);
  gtk_widget_destroy(box->qbox);
  g_free(box);
}

void query_box_cancel(GtkWidget*, gpointer data) { query_box_free(static_cast<QueryBox*>(data)); }

gboolean query_box_delete(GtkWidget*, GdkEvent*, gpointer data) {
  query_box_free(static_cast<QueryBox*>(data));
  // TRUE keeps the toolkit from going on to destroy the window itself, which query_box_free has
  // already done.
  return TRUE;
}

// The connected object's signal; its handler signature varies, the record
// is always the last argument.
void query_box_object_signal(GtkObject*, gpointer data) {
  query_box_free(static_cast<QueryBox*>(data));
}

// Makes everything the query boxes have in common except the input widget. The window is not shown
// yet and OK does nothing until finish_query_box has run.
QueryBox* create_query_box(const char* title, const char* message, GtkObject* object,
                           const char* signal, QueryFunc callback, gpointer data) {
  QueryBox* box = g_new0(QueryBox, 1);
  box->qbox = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(box->qbox), "query_box", "Kesp");
  gtk_window_set_title(GTK_WINDOW(box->qbox), _(title));
  gtk_window_set_position(GTK_WINDOW(box->qbox), GTK_WIN_POS_MOUSE);
  g_signal_connect(box->qbox, "delete_event", G_CALLBACK(query_box_delete), box);

  // The object is remembered only when a signal was really connected, so a box without one skips
  // the disconnecting. No reference is taken on the object.
  if (object && GTK_IS_OBJECT(object) && signal) {
    box->object = object;
    g_signal_connect(object, signal, G_CALLBACK(query_box_object_signal), box);
  }

  // OK has no handler here because the right one depends on the input widget. The button itself is
  // picked up from the array after the build, so that finish_query_box can connect it.
  ActionAreaButton buttons[] = {{N_("OK"), nullptr, box, nullptr},
                                {N_("Cancel"), query_box_cancel, box, nullptr}};
  action_area_build(GTK_DIALOG(box->qbox), buttons, 2, 0);
  box->ok_button = buttons[0].widget;

  box->vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(box->vbox), 2);
  gtk_container_add(GTK_CONTAINER(GTK_DIALOG(box->qbox)->vbox), box->vbox);
  gtk_widget_show(box->vbox);
  GtkWidget* label = gtk_label_new(_(message));
  gtk_box_pack_start(GTK_BOX(box->vbox), label, TRUE, FALSE, 0);
  gtk_widget_show(label);

  box->callback = callback;
  box->data = data;
  return box;
}

// Takes the handler that knows how to read this kind of input. The handler finds the widget
// through box->entry, so the two must fit together: int_ok needs a spin button, for example. The
// window is shown last, when its contents are complete.
GtkWidget* finish_query_box(QueryBox* box, GtkWidget* input, GCallback ok) {
  g_signal_connect(box->ok_button, "clicked", ok, box);
  gtk_box_pack_start(GTK_BOX(box->vbox), input, TRUE, TRUE, 0);
  gtk_widget_grab_focus(input);
  gtk_widget_show(input);
  box->entry = input;
  gtk_widget_show(box->qbox);
  return box->qbox;
}

// OK: the value goes to the callback, then the box closes.
void query_box_ok(QueryBox* box, gpointer value) {
  // Greyed out for the length of the callback, so that OK cannot be clicked again if the callback
  // lets events through.
  gtk_widget_set_sensitive(box->qbox, FALSE);
  // The object's signal during the callback must not free the box under it.
  query_box_disconnect(box);
  // The receiver owns the value from here on; without a callback there is no receiver, so it is
  // freed on the spot.
  if (box->callback) box->callback(box->ok_button, box->data, value);
  else g_free(value);
  query_box_free(box);
}

void string_ok(GtkWidget*, gpointer data) {
  auto* box = static_cast<QueryBox*>(data);
  query_box_ok(box, g_strdup(gtk_entry_get_text(GTK_ENTRY(box->entry))));
}

void int_ok(GtkWidget*, gpointer data) {
  auto* box = static_cast<QueryBox*>(data);
  gint32* v = g_new(gint32, 1);
  *v = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(box->entry));
  query_box_ok(box, v);
}

void float_ok(GtkWidget*, gpointer data) {
  auto* box = static_cast<QueryBox*>(data);
  double* v = g_new(double, 1);
  *v = gtk_spin_button_get_value(GTK_SPIN_BUTTON(box->entry));
  query_box_ok(box, v);
}


// Reads the reference value of field 0, the only field query_size_box creates.
void size_ok(GtkWidget*, gpointer data) {
  auto* box = static_cast<QueryBox*>(data);
  auto* se = KESP_SIZE_ENTRY(box->entry);
  double* v = g_new(double, 1);
  *v = kesp_size_entry_get_refval(se, 0);
  // The unit must be attached before query_box_ok, since the callback gets this button as its
  // widget and the button is destroyed with the box right afterwards. A callback that wants the
  // unit has to read it before returning.
  g_object_set_data(G_OBJECT(box->ok_button), "size_query_unit",
                    GINT_TO_POINTER(kesp_size_entry_get_unit(se)));
  query_box_ok(box, v);
}

GtkWidget* spin_button(double initial, double lower, double upper, int digits) {
  GtkObject* adj = gtk_adjustment_new(initial, lower, upper, 1, 10, 0);
  // A negative digit count would turn into a huge unsigned number, so -1 is taken as 0.
  GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(adj), 1.0, guint(digits < 0 ? 0 : digits));
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), initial);
  return spin;
}

// Lives from message_box until message_box_ok, which frees it whether the box was ended by the
// button or by closing the window.
struct MessageBoxRecord {
  GtkWidget* dialog;
  MessageBoxFunc callback;
  gpointer data;
};

void message_box_ok(GtkWidget* w, gpointer data) {
  auto* record = static_cast<MessageBoxRecord*>(data);
  // The callback runs while the dialog still exists. Its widget is the OK button after a click,
  // but the dialog itself when the window was closed.
  if (record->callback) record->callback(w, record->data);
  gtk_widget_destroy(record->dialog);
  g_free(record);
}

gboolean message_box_delete(GtkWidget* w, GdkEvent*, gpointer data) {
  message_box_ok(w, data);
  return TRUE;
}

// Fits message_box to the one-argument form of a sink; such messages have no callback.
void message_box_sink(const char* message) { message_box(message, nullptr, nullptr); }

}  // namespace

namespace {

// The flag concerns the initial text only; title and message are translated in create_query_box in
// either case.
GtkWidget* string_box(const char* title, const char* message, const char* initial,
                      bool translate, GtkObject* object, const char* signal, QueryFunc callback,
                      gpointer data) {
  QueryBox* box = create_query_box(title, message, object, signal, callback, data);
  GtkWidget* entry = gtk_entry_new();
  // An empty text is never looked up: the catalogue would give its header.
  if (initial && initial[0]) gtk_entry_set_text(GTK_ENTRY(entry), translate ? _(initial) : initial);
  return finish_query_box(box, entry, G_CALLBACK(string_ok));
}

}  // namespace

GtkWidget* query_string_box(const char* title, const char* message, const char* initial,
                            GtkObject* object, const char* signal, QueryFunc callback,
                            gpointer data) {
  return string_box(title, message, initial, true, object, signal, callback, data);
}

GtkWidget* query_name_box(const char* title, const char* message, const char* name,
                          GtkObject* object, const char* signal, QueryFunc callback,
                          gpointer data) {
  return string_box(title, message, name, false, object, signal, callback, data);
}

GtkWidget* query_int_box(const char* title, const char* message, int initial, int lower, int upper,
                         GtkObject* object, const char* signal, QueryFunc callback, gpointer data) {
  QueryBox* box = create_query_box(title, message, object, signal, callback, data);
  return finish_query_box(box, spin_button(initial, lower, upper, 0), G_CALLBACK(int_ok));
}

GtkWidget* query_float_box(const char* title, const char* message, double initial, double lower,
                           double upper, int digits, GtkObject* object, const char* signal,
                           QueryFunc callback, gpointer data) {
  QueryBox* box = create_query_box(title, message, object, signal, callback, data);
  return finish_query_box(box, spin_button(initial, lower, upper, digits), G_CALLBACK(float_ok));
}

GtkWidget* query_size_box(const char* title, const char* message, double initial, double lower,
                          double upper, int digits, int unit, double resolution,
                          gboolean dot_for_dot, GtkObject* object, const char* signal,
                          QueryFunc callback, gpointer data) {
  QueryBox* box = create_query_box(title, message, object, signal, callback, data);
  GtkWidget* entry = kesp_size_entry_new(1, unit, "%p", TRUE, FALSE, FALSE, 100,
                                         KESP_SIZE_ENTRY_UPDATE_SIZE);
  auto* se = KESP_SIZE_ENTRY(entry);
  // Overrides the unit given to the constructor. The value goes in last, once unit, resolution,
  // digits and bounds are set.
  if (dot_for_dot) kesp_size_entry_set_unit(se, 0);
  kesp_size_entry_set_resolution(se, 0, resolution, FALSE);
  kesp_size_entry_set_refval_digits(se, 0, digits);
  kesp_size_entry_set_refval_boundaries(se, 0, lower, upper);
  kesp_size_entry_set_refval(se, 0, initial);
  GtkWidget* dialog = finish_query_box(box, entry, G_CALLBACK(size_ok));
  // finish_query_box has focused the size entry as a whole; its own focus call comes afterwards
  // and so decides.
  kesp_size_entry_grab_focus(se);
  return dialog;
}

// For "a\n\nb\n" the list is "a", "", "b": the empty middle line is kept, and nothing follows the
// final line feed. An empty message gives an empty list (nullptr). The message must not be
// nullptr; the caller frees both list and strings.
GList* message_box_split_lines(const char* message) {
  GList* lines = nullptr;
  const char* start = message;
  const char* nl;
  while ((nl = strchr(start, '\n'))) {
    lines = g_list_append(lines, g_strndup(start, gsize(nl - start)));
    start = nl + 1;
  }
  if (*start) lines = g_list_append(lines, g_strdup(start));
  return lines;
}

// Returns while the box is still open. The text is copied into the labels, so the caller may free
// the message straight away.
void message_box(const char* message, MessageBoxFunc callback, gpointer data) {
  if (!message) return;
  auto* record = g_new0(MessageBoxRecord, 1);
  record->callback = callback;
  record->data = data;
  record->dialog = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(record->dialog), "kesp_message", "Kesp");
  gtk_window_set_title(GTK_WINDOW(record->dialog), _("KESP Message"));
  gtk_window_set_position(GTK_WINDOW(record->dialog), GTK_WIN_POS_MOUSE);
  g_signal_connect(record->dialog, "delete_event", G_CALLBACK(message_box_delete), record);

  GtkWidget* ok = gtk_button_new_with_label(_("OK"));
  GTK_WIDGET_SET_FLAGS(ok, GTK_CAN_DEFAULT);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(record->dialog)->action_area), ok, TRUE, TRUE, 0);
  gtk_widget_grab_default(ok);
  g_signal_connect(ok, "clicked", G_CALLBACK(message_box_ok), record);
  gtk_widget_show(ok);

  GtkWidget* outer = gtk_vbox_new(FALSE, 0);
  gtk_container_set_border_width(GTK_CONTAINER(outer), 2);
  gtk_container_add(GTK_CONTAINER(GTK_DIALOG(record->dialog)->vbox), outer);
  GtkWidget* inner = gtk_vbox_new(FALSE, 1);
  gtk_box_pack_start(GTK_BOX(outer), inner, TRUE, FALSE, 0);
  GList* lines = message_box_split_lines(message);
  for (GList* l = lines; l; l = l->next) {
    // Messages may carry file names in any encoding; labels take UTF-8 only.
    char* text = g_utf8_make_valid(static_cast<const char*>(l->data), -1);
    GtkWidget* label = gtk_label_new(text);
    g_free(text);
    gtk_box_pack_start(GTK_BOX(inner), label, TRUE, FALSE, 0);
    gtk_widget_show(label);
  }
  g_list_free_full(lines, g_free);
  gtk_widget_show(inner);
  gtk_widget_show(outer);
  gtk_widget_show(record->dialog);
}

// The window is created on the first call only; later calls show it when hidden and raise it when
// visible. An empty message is treated like nullptr and touches just the window.
void error_console_add(const char* message) {
  if (!error_console) {
    error_console_create_window();
    session_set_window_geometry(error_console, &error_console_session_info, TRUE);
    dialog_register(error_console);
  } else if (!GTK_WIDGET_VISIBLE(error_console))
    gtk_widget_show(error_console);
  else if (error_console->window)
    gdk_window_raise(error_console->window);
  if (message && *message) error_console_append(message);
}

void error_console_free() {
  // Only the geometry is read and the window stays as it is. If the console was never opened, the
  // stored record is left alone.
  if (error_console) session_get_window_geometry(error_console, &error_console_session_info);
}

void message_box_install_sink() {
  kesp_message_set_box_sink(message_box_sink);
  kesp_message_set_console_sink(error_console_add);
}
