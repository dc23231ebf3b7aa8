// qlt against archives made by tar and cjpeg without its writer: hostile
// members and damaged data are refused before anything is read through
// them, plain files of other names are left in the archive, special files
// in the archive's place and archives that unpack past their bound are
// refused, members of the wrong kind or size fail the load, and a floating
// selection without a target comes back as the top layer. Saving: failing
// tools keep the old file, foreign directories stay, stored settings are
// checked, names of any length and every opacity level come back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/channel.h"
#include "model/layer.h"
#include "tests/plug-ins/qlt/qlt_host.h"
#include "tests/support/special_files.h"
#include "tests/support/write_targets.h"

namespace {

using pixel_access::Bytes;
using qlthost::call;

class QltFixtures : public KespTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(hosttest::init({KESP_QLT_PATH})); }
  void SetUp() override {
    KespTest::SetUp();
    if (const char* p = getenv("PATH")) path_ = p;
    fx_ = dir_.file("fx");
    mkdir(fx_.c_str(), 0700);
  }
  void TearDown() override {
    setenv("PATH", path_.c_str(), 1);
    plug_in_kill();
    KespTest::TearDown();
  }
  // A JPEG member made by cjpeg from a w x h picture of bpp 1 or 3.
  void jpeg(const std::string& name, int w, int h, int bpp) {
    const std::string pnm = dir_.file(bpp == 1 ? "in.pgm" : "in.ppm");
    ASSERT_TRUE(plugtest::write_pnm(pnm, plugtest::photo(w, h, bpp)));
    ASSERT_EQ(plugtest::run_tool({"cjpeg", "-quality", "90", "-outfile", fx_ + "/" + name, pnm}), 0);
  }
  void prp(const std::string& text) { ASSERT_TRUE(write_file(fx_ + "/PRP", text)); }
  // tar -cf NAME [OPTIONS] MEMBERS in the fixture directory.
  std::string tar(const std::string& name, std::vector<std::string> members) {
    std::vector<std::string> args = {"tar", "-C", fx_, "-cf", dir_.file(name)};
    args.insert(args.end(), members.begin(), members.end());
    EXPECT_EQ(plugtest::run_tool(args), 0);
    return dir_.file(name);
  }
  // The load fails, no image is left, no layer, mask or channel it made,
  // and no working directory either.
  void expect_refused(const std::string& archive) {
    const int count = qlthost::image_count();
    const int first = qlthost::next_drawable_id();
    int status = 0;
    EXPECT_EQ(qlthost::load(archive, &status), -1);
    EXPECT_EQ(status, PDB_EXECUTION_ERROR);
    EXPECT_EQ(qlthost::image_count(), count);
    EXPECT_EQ(qlthost::live_drawables(first, qlthost::next_drawable_id()), std::vector<int>{});
    for (const std::string& e : dir_entries(dir_.path()))
      EXPECT_FALSE(qlthost::is_working_name(e)) << e;
  }
  // Loads in a child process (a load that waits for ever cannot hang the
  // test) and expects the load to fail; what the child printed is in err.
  ChildRun refused_in_child(const std::string& archive) {
    const ChildRun run = run_in_child([&] {
      int status = 0;
      const int image = qlthost::load(archive, &status);
      return std::to_string(image) + " " + std::to_string(status);
    });
    EXPECT_TRUE(run.ended) << "the load did not end";
    EXPECT_EQ(run.value, "-1 " + std::to_string(PDB_EXECUTION_ERROR));
    return run;
  }
  std::string path_, fx_;
};

const char kGood[] = "KESP_QL_IMAGE w/h:8,8\nl0 acl n:\"Background\"\n";

TEST_F(QltFixtures, AFixtureOfThePeersLoads) {
  prp(kGood);
  jpeg("l0.jpg", 8, 8, 3);
  const int image = qlthost::load(tar("good.qlt", {"PRP", "l0.jpg"}));
  ASSERT_GE(image, 0);
  EXPECT_EQ(qlthost::stack("kesp_image_get_layers", image).size(), 1u);
  call("kesp_image_delete", PDB_IMAGE, image);
}

