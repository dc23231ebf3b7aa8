// The palette windows: the palette window and the palette editor.
//
// A PaletteDialog shows one palette of the palette list and, in it, the
// selected colour. palette_edit_dialog is the editor, null while it does not
// exist.
#pragma once

struct Gradient;
struct KespImage;
struct Palette;
struct PaletteColor;

struct PaletteDialog {
  Palette* palette;     // the palette shown, or null
  PaletteColor* color;  // its selected colour, or null
};

extern PaletteDialog* palette_edit_dialog;

// Puts a row for the palette into the dialog's list at index.
void palette_dialog_insert(PaletteDialog* dialog, Palette* palette, int index);
// Redraws the dialog's row of its palette and its colour grid.
void palette_dialog_redraw(PaletteDialog* dialog);
// Creates the palette window once and shows it.
void palette_dialog_create();
// Frees the palette windows at shut-down.
void palette_dialogs_free();

// The import dialog's image menu: an image was made, is being destroyed or
// got a new file name.
void palette_import_image_new(KespImage* image);
void palette_import_image_destroyed(KespImage* image);
void palette_import_image_renamed(KespImage* image);
// A gradient was chosen in a gradient selection dialog: the import dialog
// shows it when its source is a gradient.
void palette_import_gradient_update(Gradient* gradient);
