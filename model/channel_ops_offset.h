// Offset: shifts a drawable's pixels by a vector, wrapping them around its
// edges or filling the vacated area; one undo step that keeps the old tile
// manager itself. The "Offset" dialog is in model/ui/offset_dialog.h.
#pragma once

#include <glib.h>

struct KespImage;
struct KespDrawable;

enum ChannelOffsetType { OFFSET_BACKGROUND = 0, OFFSET_TRANSPARENT = 1 };

// Nothing without a drawable or when the effective offset is (0, 0). With
// wrap_around the offsets count modulo the size (sign of the dividend);
// without, they are clamped to the size and the vacated area is filled with
// the background colour or with zero bytes.
void channel_ops_offset(KespImage* image, KespDrawable* drawable, gboolean wrap_around,
                        int fill_type, int offset_x, int offset_y);
