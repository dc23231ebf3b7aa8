// The keyboard layer-cycling popup of an image window (Tab with Alt or
// Control).
#pragma once

#include <glib.h>

struct KespImage;

// Opens the popup on the image and steps once, forward (1) or backward (-1).
void layer_select_open(KespImage* image, int direction, guint32 time);
