/*
 * Converts a colour between HSV values, RGB values, a three-part position on a 0..255 scale and
 * pixels of a 240-pixel area, and paints the strips and planes behind the markers. The Z channel
 * decides which three values a position holds; reading a position back sets those three and
 * derives the other three through the HSV or RGB conversion. Painting goes row by row: the render
 * loop starts a row counter at -1, and the chosen filler advances it before computing its row.
 * Painters, markers and pointer conversions agree that high values lie at the top.
 */
#include "widgets/core/color_select_areas.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "base/check.h"

// Indexed by channel number, so the order must match the channel constants. The conversions below
// repeat 360, 100 and 255 as literals, so a changed limit here has to be changed there too.
const ColorSelectChannelInfo color_select_channels[COLOR_SELECT_N_CHANNELS] = {
    {"H", 360, 0.1}, {"S", 100, 0.1}, {"V", 100, 0.1},
    {"R", 255, 1},   {"G", 255, 1},   {"B", 255, 1},
};

// The plane spans the two channels the Z strip does not carry: channel 3 (R) gives
// GREEN_BLUE_PLANE. Each choice must agree with position_channels, whose x is the plane's column
// channel and y its row channel.
int color_select_xy_kind(int z_channel) {
  static const int kinds[COLOR_SELECT_N_CHANNELS] = {
      SATURATION_VALUE_PLANE, HUE_VALUE_PLANE, HUE_SATURATION_PLANE,
      GREEN_BLUE_PLANE,       RED_BLUE_PLANE,  RED_GREEN_PLANE};
  return z_channel >= 0 && z_channel < COLOR_SELECT_N_CHANNELS ? kinds[z_channel]
                                                               : SATURATION_VALUE_PLANE;
}

// Takes a long long so that a saturated number just above INT_MAX still arrives positive and ends
// at the upper limit. The channel itself is not checked and must be 0..5.
int color_select_channel_clamp(int channel, long long value) {
  const long long upper = (long long)color_select_channels[channel].upper;
  return (int)std::clamp(value, 0LL, upper);
}

// Reads the first three values and overwrites the last three, truncating. H 90, S 100, V 100 gives
// sector 1 with f 0.5, so q is 0.5 and the result is 127, 255, 0.
void color_select_hsv_to_rgb(int values[COLOR_SELECT_N_CHANNELS]) {
  float h = (float)values[COLOR_SELECT_HUE];
  const float s = (float)values[COLOR_SELECT_SATURATION] / 100.0f;
  const float v = (float)values[COLOR_SELECT_VALUE] / 100.0f;
  float r, g, b;
  if (s == 0.0f) {
    r = g = b = v;
  } else {
    // Hue 360 is the same red as 0; left alone it would give sector 6, reach the default case and
    // leave the old RGB values in place.
    if (h == 360.0f) h = 0.0f;
    h = h / 60.0f;
    const int i = (int)h;
    const float f = h - (float)i;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (i) {
      case 0: r = v, g = t, b = p; break;
      case 1: r = q, g = v, b = p; break;
      case 2: r = p, g = v, b = t; break;
      case 3: r = p, g = q, b = v; break;
      case 4: r = t, g = p, b = v; break;
      case 5: r = v, g = p, b = q; break;
      default: return;
    }
  }
  values[COLOR_SELECT_RED] = (int)(r * 255.0f);
  values[COLOR_SELECT_GREEN] = (int)(g * 255.0f);
  values[COLOR_SELECT_BLUE] = (int)(b * 255.0f);
}

// Truncation makes the round trip lossy: a grey with V 50 becomes RGB 127, which comes back as V
// 49. Greys and black get hue 0 and saturation 0, whatever hue was stored before.
void color_select_rgb_to_hsv(int values[COLOR_SELECT_N_CHANNELS]) {
  const int red = values[COLOR_SELECT_RED], green = values[COLOR_SELECT_GREEN],
            blue = values[COLOR_SELECT_BLUE];
  const int max = std::max({red, green, blue});
  const int min = std::min({red, green, blue});
  const float v = (float)max;
  const float s = max != 0 ? (float)(max - min) / (float)max : 0.0f;
  float h = 0.0f;
  // A nonzero saturation means max and min differ, so the divisions by d below cannot be by zero.
  if (s != 0.0f) {
    const float d = (float)(max - min);
    if (red == max)
      h = (float)(green - blue) / d;
    else if (green == max)
      h = 2.0f + (float)(blue - red) / d;
    else
      h = 4.0f + (float)(red - green) / d;
    h = h * 60.0f;
    // With red largest and blue above green the hue comes out negative: 255, 0, 128 gives about
    // -30.1, which wraps to 329.
    if (h < 0.0f) h = h + 360.0f;
  }
  values[COLOR_SELECT_HUE] = (int)h;
  values[COLOR_SELECT_SATURATION] = (int)(s * 100.0f);
  values[COLOR_SELECT_VALUE] = (int)(v * 100.0f / 255.0f);
}

