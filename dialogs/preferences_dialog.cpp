/*
 * Builds the preferences window, applies edits to the running settings, and accepts, saves or
 * takes them back. The opening command snapshots the values, then the page functions fill a
 * notebook and a category tree whose rows carry page numbers. Widget handlers write through
 * setting addresses: some settings change at once, while others go to a pending copy that outlives
 * the window. OK and Save run the same checks before closing, and Save then writes the values;
 * Cancel restores the snapshots and redoes the visible effects. The snapshots must be taken before
 * the pages are built.
 */
#include "dialogs/preferences_dialog.h"

#include <math.h>
#include <stdarg.h>
#include <string.h>

#include "base/check.h"
#include "base/intl.h"
#include "base/kespunit.h"
#include "base/kesprc_writer.h"
#include "base/settings.h"
#include "dialogs/dialogs_ports.h"
#include "dialogs/layer_select.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/preferences_values.h"
#include "display/display_colours.h"
#include "display/image_render.h"
#include "display/qdisplay_ops.h"
#include "display/qdisplay_update.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "tools/tool_options.h"
#include "widgets/chain_button.h"
#include "widgets/file_selection.h"
#include "widgets/path_editor.h"
#include "widgets/size_entry.h"

namespace {

// Serves both as the smallest resolution a field accepts and as the tolerance for calling two
// resolutions equal when the chain button gets its first state.
const double kMinResolution = 1.0 / 65536;

// These three pointers are set by build_shell and cleared together by forget_dialog. A null
// prefs_dialog means no window is up, which is what the opening command tests before it builds
// one.
GtkWidget* prefs_dialog = nullptr;
GtkWidget* prefs_notebook = nullptr;
GtkWidget* prefs_tree = nullptr;
// The running settings as they stood when the window was opened. Failed checks and Cancel go back
// to these values.
PrefsValues opening;
// Edited values that must not touch the running settings, such as the tile cache size and the
// directories. Widgets hold addresses inside this object, so it has to stay in place while the
// window is up.
PrefsValues pending;
// A copy of pending from the moment of opening, so that Cancel drops this window's pending edits
// but keeps those accepted in an earlier one.
PrefsValues pending_opening;
// Set at the first opening and not cleared here. Later openings go on with the accepted pending
// values instead of reading them again from the running settings, which do not yet show them.
bool pending_made = false;
// The pair each resolution entry last saw.
double default_last_x, default_last_y, monitor_last_x, monitor_last_y;

// Shared by the toggle handler and Cancel. Both transparency settings must already hold their new
// values, because render_setup reads them; the stored previews are dropped and the displays
// exposed after that, so that what is drawn next uses the new checks.
void redraw_for_checks() {
  render_setup(transparency_type, transparency_size);
  // The lambda captures nothing, which is what lets it convert to the plain function pointer the
  // iteration takes. Its second argument is the unused user data.
  qimage_foreach([](gpointer image, gpointer) { layer_invalidate_previews(KESP_IMAGE(image)); },
                 nullptr);
  qimage_invalidate_previews();
  qdisplays_expose_full();
  qdisplays_flush();
}

// Accepts null, in which case just the pointers are reset. They must be cleared along with the
// widget, or the next opening command would try to present a destroyed window.
void forget_dialog(GtkWidget* dialog) {
  if (dialog) gtk_widget_destroy(dialog);
  prefs_dialog = prefs_notebook = prefs_tree = nullptr;
}

// ---- handlers

void file_prefs_preview_size_callback(GtkWidget*, gpointer size) {
  // The user data is the size itself packed into a pointer, not the address of a setting as in
  // most handlers here. The change shows at once, so Cancel calls this handler again with the old
  // size, and with a null widget since that argument is unused.
  lc_dialog_rebuild(GPOINTER_TO_INT(size));
  layer_select_update_preview_size();
}

// The address must point to an int, since the value is written through it without a check. The
// conversion cuts off fractions; the spin buttons made by int_spin show no decimals.
void file_prefs_int_adjustment_callback(GtkAdjustment* adj, gpointer address) {
  *static_cast<int*>(address) = int(adj->value);
}

// The setting and the current unit travel on the adjustment itself, because the unit menu's
// handler has to reach the same two. The number shown is turned back into bytes with the unit last
// picked.
void file_prefs_mem_size_callback(GtkAdjustment* adj, gpointer) {
  auto* setting = static_cast<size_t*>(g_object_get_data(G_OBJECT(adj), "mem_size"));
  const int unit = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(adj), "mem_size_unit"));
  g_object_set_data(G_OBJECT(adj), "divided_mem_size", GINT_TO_POINTER(int(adj->value)));
  *setting = prefs_mem_bytes(adj->value, unit);
}

// Picking a unit changes how the size is shown, not the size. The new unit is stored first so that
// the next edit of the number is converted with it.
void file_prefs_mem_size_unit_callback(GtkWidget* item, gpointer data) {
  GtkAdjustment* adj = GTK_ADJUSTMENT(data);
  auto* setting = static_cast<size_t*>(g_object_get_data(G_OBJECT(adj), "mem_size"));
  const int unit = GPOINTER_TO_INT(gtk_object_get_user_data(GTK_OBJECT(item)));
  g_object_set_data(G_OBJECT(adj), "mem_size_unit", GINT_TO_POINTER(unit));
  // The byte count stays until the number is edited.
  g_signal_handlers_block_by_func(adj, gpointer(file_prefs_mem_size_callback), nullptr);
  // The value handler is blocked around this call. Otherwise showing the size in a coarser unit
  // would write the converted number back, and a byte count that is no whole multiple of the unit
  // could lose its remainder. Blocking matches function and data, so the null data must equal that
  // given when mem_size_entry connected the handler.
  gtk_adjustment_set_value(adj, prefs_mem_shown(*setting, unit));
  g_signal_handlers_unblock_by_func(adj, gpointer(file_prefs_mem_size_callback), nullptr);
}

// Runs on each change of the text, not just on Enter. The text belongs to the entry and is not
// freed here, unlike the names fetched in the next two handlers.
void file_prefs_string_callback(GtkWidget* entry, gpointer address) {
  file_prefs_strset(static_cast<char**>(address), gtk_entry_get_text(GTK_ENTRY(entry)));
}

void file_prefs_filename_callback(GtkWidget* fs, gpointer address) {
  // The returned name is this handler's to free. A null name is stored as an empty string, since
  // building a std::string from null is undefined; g_free accepts null.
  char* name = kesp_file_selection_get_filename(fs);
  *static_cast<std::string*>(address) = name ? name : "";
  g_free(name);
}

void file_prefs_path_callback(GtkWidget* editor, gpointer address) {
  char* path = kesp_path_editor_get_path(KESP_PATH_EDITOR(editor));
  *static_cast<std::string*>(address) = path ? path : "";
  g_free(path);
}

// Adding 0.5 before the cut to int rounds to the nearest pixel: 639.7 becomes 640 and 639.2 stays
// 639. This works because the fields are bounded below by 1 and so are not negative.
void read_default_size(KespSizeEntry* se) {
  default_width = int(kesp_size_entry_get_refval(se, 0) + 0.5);
  default_height = int(kesp_size_entry_get_refval(se, 1) + 0.5);
  default_units = kesp_size_entry_get_unit(se);
}

