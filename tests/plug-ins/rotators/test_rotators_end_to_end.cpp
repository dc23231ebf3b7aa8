// The four rotations end to end through the real editor in batch mode: an
// image built from a PNM fixture through the procedure database, turned,
// and its pixels written out, against vips rot; with the layer's offsets
// and the image's width.
#include <gtest/gtest.h>

#include "tests/plug-ins/batch_editor.h"

TEST(RotatorsEndToEnd, BatchRunsEqualVipsRot) {
  const std::string fixture = kesp_test_source_dir() + "/tests/plug-ins/fixtures/photo24x16.ppm";
  plugtest::Picture in = plugtest::read_pnm(fixture);
  ASSERT_EQ(in.width, 24);
  batch::Editor editor({KESP_ROTATORS_PATH});
  struct Case {
    const char *proc, *vips, *offsets;
    int image_width;
  } cases[] = {
      {"plug_in_layer_rot90", "d90", "4 -4", 24},
      {"plug_in_layer_rot270", "d270", "4 -4", 24},
      {"plug_in_image_rot90", "d90", "0 0", 16},
      {"plug_in_image_rot270", "d270", "0 0", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proc);
    const std::string out = editor.file(std::string("calls-") + c.proc);
    std::string log;
    const int status = editor.run(
        {batch::script(out, in, std::string(c.proc) + " 1 $img $layer", 16, 24)}, &log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    batch::Result r = batch::parse(read_file(out), in, 16, 24);
    EXPECT_EQ(r.bad_lines, 0) << log;
    EXPECT_EQ(r.filter_line, std::string(c.proc) + " 3");
    EXPECT_EQ(r.offsets_line, std::string("kesp_drawable_offsets 3 ") + c.offsets);
    EXPECT_EQ(r.width_line, "kesp_image_width 3 " + std::to_string(c.image_width));
    const std::string turned = editor.file("vips.ppm");
    ASSERT_EQ(plugtest::run_tool({"vips", "rot", fixture, turned, c.vips}), 0);
    EXPECT_TRUE(r.picture.pixels == plugtest::read_pnm(turned).pixels);
  }
}
