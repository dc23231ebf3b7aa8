// Palettes and the painting colours.
//
// Palettes are named, ordered lists of named RGB colours kept in
// "KESP Palette" text files; every file of "palette-path" is read into
// palettes_list, sorted by name (strcmp; equal names keep their load order).
// The module owns the list and every palette in it. A palette's changed
// flag is set by every change and cleared by reading its file or by writing
// it successfully; palettes whose changes could not be written stay listed
// when the list is emptied for a refresh.
//
// Files are written whole or not at all (base/file_write.h).
//
// The module also owns the foreground colour (black at start) and the
// background colour (white). With an interface every change is announced on
// the paint context (resources/paint_context.h), whose listeners store the
// display pixel, redraw the colour area and, for the foreground, the device
// status, in that order.
#pragma once

#include <glib.h>

#include "resources/palette_dialog.h"  // palette_dialogs_free



struct PaletteColor {
  guchar red, green, blue;
  char* name;    // never null
  int position;  // index in its palette
};

struct Palette {
  char* name;
  char* filename;  // null: never written
  GSList* colors;  // PaletteColor, owned, in order
  int n_colors;
  gboolean changed;
  gpointer preview;  // the list thumbnail (a GdkPixmap of the palette windows), released here
};

extern GSList* palettes_list;
extern int num_palettes;
// The palette read from the file named by the "default-palette" setting
// (base/settings.h holds the setting itself), or null.
extern Palette* default_palette_entry;

void palettes_init(gboolean no_data);
// Reads "palette-path" into the list (unless no_data); palettes already in
// the list stay.
void palettes_load(gboolean no_data);
// Reads one file; a bad file is reported and leaves the list unchanged.
// Lines are read whole; a blank line is a colour, as the format says.
void palette_file_load(const char* filename);
// Writes every changed palette, frees every palette written or unchanged
// and keeps the others listed; forgets default_palette_entry.
void palettes_save_and_free();
// Shut-down: palettes_save_and_free, then frees what is left.
void palettes_free();
void palettes_save_changed();
GSList* palette_list_insert(GSList* list, Palette* palette, int index);

// Appends a colour ("Untitled" for a null name); null for a null palette.
PaletteColor* palette_add_color(Palette* palette, const char* name, int r, int g, int b);
// A new empty palette in the first directory of "palette-path", shown in the
// dialog and written at once. Takes ownership of name. Null, with a message,
// for a name that is not a safe file name or whose file exists or belongs to
// another palette.
Palette* palette_create(PaletteDialog* dialog, char* name);
// Writes the palette; TRUE (and the changed flag cleared) only when the
// whole file was written. A null filename does nothing and gives FALSE.
gboolean palette_file_save(Palette* palette, const char* filename);
void palette_free(Palette* palette);
void palette_color_free(PaletteColor* color);

void palette_get_foreground(guchar* r, guchar* g, guchar* b);
void palette_get_background(guchar* r, guchar* g, guchar* b);
// Each argument is taken as a byte; with an interface the change is
// announced on the paint context (resources/paint_context.h).
void palette_set_foreground(int r, int g, int b);
void palette_set_background(int r, int g, int b);
void palette_set_default_colors();
void palette_swap_colors();
// The colour picker's colour: while the palette editor is shown, state 0
// appends it to the editor's palette and state 1 overwrites the editor's
// selected colour; then it becomes the colour area's active colour.
void palette_set_active_color(int r, int g, int b, int state);
