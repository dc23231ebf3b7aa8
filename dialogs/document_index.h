// The document index: the names of the image files the user opened or
// saved, newest first, kept in the personal file "ideas" and shown in the
// "Document Index" window, from which a double click or a drop opens them.
//
// The index is one list for the whole run. It is read from "ideas" when it
// is first needed; while the window is open the window shows it. It is
// written back when the window closes and at shut-down, through a temporary
// file and a rename; a file that could not be read completely (unreadable,
// or stopped by a corrupt entry) is never written over, so nothing it held
// is lost. Main-loop thread only.
#pragma once

#include <gtk/gtk.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "dialogs/idea_file.h"

// The open window's record; `ideas` is nullptr while the window is closed.
struct DocumentIndex {
  GtkWidget* window;
  GtkWidget* list;        // a tree view over store, one column of names
  GtkListStore* store;
  GtkWidget* status;      // the status bar
  guint context_id;       // its "main context"
  char* title;
};
extern DocumentIndex* ideas;

// Inserts the name at the top and selects it, unless it is listed already
// (then nothing moves). File handling calls it after every successful open
// and save.
void idea_add(const char* name);
// Inserts the name at position (negative: at the end) unless it is listed;
// with select the new entry becomes the selected one in the window.
void idea_add_in_position_with_select(const char* name, int position, gboolean select);
// "/File/Dialogs/Document Index...": raises the window, building it first
// when it is closed.
void raise_idea_callback(GtkWidget* widget, gpointer data, guint action);
// Shut-down: saves the index when there is anything to save and destroys
// the window.
void close_idea_window();
// The window's Close: saves, then destroys the window.
void idea_hide_callback(GtkWidget* widget, gpointer data);
// Moves the entry at place by offset (kept inside the list), selecting it;
// returns how far it moved.
int idea_move(int place, int offset, gboolean select);
// Opens the file unless an open image already has exactly this file name.
void open_or_raise(const char* name);

// Opens "ideas" for reading after reading its first line into the four
// integers; nullptr when it cannot be opened (a file that is there but no
// regular file, or too long, gets a message). The caller closes the stream.
FILE* idea_manager_parse_init(int* x, int* y, int* width, int* height);
// The next name as a new string (g_free), nullptr at the end or at a corrupt
// entry.
char* idea_manager_parse_line(FILE* fp);

// The index as it stands (the window's order when it is open).
const std::vector<std::string>& idea_list_names();
// How the file was read when the index was first needed.
IdeaFileRead idea_list_read_state();
// The status bar's current text, "" when none.
std::string idea_status_text();
// Forgets the list, the geometry and the read state so the next use reads
// "ideas" again, destroying the window without saving. For test fixtures only.
void idea_reset_for_tests();
