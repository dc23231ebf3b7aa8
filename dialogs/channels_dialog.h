// The channels page of the layers and channels window: the component and
// auxiliary channels of the window's image.
#pragma once

#include <gtk/gtk.h>

struct KespImage;

GtkWidget* channels_dialog_create();  // a second call returns the same page
void channels_dialog_free();
void channels_dialog_update(KespImage* image);
void channels_dialog_flush();
void channels_dialog_clear();
