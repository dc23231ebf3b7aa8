/*
 * Runs the named cut, copy and paste commands. Cut and copy only open a query box; the work
 * happens in its callback, which stores the resulting tiles as a named buffer. Paste opens a
 * dialog listing the buffers, and several may be open at once: they are tracked in open_dialogs,
 * and while there are any, a listener refills their lists after a deletion. Boxes and dialogs hold
 * a display's ID rather than its pointer and look it up again when answered, since the display may
 * have closed meanwhile.
 */
#include "model/ui/named_buffers_ui.h"

#include "base/check.h"
#include "base/intl.h"
#include "model/global_edit.h"
#include "model/kesp_image.h"
#include "model/model_ports.h"
#include "model/named_buffers.h"
#include "widgets/kesp_ui.h"
#include "widgets/widgets_ports.h"

static GSList* open_dialogs = nullptr;  // PasteNamedDialog*

static void rebuild_list(PasteNamedDialog* pn);

static void rebuild_all() {
  for (GSList* l = open_dialogs; l; l = l->next) rebuild_list(static_cast<PasteNamedDialog*>(l->data));
}

// ---- Cut Named and Copy Named ----

static void named_cut_or_copy_callback(gpointer data, gpointer value, gboolean cut) {
  // The callback owns the entered string, so it is freed at the end even when the display is gone.
  char* name = static_cast<char*>(value);
  QDisplay* gdisp = model_ports().display.get_by_ID(GPOINTER_TO_INT(data));
  if (gdisp && kesp_display_image(gdisp)) {
    KespImage* image = kesp_display_image(gdisp);
    KespDrawable* drawable = kesp_image_active_drawable(image);
    TileManager* tiles = cut ? edit_cut(image, drawable) : edit_copy(image, drawable);
    // The buffer takes its own copies of the tiles and the name. Null tiles mean there was nothing
    // to store.
    if (tiles) named_buffer_new(tiles, name);
    // Only the cut changes the image, so only it flushes.
    if (cut) image_set_flush();
  }
  g_free(name);
}

static void cut_named_callback(GtkWidget*, gpointer data, gpointer value) {
  named_cut_or_copy_callback(data, value, TRUE);
}

static void copy_named_callback(GtkWidget*, gpointer data, gpointer value) {
  named_cut_or_copy_callback(data, value, FALSE);
}

void named_edit_cut(QDisplay* gdisp) {
  kesp_return_if_fail(gdisp != NULL && kesp_display_image(gdisp) != NULL);
  model_ports().tools.halt_tool(gdisp);
  // The box is tied to the image's "destroy" signal, so it closes when the image goes away.
  widgets_ports().query.string_box(N_("Cut Named"), N_("Enter a name for this buffer"), nullptr,
                   GTK_OBJECT(kesp_display_image(gdisp)), "destroy", cut_named_callback,
                   GINT_TO_POINTER(kesp_display_ID(gdisp)));
}

void named_edit_copy(QDisplay* gdisp) {
  kesp_return_if_fail(gdisp != NULL && kesp_display_image(gdisp) != NULL);
  widgets_ports().query.string_box(N_("Copy Named"), N_("Enter a name for this buffer"), nullptr,
                   GTK_OBJECT(kesp_display_image(gdisp)), "destroy", copy_named_callback,
                   GINT_TO_POINTER(kesp_display_ID(gdisp)));
}

void named_edit_paste(QDisplay* gdisp) {
  kesp_return_if_fail(gdisp != NULL);
  paste_named_buffer_dialog(gdisp);
  // This runs as soon as the dialog is open, before anything is pasted; paste_callback flushes
  // again for the paste itself.
  image_set_flush();
}

// ---- The "Paste Named Buffer" dialog ----

static void rebuild_list(PasteNamedDialog* pn) {
  // From 0 to -1 covers the whole list, so each rebuild starts empty.
  gtk_list_clear_items(GTK_LIST(pn->list), 0, -1);
  GList* items = nullptr;
  for (GSList* l = named_buffers_list(); l; l = l->next) {
    NamedBuffer* nb = static_cast<NamedBuffer*>(l->data);
    GtkWidget* item = gtk_list_item_new_with_label(nb->name);
    // The item only borrows the buffer, and after a deletion the pointer is stale until the list
    // is rebuilt.
    gtk_object_set_user_data(GTK_OBJECT(item), nb);
    gtk_widget_show(item);
    // Appending keeps the rows in the order of the buffers, oldest first.
    items = g_list_append(items, item);
  }
  if (items) gtk_list_append_items(GTK_LIST(pn->list), items);  // the list owns the GList
}

