/*
 * Keeps an ordered list of file names without duplicates, read from "ideas" on first need and
 * shown in a window that may or may not exist. Edits change the name vector first and then, if the
 * window is open, repeat the change at the same place in its list store, so a row number is also
 * an index into the vector. Closing the window, by its frame or by the toolbar, saves the list and
 * geometry before the window's record is freed. A file that could be read only in part, or not at
 * all, blocks saving.
 */
#include "dialogs/document_index.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <unordered_set>

#include "base/file_read.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "files/file_dialogs.h"
#include "files/file_ops.h"
#include "model/kesp_image.h"

// Null while there is no window. The helpers test it, so the list can be changed with the window
// closed.
DocumentIndex* ideas = nullptr;

namespace {

// The index itself (idea_list), the remembered geometry and how "ideas"
// was read. The list stays the truth while the window is open; the window's
// store mirrors it, and the set makes the duplicate check constant time.
struct IdeaState {
  std::vector<std::string> names;
  std::unordered_set<std::string> listed;
  IdeaGeometry geometry{0, 0, 0, 0};
  // Set before the read and left set when it fails, so the file is tried, and a failure reported,
  // once.
  bool loaded = false;
  IdeaFileRead read = IdeaFileRead::missing;
  // Keeps the refusal to save from being reported again at later closes.
  bool refusal_reported = false;
  // The last status message, kept even when no window can show it.
  std::string status;
};

IdeaState& state() {
  static IdeaState s;
  return s;
}

char* ideas_path() { return kesp_personal_file("ideas"); }

// A message naming the file (one %s) and the reason (another).
void report_unreadable(const char* format, const char* path, int error) {
  // File names need not be UTF-8, which messages require, so a display form is made.
  GCharPtr shown(g_filename_display_name(path));
  g_message(format, shown.get(), kesp_file_read_strerror(error));
}

void ensure_loaded() {
  IdeaState& s = state();
  if (s.loaded) return;
  s.loaded = true;
  GCharPtr path(ideas_path());
  int error = 0;
  s.read = ideas_read_file(path.get(), &s.geometry, &s.names, &s.listed, &error);
  if (s.read == IdeaFileRead::unreadable)
    report_unreadable(_("The document index \"%s\" could not be read: %s"), path.get(), error);
}

// Popping before pushing keeps one message on the bar's stack, instead of letting old ones pile up
// beneath it.
void status_push(const char* text) {
  state().status = text;
  if (!ideas) return;
  gtk_statusbar_pop(GTK_STATUSBAR(ideas->status), ideas->context_id);
  gtk_statusbar_push(GTK_STATUSBAR(ideas->status), ideas->context_id, text);
}

// Returns the selected row, which is also the index into the names, or -1 with no window or no
// selection. The list is flat, so the path's first index is the whole position.
int selected_place() {
  if (!ideas) return -1;
  GtkTreeIter iter;
  GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(ideas->list));
  if (!gtk_tree_selection_get_selected(sel, nullptr, &iter)) return -1;
  GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(ideas->store), &iter);
  const int place = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return place;
}

// A negative place is ignored, so callers can pass "count - 1" for an empty list. Scrolling waits
// until the list is realized; before that only the selection is set.
void select_place(int place) {
  if (!ideas || place < 0) return;
  GtkTreePath* path = gtk_tree_path_new_from_indices(place, -1);
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(ideas->list)), path);
  if (gtk_widget_get_realized(ideas->list))
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(ideas->list), path, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(path);
}

void store_insert(int place, const std::string& name) {
  GtkTreeIter iter;
  gtk_list_store_insert_with_values(ideas->store, &iter, place, 0, name.c_str(), -1);
}

void store_remove(int place) {
  GtkTreeIter iter;
  if (gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(ideas->store), &iter, nullptr, place))
    gtk_list_store_remove(ideas->store, &iter);
}

// The inside's screen position and size, into the remembered geometry.
void create_idea_list() {
  // An unrealized window has no GDK window to ask, so the geometry already remembered stays as it
  // was.
  if (!ideas || !gtk_widget_get_realized(ideas->window)) return;
  IdeaGeometry& g = state().geometry;
  gdk_window_get_origin(ideas->window->window, &g.x, &g.y);
  g.width = ideas->window->allocation.width;
  g.height = ideas->window->allocation.height;
}

