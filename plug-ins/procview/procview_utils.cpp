/*
 * Builds the browser window and runs it through signal handlers that share one ProcBrowserWindow
 * record as their user data. A search refills the list, and each row owns a copy of its
 * procedure's name as the database returned it. Selecting a row reads that name back, loads the
 * declaration into the record and rebuilds the details table from it; the apply button passes on
 * whatever the record holds at that moment. Closing sets the record's dialog to null, so the
 * widgets must not be used through the record afterwards.
 */
#include "plug-ins/procview/procview_utils.h"

#include <string.h>

#include "libs/kesp116/kesp116.h"
#include "plug-ins/toolkit/plug_in_toolkit.h"

namespace {

const GtkAttachOptions kFill = GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL);

// The critical message of a failed precondition, naming this module.
bool check(bool ok, int line, const char* func, const char* expr) {
  if (!ok)
    g_critical("file %s: line %d (%s): assertion `%s' failed.", "procview_utils", line, func, expr);
  return ok;
}

GtkWidget* label(const char* text, gfloat xalign, gfloat yalign) {
  // Declaration fields stay null when the database did not fill them, and they show as empty
  // labels.
  GtkWidget* l = gtk_label_new(text ? text : "");
  gtk_misc_set_alignment(GTK_MISC(l), xalign, yalign);
  return l;
}

void attach(GtkWidget* table, GtkWidget* child, guint left, guint right, guint top, guint bottom,
            guint xpad, guint ypad) {
  gtk_table_attach(GTK_TABLE(table), child, left, right, top, bottom, kFill, kFill, xpad, ypad);
}

// The pane asks for the width that shows the declaration whole: never less
// than it asked before (so the window only grows), at most what keeps the
// window within the screen's width. The height is left to the scroll bar.
void fit_details_width(ProcBrowserWindow* pv) {
  GtkWidget* pane = pv->details_pane;
  GtkRequisition content, bar, window;
  gtk_widget_size_request(gtk_bin_get_child(GTK_BIN(pane)), &content);
  gtk_widget_size_request(GTK_SCROLLED_WINDOW(pane)->vscrollbar, &bar);
  gint spacing = 0;
  gtk_widget_style_get(pane, "scrollbar-spacing", &spacing, nullptr);
  gint asked = 0;
  // The pane's last request, 400 at first from kesp_proc_view, serves as the memory of how wide it
  // has grown.
  gtk_widget_get_size_request(pane, &asked, nullptr);
  gtk_widget_size_request(pv->dialog, &window);
  // With a window of 640 and a request of 400, 240 lie beside the pane. Content of 500, spacing 3
  // and a bar of 15 make 518, below the 784 that a screen of 1024 leaves, so the pane asks for 518
  // and the window grows to 758.
  const int beside = window.width - asked;  // the list, borders and frames
  const int screen = gdk_screen_get_width(gtk_widget_get_screen(pv->dialog));
  const int width = MIN(content.width + spacing + bar.width, screen - beside);
  if (width <= asked) return;
  gtk_widget_set_size_request(pane, width, -1);
  // A window placed near the right edge moves left as far as it grows.
  if (GTK_WIDGET_VISIBLE(pv->dialog)) {
    gint x, y;
    gtk_window_get_position(GTK_WINDOW(pv->dialog), &x, &y);
    // In the same example a window at x 400 would end at 1158, so it moves to 266.
    if (x + beside + width > screen)
      gtk_window_move(GTK_WINDOW(pv->dialog), MAX(0, screen - beside - width), y);
  }
}

