// KespFileSelection: a one-line field for a file or directory name, with a
// browse button (" ... ") that opens the toolkit's file selection dialog and,
// with the existence check on, a picture left of it telling whether the name
// exists (a tick) or not (a cross). In directory mode only a directory
// counts as existing, otherwise only a regular file.
//
// Each accepted name is normalised (surrounding white space removed, trailing
// "/" dropped except for a lone "/") and announced with "filename_changed"
// (no parameters): after Enter, whenever the entry loses the keyboard focus,
// after "Select" in the browse dialog and by kesp_file_selection_set_filename
// (also the one inside kesp_file_selection_new). A name that does not exist
// is still accepted.
//
// The entry and the browse button are public: the path editor changes their
// sensitivity and moves the focus into the entry.
#pragma once

#include <gtk/gtk.h>

#define KESP_TYPE_FILE_SELECTION (kesp_file_selection_get_type())
#define KESP_FILE_SELECTION(obj) \
  (GTK_CHECK_CAST((obj), KESP_TYPE_FILE_SELECTION, KespFileSelection))
#define KESP_IS_FILE_SELECTION(obj) (GTK_CHECK_TYPE((obj), KESP_TYPE_FILE_SELECTION))

struct KespFileSelection {
  GtkHBox hbox;

  GtkWidget* file_exists;  // the existence picture, or null
  GtkWidget* entry;
  GtkWidget* browse_button;
  GtkWidget* file_selection;  // the browse dialog, made at the first browse
  GdkPixmap* yes_pixmap;
  GdkBitmap* yes_mask;
  GdkPixmap* no_pixmap;
  GdkBitmap* no_mask;
  char* title;  // own copy
  gboolean dir_only;
  gboolean check_valid;
};

struct KespFileSelectionClass {
  GtkHBoxClass parent_class;
  void (*filename_changed)(KespFileSelection* gfs);
};

GtkType kesp_file_selection_get_type();

GtkWidget* kesp_file_selection_new(const char* title, const char* filename, gboolean dir_only,
                                   gboolean check_valid);
// A new copy of the entry's text (not normalised before the next accepted
// name), which the caller frees; "" on a failed check.
char* kesp_file_selection_get_filename(GtkWidget* widget);
void kesp_file_selection_set_filename(GtkWidget* widget, const char* filename);

// The normalised form of a typed name (new string): what the entry shows
// after accepting it.
char* kesp_file_selection_normalize(const char* text);
