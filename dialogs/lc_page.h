// The part the layers and channels pages of the layers and channels window
// share. A page is a box holding a list of rows, one per drawable of the
// window's image (the channels page first has one row per colour component,
// tied to no drawable), and the page's command buttons. A row is a list item
// holding an eye toggle, the page's own thumbnails and toggles, and a name.
//
// The shared part keeps:
// - the image shown (lc_page_set_image): when it is destroyed, the page is
//   cleared through its kind;
// - the rows: lc_page_set_rows makes them for a new image, lc_page_flush_rows
//   adds a row for each new drawable, drops the rows of drawables gone and
//   puts the rows in the image's order without taking their items out of the
//   list;
// - the list's selection: what the page selects itself (lc_row_set_selected,
//   or anything done under an LcSuspend) reaches no handler, what the user
//   selects reaches the kind's row_selected;
// - the press-drag over a row's toggles (the eye, and the areas made by
//   lc_row_toggle_area): a press toggles, and so does every crossing of the
//   pressed toggle while the button is down, so dragging out undoes and
//   dragging back redoes; Shift on an eye shows that row's drawable alone, or
//   all again when it was the only one visible; button 3 pops up the page's
//   menu;
// - the page's accelerators on its window while the page is mapped.
//
// A page record derives from LcPage and a row record from LcRow; the page
// tells what is its own in an LcPageKind, which the shared part calls. Rows
// belong to their page: the kind's row_new makes one (with lc_row_begin and
// lc_row_end), and when a flush, a new image or the page's end drops it, the
// shared part takes its widgets down and the kind's row_free frees it.
#pragma once

#include <gtk/gtk.h>

#include "widgets/kesp_ui.h"

struct KespImage;
struct KespDrawable;
struct LcPage;

struct LcRow {
  LcPage* page;
  GtkWidget* eye_area;
  GtkWidget* list_item;  // an extra reference while the row exists; its user data is the row
  GtkWidget* label;

  KespImage* qimage;
  KespDrawable* drawable;  // the layer or channel (the page's row holds it); none: a component
  int width, height;  // of the thumbnail; -1 until rendered
  gboolean seen_in_flush;
};

// What a page does its own way.
struct LcPageKind {
  // A row for a drawable of the page's image, not yet in the list.
  LcRow* (*row_new)(LcPage* page, KespDrawable* drawable);
  // Releases what the row holds and frees the record; its widgets are gone.
  void (*row_free)(LcRow* row);
  // The image shown was destroyed (and is forgotten): the page shows none.
  void (*clear)();
  // The user selected or unselected the row.
  void (*row_selected)(LcRow* row, gboolean selected);
  // The row's selection or sensitivity changed: its pictures are redrawn.
  void (*row_state_changed)(LcRow* row);
  // A toggle of the row (its eye, or an area made by lc_row_toggle_area):
  // its state, one flip (redrawn), its picture on expose.
  gboolean (*toggle_state)(LcRow* row, GtkWidget* toggle);
  void (*toggle)(LcRow* row, GtkWidget* toggle);
  void (*toggle_redraw)(LcRow* row, GtkWidget* toggle);
  // The press-drag on the toggle ended. exclusive: it began with Shift on
  // the eye (any row's visibility may have changed); changed: the toggle's
  // state differs from before the press.
  void (*toggle_done)(LcRow* row, GtkWidget* toggle, gboolean exclusive, gboolean changed);
};

// A press on a toggle until its release, with the pointer grabbed.
struct LcToggleDrag {
  gboolean button_down;
  GtkWidget* click_widget;
  int old_state;
  gboolean exclusive;
};

struct LcPage {
  const LcPageKind* kind;
  GtkWidget* vbox;  // the page
  GtkWidget* list;  // one list item per row
  GtkWidget* ops_menu;  // the page's popup menu and its accelerators
  GtkAccelGroup* accel_group;
  GtkWidget* accel_window;  // the window the group is attached to while mapped

  double ratio;  // thumbnail pixels per image pixel
  int image_width, image_height;  // the thumbnail box
  int shown_image_width, shown_image_height;  // the image size the box was made for

  KespImage* qimage;  // the image shown, or none
  GSList* rows;  // LcRow*, in list order
  GHashTable* rows_by_drawable;  // KespDrawable* -> LcRow*
  gulong image_destroy_handler;  // forgets the image when it dies
  int suspend_notify;  // above 0 while the page changes its list itself
  LcToggleDrag drag;
};

// While one exists, the page's own changes to its list and controls reach
// none of its handlers.
struct LcSuspend {
  explicit LcSuspend(LcPage* page) : page_(page) { page_->suspend_notify++; }
  ~LcSuspend() { page_->suspend_notify--; }
  LcSuspend(const LcSuspend&) = delete;
  LcSuspend& operator=(const LcSuspend&) = delete;

 private:
  LcPage* page_;
};

// ---- The page ----

// Begins a new page record (zeroed, of the page's type): its box (spacing 1,
// border 2); the page then adds what stands above its list.
void lc_page_init(LcPage* page, const LcPageKind* kind);
// Ends the page: the list (200 x 150, scrolled, its "event" the handler),
// the command buttons under it, the accelerators attached while mapped; shown.
void lc_page_finish(LcPage* page, GtkSelectionMode mode, GCallback list_events,
                    GtkWidget* buttons);
// The shared part's end: accelerators detached, image forgotten, rows
// deleted. The page then frees its own part and the record.
void lc_page_free(LcPage* page);

