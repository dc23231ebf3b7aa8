// procinfo: an extension that shows every procedure installed by plug-ins,
// as a sortable list and as the tree of their menu paths, with a search by
// name and a details pane for the selected procedure.
#include <gtk/gtk.h>
#include <string.h>

#include <vector>

#include "libs/kesp116/kesp116.h"
#include "plug-ins/procinfo/procinfo_model.h"
#include "plug-ins/toolkit/plug_in_toolkit.h"

// The critical message of a failed precondition, naming this program.
#define PROCINFO_CHECK(expr, func)                                                            \
  do {                                                                                        \
    if (!(expr)) {                                                                            \
      g_critical("file %s: line %d (%s): assertion `%s' failed.", "procinfo", __LINE__, func, \
                 #expr);                                                                      \
      return;                                                                                 \
    }                                                                                         \
  } while (0)

// The widgets and state shared by all callbacks, which receive it as their data pointer. The list
// and the tree show the same records, and selecting in one moves the selection in the other.
struct PluginDescWindow {
  GtkWidget* dlg;
  GtkWidget* clist;
  GtkWidget* ctree;
  GtkWidget* search_entry;
  GtkWidget* descr_scroll;
  GtkWidget* info_table;
  GtkWidget* info_align;
  GtkWidget* paned;
  GtkWidget* left_paned;
  GtkWidget* details_button;
  gint num_plugins;
  // Rows last selected on the two pages, used by page_select_callback to restore them. ctree_row
  // counts only rows present in the tree's row list, and is -1 for a node that is not there.
  gint clist_row;
  gint ctree_row;
  gboolean details_showing;
  ProcinfoSort sort;
  // Handler ids of the two selection callbacks, kept so that each can be blocked while code moves
  // the other view's selection.
  gulong clist_select_id;
  gulong ctree_select_id;
};

// The window of the running extension.
PluginDescWindow* plugindesc = nullptr;

namespace {

// Static storage, because run hands its address to the caller, which reads it after run has
// returned.
PlugInParam values[1];

// Called by the list when a row goes away. The list owns the records; the tree holds plain
// pointers to the same ones.
void destroy_record(gpointer data) { delete static_cast<PluginInfoRecord*>(data); }

// Labels
GtkWidget* left_label(const char* text) {
  GtkWidget* label = gtk_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(label), 1.0, 0.5);
  return label;
}
GtkWidget* value_label(const char* text) {
  GtkWidget* label = gtk_label_new(text ? text : "");
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  return label;
}
const GtkAttachOptions kFill = GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL);

void attach(GtkWidget* table, GtkWidget* child, guint left, guint right, guint row, guint xpad,
            guint ypad) {
  gtk_table_attach(GTK_TABLE(table), child, left, right, row, row + 1, kFill, kFill, xpad, ypad);
}

void separator(GtkWidget* table, guint row) {
  attach(table, gtk_hseparator_new(), 0, 4, row, 3, 6);
}

