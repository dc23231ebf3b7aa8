// The "Color" group of internal procedures: the colour tools' corrections
// without a dialog, and the histogram query. Declared as in
// pdb/procs/proc_decl.h.
#include "pdb/procs/color_cmds.h"

#include <string.h>

#include <memory>

#include "color/color_balance.h"
#include "color/histogram.h"
#include "color/hue_saturation.h"
#include "color/lut_funcs.h"
#include "color/ops/corrections.h"
#include "color/ops/curves.h"
#include "color/ops/drawable_histogram.h"
#include "color/threshold.h"
#include "model/drawable.h"
#include "pdb/procs/proc_decl.h"
#include "pixel/kesp_lut.h"

namespace {

// Runs colour corrections on a drawable without opening a dialog, and measures its histogram. An
// invoker first refuses unsuitable drawables or arguments, before any pixel is touched. The
// corrections then take one of three routes: a lookup table given to drawable_apply_lut, a region
// function run by drawable_map with a parameter record, or a single call that does the whole job.
// Settings for channels or ranges that the script did not choose are left neutral. The histogram
// query reads the drawable and returns numbers.
#define LEVELS_CHANNELS "VALUE/GRAY (0), RED (1), GREEN (2), BLUE (3)"
// Adjacent literals are joined, so this is the levels list with alpha added. Arguments described
// by it accept 0 to 4, while the levels channel stops at 3.
#define CURVES_CHANNELS LEVELS_CHANNELS ", ALPHA (4)"

// A drawable the corrections work on: not indexed, and a gray one only
// with its value channel.
bool correctable(KespDrawable* drawable, int channel = 0) {
  // Pixels of an indexed drawable are positions in a colour map, so arithmetic on them would pick
  // unrelated colours.
  if (kesp_drawable_indexed(drawable)) return false;
  // Channel 0 passes for gray and colour alike. Channel 2 passes on an RGB drawable and is refused
  // on a gray one, and so is channel 4, whether or not the gray drawable has alpha.
  return channel == 0 || !kesp_drawable_gray(drawable);
}

// Shared by the procedures that need nothing but a drawable, desaturate and invert.
constexpr ProcArg drawable_inargs[] = {arg::drawable("drawable", "The drawable")};

constexpr ProcArg brightness_contrast_inargs[] = {
    arg::drawable("drawable", "The drawable"),
    arg::range("brightness", "Brightness adjustment: (-127 <= brightness <= 127)", -127, 127),
    arg::range("contrast", "Contrast adjustment: (-127 <= contrast <= 127)", -127, 127)};
// Both divided by 127, the scale scripts rely on (the dialog keeps its own).
bool brightness_contrast_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  if (!correctable(drawable)) return false;
  // The divisor is a floating-point 127.0 because an integer division would give 0 for everything
  // except -127 and 127. As written, 127 becomes 1.0, 64 about 0.504 and -127 becomes -1.0.
  drawable_apply_lut(drawable, brightness_contrast_lut_new(c.int32(1) / 127.0, c.int32(2) / 127.0,
                                                           kesp_drawable_bytes(drawable)));
  return true;
}
constexpr ProcDecl brightness_contrast_proc = {
    "kesp_brightness_contrast", "Modify brightness/contrast in the specified drawable",
    "This procedures allows the brightness and contrast of the specified drawable to be "
    "modified. Both 'brightness' and 'contrast' parameters are defined between -127 and 127.",
    "1997", brightness_contrast_inargs, {}, brightness_contrast_invoker};

constexpr ProcArg levels_inargs[] = {
    arg::drawable("drawable", "The drawable"),
    arg::range("channel", "The channel to modify: { " LEVELS_CHANNELS " }", 0, 3),
    arg::range("low_input", "Intensity of lowest input: (0 <= low_input <= 255)", 0, 255),
    arg::range("high_input", "Intensity of highest input: (0 <= high_input <= 255)", 0, 255),
    arg::real_range("gamma", "Gamma correction factor: (0.1 <= gamma <= 10)", 0.1, 10.0),
    arg::range("low_output", "Intensity of lowest output: (0 <= low_output <= 255)", 0, 255),
    arg::range("high_output", "Intensity of highest output: (0 <= high_output <= 255)", 0, 255)};