// Gives null when nothing is selected. The pointer from the item is only compared with the list
// before it is returned, never read, so a stale one does no harm.
static NamedBuffer* selected_buffer(PasteNamedDialog* pn) {
  GList* sel = GTK_LIST(pn->list)->selection;
  if (!sel) return nullptr;
  NamedBuffer* nb = static_cast<NamedBuffer*>(gtk_object_get_user_data(GTK_OBJECT(sel->data)));
  // Only a buffer still in the list may be used.
  return g_slist_find(named_buffers_list(), nb) ? nb : nullptr;
}

static void dialog_destroyed(GtkWidget*, gpointer data) {
  PasteNamedDialog* pn = static_cast<PasteNamedDialog*>(data);
  // Must come before the free, or rebuild_all would reach a freed dialog. Once the last dialog is
  // gone the listener goes too.
  open_dialogs = g_slist_remove(open_dialogs, pn);
  if (!open_dialogs) named_buffers_set_listener(nullptr);
  g_free(pn);
}

static void paste_callback(GtkWidget*, gpointer data) {
  PasteNamedDialog* pn = static_cast<PasteNamedDialog*>(data);
  // Everything needed from pn is read before the shell is destroyed, because dialog_destroyed
  // frees pn.
  NamedBuffer* nb = selected_buffer(pn);
  QDisplay* gdisp = model_ports().display.get_by_ID(pn->gdisp_ID);
  if (nb && gdisp && kesp_display_image(gdisp))
    edit_paste(kesp_display_image(gdisp), kesp_image_active_drawable(kesp_display_image(gdisp)), nb->buf, pn->paste_into);
  // The dialog closes even if nothing was selected or the display no longer exists.
  gtk_widget_destroy(pn->shell);
  image_set_flush();
}

static void delete_callback(GtkWidget*, gpointer data) {
  PasteNamedDialog* pn = static_cast<PasteNamedDialog*>(data);
  NamedBuffer* nb = selected_buffer(pn);
  if (!nb) return;
  named_buffer_delete(nb);  // the listener rebuilds every open list
}

static void cancel_callback(GtkWidget*, gpointer data) {
  gtk_widget_destroy(static_cast<PasteNamedDialog*>(data)->shell);
}

static void replace_toggled(GtkWidget* w, gpointer data) {
  PasteNamedDialog* pn = static_cast<PasteNamedDialog*>(data);
  // The button asks to replace, the field means the opposite: ticked gives FALSE, unticked gives
  // TRUE, which agrees with the initial value for the unticked button.
  pn->paste_into = !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}

PasteNamedDialog* paste_named_buffer_dialog(QDisplay* gdisp) {
  kesp_return_val_if_fail(gdisp != NULL, nullptr);
  PasteNamedDialog* pn = g_new0(PasteNamedDialog, 1);
  pn->paste_into = TRUE;
  pn->gdisp_ID = kesp_display_ID(gdisp);

  pn->shell = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(pn->shell), "paste_named_buffer", "Kesp");
  gtk_window_set_title(GTK_WINDOW(pn->shell), _("Paste Named Buffer"));
  gtk_window_set_position(GTK_WINDOW(pn->shell), GTK_WIN_POS_MOUSE);
  // From here on the shell's destruction frees pn, so no other code may free it.
  g_signal_connect(pn->shell, "destroy", G_CALLBACK(dialog_destroyed), pn);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 1);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(pn->shell)->vbox), vbox, TRUE, TRUE, 0);

  GtkWidget* label = gtk_label_new(_("Select a buffer to paste:"));
  gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, FALSE, 0);
  gtk_widget_show(label);

  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request(scrolled, 125, 150);
  gtk_box_pack_start(GTK_BOX(vbox), scrolled, TRUE, TRUE, 0);
  pn->list = gtk_list_new();
  // Browse mode allows at most one selected row, which is why selected_buffer looks only at the
  // first.
  gtk_list_set_selection_mode(GTK_LIST(pn->list), GTK_SELECTION_BROWSE);
  gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), pn->list);
  rebuild_list(pn);
  gtk_widget_show(pn->list);
  gtk_widget_show(scrolled);

  GtkWidget* replace = gtk_check_button_new_with_label(_("Replace Current Selection"));
  gtk_box_pack_start(GTK_BOX(vbox), replace, FALSE, FALSE, 0);
  g_signal_connect(replace, "toggled", G_CALLBACK(replace_toggled), pn);
  gtk_widget_show(replace);
  gtk_widget_show(vbox);

  ActionAreaButton buttons[] = {
      {N_("Paste"), paste_callback, pn, nullptr},
      {N_("Delete"), delete_callback, pn, nullptr},
      {N_("Cancel"), cancel_callback, pn, nullptr},
  };
  action_area_build(GTK_DIALOG(pn->shell), buttons, 3, 0);

  // Registered only after pn->list exists, since rebuild_all uses it for each dialog in
  // open_dialogs.
  open_dialogs = g_slist_prepend(open_dialogs, pn);
  // A further dialog sets the same function again, which changes nothing.
  named_buffers_set_listener(rebuild_all);
  gtk_widget_show(pn->shell);
  return pn;
}
