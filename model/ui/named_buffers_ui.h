// The Edit menu's named-buffer commands and the "Paste Named Buffer" dialog
// that pastes or deletes the buffers of model/named_buffers.h.
//
// Dialogs refer to their image window by its display ID and look it up when
// they act, so a window closed meanwhile is never touched; deleting a buffer
// rebuilds the list of every open dialog.
#pragma once

#include <gtk/gtk.h>

struct QDisplay;

struct PasteNamedDialog {
  GtkWidget* shell;
  GtkWidget* list;  // a GtkList; each item's user data is its NamedBuffer
  int paste_into;
  int gdisp_ID;  // the image window the dialog was opened for
};

// Cut Named and Copy Named ask for a name (through the query box of
// the widgets' ports, widgets/widgets_ports.h) and store the cut or copied
// pixels under it;
// Paste Named opens the dialog.
void named_edit_cut(QDisplay* gdisp);
void named_edit_copy(QDisplay* gdisp);
void named_edit_paste(QDisplay* gdisp);

// Opens a "Paste Named Buffer" dialog for the display; the record is freed
// when the dialog closes.
PasteNamedDialog* paste_named_buffer_dialog(QDisplay* gdisp);