// The channel is used below as an array index without a further test, so the declared range of 0
// to 3 has to stay within the five slots.
bool levels_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  const int channel = c.int32(1);
  if (!correctable(drawable, channel)) return false;
  // The slots start out neutral: gamma 1 with 0 to 255 mapped onto 0 to 255 changes nothing. Slot
  // 4, which the declared range cannot select, therefore stays neutral in every call.
  double gamma[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
  int low_input[5] = {0, 0, 0, 0, 0}, high_input[5] = {255, 255, 255, 255, 255};
  int low_output[5] = {0, 0, 0, 0, 0}, high_output[5] = {255, 255, 255, 255, 255};
  // Just the chosen channel departs from the neutral settings. With channel 1 and a low input of
  // 20, low_input becomes 0, 20, 0, 0, 0.
  low_input[channel] = c.int32(2);
  high_input[channel] = c.int32(3);
  gamma[channel] = c.real(4);
  low_output[channel] = c.int32(5);
  high_output[channel] = c.int32(6);
  // The number of bytes per pixel is passed along so that the table is built for the layout of
  // this drawable.
  drawable_apply_lut(drawable, levels_lut_new(gamma, low_input, high_input, low_output,
                                              high_output, kesp_drawable_bytes(drawable)));
  return true;
}
constexpr ProcDecl levels_proc = {
    "kesp_levels", "Modifies intensity levels in the specified drawable",
    "This tool allows intensity levels in the specified drawable to be remapped according to a "
    "set of parameters. The low/high input levels specify an initial mapping from the source "
    "intensities. The gamma value determines how intensities between the low and high input "
    "intensities are interpolated. A gamma value of 1.0 results in a linear interpolation. "
    "Higher gamma values result in more high-level intensities. Lower gamma values result in "
    "more low-level intensities. The low/high output levels constrain the final intensity "
    "mapping--that is, no final intensity will be lower than the low output level and no final "
    "intensity will be higher than the high output level. This tool is only valid on RGB color "
    "and grayscale images. It will not operate on indexed drawables.",
    "1995-1996", levels_inargs, {}, levels_invoker};

constexpr ProcArg posterize_inargs[] = {
    arg::drawable("drawable", "The drawable"),
    arg::range("levels", "Levels of posterization: (2 <= levels <= 255)", 2, 255)};
// The table depends on the number of levels and the bytes per pixel alone, so it can be built
// without reading the drawable's pixels.
bool posterize_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  if (!correctable(drawable)) return false;
  drawable_apply_lut(drawable, posterize_lut_new(c.int32(1), kesp_drawable_bytes(drawable)));
  return true;
}
constexpr ProcDecl posterize_proc = {
    "kesp_posterize", "Posterize the specified drawable",
    "This procedures reduces the number of shades allows in each intensity channel to the "
    "specified 'levels' parameter.",
    "1997", posterize_inargs, {}, posterize_invoker};

bool desaturate_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  // This asks for a colour drawable directly instead of using correctable, which would let gray
  // ones through: they have no colour to remove.
  if (!kesp_drawable_color(drawable)) return false;
  desaturate_drawable(drawable);
  return true;
}
constexpr ProcDecl desaturate_proc = {
    "kesp_desaturate", "Desaturate the contents of the specified drawable",
    "This procedure desaturates the contents of the specified drawable. This procedure only "
    "works on drawables of type RGB color.",
    "1995-1996", drawable_inargs, {}, desaturate_invoker};

constexpr ProcArg equalize_inargs[] = {
    arg::drawable("drawable", "The drawable"),
    arg::flag("mask_only", "Equalization option")};
