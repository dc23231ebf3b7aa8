#include "dialogs/lc_dialog.h"

#include <glib.h>

#include "base/intl.h"

// STAND-IN: there is no layers and channels dialog yet.
void lc_dialog_create(KespImage*) {
  g_message(_("The Layers & Channels dialog is not available yet."));
}
// STAND-IN: there is no layers and channels dialog yet.
void lc_dialog_free() {}
// STAND-IN: there is no merge dialog yet.
void layer_merge_query(KespImage*, int) {
  g_message(_("Merge Visible Layers is not available yet."));
}
