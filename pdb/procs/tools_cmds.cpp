// The "Tool procedures" group: the painting, selection and transform tools
// without a display. Each body calls the tool's own non-interactive
// operation; no tool is activated and nothing is drawn until the displays
// are flushed. Declared as in pdb/procs/proc_decl.h.
#include "pdb/procs/tools_cmds.h"

#include <glib.h>

#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/undo.h"
#include "paint/airbrush.h"
#include "paint/clone_tool.h"
#include "paint/convolve_tool.h"
#include "paint/eraser.h"
#include "paint/ops/blend.h"
#include "paint/ops/bucket_fill.h"
#include "paint/paintbrush.h"
#include "paint/pencil.h"
#include "pdb/procs/proc_decl.h"
#include "pixel/tile_manager.h"
#include "tools/color_picker.h"
#include "tools/perspective_tool.h"
#include "tools/rotate_tool.h"
#include "tools/scale_tool.h"
#include "tools/select/by_color.h"
#include "tools/select/crop_image.h"
#include "tools/select/fuzzy_region.h"
#include "tools/select/scan_convert.h"
#include "tools/select/select_ops.h"
#include "tools/shear_tool.h"
#include "tools/transform/flip_tiles.h"
#include "tools/transform/matrix.h"
#include "tools/transform/tool_matrices.h"
#include "tools/transform_core.h"

namespace {

// Runs strokes, fills, selections, crops, colour picking and transforms from a checked argument
// list. Each procedure is a list of arguments, an invoker and a declaration that ties them
// together; the invoker reads its arguments by their position in the list. Range checks on single
// values sit in the lists, while conditions that join several values, or depend on the image, are
// tested in the invokers before anything is changed. The five transforms also share
// transform_frame, which cuts, transforms and pastes inside one undo group. Some invokers read or
// set state of the interactive tools, namely their options, the picked colour and the fuzzy
// selection's region.
constexpr const char* op_desc = "The selection operation: { ADD (0), SUB (1), REPLACE (2), INTERSECT (3) }";
constexpr const char* paint_mode_desc =
    "The paint application mode: { NORMAL (0), DISSOLVE (1), BEHIND (2), MULTIPLY/BURN (3), "
    "SCREEN (4), OVERLAY (5), DIFFERENCE (6), ADDITION (7), SUBTRACT (8), DARKEN_ONLY (9), "
    "LIGHTEN_ONLY (10), HUE (11), SATURATION (12), COLOR (13), VALUE (14), DIVIDE/DODGE (15) }";
// The count is of single numbers, not of points, so two points make 4. The stroke invokers halve
// it before they call the paint code.
constexpr const char* num_strokes_desc =
    "Number of stroke control points (count each coordinate as 2 points)";
constexpr const char* strokes_desc =
    "Array of stroke coordinates: { s1.x, s1.y, s2.x, s2.y, ..., sn.x, sn.y }";
constexpr const char* interpolation_desc = "Whether to use interpolation";
constexpr const char* transformed_desc = "The transformed drawable";

// Arguments many records share.
constexpr ProcArg drawable_arg = arg::drawable("drawable", "The affected drawable");
constexpr ProcArg image_arg = arg::image("image", "The image");
// The four operations are handed to the selection code as plain numbers, so this range is what
// keeps other values from reaching it.
constexpr ProcArg op_arg = arg::range("operation", op_desc, 0, 3);
constexpr ProcArg antialias_arg = arg::flag("antialias", "Antialiasing (TRUE or FALSE)");
constexpr ProcArg feather_arg = arg::flag("feather", "Feather option for selections");
// Present in a call even when feathering is off. The invokers pass the radius along with the flag
// and leave it to the selection code to combine the two.
constexpr ProcArg feather_radius_arg =
    arg::coord("feather_radius", "Radius for feather operation");
constexpr ProcArg sample_merged_arg =
    arg::flag("sample_merged", "Use the composite image, not the drawable");
constexpr ProcArg interpolation_arg = arg::flag("interpolation", interpolation_desc);

// The stroke lists count coordinates; a stroke needs one point.
constexpr ProcArg num_strokes_arg = arg::range("num_strokes", num_strokes_desc, 2, G_MAXINT32);
// Stands directly after its count in each stroke list, and the invokers read the pair from
// neighbouring indexes.
constexpr ProcArg strokes_arg = arg::coord_array("strokes", strokes_desc);

// A rectangle of image coordinates whose far edges stay positions the
// model may add (x and w are each within PROC_MAX_OFFSET already).
bool box_ok(double x, double y, double w, double h) {
  // The sums are made in long long, so two large int values cannot overflow before they are
  // checked. Each part is cut to a whole number first, as the callers do: x 10.7 and w 5.5 give
  // the far edge 15, not 16. A width or height of zero, below zero or not a number fails the first
  // tests.
  return w > 0 && h > 0 && proc_position_ok((long long)x + (long long)w) &&
         proc_position_ok((long long)y + (long long)h);
}

// ---- Strokes ----

constexpr ProcArg airbrush_inargs[] = {
    drawable_arg,
    arg::real_range("pressure", "The pressure of the airbrush strokes (0 <= pressure <= 100)", 0,
                    100),
    num_strokes_arg, strokes_arg};
// The tool options' pressure paints, as a drag would; the argument is
// checked only.
bool airbrush_invoker(ProcCall& c) {
  // The options exist only once the tool has set them up, so a null result is expected and 10.0 is
  // used then.
  AirbrushOptions* o = airbrush_options();
  // Halving turns coordinates into points: a count of 6 gives 3 points. An odd count loses its
  // last number, so 7 also gives 3.
  return airbrush_stroke(c.drawable(0), o ? o->pressure : 10.0, c.int32(2) / 2, c.reals(3));
}
constexpr ProcDecl airbrush_proc = {
    "kesp_airbrush", "Paint in the current brush with varying pressure. Paint application is "
    "time-dependent",
    "This tool simulates the use of an airbrush. Paint pressure represents the relative "
    "intensity of the paint application. High pressure results in a thicker layer of paint "
    "while low pressure results in a thinner layer.",
    "1995-1996", airbrush_inargs, {}, airbrush_invoker};

// The supersampling depth and threshold carry no range here, though their texts name one. They
// matter only when supersample is set, so blend_invoker tests them itself and callers without
// supersampling may pass whatever they like.
constexpr ProcArg blend_inargs[] = {
    drawable_arg,
    arg::range("blend_mode",
               "The type of blend: { FG_BG_RGB (0), FG_BG_HSV (1), FG_TRANS (2), CUSTOM (3) }", 0,
               3),
    arg::range("paint_mode", paint_mode_desc, 0, 15),
    arg::range("gradient_type",
               "The type of gradient: { LINEAR (0), BILINEAR (1), RADIAL (2), SQUARE (3), "
               "CONICAL_SYMMETRIC (4), CONICAL_ASYMMETRIC (5), SHAPEBURST_ANGULAR (6), "
               "SHAPEBURST_SPHERICAL (7), SHAPEBURST_DIMPLED (8), SPIRAL_CLOCKWISE (9), "
               "SPIRAL_ANTICLOCKWISE (10) }",
               0, 10),
    arg::real_range("opacity", "The opacity of the final blend (0 <= opacity <= 100)", 0, 100),
    arg::real_range("offset", "Offset relates to the starting and ending coordinates specified "
                    "for the blend. This parameter is mode dependent (offset >= 0)",
                    0, PROC_MAX_OFFSET),
    arg::range("repeat",
               "Repeat mode: { REPEAT_NONE (0), REPEAT_SAWTOOTH (1), REPEAT_TRIANGULAR (2) }", 0,
               2),
    arg::flag("supersample", "Do adaptive supersampling (TRUE or FALSE)"),
    arg::int32("max_depth", "Maximum recursion levels for supersampling (1 <= max_depth <= 9; "
               "used with supersample)"),
    arg::real("threshold", "Supersampling threshold (0 <= threshold <= 4; used with supersample)"),
    arg::coord("x1", "The x coordinate of this blend's starting point"),
    arg::coord("y1", "The y coordinate of this blend's starting point"),
    arg::coord("x2", "The x coordinate of this blend's ending point"),
    arg::coord("y2", "The y coordinate of this blend's ending point")};
bool blend_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  KespImage* image = kesp_drawable_qimage(drawable);
  // The blend is made on the image that owns the drawable, so a drawable that belongs to none is
  // refused.
  if (!image) return false;
  const int supersample = c.flag(7);
  // With supersample set, a depth of 0 or 10 or a threshold of 4.5 refuses the call; with it
  // clear, the same values pass unread. Depths 1 and 9 and thresholds 0 and 4 are still accepted.
  if (supersample && (c.int32(8) < 1 || c.int32(8) > 9 || c.real(9) < 0 || c.real(9) > 4))
    return false;
  // The arguments go on in list order, from the blend mode at index 1 to the end point at 12 and
  // 13. Opacity stays a percentage from 0 to 100 and is not scaled to a fraction here.
  return blend_drawable(image, drawable, c.int32(1), c.int32(2), c.int32(3), c.real(4), c.real(5),
                        c.int32(6), supersample, c.int32(8), c.real(9), c.real(10), c.real(11),
                        c.real(12), c.real(13), nullptr, nullptr);
}
constexpr ProcDecl blend_proc = {
    "kesp_blend", "Blend between the starting and ending coordinates with the specified blend "
    "mode and gradient type.",
    "This tool requires information on the paint application mode, the blend mode, and the "
    "gradient type. It creates the specified variety of blend using the starting and ending "
    "coordinates as defined for each gradient type.",
    "1995-1996", blend_inargs, {}, blend_invoker};