void file_prefs_default_size_callback(GtkWidget* widget, gpointer) {
  read_default_size(KESP_SIZE_ENTRY(widget));
}

// The chain: the field that changed wins, the other follows.
void follow_chain(KespSizeEntry* se, KespChainButton* chain, double* last_x, double* last_y) {
  // Finds the edited field by comparing both with the pair last seen. With 72 and 72 stored and
  // the chain closed, typing 100 in the first field makes both stored values 100 and then sets the
  // second field. If both differ, the first one wins. With the chain open, the pair is just
  // recorded.
  const double x = kesp_size_entry_get_refval(se, 0), y = kesp_size_entry_get_refval(se, 1);
  if (kesp_chain_button_get_active(chain)) {
    if (x != *last_x) {
      *last_x = *last_y = x;
      // The stored pair is updated before the other field is set. Should that call emit a change
      // and enter the handler again, the nested run finds both fields equal to the pair and stops.
      kesp_size_entry_set_refval(se, 1, x);
    } else if (y != *last_y) {
      *last_x = *last_y = y;
      kesp_size_entry_set_refval(se, 0, y);
    }
  } else {
    *last_x = x;
    *last_y = y;
  }
}

void file_prefs_default_resolution_callback(GtkWidget* widget, gpointer chain) {
  KespSizeEntry* se = KESP_SIZE_ENTRY(widget);
  follow_chain(se, KESP_CHAIN_BUTTON(chain), &default_last_x, &default_last_y);
  // The size entry is attached to the resolution entry under this key by new_file_page. It needs
  // the new resolution as well, since it converts between pixels and physical units.
  auto* size = static_cast<KespSizeEntry*>(g_object_get_data(G_OBJECT(widget), "size_sizeentry"));
  if (size) {
    kesp_size_entry_set_resolution(size, 0, default_last_x, FALSE);
    kesp_size_entry_set_resolution(size, 1, default_last_y, FALSE);
    // Read again after both resolutions are set, so that the stored default size agrees with what
    // the size entry holds under the new resolution.
    read_default_size(size);
  }
  default_xresolution = default_last_x;
  default_yresolution = default_last_y;
  default_resolution_units = kesp_size_entry_get_unit(se);
}

void file_prefs_monitor_resolution_callback(GtkWidget* widget, gpointer chain) {
  // This entry has a fixed unit, so unlike the default resolution handler there is no unit to
  // store and no size entry to bring along.
  follow_chain(KESP_SIZE_ENTRY(widget), KESP_CHAIN_BUTTON(chain), &monitor_last_x,
               &monitor_last_y);
  monitor_xres = monitor_last_x;
  monitor_yres = monitor_last_y;
}

// Connected to the "From X Server" button alone. A radio button emits "toggled" when it is
// released as well as when it is pressed, so this one handler sees the choice move either way.
void file_prefs_res_source_callback(GtkWidget* widget, gpointer) {
  GtkWidget* label = GTK_WIDGET(g_object_get_data(G_OBJECT(widget), "resolution_xserver_label"));
  GtkWidget* entry = GTK_WIDGET(g_object_get_data(G_OBJECT(widget), "monitor_resolution_sizeentry"));
  const gboolean active = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
  if (label) gtk_widget_set_sensitive(label, active);
  if (entry) gtk_widget_set_sensitive(entry, !active);
  // The manual entry keeps its numbers while the server's are in use. With 72 in the entry and 96
  // from the server, choosing the server stores 96, and going back to manual reads 72 from the
  // entry again.
  if (active) {
    qdisplay_screen_resolution(&monitor_xres, &monitor_yres);
    using_xserver_resolution = TRUE;
  } else {
    if (entry) {
      monitor_xres = kesp_size_entry_get_refval(KESP_SIZE_ENTRY(entry), 0);
      monitor_yres = kesp_size_entry_get_refval(KESP_SIZE_ENTRY(entry), 1);
    }
    using_xserver_resolution = FALSE;
  }
}

void file_prefs_clear_session_info_callback(GtkWidget*, gpointer) {
  // Takes effect at the click and does not wait for OK or Save.
  dialogs_ports().session_list_clear();
}

void file_pref_tree_select_callback(GtkCTree* tree, GtkCTreeNode*, int, gpointer) {
  // The selection can be empty, and reading its data would then dereference null. The page number
  // comes from the row data set in append_page, and the notebook from the tree's user data set in
  // build_shell.
  if (!GTK_CLIST(tree)->selection) return;
  auto* node = static_cast<GtkCTreeNode*>(GTK_CLIST(tree)->selection->data);
  const int page = GPOINTER_TO_INT(gtk_ctree_node_get_row_data(tree, node));
  gtk_notebook_set_current_page(
      GTK_NOTEBOOK(gtk_object_get_user_data(GTK_OBJECT(tree))), page);
}

// These three fit the public callbacks, which take a widget as their second argument, to the
// untyped signature that kesp_dialog_new connects. The data is the dialog itself, because
// build_shell passes null for it.
void ok_button(GtkWidget* w, gpointer dialog) { file_prefs_ok_callback(w, GTK_WIDGET(dialog)); }
void save_button(GtkWidget* w, gpointer dialog) { file_prefs_save_callback(w, GTK_WIDGET(dialog)); }
void cancel_button(GtkWidget* w, gpointer dialog) {
  file_prefs_cancel_callback(w, GTK_WIDGET(dialog));
}

// Runs OK's checks; FALSE (message given, setting restored) on a failure.
bool checks_pass() {
  // A negative result means that all checks passed. Otherwise just the first failing setting is
  // reported and put back, and the window stays open, so a second bad value is met at the next
  // click on OK or Save.
  const int failed = prefs_first_failed_check(kesp_unit_get_number_of_units());
  if (failed < 0) return true;
  g_message("%s", _(prefs_check_message(failed)));
  prefs_restore_check(failed, opening);
  return false;
}

void close_after_ok(GtkWidget* dialog) {
  forget_dialog(dialog);
  // The tool tip check box merely stores its flag; the change is applied here, once the window is
  // accepted.
  dialogs_ports().tool_tips_enable(show_tool_tips);
}

// ---- page building

// Where the pages go: the notebook, the category tree and the notebook page
// the next one becomes.
struct PrefsPages {
  GtkWidget* notebook;
  GtkCTree* tree;
  int next_page;
};

// A page with its title over its content box (returned), and its row in the
// tree under parent (none: at the top), put in *node when asked.
GtkWidget* append_page(PrefsPages* pages, const char* title, const char* tree_label,
                       GtkCTreeNode* parent, GtkCTreeNode** node = nullptr) {
  GtkWidget* page_box = gtk_vbox_new(FALSE, 0);
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_OUT);
  gtk_box_pack_start(GTK_BOX(page_box), frame, FALSE, TRUE, 0);
  GtkWidget* label = gtk_label_new(title);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_misc_set_padding(GTK_MISC(label), 2, 1);
  gtk_container_add(GTK_CONTAINER(frame), label);
  // Callers pack their groups into this inner box, while the outer page_box is what the notebook
  // holds. The content box expands, so widgets such as the path editors can take the spare height.
  GtkWidget* content = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(content), 4);
  gtk_box_pack_start(GTK_BOX(page_box), content, TRUE, TRUE, 0);
  char* text[1] = {const_cast<char*>(tree_label)};
  // The last two arguments make the node a non-leaf that starts collapsed. It must not be a leaf,
  // because a GtkCTree leaf takes no child rows and some pages are added under others.
  GtkCTreeNode* row = gtk_ctree_insert_node(pages->tree, parent, nullptr, text, 0, nullptr,
                                            nullptr, nullptr, nullptr, FALSE, FALSE);
  // The counter has to stay in step with the notebook, which numbers pages from 0 in the order
  // they are appended. New File gets 0, Display 1 and Interface 2; Directories gets 8, and its six
  // sub-pages 9 to 14. Appending a page without going through here would shift the later rows to
  // wrong pages.
  gtk_ctree_node_set_row_data(pages->tree, row, GINT_TO_POINTER(pages->next_page++));
  if (node) *node = row;
  // The page is shown before it is appended because GtkNotebook refuses to switch to a page whose
  // child is hidden.
  gtk_widget_show_all(page_box);
  gtk_notebook_append_page(GTK_NOTEBOOK(pages->notebook), page_box, nullptr);
  return content;
}

