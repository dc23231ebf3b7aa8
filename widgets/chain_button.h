// KespChainButton: the small toggle that links two neighbouring values
// (width and height, two resolutions). A flat button shows a linked or a
// broken chain, and two line areas draw a bracket from the two fields to
// it. Clicks toggle the state; the owning dialog reads it with
// kesp_chain_button_get_active when one of its values changes. No signals.
//
// A new chain is broken. The pictures are made when the widget is realized
// (in its parent's window, on the parent's background), so a state set
// before that shows once it is. Operations on a missing object or one of
// another type log the standard critical message and change nothing.
#pragma once

#include <gtk/gtk.h>

enum KespChainPosition {
  KESP_CHAIN_TOP = 0,     // above two fields side by side
  KESP_CHAIN_LEFT = 1,    // left of two stacked fields
  KESP_CHAIN_BOTTOM = 2,  // below two fields side by side
  KESP_CHAIN_RIGHT = 3,   // right of two stacked fields
};

struct KespChainButton {
  GtkTable table;
  int position;
  GtkWidget* button;  // without relief, holds the picture
  GtkWidget* line1;   // drawing areas before and after the button
  GtkWidget* line2;
  GtkWidget* pixmap;  // the picture; none until realized
  GdkPixmap* broken;
  GdkBitmap* broken_mask;
  GdkPixmap* chain;
  GdkBitmap* chain_mask;
  gboolean active;
};

struct KespChainButtonClass {
  GtkTableClass parent_class;
};

#define KESP_TYPE_CHAIN_BUTTON (kesp_chain_button_get_type())
#define KESP_CHAIN_BUTTON(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_CHAIN_BUTTON, KespChainButton))
#define KESP_IS_CHAIN_BUTTON(obj) (GTK_CHECK_TYPE((obj), KESP_TYPE_CHAIN_BUTTON))

GtkType kesp_chain_button_get_type();
// position is a KespChainPosition.
GtkWidget* kesp_chain_button_new(int position);
void kesp_chain_button_set_active(KespChainButton* button, gboolean is_active);
// TRUE (exactly 1) when linked.
gboolean kesp_chain_button_get_active(KespChainButton* button);

// The handlers: the button's "clicked", the line areas' "expose_event".
void kesp_chain_button_callback(GtkWidget* widget, gpointer data);
gboolean kesp_chain_button_draw_lines(GtkWidget* widget, GdkEventExpose* event, gpointer data);
