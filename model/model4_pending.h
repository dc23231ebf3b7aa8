// PENDING: services of later subsystems that the image-level operations
// call (the paint core and paint options, the active tool, displays, the
// New Image dialog's size proposal and the string query box), declared with
// the names and arguments the owning subsystems give them. model4_pending.cpp
// holds weak stand-ins in their simplest honest form (the paint core has no
// brush and refuses, no display is ever made, the query box never opens); a
// real definition anywhere in the program takes precedence over a stand-in.
#pragma once

#include <glib.h>
#include <gtk/gtk.h>

#include "pixel/boundary.h"

struct KespImage;
struct KespLayer;
struct KespChannel;
struct KespDrawable;
struct KespGuide;
struct QDisplay;

// ---- Paint core and tool services ----
struct TempBuf;
enum BrushHardness { HARD = 0, SOFT = 1 };
enum ApplicationMode { CONTINUOUS = 0, INCREMENTAL = 1 };
struct PaintCore;
using PaintFunc = void* (*)(PaintCore* core, KespDrawable* drawable, int state);
struct PaintCore {
  double startx, starty, startpressure, startxtilt, startytilt;
  double curx, cury, curpressure, curxtilt, curytilt;
  double lastx, lasty, lastpressure, lastxtilt, lastytilt;
  PaintFunc paint_func;
};
extern PaintCore non_interactive_paint_core;
// FALSE (with the message "No brushes available for use with this tool.")
// when no brush is active; the stand-in has none.
gboolean paint_core_init(PaintCore* core, KespDrawable* drawable, double x, double y);
void paint_core_interpolate(PaintCore* core, KespDrawable* drawable);
void paint_core_finish(PaintCore* core, KespDrawable* drawable, int tool_id);
void paint_core_cleanup();
TempBuf* paint_core_get_paint_area(PaintCore* core, KespDrawable* drawable);
void paint_core_paste_canvas(PaintCore* core, KespDrawable* drawable, int brush_opacity,
                             int image_opacity, int paint_mode, int brush_hardness,
                             int application_mode);
double paint_options_get_global_opacity();
int paint_options_get_global_paint_mode();
// Action 0 pause, 1 resume, 2 halt.
enum ToolAction { PAUSE = 0, RESUME = 1, HALT = 2 };
void active_tool_control(int action, QDisplay* gdisp);

// Display service: a window on the image at the scale (destination << 8) |
// source; null without an interface.
QDisplay* qdisplay_new(KespImage* image, unsigned int scale);
// The display with that ID, or null (the stand-in knows the active one only).
QDisplay* qdisplay_get_by_ID(int ID);
// Runs every display's pending idle rendering to completion.
void qdisplays_finish_idle_render();

// Dialog services: the New Image dialog proposes the cut buffer's size next
// time; a string query box calls back (ok button, data, new string owned by
// the callback) and closes with the object's signal.
void image_new_use_cut_buffer_size();
using QueryFunc = void (*)(GtkWidget* ok_button, gpointer data, gpointer value);
GtkWidget* query_string_box(const char* title, const char* message, const char* initial,
                            GtkObject* object, const char* signal, QueryFunc callback,
                            gpointer data);
