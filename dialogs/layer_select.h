// The layer-cycling popup: while Alt (or Ctrl) is held in an image window,
// each Tab steps to the next (or previous) layer of the image's layer stack
// (most recently active first) and the popup shows its thumbnail and name;
// letting go of the modifier, or a click, closes it and makes that layer
// active. One popup exists, made on first use and hidden between uses.
//
// While shown it holds the keyboard grab. Plug-ins keep running meanwhile:
// the layer shown is looked up in the image again before every use, and the
// popup closes (grab released) when its image dies. The key auto-repeat of
// the display is left as it is: the toolkit reports repeats as presses.
#pragma once

#include <glib.h>

struct KespImage;
struct KespLayer;

// Opens (or re-opens) the popup on the image, one step in the direction
// (+1 forward, -1 backward), grabbing the keyboard at the event's time.
void layer_select_init(KespImage* image, int direction, guint32 time);
// The preview size changed: the thumbnail is made anew (the box at the
// next opening).
void layer_select_update_preview_size();

// ---- The rules, without widgets ----

// The layer after current in the stack (direction +1, wrapping to the
// first) or before it (any other direction, wrapping to the last); a
// current layer not in the stack counts as the first. None for an empty
// stack.
KespLayer* layer_select_step(GSList* layer_stack, KespLayer* current, int direction);
// The thumbnail box: ratio = preview size / the image's larger side, each
// side truncated and at least 1; 0 x 0 with previews off.
void layer_select_box(int image_width, int image_height, int preview_size, double* ratio,
                      int* width, int* height);

// ---- For tests: the popup's state ----
struct LayerSelectState {
  gboolean shown;
  gboolean grabbed;  // the keyboard grab succeeded
  KespImage* image;
  KespLayer* current_layer;  // compare only: it may be gone
  int box_width, box_height;
};
LayerSelectState layer_select_state();
