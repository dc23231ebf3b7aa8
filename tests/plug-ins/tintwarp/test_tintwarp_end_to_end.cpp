// tintwarp end to end through the real editor in batch mode, from a PNM
// fixture built into an image through the procedure database.
#include <gtest/gtest.h>

#include "plug-ins/tintwarp/tintwarp_core.h"
#include "tests/plug-ins/batch_editor.h"

TEST(TintwarpEndToEnd, ABatchRunMapsEveryByte) {
  plugtest::Picture in = plugtest::read_pnm(kesp_test_source_dir() + "/tests/plug-ins/fixtures/photo24x16.ppm");
  ASSERT_EQ(in.width, 24);
  batch::Editor editor({KESP_TINTWARP_PATH});
  const std::string out = editor.file("calls");
  std::string log;
  const int status = editor.run(
      {batch::script(out, in, "plug_in_tintwarp 1 $img $layer 100 200 64 0 1 2", 24, 16)}, &log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  batch::Result r = batch::parse(read_file(out), in, 24, 16);
  EXPECT_EQ(r.bad_lines, 0) << log;
  EXPECT_EQ(r.filter_line, "plug_in_tintwarp 3");
  plugtest::Picture want = in;
  map_line(in.pixels.data(), want.pixels.data(), 24 * 16, 3, MapSettings{100, -56, 64, 0, 1, 2});
  EXPECT_TRUE(r.picture.pixels == want.pixels);
}
