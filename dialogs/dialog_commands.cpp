/*
 * Turns the row picked in the layers popup menu into a layers dialog command through a fixed table
 * indexed by that row.
 */
#include "dialogs/dialog_commands.h"

#include <glib.h>

#include "base/intl.h"
#include "dialogs/layers_dialog.h"

void layers_dialog_menu_command(GtkWidget*, gpointer, guint action) {
  // The "<Layers>" rows, separators (-1) included.
  static const int commands[] = {
      LAYERS_NEW,       LAYERS_PREVIOUS,    LAYERS_NEXT,         LAYERS_RAISE,
      LAYERS_LOWER,     LAYERS_TO_TOP,      LAYERS_TO_BOTTOM,    LAYERS_DUPLICATE,
      LAYERS_ANCHOR,    LAYERS_DELETE,      -1,                  LAYERS_SCALE,
      LAYERS_RESIZE,    -1,                 LAYERS_MERGE_VISIBLE, LAYERS_MERGE_DOWN,
      LAYERS_FLATTEN,   -1,                 LAYERS_ADD_MASK,     LAYERS_APPLY_MASK,
      LAYERS_ALPHA_SELECT, LAYERS_MASK_SELECT, LAYERS_ADD_ALPHA,
  };
  // Being unsigned, a negative row also fails this bound. Separators hold places, so row 11 is
  // LAYERS_SCALE, after the -1 at row 10.
  if (action < G_N_ELEMENTS(commands)) layers_dialog_run_command(commands[action]);
}
