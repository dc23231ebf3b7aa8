// smallpix run by the plug-in host over real pipes: loading builds one
// GRAYA "Background" layer, saving writes the exact text, and the refusals
// (icon names, argument counts, unwritable places, stored settings of
// another size) leave the old file alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "bench/support/plug_in_host.h"
#include "pdb/wire/wire_messages.h"
#include "tests/plug-ins/plug_in_support.h"
#include "tests/support/kesp_test.h"
#include "tests/support/special_files.h"
#include "tests/support/write_targets.h"

namespace {

class SmallpixHost : public KespTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(hosttest::init({KESP_SMALLPIX_PATH})); }
  void TearDown() override {
    plug_in_kill();
    KespTest::TearDown();
  }
  // The loaded image, or nullptr; the status in *status.
  KespImage* load(const std::string& path, int* status) {
    int n = 0;
    Argument* r = procedural_db_run_proc("file_smallpix_load", &n, PDB_INT32, 1, PDB_STRING,
                                         path.c_str(), PDB_STRING, path.c_str(), PDB_END);
    *status = r ? r[0].value.pdb_int : -1;
    KespImage* image = r && *status == PDB_SUCCESS ? pdb_id_to_image(r[1].value.pdb_int) : nullptr;
    if (r) procedural_db_destroy_args(r, n + 1);
    return image;
  }
  int save(KespLayer* layer, const std::string& path, const char* icon_name, int run_mode = 1) {
    int n = 0;
    return hosttest::status_of(
        procedural_db_run_proc("file_smallpix_save", &n, PDB_INT32, run_mode, PDB_IMAGE,
                               hosttest::image_id(layer), PDB_DRAWABLE, hosttest::id(layer),
                               PDB_STRING, path.c_str(), PDB_STRING, path.c_str(), PDB_STRING,
                               icon_name, PDB_END),
        n);
  }
};

guchar ramp(int x, int y, int c) { return c == 0 ? guchar((x * 37 + y * 11) & 255) : guchar(x == 1 ? 0 : 255); }

TEST_F(SmallpixHost, SavedTextLoadsBackAsOneGrayaBackgroundLayer) {
  KespLayer* layer = hosttest::image_with_layer(5, 3, 5, 3, 3, 0, 0, ramp);
  const std::string path = dir_.file("ramp.ico");
  ASSERT_EQ(save(layer, path, "ramp"), PDB_SUCCESS);
  EXPECT_EQ(read_file(path),
            "/*  KESP icon image format -- R. Ostrand, T. Velloc  */\n"
            "/*  Image name: ramp  */\n\n\n"
            "#define ramp_width 5\n#define ramp_height 3\n"
            "static char *ramp_bits [] = \n{\n"
            "  \"a.cde\",\n  \"a.cde\",\n  \"b.def\"\n};\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  int status = 0;
  KespImage* image = load(path, &status);
  ASSERT_EQ(status, PDB_SUCCESS);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->base_type, 1);
  ASSERT_EQ(g_slist_length(image->layers), 1u);
  KespLayer* loaded = KESP_LAYER(image->layers->data);
  EXPECT_STREQ(layer_get_name(loaded), "Background");
  EXPECT_EQ(kesp_drawable_type(KESP_DRAWABLE(loaded)), 3);
  const pixel_access::Bytes px = hosttest::pixels(KESP_DRAWABLE(loaded));
  // Row 0: a . c d e -> 0/255, transparent, 72, 109, 145.
  EXPECT_EQ(pixel_access::Bytes(px.begin(), px.begin() + 10),
            (pixel_access::Bytes{0, 255, 0, 0, 72, 255, 109, 255, 145, 255}));
  EXPECT_STREQ(kesp_image_filename(image), path.c_str());
}

TEST_F(SmallpixHost, RefusalsLeaveTheOldFile) {
  KespLayer* layer = hosttest::image_with_layer(2, 2, 2, 2, 2, 0, 0, ramp);
  const std::string path = dir_.file("keep.ico");
  ASSERT_TRUE(write_file(path, "old"));
  struct Case {
    const char* what;
    std::string target;
    const char* name;
    int status;
  } cases[] = {
      {"a name with a blank", path, "two words", PDB_EXECUTION_ERROR},
      {"a name that ends the comment", path, "x*/", PDB_EXECUTION_ERROR},
      {"a directory that does not exist", dir_.file("none/keep.ico"), "ok", PDB_EXECUTION_ERROR},
      {"a directory in the way", dir_.path(), "ok", PDB_EXECUTION_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(save(layer, c.target, c.name), c.status);
    EXPECT_EQ(read_file(path), "old");
  }
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "is no C identifier"));
  // Five arguments are too few for a run without a dialog (the editor's
  // own check is bypassed: a fake editor sends them).
  std::vector<PlugInParam> five = {plugtest::int_param(PDB_INT32, 1), plugtest::int_param(PDB_IMAGE, 1),
                                   plugtest::int_param(PDB_DRAWABLE, 1), plugtest::int_param(PDB_STRING, 0),
                                   plugtest::int_param(PDB_STRING, 0)};
  std::string target = path;
  five[3].data.d_string = five[4].data.d_string = target.data();
  std::vector<std::string> calls;
  EXPECT_EQ(plugtest::run_procedure(KESP_SMALLPIX_PATH, "file_smallpix_save", five, &calls),
            PDB_CALLING_ERROR);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(read_file(path), "old");
  // No other file was left beside it.
  GDir* dir = g_dir_open(dir_.path().c_str(), 0, nullptr);
  ASSERT_NE(dir, nullptr);
  std::vector<std::string> names;
  while (const char* name = g_dir_read_name(dir)) names.push_back(name);
  g_dir_close(dir);
  EXPECT_EQ(names, std::vector<std::string>{"keep.ico"});
}