void show_details(ProcBrowserWindow* pv, const char* name) {
  // The record must be loaded first, since the table size, the row list and the texts below all
  // come from it.
  procview_record_show(pv, name, kesp_procedural_db_proc_info);
  GtkWidget* table =
      gtk_table_new(guint(procview_table_rows(pv->num_args, pv->num_values)), 5, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 3);
  const auto rows = procview_detail_rows(pv->num_args, pv->num_values, pv->help);
  for (guint r = 0; r < rows.size(); r++) {
    const ProcviewDetailRow& row = rows[r];
    // The helpers capture the row number r, so each label lands on the row being filled; span lets
    // a heading cover several rows.
    auto left = [&](const char* text, guint ypad, guint span) {
      attach(table, label(text, 1.0, 0.5), 0, 1, r, r + span, 3, ypad);
    };
    auto value = [&](const char* text) {
      attach(table, label(text, 0.0, 0.5), 1, 4, r, r + 1, 0, 0);
    };
    switch (row.kind) {
      case ProcviewRow::name: {
        left("Name :", 6, 1);
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), pv->display_name);
        gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
        attach(table, entry, 1, 4, r, r + 1, 0, 0);
        break;
      }
      case ProcviewRow::blurb:
        left("Blurb :", 0, 1);
        value(pv->blurb);
        break;
      case ProcviewRow::separator:
        attach(table, gtk_hseparator_new(), 0, 4, r, r + 1, 3, 6);
        break;
      case ProcviewRow::in:
      case ProcviewRow::out: {
        const bool in = row.kind == ProcviewRow::in;
        // The index stays within the array because the rows were made from the same two counts.
        const PlugInParamDef& d = in ? pv->args[row.index] : pv->values[row.index];
        // The heading is attached once, at the first argument or return value, and spans the rows
        // of all of them.
        if (row.index == 0)
          left(in ? "In :" : "Out :", 0, guint(in ? pv->num_args : pv->num_values));
        attach(table, label(d.name, 0.0, 0.5), 1, 2, r, r + 1, 0, 0);
        attach(table, label(procview_type_name(d.type), 0.0, 0.5), 2, 3, r, r + 1, 0, 0);
        attach(table, label(d.description, 0.0, in ? 0.0 : 0.5), 3, 4, r, r + 1, 0, 0);
        break;
      }
      case ProcviewRow::help:
        left("Help :", 0, 1);
        attach(table, plug_in_help_area(pv->help), 1, 4, r, r + 1, 3, 0);
        break;
      case ProcviewRow::author:
        left("Author :", 0, 1);
        value(pv->author);
        break;
      case ProcviewRow::date:
        left("Date :", 0, 1);
        value(pv->date);
        break;
      case ProcviewRow::copyright:
        left("Copyright :", 0, 1);
        value(pv->copyright);
        break;
    }
  }
  // A scrolled window holds a single child, here the viewport around the old table, so that has to
  // go before the new table is added.
  if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(pv->details_pane))) gtk_widget_destroy(old);
  gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(pv->details_pane), table);
  pv->details_table = table;
  // Must come before the measuring, because GTK containers leave hidden children out of their
  // requested size.
  gtk_widget_show_all(pv->details_pane);
  fit_details_width(pv);
}

// The name still belongs to the row and is freed when the list is cleared, so callers must not
// keep the pointer.
const char* row_name(int row, void* data) {
  return static_cast<const char*>(gtk_clist_get_row_data(GTK_CLIST(data), row));
}

// Serves both the "Close" button and the dialog's "destroy" signal, so closing through the window
// manager ends up here too.
void close_callback(GtkWidget*, gpointer data) {
  auto* pv = static_cast<ProcBrowserWindow*>(data);
  GtkWidget* dialog = pv->dialog;
  if (!dialog) return;
  // Cleared before destroying, because gtk_widget_destroy emits "destroy" and enters this handler
  // again; the second entry then sees null and returns, so the main loop is quit once.
  pv->dialog = nullptr;
  if (pv->apply_callback) {
    gtk_widget_hide(dialog);
    gtk_widget_destroy(dialog);
  } else {
    gtk_widget_destroy(dialog);
    gtk_main_quit();
  }
}

void apply_callback(GtkWidget*, gpointer data) {
  auto* pv = static_cast<ProcBrowserWindow*>(data);
  if (!pv->apply_callback) return;
  // The strings and arrays stay the record's own and are freed when the next procedure is shown,
  // so a callback must copy what it wants to keep.
  pv->apply_callback(pv->selected_name, pv->display_name, pv->blurb, pv->help, pv->author,
                     pv->copyright, pv->date, pv->proc_type, pv->num_args, pv->num_values, pv->args,
                     pv->values);
}

void search_callback(GtkWidget* button, gpointer data) {
  auto* pv = static_cast<ProcBrowserWindow*>(data);
  // Both search buttons share this handler, and a button other than name_button counts as the
  // blurb search.
  procview_search(pv,
                  button == pv->name_button ? ProcviewSearch::by_name : ProcviewSearch::by_blurb);
}

}  // namespace

void procedure_select_callback(GtkWidget* widget, gint row, gint, GdkEventButton*, gpointer data) {
  auto* procview = static_cast<ProcBrowserWindow*>(data);
  if (!check(widget != NULL, __LINE__, "procedure_select_callback", "widget != NULL")) return;
  if (!check(procview != NULL, __LINE__, "procedure_select_callback", "procview != NULL")) return;
  // A row has no name between its insertion and the setting of its data in procview_search; a
  // selection arriving then changes nothing.
  if (const char* name = row_name(row, widget)) show_details(procview, name);
}

