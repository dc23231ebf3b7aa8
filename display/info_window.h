// The Window Info dialog of a display: the image's size, resolution and
// unit, the zoom, the image type and the visual. The display owns it
// (window_info_dialog): made at the first View/Window Info, then only shown
// and hidden, refreshed at every flush of the display, freed with it.
#pragma once

struct QDisplay;
struct InfoDialog;

// A hidden dialog for the display, its texts filled.
InfoDialog* info_window_create(QDisplay* display);
// Fills every text from the display and its image and refreshes the rows.
void info_window_update(InfoDialog* dialog, QDisplay* display);
void info_window_free(InfoDialog* dialog);