// Returns the box inside the frame, not the frame. A caller that needs the whole group, as
// environment_page does to grey it out, takes the parent of the box.
GtkWidget* group(GtkWidget* content, const char* title) {
  GtkWidget* frame = gtk_frame_new(title);
  gtk_box_pack_start(GTK_BOX(content), frame, FALSE, FALSE, 0);
  GtkWidget* box = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(box), 2);
  gtk_container_add(GTK_CONTAINER(frame), box);
  gtk_widget_show_all(frame);
  return box;
}

GtkWidget* rows_table(GtkWidget* box, int rows) {
  GtkWidget* table = gtk_table_new(rows, 2, FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(table), 2);
  gtk_table_set_row_spacings(GTK_TABLE(table), 2);
  gtk_table_set_col_spacings(GTK_TABLE(table), 4);
  gtk_box_pack_start(GTK_BOX(box), table, FALSE, FALSE, 0);
  gtk_widget_show(table);
  return table;
}

GtkWidget* check(GtkWidget* box, const char* label, gboolean state, gpointer address) {
  GtkWidget* button = gtk_check_button_new_with_label(label);
  // The state is set before the handler is connected, so filling in the window does not count as
  // an edit. The address both names the setting and tells the toggle handler which case applies; a
  // setting that handler does not know is ignored with a warning.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), state);
  g_signal_connect(button, "toggled", G_CALLBACK(file_prefs_toggle_callback), address);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  gtk_widget_show(button);
  return button;
}

// The address and the first value are separate arguments, and the handler is connected after the
// value is in place. The target must outlive the window, which holds for the globals and for
// fields of pending.
GtkWidget* int_spin(int* address, int value, float lower, float upper, float step, float page,
                    float page_size) {
  GtkObject* adj = nullptr;
  GtkWidget* spin =
      kesp_spin_button_new(&adj, float(value), lower, upper, step, page, page_size, 1.0, 0);
  g_signal_connect(adj, "value_changed", G_CALLBACK(file_prefs_int_adjustment_callback), address);
  return spin;
}

// The number, its unit and the address of the setting are tied together through the adjustment.
// All of this data must be attached before the handler is connected, since the handler reads it
// without testing for null.
GtkWidget* mem_size_entry(size_t* setting, size_t bytes) {
  GtkWidget* hbox = gtk_hbox_new(FALSE, 2);
  const int unit = prefs_mem_unit_for(bytes);
  GtkObject* adj = nullptr;
  GtkWidget* spin = kesp_spin_button_new(&adj, float(prefs_mem_shown(bytes, unit)), 0,
                                         4266655744.0f, 1, 16, 0, 1.0, 0);
  g_object_set_data(G_OBJECT(adj), "mem_size", setting);
  g_object_set_data(G_OBJECT(adj), "divided_mem_size",
                    GINT_TO_POINTER(int(prefs_mem_shown(bytes, unit))));
  g_object_set_data(G_OBJECT(adj), "mem_size_unit", GINT_TO_POINTER(unit));
  g_signal_connect(adj, "value_changed", G_CALLBACK(file_prefs_mem_size_callback), nullptr);
  gtk_box_pack_start(GTK_BOX(hbox), spin, FALSE, FALSE, 0);
  // Each item passes the adjustment as its data and carries its unit as the item's value. That is
  // how the unit handler learns both what to update and what was picked.
  GtkWidget* menu = kesp_option_menu_new(G_CALLBACK(file_prefs_mem_size_unit_callback), unit,
                                         _("Bytes"), adj, PREFS_MEM_BYTES, _("KiloBytes"), adj,
                                         PREFS_MEM_KB, _("MegaBytes"), adj, PREFS_MEM_MB, nullptr);
  gtk_box_pack_start(GTK_BOX(hbox), menu, FALSE, FALSE, 0);
  gtk_widget_show_all(hbox);
  return hbox;
}

// A two-field resolution entry with its chain under the fields.
GtkWidget* resolution_entry(int unit, double x, double y, KespChainButton** chain_out) {
  GtkWidget* se = kesp_size_entry_new(2, unit, _("Pixels/%s"), FALSE, FALSE, TRUE, 75,
                                      KESP_SIZE_ENTRY_UPDATE_RESOLUTION);
  KespChainButton* chain = KESP_CHAIN_BUTTON(kesp_chain_button_new(KESP_CHAIN_BOTTOM));
  // The chain starts closed when the two values differ by less than about 0.0000153. So 72 and
  // 72.00001 count as equal, while 72 and 72.001 leave it open and the fields independent.
  kesp_chain_button_set_active(chain, fabs(x - y) < kMinResolution);
  gtk_table_attach_defaults(GTK_TABLE(se), GTK_WIDGET(chain), 1, 3, 3, 4);
  gtk_widget_show(GTK_WIDGET(chain));
  kesp_size_entry_attach_label(KESP_SIZE_ENTRY(se), _("Horizontal"), 0, 1, 0.0);
  kesp_size_entry_attach_label(KESP_SIZE_ENTRY(se), _("Vertical"), 0, 2, 0.0);
  kesp_size_entry_attach_label(KESP_SIZE_ENTRY(se), _("dpi"), 1, 4, 0.0);
  const double values[2] = {x, y};
  // Bounds and values are set here before the callers connect their handlers, so loading the entry
  // does not write to the settings.
  for (int f = 0; f < 2; f++) {
    kesp_size_entry_set_refval_boundaries(KESP_SIZE_ENTRY(se), f, kMinResolution, 65536);
    kesp_size_entry_set_refval(KESP_SIZE_ENTRY(se), f, values[f]);
  }
  *chain_out = chain;
  return se;
}

// The tree is 140 pixels wide, or as wide as its longest label needs in the
// style's font, the labels under the collapsed node counted too.
void fit_tree_width(GtkCTree* tree, GtkCTreeNode* collapsed) {
  GtkCList* list = GTK_CLIST(tree);
  // The window is not on screen yet, so the style, and with it the font the labels are measured
  // in, has to be set up explicitly.
  gtk_widget_ensure_style(GTK_WIDGET(tree));
  // Rows under a collapsed node are not in the list that is measured, so it is opened for the
  // measurement and closed again. The tree must hold all its pages by now, and any other node with
  // children must already be open, as build_window sees to.
  gtk_ctree_expand(tree, collapsed);
  gtk_clist_set_column_width(list, 0, gtk_clist_optimal_column_width(list, 0));
  gtk_ctree_collapse(tree, collapsed);
  // Clears any fixed size first, so that the request returns the natural width. A natural width of
  // 120 then gives 140, while one of 171 is kept.
  gtk_widget_set_size_request(GTK_WIDGET(tree), -1, -1);
  GtkRequisition natural;
  gtk_widget_size_request(GTK_WIDGET(tree), &natural);
  gtk_widget_set_size_request(GTK_WIDGET(tree), MAX(140, natural.width), -1);
}