// Shows the procedure's details in the pane.
void procedure_general_select_callback(PluginDescWindow* pdesc, PluginInfoRecord* pinfo) {
  PROCINFO_CHECK(pdesc != NULL, "procedure_general_select_callback");
  PROCINFO_CHECK(pinfo != NULL, "procedure_general_select_callback");
  char *blurb = nullptr, *help = nullptr, *author = nullptr, *copyright = nullptr, *date = nullptr;
  int proc_type = -1, nparams = 0, nreturn_vals = 0;
  PlugInParamDef *params = nullptr, *return_vals = nullptr;
  // A procedure gone since the query shows its name and path only.
  kesp_procedural_db_proc_info(pinfo->name.c_str(), &blurb, &help, &author, &copyright, &date,
                               &proc_type, &nparams, &nreturn_vals, &params, &return_vals);

  GtkWidget* align = gtk_alignment_new(0.5, 0.5, 0, 0);
  // Ten rows hold the count, menu path, name, blurb and type lines with the separator after each.
  // Labels take column 0 and values columns 1 to 3.
  GtkWidget* table = gtk_table_new(10, 5, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 3);
  gtk_container_add(GTK_CONTAINER(align), table);
  guint row = 0;
  gchar* count = g_strdup_printf(" Number of plugin interfaces :%d", pdesc->num_plugins);
  attach(table, value_label(count), 0, 4, row++, 3, 0);
  g_free(count);
  separator(table, row++);
  attach(table, left_label("Menu path :"), 0, 1, row, 3, 0);
  attach(table, value_label(procinfo_menu_path_arrows(pinfo->menu_path).c_str()), 1, 4, row++, 0,
         0);
  separator(table, row++);
  attach(table, left_label("Name :"), 0, 1, row, 3, 6);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), pinfo->name.c_str());
  gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
  attach(table, entry, 1, 4, row++, 0, 0);
  separator(table, row++);
  attach(table, left_label("Blurb :"), 0, 1, row, 3, 0);
  attach(table, value_label(blurb), 1, 4, row++, 0, 0);
  separator(table, row++);
  // A help text of one character or none gets no line. A longer one adds a line and a separator,
  // hence the growth from 10 to 12 rows; the running row number moves the type line down by
  // itself.
  if (help && strlen(help) > 1) {
    gtk_table_resize(GTK_TABLE(table), 12, 5);
    attach(table, left_label("Help :"), 0, 1, row, 3, 0);
    attach(table, plug_in_help_area(help), 1, 4, row++, 3, 0);
    separator(table, row++);
  }
  attach(table, left_label("Type :"), 0, 1, row, 3, 6);
  attach(table, value_label(procinfo_type_name(proc_type)), 1, 4, row++, 0, 0);
  separator(table, row++);

  // A scrolled window takes a single child, here the viewport made around the last table.
  // Destroying it frees the old pane with everything in it and makes room for the new one.
  if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(pdesc->descr_scroll))) gtk_widget_destroy(old);
  gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(pdesc->descr_scroll), align);
  pdesc->info_table = table;
  pdesc->info_align = align;
  gtk_widget_show_all(align);

  // The labels and the entry keep their own copies of the texts, so the host's strings can go now.
  // The parameter definitions are fetched along with the rest but not shown.
  g_free(blurb);
  g_free(help);
  g_free(author);
  g_free(copyright);
  g_free(date);
  kesp_free_param_defs(params, nparams);
  kesp_free_param_defs(return_vals, nreturn_vals);
}

// A tree node is itself a link of the row list, so its position there is its row number.
// g_list_position gives -1 when the node is not in the list, as for one under a collapsed branch.
gint clist_row_of_node(GtkCTree* ctree, GtkCTreeNode* node) {
  return g_list_position(GTK_CLIST(ctree)->row_list, reinterpret_cast<GList*>(node));
}

// Makes the tree follow a selection in the list, then fills the pane. The tree node is found by
// the record's address, which both views store as row data.
void procedure_clist_select_callback(GtkWidget* widget, gint row, gint, GdkEventButton*,
                                     gpointer data) {
  auto* pdesc = static_cast<PluginDescWindow*>(data);
  PROCINFO_CHECK(pdesc != NULL, "procedure_clist_select_callback");
  auto* pinfo = static_cast<PluginInfoRecord*>(gtk_clist_get_row_data(GTK_CLIST(widget), row));
  PROCINFO_CHECK(pinfo != NULL, "procedure_clist_select_callback");
  pdesc->clist_row = row;
  GtkCTree* ctree = GTK_CTREE(pdesc->ctree);
  GtkCTreeNode* found = gtk_ctree_find_by_row_data(ctree, nullptr, pinfo);
  if (found) {
    std::vector<GtkCTreeNode*> ancestors;
    for (GtkCTreeNode* p = GTK_CTREE_ROW(found)->parent; p; p = GTK_CTREE_ROW(p)->parent)
      ancestors.push_back(p);
    // The parents were gathered from the leaf upwards, so they are walked backwards to open the
    // outermost branch first. For a leaf in A/B the vector holds B, A and the loop opens A, then
    // B. The leaf must be visible before it can be scrolled to or given a row number.
    for (auto a = ancestors.rbegin(); a != ancestors.rend(); ++a) gtk_ctree_expand(ctree, *a);
    // Without the block, selecting the node would run procedure_ctree_select_callback, which would
    // select in the list again and build the pane twice.
    g_signal_handler_block(ctree, pdesc->ctree_select_id);
    gtk_ctree_select(ctree, found);
    gtk_ctree_node_moveto(ctree, found, 0, 0.5, 0.0);
    g_signal_handler_unblock(ctree, pdesc->ctree_select_id);
    pdesc->ctree_row = clist_row_of_node(ctree, found);
  } else {
    g_warning("Failed to find node in ctree");
  }
  procedure_general_select_callback(pdesc, pinfo);
}

