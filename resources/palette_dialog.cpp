#include "resources/palette_dialog.h"

#include <glib.h>

#include "base/intl.h"

// STAND-IN: the palette editor is not built yet; it never exists.
PaletteDialog* palette_edit_dialog = nullptr;
// STAND-IN: no list to put a row into.
void palette_dialog_insert(PaletteDialog*, Palette*, int) {}
// STAND-IN: nothing to redraw.
void palette_dialog_redraw(PaletteDialog*) {}
// STAND-IN: there are no palette windows.
void palette_dialogs_free() {}
// STAND-IN: there is no palette window yet.
void palette_dialog_create() { g_message(_("The Palette dialog is not available yet.")); }
// STAND-IN: there is no import dialog yet whose image menu to refresh.
void palette_import_image_new(KespImage*) {}
void palette_import_image_destroyed(KespImage*) {}
void palette_import_image_renamed(KespImage*) {}
// STAND-IN: there is no import dialog yet to show the gradient in.
void palette_import_gradient_update(Gradient*) {}