namespace {

// The three channels a Z channel's position stands for: x, y, z.
const int position_channels[COLOR_SELECT_N_CHANNELS][3] = {
    {COLOR_SELECT_VALUE, COLOR_SELECT_SATURATION, COLOR_SELECT_HUE},
    {COLOR_SELECT_VALUE, COLOR_SELECT_HUE, COLOR_SELECT_SATURATION},
    {COLOR_SELECT_SATURATION, COLOR_SELECT_HUE, COLOR_SELECT_VALUE},
    {COLOR_SELECT_BLUE, COLOR_SELECT_GREEN, COLOR_SELECT_RED},
    {COLOR_SELECT_BLUE, COLOR_SELECT_RED, COLOR_SELECT_GREEN},
    {COLOR_SELECT_GREEN, COLOR_SELECT_RED, COLOR_SELECT_BLUE},
};

// Integer division rounds down, so going to a position and back can lose a step: hue 359 becomes
// 254, and 254 becomes 358.
int channel_to_pos(int channel, int value) {
  switch (channel) {
    case COLOR_SELECT_HUE: return value * 255 / 360;
    case COLOR_SELECT_SATURATION:
    case COLOR_SELECT_VALUE: return value * 255 / 100;
    default: return value;
  }
}

int pos_to_channel(int channel, int pos) {
  switch (channel) {
    case COLOR_SELECT_HUE: return pos * 360 / 255;
    case COLOR_SELECT_SATURATION:
    case COLOR_SELECT_VALUE: return pos * 100 / 255;
    default: return pos;
  }
}

guchar clamp_byte(int v) { return (guchar)std::clamp(v, 0, 255); }

void put(guchar* p, int r, int g, int b) {
  p[0] = (guchar)r;
  p[1] = (guchar)g;
  p[2] = (guchar)b;
}

void fill_row_rgb(ColorSelectFill* fill, int r, int g, int b) {
  guchar* p = fill->buffer;
  for (int i = 0; i < fill->width; i++, p += 3) put(p, r, g, b);
}

void color_select_fill_rgb_strip(ColorSelectFill* fill, int channel) {
  const int y = ++fill->y;
  // Row 0 of a 240-row strip computes 256, which would wrap to 0 as a byte without the clamp. The
  // last row, 239, still has 2, not 0.
  const int c = clamp_byte(255 * (fill->height - y + 1) / fill->height);
  fill_row_rgb(fill, channel == 0 ? c : 0, channel == 1 ? c : 0, channel == 2 ? c : 0);
}

void color_select_fill_grey_strip(ColorSelectFill* fill) {
  const int y = ++fill->y;
  const int g = 255 - clamp_byte(255 * y / fill->height);
  fill_row_rgb(fill, g, g, g);
}

void color_select_fill_hue_strip(ColorSelectFill* fill) {
  const int y = ++fill->y;
  float hue = (float)(360 - 360 * y / fill->height);
  if (hue < 0.0f) hue = 0.0f;
  // Row 0 computes 360, which would fall in sector 6 and paint black; as 0 it paints red. Row 40
  // of 240 is hue 300, painted 255, 0, 255.
  if (hue >= 360.0f) hue = 0.0f;
  const int k = (int)(hue / 60.0f);
  // f stays fractional here: 255 - f truncates after the subtraction.
  const float f = (hue / 60.0f - (float)k) * 255.0f;
  const int up = (int)f, down = (int)(255.0f - f);
  switch (k) {
    case 0: fill_row_rgb(fill, 255, up, 0); break;
    case 1: fill_row_rgb(fill, down, 255, 0); break;
    case 2: fill_row_rgb(fill, 0, 255, up); break;
    case 3: fill_row_rgb(fill, 0, down, 255); break;
    case 4: fill_row_rgb(fill, up, 0, 255); break;
    case 5: fill_row_rgb(fill, 255, 0, down); break;
    default: fill_row_rgb(fill, 0, 0, 0); break;
  }
}

// The RGB planes: row component c, column component running, the Z channel
// fixed; slots say where each goes (0 row, 1 column, 2 fixed).
void color_select_fill_rgb_plane(ColorSelectFill* fill, int row_slot, int column_slot,
                                 int fixed) {
  const int y = ++fill->y;
  const int c = clamp_byte(255 * (fill->height - y + 1) / fill->height);
  const float step = 255.0f / (float)fill->width;
  float column = 0.0f;
  guchar* p = fill->buffer;
  for (int i = 0; i < fill->width; i++, p += 3) {
    // The fixed channel goes into all three bytes first; the two slots then overwrite theirs, so
    // the remaining byte keeps it.
    p[0] = p[1] = p[2] = (guchar)fixed;
    p[row_slot] = (guchar)c;
    p[column_slot] = (guchar)(int)column;
    column += step;
  }
}

// One row of an HSV plane: hue fixed for the row; s and v either fixed or
// running from 0 by 1 / width per pixel.
void hsv_plane_row(ColorSelectFill* fill, float hue, float s, float v, bool s_runs, bool v_runs) {
  // Callers keep the hue below 360, so k stays within 0..5.
  const int k = (int)(hue / 60.0f);
  const int f = (int)((hue / 60.0f - (float)k) * 255.0f);
  const float step = 1.0f / (float)fill->width;
  // A running component starts at 0 whatever the caller passed, and stops one step short of 1 at
  // the last pixel.
  if (s_runs) s = 0.0f;
  if (v_runs) v = 0.0f;
  guchar* p = fill->buffer;
  for (int i = 0; i < fill->width; i++, p += 3) {
    const int V = (int)(v * 255.0f);
    const int P = (int)(v * 255.0f * (1.0f - s));
    const int Q = (int)((255.0f - (float)f * s) * v);
    const int T = (int)((255.0f - (float)(255 - f) * s) * v);
    switch (k) {
      case 0: put(p, V, T, P); break;
      case 1: put(p, Q, V, P); break;
      case 2: put(p, P, V, T); break;
      case 3: put(p, P, Q, V); break;
      case 4: put(p, T, P, V); break;
      case 5: put(p, V, P, Q); break;
      default: put(p, 0, 0, 0); break;  // only a hue outside 0..360 gets here
    }
    if (s_runs) s += step;
    if (v_runs) v += step;
  }
}

// Expects the row counter to be advanced already. The limit of 359 keeps the top row in sector 5;
// 360 would paint it black.
float plane_row_hue(const ColorSelectFill* fill) {
  float hue = (float)(360 - 360 * fill->y / fill->height);
  return std::clamp(hue, 0.0f, 359.0f);
}

void color_select_fill_hs_plane(ColorSelectFill* fill) {
  ++fill->y;
  hsv_plane_row(fill, plane_row_hue(fill), 0.0f,
                (float)fill->values[COLOR_SELECT_VALUE] / 100.0f, true, false);
}

void color_select_fill_hv_plane(ColorSelectFill* fill) {
  ++fill->y;
  hsv_plane_row(fill, plane_row_hue(fill), (float)fill->values[COLOR_SELECT_SATURATION] / 100.0f,
                0.0f, false, true);
}

void color_select_fill_sv_plane(ColorSelectFill* fill) {
  const int y = ++fill->y;
  // Saturation falls from 1 in the top row, while value runs along the row from black at the left.
  const float s = 1.0f - std::clamp((float)y / (float)fill->height, 0.0f, 1.0f);
  float hue = (float)fill->values[COLOR_SELECT_HUE];
  if (hue >= 360.0f) hue -= 360.0f;
  hsv_plane_row(fill, hue, s, 0.0f, false, true);
}

}  // namespace