void procedure_ctree_select_callback(GtkWidget* widget, GtkCTreeNode* node, gint, gpointer data) {
  auto* pdesc = static_cast<PluginDescWindow*>(data);
  PROCINFO_CHECK(pdesc != NULL, "procedure_ctree_select_callback");
  auto* pinfo =
      static_cast<PluginInfoRecord*>(gtk_ctree_node_get_row_data(GTK_CTREE(widget), node));
  // Branches are inserted by make_branch without row data, so a null record marks them; the list
  // and the pane then keep what they show.
  if (!pinfo) return;  // a branch
  GtkCList* clist = GTK_CLIST(pdesc->clist);
  const gint row = gtk_clist_find_row_from_data(clist, pinfo);
  g_signal_handler_block(clist, pdesc->clist_select_id);
  // Column -1 means that no particular column was clicked. The 0.5 below places the row halfway
  // down the visible area.
  gtk_clist_select_row(clist, row, -1);
  gtk_clist_moveto(clist, row, 0, 0.5, 0.0);
  g_signal_handler_unblock(clist, pdesc->clist_select_id);
  pdesc->clist_row = row;
  pdesc->ctree_row = clist_row_of_node(GTK_CTREE(widget), node);
  procedure_general_select_callback(pdesc, pinfo);
}

// The page shown gets back the row last selected on it.
void page_select_callback(GtkNotebook*, gpointer, guint page_num, gpointer data) {
  auto* pdesc = static_cast<PluginDescWindow*>(data);
  GtkCList* list = GTK_CLIST(page_num == 0 ? pdesc->clist : pdesc->ctree);
  const gint row = page_num == 0 ? pdesc->clist_row : pdesc->ctree_row;
  // The remembered row can be -1, or lie beyond the end after a search that found fewer procedures
  // or none.
  if (row < 0 || row >= list->rows) return;
  gtk_clist_select_row(list, row, -1);
  gtk_clist_moveto(list, row, 0, 0.5, 0.0);
}

// Gives ascending order only; the list widget reverses the result itself when its sort type is
// descending. Rows without a record compare as equal.
gint list_compare(GtkCList* clist, gconstpointer a, gconstpointer b) {
  auto* ra = static_cast<const PluginInfoRecord*>(static_cast<const GtkCListRow*>(a)->data);
  auto* rb = static_cast<const PluginInfoRecord*>(static_cast<const GtkCListRow*>(b)->data);
  if (!ra || !rb) return 0;
  return procinfo_compare(*ra, *rb, clist->sort_column);
}

// Copies the remembered column and direction to the widget before sorting. refresh calls this as
// well, so the chosen order survives a new search.
void sort_list(PluginDescWindow* pdesc) {
  GtkCList* clist = GTK_CLIST(pdesc->clist);
  gtk_clist_set_sort_column(clist, pdesc->sort.column);
  gtk_clist_set_sort_type(clist, pdesc->sort.descending ? GTK_SORT_DESCENDING : GTK_SORT_ASCENDING);
  gtk_clist_sort(clist);
}

