// Duplicate: a complete, independent copy of an image (layers, masks,
// channels, selection, floating selection, colormap, component flags and
// guides) that refers to nothing of its source.
#pragma once

struct KespImage;

// The new image, entered into the image set (no holder yet, undo history
// empty); null for no image.
KespImage* channel_ops_duplicate(KespImage* image);
// Duplicates and opens a display on the copy at 1:1.
void channel_ops_duplicate_display(KespImage* image);