// Only the three channels that belong to the Z channel are read. The Z channel indexes the table
// unchecked, so it must be 0..5.
void color_select_position_from_values(int z_channel, const int values[COLOR_SELECT_N_CHANNELS],
                                       int pos[3]) {
  for (int i = 0; i < 3; i++) {
    const int channel = position_channels[z_channel][i];
    pos[i] = channel_to_pos(channel, values[channel]);
  }
}

void color_select_values_from_position(int z_channel, const int pos[3],
                                       int values[COLOR_SELECT_N_CHANNELS]) {
  for (int i = 0; i < 3; i++) {
    const int channel = position_channels[z_channel][i];
    values[channel] = pos_to_channel(channel, pos[i]);
  }
  // The three channels just written belong to one family, HSV for Z channels 0..2 and RGB
  // otherwise; the other family is now stale and is recomputed from them.
  if (z_channel <= COLOR_SELECT_VALUE)
    color_select_hsv_to_rgb(values);
  else
    color_select_rgb_to_hsv(values);
}

// Each filler must advance the row counter exactly once per call, since the render loop places the
// row by it.
void color_select_fill_row(int kind, ColorSelectFill* fill) {
  switch (kind) {
    case HUE_STRIP: color_select_fill_hue_strip(fill); break;
    case SATURATION_STRIP:
    case VALUE_STRIP: color_select_fill_grey_strip(fill); break;
    case RED_STRIP: color_select_fill_rgb_strip(fill, 0); break;
    case GREEN_STRIP: color_select_fill_rgb_strip(fill, 1); break;
    case BLUE_STRIP: color_select_fill_rgb_strip(fill, 2); break;
    case HUE_SATURATION_PLANE: color_select_fill_hs_plane(fill); break;
    case HUE_VALUE_PLANE: color_select_fill_hv_plane(fill); break;
    case SATURATION_VALUE_PLANE: color_select_fill_sv_plane(fill); break;
    case RED_GREEN_PLANE:
      color_select_fill_rgb_plane(fill, 0, 1, fill->values[COLOR_SELECT_BLUE]);
      break;
    case RED_BLUE_PLANE:
      color_select_fill_rgb_plane(fill, 0, 2, fill->values[COLOR_SELECT_GREEN]);
      break;
    case GREEN_BLUE_PLANE:
      color_select_fill_rgb_plane(fill, 1, 2, fill->values[COLOR_SELECT_RED]);
      break;
    default: kesp_assert_not_reached();
  }
}