// A save keeps the editor's rules for what it may replace: the common
// writer's table of targets (the rows of an unprivileged user are the
// plug-ins' writer's own tests: here the plug-in runs as the test does).
TEST_F(SmallpixHost, SavesFollowTheCommonWritersTableOfTargets) {
  KespLayer* layer = hosttest::image_with_layer(3, 2, 3, 2, 2, 0, 0, ramp);
  write_targets::check(
      dir_.path(), [&](const std::string& p) { return save(layer, p, "table") == PDB_SUCCESS ? 0 : 1; },
      [](const std::string& text) { return text.find("Image name: table") != std::string::npos; },
      {false, false});
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "cannot write"));
}

// What killed saves of a name left beside it (a temporary file of a process
// that has ended) goes at the next save or load of that name; a running
// process's stays.
TEST_F(SmallpixHost, LeftoversOfKilledSavesGoAtTheNextSaveOrLoad) {
  KespLayer* layer = hosttest::image_with_layer(2, 2, 2, 2, 2, 0, 0, ramp);
  const std::string path = dir_.file("x.ico");
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string stale = ".x.ico.kesp-tmp-" + std::to_string(dead) + "-abcdef";
  const std::string busy = ".x.ico.kesp-tmp-" + std::to_string(getpid()) + "-abcdef";
  for (bool loading : {false, true}) {
    SCOPED_TRACE(loading);
    ASSERT_TRUE(write_file(dir_.file(stale), "half"));
    ASSERT_TRUE(write_file(dir_.file(busy), "half"));
    int status = 0;
    if (loading)
      load(path, &status);
    else
      status = save(layer, path, "x");
    EXPECT_EQ(status, PDB_SUCCESS);
    EXPECT_FALSE(g_file_test(dir_.file(stale).c_str(), G_FILE_TEST_EXISTS));
    EXPECT_TRUE(g_file_test(dir_.file(busy).c_str(), G_FILE_TEST_EXISTS));
  }
}

TEST_F(SmallpixHost, LastValuesTakeOnlyAStoredNameOfTheRightSize) {
  KespLayer* layer = hosttest::image_with_layer(1, 1, 1, 1, 2, 0, 0, ramp);
  const std::string path = dir_.file("last.ico");
  ASSERT_EQ(save(layer, path, "first"), PDB_SUCCESS);
  ASSERT_EQ(save(layer, path, nullptr, 2), PDB_SUCCESS);
  EXPECT_NE(read_file(path).find("Image name: first"), std::string::npos) << read_file(path);
  // A larger block under the same key (another program's) is not read:
  // the default name stays.
  std::string big(300, 'Z');
  int n = 0;
  hosttest::status_of(procedural_db_run_proc("kesp_procedural_db_set_data", &n, PDB_STRING,
                                             "file_smallpix_save", PDB_INT32, 300, PDB_INT8ARRAY,
                                             big.data(), PDB_END),
                      n);
  ASSERT_EQ(save(layer, path, nullptr, 2), PDB_SUCCESS);
  EXPECT_NE(read_file(path).find("Image name: smallpix"), std::string::npos);
}

TEST_F(SmallpixHost, UnreadableFilesFailTheLoad) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {{"another format", "P5\n1 1\n255\n\n"},
               {"a missing row",
                "/*  KESP icon image format -- R. Ostrand, T. Velloc  */\n/*  Image name: x  */\n"
                "#define x_width 1\n#define x_height 2\nstatic char *x_bits [] = \n{\n  \"a\"\n};\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.file("bad.ico");
    ASSERT_TRUE(write_file(path, c.text));
    int status = 0;
    EXPECT_EQ(load(path, &status), nullptr);
    EXPECT_EQ(status, PDB_EXECUTION_ERROR);
  }
  int status = 0;
  EXPECT_EQ(load(dir_.file("missing.ico"), &status), nullptr);
  EXPECT_EQ(status, PDB_EXECUTION_ERROR);
}

// "x.ico" as a FIFO, a link to an endless device or a directory: the load
// ends at once with the plug-in's message.
TEST_F(SmallpixHost, SpecialFilesFailTheLoadAtOnce) {
  for (const SpecialFile& s : special_files()) {
    SCOPED_TRACE(s.what);
    const TempDir place;
    const std::string path = place.file("x.ico");
    ASSERT_TRUE(s.make(path));
    const ChildRun run = run_in_child([&] {
      int status = 0;
      const bool loaded = load(path, &status) != nullptr;
      return std::string(loaded ? "loaded " : "refused ") + std::to_string(status);
    });
    ASSERT_TRUE(run.ended) << "the load did not end";
    EXPECT_EQ(run.value, "refused " + std::to_string(PDB_EXECUTION_ERROR));
    const std::string reason = s.reason();
    EXPECT_NE(run.err.find("smallpix: can't open \"" + path + "\": " + reason), std::string::npos)
        << run.err;
  }
}

}  // namespace