// "New File": the default size, resolution and type of new images.
void new_file_page(PrefsPages* pages) {
  GtkCTreeNode* node = nullptr;
  GtkWidget* content = append_page(pages, _("New File Settings"), _("New File"), nullptr, &node);
  // Makes the first category the selected one. The tree's handler is already connected and page 0
  // exists, so this also switches the notebook to it.
  gtk_ctree_select(pages->tree, node);
  GtkWidget* box = group(content, _("Default Image Size and Unit"));
  GtkWidget* hb = gtk_hbox_new(FALSE, 0);
  gtk_container_set_border_width(GTK_CONTAINER(hb), 2);
  gtk_box_pack_start(GTK_BOX(box), hb, FALSE, FALSE, 0);
  GtkWidget* size_se = kesp_size_entry_new(2, default_units, "%p", FALSE, FALSE, TRUE, 75,
                                           KESP_SIZE_ENTRY_UPDATE_SIZE);
  kesp_size_entry_attach_label(KESP_SIZE_ENTRY(size_se), _("Width"), 0, 1, 0.0);
  kesp_size_entry_attach_label(KESP_SIZE_ENTRY(size_se), _("Height"), 0, 2, 0.0);
  kesp_size_entry_attach_label(KESP_SIZE_ENTRY(size_se), _("Pixels"), 1, 4, 0.0);
  const double sres[2] = {default_xresolution, default_yresolution};
  const int spix[2] = {default_width, default_height};
  // Resolution and bounds come before the value for each field. The signals are connected after
  // the loop; connected earlier, they could store a half-filled entry as the default size.
  for (int f = 0; f < 2; f++) {
    kesp_size_entry_set_resolution(KESP_SIZE_ENTRY(size_se), f, sres[f], FALSE);
    kesp_size_entry_set_refval_boundaries(KESP_SIZE_ENTRY(size_se), f, 1, 16777216);
    kesp_size_entry_set_refval(KESP_SIZE_ENTRY(size_se), f, spix[f]);
  }
  for (const char* signal : {"unit_changed", "value_changed", "refval_changed"})
    g_signal_connect(size_se, signal, G_CALLBACK(file_prefs_default_size_callback), nullptr);
  gtk_box_pack_start(GTK_BOX(hb), size_se, FALSE, FALSE, 0);
  gtk_widget_show_all(hb);

  box = group(content, _("Default Image Resolution and Resolution Unit"));
  hb = gtk_hbox_new(FALSE, 0);
  gtk_container_set_border_width(GTK_CONTAINER(hb), 2);
  gtk_box_pack_start(GTK_BOX(box), hb, FALSE, FALSE, 0);
  KespChainButton* chain = nullptr;
  GtkWidget* res_se = resolution_entry(default_resolution_units, default_xresolution,
                                       default_yresolution, &chain);
  // The last-seen pair must start out equal to the fields. Left at 0, an edit of the second field
  // would find the first one changed too, and with the chain closed the first would overwrite the
  // edit.
  default_last_x = default_xresolution;
  default_last_y = default_yresolution;
  // Lets the resolution handler find the size entry. It is attached before the signals are
  // connected, so a first change already reaches it.
  g_object_set_data(G_OBJECT(res_se), "size_sizeentry", size_se);
  for (const char* signal : {"unit_changed", "value_changed", "refval_changed"})
    g_signal_connect(res_se, signal, G_CALLBACK(file_prefs_default_resolution_callback), chain);
  gtk_box_pack_start(GTK_BOX(hb), res_se, FALSE, FALSE, 0);
  gtk_widget_show_all(hb);

  GtkWidget* table = rows_table(content, 1);
  kesp_table_attach_aligned(
      GTK_TABLE(table), 0, _("Default Image Type:"), 1.0, 0.5,
      kesp_option_menu_new(G_CALLBACK(file_prefs_toggle_callback), default_type, _("RGB"),
                           &default_type, 0, _("Grayscale"), &default_type, 1, nullptr),
      TRUE);
}

// "Display": the transparency checks and the scaling.
void display_page(PrefsPages* pages) {
  GtkWidget* content = append_page(pages, _("Display Settings"), _("Display"), nullptr);
  GtkWidget* box = group(content, _("Transparency"));
  GtkWidget* table = rows_table(box, 2);
  kesp_table_attach_aligned(
      GTK_TABLE(table), 0, _("Transparency Type:"), 1.0, 0.5,
      kesp_option_menu_new(G_CALLBACK(file_prefs_toggle_callback), transparency_type,
                           _("Light Checks"), &transparency_type, 0, _("Mid-Tone Checks"),
                           &transparency_type, 1, _("Dark Checks"), &transparency_type, 2,
                           _("White Only"), &transparency_type, 3, _("Gray Only"),
                           &transparency_type, 4, _("Black Only"), &transparency_type, 5, nullptr),
      TRUE);
  kesp_table_attach_aligned(
      GTK_TABLE(table), 1, _("Check Size:"), 1.0, 0.5,
      kesp_option_menu_new(G_CALLBACK(file_prefs_toggle_callback), transparency_size,
                           _("Small"), &transparency_size, 0, _("Medium"), &transparency_size, 1,
                           _("Large"), &transparency_size, 2, nullptr),
      TRUE);
  box = group(content, _("Scaling"));
  check(box, _("Cubic Interpolation"), cubic_interpolation, &cubic_interpolation);
}

// "Interface": the preview size, undo levels, recent documents and tool tips;
// its node in the tree holds the next two pages.
GtkCTreeNode* interface_page(PrefsPages* pages) {
  GtkCTreeNode* node = nullptr;
  GtkWidget* content = append_page(pages, _("Interface Settings"), _("Interface"), nullptr, &node);
  GtkWidget* box = group(content, _("General"));
  GtkWidget* table = rows_table(box, 3);
  // Here the data of each item is the size as a pointer and the value is the same size as an int,
  // which serves to find the starting item: a preview size of 64 selects "Medium".
  kesp_table_attach_aligned(
      GTK_TABLE(table), 0, _("Preview Size:"), 1.0, 0.5,
      kesp_option_menu_new(G_CALLBACK(file_prefs_preview_size_callback), preview_size,
                           _("None"), GINT_TO_POINTER(0), 0, _("Small"), GINT_TO_POINTER(32), 32,
                           _("Medium"), GINT_TO_POINTER(64), 64, _("Large"),
                           GINT_TO_POINTER(128), 128, nullptr),
      TRUE);
  kesp_table_attach_aligned(GTK_TABLE(table), 1, _("Levels of Undo:"), 1.0, 0.5,
                            int_spin(&levels_of_undo, levels_of_undo, 0, 255, 1, 5, 0), TRUE);
  // This number is edited in pending, so the running list size stays as it is, whereas the undo
  // level above is written straight to its setting.
  kesp_table_attach_aligned(
      GTK_TABLE(table), 2, _("Recent Documents List Size:"), 1.0, 0.5,
      int_spin(&pending.last_opened_size, pending.last_opened_size, 0, 16, 1, 5, 0), TRUE);
  box = group(content, _("Help System"));
  check(box, _("Show Tool Tips"), show_tool_tips, &show_tool_tips);
  return node;
}

