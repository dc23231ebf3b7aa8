// The image window of a display: canvas, rulers, origin button,
// scrollbars and status area, with the shared image menu.
#pragma once

struct QDisplay;

// Builds the display's window and stores its widgets in the record; first
// lowers the display's zoom until the scaled image fits the screen (the
// scaled size is the canvas's first size). Called once by qdisplay_new,
// after the record is listed. The base type is not used.
void create_display_shell(QDisplay* display, int width, int height, const char* title,
                          int base_type);

// The zoom fitting alone: the scale whose scaled size fits the screen,
// lowering the destination first and then raising the source (up to 255).
int qdisplay_fit_scale(int scale, int width, int height, int screen_width, int screen_height);
