// Image displays: the windows that show an image, one record per window.
//
// An image may have any number of displays, each with its own zoom, scroll
// position, pending redraw areas and background rendering. Displays are kept
// in one list in creation order and numbered from 1 by a counter that never
// goes back, so an ID names one display for the life of the program.
//
// Ownership: the display list owns the records. A display holds one
// reference on its shell (the top-level window) and counts as one holder of
// its image (qimage_delete drops it). Destroying the shell is the one way a
// display ends: the shell's "destroy" handler removes and frees the record.
// Everything here runs in the toolkit's one thread.
#pragma once

#include <gtk/gtk.h>

#include "model/model_ports.h"

struct KespImage;
struct SelectionOutline;
struct InfoDialog;

// A rectangle {x1, y1, x2, y2}, x2 and y2 exclusive.
struct UpdateRect {
  int x1, y1, x2, y2;
};

// Background rendering of one display (qdisplay_update.h).
struct IdleRenderState {
  int width, height;  // of the area being rendered
  int x, y;           // top-left of the next chunk
  int basex, basey;   // top-left of the area
  guint idle_tag;     // the idle callback, 0 when none
  gboolean active;
  GSList* update_areas;  // UpdateRect*, still waiting
};

struct QDisplay {
  int ID;

  GtkWidget* shell;  // referenced by the display
  GtkWidget* canvas;
  GtkWidget* hsb;
  GtkWidget* vsb;
  GtkWidget* hrule;
  GtkWidget* vrule;
  GtkWidget* origin;
  GtkWidget* popup;  // the shared image menu
  GtkWidget* statusarea;
  GtkWidget* statusbar;
  GtkWidget* progressbar;
  GtkWidget* cursor_label;
  char cursor_format_str[32];
  GtkWidget* cancelbutton;
  int progress_count;  // owned by the progress code
  InfoDialog* window_info_dialog;

  GtkAdjustment* hsbdata;
  GtkAdjustment* vsbdata;

  KespImage* image;  // one holder of it
  int instance;      // the image's view number for this display
  int depth;         // of the display visual

  int disp_width, disp_height;    // canvas size; 0 until the first event
  int disp_xoffset, disp_yoffset; // margin of an image smaller than the canvas
  int offset_x, offset_y;         // scroll position in scaled-image pixels

  int scale;  // (dest << 8) | src
  int dot_for_dot;

  gint16 draw_guides;
  gint16 snap_to_guides;

  SelectionOutline* select;  // none until the first canvas event
  GdkGC* scroll_gc;          // none until the first canvas event

  GSList* update_areas;   // UpdateRect*, image coordinates
  GSList* display_areas;  // UpdateRect*, screen coordinates

  int current_cursor;
  int override_cursor;
  gint16 draw_cursor;
  gint16 using_override_cursor;
  int cursor_x, cursor_y;
  gint16 proximity;
  gint16 have_cursor;

  IdleRenderState idle;
};

// Scale helpers: the zoom dest : src of a scale value.
inline int SCALEDEST(int scale) { return scale >> 8; }
inline int SCALESRC(int scale) { return scale & 0xff; }

// A new display of the image at the scale, with its window (the window may
// lower the scale to fit the screen). None without an interface.
QDisplay* qdisplay_new(KespImage* image, unsigned int scale);
// The record alone, listed and counted as a holder of the image but with no
// window: for drawing through an installed canvas surface
// (canvas_surface.h). qdisplay_new builds the window around it.
QDisplay* qdisplay_new_without_window(KespImage* image, unsigned int scale);

// Expands "image-title-format" for the display into buf (always
// terminated; size > 0). Unknown sequences and a trailing "%" are warnings.
void qdisplay_format_title(QDisplay* display, char* buf, int size);
// Sets the window title and the status bar's "title" message.
void qdisplay_update_title(QDisplay* display);
void qdisplays_update_title(KespImage* image);

// Removes the display from the list and frees it: the shell's "destroy"
// handler. qdisplay_delete frees a record already off the list.
void qdisplay_remove_and_delete(QDisplay* display);
void qdisplay_delete(QDisplay* display);
// Closes every display; at shut-down.
void qdisplays_delete();

// The user context's display, or none.
QDisplay* qdisplay_active();
// The first display with that ID, or none.
QDisplay* qdisplay_get_by_ID(int ID);
// The display itself while it is listed; otherwise the first display of the
// image; otherwise none.
QDisplay* qdisplay_check_valid(QDisplay* display, KespImage* image);
// TRUE when any display shows an image with unsaved changes.
gboolean qdisplays_dirty();
// Shows another image in the display (revert).
void qdisplay_replace_image(QDisplay* display, KespImage* image);

// All displays in creation order (owned by the module; do not change it).
GSList* qdisplay_list();

// The displays as one object, for what they announce; its signals (run
// first) name none of their listeners (install_ports, app/ports.h, connects
// the layers and channels dialog):
//   "opened" (the image)  a display was made for the image, with a window
//                         or without one
//   "flushed"             every display was flushed (qdisplays_flush and
//                         qdisplays_flush_now, after the last display)
// Made on the first call, kept to the end of the program; needs no X
// server.
GtkObject* qdisplays();

// The display's functions for the image model's display port
// (model/model_ports.h), every slot filled.
ModelDisplayPort qdisplays_model_port();
// The displays follow every image through the image set's handlers
// (model/kesp_image.h): "repaint" adds the rectangle to the image's
// displays, "repaint_all" and "colormap_changed" redraw them whole,
// "title_changed", "rename" and "restructure" refresh their titles,
// "resize" rebuilds their pointer-position label, redraws them whole and
// fits their windows; the set's "flush" flushes every display. Connected
// once, first of the image's followers (install_ports, app/ports.h); later
// calls change nothing. Makes the image set when there is none yet.
void qdisplays_follow_images();