// Threshold is a real number here but an int32 in the two colour selections below, so
// bucket_fill_invoker reads it with real and those read it with int32.
constexpr ProcArg bucket_fill_inargs[] = {
    drawable_arg,
    arg::range("fill_mode", "The type of fill: { FG_BUCKET_FILL (0), BG_BUCKET_FILL (1), PATTERN_BUCKET_FILL (2) }", 0, 2),
    arg::range("paint_mode", paint_mode_desc, 0, 15),
    arg::real_range("opacity", "The opacity of the final bucket fill (0 <= opacity <= 100)", 0, 100),
    arg::real_range("threshold", "The threshold determines how extensive the seed fill will be. "
                    "It's value is specified in terms of intensity levels (0 <= threshold <= 255). "
                    "This parameter is only valid when there is no selection in the specified image.",
                    0, 255),
    sample_merged_arg,
    arg::coord("x", "The x coordinate of this bucket fill's application. This parameter is only "
               "valid when there is no selection in the specified image."),
    arg::coord("y", "The y coordinate of this bucket fill's application. This parameter is only "
               "valid when there is no selection in the specified image."),
};
bool bucket_fill_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  KespImage* image = kesp_drawable_qimage(drawable);
  // A drawable without an image is refused before bucket_fill, which takes both the image and the
  // drawable.
  if (!image) return false;
  // A pattern fill without a pattern fills nothing: the call failed.
  return bucket_fill(image, drawable, c.int32(1), c.int32(2), c.real(3), c.real(4), c.flag(5),
                     c.real(6), c.real(7));
}
constexpr ProcDecl bucket_fill_proc = {
    "kesp_bucket_fill", "Fill the area specified either by the current selection if there is one, "
    "or by a seed fill starting at the specified coordinates.",
    "This tool requires information on the paint application mode, and the fill mode, which can "
    "either be in the foreground color, or in the currently active pattern. If there is no "
    "selection, a seed fill is executed at the specified coordinates and extends outward in "
    "keeping with the threshold parameter. If there is a selection in the target image, the "
    "threshold, sample merged, x, and y arguments are unused. If the sample_merged parameter is "
    "non-zero, the data of the composite image will be used instead of that for the specified "
    "drawable. This is equivalent to sampling for colors after merging all visible layers. In "
    "the case of merged sampling, the x,y coordinates are relative to the image's origin; "
    "otherwise, they are relative to the drawable's origin.",
    "1995-1996", bucket_fill_inargs, {}, bucket_fill_invoker};

