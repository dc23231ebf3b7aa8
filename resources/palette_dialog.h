// The palette windows: the palette window ("Color Palette", a notebook of
// the colour grid and the palette list) and the palette editor ("Color
// Palette Edit", grid and list side by side with the palette buttons).
//
// A PaletteDialog shows one palette of palettes_list in its grid and, in it,
// the selected colour; its list has one row per palette, the row data being
// the Palette. The module owns both records and builds each window once, on
// first use; closing only hides it. palette_dialogs_free ends them.
//
// Choosing a colour makes it the active painting colour without marking
// its palette changed: only adding, editing, renaming or deleting colours
// does. Palette names and colour names are shown readable whatever their
// bytes (Latin-1 when they are not UTF-8) and kept byte for byte.
#pragma once

#include <gtk/gtk.h>

#include <vector>

struct ColorSelect;
struct Palette;
struct PaletteColor;

struct PaletteDialog {
  Palette* palette;     // the palette shown, or null
  PaletteColor* color;  // its selected colour, or null
  int layout = 0;       // 1 the palette window, 0 the editor
  GtkWidget* shell = nullptr;
  GtkWidget* color_area = nullptr;  // the grid: a drawing area showing `pixels`
  GtkWidget* scrolled_window = nullptr;
  GtkWidget* color_name = nullptr;  // editable only while a colour is selected
  GtkWidget* clist = nullptr;       // columns "Palette", "Ncols", "Name"
  GtkWidget* popup_menu = nullptr;  // "Edit", "New", "Delete"
  GtkWidget* popup_small_menu = nullptr;  // "New"
  GtkWidget* zoom_in = nullptr;
  GtkWidget* zoom_out = nullptr;
  // Editor: "New", "Delete", "Save", "Import", "Merge" and "Refresh";
  // palette window: "Edit". Both: "Close".
  GtkWidget* new_button = nullptr;
  GtkWidget* delete_button = nullptr;
  GtkWidget* save_button = nullptr;
  GtkWidget* import_button = nullptr;
  GtkWidget* merge_button = nullptr;
  GtkWidget* refresh_button = nullptr;
  GtkWidget* edit_button = nullptr;
  GtkWidget* close_button = nullptr;
  ColorSelect* color_select = nullptr;  // Edit's colour dialog, or null
  gboolean color_select_active = FALSE;
  GdkGC* gc = nullptr;
  gulong entry_signal = 0;
  double zoom_factor = 1.0;
  int columns = 16;
  gboolean freeze_update = FALSE;
  std::vector<guchar> pixels;  // the grid, RGB
  int grid_width = 0, grid_height = 0;
};

extern PaletteDialog* palette_main_dialog;  // the palette window, or null
extern PaletteDialog* palette_edit_dialog;  // the editor, or null

// The palette window: built once, shown at its remembered place, or shown
// again or raised. Called from the menu.
void palette_dialog_create();
// The editor, built once and shown or raised; with a palette, shows it and
// selects its row.
void palette_editor_open(Palette* palette);
// Shut-down: destroys the import dialog and both windows, remembering the
// palette window's place.
void palette_dialogs_free();
// TRUE while the dialog's window is on the screen (a record without a window
// never is).
gboolean palette_dialog_shown(const PaletteDialog* dialog);

// Puts a row for the palette into the dialog's list at index (palette_create
// calls it for the dialog it creates in).
void palette_dialog_insert(PaletteDialog* dialog, Palette* palette, int index);
// Sizes the grid to the palette and redraws it without a frame.
void palette_dialog_redraw(PaletteDialog* dialog);
// Repaints the thumbnail of the dialog's palette and its "Ncols" cell in
// this dialog's list and in the palette window's.
void palette_dialog_update_row(PaletteDialog* dialog);
// A palette just made in the dialog (palette_create): its row filled, the
// grid drawn, listed in the palette window and its row selected.
void palette_dialog_show_new(PaletteDialog* dialog, Palette* palette);
// Selects the row of the dialog's palette and scrolls it to the top.
void palette_dialog_select_current(PaletteDialog* dialog);

// The palette window's list: a row for a new palette at its place in
// palettes_list; the colour count of a palette; refilled from the list.
// Each does nothing while the window does not exist.
void palette_main_insert(Palette* palette);
void palette_main_update_ncols(Palette* palette);
void palette_main_refresh();

// Writes every changed palette, frees the list and reads the palette files
// again; both windows first let go of every palette and colour and are then
// refilled (the editor shows the default palette or the first one). The
// editor's Refresh and the "kesp_palette_refresh" procedure run it.
void palettes_refresh();

// The palettes selected in the dialog's list, in the order they were
// selected (what Merge joins).
std::vector<Palette*> palette_dialog_selected(PaletteDialog* dialog);

// A palette or colour name as the windows show it: itself when it is UTF-8,
// otherwise read as Latin-1. g_free the result.
char* palette_display_name(const char* name);
