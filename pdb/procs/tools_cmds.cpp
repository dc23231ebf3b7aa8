// The "Tool procedures" group of internal procedures. Declared as in
// pdb/procs/proc_decl.h.
#include "pdb/procs/tools_cmds.h"

#include "model/drawable.h"
#include "paint/ops/bucket_fill.h"
#include "pdb/procs/proc_decl.h"

namespace {

// STAND-IN: "kesp_bucket_fill" alone, which the bucket fill tool runs,
// until the tool procedures are built.
constexpr ProcArg bucket_fill_inargs[] = {
    arg::drawable("drawable", "The affected drawable"),
    arg::range("fill_mode", "The type of fill: { FG_BUCKET_FILL (0), BG_BUCKET_FILL (1), PATTERN_BUCKET_FILL (2) }", 0, 2),
    arg::range("paint_mode", "The paint application mode", 0, 15),
    arg::real_range("opacity", "The opacity of the final bucket fill (0 <= opacity <= 100)", 0, 100),
    arg::real_range("threshold", "The threshold determines how extensive the seed fill will be. "
                    "It's value is specified in terms of intensity levels (0 <= threshold <= 255). "
                    "This parameter is only valid when there is no selection in the specified image.",
                    0, 255),
    arg::flag("sample_merged", "Use the composite image, not the drawable"),
    arg::real("x", "The x coordinate of this bucket fill's application. This parameter is only "
              "valid when there is no selection in the specified image."),
    arg::real("y", "The y coordinate of this bucket fill's application. This parameter is only "
              "valid when there is no selection in the specified image."),
};
bool bucket_fill_invoker(ProcCall& c) {
  KespDrawable* drawable = c.drawable(0);
  KespImage* image = kesp_drawable_qimage(drawable);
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

}  // namespace

void tool_procedures_register() { proc_register_group<bucket_fill_proc>(); }
