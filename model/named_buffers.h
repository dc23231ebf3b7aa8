// Named edit buffers: private copies of cut or copied pixels kept under a
// name the user gives, and the "Paste Named Buffer" dialog that pastes or
// deletes them.
//
// All named buffers are in one program-wide list in order of creation; each
// owns its tiles and name. Dialogs refer to their image window by its
// display ID and look it up when they act, so a window closed meanwhile is
// never touched; deleting a buffer rebuilds the list of every open dialog.
#pragma once

#include <gtk/gtk.h>

#include "pixel/tile_manager.h"

struct QDisplay;

struct NamedBuffer {
  TileManager* buf;
  char* name;
};

struct PasteNamedDialog {
  GtkWidget* shell;
  GtkWidget* list;  // a GtkList; each item's user data is its NamedBuffer
  int paste_into;
  int gdisp_ID;  // the image window the dialog was opened for
};

// Appends a copy (sharing whole tiles copy-on-write) of the tiles under a
// copy of the name; nothing without tiles.
void named_buffer_new(TileManager* tiles, const char* name);
// The buffers, oldest first (owned by the list).
GSList* named_buffers_list();
void named_buffers_free();

// The Edit menu commands: Cut Named and Copy Named ask for a name and store
// the cut or copied pixels under it; Paste Named opens the dialog.
void named_edit_cut(QDisplay* gdisp);
void named_edit_copy(QDisplay* gdisp);
void named_edit_paste(QDisplay* gdisp);

// Opens a "Paste Named Buffer" dialog for the display; the record is freed
// when the dialog closes.
PasteNamedDialog* paste_named_buffer_dialog(QDisplay* gdisp);
