// wkit116 in a plug-in program on kesp116, as a child of the editor:
//  - the plug-in host with the image model over real pipes builds the
//    thumbnail of a 4000 x 3000 drawable from the rows it samples;
//  - the real kesp program, in batch mode, runs the plug-in's dialog
//    (driven by the plug-in itself): the run flag on OK and on a window
//    manager close, the scale entry's value and its storage in the editor;
//  - the real program, in batch mode, makes a 4000 x 3000 image through the
//    internal procedures and runs the plug-in's dialog with its preview: the
//    thumbnail shown holds the layer's pixels at every sample, and only the
//    tiles of sampled rows came over the pipe, once per sampled row.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "bench/support/plug_in_test_host.h"
#include "tests/support/kesp_test.h"
#include "tests/support/run_program.h"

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

// Runs the real program in batch mode with the test plug-in as its only
// plug-in (and scripting extension) and the given commands, then kesp-quit.
class WkitInTheRealProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_file_test(kesp_.c_str(), G_FILE_TEST_IS_EXECUTABLE)) << kesp_;
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display";
    ASSERT_EQ(mkdir(personal_.c_str(), 0700), 0);
    ASSERT_TRUE(write_file(personal_ + "/kesprc", "(undo-levels 3)\n"));
    ASSERT_EQ(mkdir((personal_ + "/plug-ins").c_str(), 0700), 0);
    ASSERT_EQ(symlink(KESP_TESTPLUG_PATH, (personal_ + "/plug-ins/wkit-testplug").c_str()), 0);
  }

  // The program's output when it did not end with status 0, else "".
  std::string run(std::vector<std::string> commands) {
    std::vector<std::string> args = {"timeout", "120", kesp_, "-n", "-b"};
    args.insert(args.end(), commands.begin(), commands.end());
    args.push_back("(kesp-quit 0)");
    ProgramRun r = run_program(
        args, program_env({"HOME=" + home_.path(), "KESP_DIRECTORY=" + personal_,
                           "KESP_DATADIR=" + kesp_test_source_dir() + "/data", "LC_ALL=C",
                           "PATH=/usr/bin:/bin", "KESP_WKITPLUG_LOG=" + log_,
                           "KESP_WKITPLUG_THUMB=" + thumb_, "KESP_WKITPLUG_FETCHES=" + fetches_,
                           "KESP_WKITPLUG_SAMPLES=" + samples_}));
    return r.exited(0) ? "" : "status " + std::to_string(r.status) + "\n" + r.out + r.err;
  }

  const std::string kesp_ = kesp_test_binary_dir() + "/app/kesp";
  TempDir home_;
  const std::string personal_ = home_.file("personal");
  const std::string log_ = home_.file("plug-in.log");
  const std::string thumb_ = home_.file("thumb");
  const std::string fetches_ = home_.file("fetches");
  const std::string samples_ = home_.file("samples");
};

TEST_F(WkitInTheRealProgram, DialogRunFlagAndStoredValue) {
  // Closed by the window manager: not run, nothing stored (the default 50
  // is read back); OK: run, the typed value, stored; closed again: the
  // dialog starts from the stored value.
  EXPECT_EQ(run({"(dialog 0)", "(dialog 1)", "(dialog 0)"}), "");
  EXPECT_EQ(read_file(log_),
            "run 0 value 12.5 stored -1\n"
            "run 1 value 12.5 stored 12.5\n"
            "run 0 value 12.5 stored 12.5\n");
}

TEST_F(WkitInTheRealProgram, PreviewThumbnailOfA4000x3000ImageReadsOnlySampledRows) {
  ASSERT_EQ(run({"(preview-image 4000 3000)"}), "");
  EXPECT_EQ(read_file(log_), "preview run 1\n");

  // What the dialog's preview shows: 100 x 75 at 40 source pixels each,
  // equal to the layer at every sample as the editor reads it, and to the
  // pattern the script filled it with (so no neighbour was taken).
  std::ifstream in(thumb_, std::ios::binary);
  int w = 0, h = 0;
  double scale = 0;
  in >> w >> h >> scale;
  in.get();
  ASSERT_EQ(w, 100);
  ASSERT_EQ(h, 75);
  ASSERT_EQ(scale, 40);
  std::string shown(size_t(w) * h * 3, '\0');
  in.read(shown.data(), std::streamsize(shown.size()));
  ASSERT_EQ(size_t(in.gcount()), shown.size());
  const std::string samples = read_file(samples_);
  ASSERT_EQ(samples.size(), shown.size());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) {
        const size_t at = (size_t(y) * w + x) * 3 + size_t(c);
        ASSERT_EQ(guchar(shown[at]), guchar(samples[at])) << x << "," << y << "," << c;
        ASSERT_EQ(guchar(samples[at]), pixel_byte(x * 40, y * 40, c)) << x << "," << y << "," << c;
      }

  // Each sampled row is read once across its 63 tiles (the plug-in keeps no
  // tile cache): a tile row is fetched as often as it holds sampled rows,
  // 75 x 63 fetches in all where a full read would make 3000 x 63.
  std::ifstream f(fetches_);
  int cols = 0, rows = 0;
  f >> cols >> rows;
  ASSERT_EQ(cols, 63);
  ASSERT_EQ(rows, 47);
  std::vector<int> sampled_in_tile_row(size_t(rows), 0);
  for (int y = 0; y < h; y++) sampled_in_tile_row[size_t(y * 40 / 64)]++;
  int total = 0;
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) {
      int count = -1;
      ASSERT_TRUE(f >> count);
      EXPECT_EQ(count, sampled_in_tile_row[size_t(r)]) << "tile row " << r << " column " << c;
      total += count;
    }
  EXPECT_EQ(total, 75 * 63);
}

}  // namespace