constexpr ProcArg by_color_select_inargs[] = {
    arg::drawable("drawable", "The drawable"),
    arg::color("color", "The color to select"),
    arg::range("threshold", "Threshold in intensity levels (0 <= threshold <= 255)", 0, 255),
    op_arg,
    antialias_arg,
    feather_arg,
    feather_radius_arg,
    sample_merged_arg};
// Works on the selection of the drawable's own image. The caller names only the drawable, so the
// two cannot disagree.
bool by_color_select_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  KespImage* image = kesp_drawable_qimage(drawable);
  if (!image) return false;
  by_color_select(image, drawable, c.color(1), c.int32(2), c.int32(3), c.flag(4), c.flag(5),
                  c.real(6), c.flag(7));
  // by_color_select reports nothing that is used here, so the call succeeds once an image was
  // found, even when no pixel matched the colour.
  return true;
}
constexpr ProcDecl by_color_select_proc = {
    "kesp_by_color_select", "Create a selection by selecting all pixels (in the specified "
    "drawable) with the same (or similar) color to that specified.",
    "This tool creates a selection over the specified image. A by-color selection is determined "
    "by the supplied color under the constraints of the specified threshold. Essentially, all "
    "pixels (in the drawable) that have color sufficiently close to the specified color (as "
    "determined by the threshold value) are included in the selection. The antialiasing "
    "parameter allows the final selection mask to contain intermediate values based on close "
    "misses to the threshold bar. Feathering can be enabled optionally and is controlled with "
    "the feather radius parameter. If the sample_merged parameter is non-zero, the data of the "
    "composite image will be used instead of that for the specified drawable.",
    "1995-1996", by_color_select_inargs, {}, by_color_select_invoker};

// The source drawable is a required argument for both clone types, and the invoker fetches it
// before the type is looked at. A caller who clones a pattern still has to fill that position.
constexpr ProcArg clone_inargs[] = {
    drawable_arg,
    arg::drawable("src_drawable", "The source drawable"),
    arg::range("clone_type", "The type of clone: { IMAGE_CLONE (0), PATTERN_CLONE (1) }", 0, 1),
    arg::coord("src_x", "The x coordinate in the source image"),
    arg::coord("src_y", "The y coordinate in the source image"),
    num_strokes_arg, strokes_arg};
bool clone_invoker(ProcCall& c) {
  // Destination comes first and source second, as in the list. The source point is passed as real
  // numbers, not cut to whole pixels, and the count of coordinates is halved to points.
  return clone_stroke(c.drawable(0), c.drawable(1), c.int32(2), c.real(3), c.real(4),
                      c.int32(5) / 2, c.reals(6));
}
constexpr ProcDecl clone_proc = {
    "kesp_clone", "Clone from the source to the dest drawable using the current brush",
    "This tool clones (copies) from the source drawable starting at the specified source "
    "coordinates to the dest drawable. If the \"clone_type\" argument is set to PATTERN-CLONE, "
    "then the current pattern is used as the source and the \"src_drawable\" argument is "
    "ignored. Pattern cloning assumes a tileable pattern and mods the sum of the src "
    "coordinates and subsequent stroke offsets with the width and height of the pattern. For "
    "image cloning, if the sum of the src coordinates and subsequent stroke offsets exceeds the "
    "extents of the src drawable, then no paint is transferred. The clone tool is capable of "
    "transforming between any image types including RGB->Indexed--although converting from any "
    "type to indexed is significantly slower.",
    "1995-1996", clone_inargs, {}, clone_invoker};

// The drawable is declared as an ID because it may be meaningless when sample_merged is set. The
// invoker checks it only when it is going to be read.
constexpr ProcArg color_picker_inargs[] = {
    image_arg,
    arg::drawable_id("drawable", "The affected drawable"),
    arg::coord("x", "x coordinate of upper-left corner of rectangle"),
    arg::coord("y", "y coordinate of upper-left corner of rectangle"),
    sample_merged_arg,
    arg::flag("sample_average", "Average the color of all the pixels in a specified radius"),
    arg::coord("average_radius", "The radius of pixels to average"),
    arg::flag("save_color", "Save the color to the active palette")};
