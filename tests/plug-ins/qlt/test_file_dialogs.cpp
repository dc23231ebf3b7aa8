// The save dialogs of qlt and smallpix in the real editor under the X
// server, driven by synthesized key events; the settings they store are
// read back, and the files written with them.
#include <gtest/gtest.h>
#include <string.h>

#include "plug-ins/qlt/qlpeg.h"
#include "tests/plug-ins/dialog_driver.h"

namespace {

// The save call and the key are pasted into one script, so the stored data is read back in the
// same editor right after the save that wrote it. Each call sits in double quotes, which is why
// names and paths inside it use single quotes. The 6 x 4 gray layer gets one opaque pixel, 80 at
// (1, 1); the icon test looks for it in the second row of its file.
std::string script(const std::string& out, const std::string& save, const std::string& key) {
  return "(pdb-calls \"" + out + "\" \"img=kesp_image_new 6 4 1\" " +
         "\"l=kesp_layer_new $img 6 4 3 'Gray' 100.0 0\" \"kesp_image_add_layer $img $l 0\" " +
         "\"kesp_drawable_set_pixel $l 1 1 2 80ff\" \"" + save + "\" " +
         "\"kesp_procedural_db_get_data '" + key + "'\")";
}

TEST(FileDialogs, QltSaveDialogStoresItsSettings) {
  // Declared first, so it is destroyed last: the editor process and its files go before the
  // display they use.
  dialogs::OwnDisplay display;
  ASSERT_TRUE(display.up()) << "needs Xvfb";
  batch::Editor editor({KESP_QLT_PATH, KESP_SMALLPIX_PATH});
  const std::string out = editor.file("calls"), archive = editor.file("dialog.qltgz");
  // The leading 0 brings up the dialog, where the batch tests pass 1. The four values after the
  // paths differ from every value expected below, so a dialog that ignored the keys would fail the
  // test.
  dialogs::Running kesp(editor, {script(out, "file_qlt_save 0 $img $l '" + archive + "' '" + archive +
                                                 "' 0.75 0.0 1 0",
                                        "file_qlt_save")});
  ASSERT_TRUE(kesp.started());
  const std::string window = dialogs::find_window("Save as qlt");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(dialogs::focus(window));
  dialogs::screenshot("qlt-save-dialog");
  // Quality (focused first) down by 25 steps, smoothing up by 10, Optimize
  // off, Clear_Transparent on, then OK.
  std::vector<std::string> keys(25, "Left");
  // A failed batch of keys ends the test at once, since each later Tab counts on the focus being
  // where the last batch left it.
  ASSERT_TRUE(dialogs::keys(keys));
  ASSERT_TRUE(dialogs::keys({"Tab"}));
  ASSERT_TRUE(dialogs::keys(std::vector<std::string>(10, "Right")));
  ASSERT_TRUE(dialogs::keys({"Tab", "space", "Tab", "space"}));
  dialogs::screenshot("qlt-save-dialog-set");
  ASSERT_TRUE(dialogs::keys({"Tab", "Return"}));
  // The script waits in the save until OK is pressed, and only then reads the settings, so the
  // output is complete once the editor has ended.
  const int status = kesp.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const std::string text = read_file(out);
  EXPECT_NE(text.find("file_qlt_save 3"), std::string::npos) << text;
  const std::vector<uint8_t> block = dialogs::stored_block(text);
  // The size is checked before the copy, which would otherwise read past a short block.
  ASSERT_EQ(block.size(), sizeof(QltSaveSettings));
  QltSaveSettings stored;
  memcpy(&stored, block.data(), sizeof stored);
  // 25 steps down from 0.75 give 0.50 and 10 up from 0.0 give 0.10, so a step is 0.01. Repeated
  // steps may leave rounding errors, hence the tolerance.
  EXPECT_NEAR(stored.quality, 0.50, 1e-9);
  EXPECT_NEAR(stored.smoothing, 0.10, 1e-9);
  EXPECT_EQ(stored.optimize, 0);
  EXPECT_EQ(stored.clr_transparent, 1);
  EXPECT_EQ(plugtest::run_tool({"gzip", "-t", archive}), 0);
}

TEST(FileDialogs, SmallpixSaveDialogStoresTheIconName) {
  dialogs::OwnDisplay display;
  ASSERT_TRUE(display.up()) << "needs Xvfb";
  batch::Editor editor({KESP_QLT_PATH, KESP_SMALLPIX_PATH});
  const std::string out = editor.file("calls"), icon = editor.file("dialog.ico");
  // The call passes the name x, so dialog_icon in the block and in the file can only come from the
  // typing.
  dialogs::Running kesp(editor, {script(out, "file_smallpix_save 0 $img $l '" + icon + "' '" + icon + "' x",
                                        "file_smallpix_save")});
  ASSERT_TRUE(kesp.started());
  const std::string window = dialogs::find_window("Save As Smallpix");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(dialogs::focus(window));
  dialogs::screenshot("smallpix-save-dialog");
  // The entry has the focus with its text selected: typing replaces it,
  // Return presses OK.
  ASSERT_TRUE(dialogs::type("dialog_icon"));
  dialogs::screenshot("smallpix-save-dialog-set");
  ASSERT_TRUE(dialogs::keys({"Return"}));
  const int status = kesp.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const std::string text = read_file(out);
  EXPECT_NE(text.find("file_smallpix_save 3"), std::string::npos) << text;
  const std::vector<uint8_t> block = dialogs::stored_block(text);
  // This must hold before the block is read as a C string.
  ASSERT_EQ(block.size(), 256u);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data()), "dialog_icon");
  // The typed name becomes part of the C identifier. Row 0 is all dots, as its pixels are
  // transparent; in row 1 the gray 80 at x = 1 is the letter e.
  EXPECT_NE(read_file(icon).find("static char *dialog_icon_bits [] = \n{\n  \"......\",\n  \".e....\",\n"),
            std::string::npos)
      << read_file(icon);
}

}  // namespace
