// Gradients: named colour ramps over 0.0 .. 1.0 made of segments, read from
// the "KESP Gradient" files of "gradient-path" into one list sorted by name;
// one of them is current and is what grad_get_color_at samples.
//
// The module owns gradients_list, every gradient in it and their segment
// chains. Every gradient is made usable when it is read: non-finite numbers
// and colours out of 0..1 are mended, unknown blending and colouring types
// become linear and RGB, positions are made contiguous from 0.0 to 1.0 with
// left <= middle <= right, and a file that ends before its announced count
// keeps the segments it has, rescaled to the whole range. So the lookup
// always finds a segment and returns finite colours, also for NaN and
// infinite positions.
//
// Files are written whole or not at all (base/file_write.h); a gradient
// stays dirty, and listed across a refresh, until a write succeeds.
#pragma once

#include <glib.h>
#include <stdio.h>


enum GradientBlending {
  SEGMENT_LINEAR = 0,
  SEGMENT_CURVED = 1,
  SEGMENT_SINUSOIDAL = 2,
  SEGMENT_SPHERICAL_INCREASING = 3,
  SEGMENT_SPHERICAL_DECREASING = 4
};

enum GradientColoring {
  SEGMENT_RGB = 0,
  SEGMENT_HSV_COUNTERCLOCKWISE = 1,
  SEGMENT_HSV_CLOCKWISE = 2
};

struct GradientSegment {
  double left, middle, right;
  double r0, g0, b0, a0;  // left colour
  double r1, g1, b1, a1;  // right colour
  int type;               // GradientBlending
  int color;              // GradientColoring
  GradientSegment* prev;
  GradientSegment* next;
};

struct Gradient {
  char* name;
  GradientSegment* segments;
  GradientSegment* last_visited;
  gboolean dirty;
  char* filename;
  gpointer pixmap;  // the list preview, made by the gradient editor
};

extern GSList* gradients_list;
extern int num_gradients;
extern Gradient* current_gradient;
// The last loaded gradient named by the "default-gradient" setting
// (base/settings.h holds the setting itself), or null.
extern Gradient* default_gradient_entry;

// Reads "gradient-path" (unless no_data) and chooses the current gradient:
// the default one, else the first, else a new "Default" one.
void gradients_init(gboolean no_data);
// Shut-down: gradients_save_and_free, then frees what is left.
void gradients_free();
// Writes every dirty gradient, frees those written or clean and keeps the
// others listed (their edits are not on disk); no gradient is current then.
void gradients_save_and_free();
// Writes every dirty gradient; with free_them as gradients_save_and_free.
void gradients_save_all(gboolean free_them);

Gradient* grad_new_gradient();
Gradient* grad_create_default_gradient();
void grad_free_gradient(Gradient* grad);
GradientSegment* seg_new_segment();
void seg_free_segment(GradientSegment* seg);
void seg_free_segments(GradientSegment* seg);
// Inserts before the first gradient whose name is not smaller; returns the
// position.
int gradients_insert(Gradient* grad);

void grad_load_gradient(const char* filename);
// TRUE, with dirty cleared, when the whole file was written.
gboolean grad_save_gradient(Gradient* grad, const char* filename);
// The first directory of path + "/" + name, or null when there is no path,
// no home directory for a "~" or the name is not a safe file name.
char* build_user_filename(const char* name, const char* path);

gboolean gradients_set_active_by_name(const char* name);
void grad_get_color_at(double pos, double* r, double* g, double* b, double* a);
GradientSegment* seg_get_segment_at(Gradient* grad, double pos);
GradientSegment* seg_find_last(GradientSegment* seg);
// handle 1: the segment's left end, 2: its middle.
void seg_nearest_handle(Gradient* grad, double pos, GradientSegment** seg, int* handle);
void hsv_from_rgb_double(double* r, double* g, double* b);
void rgb_from_hsv_double(double* h, double* s, double* v);
void grad_debug_print(Gradient* grad, FILE* stream);