// The image is looked up from the drawable, so the script gives the drawable and the flag and no
// separate image.
bool equalize_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  if (!correctable(drawable)) return false;
  equalize_drawable(kesp_drawable_qimage(drawable), drawable, c.flag(1));
  return true;
}
constexpr ProcDecl equalize_proc = {
    "kesp_equalize", "Equalize the contents of the specified drawable",
    "This procedure equalizes the contents of the specified drawable. Each intensity channel is "
    "equalizeed independently. The equalized intensity is given as inten' = (255 - "
    "inten). Indexed color drawables are not valid for this operation. The 'mask_only' option "
    "specifies whether to adjust only the area of the image within the selection bounds, or "
    "the entire image based on the histogram of the selected area. If there is no selection, "
    "the entire image is adjusted based on the histogram for the entire image.",
    "1995-1996", equalize_inargs, {}, equalize_invoker};

// There are no settings to prepare, so the type check is the one thing that stands between the
// call and the change.
bool invert_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  if (!correctable(drawable)) return false;
  invert_drawable(drawable);
  return true;
}
constexpr ProcDecl invert_proc = {
    "kesp_invert", "Invert the contents of the specified drawable",
    "This procedure inverts the contents of the specified drawable. Each intensity channel is "
    "inverted independently. The inverted intensity is given as inten' = (255 - inten). "
    "Indexed color drawables are not valid for this operation.",
    "1995-1996", drawable_inargs, {}, invert_invoker};

// A curves record without a dialog: every channel the identity, the lookup
// table made for the drawable.
struct CurvesRecord {
  // The braces set the whole record to zero first, because the constructor fills in just a few of
  // its fields.
  CurvesDialog cd{};
  // The reset runs before the drawable, channel and curve type are stored, so these are the values
  // that remain. The invokers then change the curve of one channel and leave the others as the
  // identity.
  CurvesRecord(KespDrawable* drawable, int channel, int type) {
    curves_reset_all(&cd);
    cd.drawable = drawable;
    cd.channel = channel;
    cd.curve_type = type;
    // The table is created here without contents from the curves. The invoker must bring the curve
    // up to date before it applies the table.
    cd.lut = kesp_lut_new();
  }
};

// Despite its name, num_points counts values and not points: 4 to 32 values make 2 to 16 points.
constexpr ProcArg curves_spline_inargs[] = {
    arg::drawable("drawable", "The drawable"),
    arg::range("channel", "The channel to modify: { " CURVES_CHANNELS " }", 0, 4),
    arg::range("num_points", "The number of values in the control point array (4 <= num_points <= 32)",
               4, 32),
    arg::int8array("control_pts", "The spline control points: { cp1.x, cp1.y, cp2.x, cp2.y, ... }")};
bool curves_spline_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  const int channel = c.int32(1), num_points = c.int32(2);
  // The values come in pairs, so an odd count would leave an x without its y: 6 gives three points
  // and 5 is refused.
  if (num_points % 2 != 0 || !correctable(drawable, channel)) return false;
  CurvesRecord r(drawable, channel, CURVE_SMOOTH);
  // A coordinate of -1 marks a slot as unused. All five channels are cleared, which also removes
  // any points the reset put there, so the curve passes through the script's points and no others.
  for (int ch = 0; ch < 5; ch++)
    for (auto& slot : r.cd.points[ch]) slot[0] = slot[1] = -1;
  // Bytes are positions 0 to 255, never negative.
  const guint8* pts = c.bytes(3);
  // With the values 0, 0, 128, 180, 255, 255 and num_points 6, the loop runs three times, and k =
  // 1 stores x = 128 and y = 180. Slots from 3 on keep their -1.
  for (int k = 0; k < num_points / 2; k++) {
    r.cd.points[channel][k][0] = pts[2 * k];
    r.cd.points[channel][k][1] = pts[2 * k + 1];
  }
  // This must follow the loop above, as it works from the points stored there. There is no
  // separate table setup on this path, so the call is also relied on to prepare the lookup table
  // that is applied next.
  curves_calculate_curve(&r.cd);
  drawable_apply_lut(drawable, r.cd.lut);
  return true;
}
constexpr ProcDecl curves_spline_proc = {
    "kesp_curves_spline", "Modifies the intensity curve(s) for specified drawable",
    "Modifies the intensity mapping for one channel in the specified drawable. The drawable "
    "must be either grayscale or RGB, and the channel can be either an intensity component, or "
    "the value. The 'control_pts' parameter is an array of integers which define a set of "
    "control points which describe a Catmull Rom spline which yields the final intensity curve. "
    "Use the 'kesp_curves_explicit' function to explicitly modify intensity levels.",
    "1995-1996", curves_spline_inargs, {}, curves_spline_invoker};

