// The edit buffers' operations: Cut, Copy, Paste (Into), Clear and Fill, and
// the global cut buffer they share.
//
// The global cut buffer is a tile manager owned by this module: made by a
// successful cut or copy (replacing the previous one), freed by
// global_edit_free at shut-down. Its x, y give where its pixels came from.
#pragma once

#include <glib.h>

#include "pixel/tile_manager.h"

struct KespImage;
struct KespDrawable;
struct KespLayer;
struct QDisplay;

// Null when every pixel (last byte, alpha) is 0; the same tiles when
// nothing is cut away and border is 0; else a new manager, border pixels of
// zero bytes round the visible part, x, y = the part's place in the old
// buffer (the caller destroys the old one).
TileManager* crop_buffer(TileManager* tiles, int border);

// The new global cut buffer (owned here), or null: no image or drawable,
// nothing extracted, or (without a selection) nothing visible; the previous
// buffer then stays.
TileManager* edit_cut(KespImage* image, KespDrawable* drawable);
TileManager* edit_copy(KespImage* image, KespDrawable* drawable);
// A new floating layer "Pasted Layer" of the buffer, centred on the
// drawable's selection (the whole drawable without one); without paste_into
// a selection is cleared first. Null without image, drawable or buffer.
KespLayer* edit_paste(KespImage* image, KespDrawable* drawable, TileManager* paste,
                      gboolean paste_into);
// Paint the selected area with the background colour: Clear in the erase
// mode (transparency on drawables with alpha), Fill in the normal mode. FALSE
// when there is nothing to paint.
[[nodiscard]] gboolean edit_clear(KespImage* image, KespDrawable* drawable);
[[nodiscard]] gboolean edit_fill(KespImage* image, KespDrawable* drawable);

// The display commands, on the active drawable of the display's image.
[[nodiscard]] gboolean global_edit_cut(QDisplay* gdisp);
[[nodiscard]] gboolean global_edit_copy(QDisplay* gdisp);
[[nodiscard]] gboolean global_edit_paste(QDisplay* gdisp, gboolean paste_into);

// The current global cut buffer (owned here), or null.
TileManager* global_edit_buffer();
void global_edit_free();