void click_column_callback(GtkCList*, gint column, gpointer data) {
  auto* pdesc = static_cast<PluginDescWindow*>(data);
  procinfo_click_column(&pdesc->sort, column);
  sort_list(pdesc);
}

// Callback through which the menu path code creates a missing submenu; data is the tree. The new
// node is a collapsed non-leaf, added last under its parent, with the date and image type columns
// left empty.
void* make_branch(void* parent, const std::string& component, void* data) {
  gchar* text[3] = {const_cast<gchar*>(component.c_str()), const_cast<gchar*>(""),
                    const_cast<gchar*>("")};
  return gtk_ctree_insert_node(GTK_CTREE(data), static_cast<GtkCTreeNode*>(parent), nullptr, text,
                               4, nullptr, nullptr, nullptr, nullptr, FALSE, FALSE);
}

// Turns a null array, an index past the count or a null string into "", because a std::string
// cannot be built from a null pointer.
const char* nth(gchar** array, gint32 count, int i) {
  return array && i < count && array[i] ? array[i] : "";
}

// Lists the plug-in procedures the host finds for the search text.
void refresh(PluginDescWindow* pdesc, const char* search_text) {
  GtkCList* clist = GTK_CLIST(pdesc->clist);
  GtkCTree* ctree = GTK_CTREE(pdesc->ctree);
  // A browse list selects its first row as it is added, before the row
  // carries its record: the selection is shown once the list is complete.
  g_signal_handler_block(clist, pdesc->clist_select_id);
  g_signal_handler_block(ctree, pdesc->ctree_select_id);
  gtk_clist_freeze(clist);
  gtk_clist_freeze(GTK_CLIST(ctree));
  // The tree goes first because clearing the list deletes the records that the tree's rows still
  // point to.
  gtk_clist_clear(GTK_CLIST(ctree));
  gtk_clist_clear(clist);
  pdesc->clist_row = pdesc->ctree_row = 0;

  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_plugins_query", &n, PDB_STRING,
                                      search_text ? search_text : "", PDB_END);
  // Value 0 is the status, followed by six pairs of a count and its array: counts at 1, 3, 5, 7, 9
  // and 11, arrays at 2 to 12. That makes the 13 values required here.
  if (kesp_return_status(r, n) == PDB_SUCCESS && n >= 13) {
    // The six counts are the host's: use no more rows than every array has.
    gint32 count = r[1].data.d_int32;
    // Counts of 40, 40, 38, 40, 40 and 40 give 38 rows, so no array is read past its end. A
    // negative count becomes 0.
    for (int k = 1; k < 6; k++) count = MIN(count, r[1 + 2 * k].data.d_int32);
    count = MAX(count, 0);
    pdesc->num_plugins = count;
    ProcinfoBranches branches;
    branches.make_branch = make_branch;
    branches.data = ctree;
    for (int i = 0; i < count; i++) {
      auto* pinfo = new PluginInfoRecord;
      pinfo->menu_path = nth(r[2].data.d_stringarray, count, i);
      pinfo->accel = nth(r[4].data.d_stringarray, count, i);
      pinfo->location = nth(r[6].data.d_stringarray, count, i);
      pinfo->image_types = nth(r[8].data.d_stringarray, count, i);
      pinfo->install_time = r[10].data.d_int32array ? r[10].data.d_int32array[i] : 0;
      pinfo->name = nth(r[12].data.d_stringarray, count, i);
      const std::string name = procinfo_list_name(pinfo->menu_path);
      const std::string date = procinfo_date_text(pinfo->install_time);
      // These pointers borrow from the local strings and the record; the widgets copy the text
      // when a row is inserted.
      gchar* row_text[4] = {const_cast<gchar*>(name.c_str()), const_cast<gchar*>(date.c_str()),
                            const_cast<gchar*>(pinfo->menu_path.c_str()),
                            const_cast<gchar*>(pinfo->image_types.c_str())};
      const gint row = gtk_clist_append(clist, row_text);
      // From here the list owns the record and deletes it through destroy_record. The row number
      // is still right because sorting waits until all rows are in.
      gtk_clist_set_row_data_full(clist, row, pinfo, destroy_record);
      // Without a parent branch the procedure appears in the list only, and selecting it there
      // logs the warning about a missing node.
      if (void* parent = procinfo_leaf_parent(&branches, pinfo->menu_path)) {
        // The tree has no menu path column, since its branches show the path, so the third list
        // text is left out.
        gchar* leaf_text[3] = {row_text[0], row_text[1], row_text[3]};
        GtkCTreeNode* leaf =
            gtk_ctree_insert_node(ctree, static_cast<GtkCTreeNode*>(parent), nullptr, leaf_text, 4,
                                  nullptr, nullptr, nullptr, nullptr, TRUE, FALSE);
        gtk_ctree_node_set_row_data(ctree, leaf, pinfo);
      }
    }
  }
  kesp_free_return_values(r, n);
  gtk_clist_columns_autosize(clist);
  sort_list(pdesc);
  gtk_clist_thaw(clist);
  gtk_ctree_sort_recursive(ctree, nullptr);
  gtk_clist_thaw(GTK_CLIST(ctree));
  g_signal_handler_unblock(ctree, pdesc->ctree_select_id);
  g_signal_handler_unblock(clist, pdesc->clist_select_id);
  // Done after sorting, so row 0 is the first in the chosen order, and after unblocking, so
  // procedure_clist_select_callback runs and fills the tree selection and the pane.
  if (clist->rows > 0) {
    gtk_clist_unselect_all(clist);
    gtk_clist_select_row(clist, 0, 0);
  }
}