constexpr ProcArg color_picker_outargs[] = {out::color("color", "The return color")};
bool color_picker_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  const int merged = c.flag(4), average = c.flag(5);
  // Averaging needs a radius above zero. Written as a negated comparison, the test also refuses a
  // radius that is not a number, and without averaging the radius is not looked at.
  if (average && !(c.real(6) > 0)) return false;
  KespDrawable* drawable = nullptr;
  // For a merged sample the drawable stays null and the given ID is ignored. Otherwise the ID must
  // name a drawable of this very image; one from another image is refused even though it exists.
  if (!merged) {
    drawable = kesp_drawable_get_by_ID(c.int32(1));
    if (!drawable || kesp_drawable_qimage(drawable) != image) return false;
  }
  // The position is cut toward zero to a whole pixel: 12.9 reads pixel 12. On failure the call
  // ends before the colour is read, so whatever an earlier pick left in col_value is not returned.
  if (!color_picker_pick(image, drawable, int(c.real(2)), int(c.real(3)), merged, average,
                         c.real(6), c.flag(7)))
    return false;
  // The picker leaves its result in the shared col_value array, so it has to be copied right after
  // the pick, before another pick can overwrite it. Only red, green and blue are taken, each
  // narrowed to a byte.
  const guint8 rgb[3] = {guint8(col_value[PICK_RED]), guint8(col_value[PICK_GREEN]),
                         guint8(col_value[PICK_BLUE])};
  c.set_color(0, rgb);
  return true;
}
constexpr ProcDecl color_picker_proc = {
    "kesp_color_picker", "Determine the color at the given drawable coordinates",
    "This tool determines the color at the specified coordinates. The returned color is an RGB "
    "triplet even for grayscale and indexed drawables. If the coordinates lie outside of the "
    "extents of the specified drawable, then an error is returned. If the drawable has an alpha "
    "channel, the algorithm examines the alpha value of the drawable at the coordinates. If the "
    "alpha value is completely transparent (0), then an error is returned. If the sample_merged "
    "parameter is non-zero, the data of the composite image will be used instead of that for "
    "the specified drawable. The picked color also becomes the active color.",
    "1995-1996", color_picker_inargs, color_picker_outargs, color_picker_invoker};

// Pressure and type take part in the call only through these range checks, so an out-of-range
// value can still refuse a call although a valid one does not change the stroke.
constexpr ProcArg convolve_inargs[] = {
    drawable_arg,
    arg::real_range("pressure", "The pressure: 0 <= pressure <= 100", 0, 100),
    arg::range("convolve_type", "Convolve type: { BLUR (0), SHARPEN (1) }", 0, 1),
    num_strokes_arg, strokes_arg};
// The tool options' type and pressure paint, as a drag would; the
// arguments are checked only.
bool convolve_invoker(ProcCall& c) {
  ConvolveOptions* o = convolve_tool_options();
  // Without tool options the stroke runs at pressure 50.0 with type 0, which is BLUR in the list
  // above. The stroke count sits at index 3, behind the two arguments that are not used for
  // painting.
  return convolve_stroke(c.drawable(0), o ? o->pressure : 50.0, o ? o->type : 0, c.int32(3) / 2,
                         c.reals(4));
}
constexpr ProcDecl convolve_proc = {
    "kesp_convolve", "Convolve (Blur, Sharpen) using the current brush",
    "This tool convolves the specified drawable with either a sharpening or blurring kernel. "
    "The pressure parameter controls the magnitude of the operation. Like the paintbrush, this "
    "tool linearly interpolates between the specified stroke coordinates.",
    "1995-1996", convolve_inargs, {}, convolve_invoker};

// The lists can check only what holds for any image: sizes by their own kind and offsets of at
// least 0. The upper limits depend on the image and are tested in crop_invoker.
constexpr ProcArg crop_inargs[] = {
    image_arg,
    arg::size("new_width", "New image width: (0 < new_width <= width)"),
    arg::size("new_height", "New image height: (0 < new_height <= height)"),
    arg::range("offx", "x offset: (0 <= offx <= (width - new_width))", 0, G_MAXINT32),
    arg::range("offy", "y offset: (0 <= offy <= (height - new_height))", 0, G_MAXINT32)};
bool crop_invoker(ProcCall& c) {
  KespImage* image = c.image(0);
  const int w = c.int32(1), h = c.int32(2), x = c.int32(3), y = c.int32(4);
  // The sizes are tested first, so width - w cannot be negative when the offsets are compared with
  // it. Comparing x with that difference avoids the sum x + w, which could overflow for a huge
  // offset. With a width of 100 and w of 60, x may be 40 at most; 41 is refused.
  if (w > image->width || h > image->height || x > image->width - w || y > image->height - h)
    return false;
  // crop_image takes two corners, not a corner and a size. The tests above hold x + w within the
  // width and y + h within the height, so these sums cannot overflow.
  return crop_image(image, x, y, x + w, y + h, FALSE, TRUE);
}
constexpr ProcDecl crop_proc = {
    "kesp_crop", "Crop the image to the specified extents.",
    "This procedure crops the image so that it's new width and height are equal to the supplied "
    "parameters. Offsets are also provided which describe the position of the previous image's "
    "content. All channels and layers within the image are cropped to the new image extents; "
    "this includes the image selection mask. If any parameters are out of range, an error is "
    "returned.",
    "1995-1996", crop_inargs, {}, crop_invoker};

// Width and height are plain coordinates here, so zero and negative values get through the list.
// It is box_ok that refuses them.
constexpr ProcArg ellipse_select_inargs[] = {
    image_arg,
    arg::coord("x", "x coordinate of upper-left corner of ellipse bounding box"),
    arg::coord("y", "y coordinate of upper-left corner of ellipse bounding box"),
    arg::coord("width", "The width of the ellipse: 0 < width"),
    arg::coord("height", "The height of the ellipse: 0 < height"),
    op_arg,
    antialias_arg,
    feather_arg,
    feather_radius_arg};
bool ellipse_select_invoker(ProcCall& c) {
  // Has to come before the conversions to int below, because it proves that the far edges are
  // positions the model can hold.
  if (!box_ok(c.real(1), c.real(2), c.real(3), c.real(4))) return false;
  // All four numbers are cut toward zero separately, just as box_ok added them. A box at 10.7 with
  // a width of 5.5 is selected at 10 with a width of 5.
  ellipse_select(c.image(0), int(c.real(1)), int(c.real(2)), int(c.real(3)), int(c.real(4)),
                 c.int32(5), c.flag(6), c.flag(7), c.real(8));
  return true;
}
constexpr ProcDecl ellipse_select_proc = {
    "kesp_ellipse_select", "Create an elliptical selection over the specified image",
    "This tool creates an elliptical selection over the specified image. The elliptical region "
    "can be either added to, subtracted from, or replace the contents of the previous selection "
    "mask. If antialiasing is turned on, the edges of the elliptical region will contain "
    "intermediate values which give the appearance of a sharper, less pixelized edge. This "
    "should be set as TRUE most of the time. If the feather option is enabled, the resulting "
    "selection is blurred before combining. The blur is a gaussian blur with the specified "
    "feather radius.",
    "1995-1996", ellipse_select_inargs, {}, ellipse_select_invoker};