// "Image Windows", under "Interface": the windows' appearance and the pointer.
void image_windows_page(PrefsPages* pages, GtkCTreeNode* interface_node) {
  GtkWidget* content =
      append_page(pages, _("Image Windows Settings"), _("Image Windows"), interface_node);
  GtkWidget* box = group(content, _("Appearance"));
  check(box, _("Resize Window on Zoom"), allow_resize_windows, &allow_resize_windows);
  check(box, _("Show Rulers"), show_rulers, &show_rulers);
  check(box, _("Show Statusbar"), show_statusbar, &show_statusbar);
  GtkWidget* table = rows_table(box, 2);
  // Page size 0: the toolkit refuses spin buttons with another.
  kesp_table_attach_aligned(GTK_TABLE(table), 0, _("Marching Ants Speed:"), 1.0, 0.5,
                            int_spin(&marching_speed, marching_speed, 50, 32000, 10, 100, 0),
                            TRUE);
  GtkWidget* combo = gtk_combo_new();
  gtk_combo_set_use_arrows(GTK_COMBO(combo), FALSE);
  // Allows text that is not in the list, so that a format of the user's own can be typed.
  gtk_combo_set_value_in_list(GTK_COMBO(combo), FALSE, FALSE);
  const char* const formats[][2] = {
      {N_("Custom"), nullptr},
      {N_("Standard"), "%f-%p.%i (%t)"},
      {N_("Show zoom percentage"), "%f-%p.%i (%t) %z%%"},
      {N_("Show zoom ratio"), "%f-%p.%i (%t) %d:%s"},
      {N_("Show reversed zoom ratio"), "%f-%p.%i (%t) %s:%d"},
  };
  for (const auto& f : formats) {
    GtkWidget* item = gtk_list_item_new_with_label(_(f[0]));
    // Each row shows its label but puts a format string into the entry. The first row has no fixed
    // string and takes the format in use when the page is built, so picking it brings that format
    // back after others were tried.
    gtk_combo_set_item_string(GTK_COMBO(combo), GTK_ITEM(item),
                              f[1] ? f[1] : (image_title_format ? image_title_format : ""));
    gtk_container_add(GTK_CONTAINER(GTK_COMBO(combo)->list), item);
    gtk_widget_show(item);
  }
  // The text is set before "changed" is connected, so that showing the current format does not run
  // the handler that replaces it.
  gtk_entry_set_text(GTK_ENTRY(GTK_COMBO(combo)->entry),
                     image_title_format ? image_title_format : "");
  g_signal_connect(GTK_COMBO(combo)->entry, "changed", G_CALLBACK(file_prefs_string_callback),
                   &image_title_format);
  kesp_table_attach_aligned(GTK_TABLE(table), 1, _("Image Title Format:"), 1.0, 0.5, combo,
                            FALSE);
  box = group(content, _("Pointer Movement Feedback"));
  check(box, _("Perfect-but-slow Pointer Tracking"), perfectmouse, &perfectmouse);
  check(box, _("Disable Cursor Updating"), no_cursor_updating, &no_cursor_updating);
}

// "Tool Options", under "Interface": global paint options and the indicators.
void tool_options_page(PrefsPages* pages, GtkCTreeNode* interface_node) {
  GtkWidget* content =
      append_page(pages, _("Tool Options Settings"), _("Tool Options"), interface_node);
  GtkWidget* box = group(content, _("Paint Options"));
  check(box, _("Use Global Paint Options"), global_paint_options, &global_paint_options);
  GtkWidget* label = gtk_label_new(_("(Switching this off does not yet work consistently.)"));
  gtk_misc_set_alignment(GTK_MISC(label), 1.0, 0.5);
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  gtk_widget_show(label);
  box = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(box), 2);
  gtk_box_pack_start(GTK_BOX(content), box, FALSE, FALSE, 0);
  gtk_widget_show(box);
  check(box, _("Display brush and pattern indicators on Toolbar"), show_indicators,
        &show_indicators);
}

// "Environment": memory, 8-bit displays and thumbnails.
void environment_page(PrefsPages* pages) {
  GtkWidget* content = append_page(pages, _("Environment Settings"), _("Environment"), nullptr);
  GtkWidget* box = group(content, _("Resource Consumption"));
  check(box, _("Conservative Memory Usage"), stingy_memory_use, &stingy_memory_use);
  GtkWidget* table = rows_table(box, 2);
  // The tile cache size is edited in pending and leaves the running value alone, while the maximum
  // image size below is written directly. The address given to each entry decides which of the two
  // happens.
  kesp_table_attach_aligned(GTK_TABLE(table), 0, _("Tile Cache Size:"), 1.0, 0.5,
                            mem_size_entry(&pending.tile_cache_size, pending.tile_cache_size),
                            TRUE);
  kesp_table_attach_aligned(GTK_TABLE(table), 1, _("Maximum Image Size:"), 1.0, 0.5,
                            mem_size_entry(&max_new_image_size, max_new_image_size), TRUE);
  box = group(content, _("8-Bit Displays"));
  // Takes the visual of the displays when there is one, else GdkRGB's. At a depth other than 8 the
  // parent of the box, the frame, is made insensitive, which also disables the check boxes added
  // to it afterwards.
  GdkVisual* visual = display_visual() ? display_visual() : gdk_rgb_get_visual();
  if (visual->depth != 8) gtk_widget_set_sensitive(gtk_widget_get_parent(box), FALSE);
  check(box, _("Install Colormap"), install_cmap, &install_cmap);
  check(box, _("Colormap Cycling"), cycled_marching_ants, &cycled_marching_ants);
  box = group(content, _("File Previews / Thumbnails"));
  table = rows_table(box, 1);
  kesp_table_attach_aligned(
      GTK_TABLE(table), 0, _("Try to Write a Thumbnail File:"), 1.0, 0.5,
      kesp_option_menu_new(G_CALLBACK(file_prefs_toggle_callback), thumbnail_mode, "Always",
                           &thumbnail_mode, 1, "Never", &thumbnail_mode, 0, nullptr),
      TRUE);
}

// "Session": window positions and the devices at exit.
void session_page(PrefsPages* pages) {
  GtkWidget* content = append_page(pages, _("Session Management"), _("Session"), nullptr);
  GtkWidget* box = group(content, _("Window Positions"));
  check(box, _("Save Window Positions on Exit"), save_session_info, &save_session_info);
  GtkWidget* hb = gtk_hbox_new(FALSE, 0);
  gtk_container_set_border_width(GTK_CONTAINER(hb), 4);
  gtk_box_pack_start(GTK_BOX(box), hb, FALSE, FALSE, 0);
  GtkWidget* button = gtk_button_new_with_label(_("Clear Saved Window Positions"));
  g_signal_connect(button, "clicked", G_CALLBACK(file_prefs_clear_session_info_callback), nullptr);
  gtk_box_pack_start(GTK_BOX(hb), button, FALSE, FALSE, 0);
  gtk_widget_show_all(hb);
  check(box, _("Always Try to Restore Session"), always_restore_session, &always_restore_session);
  box = group(content, _("Devices"));
  check(box, _("Save Device Status on Exit"), save_device_status, &save_device_status);
}