void search_callback(GtkWidget*, gpointer data) {
  auto* pdesc = static_cast<PluginDescWindow*>(data);
  refresh(pdesc, gtk_entry_get_text(GTK_ENTRY(pdesc->search_entry)));
}

// The paned handle's size is a style property: two named styles, 0 and 10.
void set_handle(PluginDescWindow* pdesc, bool shown) {
  // Renaming the widget makes GTK look up its style again, using the rules parsed in make_window.
  // With the pane hidden, the handle has width 0 and cannot be seen.
  gtk_widget_set_name(pdesc->paned, shown ? "procinfo-paned-shown" : "procinfo-paned-hidden");
}

void details_callback(GtkWidget* button, gpointer data) {
  auto* pdesc = static_cast<PluginDescWindow*>(data);
  GtkPaned* paned = GTK_PANED(pdesc->paned);
  if (!pdesc->details_showing) {
    // With resize off for the left side, extra width goes to the details pane and the lists keep
    // theirs.
    gtk_container_child_set(GTK_CONTAINER(paned), pdesc->left_paned, "resize", FALSE, NULL);
    set_handle(pdesc, true);
    gtk_label_set_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(button))), "Details <<<");
    gtk_widget_show(pdesc->descr_scroll);
    // A window that may shrink keeps its size on its own: grow it to fit.
    GtkRequisition req;
    gtk_widget_size_request(pdesc->dlg, &req);
    // The larger of request and present size is taken for each direction, so the window never
    // shrinks here: a request of 720 widens a window of 600, while one of 900 stays at 900.
    gtk_window_resize(GTK_WINDOW(pdesc->dlg), MAX(req.width, pdesc->dlg->allocation.width),
                      MAX(req.height, pdesc->dlg->allocation.height));
    pdesc->details_showing = TRUE;
  } else {
    gtk_container_child_set(GTK_CONTAINER(paned), pdesc->left_paned, "resize", TRUE, NULL);
    gtk_container_child_set(GTK_CONTAINER(paned), pdesc->descr_scroll, "resize", TRUE, NULL);
    set_handle(pdesc, false);
    gtk_label_set_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(button))), "Details >>>");
    gtk_widget_hide(pdesc->descr_scroll);
    gtk_paned_set_position(paned, pdesc->left_paned->allocation.width);
    pdesc->details_showing = FALSE;
  }
}