// Unlike the airbrush and convolve procedures, the eraser uses all of its arguments: hardness and
// method come from the call and not from the tool's options.
constexpr ProcArg eraser_inargs[] = {
    drawable_arg, num_strokes_arg, strokes_arg,
    arg::range("hardness", "HARD (0) or SOFT (1)", 0, 1),
    arg::range("method", "CONTINUOUS (0) or INCREMENTAL (1)", 0, 1)};
bool eraser_invoker(ProcCall& c) {
  // The stroke count comes right after the drawable in this list, so it is read at index 1 and its
  // array at 2.
  return eraser_stroke(c.drawable(0), c.int32(1) / 2, c.reals(2), c.int32(3), c.int32(4));
}
constexpr ProcDecl eraser_proc = {
    "kesp_eraser", "Erase using the current brush",
    "This tool erases using the current brush mask. If the specified drawable contains an alpha "
    "channel, then the erased pixels will become transparent. Otherwise, the eraser tool "
    "replaces the contents of the drawable with the background color. Like paintbrush, this "
    "tool linearly interpolates between the specified stroke coordinates.",
    "1995-1996", eraser_inargs, {}, eraser_invoker};

// ---- Transforms ----

// The transform procedures' shared help.
#define TRANSFORM_HELP(verbs, verbed)                                                         \
  "This tool " verbs " the specified drawable if no selection exists. If a selection exists, " \
  "the portion of the drawable which lies under the selection is cut from the drawable and "   \
  "made into a floating selection which is then " verbed ". "
// The parameter must be a string literal, since the text is made by joining neighbouring literals:
// "scaled" gives "the resulting scaled drawable". The space at the end separates it from whatever
// sentence a declaration adds next.
#define INTERPOLATION_HELP(what)                                                         \
  "The interpolation parameter can be set to TRUE to indicate that either linear or cubic " \
  "interpolation should be used to smooth the resulting " what " drawable. "
// Kept as callers rely on it.
#define RETURNS_DRAWABLE_PASSED_IN                                                           \
  "The return value is the ID of the drawable passed in, also when the result became a "    \
  "floating selection (kesp_image_floating_selection finds that one)."

// The frame every transform runs in, one undo group on the drawable's
// image: cut the selection (or take the whole drawable), transform the cut
// tiles, destroy them, paste the result. make returns the new tiles or none.
// The drawable passed in is the value, also when the result floats (kept
// as callers rely on it).
template <typename Make>
bool transform_frame(ProcCall& c, Make make) {
  KespDrawable* drawable = c.drawable(0);
  KespImage* image = kesp_drawable_qimage(drawable);
  // Leaves before the undo group is opened. From the next line on there is no early return, so
  // each group that is started is also ended.
  if (!image) return false;
  undo_push_group_start(image, UNDO_GROUP_TRANSFORM);
  gboolean new_layer = FALSE;
  // Besides the tiles, the cut reports through new_layer what kind of result the paste has to
  // make. The flag must be carried to transform_core_paste unchanged.
  TileManager* cut = transform_core_cut(image, drawable, &new_layer);
  // make runs only on tiles that were really cut. It must hand back tiles of its own and leave the
  // cut ones alone, as those are destroyed on the next line in all cases.
  TileManager* result = cut ? make(image, drawable, cut) : nullptr;
  if (cut) tile_manager_destroy(cut);
  // A null result skips the paste and makes the call fail. This covers both a failed cut and a
  // failed transform.
  const bool ok = result && transform_core_paste(image, drawable, result, new_layer);
  // Reached on failure too. A group left open would take in whatever later changes push onto the
  // image's undo stack.
  undo_push_group_end(image);
  // The value is set whether or not the transform worked; success is told only by the returned
  // flag.
  c.set_drawable(0, drawable);
  return ok;
}

// Gives the two corners the tool matrices work from. The second corner lies one past the last
// pixel: tiles at x 10 with a width of 30 give 10 and 40. The tiles' own offsets are used, so
// after a selection was cut the box is that of the cut piece and not of the drawable.
TransformBox box_of(const TileManager* tiles) {
  return {tiles->x, tiles->y, tiles->x + tiles->width, tiles->y + tiles->height};
}

constexpr ProcArg flip_inargs[] = {
    drawable_arg,
    arg::range("flip_type", "Type of flip: { HORIZONTAL (0), VERTICAL (1) }", 0, 1)};
// Shared by all five transforms. There is a single value, at index 0, where transform_frame sets
// it.
constexpr ProcArg transform_outargs[] = {out::drawable("drawable", transformed_desc)};
bool flip_invoker(ProcCall& c) {
  const int type = c.int32(1);
  // The type is copied into the function object, and the image and drawable are left unnamed,
  // because a flip needs nothing but the tiles and its direction. It is also the one transform
  // here that uses no matrix.
  return transform_frame(c, [type](KespImage*, KespDrawable*, TileManager* cut) {
    return flip_tiles(cut, -1, type);  // no axis given: mirrored in place
  });
}
constexpr ProcDecl flip_proc = {
    "kesp_flip", "Flip the specified drawable about its center either vertically or "
    "horizontally.",
    TRANSFORM_HELP("flips", "flipped") "The flip type parameter indicates whether the flip "
    "will be applied horizontally or vertically. " RETURNS_DRAWABLE_PASSED_IN,
    "1995-1996", flip_inargs, transform_outargs, flip_invoker};

