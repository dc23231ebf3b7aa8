#include "dialogs/colormap_dialog.h"

#include <glib.h>

#include "base/intl.h"

// STAND-IN: there is no colormap dialog yet; nothing is made.
KespColormapDialog* kesp_colormap_dialog_create(KespSet*) {
  g_message(_("The Indexed Palette dialog is not available yet."));
  return nullptr;
}
// STAND-IN: no dialog, nothing to connect.
void kesp_colormap_dialog_connect_selected(ColormapSelectedFunc, void*, KespColormapDialog*) {}
// STAND-IN: no dialog, nothing to show.
void kesp_colormap_dialog_show(KespColormapDialog*) {}
// STAND-IN: no dialog, no image.
KespImage* kesp_colormap_dialog_image(KespColormapDialog*) { return nullptr; }
// STAND-IN: no dialog, no selection.
int kesp_colormap_dialog_col_index(KespColormapDialog*) { return 0; }