// Serves both the Close button and the dialog's destroy signal. Destroying the dialog emits that
// signal and enters this function again, so the pointer is cleared first and the nested call only
// quits the main loop.
void dialog_close_callback(GtkWidget*, gpointer data) {
  auto* pdesc = static_cast<PluginDescWindow*>(data);
  if (pdesc->dlg) {
    GtkWidget* dlg = pdesc->dlg;
    pdesc->dlg = nullptr;
    gtk_widget_destroy(dlg);
  }
  gtk_main_quit();
}

// The size request goes on the list or tree itself, which scrolls natively and so needs no
// viewport.
GtkWidget* scrolled(GtkWidget* child) {
  GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(sw), child);
  gtk_widget_set_size_request(child, 250, 200);
  return sw;
}

GtkWidget* make_window(PluginDescWindow* pdesc) {
  // The styles must be known before set_handle first names the paned widget below.
  gtk_rc_parse_string(
      "style \"procinfo-hidden\" { GtkPaned::handle-size = 0 }\n"
      "style \"procinfo-shown\" { GtkPaned::handle-size = 10 }\n"
      "widget \"*procinfo-paned-hidden\" style \"procinfo-hidden\"\n"
      "widget \"*procinfo-paned-shown\" style \"procinfo-shown\"\n");
  pdesc->dlg = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(pdesc->dlg), "Plugin Descriptions");
  gtk_window_set_position(GTK_WINDOW(pdesc->dlg), GTK_WIN_POS_MOUSE);
  gtk_window_set_policy(GTK_WINDOW(pdesc->dlg), TRUE, TRUE, TRUE);
  g_signal_connect(pdesc->dlg, "destroy", G_CALLBACK(dialog_close_callback), pdesc);

  pdesc->paned = gtk_hpaned_new();
  set_handle(pdesc, false);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(pdesc->dlg)->vbox), pdesc->paned, TRUE, TRUE, 0);
  pdesc->left_paned = gtk_vbox_new(FALSE, 0);
  gtk_container_set_border_width(GTK_CONTAINER(pdesc->left_paned), 3);
  gtk_paned_pack1(GTK_PANED(pdesc->paned), pdesc->left_paned, TRUE, TRUE);
  GtkWidget* notebook = gtk_notebook_new();
  gtk_box_pack_start(GTK_BOX(pdesc->left_paned), notebook, TRUE, TRUE, 0);

  const gchar* list_titles[4] = {"Name", "Ins Date", "Menu Path", "Image Types"};
  pdesc->clist = gtk_clist_new_with_titles(4, const_cast<gchar**>(list_titles));
  gtk_clist_set_selection_mode(GTK_CLIST(pdesc->clist), GTK_SELECTION_BROWSE);
  gtk_clist_set_compare_func(GTK_CLIST(pdesc->clist), list_compare);
  gtk_clist_column_titles_active(GTK_CLIST(pdesc->clist));
  g_signal_connect(pdesc->clist, "click_column", G_CALLBACK(click_column_callback), pdesc);
  pdesc->clist_select_id = g_signal_connect(pdesc->clist, "select_row",
                                            G_CALLBACK(procedure_clist_select_callback), pdesc);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), scrolled(pdesc->clist),
                           gtk_label_new("List view"));

  const gchar* tree_titles[3] = {"Menu Path/Name", "Ins Date", "Image Types"};
  pdesc->ctree = gtk_ctree_new_with_titles(3, 0, const_cast<gchar**>(tree_titles));
  for (int c = 0; c < 3; c++) gtk_clist_set_column_auto_resize(GTK_CLIST(pdesc->ctree), c, TRUE);
  pdesc->ctree_select_id = g_signal_connect(pdesc->ctree, "tree_select_row",
                                            G_CALLBACK(procedure_ctree_select_callback), pdesc);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), scrolled(pdesc->ctree),
                           gtk_label_new("Tree view"));
  // Connected to run after the notebook's own handler, so the new page is already current when its
  // row is selected.
  g_signal_connect_after(notebook, "switch_page", G_CALLBACK(page_select_callback), pdesc);

  GtkWidget* search_row = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(pdesc->left_paned), search_row, FALSE, TRUE, 0);
  GtkWidget* label = gtk_label_new("Search :");
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(search_row), label, TRUE, TRUE, 0);
  pdesc->search_entry = gtk_entry_new();
  gtk_box_pack_start(GTK_BOX(search_row), pdesc->search_entry, TRUE, TRUE, 0);
  pdesc->details_button = gtk_button_new_with_label("Details >>>");
  g_signal_connect(pdesc->details_button, "clicked", G_CALLBACK(details_callback), pdesc);
  gtk_box_pack_start(GTK_BOX(search_row), pdesc->details_button, TRUE, TRUE, 0);

  pdesc->descr_scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(pdesc->descr_scroll), GTK_POLICY_ALWAYS,
                                 GTK_POLICY_ALWAYS);
  gtk_widget_set_size_request(pdesc->descr_scroll, 450, -1);
  gtk_paned_pack2(GTK_PANED(pdesc->paned), pdesc->descr_scroll, TRUE, TRUE);

  gtk_container_set_border_width(GTK_CONTAINER(GTK_DIALOG(pdesc->dlg)->action_area), 0);
  plug_in_action_button(pdesc->dlg, "Search by name", G_CALLBACK(search_callback), pdesc);
  plug_in_action_button(pdesc->dlg, "Close", G_CALLBACK(dialog_close_callback), pdesc);

  // Comes after all widgets exist: selecting the first row reaches the list, the tree, both
  // handler ids and the details pane.
  refresh(pdesc, nullptr);
  gtk_widget_show_all(pdesc->paned);
  // Showing the paned widget with all its children shows the details too, so they are hidden again
  // to match details_showing, which starts FALSE. The dialog is then shown alone, as showing all
  // of it would bring them back.
  gtk_widget_hide(pdesc->descr_scroll);
  gtk_widget_show_all(GTK_DIALOG(pdesc->dlg)->action_area);
  gtk_widget_show(pdesc->dlg);
  return pdesc->dlg;
}

