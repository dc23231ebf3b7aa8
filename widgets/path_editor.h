// KespPathEditor: edits a search path, a list of directories stored as one
// string with ";" between them. The directories are shown as a list with
// four picture buttons (new, up, down, delete) and a directory entry
// (widgets/file_selection.h, directory mode, existence check on) in which
// the selected directory is edited; after "new" the next directory accepted
// there is appended.
//
// "path_changed" (no parameters) follows every change the user makes: a
// directory added or edited, moved or deleted. Building emits nothing. The
// owner reads the whole path back with kesp_path_editor_get_path.
#pragma once

#include <gtk/gtk.h>

#define KESP_TYPE_PATH_EDITOR (kesp_path_editor_get_type())
#define KESP_PATH_EDITOR(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_PATH_EDITOR, KespPathEditor))
#define KESP_IS_PATH_EDITOR(obj) (GTK_CHECK_TYPE((obj), KESP_TYPE_PATH_EDITOR))

struct KespPathEditor {
  GtkVBox vbox;

  GtkWidget* upper_hbox;
  GtkWidget* new_button;
  GtkWidget* up_button;
  GtkWidget* down_button;
  GtkWidget* delete_button;
  GtkWidget* file_selection;  // the directory entry
  GtkWidget* dir_list;        // GtkList, single selection
  GtkWidget* selected_item;   // the item being edited, or null
  int number_of_items;
  // After "new": the directory the entry still showed, which an accepted
  // but unedited entry must not add again. Own copy, or null.
  char* new_base;
};

struct KespPathEditorClass {
  GtkVBoxClass parent_class;
  void (*path_changed)(KespPathEditor* gpe);
};

GtkType kesp_path_editor_get_type();

// Null (after a critical message) without a title or a path. An empty
// segment gives an item with an empty label; nothing follows a final ";".
GtkWidget* kesp_path_editor_new(const char* filesel_title, const char* path);
// A new string the caller frees, null when the list is empty ("" on a failed
// check).
char* kesp_path_editor_get_path(KespPathEditor* gpe);

// The directories of a path, in order (a new string vector).
char** kesp_path_editor_split(const char* path);