void save_idea_manager() {
  IdeaState& s = state();
  ensure_loaded();
  // A missing file does not block the save, so an index begun without "ideas" still gets written.
  // The names read before an error stay usable in memory.
  if (s.read == IdeaFileRead::unreadable || s.read == IdeaFileRead::partial) {
    // Writing now would drop what could not be read.
    if (!s.refusal_reported)
      g_message(_("The document index was not saved: \"ideas\" could not be read completely."));
    s.refusal_reported = true;
    return;
  }
  // Must run while the window's record still exists; with no window, the geometry read from the
  // file is written back.
  create_idea_list();
  GCharPtr path(ideas_path());
  const int error = ideas_write_file(path.get(), s.geometry, s.names);
  if (error) {
    GCharPtr shown(g_filename_display_name(path.get()));
    g_message(_("Could not write the document index \"%s\": %s"), shown.get(), g_strerror(error));
  }
}

// Drops this record's reference to the store; the tree view holds its own until it is destroyed.
// Callers that destroy the window themselves must copy its pointer first.
void free_record() {
  g_free(ideas->title);
  g_object_unref(ideas->store);
  delete ideas;
  ideas = nullptr;
}

// Returning FALSE lets GTK destroy the window, so the handler frees the record but not the widget.
gboolean idea_window_delete_event_callback(GtkWidget*, GdkEvent*, gpointer) {
  save_idea_manager();
  free_record();
  return FALSE;
}

// The store holds the raw file name, which opening needs; the conversion to displayable UTF-8
// happens here, at drawing time. The model returns a copy, so both strings are freed.
void name_cell(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter,
               gpointer) {
  char* name = nullptr;
  gtk_tree_model_get(model, iter, 0, &name, -1);
  char* shown = g_filename_display_name(name ? name : "");
  g_object_set(cell, "text", shown, nullptr);
  g_free(shown);
  g_free(name);
}

// Acts on double clicks and returns FALSE in all cases, so the tree view still handles the press
// and updates the selection.
gboolean list_button_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->type != GDK_2BUTTON_PRESS) return FALSE;
  GtkTreePath* path = nullptr;
  if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(widget), int(event->x), int(event->y), &path,
                                     nullptr, nullptr, nullptr))
    return FALSE;
  const size_t place = size_t(gtk_tree_path_get_indices(path)[0]);
  gtk_tree_path_free(path);
  if (place < state().names.size()) {
    const std::string name = state().names[place];  // opening may change the list
    open_or_raise(name.c_str());
  }
  return FALSE;
}

void list_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data,
                             guint info, guint, gpointer) {
  // Info 0 is the number given to "text/uri-list" when the list is made a drop target.
  if (info != 0 || !data || gtk_selection_data_get_length(data) <= 0) return;
  std::vector<std::string> refused;
  const std::vector<std::string> files = idea_uri_list_files(
      reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
      size_t(gtk_selection_data_get_length(data)), &refused);
  for (const std::string& line : refused) g_message(_("Not a local file: %s"), line.c_str());
  for (const std::string& file : files) file_open(file.c_str(), file.c_str());
}

void up_callback(GtkWidget*, gpointer) {
  const int place = selected_place();
  // idea_move returns the distance really moved. At the top row, an offset of -1 is clamped to 0,
  // which differs from -1 and gives the "cannot be moved" message.
  if (place < 0)
    status_push(_("There's no selection to move up."));
  else if (idea_move(place, -1, TRUE) != -1)
    status_push(_("This file cannot be moved up."));
}

void down_callback(GtkWidget*, gpointer) {
  const int place = selected_place();
  if (place < 0)
    status_push(_("There's no selection to move down."));
  else if (idea_move(place, 1, TRUE) != 1)
    status_push(_("This file cannot be moved down."));
}

void remove_callback(GtkWidget*, gpointer) {
  int place = selected_place();
  if (place < 0) {
    status_push(_("There's no selection to remove."));
    return;
  }
  IdeaState& s = state();
  // The set entry goes first because its key is read from the vector element that the next line
  // destroys.
  s.listed.erase(s.names[size_t(place)]);
  s.names.erase(s.names.begin() + place);
  store_remove(place);
  // The selection passes to the entry that took the removed one's place, or to the new last one.
  // Removing row 2 of 3 leaves size 2 and selects row 1; removing the sole entry gives -1, which
  // selects nothing.
  if (place >= int(s.names.size())) place = int(s.names.size()) - 1;
  select_place(place);
}

// Adapts the two-argument "clicked" signal to the menu callback's three arguments.
void open_callback(GtkWidget* widget, gpointer) { file_open_callback(widget, nullptr, 0); }

