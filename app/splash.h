// The start-up window: a drawing area with a text title or the splash
// picture, two status lines and a progress bar, shown while the program
// starts (only with an interface and without "--no-splash"). While it exists
// it is the sink of startup_update_status (base/startup_status.h).
//
// The splash picture is the PPM file "kesp1_1_splash.ppm" of the data
// directory: "P6", one comment line, "width height" (each 1..4096), "255",
// then the rows. Anything else leaves the window with its texts.
#pragma once

#include <gtk/gtk.h>
#include <stdio.h>

// 0 texts; 1 texts, a splash file was found; 2 the splash picture is shown.
extern int startup_show_mode;
// How many characters of the second line fit (an estimate).
extern int startup_label_max_chars;

void startup_window_create();
void startup_window_destroy();
gboolean startup_window_exists();

void startup_draw_texts(GtkWidget* area = nullptr);
void startup_draw_splash(GtkWidget* area = nullptr);
gboolean startup_expose(GtkWidget* area, GdkEventExpose* event, gpointer data);

// TRUE when the picture is loaded or the file's first three lines are good
// (the size is then kept).
gboolean splash_read_size(GtkWidget* window = nullptr);
// TRUE when the picture is loaded or could be loaded now.
gboolean splash_load(GtkWidget* window = nullptr);
// After a successful splash_load: show the picture instead of the texts.
void startup_show_splash();

// The window's parts, for inspection (nullptr without a window).
struct StartupWindowParts {
  GtkWidget* window;
  GtkWidget* area;
  GtkWidget* label1;
  GtkWidget* label2;
  GtkWidget* progress;
  int area_width, area_height;
  int splash_width, splash_height;
};
StartupWindowParts startup_window_parts();

// The splash file's header: FALSE unless line 1 is "P6", a comment line
// follows, then two numbers in 1..4096 and (when need_maxval) "255".
gboolean splash_read_header(FILE* fp, int* width, int* height, gboolean need_maxval);

// A second-line text shortened to max_chars by dropping leading path
// components ("a/b/c" -> "b/c" -> "c"); a text without "/" stays whole.
// Returns a pointer into text.
const char* startup_shorten_label(const char* text, int max_chars);
