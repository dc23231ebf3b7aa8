// Both blurs end to end through the real editor in batch mode: the image is
// built from a PNM fixture through the procedure database, blurred
// non-interactively and its pixels written out; they equal the core's blur.
#include <gtest/gtest.h>

#include "plug-ins/blurrun/rle_blur.h"
#include "tests/plug-ins/batch_editor.h"

namespace {

TEST(BlurEndToEnd, BatchRunsEqualTheCores) {
  plugtest::Picture in = plugtest::read_pnm(kesp_test_source_dir() + "/tests/plug-ins/fixtures/photo24x16.ppm");
  ASSERT_EQ(in.width, 24);
  batch::Editor editor({KESP_BLURWAVE_PATH, KESP_BLURRUN_PATH});
  struct Case {
    const char* call;
    double radius;
    bool h, v, iir;
  } cases[] = {
      {"plug_in_blurwave 1 $img $layer 3.0 1 1", 3.0, true, true, true},
      {"plug_in_blurrun 1 $img $layer 5.0 0 1", 5.0, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const std::string out = editor.file(std::string("calls-") + (c.iir ? "iir" : "rle"));
    std::string log;
    const int status = editor.run({batch::script(out, in, c.call, 24, 16)}, &log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    batch::Result r = batch::parse(read_file(out), in, 24, 16);
    EXPECT_EQ(r.bad_lines, 0) << log;
    EXPECT_EQ(r.filter_line.substr(0, r.filter_line.find(' ')) + " 3",
              r.filter_line.substr(0, r.filter_line.find(' ') + 2));
    plugtest::Picture want = in;
    std::unique_ptr<BlurLineFilter> f;
    if (c.iir)
      f = std::make_unique<IirBlurFilter>(blur_std_dev(c.radius), 24, 3);
    else
      f = std::make_unique<RleBlurFilter>(blur_std_dev(c.radius), 24, 3);
    blur_buffer(in.pixels.data(), want.pixels.data(), 24, 16, 3, false, c.h, c.v, *f);
    EXPECT_TRUE(r.picture.pixels == want.pixels);
  }
}

}  // namespace
