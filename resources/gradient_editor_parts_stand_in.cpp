// STAND-IN: the preview, the control strip and the segment menu of the
// gradient editor are not built yet; the window calls these, which draw and
// do nothing.
#include "resources/gradient_editor.h"

void ed_scroll_changed(GtkAdjustment*, gpointer) {}
void ed_zoom_reset_callback(GtkWidget*, gpointer) {}
void ed_zoom_minus_callback(GtkWidget*, gpointer) {}
void ed_zoom_plus_callback(GtkWidget*, gpointer) {}
void ed_instant_toggle_callback(GtkWidget*, gpointer) {}
gint ed_preview_event_handler(GtkWidget*, GdkEvent*, gpointer) { return FALSE; }
gint control_event_handler(GtkWidget*, GdkEvent*, gpointer) { return FALSE; }
// STAND-IN: no preview to draw; the list row follows the gradient as the
// real refresh does at its end.
void ed_preview_refresh(GradientEditor* editor, gboolean) { ed_update_current_row(editor); }
void control_refresh(GradientEditor*, gboolean) {}
void ed_preview_render(GradientEditor*, int, int, double, double) {}
void ed_load_default_colors(GradientEditor*) {}
void segment_menu_create(GradientEditor*) {}
void segment_dialogs_cancel(GradientEditor*) {}
