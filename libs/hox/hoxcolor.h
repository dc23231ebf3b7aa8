// hox116 colours: display colours and RGB-to-pixel conversion (with a colour
// cube on 8-bit pseudo-colour displays), floating-point colour values with
// their arithmetic, colour models, bilinear interpolation and adaptive
// supersampling.
//
// A HoxVisualRecord is made once per display by hox_visualinfo_new, owned by
// the caller and freed by hox_visualinfo_destroy; its fields are public and
// read-only for the caller except through hox_visualinfo_set_dither.
//
// A null record, buffer, image, graphics context or colour argument is a
// programming error: the library logs it at error level, which ends the
// program.
#pragma once

#include <gdk/gdk.h>

extern "C" {

struct HoxVisualRecord {
  GdkVisual* visual;      // the system visual
  GdkColormap* colormap;  // a new, non-private colormap for it
  gulong allocated_pixels[256];  // 0 black, 1 white, 2.. the cube
  gulong cube_pixels[256];       // copies of allocated_pixels from entry 2 on
  GdkColor colors[256];          // pixel and colour of every allocated entry
  guint8 level_r[256];           // nearest shade of each 8-bit value
  guint8 level_g[256];
  guint8 level_b[256];
  guint8 cube_pixel[7][7][7];    // pixel (low byte) of each cube cell [r][g][b]
  guint8 level_value_r[256];     // 8-bit value of the shade each value maps to
  guint8 level_value_g[256];
  guint8 level_value_b[256];
  gint32 shades_r;
  gint32 shades_g;
  gint32 shades_b;
  gint32 color_count;  // shades_r * shades_g * shades_b + 2
  gint32 dither;       // 0 none, 1 Floyd-Steinberg
};

struct HoxNamedColor {
  guint8 red;
  guint8 green;
  guint8 blue;
  const char* name;
};
// The X colour database (752 rows, both spellings of two-word names), ended
// by a row whose name is NULL.
extern const HoxNamedColor hox_named_colors[];

// NULL when memory runs out or no colour cube could be allocated.
HoxVisualRecord* hox_visualinfo_new(void);
void hox_visualinfo_destroy(HoxVisualRecord* visinfo);
gint hox_visualinfo_get_dither(HoxVisualRecord* visinfo);
void hox_visualinfo_set_dither(HoxVisualRecord* visinfo, gint dither);

// Allocates shades_r x shades_g x shades_b + 2 colours in the record's
// colormap, shrinking the request (blue first on ties, then red) until the
// colormap has room; each count is at most 7. TRUE, with the counts stored,
// only when an allocation succeeded with every count at least 2.
gboolean hox_allocate_color_cube(HoxVisualRecord* visinfo, gint shades_r, gint shades_g,
                                 gint shades_b);
// Fills the colour, cube and level tables from the shade counts and the
// allocated pixels; returns visinfo.
HoxVisualRecord* hox_create_8bit_rgb(HoxVisualRecord* visinfo);

// The display colour of r, g, b (low 8 bits each); NULL on a visual the
// library cannot convert to. The static result is overwritten by the next
// call; the _r form returns a new colour the caller frees with free().
GdkColor* hox_rgb_to_gdkcolor(HoxVisualRecord* visinfo, gint r, gint g, gint b);
GdkColor* hox_rgb_to_gdkcolor_r(HoxVisualRecord* visinfo, gint r, gint g, gint b);
void hox_gc_set_foreground(HoxVisualRecord* visinfo, GdkGC* gc, gint r, gint g, gint b);
void hox_gc_set_background(HoxVisualRecord* visinfo, GdkGC* gc, gint r, gint g, gint b);
// Writes width x height RGB pixels (rows of width * 3 bytes) into the image,
// clipped to the image; rows of the image are its bytes-per-line apart.
void hox_rgb_to_gdkimage(HoxVisualRecord* visinfo, guchar* RGB_data, GdkImage* image, gint width,
                         gint height);

// ---- Colour values ----

struct HoxColorValue {
  double r, g, b, a;
};

extern const HoxColorValue hox_rgb_white;
extern const HoxColorValue hox_rgb_black;
extern const HoxColorValue hox_rgb_zero;
extern const HoxColorValue hox_rgb_full;

void hox_rgb_add(HoxColorValue* p, HoxColorValue* q);
void hox_rgb_sub(HoxColorValue* p, HoxColorValue* q);
void hox_rgb_mul(HoxColorValue* p, double k);
double hox_rgb_dist(HoxColorValue* p, HoxColorValue* q);
double hox_rgb_max(HoxColorValue* p);
double hox_rgb_min(HoxColorValue* p);
void hox_rgb_clamp(HoxColorValue* p);
void hox_rgb_set(HoxColorValue* p, double r, double g, double b);
void hox_rgb_gamma(HoxColorValue* p, double gamma);
void hox_rgba_add(HoxColorValue* p, HoxColorValue* q);
void hox_rgba_sub(HoxColorValue* p, HoxColorValue* q);
void hox_rgba_mul(HoxColorValue* p, double k);
double hox_rgba_dist(HoxColorValue* p, HoxColorValue* q);
double hox_rgba_max(HoxColorValue* p);
double hox_rgba_min(HoxColorValue* p);
void hox_rgba_clamp(HoxColorValue* p);
void hox_rgba_set(HoxColorValue* p, double r, double g, double b, double a);
void hox_rgba_gamma(HoxColorValue* p, double gamma);

// Colour models: hue in degrees 0 <= h < 360, or -1.0 for no hue (achromatic
// colours). The reverse conversions write nothing for a hue out of range or
// a zero saturation with a hue other than -1.0.
void hox_rgb_to_hsv(HoxColorValue* p, double* h, double* s, double* v);
void hox_hsv_to_rgb(double h, double s, double v, HoxColorValue* p);
void hox_rgb_to_hsl(HoxColorValue* p, double* h, double* s, double* l);
void hox_hsl_to_rgb(double h, double s, double l, HoxColorValue* p);
double _hox_value(double m1, double m2, double hue);
void hox_rgb_to_hwb(HoxColorValue* p, double* h, double* w, double* b);
void hox_hwb_to_rgb(double h, double w, double b, HoxColorValue* p);

// Bilinear interpolation of four samples (top-left, top-right, bottom-left,
// bottom-right) at the fractional parts of x and y.
double hox_bilinear(double x, double y, double* values);
guchar hox_bilinear_8(double x, double y, guchar* values);
guint16 hox_bilinear_16(double x, double y, guint16* values);
guint32 hox_bilinear_32(double x, double y, guint32* values);
HoxColorValue hox_bilinear_rgb(double x, double y, HoxColorValue* values);
HoxColorValue hox_bilinear_rgba(double x, double y, HoxColorValue* values);

// ---- Adaptive supersampling ----

struct HoxSample {
  guchar ready;
  HoxColorValue color;
};
typedef void (*HoxSampleRenderer)(double x, double y, HoxColorValue* color);
typedef void (*HoxPixelSink)(int x, int y, HoxColorValue* color);
typedef void (*HoxLineProgress)(int y1, int y2, int y);

// Renders every pixel of x1..x2 by y1..y2 (ends included), subdividing a
// pixel up to max_depth times while its corner colours differ by at least
// threshold; every sub-pixel position is rendered once. Returns the number
// of render calls: at most (w * 2^d + 1) * (h * 2^d + 1). An empty area, a
// negative max_depth or one whose rows would not fit in memory renders
// nothing and returns 0.
gulong hox_adaptive_supersample_area(int x1, int y1, int x2, int y2, int max_depth,
                                     double threshold, HoxSampleRenderer render_func,
                                     HoxPixelSink put_pixel_func,
                                     HoxLineProgress progress_func);
// The step for one (sub-)square of pixel (x, y) with corners (x1, y1) and
// (x3, y3) in sub-pixel units of the block; returns its render calls.
gulong hox_render_sub_pixel(int max_depth, int depth, HoxSample** block, int x, int y, int x1,
                            int y1, int x3, int y3, double threshold, int sub_pixel_size,
                            HoxSampleRenderer render_func, HoxColorValue* color);

}  // extern "C"
