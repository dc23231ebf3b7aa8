// The tintwarp dialog in the real editor under the X server, driven by
// synthesized key events: a radio button, a stretch typed into its entry,
// OK; the stored settings are read back and the drawable mapped with them.
#include <gtest/gtest.h>
#include <string.h>

#include "plug-ins/tintwarp/tintwarp_core.h"
#include "tests/plug-ins/dialog_driver.h"

namespace {

TEST(TintwarpDialog, RadioButtonTypedStretchAndOkAreStored) {
  dialogs::OwnDisplay display;
  ASSERT_TRUE(display.up()) << "needs Xvfb";
  plugtest::Picture in = plugtest::read_pnm(kesp_test_source_dir() + "/tests/plug-ins/fixtures/photo24x16.ppm");
  batch::Editor editor({KESP_TINTWARP_PATH});
  const std::string out = editor.file("calls");
  std::string script = batch::script(out, in, "plug_in_tintwarp 0 $img $layer 0 0 0 0 0 0", 24, 16);
  script.insert(script.size() - 1, " \"kesp_procedural_db_get_data 'plug_in_tintwarp'\"");
  dialogs::Running kesp(editor, {script});
  ASSERT_TRUE(kesp.started());
  const std::string window = dialogs::find_window("tintwarp");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(dialogs::focus(window));
  dialogs::screenshot("tintwarp-dialog");
  // Focus starts on red's active radio button (Cosine): down to None and
  // press it; through green's and blue's groups and the red scale to its
  // entry, whose text is selected on entry.
  ASSERT_TRUE(dialogs::keys({"Down", "space"}));
  ASSERT_TRUE(dialogs::keys({"Tab", "Tab", "Tab", "Tab"}));
  ASSERT_TRUE(dialogs::type("64"));
  dialogs::screenshot("tintwarp-dialog-set");
  // Past the green and blue rows to OK.
  ASSERT_TRUE(dialogs::keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Return"}));
  const int status = kesp.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const std::string text = read_file(out);
  std::vector<uint8_t> block = dialogs::stored_block(text);
  ASSERT_EQ(block.size(), sizeof(MapSettings));
  MapSettings stored;
  memcpy(&stored, block.data(), sizeof stored);
  EXPECT_EQ(stored.redstretch, 64.0);
  EXPECT_EQ(stored.greenstretch, 128.0);
  EXPECT_EQ(stored.bluestretch, 128.0);
  EXPECT_EQ(stored.redmode, MAP_NONE);
  EXPECT_EQ(stored.greenmode, MAP_SINE);
  EXPECT_EQ(stored.bluemode, MAP_SINE);
  batch::Result r = batch::parse(text, in, 24, 16);
  plugtest::Picture want = in;
  map_line(in.pixels.data(), want.pixels.data(), 24 * 16, 3, stored);
  EXPECT_EQ(r.filter_line, "plug_in_tintwarp 3");
  EXPECT_TRUE(r.picture.pixels == want.pixels);
}

}  // namespace
