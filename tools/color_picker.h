// The Color Picker (row COLOR_PICKER): the colour under the pointer, from
// the active drawable or the composite, optionally averaged over a square,
// becomes the active colour of the colour area and is shown in the "Color
// Picker" window while the button is held. With Shift the first pick of a
// drag also adds a palette entry and the later picks of the drag update it.
#pragma once

#include <glib.h>

struct Tool;
struct KespImage;
struct KespDrawable;
struct InfoDialog;

Tool* color_picker_new();
void color_picker_free(Tool* tool);

// Picks at (x, y), image coordinates (the drawable's offsets are taken off
// unless sample_merged), records the colour in col_value and hands it to
// palette_set_active_color with palette_mode (0 add an entry, 1 replace the
// selected one, 2 the palette alone). An average covers the square of
// trunc(radius) around the point, the pixels that exist only. FALSE, and
// nothing recorded or set, without a drawable unless merged or outside the
// source.
gboolean color_picker_pick(KespImage* image, KespDrawable* drawable, int x, int y,
                           gboolean sample_merged, gboolean sample_average, double average_radius,
                           int palette_mode);

// The last pick: red, green, blue, alpha, index, and the type it was read
// in (for the texts).
enum { PICK_RED, PICK_GREEN, PICK_BLUE, PICK_ALPHA, PICK_INDEX };
extern int col_value[5];
extern int sample_type;

// The window's seven texts, filled from the last pick (all "N/A" when not
// valid): red, green, blue, alpha, index, intensity, hex triplet.
enum { TEXT_RED, TEXT_GREEN, TEXT_BLUE, TEXT_ALPHA, TEXT_INDEX, TEXT_INTENSITY, TEXT_HEX };
const char* color_picker_text(int which);
// Fills the texts, refreshes the window (when there is one) and shows it.
void color_picker_info_update(Tool* tool, gboolean valid);

// The information window, or none, and the drawable it was built for.
extern InfoDialog* color_picker_info;
extern KespDrawable* picker_drawable;
