// The blur dialog in the real editor under the X server, driven by
// synthesized key events: 0.5 typed as the radius is stored as 1.0, a
// direction turned off, OK; the stored settings are read back and the
// drawable was blurred with them.
#include <gtest/gtest.h>
#include <string.h>

#include "plug-ins/blurwave/blur_front.h"
#include "tests/plug-ins/dialog_driver.h"

namespace {

TEST(BlurDialog, TypedRadiusToggleAndOkAreStored) {
  dialogs::OwnDisplay display;
  ASSERT_TRUE(display.up()) << "needs Xvfb";
  plugtest::Picture in = plugtest::read_pnm(kesp_test_source_dir() + "/tests/plug-ins/fixtures/photo24x16.ppm");
  batch::Editor editor({KESP_BLURWAVE_PATH});
  const std::string out = editor.file("calls");
  std::string script = batch::script(out, in, "plug_in_blurwave 0 $img $layer 0.0 0 0", 24, 16);
  script.insert(script.size() - 1, " \"kesp_procedural_db_get_data 'plug_in_blurwave'\"");
  dialogs::Running kesp(editor, {script});
  ASSERT_TRUE(kesp.started());
  const std::string window = dialogs::find_window("IIR Gaussian Blur");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(dialogs::focus(window));
  dialogs::screenshot("blurwave-dialog");
  // Focus starts on "Blur Horizontally": down to the entry, whose text is
  // selected on entry, then back to "Blur Vertically", then to OK.
  ASSERT_TRUE(dialogs::keys({"Tab", "Tab"}));
  ASSERT_TRUE(dialogs::type("0.5"));
  ASSERT_TRUE(dialogs::keys({"shift+Tab", "space"}));
  dialogs::screenshot("blurwave-dialog-set");
  ASSERT_TRUE(dialogs::keys({"Tab", "Tab", "Return"}));
  const int status = kesp.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const std::string text = read_file(out);
  std::vector<uint8_t> block = dialogs::stored_block(text);
  ASSERT_EQ(block.size(), sizeof(BlurSettings)) << text.substr(text.size() > 400 ? text.size() - 400 : 0);
  BlurSettings stored;
  memcpy(&stored, block.data(), sizeof stored);
  EXPECT_EQ(stored.radius, 1.0);
  EXPECT_EQ(stored.horizontal, 1);
  EXPECT_EQ(stored.vertical, 0);
  // The run blurred rows only, at radius 1.
  batch::Result r = batch::parse(text, in, 24, 16);
  plugtest::Picture want = in;
  IirBlurFilter f(blur_std_dev(1.0), 24, 3);
  blur_buffer(in.pixels.data(), want.pixels.data(), 24, 16, 3, false, true, false, f);
  EXPECT_EQ(r.filter_line, "plug_in_blurwave 3");
  EXPECT_TRUE(r.picture.pixels == want.pixels);
}

}  // namespace