void make_idea_window() {
  IdeaState& s = state();
  ensure_loaded();
  // The global is set before the widgets are built because status_push, store_insert and
  // select_place, used below, work through it.
  ideas = new DocumentIndex{};
  ideas->title = g_strdup(_("Document Index"));
  ideas->store = gtk_list_store_new(1, G_TYPE_STRING);
  ideas->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(ideas->window), ideas->title);
  gtk_container_set_border_width(GTK_CONTAINER(ideas->window), 0);
  g_signal_connect(ideas->window, "delete_event", G_CALLBACK(idea_window_delete_event_callback),
                   nullptr);

  GtkWidget* toolbar = gtk_toolbar_new();
  gtk_toolbar_set_style(GTK_TOOLBAR(toolbar), GTK_TOOLBAR_TEXT);
  gtk_toolbar_set_show_arrow(GTK_TOOLBAR(toolbar), FALSE);  // every item always in reach
  struct Item {
    const char* text;
    const char* tooltip;
    const char* private_tip;
    GCallback action;
  };
  // N_ only marks the texts for translation; the loop translates them with _ when it makes the
  // buttons.
  const Item items[] = {
      {N_("Open"), N_("Open a file"), "Toolbar/Open", G_CALLBACK(open_callback)},
      {N_("Up"), N_("Move the selected entry up in the index"), "Toolbar/Up",
       G_CALLBACK(up_callback)},
      {N_("Down"), N_("Move the selected entry down in the index"), "Toolbar/Down",
       G_CALLBACK(down_callback)},
      {N_("Remove"), N_("Remove the selected entry from the index"), "Toolbar/Remove",
       G_CALLBACK(remove_callback)},
      {N_("Close"), N_("Close the Document Index"), "Toolbar/Hide",
       G_CALLBACK(idea_hide_callback)},
  };
  for (const Item& item : items) {
    GtkToolItem* button = gtk_tool_button_new(nullptr, _(item.text));
    gtk_tool_item_set_tooltip_text(button, _(item.tooltip));
    // The private tooltip names the item, so that help can find it.
    gtk_widget_set_name(GTK_WIDGET(button), item.private_tip);
    g_signal_connect(button, "clicked", item.action, nullptr);
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar), button, -1);
  }

  ideas->list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(ideas->store));
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(ideas->list), FALSE);
  GtkCellRenderer* cell = gtk_cell_renderer_text_new();
  GtkTreeViewColumn* column = gtk_tree_view_column_new();
  gtk_tree_view_column_pack_start(column, cell, TRUE);
  gtk_tree_view_column_set_cell_data_func(column, cell, name_cell, nullptr, nullptr);
  gtk_tree_view_append_column(GTK_TREE_VIEW(ideas->list), column);
  // Browse mode allows one selected row at most, which is what selected_place and the Up, Down and
  // Remove buttons count on.
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(ideas->list)),
                              GTK_SELECTION_BROWSE);
  g_signal_connect(ideas->list, "button_press_event", G_CALLBACK(list_button_press), nullptr);
  static const GtkTargetEntry uri_list[] = {{const_cast<char*>("text/uri-list"), 0, 0}};
  gtk_drag_dest_set(ideas->list, GTK_DEST_DEFAULT_ALL, uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(ideas->list, "drag_data_received", G_CALLBACK(list_drag_data_received),
                   nullptr);

  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_ALWAYS);
  gtk_container_add(GTK_CONTAINER(scrolled), ideas->list);

  ideas->status = gtk_statusbar_new();
  ideas->context_id = gtk_statusbar_get_context_id(GTK_STATUSBAR(ideas->status), "main context");
  GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), toolbar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), scrolled, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), ideas->status, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(ideas->window), vbox);
  status_push("GTK successfully started");

  // Place -1 appends, so the rows end up in the vector's order.
  for (const std::string& name : s.names) store_insert(-1, name);
  select_place(int(s.names.size()) - 1);

  // A remembered geometry that no longer fits the screen is not applied as
  // it stands (an oversized window is an X error).
  GdkScreen* screen = gtk_window_get_screen(GTK_WINDOW(ideas->window));
  const IdeaGeometry g = idea_geometry_clamp(s.geometry, gdk_screen_get_width(screen),
                                             gdk_screen_get_height(screen));
  // With no complete file and no names there is nothing to restore, and size and position are left
  // to GTK and the window manager.
  const bool remembered = s.read == IdeaFileRead::complete || !s.names.empty();
  // A default size, not a request: the user can still make the window smaller.
  if (remembered && g.width > 0) gtk_window_set_default_size(GTK_WINDOW(ideas->window), g.width, g.height);
  // The move comes after the show because window managers often choose the place of a newly shown
  // window themselves.
  gtk_widget_show_all(ideas->window);
  if (remembered) gtk_window_move(GTK_WINDOW(ideas->window), g.x, g.y);
}

gboolean image_has_name(KespImage* image, const char* name) {
  return image->has_filename && image->filename && strcmp(image->filename, name) == 0;
}

}  // namespace

