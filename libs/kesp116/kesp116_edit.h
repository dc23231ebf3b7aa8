// Host-procedure wrappers for cut and paste, floating selections and undo
// groups. Each answers FALSE (or -1 for an ID) when the editor refused.
#pragma once

#include <glib.h>

// "kesp_edit_copy": the drawable's selected part into the global buffer.
gboolean kesp_edit_copy(gint32 drawable_ID);
// "kesp_edit_paste": the new floating selection's layer ID, or -1.
gint32 kesp_edit_paste(gint32 drawable_ID, gboolean paste_into);
// "kesp_floating_sel_anchor".
gboolean kesp_floating_sel_anchor(gint32 floating_sel_ID);
// "kesp_undo_push_group_start" and "kesp_undo_push_group_end": what a
// plug-in brackets with them undoes in one step. A group still open when the
// plug-in ends is closed by the editor.
gboolean kesp_undo_push_group_start(gint32 image_ID);
gboolean kesp_undo_push_group_end(gint32 image_ID);
