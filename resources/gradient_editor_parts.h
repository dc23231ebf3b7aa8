// What the gradient editor's preview and control strip
// (gradient_editor_preview.cpp) and its segment menu
// (gradient_editor_menu.cpp) offer each other beyond gradient_editor.h.
// All of it acts on gradient_editor's current gradient and selection.
#pragma once

#include <gtk/gtk.h>

#include "resources/gradient_editor.h"

// The editor's selection as a run, and whether it lies in the current
// gradient's chain (it always should; segment actions check it).
struct SegmentRun;
SegmentRun ed_selection(GradientEditor* editor);
gboolean ed_selection_valid(GradientEditor* editor);

// Button 1 on the strip at (x, y): starts a drag (TRUE; the caller grabs
// the pointer) or selects at once; button 3 pops the segment menu up.
gboolean control_button_press(GradientEditor* editor, int x, int y, guint button, guint state,
                              guint32 time);
// A live drag's motion to column x.
void control_motion(GradientEditor* editor, int x);
void control_do_hint(GradientEditor* editor, int x, int y);

// Refreshes the segment menu and pops it up at the pointer.
void segment_menu_popup(GradientEditor* editor, guint button, guint32 time);
void segment_menu_refresh(GradientEditor* editor);
// Draws the colour into a 24 x 16 swatch preview.
void swatch_render(GtkWidget* swatch, double r, double g, double b, double a);
// The foreground colour as doubles, opacity 1.0.
void ed_fetch_foreground(double c[4]);
// The endpoint colour dialogs, as the menu items L and R open them.
void left_color_dialog_open(GradientEditor* editor);
void right_color_dialog_open(GradientEditor* editor);
// The open endpoint colour dialog (left or right), or null; for tests and
// for the redraw that cancels a dialog whose gradient is no longer current.
GtkWidget* segment_endpoint_dialog(GradientEditor* editor, gboolean left);
// The open split or replicate dialog, or null.
GtkWidget* segment_value_dialog(GradientEditor* editor);