// num_segs counts single coordinates like the stroke counts do, so a triangle is given as 6. The
// lower limit of 2 asks for one point at least.
constexpr ProcArg free_select_inargs[] = {
    image_arg,
    arg::range("num_segs", "Number of points (count 1 coordinate as two points)", 2, G_MAXINT32),
    arg::coord_array("segs", "Array of points: { p1.x, p1.y, p2.x, p2.y, ..., pn.x, pn.y }"),
    op_arg,
    antialias_arg,
    feather_arg,
    feather_radius_arg};
bool free_select_invoker(ProcCall& c) {
  // Passes half the count as the number of points; 7 numbers are read as 3 points and the last one
  // is ignored. The image is an argument of its own here, so no drawable has to be looked up.
  free_select(c.image(0), c.int32(1) / 2, c.reals(2), c.int32(3), c.flag(4), c.flag(5),
              c.real(6));
  return true;
}
constexpr ProcDecl free_select_proc = {
    "kesp_free_select", "Create a polygonal selection over the specified image",
    "This tool creates a polygonal selection over the specified image. The polygonal region can "
    "be either added to, subtracted from, or replace the contents of the previous selection "
    "mask. The polygon is specified through an array of floating point numbers and its length. "
    "The length of array must be 2n, where n is the number of points. Each point is defined by "
    "2 floating point values which correspond to the x and y coordinates. If the final point "
    "does not connect to the starting point, a connecting segment is automatically added. If "
    "the feather option is enabled, the resulting selection is blurred before combining. The "
    "blur is a gaussian blur with the specified feather radius.",
    "1995-1996", free_select_inargs, {}, free_select_invoker};

// The list order is not the order in which the values are used: antialias and threshold shape the
// region, while the operation and feathering act when it is combined with the selection.
constexpr ProcArg fuzzy_select_inargs[] = {
    drawable_arg,
    arg::coord("x", "x coordinate of initial seed fill point: (image coordinates)"),
    arg::coord("y", "y coordinate of initial seed fill point: (image coordinates)"),
    arg::range("threshold", "Threshold in intensity levels 0 <= threshold <= 255", 0, 255),
    op_arg,
    antialias_arg,
    feather_arg,
    feather_radius_arg,
    sample_merged_arg};
// The tool's pending region is put aside for the call and given back.
bool fuzzy_select_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  KespImage* image = kesp_drawable_qimage(drawable);
  if (!image) return false;
  const int merged = c.flag(8);
  // First step of two: grows the region from the seed, with the position cut to whole pixels.
  // Nothing is selected yet; the region is only handed over through fuzzy_mask below.
  KespChannel* region = fuzzy_select_find_region(image, drawable, c.flag(5), c.int32(3),
                                                 int(c.real(1)), int(c.real(2)), merged);
  // fuzzy_select takes no region argument, so the region has to be put into the shared fuzzy_mask
  // for the call. What the interactive tool had there is kept aside first, or a call made during a
  // drag would lose it.
  KespChannel* saved = fuzzy_mask;
  fuzzy_mask = region;
  // A merged region was grown on the whole image and goes in with a null drawable. Otherwise the
  // drawable that was sampled is named.
  fuzzy_select(image, merged ? nullptr : drawable, c.int32(4), c.flag(6), c.real(7));
  // Must follow the call on every path. Returning in between would leave the tool pointing at this
  // call's region.
  fuzzy_mask = saved;
  return true;
}
constexpr ProcDecl fuzzy_select_proc = {
    "kesp_fuzzy_select", "Create a fuzzy selection starting at the specified coordinates on the "
    "specified drawable.",
    "This tool creates a fuzzy selection over the specified image. A fuzzy selection is "
    "determined by a seed fill under the constraints of the specified threshold. Essentially, "
    "the color at the specified coordinates (in the drawable) is measured and the selection "
    "expands outwards from that point to any adjacent pixels which are not significantly "
    "different (as determined by the threshold value). The antialiasing parameter allows the "
    "final selection mask to contain intermediate values based on close misses to the "
    "threshold bar at pixels along the seed fill boundary. Feathering can be enabled "
    "optionally and is controlled with the feather radius parameter. If the sample_merged "
    "parameter is non-zero, the data of the composite image will be used instead of that for "
    "the specified drawable.",
    "1995-1996", fuzzy_select_inargs, {}, fuzzy_select_invoker};

// New arguments for the method and gradient length stand behind the stroke array, so the count is
// at index 2 and not at the end of the list.
constexpr ProcArg paintbrush_inargs[] = {
    drawable_arg,
    arg::real_range("fade_out", "Fade out parameter: 0 <= fade_out", 0, PROC_MAX_OFFSET),
    num_strokes_arg, strokes_arg,
    arg::range("method", "CONTINUOUS (0) or INCREMENTAL (1)", 0, 1),
    arg::real_range("gradient_length", "Length of gradient to draw: 0 <= gradient_length", 0,
                    PROC_MAX_OFFSET)};
bool paintbrush_invoker(ProcCall& c) {
  // The order differs from the list: the points come first, then fade_out from index 1, the method
  // and the gradient length. The two lengths are both real numbers, so the compiler would not
  // notice if they were swapped.
  return paintbrush_stroke(c.drawable(0), c.int32(2) / 2, c.reals(3), c.real(1), c.int32(4),
                           c.real(5));
}
constexpr ProcDecl paintbrush_proc = {
    "kesp_paintbrush", "Paint in the current brush with optional fade out parameter and pull "
    "colors from a gradient",
    "This tool is the standard paintbrush. It draws linearly interpolated lines through the "
    "specified stroke coordinates. It operates on the specified drawable in the foreground "
    "color with the active brush. The \"fade_out\" parameter is measured in pixels and allows "
    "the brush stroke to linearly fall off. The pressure is set to the maximum at the beginning "
    "of the stroke. As the distance of the stroke nears the fade_out value, the pressure will "
    "approach zero. The gradient_length is the distance to spread the gradient over. It is "
    "measured in pixels. If the gradient_length is 0, no gradient is used.",
    "1995-1996", paintbrush_inargs, {}, paintbrush_invoker};

