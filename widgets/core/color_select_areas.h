// The built-in colour selector's colour model, without any widget: the six
// channels, the conversions between HSV and RGB, the coupling of channel
// values to the marker positions, and the twelve painters of the XY area
// and the Z strip. The widget code (color_select.h) calls these; tests and
// benchmarks call them headless.
//
// Channel values are six ints by ColorSelectChannel: hue 0..360,
// saturation and value 0..100, red, green, blue 0..255. Positions are three
// ints 0..255: the cross-hair's x and y, then the Z marker. All arithmetic
// is pinned: integer quotients truncate, and the floating-point steps use
// single precision (RGB to HSV as well as HSV to RGB), so every build gives
// the same values.
#pragma once

#include <glib.h>

enum ColorSelectChannel {
  COLOR_SELECT_HUE = 0,
  COLOR_SELECT_SATURATION = 1,
  COLOR_SELECT_VALUE = 2,
  COLOR_SELECT_RED = 3,
  COLOR_SELECT_GREEN = 4,
  COLOR_SELECT_BLUE = 5,
};

// Area kinds: 0..5 are the Z strips (one per channel), 6..11 the XY planes.
enum ColorSelectFillType {
  HUE_STRIP = 0,
  SATURATION_STRIP = 1,
  VALUE_STRIP = 2,
  RED_STRIP = 3,
  GREEN_STRIP = 4,
  BLUE_STRIP = 5,
  HUE_SATURATION_PLANE = 6,
  HUE_VALUE_PLANE = 7,
  SATURATION_VALUE_PLANE = 8,
  RED_GREEN_PLANE = 9,
  RED_BLUE_PLANE = 10,
  GREEN_BLUE_PLANE = 11,
};
enum { COLOR_SELECT_N_CHANNELS = 6, COLOR_SELECT_N_KINDS = 12 };

// Slider range and step of each channel; its toggle's label.
struct ColorSelectChannelInfo {
  const char* label;
  double upper;
  double step;
};
extern const ColorSelectChannelInfo color_select_channels[COLOR_SELECT_N_CHANNELS];

// The XY kind that goes with a Z channel (H 8, S 7, V 6, R 11, G 10, B 9).
int color_select_xy_kind(int z_channel);

// The largest and smallest value of a channel; channel values typed into an
// entry are limited to this range before they are used.
int color_select_channel_clamp(int channel, long long value);

// values[RED..BLUE] from values[HUE..VALUE]. A hue outside 0..360 leaves
// the red, green and blue as they were.
void color_select_hsv_to_rgb(int values[COLOR_SELECT_N_CHANNELS]);
// values[HUE..VALUE] from values[RED..BLUE]; greys get hue 0.
void color_select_rgb_to_hsv(int values[COLOR_SELECT_N_CHANNELS]);

// pos from the values of the Z channel and its XY kind.
void color_select_position_from_values(int z_channel, const int values[COLOR_SELECT_N_CHANNELS],
                                       int pos[3]);
// The three channels pos stands for get their values from it; the other
// model (RGB or HSV) is then converted from them.
void color_select_values_from_position(int z_channel, const int pos[3],
                                       int values[COLOR_SELECT_N_CHANNELS]);

// Row painter record: the painter increments y (which starts at -1) and
// paints row y of a width × height area into buffer (RGB, width × 3 bytes).
struct ColorSelectFill {
  guchar* buffer;
  int y;
  int width;
  int height;
  const int* values;
};
// Paints the next row of an area of that kind. kind must be 0..11.
void color_select_fill_row(int kind, ColorSelectFill* fill);

// The whole width × height area of that kind, row after row into out
// (width × height × 3 bytes, top row first), through one row buffer as the
// widget paints it.
void color_select_render_buffer(int kind, int width, int height,
                                const int values[COLOR_SELECT_N_CHANNELS], guchar* out);

// Where the markers stand in the 240 × 240 XY area and on the Z strip: the
// cross-hair's column and row, the Z marker's row.
void color_select_xy_marker_point(const int pos[3], int* x, int* y);
int color_select_z_marker_row(const int pos[3]);

// The pointer at (x, y) in the XY area or on the Z strip, as a position
// 0..255 (limited at the edges).
int color_select_xy_pos_from_pointer_x(double x);
int color_select_pos_from_pointer_y(double y);

// Parses the hex entry's text: TRUE with *rgb set when it is a "#"
// followed by one unsigned hexadecimal number (as "#%x" scans it, but with
// no sign accepted) of at most 0xFFFFFF, in exactly 7 characters.
gboolean color_select_parse_hex(const char* text, guint32* rgb);
// Parses a number entry's text: leading blanks and a sign allowed, digits
// up to the first other character, none giving 0; beyond the range of an
// int the value saturates instead of overflowing.
long long color_select_parse_number(const char* text);
