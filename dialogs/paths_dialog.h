// The paths page of the layers and channels window: the paths of the
// window's image.
#pragma once

#include <gtk/gtk.h>

struct KespImage;

GtkWidget* paths_dialog_create();  // a second call returns the same page
void paths_dialog_free();
void paths_dialog_update(KespImage* image);
void paths_dialog_flush();