constexpr ProcArg pencil_inargs[] = {drawable_arg, num_strokes_arg, strokes_arg};
bool pencil_invoker(ProcCall& c) {
  // Takes nothing but the points, so the list ends with the array and the halved count is read at
  // index 1.
  return pencil_stroke(c.drawable(0), c.int32(1) / 2, c.reals(2));
}
constexpr ProcDecl pencil_proc = {
    "kesp_pencil", "Paint in the current brush without sub-pixel sampling",
    "This tool is the standard pencil. It draws linearly interpolated lines through the "
    "specified stroke coordinates. It operates on the specified drawable in the foreground "
    "color with the active brush. The brush mask is treated as though it contains only black "
    "and white values. Any value below half is treated as black; any above half, as white.",
    "1995-1996", pencil_inargs, {}, pencil_invoker};

// The corners run upper left, upper right, lower left, lower right, row by row and not around the
// outline. A caller who lists them clockwise gets the two lower corners exchanged.
constexpr ProcArg perspective_inargs[] = {
    drawable_arg,
    interpolation_arg,
    arg::coord("x0", "The new x coordinate of upper-left corner of original bounding box"),
    arg::coord("y0", "The new y coordinate of upper-left corner of original bounding box"),
    arg::coord("x1", "The new x coordinate of upper-right corner of original bounding box"),
    arg::coord("y1", "The new y coordinate of upper-right corner of original bounding box"),
    arg::coord("x2", "The new x coordinate of lower-left corner of original bounding box"),
    arg::coord("y2", "The new y coordinate of lower-left corner of original bounding box"),
    arg::coord("x3", "The new x coordinate of lower-right corner of original bounding box"),
    arg::coord("y3", "The new y coordinate of lower-right corner of original bounding box")};
// A degenerate quadrilateral has no inverse to resample through: refused.
bool perspective_invoker(ProcCall& c) {
  double corners[8];
  // Copies indexes 2 to 9 into x, y pairs: corners[0] and corners[1] are x0 and y0, while
  // corners[6] and corners[7] are x3 and y3.
  for (int i = 0; i < 8; i++) corners[i] = c.real(2 + i);
  Matrix3 probe;
  // Tried on a matrix that is then thrown away, before transform_frame opens the undo group.
  // Refused corners therefore cut nothing out of the drawable. Four corners on one point, for
  // example, span no area and are turned away here.
  if (!perspective_find_transform(corners, probe) || matrix3_determinant(probe) == 0)
    return false;
  const int interpolation = c.flag(1);
  return transform_frame(c, [&](KespImage* image, KespDrawable* drawable, TileManager* cut) {
    Matrix3 m;
    // The real matrix can be built only now, since it maps the box of the cut tiles, and that box
    // is not known before the cut.
    perspective_tool_matrix(corners, box_of(cut), m);
    return perspective_tool_transform(image, drawable, nullptr, cut, interpolation, m);
  });
}
constexpr ProcDecl perspective_proc = {
    "kesp_perspective", "Perform a possibly non-affine transformation on the specified drawable.",
    "This tool performs a possibly non-affine transformation on the specified drawable by "
    "allowing the corners of the original bounding box to be arbitrarily remapped to any "
    "values. " TRANSFORM_HELP("remaps", "remapped as specified") INTERPOLATION_HELP("remapped")
    "The 4 coordinates specify the new locations of each corner of the original bounding box. "
    RETURNS_DRAWABLE_PASSED_IN,
    "1995-1996", perspective_inargs, transform_outargs, perspective_invoker};

constexpr ProcArg rect_select_inargs[] = {
    image_arg,
    arg::coord("x", "x coordinate of upper-left corner of rectangle"),
    arg::coord("y", "y coordinate of upper-left corner of rectangle"),
    arg::coord("width", "The width of the rectangle: 0 < width"),
    arg::coord("height", "The height of the rectangle: 0 < height"),
    op_arg,
    feather_arg,
    feather_radius_arg};
bool rect_select_invoker(ProcCall& c) {
  // The same test as for the ellipse: both sides must be above zero and the far edges must be
  // usable positions, checked before the values are narrowed to int.
  if (!box_ok(c.real(1), c.real(2), c.real(3), c.real(4))) return false;
  // There is no antialias argument in this list, so the feather flag is at index 6 and the radius
  // at 7, one lower than in ellipse_select_inargs.
  rect_select(c.image(0), int(c.real(1)), int(c.real(2)), int(c.real(3)), int(c.real(4)),
              c.int32(5), c.flag(6), c.real(7));
  return true;
}
constexpr ProcDecl rect_select_proc = {
    "kesp_rect_select", "Create a rectangular selection over the specified image",
    "This tool creates a rectangular selection over the specified image. The rectangular region "
    "can be either added to, subtracted from, or replace the contents of the previous selection "
    "mask. If the feather option is enabled, the resulting selection is blurred before "
    "combining. The blur is a gaussian blur with the specified feather radius.",
    "1995-1996", rect_select_inargs, {}, rect_select_invoker};

// The angle is in radians and is not limited to one turn by this list. A quarter turn is about
// 1.5708, not 90.
constexpr ProcArg rotate_inargs[] = {
    drawable_arg,
    interpolation_arg,
    arg::coord("angle", "The angle of rotation (radians)")};