void procview_search(ProcBrowserWindow* pv, ProcviewSearch kind) {
  GtkCList* list = GTK_CLIST(pv->proc_list);
  // Holds back redrawing until the thaw at the end, so the list is not drawn anew for each
  // inserted row.
  gtk_clist_freeze(list);
  // Also frees the names of the old rows, through the g_free given with each row's data.
  gtk_clist_clear(list);
  const char* text = gtk_entry_get_text(GTK_ENTRY(pv->search_entry));
  gtk_window_set_title(GTK_WINDOW(pv->dialog),
                       kind == ProcviewSearch::by_name    ? "Proc View (by name - please wait)"
                       : kind == ProcviewSearch::by_blurb ? "Proc View (by blurb - please wait)"
                                                          : "Proc View (please wait)");
  const std::vector<std::string> p = procview_query_patterns(kind, text);
  // Starting from 0 and null means that a query which fills in nothing leaves an empty list and
  // nothing to free.
  int count = 0;
  char** names = nullptr;
  kesp_procedural_db_query(p[0].c_str(), p[1].c_str(), p[2].c_str(), p[3].c_str(), p[4].c_str(),
                           p[5].c_str(), p[6].c_str(), &count, &names);
  // The rows' names in row order (the rows own them).
  std::vector<const char*> rows;
  rows.reserve(size_t(MAX(count, 0)));
  for (int i = 0; i < count; i++) {
    if (!names[i]) continue;
    // The order follows the names as returned, not as shown, so "_" sorts by its own byte value
    // although the list displays "-".
    const int at = procview_insert_position(rows, names[i]);
    const std::string shown = procview_display_name(names[i]);
    gchar* texts[1] = {const_cast<gchar*>(shown.c_str())};
    gtk_clist_insert(list, at, texts);
    char* kept = g_strdup(names[i]);
    // The row takes over the copy and frees it when removed; rows only borrows the pointer.
    gtk_clist_set_row_data_full(list, at, kept, g_free);
    // Inserting at the same index as in the list keeps rows in step with it, which the next search
    // for a position relies on.
    rows.insert(rows.begin() + at, kept);
  }
  // When nothing matches, this is skipped and the details pane keeps the procedure shown before.
  if (count > 0 && list->rows > 0) {
    show_details(pv, row_name(0, list));
    gtk_clist_select_row(list, 0, 0);
  }
  // The array has count names and no terminating null.
  for (int i = 0; i < count; i++) g_free(names[i]);
  g_free(names);
  gtk_window_set_title(GTK_WINDOW(pv->dialog), "Proc View");
  gtk_clist_thaw(list);
}

GtkWidget* kesp_proc_view(ProcBrowserApplyCallback apply) {
  // Zeroed memory matters: the first clearing and loading free the record's pointers, and null
  // ones are passed over.
  auto* pv = g_new0(ProcBrowserWindow, 1);
  pv->apply_callback = apply;
  pv->dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(pv->dialog), "Proc View (init)");
  gtk_window_set_position(GTK_WINDOW(pv->dialog), GTK_WIN_POS_MOUSE);
  g_signal_connect(pv->dialog, "destroy", G_CALLBACK(close_callback), pv);

  GtkWidget* hbox = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(pv->dialog)->vbox), hbox, TRUE, TRUE, 0);
  GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 3);
  gtk_box_pack_start(GTK_BOX(hbox), vbox, FALSE, TRUE, 0);

  pv->list_scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(pv->list_scroller), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_box_pack_start(GTK_BOX(vbox), pv->list_scroller, TRUE, TRUE, 0);
  pv->proc_list = gtk_clist_new(1);
  // Browse mode keeps one row selected, so a click can move the selection but not remove it.
  gtk_clist_set_selection_mode(GTK_CLIST(pv->proc_list), GTK_SELECTION_BROWSE);
  gtk_widget_set_size_request(pv->proc_list, 220, 250);
  g_signal_connect(pv->proc_list, "select_row", G_CALLBACK(procedure_select_callback), pv);
  gtk_container_add(GTK_CONTAINER(pv->list_scroller), pv->proc_list);

  GtkWidget* search_row = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), search_row, FALSE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(search_row), label("Search :", 0.0, 0.5), TRUE, TRUE, 0);
  pv->search_entry = gtk_entry_new();
  gtk_box_pack_start(GTK_BOX(search_row), pv->search_entry, TRUE, TRUE, 0);

  pv->details_pane = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(pv->details_pane), GTK_POLICY_ALWAYS,
                                 GTK_POLICY_ALWAYS);
  // This width is the starting point that fit_details_width reads back; the pane must have one
  // set, or the width beside it would be computed wrongly.
  gtk_widget_set_size_request(pv->details_pane, 400, -1);
  gtk_box_pack_start(GTK_BOX(hbox), pv->details_pane, TRUE, TRUE, 0);

  gtk_container_set_border_width(GTK_CONTAINER(GTK_DIALOG(pv->dialog)->action_area), 0);
  // Kept in the record because search_callback tells the two searches apart by comparing the
  // button with it.
  pv->name_button =
      plug_in_action_button(pv->dialog, "Search by name", G_CALLBACK(search_callback), pv);
  pv->blurb_button =
      plug_in_action_button(pv->dialog, "Search by blurb", G_CALLBACK(search_callback), pv);
  if (apply) plug_in_action_button(pv->dialog, "Apply", G_CALLBACK(apply_callback), pv);
  plug_in_action_button(pv->dialog, "Close", G_CALLBACK(close_callback), pv);

  // The widgets are shown before the first search, since that search fills the details pane and
  // measures the window.
  gtk_widget_show_all(hbox);
  gtk_widget_show(pv->dialog);
  procview_record_clear(pv);
  // Fills the list and shows the first procedure, so the returned dialog already has content when
  // the database has any.
  procview_search(pv, ProcviewSearch::all);
  return pv->dialog;
}
