// Conversion of whole images between RGB, GRAY and INDEXED.
//
// convert_image is the one driver behind the image menu's three commands,
// the "Indexed Color Conversion" dialog (convert_dialog.h) and the
// conversion procedures. It re-tiles every layer into the new type inside
// one undo group (type 30), which also records the colour map, so undoing
// a conversion gives back the layers, the base type and the map they index.
// Layer masks, channels, the selection, guides and paths stay as they are;
// a layer keeps (or lacks) its alpha; a floating selection is relaxed
// before and rigored after, inside the group. Each layer is read by its own
// type. A floating selection is converted like the layers, except a gray
// one with alpha over a channel or a layer mask (what a paste makes there
// in every image type): it stays as it is, as does what it floats on, and
// it gives the palette no colours.
//
// The custom palette is remembered by name and looked up in palettes_list
// each time it is used, so a palette list read anew (which frees every
// palette) leaves no stale choice behind.
#pragma once

#include <glib.h>

#include "color/convert/convert_types.h"

struct KespImage;
struct Palette;

// Converts the image to new_type (RGB 0, GRAY 1, INDEXED 2). For INDEXED:
// num_cols is the wanted palette size (MAKE_PALETTE only, 1..256), dither
// asks for Floyd-Steinberg, palette_type says where the palette comes from.
// Does not flush the displays.
//
// TRUE when the image was converted. FALSE, with nothing changed, for a
// request the callers should not make (null image, the image's own type,
// an out-of-range type or count: a critical is logged), and for a custom
// palette that cannot serve (none chosen, no longer listed, without
// colours or with more than 256): the user is told so by a message.
gboolean convert_image(KespImage* image, int new_type, int num_cols, int dither,
                       int palette_type);

// The image menu's conversions: convert_image and a display flush. Nothing
// happens when the image already has that type.
void convert_to_rgb(KespImage* image);
void convert_to_grayscale(KespImage* image);

// The custom palette choice, shared by the dialogs and the procedures and
// kept across them. Setting remembers the palette's name (null forgets the
// choice); convert_custom_palette is the first palette of that name in
// palettes_list now, or null.
void convert_set_custom_palette(const Palette* palette);
const char* convert_custom_palette_name();
Palette* convert_custom_palette();

// The gray value of a colour: trunc(0.30 r + 0.59 g + 0.11 b + 0.001).
guchar convert_gray_value(int r, int g, int b);
