// qlt's "-query" read by a fake editor: both procedures as installed, and
// their registration for the three extensions.
#include <gtest/gtest.h>

#include "tests/plug-ins/query_expect.h"

namespace {

// The editor here is a fake one, so nothing is loaded or saved: the test sees what the program
// installs and which calls it makes on the way.
TEST(QltQuery, InstallsLoadAndSaveAndRegistersTheExtensions) {
  std::vector<std::string> calls;
  const std::vector<plugtest::Installed> got = plugtest::query_program(KESP_QLT_PATH, &calls);
  // An ASSERT, since got[0] and got[1] are read below. The order counts as well: load is installed
  // first, save second.
  ASSERT_EQ(got.size(), 2u);
  plugtest::expect_load_handler(got[0], "file_qlt_load", "loads files of the jpeg-tar file format",
                                "FIXME: help not available", "1999-Mar-16", "<Load>/qlt");

  plugtest::Installed save;
  save.name = "file_qlt_save";
  save.blurb = "saves files in the jpeg-tar file format";
  save.help = "FIXME: help not available";
  save.date = "1999-Mar-16";
  save.menu_path = "<Save>/qlt";
  save.image_types = "RGB*, GRAY*";
  save.params = {{PDB_INT32, "run_mode", "Interactive, non-interactive"},
                 {PDB_IMAGE, "image", "Input image"},
                 {PDB_DRAWABLE, "drawable", "is ignored"},
                 {PDB_STRING, "filename", "The name of the file to save the image in"},
                 {PDB_STRING, "raw_filename", "The name of the file to save the image in"},
                 {PDB_FLOAT, "quality", "Quality of saved image (0 <= quality <= 1)"},
                 {PDB_FLOAT, "smoothing", "Smoothing factor for saved image (0 <= smoothing <= 1)"},
                 {PDB_INT32, "optimize", "Optimization of entropy encoding parameters"},
                 {PDB_INT32, "clr_transparent", "set all full-transparent pixels to 0"}};
  plugtest::expect_installed(got[1], save);
  // The whole list is compared, so an extra, missing or reordered call fails, and so does a
  // changed number of trailing blanks.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "kesp_register_magic_load_handler file_qlt_load qlt,qltgz,qltbz2  ",
                       "kesp_register_save_handler file_qlt_save qlt,qltgz,qltbz2 "}));
}

}  // namespace