// Shows the image (none: nothing): the one shown is forgotten, the rows are
// deleted and the thumbnail box is made for the new one. The page then makes
// its rows with lc_page_set_rows.
void lc_page_set_image(LcPage* page, KespImage* image);
// The image is no longer shown (its "destroy" no longer watched); the rows stay.
void lc_page_forget_image(LcPage* page);
// Forgets the image and deletes the rows.
void lc_page_clear(LcPage* page);
// Whether the image shown (there is one) has another size than the thumbnail
// box was made for.
gboolean lc_page_image_resized(LcPage* page);

// The side of a row's square toggles, and of the thumbnail box with previews
// off.
constexpr int LC_NO_PREVIEW_BOX = 21;

// The thumbnail box of an image: ratio = size / the larger side; each side
// truncated, at least 1. With size 0 (previews off) the box is
// LC_NO_PREVIEW_BOX square.
struct PreviewExtents {
  double ratio;
  int width, height;
};
PreviewExtents layers_dialog_preview_extents(int image_width, int image_height, int preview_size);

// ---- Rows ----

// The rows of the image just set: fixed_rows (made by the page, taken) and
// then one row per drawable (the kind's row_new), inserted into the list at
// once.
void lc_page_set_rows(LcPage* page, GSList* fixed_rows, GSList* drawables);
// One row per drawable, in the drawables' order, after the first fixed rows
// (kept as they are): rows are added for new drawables at their place and
// deleted for drawables gone (rows tied to no drawable stay), and the rows
// are put in order as a whole, the list items keeping their windows.
void lc_page_flush_rows(LcPage* page, GSList* drawables, int fixed_rows);
// The row showing the drawable, or none.
LcRow* lc_page_row_of(LcPage* page, KespDrawable* drawable);

// Begins a new row record (zeroed, of the page's row type) for the
// drawable, which the page's row holds (none: a component): its list item
// holding a vertical box with a horizontal one, and the eye in that. The
// page adds its own areas to the horizontal box (returned), then lc_row_end.
GtkWidget* lc_row_begin(LcPage* page, LcRow* row, KespImage* image, KespDrawable* drawable);
// Adds the name to the row's box, shows the row and lists it by drawable.
void lc_row_end(LcRow* row, GtkWidget* hbox, const char* name);
// A toggle of w x h for the row: its press-drag and pictures go through the
// kind's toggle functions (not shown: pack it).
GtkWidget* lc_row_toggle_area(LcRow* row, int w, int h);

gboolean lc_row_selected(const LcRow* row);
// Selects or unselects the row without acting on it (no handler runs).
void lc_row_set_selected(LcRow* row, gboolean selected);
// Makes the row sensitive or not and redraws it, when that changes.
void lc_row_set_sensitive(LcRow* row, gboolean sensitive);
// Shows the name, when it differs from the label's.
void lc_row_set_label(LcRow* row, const char* name);
// The row an event reached through its list item, or none.
LcRow* lc_row_of_event(GdkEvent* event);
// The page's menu at the pointer.
void lc_page_popup(LcPage* page, GdkEventButton* event);

// ---- Pictures ----

// A new graphics context drawing in the colour on w's window (unref it).
GdkGC* lc_gc_of(GtkWidget* w, const GdkColor& c);
// The row's state for drawing (insensitive, selected or normal) from its
// list item.
GtkStateType lc_row_state(GtkWidget* list_item);
// Fills w's window with the colour.
void lc_area_fill(GtkWidget* w, const GdkColor& c);
// A picture shown with previews off: the row's colours the other way round.
void lc_no_preview_colours(GtkWidget* list_item, GtkWidget* w, GdkColor* bg, GdkColor* fg);
// A toggle of a row: the row's background (selected, white or insensitive,
// from its list item) and, while on, the picture draw makes in the
// foreground colour.
void lc_row_toggle_redraw(GtkWidget* area, GtkWidget* list_item, gboolean on,
                          void (*draw)(GtkWidget* area, GdkGC* gc));
// The eye toggle: drawn while visible.
void lc_row_eye_redraw(GtkWidget* area, GtkWidget* list_item, gboolean visible);
// A row's drawing area of w x h: its user data is the row, its "event" the
// handler.
GtkWidget* lc_row_area(gpointer row, int w, int h, GCallback handler, int events);
// Packs child (shown) centred into box, padding 2.
void lc_pack_centred(GtkWidget* box, GtkWidget* child);

// ---- Shared with the paths page ----

// A page's accelerators on its window while it is mapped (*window: where
// they are attached, none when detached).
void lc_page_attach_accels(GtkWidget* page, GtkAccelGroup* group, GtkWidget** window);
void lc_page_detach_accels(GtkAccelGroup* group, GtkWidget** window);
// A page's command buttons, made on the layers and channels window when it
// exists (else on parent) for the pictures, with the page's tool tips
// (*tooltips, made on first use and kept).
GtkWidget* lc_page_buttons_new(GtkWidget* parent, GtkTooltips** tooltips, OpsButton* buttons,
                               int type);
// The pictures of the pages' command buttons (12 x 12 XPM data).
enum LcButtonPicture {
  LC_PICTURE_NEW, LC_PICTURE_RAISE, LC_PICTURE_LOWER, LC_PICTURE_DUPLICATE, LC_PICTURE_ANCHOR,
  LC_PICTURE_DELETE
};
const char** lc_button_picture(int which);
