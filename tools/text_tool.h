// The Text tool (row TEXT): a click remembers the image point and opens the
// font dialog; its OK (or Return in its Font entry) renders the dialog's
// text in the font named in the entry (a scalable one named without a size
// at 24 points) into a new layer at that point, filled with the foreground colour
// and shaped by the glyphs (averaged down from three times the size with
// antialiasing), floating over the active drawable when there is one. A
// click on a floating selection drags it; with "Use Dynamic Text" the click
// runs the plug-in "plug_in_dynamic_text" instead.
#pragma once

#include <gtk/gtk.h>

struct KespImage;
struct KespDrawable;
struct KespLayer;
struct QDisplay;
struct Tool;

// Renders text (lines between newlines, empty ones skipped) at (x, y) into
// a new layer of the drawable's type with alpha (the image's base type
// without a drawable), attached as a floating selection to the drawable or
// added to the image, in one undo step that also clears the selection.
// The layer is the glyphs' bounds grown by border; a negative border keeps
// the measured size (widest line + 5 by lines × line height). None, with a
// message, for a missing font or a layer that cannot be made; none and no
// message when there is no line or no ink. The whole width is drawn
// however wide, though window-system coordinates are 16 bits.
KespLayer* text_render(KespImage* image, KespDrawable* drawable, int x, int y, const char* fontname,
                       const char* text, int border, gboolean antialias);
// The size text_render would measure; FALSE for a missing font or no line.
gboolean text_get_extents(const char* fontname, const char* text, int* width, int* height,
                          int* ascent, int* descent);

Tool* text_tool_new();
void text_tool_free(Tool* tool);
// Runs "plug_in_dynamic_text" on the display's image and active drawable,
// or says that it is missing.
void text_call_runglyph(QDisplay* display);

// The font dialog, made on the first click and kept (hidden, not
// destroyed); none before.
struct TextToolDialog {
  GtkWidget* shell;
  GtkWidget* font_entry;  // the chosen font's name
  GtkWidget* font_list;   // the server's fonts; a click fills the entry
  GtkWidget* text_view;   // the text to render
  GtkWidget* ok_button;
  GtkWidget* cancel_button;
};
TextToolDialog* text_tool_dialog_get();