// "Monitor": where the monitor resolution comes from.
void monitor_page(PrefsPages* pages) {
  GtkWidget* content = append_page(pages, _("Monitor Information"), _("Monitor"), nullptr);
  GtkWidget* box = group(content, _("Get Monitor Resolution"));
  GtkWidget* from_server = gtk_radio_button_new_with_label(nullptr, _("From X Server"));
  gtk_box_pack_start(GTK_BOX(box), from_server, FALSE, FALSE, 0);
  double sx = 0, sy = 0;
  qdisplay_screen_resolution(&sx, &sy);
  char text[81];
  // The server's values are rounded for the label, so 95.98 is shown as 96. Only the text is
  // rounded: the settings take the full values when this source is chosen. The text is cut off if
  // a translation does not fit the buffer.
  g_snprintf(text, sizeof text, _("(Currently %d x %d dpi)"), int(sx + 0.5), int(sy + 0.5));
  GtkWidget* current = gtk_label_new(text);
  gtk_box_pack_start(GTK_BOX(box), current, FALSE, FALSE, 0);
  GtkWidget* manual = gtk_radio_button_new_with_label(
      gtk_radio_button_get_group(GTK_RADIO_BUTTON(from_server)), _("Manually:"));
  gtk_box_pack_start(GTK_BOX(box), manual, FALSE, FALSE, 0);
  GtkWidget* align = gtk_alignment_new(0.5, 0.5, 0.0, 0.0);
  gtk_box_pack_start(GTK_BOX(box), align, FALSE, FALSE, 0);
  KespChainButton* monitor_chain = nullptr;
  GtkWidget* monitor_se = resolution_entry(UNIT_INCH, monitor_xres, monitor_yres,
                                           &monitor_chain);
  // Seeds the pair for the chain, as in new_file_page. The unit signal is not connected here
  // because the handler has no use for the unit.
  monitor_last_x = monitor_xres;
  monitor_last_y = monitor_yres;
  for (const char* signal : {"value_changed", "refval_changed"})
    g_signal_connect(monitor_se, signal, G_CALLBACK(file_prefs_monitor_resolution_callback),
                     monitor_chain);
  gtk_container_add(GTK_CONTAINER(align), monitor_se);
  g_object_set_data(G_OBJECT(from_server), "resolution_xserver_label", current);
  g_object_set_data(G_OBJECT(from_server), "monitor_resolution_sizeentry", monitor_se);
  // The starting choice and the greyed-out half are set by hand, because the "toggled" handler is
  // connected further down. Had it been connected before, setting the buttons could already
  // overwrite the monitor resolution.
  if (using_xserver_resolution) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(from_server), TRUE);
    gtk_widget_set_sensitive(monitor_se, FALSE);
  } else {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(manual), TRUE);
    gtk_widget_set_sensitive(current, FALSE);
  }
  g_signal_connect(from_server, "toggled", G_CALLBACK(file_prefs_res_source_callback), nullptr);
  gtk_widget_show_all(box);
}

// "Directories": the temporary and swap directories; its node in the tree
// holds the search-path pages.
GtkCTreeNode* directories_page(PrefsPages* pages) {
  GtkCTreeNode* node = nullptr;
  GtkWidget* content =
      append_page(pages, _("Directories Settings"), _("Directories"), nullptr, &node);
  GtkWidget* table = gtk_table_new(3, 2, FALSE);
  gtk_table_set_row_spacings(GTK_TABLE(table), 2);
  gtk_table_set_col_spacings(GTK_TABLE(table), 4);
  gtk_box_pack_start(GTK_BOX(content), table, FALSE, TRUE, 0);
  const struct {
    const char* label;
    const char* title;
    // An index into the paths of pending. The same numbering is used by search_path_pages, so a
    // change of the order there has to be made in both tables.
    int path;
  } dirs[] = {{N_("Temp Dir:"), N_("Select Temp Dir"), 0},
              {N_("Swap Dir:"), N_("Select Swap Dir"), 1}};
  int row = 0;
  for (const auto& d : dirs) {
    GtkWidget* fs =
        kesp_file_selection_new(_(d.title), pending.paths[d.path].c_str(), TRUE, TRUE);
    g_signal_connect(fs, "filename_changed", G_CALLBACK(file_prefs_filename_callback),
                     &pending.paths[d.path]);
    kesp_table_attach_aligned(GTK_TABLE(table), row++, _(d.label), 1.0, 0.5, fs, FALSE);
  }
  gtk_widget_show(table);
  return node;
}

// The six search-path pages under "Directories", a path editor each.
void search_path_pages(PrefsPages* pages, GtkCTreeNode* directories_node) {
  const struct {
    const char* tree_label;
    const char* title;
    const char* select;
    // The index follows the order of the stored paths, not that of the tree: "Brushes" comes first
    // here but uses entry 4, and "Plug-Ins" comes fifth but uses entry 2. Rows can be moved freely
    // as long as each keeps its number.
    int path;
  } subs[] = {
      {N_("Brushes"), N_("Brushes Directories"), N_("Select Brushes Dir"), 4},
      {N_("Patterns"), N_("Patterns Directories"), N_("Select Patterns Dir"), 5},
      {N_("Palettes"), N_("Palettes Directories"), N_("Select Palettes Dir"), 6},
      {N_("Gradients"), N_("Gradients Directories"), N_("Select Gradients Dir"), 7},
      {N_("Plug-Ins"), N_("Plug-Ins Directories"), N_("Select Plug-Ins Dir"), 2},
      {N_("Modules"), N_("Modules Directories"), N_("Select Modules Dir"), 3},
  };
  for (const auto& s : subs) {
    GtkWidget* content = append_page(pages, _(s.title), _(s.tree_label), directories_node);
    GtkWidget* editor = kesp_path_editor_new(_(s.select), pending.paths[s.path].c_str());
    g_signal_connect(editor, "path_changed", G_CALLBACK(file_prefs_path_callback),
                     &pending.paths[s.path]);
    gtk_box_pack_start(GTK_BOX(content), editor, TRUE, TRUE, 0);
    gtk_widget_show(editor);
  }
}

