// The scale, shear and perspective tools until they are built.
#include "display/qdisplay.h"
#include "model/kesp_image.h"
#include "tools/perspective_tool.h"
#include "tools/scale_tool.h"
#include "tools/shear_tool.h"
#include "tools/tools.h"
#include "tools/transform_core.h"
#include "tools/transform_tool.h"

namespace {

// The frame stays the box; a commit puts the pixels back unchanged.
void* identity_func(Tool* tool, QDisplay* display, int state) {
  auto* tc = static_cast<TransformCore*>(tool->private_);
  switch (state) {
    case TRANSFORM_RECALC:
      matrix3_identity(tc->transform);
      transform_core_transform_bounding_box(tool);
      return tool;
    case TRANSFORM_FINISH:
      if (!display) return nullptr;
      return transform_core_do(display->image, kesp_image_active_drawable(display->image),
                               tc->cut_tiles, transform_tool_smoothing(), tc->transform,
                               nullptr, nullptr);
    default:
      return nullptr;
  }
}

Tool* identity_tool(int type) {
  Tool* tool = transform_core_new(type, TRUE);
  static_cast<TransformCore*>(tool->private_)->trans_func = identity_func;
  return tool;
}

}  // namespace

// STAND-IN: a frame that does not change the pixels.
Tool* scale_tool_new() { return identity_tool(SCALE); }
// STAND-IN: the transform core's release.
void scale_tool_free(Tool* tool) { transform_core_free(tool); }
// STAND-IN: a frame that does not change the pixels.
Tool* shear_tool_new() { return identity_tool(SHEAR); }
// STAND-IN: the transform core's release.
void shear_tool_free(Tool* tool) { transform_core_free(tool); }
// STAND-IN: a frame that does not change the pixels.
Tool* perspective_tool_new() { return identity_tool(PERSPECTIVE); }
// STAND-IN: the transform core's release.
void perspective_tool_free(Tool* tool) { transform_core_free(tool); }