constexpr ProcArg curves_explicit_inargs[] = {
    arg::drawable("drawable", "The drawable"),
    arg::range("channel", "The channel to modify: { " CURVES_CHANNELS " }", 0, 4),
    arg::int32("num_bytes", "The number of bytes in the new curve (always 256)"),
    arg::int8array("curve", "The explicit curve")};
bool curves_explicit_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  const int channel = c.int32(1);
  // A curve needs one output for each of the 256 possible byte values. The copy below reads
  // exactly 256 bytes, so any other count has to be refused first.
  if (c.int32(2) != 256 || !correctable(drawable, channel)) return false;
  CurvesRecord r(drawable, channel, CURVE_FREE);
  // The position in the array is the input value and the byte there is the output: if byte 100 is
  // 30, then 100 is mapped to 30. The copy comes after the record is constructed, because the
  // reset would otherwise overwrite it with the identity.
  memcpy(r.cd.curves[channel], c.bytes(3), 256);
  // The table is filled through curves_lookup_value with this record as its data, so the curve
  // must already be in place. A change to the curve after this line would not reach the drawable.
  kesp_lut_setup(r.cd.lut, curves_lookup_value, &r.cd, kesp_drawable_bytes(drawable));
  drawable_apply_lut(drawable, r.cd.lut);
  return true;
}
constexpr ProcDecl curves_explicit_proc = {
    "kesp_curves_explicit", "Modifies the intensity curve(s) for specified drawable",
    "Modifies the intensity mapping for one channel in the specified drawable. The drawable "
    "must be either grayscale or RGB, and the channel can be either an intensity component, or "
    "the value. The 'curve' parameter is an array of bytes which explicitly defines how each "
    "pixel value in the drawable will be modified. Use the 'kesp_curves_spline' function to "
    "modify intensity levels with Catmull Rom splines.",
    "1995-1996", curves_explicit_inargs, {}, curves_explicit_invoker};

constexpr ProcArg color_balance_inargs[] = {
    arg::drawable("drawable", "The drawable"),
    arg::range("transfer_mode", "Transfer mode: { SHADOWS (0), MIDTONES (1), HIGHLIGHTS (2) }", 0, 2),
    arg::flag("preserve_lum", "Preserve luminosity values at each pixel"),
    arg::real_range("cyan_red", "Color balance for cyan-red: (-100 <= cyan_red <= 100)", -100, 100),
    arg::real_range("magenta_green", "Color balance for magenta-green: (-100 <= magenta_green <= 100)",
                    -100, 100),
    arg::real_range("yellow_blue", "Color balance for yellow-blue: (-100 <= yellow_blue <= 100)",
                    -100, 100)};
