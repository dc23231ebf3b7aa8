// The "Channel Ops" group, declared as in pdb/procs/proc_decl.h.
#include "pdb/procs/channel_ops_cmds.h"

#include "model/channel_ops_offset.h"
#include "model/drawable.h"
#include "model/image_duplicate.h"
#include "pdb/procs/proc_decl.h"

namespace {

// Gives scripts two operations on existing content: shifting the pixels of one drawable, and
// duplicating a whole image. Both invokers are thin: they unpack the arguments by position and
// leave the work to the model functions. The offset changes its drawable in place and returns
// nothing, while the duplicate returns a new image.
constexpr ProcArg channel_ops_offset_inargs[] = {
    arg::drawable("drawable", "The drawable to offset"),
    arg::flag("wrap_around", "wrap image around or fill vacated regions"),
    arg::range("fill_type",
               "fill vacated regions of drawable with background or transparent: "
               "OFFSET_BACKGROUND (0) or OFFSET_TRANSPARENT (1)",
               OFFSET_BACKGROUND, OFFSET_TRANSPARENT),
    arg::int32("offset_x", "offset by this amount in X direction"),
    arg::int32("offset_y", "offset by this amount in Y direction")};
bool channel_ops_offset_invoker(ProcCall& c) {
  // The image is derived from the drawable and not asked for as an argument, so a script cannot
  // pass a pair that does not belong together. The fill type matters when wrapping is off, since
  // wrapped pixels leave no vacated area to fill.
  KespDrawable* drawable = c.drawable(0);
  channel_ops_offset(kesp_drawable_qimage(drawable), drawable, c.flag(1), c.int32(2), c.int32(3),
                     c.int32(4));
  return true;
}
constexpr ProcDecl channel_ops_offset_proc = {
    "kesp_channel_ops_offset",
    "Offset the drawable by the specified amounts in the X and Y directions",
    "This procedure offsets the specified drawable by the amounts specified by 'offset_x' and "
    "'offset_y'. If 'wrap_around' is set to TRUE, then portions of the drawable which are offset "
    "out of bounds are wrapped around. Alternatively, the undefined regions of the drawable can "
    "be filled with transparency or the background color, as specified by the 'fill_type' "
    "parameter.",
    "1997", channel_ops_offset_inargs, {}, channel_ops_offset_invoker};

constexpr ProcArg channel_ops_duplicate_inargs[] = {arg::image("image", "The image")};
constexpr ProcArg channel_ops_duplicate_outargs[] = {
    out::image("new_image", "The new, duplicated image")};
bool channel_ops_duplicate_invoker(ProcCall& c) {
  // The result of set_image is passed on as the result of the procedure, so there is no test of
  // the new image here.
  return c.set_image(0, channel_ops_duplicate(c.image(0)));
}
constexpr ProcDecl channel_ops_duplicate_proc = {
    "kesp_channel_ops_duplicate", "Duplicate the specified image",
    "This procedure duplicates the specified image, copying all layers, channels, and image "
    "information.",
    "1997", channel_ops_duplicate_inargs, channel_ops_duplicate_outargs,
    channel_ops_duplicate_invoker};

}  // namespace

// Both records must be named here to become callable.
void channel_ops_procedures_register() {
  proc_register_group<channel_ops_offset_proc, channel_ops_duplicate_proc>();
}