bool rotate_invoker(ProcCall& c) {
  const int interpolation = c.flag(1);
  const double angle = c.real(2);
  // The function object refers to this function's locals. That works because transform_frame calls
  // it before returning and does not store it.
  return transform_frame(c, [&](KespImage* image, KespDrawable* drawable, TileManager* cut) {
    const TransformBox b = box_of(cut);
    Matrix3 m;
    // The centre is that of the cut tiles, in whole pixels. The halves are integer divisions, so
    // tiles at x 10 with a width of 5 turn about 12 and not 12.5.
    rotate_tool_matrix(angle, b.x1 + cut->width / 2, b.y1 + cut->height / 2, m);
    // The angle is passed again next to the matrix made from it. Both must come from the same
    // value, or the tool would be told two different rotations.
    return rotate_tool_transform(image, drawable, nullptr, angle, cut, interpolation, m);
  });
}
constexpr ProcDecl rotate_proc = {
    "kesp_rotate", "Rotate the specified drawable about its center through the specified angle.",
    TRANSFORM_HELP("rotates", "rotated by the specified amount") INTERPOLATION_HELP("rotated")
    RETURNS_DRAWABLE_PASSED_IN,
    "1995-1996", rotate_inargs, transform_outargs, rotate_invoker};

// The arguments name the two corners the result shall fill, not factors. The factors follow from
// the size of the cut tiles.
constexpr ProcArg scale_inargs[] = {
    drawable_arg,
    interpolation_arg,
    arg::coord("x0", "The new x coordinate of upper-left corner of newly scaled region"),
    arg::coord("y0", "The new y coordinate of upper-left corner of newly scaled region"),
    arg::coord("x1", "The new x coordinate of lower-right corner of newly scaled region"),
    arg::coord("y1", "The new y coordinate of lower-right corner of newly scaled region")};
bool scale_invoker(ProcCall& c) {
  const double x0 = c.real(2), y0 = c.real(3), x1 = c.real(4), y1 = c.real(5);
  // The corners must be in order, so a scale cannot mirror or flatten the drawable. Equal or
  // reversed corners, and values that are not numbers, are refused before any undo group is
  // opened.
  if (!(x0 < x1 && y0 < y1)) return false;
  const int interpolation = c.flag(1);
  return transform_frame(c, [&](KespImage* image, KespDrawable* drawable, TileManager* cut) {
    // New size divided by old: tiles 100 wide scaled to the span from 20 to 70 give 0.5. A width
    // or height of zero keeps the factor at 1.0 and avoids a division by zero.
    const double sx = cut->width ? (x1 - x0) / cut->width : 1.0;
    const double sy = cut->height ? (y1 - y0) / cut->height : 1.0;
    Matrix3 m;
    matrix3_identity(m);
    // The order of the three steps matters. The tiles move to the origin, are scaled there and
    // then move to the new corner. For tiles at x 10 with a width of 100 and a target of 20 to 70,
    // the right edge goes from 110 to 100, to 50, to 70. Scaling before the first move would scale
    // the offset too and miss the target.
    matrix3_translate(m, -cut->x, -cut->y);
    matrix3_scale(m, sx, sy);
    matrix3_translate(m, x0, y0);
    // The tool gets the target box as well as the matrix. Both describe the same result, and the
    // box keeps the caller's real corners without rounding.
    const double box[4] = {x0, y0, x1, y1};
    return scale_tool_transform(image, drawable, nullptr, box, cut, interpolation, m);
  });
}
constexpr ProcDecl scale_proc = {
    "kesp_scale", "Scale the specified drawable.",
    TRANSFORM_HELP("scales", "scaled as specified") INTERPOLATION_HELP("scaled")
    RETURNS_DRAWABLE_PASSED_IN,
    "1995-1996", scale_inargs, transform_outargs, scale_invoker};

constexpr ProcArg shear_inargs[] = {
    drawable_arg,
    interpolation_arg,
    arg::range("shear_type", "Type of shear: { HORIZONTAL (0), VERTICAL (1) }", 0, 1),
    arg::coord("magnitude", "The magnitude of the shear")};
bool shear_invoker(ProcCall& c) {
  const int interpolation = c.flag(1);
  // Filled in the order shear_tool_matrix is given it: the type as a number, then the magnitude
  // twice. The caller has only one amount, so it stands in both places whichever direction was
  // asked for.
  const double info[3] = {double(c.int32(2)), c.real(3), c.real(3)};
  return transform_frame(c, [&](KespImage* image, KespDrawable* drawable, TileManager* cut) {
    Matrix3 m;
    // The matrix is built inside the frame, like the perspective one, because it needs the box of
    // the tiles that were actually cut.
    shear_tool_matrix(info, box_of(cut), m);
    return shear_tool_transform(image, drawable, nullptr, cut, interpolation, m);
  });
}
constexpr ProcDecl shear_proc = {
    "kesp_shear", "Shear the specified drawable about its center by the specified magnitude.",
    TRANSFORM_HELP("shears", "sheared by the specified amount") INTERPOLATION_HELP("sheared")
    "The shear type parameter indicates whether the shear will be applied horizontally or "
    "vertically. The magnitude can be either positive or negative and indicates the extent (in "
    "pixels) to shear by. " RETURNS_DRAWABLE_PASSED_IN,
    "1995-1996", shear_inargs, transform_outargs, shear_invoker};

#undef TRANSFORM_HELP
#undef INTERPOLATION_HELP
#undef RETURNS_DRAWABLE_PASSED_IN

}  // namespace

// Names all twenty declarations, and a new one is not registered until it is added here. Its place
// in the list sets its place in the group's order.
void tool_procedures_register() {
  proc_register_group<airbrush_proc, blend_proc, bucket_fill_proc, by_color_select_proc,
                      clone_proc, color_picker_proc, convolve_proc, crop_proc,
                      ellipse_select_proc, eraser_proc, flip_proc, free_select_proc,
                      fuzzy_select_proc, paintbrush_proc, pencil_proc, perspective_proc,
                      rect_select_proc, rotate_proc, scale_proc, shear_proc>();
}
