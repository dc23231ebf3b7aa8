// PENDING: the undo records, layer and channel stacks and floating-selection
// operations that the image-level operations call, declared with the names
// and arguments that the undo and stack work gives them. Until that work
// lands, model4_pending.cpp holds weak stand-ins in their simplest honest
// form (pushes record nothing and return FALSE; stacks add, remove and
// activate without undo; a floating selection is attached and removed
// without backing store). A real definition anywhere in the program takes
// precedence over the stand-in; then this header and its .cpp go.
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

#define UNDO_GROUP_FLOAT 20
#define UNDO_GROUP_PASTE 21
#define UNDO_GROUP_CUT 22
#define UNDO_GROUP_IMAGE_MOD 30

gboolean undo_push_qimage_mod(KespImage* image);
gboolean undo_push_guide(KespImage* image, KespGuide* guide);
gboolean undo_push_image_parasite_remove(KespImage* image, const char* name);

KespLayer* kesp_image_add_layer(KespImage* image, KespLayer* layer, int position);
KespLayer* kesp_image_remove_layer(KespImage* image, KespLayer* layer);
void kesp_image_remove_layer_mask(KespImage* image, KespLayer* layer, int mode);
KespChannel* kesp_image_add_channel(KespImage* image, KespChannel* channel, int position);
KespChannel* kesp_image_remove_channel(KespImage* image, KespChannel* channel);

void floating_sel_attach(KespLayer* layer, KespDrawable* drawable);
void floating_sel_remove(KespLayer* layer);
void floating_sel_rigor(KespLayer* layer, gboolean undo);
void floating_sel_relax(KespLayer* layer, gboolean undo);
BoundarySegment* floating_sel_boundary(KespLayer* layer, int* num_segs);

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

// Dialog services: the New Image dialog proposes the cut buffer's size next
// time; a string query box calls back (ok button, data, new string owned by
// the callback) and closes with the object's signal.
void image_new_use_cut_buffer_size();
using QueryFunc = void (*)(GtkWidget* ok_button, gpointer data, gpointer value);
GtkWidget* query_string_box(const char* title, const char* message, const char* initial,
                            GtkObject* object, const char* signal, QueryFunc callback,
                            gpointer data);