// An adapter for drawable_map, which passes the parameter record first, while color_balance_region
// takes it last.
void color_balance_portion(ColorBalanceDialog* cb, PixelRegion* src, PixelRegion* dest) {
  color_balance_region(src, dest, cb);
}
bool color_balance_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  if (!correctable(drawable)) return false;
  // Zero is the neutral setting, so the two tonal ranges that were not chosen add no shift of
  // their own.
  ColorBalanceDialog cb{};
  const int mode = c.int32(1);
  cb.preserve_luminosity = c.flag(2);
  // The transfer mode is the index of the tonal range. Mode 2 with a cyan-red value of 30 gives 0,
  // 0, 30, so the shift is entered for highlights alone.
  cb.cyan_red[mode] = c.real(3);
  cb.magenta_green[mode] = c.real(4);
  cb.yellow_blue[mode] = c.real(5);
  // The tables are derived from the settings above, so they must be built after those are stored
  // and before the regions are processed.
  color_balance_build_tables(&cb);
  // The record is a local variable lent for the duration of the call, so nothing may keep its
  // address afterwards.
  drawable_map(drawable, color_balance_portion, &cb);
  return true;
}
constexpr ProcDecl color_balance_proc = {
    "kesp_color_balance", "Modify the color balance of the specified drawable",
    "Modify the color balance of the specified drawable. There are three axis which can be "
    "modified: cyan-red, magenta-green, and yellow-blue. Negative values increase the amount of "
    "the former, positive values increase the amount of the latter. Color balance can be "
    "controlled with the 'transfer_mode' setting, which allows shadows, midtones, and "
    "highlights in an image to be affected differently. The 'preserve_lum' parameter, if "
    "non-zero, ensures that the luminosity of each pixel remains fixed.",
    "1997", color_balance_inargs, {}, color_balance_invoker};

constexpr ProcArg histogram_inargs[] = {
    arg::drawable("drawable", "The drawable"),
    arg::range("channel", "The channel to modify: { " CURVES_CHANNELS " }", 0, 4),
    arg::range("start_range", "Start of the intensity measurement range", 0, 255),
    arg::range("end_range", "End of the intensity measurement range", 0, 255)};
constexpr ProcArg histogram_outargs[] = {
    out::real("mean", "Mean itensity value"), out::real("std_dev", "Standard deviation of intensity values"),
    out::real("median", "Median itensity value"), out::real("pixels", "Alpha-weighted pixel count for entire image"),
    out::real("count", "Alpha-weighted pixel count for range"),
    out::real("percentile", "Percentile that range falls under")};
// Computed from the counts alone, as the histogram dialog computes them: no
// widget is needed, so it runs without an interface too.
bool histogram_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  // Both ends belong to the range, so start and end may be equal, and 128 to 128 measures a single
  // level.
  const int channel = c.int32(1), start = c.int32(2), end = c.int32(3);
  // A range that ends before it starts measures nothing.
  if (start > end || !correctable(drawable, channel)) return false;
  // The refusals come before this allocation and there is no return between it and histogram_free,
  // so the histogram is released on every path that creates it.
  Histogram* h = histogram_new();
  histogram_calculate_drawable(h, drawable);
  // The full range from 0 to 255 gives the total that the percentile is measured against.
  const double pixels = histogram_get_count(h, 0, 255);
  const double count = histogram_get_count(h, start, end);
  c.set_real(0, histogram_get_mean(h, channel, start, end));
  c.set_real(1, histogram_get_std_dev(h, channel, start, end));
  c.set_real(2, histogram_get_median(h, channel, start, end));
  c.set_real(3, pixels);
  c.set_real(4, count);
  // The percentile is a fraction and not a percentage: 250 out of 1000 gives 0.25. The weighted
  // total can be zero, for example when all pixels are transparent, and the result is then 0
  // instead of a division by zero.
  c.set_real(5, pixels > 0 ? count / pixels : 0.0);
  // The outputs are computed from the histogram's counts, so it can be freed only after the last
  // of them is set.
  histogram_free(h);
  return true;
}
constexpr ProcDecl histogram_proc = {
    "kesp_histogram", "Returns information on the intensity histogram for the specified drawable",
    "This tool makes it possible to gather information about the intensity histogram of a "
    "drawable. A channel to examine is first specified. This can be either value, red, green, "
    "or blue, depending on whether the drawable is of type color or grayscale. The drawable may "
    "not be indexed. Second, a range of intensities are specified. The kesp_histogram function "
    "returns statistics based on the pixels in the drawable that fall under this range of "
    "values. Mean, standard deviation, median, number of pixels, and percentile are all "
    "returned. Additionally, the total count of pixels in the image is returned. Counts of "
    "pixels are weighted by any associated alpha values and by the current selection mask. "
    "That is, pixels that lie outside an active selection mask will not be counted. Similarly, "
    "pixels with transparent alpha values will not be counted.",
    "1995-1996", histogram_inargs, histogram_outargs, histogram_invoker};

