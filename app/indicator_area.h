// The toolbox's brush and pattern indicators: 23 × 23 previews of the
// active brush and the active pattern. Button 1 on a preview opens the
// brush or pattern dialog and, for a brush or pattern larger than the
// preview, shows it whole in a popup next to the pointer until the button
// is released. Previews never scale: a larger picture shows its top-left
// corner, a smaller one is centred.
//
// The area is made once by the toolbox (not with `no_data`); the device
// status code asks it to redraw when the current device's brush or pattern
// changes.
#pragma once

#include <gtk/gtk.h>

struct TempBuf;

enum { INDICATOR_PREVIEW_SIZE = 23 };

// Width and height are not used: the previews have their fixed size.
GtkWidget* indicator_area_create(int width, int height);
void brush_area_update();
void patt_area_update();
// Forgets the area (the toolbox is being destroyed); the popups go too.
void indicator_area_free();

// What a preview shows, without a display. Fills `out` (23 × 23 pixels,
// row-major) with white and draws the buffer's top-left part over it,
// centred when smaller. A brush (`mask`) gives one gray byte a pixel,
// 255 − mask value; a pattern three bytes, gray repeated into red, green and
// blue, RGB copied.
void indicator_preview_pixels(TempBuf* buf, bool mask, guchar* out);
// Where a popup of `size` pixels goes on one axis: centred on the pointer
// (preview origin + pointer offset), kept inside 0 .. screen − size.
int indicator_popup_position(int preview_origin, int pointer, int size, int screen);

// The popups, for tests: null until first shown; visible while shown.
GtkWidget* indicator_brush_popup();
GtkWidget* indicator_pattern_popup();
GtkWidget* indicator_brush_preview();
GtkWidget* indicator_pattern_preview();