// The dialog with its buttons, and a box (returned, not shown) holding the
// category tree (its width set by fit_tree_width once it holds the pages)
// and, in a frame beside it, the notebook of the pages.
GtkWidget* build_shell() {
  // The null data makes each button pass the dialog itself. Cancel is both the default button and
  // the close button, so closing the window from its title bar runs cancel_button and restores the
  // settings.
  prefs_dialog = kesp_dialog_new(_("Preferences"), "kesp_preferences", GTK_WIN_POS_NONE, FALSE,
                                 FALSE, FALSE, _("OK"), ok_button, nullptr, FALSE, FALSE,
                                 _("Save"), save_button, nullptr, FALSE, FALSE, _("Cancel"),
                                 cancel_button, nullptr, TRUE, TRUE, nullptr);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 6);
  gtk_container_set_border_width(GTK_CONTAINER(hbox), 6);
  gtk_container_add(GTK_CONTAINER(GTK_DIALOG(prefs_dialog)->vbox), hbox);

  char* titles[1] = {const_cast<char*>(_("Categories"))};
  prefs_tree = gtk_ctree_new_with_titles(1, 0, titles);
  GtkCTree* tree = GTK_CTREE(prefs_tree);
  gtk_ctree_set_indent(tree, 15);
  gtk_clist_column_titles_passive(GTK_CLIST(tree));
  gtk_box_pack_start(GTK_BOX(hbox), prefs_tree, FALSE, FALSE, 0);

  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
  gtk_box_pack_start(GTK_BOX(hbox), frame, TRUE, TRUE, 0);
  prefs_notebook = gtk_notebook_new();
  gtk_notebook_set_show_tabs(GTK_NOTEBOOK(prefs_notebook), FALSE);
  gtk_notebook_set_show_border(GTK_NOTEBOOK(prefs_notebook), FALSE);
  gtk_container_add(GTK_CONTAINER(frame), prefs_notebook);
  // Both the notebook link and the handler must be in place before new_file_page selects a row,
  // since the selection looks the notebook up through the tree.
  gtk_object_set_user_data(GTK_OBJECT(tree), prefs_notebook);
  g_signal_connect(tree, "tree_select_row", G_CALLBACK(file_pref_tree_select_callback), nullptr);
  return hbox;
}

// The order of these calls fixes the page numbers and the order of the rows. The two pages under
// Interface and the six under Directories need their parent's node first. Interface is opened
// before the width is measured, so that its rows are counted.
void build_window() {
  GtkWidget* hbox = build_shell();
  PrefsPages pages = {prefs_notebook, GTK_CTREE(prefs_tree), 0};
  new_file_page(&pages);
  display_page(&pages);
  GtkCTreeNode* interface_node = interface_page(&pages);
  image_windows_page(&pages, interface_node);
  tool_options_page(&pages, interface_node);
  gtk_ctree_expand(pages.tree, interface_node);
  environment_page(&pages);
  session_page(&pages);
  monitor_page(&pages);
  GtkCTreeNode* directories_node = directories_page(&pages);
  search_path_pages(&pages, directories_node);
  fit_tree_width(pages.tree, directories_node);
  gtk_widget_show_all(hbox);
  gtk_widget_show(prefs_dialog);
}
}  // namespace

// ---- helpers

GtkWidget* kesp_dialog_new(const char* title, const char* wmclass_name, GtkWindowPosition position,
                           gboolean allow_grow, gboolean allow_shrink, gboolean auto_shrink, ...) {
  kesp_return_val_if_fail(title != nullptr, nullptr);
  kesp_return_val_if_fail(wmclass_name != nullptr, nullptr);
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(dialog), wmclass_name, "Kesp");
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  gtk_window_set_position(GTK_WINDOW(dialog), position);
  // GTK takes shrink before grow, the reverse of this function's own parameters.
  gtk_window_set_policy(GTK_WINDOW(dialog), allow_shrink, allow_grow, auto_shrink);
  GtkWidget* area = GTK_DIALOG(dialog)->action_area;
  gtk_container_set_border_width(GTK_CONTAINER(area), 2);
  gtk_box_set_homogeneous(GTK_BOX(area), FALSE);
  GtkWidget* bbox = gtk_hbutton_box_new();
  gtk_box_set_spacing(GTK_BOX(bbox), 4);
  gtk_box_pack_end(GTK_BOX(area), bbox, FALSE, FALSE, 0);
  gtk_widget_show(bbox);
  bool close_taken = false;
  va_list args;
  va_start(args, auto_shrink);
  // Each button is five arguments: label, callback, data, default flag and close flag, and a null
  // label ends the list. The types must match exactly as they are read here, since a variadic call
  // is not checked; a missing terminator would read past the arguments.
  while (const char* label = va_arg(args, const char*)) {
    auto callback = va_arg(args, KespDialogCallback);
    gpointer data = va_arg(args, gpointer);
    const gboolean is_default = va_arg(args, gboolean);
    const gboolean is_close = va_arg(args, gboolean);
    GtkWidget* button = gtk_button_new_with_label(label);
    GTK_WIDGET_SET_FLAGS(button, GTK_CAN_DEFAULT);
    gtk_box_pack_start(GTK_BOX(bbox), button, FALSE, FALSE, 0);
    if (callback)
      g_signal_connect(button, "clicked", G_CALLBACK(callback), data ? data : dialog);
    // The first close button that has a callback wins; later ones still work as buttons. The
    // delete handler gets the same data as the button's click, so both ways of closing act alike.
    if (is_close && callback && !close_taken) {
      close_taken = true;
      g_object_set_data(G_OBJECT(dialog), "kesp_dialog_cancel_callback",
                        reinterpret_cast<gpointer>(callback));
      g_object_set_data(G_OBJECT(dialog), "kesp_dialog_cancel_widget", button);
      g_signal_connect(dialog, "delete_event", G_CALLBACK(kesp_dialog_delete_callback),
                       data ? data : dialog);
    }
    // Comes after packing, because a widget has to be inside a window to become its default, and
    // it needs the can-default flag set above.
    if (is_default) gtk_widget_grab_default(button);
    gtk_widget_show(button);
  }
  va_end(args);
  // Even without a close button the delete event is handled. The handler then finds no callback
  // and still stops GTK from destroying the window, so the title bar's close has no effect.
  if (!close_taken)
    g_signal_connect(dialog, "delete_event", G_CALLBACK(kesp_dialog_delete_callback), nullptr);
  return dialog;
}

// Returning TRUE keeps GTK from destroying the window itself. If it is to close, the callback does
// that, as Cancel does through forget_dialog.
gboolean kesp_dialog_delete_callback(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto callback = reinterpret_cast<KespDialogCallback>(
      g_object_get_data(G_OBJECT(widget), "kesp_dialog_cancel_callback"));
  auto* button = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), "kesp_dialog_cancel_widget"));
  if (callback) callback(button, data);
  return TRUE;
}

// Items come as label, data pointer and int value, ended by a null label. The data must have the
// width of a pointer, which is why plain numbers are wrapped by the callers. If no value equals
// initial, the first item is shown, and the setting is not changed to match it.
GtkWidget* kesp_option_menu_new(GCallback callback, int initial, ...) {
  GtkWidget* menu = gtk_menu_new();
  int history = 0, index = 0;
  va_list args;
  va_start(args, initial);
  while (const char* label = va_arg(args, const char*)) {
    gpointer data = va_arg(args, gpointer);
    const int value = va_arg(args, int);
    GtkWidget* item = gtk_menu_item_new_with_label(label);
    g_signal_connect(item, "activate", callback, data);
    // Handlers read the picked value from here, as the data argument is already taken by the
    // address or the adjustment.
    gtk_object_set_user_data(GTK_OBJECT(item), GINT_TO_POINTER(value));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
    if (value == initial) history = index;
    index++;
  }
  va_end(args);
  GtkWidget* option_menu = gtk_option_menu_new();
  gtk_option_menu_set_menu(GTK_OPTION_MENU(option_menu), menu);
  // Setting the history does not emit "activate", so the starting item does not run the callback.
  gtk_option_menu_set_history(GTK_OPTION_MENU(option_menu), guint(history));
  return option_menu;
}

