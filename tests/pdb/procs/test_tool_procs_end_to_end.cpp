// The tool and path procedures end to end: the real program in batch mode
// with an interface hands a script to the scripting extension's test
// stand-in, which selects, paints, rotates, and sets and strokes a path on
// an image shown in a display, reading pixels back over the pipes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/batch_program.h"

namespace {

class ToolEndToEnd : public BatchProgramTest {
 protected:
  void SetUp() override { set_up({{KESP_QUILL_EVAL_PATH, "quill-eval-test"}}); }
};

// A white 64 × 64 image; a pencil stroke along row 32 inside the selected
// square [16, 48)²; a quarter turn of the whole layer makes it a column at
// x = 31 (clockwise: (x, y) comes from (y, 63 − x)); then an open path along
// row 58 is stroked with the paintbrush on the image's display.
TEST_F(ToolEndToEnd, SelectPaintRotateAndStrokeAPathOnADisplay) {
  const std::string calls =
      "(pdb-calls \"" + out_ +
      "\""
      " \"img=kesp_image_new 64 64 0\""
      " \"layer=kesp_layer_new $img 64 64 0 'Background' 100.0 0\""
      " \"kesp_image_add_layer $img $layer 0\""
      " \"kesp_drawable_fill $layer 2\""
      " \"kesp_rect_select $img 16 16 32 32 2 0 0\""
      " \"kesp_pencil $layer 4 0,32,63,32\""
      " \"kesp_drawable_get_pixel $layer 32 32\""
      " \"kesp_drawable_get_pixel $layer 8 32\""
      " \"kesp_selection_none $img\""
      " \"kesp_rotate $layer 0 1.5707963267948966\""
      " \"kesp_drawable_get_pixel $layer 31 20\""
      " \"kesp_drawable_get_pixel $layer 20 31\""
      " \"disp=kesp_display_new $img\""
      " \"kesp_path_set_points $img 'stroke' 1 10 4,58,20,58,40,58,60,58,62,58\""
      " \"kesp_path_get_points $img 'stroke'\""
      " \"kesp_path_stroke_current $img\""
      " \"kesp_drawable_get_pixel $layer 30 58\""
      " \"kesp_drawable_get_pixel $layer 30 50\""
      " \"kesp_path_get_point_at_dist $img 20\""
      " \"kesp_display_delete $disp\""
      ")";
  int status = run({"-b", calls, "(kesp-quit 0)"}, "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << stdout_;
  expect_call_lines(call_lines(), {
      "kesp_image_new 3 *",
      "kesp_layer_new 3 *",
      "kesp_image_add_layer 3",
      "kesp_drawable_fill 3",
      "kesp_rect_select 3",
      "kesp_pencil 3",
      "kesp_drawable_get_pixel 3 3 000000",  // on the stroke, inside
      "kesp_drawable_get_pixel 3 3 ffffff",  // on the stroke, outside the selection
      "kesp_selection_none 3",
      "kesp_rotate 3 *",                     // the drawable passed in, now with alpha
      "kesp_drawable_get_pixel 3 4 000000ff",
      "kesp_drawable_get_pixel 3 4 ffffffff",
      "kesp_display_new 3 1",
      "kesp_path_set_points 3",
      "kesp_path_get_points 3 1 0 15 4,58,1,20,58,2,40,58,2,60,58,1,62,58,2",
      "kesp_path_stroke_current 3",
      "kesp_drawable_get_pixel 3 4 000000ff",  // painted along the path
      "kesp_drawable_get_pixel 3 4 ffffffff",
      "kesp_path_get_point_at_dist 3 24 58 *",  // level: a gradient of 0
      "kesp_display_delete 3",
  });
}

}  // namespace
