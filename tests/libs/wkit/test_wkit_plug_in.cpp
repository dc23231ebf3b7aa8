// wkit116 in a plug-in program on kesp116, as a child of the editor:
//  - the plug-in host with the image model over real pipes builds the
//    thumbnail of a 4000 x 3000 drawable from the rows it samples;
//  - the real kesp program, in batch mode, runs the plug-in's dialog
//    (driven by the plug-in itself): the run flag on OK and on a window
//    manager close, the scale entry's value and its storage in the editor.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/pdb/plug_in_test_host.h"
#include "tests/support/kesp_test.h"

namespace {

guchar pixel_byte(int x, int y, int c) { return guchar((x * 3 + y * 5 + c * 71) & 255); }

// The fixture gives the tile cache a private swap directory.
using WkitPlugInHost = KespTest;
TEST_F(WkitPlugInHost, ThumbnailOfA4000x3000DrawableOverThePipes) {
  testhost::init();
  ASSERT_NE(procedural_db_lookup("plug_in_wkit_thumbnail"), nullptr);
  const std::string thumb = dir_.file("thumb");
  setenv("KESP_WKITPLUG_THUMB", thumb.c_str(), 1);
  KespDrawable* d = testhost::make_drawable(4000, 3000, 0, pixel_byte);
  int n = -1;
  Argument* r = procedural_db_run_proc("plug_in_wkit_thumbnail", &n, PDB_INT32, 1, PDB_IMAGE,
                                       pdb_image_to_id(kesp_drawable_qimage(d)), PDB_DRAWABLE,
                                       drawable_ID(d), PDB_END);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].value.pdb_int, PDB_SUCCESS);
  procedural_db_destroy_args(r, n);
  std::ifstream in(thumb, std::ios::binary);
  int w = 0, h = 0;
  double scale = 0;
  in >> w >> h >> scale;
  in.get();
  ASSERT_EQ(w, 100);
  ASSERT_EQ(h, 75);
  EXPECT_EQ(scale, 40);
  std::vector<char> bits(size_t(w) * h * 3);
  in.read(bits.data(), std::streamsize(bits.size()));
  ASSERT_EQ(size_t(in.gcount()), bits.size());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++)
        ASSERT_EQ(guchar(bits[(size_t(y) * w + x) * 3 + c]), pixel_byte(x * 40, y * 40, c))
            << x << "," << y << "," << c;
  unsetenv("KESP_WKITPLUG_THUMB");
}

TEST(WkitPlugIn, DialogRunFlagAndStoredValueInTheRealProgram) {
  const std::string kesp = kesp_test_binary_dir() + "/app/kesp";
  ASSERT_TRUE(g_file_test(kesp.c_str(), G_FILE_TEST_IS_EXECUTABLE)) << kesp;
  ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display";
  TempDir home;
  const std::string personal = home.file("personal");
  ASSERT_EQ(mkdir(personal.c_str(), 0700), 0);
  ASSERT_TRUE(write_file(personal + "/kesprc", "(undo-levels 3)\n"));
  ASSERT_EQ(mkdir((personal + "/plug-ins").c_str(), 0700), 0);
  ASSERT_EQ(symlink(KESP_TESTPLUG_PATH, (personal + "/plug-ins/wkit-testplug").c_str()), 0);
  const std::string log = home.file("dialog.log");
  std::vector<std::string> env = {"HOME=" + home.path(), "KESP_DIRECTORY=" + personal,
                                  "KESP_DATADIR=" + kesp_test_source_dir() + "/data", "LC_ALL=C",
                                  "PATH=/usr/bin:/bin", "KESP_WKITPLUG_LOG=" + log,
                                  std::string("DISPLAY=") + getenv("DISPLAY")};
  if (const char* x = getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + x);
  // Closed by the window manager: not run, nothing stored (the default 50
  // is read back); OK: run, the typed value, stored; closed again: the
  // dialog starts from the stored value.
  std::vector<std::string> args = {"timeout", "60", kesp, "-n", "-b", "(dialog 0)",
                                   "(dialog 1)", "(dialog 0)", "(kesp-quit 0)"};
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char *out = nullptr, *err = nullptr;
  int status = -1;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), envp.data(), G_SPAWN_SEARCH_PATH, nullptr,
                           nullptr, &out, &err, &status, nullptr));
  std::string out_text = out ? out : "", err_text = err ? err : "";
  g_free(out);
  g_free(err);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out_text << err_text;
  EXPECT_EQ(read_file(log),
            "run 0 value 12.5 stored -1\n"
            "run 1 value 12.5 stored 12.5\n"
            "run 0 value 12.5 stored 12.5\n")
      << out_text << err_text;
}

}  // namespace
