// The indexed colormap dialog: the colormap of one indexed image of a set,
// with a selected entry.
#pragma once

struct KespColormapDialog;
struct KespImage;
struct KespSet;

using ColormapSelectedFunc = void (*)(KespColormapDialog* dialog, void* data);

// A dialog over the set's indexed images, or null when none can be made.
KespColormapDialog* kesp_colormap_dialog_create(KespSet* images);
// The handler runs on the dialog's "selected" (a colormap entry picked).
void kesp_colormap_dialog_connect_selected(ColormapSelectedFunc handler, void* data,
                                           KespColormapDialog* dialog);
void kesp_colormap_dialog_show(KespColormapDialog* dialog);
// The image shown and the selected colormap index.
KespImage* kesp_colormap_dialog_image(KespColormapDialog* dialog);
int kesp_colormap_dialog_col_index(KespColormapDialog* dialog);