constexpr ProcArg hue_saturation_inargs[] = {
    arg::drawable("drawable", "The drawable"),
    arg::range("hue_range",
               "Range of affected hues: { ALL_HUES (0), RED_HUES (1), YELLOW_HUES (2), GREEN_HUES "
               "(3), CYAN_HUES (4), BLUE_HUES (5), MAGENTA_HUES (6) }",
               0, 6),
    arg::real_range("hue_offset", "Hue offset in degrees: (-180 <= hue_offset <= 180)", -180, 180),
    arg::real_range("lightness", "lightness modification: (-100 <= lightness <= 100)", -100, 100),
    arg::real_range("saturation", "saturation modification: (-100 <= saturation <= 100)", -100, 100)};
// The same change of argument order as in color_balance_portion, so that drawable_map can call the
// region function.
void hue_saturation_portion(HueSaturationDialog* hs, PixelRegion* src, PixelRegion* dest) {
  hue_saturation_region(src, dest, hs);
}
bool hue_saturation_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  if (!correctable(drawable)) return false;
  // make_unique also sets the record to zero, so the hue ranges that were not chosen stay neutral.
  // The pointer frees the record when the function returns.
  auto hs = std::make_unique<HueSaturationDialog>();  // large transfer tables: not on the stack
  const int range = c.int32(1);
  // Lightness comes before saturation in the argument table, so positions 3 and 4 must not be
  // swapped. Range 0 is the slot for all hues, and 1 to 6 are the single ones.
  hs->hue[range] = c.real(2);
  hs->lightness[range] = c.real(3);
  hs->saturation[range] = c.real(4);
  // As with colour balance, the tables take in the settings at this point, so later changes to
  // hue, lightness or saturation would have no effect on them.
  hue_saturation_build_tables(hs.get());
  drawable_map(drawable, hue_saturation_portion, hs.get());
  return true;
}
constexpr ProcDecl hue_saturation_proc = {
    "kesp_hue_saturation", "Modify hue, lightness, and saturation in the specified drawable",
    "This procedures allows the hue, lightness, and saturation in the specified drawable to be "
    "modified. The 'hue_range' parameter provides the capability to limit range of affected "
    "hues.",
    "1997", hue_saturation_inargs, {}, hue_saturation_invoker};

constexpr ProcArg threshold_inargs[] = {
    arg::drawable("drawable", "The drawable"),
    arg::range("low_threshold", "The low threshold value: (0 <= low_threshold <= 255)", 0, 255),
    arg::range("high_threshold", "The high threshold value: (0 <= high_threshold <= 255)", 0, 255)};
bool threshold_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  // The low value must be strictly below the high one: 100 and 101 are accepted, while 100 and 100
  // are refused.
  if (c.int32(1) >= c.int32(2) || !correctable(drawable)) return false;
  // The fields are filled by position: the colour flag, then low, then high. Changing their order
  // in ThresholdParams would silently mix them up here.
  ThresholdParams params = {kesp_drawable_color(drawable) ? 1 : 0, c.int32(1), c.int32(2)};
  // The region function already takes its parameters first, so it is passed directly without an
  // adapter.
  drawable_map(drawable, threshold_region_process, &params);
  return true;
}
constexpr ProcDecl threshold_proc = {
    "kesp_threshold", "Threshold the specified drawable",
    "This procedures generates a threshold map of the specified drawable. All pixels between "
    "the values of 'low_threshold' and 'high_threshold' are replaced with white, and all other "
    "pixels with black.",
    "1997", threshold_inargs, {}, threshold_invoker};

}  // namespace

// A correction added above has to be listed here as well before scripts can call it.
void color_procedures_register() {
  proc_register_group<brightness_contrast_proc, levels_proc, posterize_proc, desaturate_proc,
                      equalize_proc, invert_proc, curves_spline_proc, curves_explicit_proc,
                      color_balance_proc, histogram_proc, hue_saturation_proc, threshold_proc>();
}