GtkWidget* kesp_radio_group_new(GCallback callback, int initial, ...) {
  GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 2);
  GSList* group_list = nullptr;
  GtkWidget* active = nullptr;
  va_list args;
  va_start(args, initial);
  while (const char* label = va_arg(args, const char*)) {
    gpointer data = va_arg(args, gpointer);
    const int value = va_arg(args, int);
    GtkWidget* button = gtk_radio_button_new_with_label(group_list, label);
    // The group is fetched again for each button because adding one changes the head of the list.
    // The first button starts a new group from null.
    group_list = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
    gtk_box_pack_start(GTK_BOX(vbox), button, FALSE, FALSE, 0);
    gtk_object_set_user_data(GTK_OBJECT(button), GINT_TO_POINTER(value));
    g_signal_connect(button, "toggled", callback, data);
    if (value == initial) active = button;
    gtk_widget_show(button);
  }
  va_end(args);
  // The handlers are connected by now, so moving the choice away from the first button runs the
  // callback for the one released and the one pressed. If initial is the first button or matches
  // none, nothing toggles and no callback runs.
  if (active) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(active), TRUE);
  return vbox;
}

// Hands the adjustment back because callers connect "value_changed" to it and hang data on it. The
// spin button owns it, so it needs no freeing and goes away with the widget.
GtkWidget* kesp_spin_button_new(GtkObject** adjustment, float value, float lower, float upper,
                                float step_increment, float page_increment, float page_size,
                                float climb_rate, guint digits) {
  *adjustment = gtk_adjustment_new(value, lower, upper, step_increment, page_increment, page_size);
  GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(*adjustment), climb_rate, digits);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
  gtk_widget_set_size_request(spin, 75, -1);
  return spin;
}

void kesp_table_attach_aligned(GtkTable* table, int row, const char* label_text, float xalign,
                               float yalign, GtkWidget* widget, gboolean left_align) {
  GtkWidget* label = gtk_label_new(label_text);
  gtk_misc_set_alignment(GTK_MISC(label), xalign, yalign);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_RIGHT);
  gtk_table_attach(table, label, 0, 1, guint(row), guint(row + 1),
                   GtkAttachOptions(GTK_SHRINK | GTK_FILL), GtkAttachOptions(GTK_SHRINK | GTK_FILL),
                   0, 0);
  gtk_widget_show(label);
  // With left_align the widget sits in an alignment of scale 0, which keeps it at its natural
  // width on the left. Without it the widget is stretched over the column, as the title format and
  // the directory entries are.
  if (left_align) {
    GtkWidget* alignment = gtk_alignment_new(0.0, 1.0, 0.0, 0.0);
    gtk_table_attach(table, alignment, 1, 2, guint(row), guint(row + 1),
                     GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
    gtk_container_add(GTK_CONTAINER(alignment), widget);
    gtk_widget_show(alignment);
  } else {
    gtk_table_attach(table, widget, 1, 2, guint(row), guint(row + 1),
                     GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  }
  gtk_widget_show(widget);
}

// ---- the dialog

void file_pref_cmd_callback(GtkWidget*, gpointer, guint) {
  if (prefs_dialog) {
    gtk_window_present(GTK_WINDOW(prefs_dialog));
    return;
  }
  // Must come before the running values are read, so that both snapshots hold the clamped number.
  prefs_clamp_num_processors();
  if (!pending_made) {
    pending = prefs_running_values();
    pending_made = true;
  }
  // Both snapshots precede build_window, because the pages take addresses into pending and any
  // edit from then on has to be undoable.
  opening = prefs_running_values();
  pending_opening = pending;
  build_window();
}

void file_prefs_ok_callback(GtkWidget*, GtkWidget* dialog) {
  // On a failed check the window stays open for another try. Accepted edits need no copying here:
  // the handlers have already stored them in the settings or in pending.
  if (!checks_pass()) return;
  close_after_ok(dialog);
}

void file_prefs_save_callback(GtkWidget*, GtkWidget* dialog) {
  if (!checks_pass()) return;
  close_after_ok(dialog);
  // Passes both pairs of old and current values, since the running settings and the pending ones
  // are tracked apart. It comes after the checks, so a refused value is not written.
  prefs_save(opening, pending, pending_opening, save_kesprc, qdisplay_screen_resolution);
}

void file_prefs_cancel_callback(GtkWidget*, GtkWidget* dialog) {
  // The window goes first, so that anything its widgets still store on the way out is overwritten
  // by the restore below.
  forget_dialog(dialog);
  // Taken before the restore, which may put these settings back itself. The comparisons below need
  // the values the user had reached, to tell whether previews or displays must be redone.
  const int preview = preview_size;
  const int type = transparency_type, size = transparency_size;
  prefs_restore_opening(opening, pending_opening, &pending);
  if (preview != opening.preview_size)
    file_prefs_preview_size_callback(nullptr, GINT_TO_POINTER(opening.preview_size));
  if (type != opening.transparency_type || size != opening.transparency_size) {
    // Both are assigned before the redraw even if just one differs, because redraw_for_checks
    // reads the two together.
    transparency_type = opening.transparency_type;
    transparency_size = opening.transparency_size;
    redraw_for_checks();
  }
  // Goes through the setter instead of an assignment, as the toggle handler does for the same
  // setting.
  paint_options_set_global(opening.global_paint_options);
}

void file_prefs_toggle_callback(GtkWidget* widget, gpointer data) {
  int value;
  // Serves check boxes, radio buttons and option menu items alike. A toggle button gives 1 or 0,
  // while a menu item gives the value stored by kesp_option_menu_new: picking "Dark Checks"
  // arrives as 2.
  if (GTK_IS_TOGGLE_BUTTON(widget))
    value = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)) ? 1 : 0;
  else
    value = GPOINTER_TO_INT(gtk_object_get_user_data(GTK_OBJECT(widget)));
  // Settings that need nothing beyond storing the value. A new plain check box or menu must have
  // its address listed here, or its changes end in the warning below.
  int* const plain[] = {&allow_resize_windows, &auto_save,        &no_cursor_updating,
                        &show_tool_tips,       &show_rulers,      &show_statusbar,
                        &cubic_interpolation,  &confirm_on_close, &save_session_info,
                        &save_device_status,   &show_indicators,  &always_restore_session,
                        &perfectmouse,         &default_type,     &thumbnail_mode};
  if (data == &transparency_type || data == &transparency_size) {
    *static_cast<int*>(data) = value;
    redraw_for_checks();
  } else if (data == &global_paint_options) {
    paint_options_set_global(value);
  } else if (data == &stingy_memory_use) {
    // For this setting and the next two the global's address merely identifies the widget. The
    // value goes to pending, so the running setting stays as it was.
    pending.stingy_memory_use = value;
  } else if (data == &install_cmap) {
    pending.install_cmap = value;
  } else if (data == &cycled_marching_ants) {
    pending.cycled_marching_ants = value;
  } else {
    for (int* address : plain)
      if (data == address) {
        *address = value;
        return;
      }
    // Reached when the address matches no known setting; nothing is written, because the type
    // behind an unknown pointer cannot be told.
    g_warning("Unknown file_prefs_toggle_callback() invoker - ignored.");
  }
}

GtkWidget* file_prefs_dialog() { return prefs_dialog; }
GtkWidget* file_prefs_notebook() { return prefs_notebook; }
GtkWidget* file_prefs_tree() { return prefs_tree; }