void query() {
  static const PlugInParamDef args[] = {{PDB_INT32, const_cast<gchar*>("run_mode"),
                                         const_cast<gchar*>("Interactive, [non-interactive]")}};
  kesp_install_procedure(
      "proc_info", "Displays proc info",
      "Helps browse the plugin menus system. You can search for plugin names, sort by name or "
      "menu location and you can view a tree representation of the plugin menus. Can also be of "
      "help to find where new plugins have installed themselves in the menuing system",
      "KESP developers", "KESP developers", "1999", "<Toolbox>/Xtns/Proc Info", "", 2, 1, 0, args,
      nullptr);
}

// Runs the window until it is closed, then reports success. The calling error set first is what a
// call under any other name returns, and a toolkit that does not start gives an execution error.
void run(char* name, int, PlugInParam*, int* nreturn_vals, PlugInParam** return_vals) {
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_CALLING_ERROR;
  *nreturn_vals = 1;
  *return_vals = values;
  if (strcmp(name, "proc_info") != 0) return;

  if (!plug_in_toolkit_start("plugin_desc")) {
    values[0].data.d_status = PDB_EXECUTION_ERROR;
    return;
  }

  static PluginDescWindow window;
  // Clears the static window, so a further run in the same process does not begin with old widget
  // pointers, rows or sort order.
  window = PluginDescWindow{};
  plugindesc = &window;
  make_window(plugindesc);
  gtk_main();
  gdk_flush();
  kesp_displays_flush();
  values[0].data.d_status = PDB_SUCCESS;
}

PLUG_IN_INFO plug_in_info = {nullptr, nullptr, query, run};

}  // namespace

// Registers the hooks before handing control to the library, which needs them to reach query and
// run.
int main(int argc, char** argv) {
  kesp_set_plug_in_info(&plug_in_info);
  return kesp_plug_in_main(argc, argv);
}