TEST_F(QltFixtures, HostileMembersAreRefusedBeforeExtraction) {
  prp(kGood);
  jpeg("l0.jpg", 8, 8, 3);
  ASSERT_TRUE(write_file(fx_ + "/evil", "#!/bin/sh\n"));
  mkdir((fx_ + "/c0.jpg").c_str(), 0700);
  ASSERT_EQ(mkfifo((fx_ + "/la0.jpg").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/etc/passwd", (fx_ + "/lm0.jpg").c_str()), 0);
  struct Case {
    const char* what;
    std::vector<std::string> members;
  } cases[] = {
      {"a directory member", {"PRP", "l0.jpg", "c0.jpg"}},
      {"a FIFO member", {"PRP", "l0.jpg", "la0.jpg"}},
      {"a symlink member", {"PRP", "l0.jpg", "lm0.jpg"}},
      {"the layer only under a ../ name", {"PRP", "--transform=s,^l0,../l0,", "-P", "l0.jpg"}},
      {"the layer only under an absolute name", {"PRP", "-P", fx_ + "/l0.jpg"}},
      {"no PRP but under another name", {"--transform=s,^PRP,notes/PRP,", "PRP", "l0.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_refused(tar("hostile.qlt", c.members));
  }
  // Nothing came out beside the archive.
  EXPECT_EQ(dir_entries(dir_.path()), (std::vector<std::string>{"fx", "hostile.qlt", "in.ppm"}));
}

// Plain files of other names beside the members (a note, one in a folder,
// one under the name of a member inside a folder) are left in the archive:
// it loads, and none of them is extracted anywhere.
TEST_F(QltFixtures, ExtraPlainMembersAreLeftInTheArchive) {
  prp(kGood);
  jpeg("l0.jpg", 8, 8, 3);
  ASSERT_TRUE(write_file(fx_ + "/README", "about these pictures\n"));
  ASSERT_EQ(mkdir((fx_ + "/docs").c_str(), 0700), 0);
  ASSERT_TRUE(write_file(fx_ + "/docs/l0.jpg", read_file(fx_ + "/l0.jpg")));
  const std::string other = dir_.file("other");
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((other + "/PRP").c_str(), 0700), 0);
  ASSERT_TRUE(write_file(other + "/PRP/README", "x\n"));
  const std::string archive =
      tar("notes.qlt", {"README", "docs/l0.jpg", "PRP", "l0.jpg", "-C", other, "PRP/README"});
  std::string listing;
  ASSERT_EQ(plugtest::run_tool({"tar", "-tf", archive}, &listing), 0);
  EXPECT_EQ(listing, "README\ndocs/l0.jpg\nPRP\nl0.jpg\nPRP/README\n");
  const int image = qlthost::load(archive);
  ASSERT_GE(image, 0);
  EXPECT_EQ(qlthost::stack("kesp_image_get_layers", image).size(), 1u);
  call("kesp_image_delete", PDB_IMAGE, image);
  EXPECT_EQ(dir_entries(dir_.path()),
            (std::vector<std::string>{"fx", "in.ppm", "notes.qlt", "other"}));
}

// The archive's own name with a FIFO, a link to an endless device or a
// directory in its place, for each of the three suffixes: the load ends at
// once with the loader's message, and nothing is made beside it.
TEST_F(QltFixtures, SpecialFilesInPlaceOfTheArchiveAreRefused) {
  for (const char* suffix : {".qlt", ".qltgz", ".qltbz2"}) {
    for (const SpecialFile& s : special_files()) {
      SCOPED_TRACE(std::string(suffix) + ", " + s.what);
      const TempDir place;
      const std::string archive = place.file(std::string("x") + suffix);
      ASSERT_TRUE(s.make(archive));
      const ChildRun run = refused_in_child(archive);
      if (!run.ended) return;
      const std::string reason = s.reason();
      EXPECT_NE(run.err.find("QLT: can't open " + archive + ": " + reason), std::string::npos) << run.err;
      EXPECT_EQ(dir_entries(place.path()), std::vector<std::string>{std::string("x") + suffix});
    }
  }
}

// A compressed archive that unpacks to more than its bound (here a bzip2
// stream of some hundred bytes that would give 32 MiB) is stopped at the
// bound: the load fails with the reason, and no working directory, no tar
// is left.
TEST_F(QltFixtures, UnpackingStopsAtTheBound) {
  ASSERT_TRUE(write_file(dir_.file("zeros"), std::string(32 << 20, '\0')));
  ASSERT_EQ(plugtest::run_tool({"bzip2", dir_.file("zeros")}), 0);
  const std::string packed = read_file(dir_.file("zeros.bz2"));
  unlink(dir_.file("zeros.bz2").c_str());
  const TempDir place;
  const std::string archive = place.file("bomb.qltbz2");
  ASSERT_TRUE(write_file(archive, packed));
  // 4096 times its size is below the floor of 16 MiB.
  const uint64_t bound = uint64_t(16) << 20;
  ASSERT_LT(packed.size() * 4096, bound);
  const ChildRun run = refused_in_child(archive);
  if (!run.ended) return;
  EXPECT_NE(run.err.find("QLT: \"bunzip2\": more than " + std::to_string(bound) + " bytes of output"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(dir_entries(place.path()), std::vector<std::string>{"bomb.qltbz2"});
}

TEST_F(QltFixtures, DamagedDataAndMembersThatDoNotFitFailTheLoad) {
  jpeg("l0.jpg", 8, 8, 3);
  jpeg("l1.jpg", 8, 8, 1);
  jpeg("c0.jpg", 4, 4, 1);
  jpeg("c1.jpg", 8, 8, 3);
  // A header that claims 65500 x 65500.
  std::string huge = read_file(fx_ + "/l0.jpg");
  const size_t sof = huge.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  huge[sof + 5] = huge[sof + 7] = char(0xff);
  huge[sof + 6] = huge[sof + 8] = char(0xdc);
  mkdir((fx_ + "/huge").c_str(), 0700);
  ASSERT_TRUE(write_file(fx_ + "/huge/l0.jpg", huge));
  const std::string whole = read_file(fx_ + "/l0.jpg");
  mkdir((fx_ + "/cut").c_str(), 0700);
  ASSERT_TRUE(write_file(fx_ + "/cut/l0.jpg", whole.substr(0, whole.size() / 2)));
  struct Case {
    const char* what;
    std::string prp;
    std::vector<std::string> members;
  } cases[] = {
      {"no PRP", "", {"l0.jpg"}},
      {"a 65500 x 65500 header", kGood, {"PRP", "-C", "huge", "l0.jpg"}},
      {"a truncated JPEG", kGood, {"PRP", "-C", "cut", "l0.jpg"}},
      {"a gray layer in an RGB image", "KESP_QL_IMAGE w/h:8,8\nl1\n", {"PRP", "l0.jpg", "l1.jpg"}},
      {"an RGB layer in a gray image", "KESP_QL_IMAGE w/h:8,8 typ:1\nl0\n", {"PRP", "l0.jpg"}},
      // Gray only over a channel or a mask: the editor cannot take it
      // over a layer, nor as a layer of its own.
      {"a gray floating selection over a layer of an RGB image", "KESP_QL_IMAGE w/h:8,8\nl1 fsl\nl0 fa acl\n",
       {"PRP", "l0.jpg", "l1.jpg"}},
      {"a channel of another size", std::string(kGood) + "c0 n:\"small\"\n", {"PRP", "l0.jpg", "c0.jpg"}},
      {"a selection of another size", std::string(kGood) + "c0 sel\n", {"PRP", "l0.jpg", "c0.jpg"}},
      {"an RGB channel", std::string(kGood) + "c1\n", {"PRP", "l0.jpg", "c1.jpg"}},
      {"a missing layer member", std::string(kGood) + "l5\n", {"PRP", "l0.jpg"}},
      {"image type 3", "KESP_QL_IMAGE w/h:8,8 typ:3\nl0\n", {"PRP", "l0.jpg"}},
      {"no size", "KESP_QL_IMAGE\nl0\n", {"PRP", "l0.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink((fx_ + "/PRP").c_str());
    if (!c.prp.empty()) prp(c.prp);
    expect_refused(tar("damaged.qlt", c.members));
  }
  // A gzip stream damaged in the middle.
  prp(kGood);
  const std::string plain = tar("plain.qlt", {"PRP", "l0.jpg"});
  std::string packed;
  ASSERT_EQ(plugtest::run_tool({"gzip", "-c", plain}, &packed), 0);
  packed[packed.size() / 2] ^= 0x55;
  packed[packed.size() / 2 + 1] ^= 0x55;
  ASSERT_TRUE(write_file(dir_.file("corrupt.qltgz"), packed));
  expect_refused(dir_.file("corrupt.qltgz"));
}

TEST_F(QltFixtures, FloatingSelectionWithoutTargetBecomesTheTopLayer) {
  prp("KESP_QL_IMAGE w/h:8,8\nl0 fsl n:\"Float\"\nl1 acl n:\"Background\"\n");
  jpeg("l0.jpg", 4, 4, 3);
  jpeg("l1.jpg", 8, 8, 3);
  const int image = qlthost::load(tar("float.qlt", {"PRP", "l0.jpg", "l1.jpg"}));
  ASSERT_GE(image, 0);
  const std::vector<int> layers = qlthost::stack("kesp_image_get_layers", image);
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(call("kesp_layer_get_name", PDB_LAYER, layers[0]).strings, std::vector<std::string>{"Float"});
  call("kesp_image_delete", PDB_IMAGE, image);
}

// Loads that fail after they have made layers: a floating selection that
// is never placed, a layer or a channel cut short after it was made, a
// second floating selection, a late member that does not fit. Each leaves nothing in the editor (expect_refused), and a
// layer mask skipped in a load that goes on is not left behind either.
TEST_F(QltFixtures, LoadsThatFailLateLeaveNothingBehind) {
  jpeg("l0.jpg", 8, 8, 3);
  jpeg("l1.jpg", 8, 8, 3);
  jpeg("c0.jpg", 4, 4, 1);
  ASSERT_TRUE(write_file(fx_ + "/la1.jpg", read_file(fx_ + "/l1.jpg")));  // an alpha member in colour
  // Cut inside its pixels, well after the headers: the layer is made
  // before the cut is met.
  jpeg("big.jpg", 64, 64, 3);
  jpeg("big_gray.jpg", 64, 64, 1);
  const std::string big = read_file(fx_ + "/big.jpg"), big_gray = read_file(fx_ + "/big_gray.jpg");
  mkdir((fx_ + "/cut").c_str(), 0700);
  ASSERT_TRUE(write_file(fx_ + "/cut/l1.jpg", big.substr(0, big.size() * 3 / 4)));
  ASSERT_TRUE(write_file(fx_ + "/cut/c0.jpg", big_gray.substr(0, big_gray.size() * 3 / 4)));
  const std::string floating = "KESP_QL_IMAGE w/h:8,8\nl1 fsl\nl0 fa acl\n";
  struct Case {
    const char* what;
    std::string prp;
    std::vector<std::string> members;
  } cases[] = {
      {"a floating selection whose alpha is in colour", "KESP_QL_IMAGE w/h:8,8\nL1 fsl\nl0 fa acl\n",
       {"PRP", "l0.jpg", "l1.jpg", "la1.jpg"}},
      {"a floating selection cut short", floating, {"PRP", "l0.jpg", "-C", "cut", "l1.jpg"}},
      {"a layer cut short above a good one", "KESP_QL_IMAGE w/h:8,8\nl1\nl0 acl\n",
       {"PRP", "l0.jpg", "-C", "cut", "l1.jpg"}},
      // An image has one: the second would be lost.
      {"two floating selections", "KESP_QL_IMAGE w/h:8,8\nl1 fsl\nl0 fsl\n", {"PRP", "l0.jpg", "l1.jpg"}},
      {"a channel cut short", "KESP_QL_IMAGE w/h:64,64\nl0 acl\nc0\n", {"PRP", "l0.jpg", "-C", "cut", "c0.jpg"}},
      {"a channel of another size after a floating selection", floating + "c0 n:\"small\"\n",
       {"PRP", "l0.jpg", "l1.jpg", "c0.jpg"}},
      {"a selection of another size after a floating selection", floating + "c0 sel\n",
       {"PRP", "l0.jpg", "l1.jpg", "c0.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prp(c.prp);
    expect_refused(tar("late.qlt", c.members));
  }

  prp("KESP_QL_IMAGE w/h:8,8\nl0 acl\nm0 n:\"small\"\n");
  const std::string archive = tar("mask.qlt", {"PRP", "l0.jpg", "--transform=s,^c0,lm0,", "c0.jpg"});
  const int first = qlthost::next_drawable_id();
  const int image = qlthost::load(archive);
  ASSERT_GE(image, 0);
  EXPECT_EQ(call("kesp_layer_mask", PDB_LAYER, qlthost::stack("kesp_image_get_layers", image).at(0)).first(), -1);
  EXPECT_EQ(qlthost::live_drawables(first, qlthost::next_drawable_id()), qlthost::drawables_of(image));
  call("kesp_image_delete", PDB_IMAGE, image);
}

class QltSaving : public QltFixtures {
 protected:
  int image_with_layers(const std::vector<std::string>& names, int w = 8, int h = 8) {
    const int image = call("kesp_image_new", PDB_INT32, w, PDB_INT32, h, PDB_INT32, 0).first();
    for (const std::string& n : names) {
      const int layer = call("kesp_layer_new", PDB_IMAGE, image, PDB_INT32, w, PDB_INT32, h, PDB_INT32, 0,
                             PDB_STRING, "x", PDB_FLOAT, 100.0, PDB_INT32, 0)
                            .first();
      call("kesp_image_add_layer", PDB_IMAGE, image, PDB_LAYER, layer, PDB_INT32, -1);
      call("kesp_layer_set_name", PDB_LAYER, layer, PDB_STRING, n.c_str());
      qlthost::set_pixels(layer, [](int x, int y, int c) { return guchar(x * 30 + y * 3 + c * 50); });
    }
    return image;
  }
  // A tool of that name on the PATH that fails.
  void failing_tool(const std::string& name) {
    const std::string bin = dir_.file("bin");
    mkdir(bin.c_str(), 0700);
    ASSERT_TRUE(write_file(bin + "/" + name, "#!/bin/sh\nexit 3\n"));
    chmod((bin + "/" + name).c_str(), 0700);
    setenv("PATH", (bin + ":" + path_).c_str(), 1);
  }
};

TEST_F(QltSaving, EmptyAndLongNamesRoundTrip) {
  const std::string long_name(5000, 'n');
  const int image = image_with_layers({"", long_name, "with \"quotes\""});
  // A file name no command interpreter would take as one word.
  const std::string path = dir_.file("a b;$(false) 'c\".qltgz");
  ASSERT_EQ(qlthost::save(image, path), PDB_SUCCESS);
  const int back = qlthost::load(path);
  ASSERT_GE(back, 0);
  std::vector<std::string> names;
  for (int l : qlthost::stack("kesp_image_get_layers", back))
    names.push_back(call("kesp_layer_get_name", PDB_LAYER, l).strings.at(0));
  EXPECT_EQ(names, (std::vector<std::string>{"with 'quotes'", long_name, ""}));
  call("kesp_image_delete", PDB_IMAGE, back);
}

TEST_F(QltSaving, LinkedLayersKeepTheirOwnOffsets) {
  const int image = image_with_layers({"a", "b", "c"}, 4, 4);
  const std::vector<int> layers = qlthost::stack("kesp_image_get_layers", image);
  const int offsets[3][2] = {{3, 4}, {10, 1}, {-2, 7}};
  // Placed first, then linked: a linked layer follows every other's move.
  for (int i = 0; i < 3; i++)
    call("kesp_layer_set_offsets", PDB_LAYER, layers[size_t(i)], PDB_INT32, offsets[i][0], PDB_INT32, offsets[i][1]);
  for (int i = 0; i < 2; i++) call("kesp_layer_set_linked", PDB_LAYER, layers[size_t(i)], PDB_INT32, 1);
  ASSERT_EQ(qlthost::save(image, dir_.file("linked.qlt")), PDB_SUCCESS);
  const int back = qlthost::load(dir_.file("linked.qlt"));
  ASSERT_GE(back, 0);
  const std::vector<int> loaded = qlthost::stack("kesp_image_get_layers", back);
  ASSERT_EQ(loaded.size(), 3u);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(call("kesp_drawable_offsets", PDB_DRAWABLE, loaded[size_t(i)]).ints,
              (std::vector<int>{offsets[i][0], offsets[i][1]}));
    EXPECT_EQ(call("kesp_layer_get_linked", PDB_LAYER, loaded[size_t(i)]).first(), i < 2 ? 1 : 0);
  }
  call("kesp_image_delete", PDB_IMAGE, back);
}

TEST_F(QltSaving, EveryOpacityLevelComesBack) {
  const int image = image_with_layers(std::vector<std::string>(256, "level"), 1, 1);
  const std::vector<int> layers = qlthost::stack("kesp_image_get_layers", image);
  for (int i = 0; i < 256; i++) KESP_LAYER(kesp_drawable_get_by_ID(layers[size_t(i)]))->opacity = i;
  ASSERT_EQ(qlthost::save(image, dir_.file("levels.qlt")), PDB_SUCCESS);
  const int back = qlthost::load(dir_.file("levels.qlt"));
  ASSERT_GE(back, 0);
  const std::vector<int> loaded = qlthost::stack("kesp_image_get_layers", back);
  ASSERT_EQ(loaded.size(), 256u);
  int lost = 0;
  for (int i = 0; i < 256; i++) lost += KESP_LAYER(kesp_drawable_get_by_ID(loaded[size_t(i)]))->opacity != i;
  EXPECT_EQ(lost, 0);
  call("kesp_image_delete", PDB_IMAGE, back);
}

TEST_F(QltSaving, OpaqueAlphaLeavesNoMemberAndLoadsWithAlpha) {
  const int image = call("kesp_image_new", PDB_INT32, 8, PDB_INT32, 8, PDB_INT32, 0).first();
  const int layer = call("kesp_layer_new", PDB_IMAGE, image, PDB_INT32, 8, PDB_INT32, 8, PDB_INT32, 1, PDB_STRING,
                         "opaque", PDB_FLOAT, 100.0, PDB_INT32, 0)
                        .first();
  call("kesp_image_add_layer", PDB_IMAGE, image, PDB_LAYER, layer, PDB_INT32, 0);
  qlthost::set_pixels(layer, [](int x, int, int c) { return c == 3 ? guchar(255) : guchar(x * 20); });
  const std::string path = dir_.file("opaque.qlt");
  ASSERT_EQ(qlthost::save(image, path), PDB_SUCCESS);
  std::string listing;
  ASSERT_EQ(plugtest::run_tool({"tar", "-tf", path}, &listing), 0);
  EXPECT_EQ(listing, "PRP\nl0.jpg\n");
  const int back = qlthost::load(path);
  ASSERT_GE(back, 0);
  const int loaded = qlthost::stack("kesp_image_get_layers", back).at(0);
  EXPECT_EQ(call("kesp_drawable_type", PDB_DRAWABLE, loaded).first(), 1);
  const Bytes px = qlthost::pixels(loaded);
  int opaque = 0;
  for (size_t i = 3; i < px.size(); i += 4) opaque += px[i] == 255;
  EXPECT_EQ(opaque, 64);
  call("kesp_image_delete", PDB_IMAGE, back);
}

TEST_F(QltSaving, FailingToolsKeepTheOldFile) {
  const int image = image_with_layers({"Background"});
  struct Case {
    const char* tool;
    const char* name;
  } cases[] = {{"tar", "old.qlt"}, {"gzip", "old.qltgz"}, {"bzip2", "old.qltbz2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    const std::string target = dir_.file(c.name);
    ASSERT_TRUE(write_file(target, "old"));
    failing_tool(c.tool);
    EXPECT_EQ(qlthost::save(image, target), PDB_EXECUTION_ERROR);
    setenv("PATH", path_.c_str(), 1);
    unlink((dir_.file("bin/") + c.tool).c_str());
    EXPECT_EQ(read_file(target), "old");
    for (const std::string& e : dir_entries(dir_.path()))
      EXPECT_FALSE(qlthost::is_working_name(e)) << e;
  }
}

TEST_F(QltSaving, ForeignDirectoriesOfTheOldNameStay) {
  const int image = image_with_layers({"Background"});
  const std::string target = dir_.file("x.qlt");
  const std::string foreign = target + ".tmpdir." + std::to_string(getpid());
  mkdir(foreign.c_str(), 0700);
  ASSERT_TRUE(write_file(foreign + "/PRP", "mine"));
  ASSERT_EQ(qlthost::save(image, target), PDB_SUCCESS);
  const int back = qlthost::load(target);
  EXPECT_GE(back, 0);
  EXPECT_EQ(read_file(foreign + "/PRP"), "mine");
  call("kesp_image_delete", PDB_IMAGE, back);
}

// A save keeps the editor's rules for what it may replace: the common
// writer's table of targets (the rows of an unprivileged user are the
// plug-ins' writer's own tests: here the plug-in runs as the test does). A
// refused target fails the save before any work, with one message.
TEST_F(QltSaving, SavesFollowTheCommonWritersTableOfTargets) {
  const int image = image_with_layers({"Background"});
  write_targets::check(
      dir_.path(), [&](const std::string& p) { return qlthost::save(image, p) == PDB_SUCCESS ? 0 : 1; },
      // A tar archive whose first member is the property file.
      [](const std::string& archive) { return archive.size() > 512 && archive.compare(0, 4, "PRP\0", 4) == 0; },
      {false, false});
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "QLT: cannot write"));
}

// What killed runs of a name left beside it (working directories and the
// temporary of the final write, of processes that have ended) goes at the
// next save or load of that name; a running process's stays.
TEST_F(QltSaving, LeftoversOfKilledRunsGoAtTheNextSaveOrLoad) {
  const int image = image_with_layers({"Background"});
  const std::string path = dir_.file("x.qltgz");
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string d = std::to_string(dead), live = std::to_string(getpid());
  const std::string work = ".x.qltgz.kesp-tmp-" + d + "-w0rk01", copy = ".x.qltgz.kesp-tmp-" + d + "-c0py01",
                    busy = ".x.qltgz.kesp-tmp-" + live + "-w0rk01";
  for (bool loading : {false, true}) {
    SCOPED_TRACE(loading);
    for (const std::string& w : {work, busy}) {
      ASSERT_EQ(mkdir(dir_.file(w).c_str(), 0700), 0);
      ASSERT_TRUE(write_file(dir_.file(w + "/arc.tar"), std::string(1000, 'x')));
    }
    ASSERT_TRUE(write_file(dir_.file(copy), "half"));
    if (loading)
      EXPECT_GE(qlthost::load(path), 0);
    else
      EXPECT_EQ(qlthost::save(image, path), PDB_SUCCESS);
    EXPECT_FALSE(g_file_test(dir_.file(work).c_str(), G_FILE_TEST_EXISTS));
    EXPECT_FALSE(g_file_test(dir_.file(copy).c_str(), G_FILE_TEST_EXISTS));
    EXPECT_TRUE(g_file_test(dir_.file(busy + "/arc.tar").c_str(), G_FILE_TEST_EXISTS));
    ASSERT_EQ(kesp_remove_tree(dir_.file(busy).c_str()), 0);
  }
}

TEST_F(QltSaving, SettingsAreCheckedAndStored) {
  const int image = image_with_layers({"Background"}, 16, 16);
  const std::string target = dir_.file("s.qlt");
  // Out of range: nothing saved.
  EXPECT_EQ(qlthost::save(image, target, 1.5), PDB_CALLING_ERROR);
  EXPECT_EQ(qlthost::save(image, target, 0.5, -0.1), PDB_CALLING_ERROR);
  EXPECT_FALSE(g_file_test(target.c_str(), G_FILE_TEST_EXISTS));
  // The quality of the member as cjpeg writes it.
  auto member_is_quality = [&](int quality) {
    std::string listing;
    const std::string out = dir_.file("out");
    mkdir(out.c_str(), 0700);
    EXPECT_EQ(plugtest::run_tool({"tar", "-C", out, "-xf", target, "l0.jpg"}), 0);
    plugtest::Picture p{16, 16, 3, qlthost::pixels(qlthost::stack("kesp_image_get_layers", image)[0])};
    EXPECT_TRUE(plugtest::write_pnm(dir_.file("l.ppm"), p));
    EXPECT_EQ(plugtest::run_tool({"cjpeg", "-quality", std::to_string(quality), "-baseline", "-outfile",
                                  dir_.file("c.jpg"), dir_.file("l.ppm")}),
              0);
    return read_file(dir_.file("c.jpg")) == read_file(out + "/l0.jpg");
  };
  ASSERT_EQ(qlthost::save(image, target, 0.5), PDB_SUCCESS);
  EXPECT_TRUE(member_is_quality(50));
  // Last values: the stored 24 bytes.
  ASSERT_EQ(qlthost::save(image, target, 0, 0, 0, 0, 2), PDB_SUCCESS);
  EXPECT_TRUE(member_is_quality(50));
  // A block of another size, or one with a quality out of range, is not
  // taken: the defaults (quality 0.75, optimized) stay.
  struct Stored {
    std::string bytes;
  } blocks[] = {{std::string(30, '\0')}, {std::string(24, '\0')}};
  const double bad_quality = 5.0;
  memcpy(blocks[1].bytes.data(), &bad_quality, sizeof bad_quality);
  for (Stored& b : blocks) {
    call("kesp_procedural_db_set_data", PDB_STRING, "file_qlt_save", PDB_INT32, int(b.bytes.size()),
         PDB_INT8ARRAY, b.bytes.data());
    ASSERT_EQ(qlthost::save(image, target, 0, 0, 0, 0, 2), PDB_SUCCESS);
    std::string listing;
    const std::string out = dir_.file("out");
    ASSERT_EQ(plugtest::run_tool({"tar", "-C", out, "-xf", target, "l0.jpg"}), 0);
    plugtest::Picture p{16, 16, 3, qlthost::pixels(qlthost::stack("kesp_image_get_layers", image)[0])};
    ASSERT_TRUE(plugtest::write_pnm(dir_.file("l.ppm"), p));
    ASSERT_EQ(plugtest::run_tool({"cjpeg", "-quality", "75", "-baseline", "-optimize", "-outfile",
                                  dir_.file("c.jpg"), dir_.file("l.ppm")}),
              0);
    EXPECT_TRUE(read_file(dir_.file("c.jpg")) == read_file(out + "/l0.jpg"));
  }
}

TEST_F(QltSaving, IndexedImagesAreRefused) {
  const int image = call("kesp_image_new", PDB_INT32, 4, PDB_INT32, 4, PDB_INT32, 2).first();
  const int layer = call("kesp_layer_new", PDB_IMAGE, image, PDB_INT32, 4, PDB_INT32, 4, PDB_INT32, 4,
                         PDB_STRING, "i", PDB_FLOAT, 100.0, PDB_INT32, 0)
                        .first();
  call("kesp_image_add_layer", PDB_IMAGE, image, PDB_LAYER, layer, PDB_INT32, 0);
  EXPECT_EQ(qlthost::save(image, dir_.file("i.qlt")), PDB_EXECUTION_ERROR);
  EXPECT_FALSE(g_file_test(dir_.file("i.qlt").c_str(), G_FILE_TEST_EXISTS));
}

}  // namespace
