// What the pages of the layers and channels window share: their lists, the
// drawing areas, toggles and pictures of their rows, their accelerators and
// the pictures of their command buttons.
#pragma once

#include <gtk/gtk.h>

// A new graphics context drawing in the colour on w's window (unref it).
GdkGC* lc_gc_of(GtkWidget* w, const GdkColor& c);
// A picture shown with previews off: the row's colours the other way round.
void lc_no_preview_colours(GtkWidget* list_item, GtkWidget* w, GdkColor* bg, GdkColor* fg);
// A row's drawing area of w x h: its user data is the row, its "event" the
// handler.
GtkWidget* lc_row_area(gpointer row, int w, int h, GCallback handler, int events);
// Packs child (shown) centred into box, padding 2.
void lc_pack_centred(GtkWidget* box, GtkWidget* child);
// A page's list, in a 200 x 150 scrolled window packed into the page, its
// "event" the handler, the focus following the scrolling.
GtkWidget* lc_page_list_new(GtkWidget* page, GtkSelectionMode mode, GCallback events);
// A page's accelerators on its window while it is mapped (*window: where
// they are attached, none when detached).
void lc_page_attach_accels(GtkWidget* page, GtkAccelGroup* group, GtkWidget** window);
void lc_page_detach_accels(GtkAccelGroup* group, GtkWidget** window);
// The list's children become items (taken), in that order: the rows keep
// their windows, no item is removed and added again.
void lc_list_set_children(GtkWidget* list, GList* items);
// The eye toggle of a page's row: the row's background (selected, white or
// insensitive, from its list item) and the eye while visible.
void lc_row_eye_redraw(GtkWidget* area, GtkWidget* list_item, gboolean visible);
// The pictures of the pages' command buttons (12 x 12 XPM data).
enum LcButtonPicture {
  LC_PICTURE_NEW, LC_PICTURE_RAISE, LC_PICTURE_LOWER, LC_PICTURE_DUPLICATE, LC_PICTURE_ANCHOR,
  LC_PICTURE_DELETE
};
const char** lc_button_picture(int which);
