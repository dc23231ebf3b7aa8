// smallpix's "-query" read by a fake editor: both procedures as installed,
// and their registration as handlers of ".ico".
#include <gtest/gtest.h>

#include "tests/plug-ins/query_expect.h"

namespace {

// query_program returns the installed procedures in the order the plug-in sent them and, through
// calls, the registrations as text. The test depends on that order: the load procedure is entry 0
// and the save procedure entry 1.
TEST(SmallpixQuery, InstallsLoadAndSaveAndRegistersTheExtension) {
  std::vector<std::string> calls;
  const std::vector<plugtest::Installed> got = plugtest::query_program(KESP_SMALLPIX_PATH, &calls);
  // Stops the test on a wrong count, since got[0] and got[1] are indexed below without another
  // check.
  ASSERT_EQ(got.size(), 2u);
  plugtest::expect_load_handler(got[0], "file_smallpix_load", "loads files of the .ico file format",
                                "FIXME: write help", "1997", "<Load>/Smallpix");

  plugtest::Installed save_want;
  save_want.name = "file_smallpix_save";
  save_want.blurb = "saves files in the .ico file format";
  save_want.help = "FIXME: write help";
  save_want.date = "1997";
  save_want.menu_path = "<Save>/Smallpix";
  save_want.image_types = "GRAY*";
  save_want.params = {{PDB_INT32, "run_mode", "Interactive, non-interactive"},
                      {PDB_IMAGE, "image", "Input image"},
                      {PDB_DRAWABLE, "drawable", "Drawable to save"},
                      {PDB_STRING, "filename", "The name of the file to save the image in"},
                      {PDB_STRING, "raw_filename", "The name of the file to save the image in"},
                      {PDB_STRING, "icon_name", "The name of the icon"}};
  plugtest::expect_installed(got[1], save_want);

  // The vectors are compared exactly, so the order of the two registrations, their number and the
  // space ending each string all matter.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "kesp_register_load_handler file_smallpix_load ico ",
                       "kesp_register_save_handler file_smallpix_save ico "}));
}

}  // namespace
