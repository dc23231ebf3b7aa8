// The layers and channels dialog.
#pragma once

struct KespImage;

// Creates the dialog once and shows it for the image (or none); it follows
// the user context's image afterwards.
void lc_dialog_create(KespImage* image);
// Records the dialog's geometry and frees it; at shut-down.
void lc_dialog_free();
// Opens the "Layer Merge Options" dialog of the image.
void layer_merge_query(KespImage* image, int merge_visible);