// The caller's buffer must hold width * height * 3 bytes; rows are packed without padding.
void color_select_render_buffer(int kind, int width, int height,
                                const int values[COLOR_SELECT_N_CHANNELS], guchar* out) {
  std::vector<guchar> row(size_t(width) * 3);
  ColorSelectFill fill = {row.data(), -1, width, height, values};
  for (int y = 0; y < height; y++) {
    color_select_fill_row(kind, &fill);
    memcpy(out + size_t(fill.y) * width * 3, row.data(), row.size());
  }
}

void color_select_xy_marker_point(const int pos[3], int* x, int* y) {
  *x = pos[0] * 239 / 255;
  *y = 239 - pos[1] * 239 / 255;
}

// Position 255 lands on row 0 and position 0 on row 239, matching the strips' bright end at the
// top.
int color_select_z_marker_row(const int pos[3]) { return 239 - pos[2] * 239 / 255; }

// A pointer dragged outside the area is held at its edge: x 300 gives 320, limited to 255.
int color_select_xy_pos_from_pointer_x(double x) {
  return std::clamp((int)(x * 255 / 239), 0, 255);
}

// Reverses the vertical marker mapping: y 0 gives 255 and y 239 gives 0.
int color_select_pos_from_pointer_y(double y) {
  return std::clamp((int)(255 - y * 255 / 239), 0, 255);
}

// The output is written only on success, so a rejected text leaves the caller's value untouched.
gboolean color_select_parse_hex(const char* text, guint32* rgb) {
  if (!text || strlen(text) != 7 || text[0] != '#') return FALSE;
  // "%x" would take a sign and wrap a negative number into a huge one.
  const char* p = text + 1;
  while (g_ascii_isspace(*p)) p++;
  if (*p == '-' || *p == '+') return FALSE;
  unsigned int value;
  if (sscanf(text, "#%x", &value) != 1 || value > 0xFFFFFF) return FALSE;
  *rgb = value;
  return TRUE;
}

// Null text, or text without leading digits, gives 0, and reading stops at the first non-digit:
// "12.7" gives 12. Negative results are returned as such, for the channel clamp to raise to 0.
long long color_select_parse_number(const char* text) {
  const char* p = text ? text : "";
  while (g_ascii_isspace(*p)) p++;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long long value = 0;
  for (; g_ascii_isdigit(*p); p++) {
    // The value entering this step is at most INT_MAX + 1, so ten times that plus a digit fits a
    // long long however many digits follow.
    value = value * 10 + (*p - '0');
    if (value > INT_MAX) value = (long long)INT_MAX + 1;  // saturated; the caller clamps
  }
  return negative ? -value : value;
}
