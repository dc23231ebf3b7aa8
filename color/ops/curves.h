// Curves: five transfer curves (value, red, green, blue, alpha), each
// smooth (a Catmull-Rom spline through up to 17 control points) or drawn
// free by hand, turned into a lookup table whose entries apply a byte's
// own curve and then the value curve.
//
// CurvesDialog is the record of the one curves dialog and also a plain
// parameter record: a caller without a dialog sets the curves or points,
// drawable, channel and curve_type, makes lut, and calls
// curves_calculate_curve (or kesp_lut_setup with curves_lookup_value). The
// widget and image-map fields belong to the dialog (color/tools).
#pragma once

#include <gtk/gtk.h>

struct KespDrawable;
struct ImageMap;
struct KespLut;

enum CurvesChannel { VALUE = 0, RED = 1, GREEN = 2, BLUE = 3, ALPHA = 4 };
enum CurveType { CURVE_SMOOTH = 0, CURVE_FREE = 1 };

struct CurvesDialog {
  GtkWidget* shell;
  GtkWidget* channel_menu;
  GtkWidget* xrange_bar;
  GtkWidget* yrange_bar;
  GtkWidget* graph;
  GdkPixmap* graph_pixmap;  // made at the graph's first expose
  KespDrawable* drawable;
  ImageMap* image_map;
  int is_color;
  int channel;
  int preview;
  int grab_slot;  // smooth: the slot dragged; free: x of the last value; -1
  int last_y;
  int left_limit;
  int right_limit;
  int curve_type;
  int points[5][17][2];  // x, y; x = -1 for an empty slot
  guchar curves[5][256];
  int picked[5];
  KespLut* lut;
  // Widgets the dialog enables per drawable and the graph's hooks.
  GtkWidget* channel_items[5];
  GtkWidget* type_menu;
  GtkWidget* type_items[2];
  GtkWidget* preview_toggle;
};

// Every curve the identity and every channel's slots empty but slot 0
// (0, 0) and slot 16 (255, 255).
void curves_reset_all(CurvesDialog* cd);
// The same for one channel.
void curves_reset_channel(CurvesDialog* cd, int channel);

// Smooth: recomputes the current channel's curve from its points (none:
// the curve stays; one: flat at its y). Free: the curves stay. Both then
// refill lut for the drawable's bytes per pixel.
void curves_calculate_curve(CurvesDialog* cd);

// The lookup function for kesp_lut_setup (user data the record). One byte:
// the value curve. Gray with alpha: the gray byte through the value curve,
// alpha through the alpha curve. Three or four: the byte's own curve, then
// the value curve, but alpha through the alpha curve alone.
float curves_lookup_value(void* user_data, int nchannels, int channel, float value);

// The slot the control point nearest to x lies in: the used slot of the
// channel closest in x (the first on ties) when within 8, else
// (x + 8) / 16.
int curves_nearest_slot(const CurvesDialog* cd, int channel, int x);

// Free to smooth: the even slots 0, 2, .., 16 become samples of the
// channel's curve at x = 0, 32, .., 224, 255; the odd slots are kept.
void curves_resample_smooth(CurvesDialog* cd, int channel);