// A position below 0 or beyond the end appends: with 3 names, both -1 and 7 give place 3. A name
// already listed is neither moved nor selected.
void idea_add_in_position_with_select(const char* name, int position, gboolean select) {
  if (!name || !*name) return;
  // Loading first lets the duplicate check see the names from the file.
  ensure_loaded();
  IdeaState& s = state();
  if (s.listed.count(name)) return;
  const int count = int(s.names.size());
  const int place = position < 0 || position > count ? count : position;
  s.names.insert(s.names.begin() + place, name);
  s.listed.insert(name);
  if (!ideas) return;
  store_insert(place, name);
  if (select) select_place(place);
}

void idea_add(const char* name) { idea_add_in_position_with_select(name, 0, TRUE); }

// Returns the signed distance moved, 0 when the place is out of range or the entry is already at
// that end. The set of listed names needs no change.
int idea_move(int place, int offset, gboolean select) {
  IdeaState& s = state();
  const int count = int(s.names.size());
  if (place < 0 || place >= count) return 0;
  const int target = CLAMP(place + offset, 0, count - 1);
  if (target == place) return 0;
  const std::string name = s.names[size_t(place)];
  s.names.erase(s.names.begin() + place);
  // The target is the final index, with no correction for the erased element: moving a by 2 in a,
  // b, c, d leaves b, c, d, and inserting at 2 gives b, c, a, d.
  s.names.insert(s.names.begin() + target, name);
  if (ideas) {
    store_remove(place);
    store_insert(target, name);
    if (select) select_place(target);
  }
  return target - place;
}

void raise_idea_callback(GtkWidget*, gpointer, guint) {
  if (ideas)
    gtk_window_present(GTK_WINDOW(ideas->window));
  else
    make_idea_window();
}

void idea_hide_callback(GtkWidget*, gpointer) {
  const IdeaState& s = state();
  // An open window is saved even when its list is empty, so that removing the last entry is
  // recorded. Without a window, an empty list with zero width and height is not written.
  if (ideas || !s.names.empty() || s.geometry.width || s.geometry.height) save_idea_manager();
  if (!ideas) return;
  GtkWidget* window = ideas->window;
  // The record goes before the widget, so handlers that run during destruction find a null record.
  free_record();
  gtk_widget_destroy(window);
}

void close_idea_window() {
  // Nothing was ever read or added: "ideas" stays as it is.
  if (!state().loaded) return;
  idea_hide_callback(nullptr, nullptr);
}

// Names are compared byte for byte, so another spelling of the same path counts as a different
// file and is opened.
void open_or_raise(const char* name) {
  struct Find {
    const char* name;
    bool found;
  } find{name, false};
  // The lambda captures nothing so that it can serve as a plain C callback; the name and the
  // result travel through the data pointer.
  qimage_foreach(
      [](gpointer image, gpointer data) {
        auto* f = static_cast<Find*>(data);
        if (image_has_name(static_cast<KespImage*>(image), f->name)) f->found = true;
      },
      &find);
  if (!find.found) file_open(name, name);
}

// Opens "ideas" and consumes its geometry, leaving the stream at the entries for
// idea_manager_parse_line. It neither uses nor fills the shared list. The four outputs are set
// even on failure, to zeros, and a missing file gives null without a message.
FILE* idea_manager_parse_init(int* x, int* y, int* width, int* height) {
  GCharPtr path(ideas_path());
  int error = 0;
  FILE* fp = ideas_open(path.get(), &error);
  if (!fp && error != ENOENT)
    report_unreadable(_("The recent files could not be read from \"%s\": %s"), path.get(), error);
  IdeaGeometry g{0, 0, 0, 0};
  if (fp) idea_read_geometry(fp, &g);
  *x = g.x;
  *y = g.y;
  *width = g.width;
  *height = g.height;
  return fp;
}

// Skips empty names and returns a new string to be released with g_free, or null once no further
// entry can be read. The stream is left open.
char* idea_manager_parse_line(FILE* fp) {
  std::string name;
  while (idea_read_entry(fp, &name) == IdeaEntryRead::entry)
    if (!name.empty()) return g_strndup(name.data(), name.size());
  return nullptr;
}

// The reference is to the live list, so adding, moving or removing an entry can invalidate
// iterators and element references taken from it.
const std::vector<std::string>& idea_list_names() {
  ensure_loaded();
  return state().names;
}

IdeaFileRead idea_list_read_state() {
  // Without this the initial "missing" could be returned for a file nobody has tried to read yet.
  ensure_loaded();
  return state().read;
}

std::string idea_status_text() { return state().status; }

// Destroying the window directly does not emit "delete_event", so nothing is saved. The fresh
// state makes the next use read the file again.
void idea_reset_for_tests() {
  if (ideas) {
    GtkWidget* window = ideas->window;
    free_record();
    gtk_widget_destroy(window);
  }
  state() = IdeaState{};
}
