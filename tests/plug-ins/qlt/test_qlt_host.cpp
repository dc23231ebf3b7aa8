// qlt run by the plug-in host over real pipes, against tar, gzip, bzip2,
// cjpeg and djpeg: a whole image saved and loaded back, its members as the
// peers read and write them, the save failures that keep the old file, the
// working directory, and the stored settings.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "model/layer.h"
#include "tests/plug-ins/qlt/qlt_host.h"
#include "tests/support/floating_selections.h"

namespace {

using pixel_access::Bytes;
using qlthost::call;

// Varies with both coordinates and the channel, so swapped rows, columns or channels show up. The
// sum wraps at 256: (1, 2) in channel 0 gives 9 + 10 + 0 + 3 * 3 = 28, while (39, 29) in channel 2
// gives 810, kept as 42.
guchar pattern(int x, int y, int c) { return guchar((x * 9 + y * 5 + c * 70 + (x ^ y) * 3) & 255); }

// Runs the plug-in from a host set up inside the test process, so the tests can look at the
// editor's own structures as well as call its procedures. The host is set up once for the suite;
// images, files and the three drawable IDs belong to one test.
class QltHost : public KespTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(hosttest::init({KESP_QLT_PATH})); }
  void SetUp() override {
    KespTest::SetUp();
    // A value inherited from the caller's environment would make saves keep their working
    // directories, and the round trip test expects none.
    unsetenv("QLT_DEBUG");
  }
  void TearDown() override {
    // A test that stops at a failed assertion between its setenv and unsetenv would leave the
    // variable set for the next one.
    unsetenv("QLT_DEBUG");
    plug_in_kill();
    KespTest::TearDown();
  }

  // A 40 x 30 RGB image at 300 dpi: "Background" (RGB); "Top" (RGBA with
  // real alpha, 20 x 10 at (5, 7), opacity 50, multiply, hidden, linked,
  // keep-trans) with a mask "Top mask"; a channel "Spot"; a selection; a
  // horizontal and a vertical guide.
  int rich_image() {
    const int image = call("kesp_image_new", PDB_INT32, 40, PDB_INT32, 30, PDB_INT32, 0).first();
    // Background goes in first and Top is then added at position 0 as well, which puts Top above
    // it. Top is therefore l0 in the archive and layers[0] after a load.
    bg_ = call("kesp_layer_new", PDB_IMAGE, image, PDB_INT32, 40, PDB_INT32, 30, PDB_INT32, 0, PDB_STRING,
               "Background", PDB_FLOAT, 100.0, PDB_INT32, 0)
              .first();
    call("kesp_image_add_layer", PDB_IMAGE, image, PDB_LAYER, bg_, PDB_INT32, 0);
    qlthost::set_pixels(bg_, pattern);
    top_ = call("kesp_layer_new", PDB_IMAGE, image, PDB_INT32, 20, PDB_INT32, 10, PDB_INT32, 1, PDB_STRING,
                "Top", PDB_FLOAT, 50.0, PDB_INT32, 3)
               .first();
    call("kesp_image_add_layer", PDB_IMAGE, image, PDB_LAYER, top_, PDB_INT32, 0);
    // The alpha has three flat bands: 0 for x below 5, 128 up to 11, and 255 from 12 on. The
    // colours use the pattern shifted by one channel, so they cannot be mistaken for those of the
    // background.
    qlthost::set_pixels(top_, [](int x, int y, int c) {
      return c == 3 ? guchar(x < 5 ? 0 : x < 12 ? 128 : 255) : pattern(x, y, c + 1);
    });
    call("kesp_layer_set_offsets", PDB_LAYER, top_, PDB_INT32, 5, PDB_INT32, 7);
    call("kesp_layer_set_visible", PDB_LAYER, top_, PDB_INT32, 0);
    call("kesp_layer_set_linked", PDB_LAYER, top_, PDB_INT32, 1);
    call("kesp_layer_set_preserve_trans", PDB_LAYER, top_, PDB_INT32, 1);
    const int mask = call("kesp_layer_create_mask", PDB_LAYER, top_, PDB_INT32, 0).first();
    call("kesp_image_add_layer_mask", PDB_IMAGE, image, PDB_LAYER, top_, PDB_CHANNEL, mask);
    // At most 19 * 12 + 9 = 237, so the ramp never wraps and has no sharp edge for JPEG to blur.
    qlthost::set_pixels(mask, [](int x, int y, int) { return guchar(x * 12 + y); });
    call("kesp_channel_set_name", PDB_CHANNEL, mask, PDB_STRING, "Top mask");
    call("kesp_channel_set_opacity", PDB_CHANNEL, mask, PDB_FLOAT, 40.0);
    const guchar mask_color[3] = {10, 20, 30};
    call("kesp_channel_set_color", PDB_CHANNEL, mask, PDB_COLOR, mask_color);
    const guchar red[3] = {255, 0, 0};
    spot_ = call("kesp_channel_new", PDB_IMAGE, image, PDB_INT32, 40, PDB_INT32, 30, PDB_STRING, "Spot",
                 PDB_FLOAT, 30.0, PDB_COLOR, red)
                .first();
    call("kesp_image_add_channel", PDB_IMAGE, image, PDB_CHANNEL, spot_, PDB_INT32, 0);
    qlthost::set_pixels(spot_, [](int x, int, int) { return guchar(x * 6); });
    // A helper that is never added to the image: it is loaded as the selection and then deleted,
    // so Spot stays the only channel. The selected part is x from 11 and y from 6.
    const int sel = call("kesp_channel_new", PDB_IMAGE, image, PDB_INT32, 40, PDB_INT32, 30, PDB_STRING, "s",
                         PDB_FLOAT, 50.0, PDB_COLOR, red)
                        .first();
    qlthost::set_pixels(sel, [](int x, int y, int) { return guchar(x > 10 && y > 5 ? 255 : 0); });
    call("kesp_selection_load", PDB_CHANNEL, sel);
    call("kesp_channel_delete", PDB_CHANNEL, sel);
    call("kesp_image_add_hguide", PDB_IMAGE, image, PDB_INT32, 12);
    call("kesp_image_add_vguide", PDB_IMAGE, image, PDB_INT32, 33);
    call("kesp_image_set_resolution", PDB_IMAGE, image, PDB_FLOAT, 300.0, PDB_FLOAT, 300.0);
    // The lower layer is made active, so a load that simply picked the top one would be noticed.
    call("kesp_image_set_active_layer", PDB_IMAGE, image, PDB_LAYER, bg_);
    return image;
  }

  // djpeg's decoding of a member.
  plugtest::Picture djpeg(const std::string& member) {
    const std::string out = dir_.file("djpeg.pnm");
    // The output name is the same for every member. Without this, a djpeg that failed would leave
    // the previous picture to be read and compared.
    unlink(out.c_str());
    EXPECT_EQ(plugtest::run_tool({"djpeg", "-pnm", "-outfile", out, member}), 0) << member;
    return plugtest::read_pnm(out);
  }

  // The debug save's working directory.
  std::string kept_dir(const std::string& archive) {
    // The directory lies beside the archive and its name starts with the archive's, as in
    // peer0.qlt.tmpdir. and a suffix. The result is empty when there is none.
    for (const std::string& e : dir_entries(dir_.path()))
      if (e.rfind(archive + ".tmpdir.", 0) == 0) return dir_.file(e);
    return "";
  }

  // IDs of drawables in the image that rich_image() made last; -1 until it has run.
  int bg_ = -1, top_ = -1, spot_ = -1;
};

TEST_F(QltHost, WholeImageRoundTripsInEveryCompression) {
  struct Case {
    const char* name;
    std::vector<std::string> check;  // the peer that tests the compression
    const char* list;                // tar's option to list it
  } cases[] = {{"x.qlt", {}, "-tf"},
               {"x.qltgz", {"gzip", "-t"}, "-tzf"},
               {"x.qltbz2", {"bzip2", "-t"}, "-tjf"},
               {"x.tar.bz2", {"bzip2", "-t"}, "-tjf"},
               {"x.tgz", {"gzip", "-t"}, "-tzf"}};
  // One image serves all five archives, so a save that changed it would show in the rows after it.
  const int image = rich_image();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file(c.name);
    ASSERT_EQ(qlthost::save(image, path), PDB_SUCCESS);
    // A plain .qlt is an uncompressed tar, so no tool is run on it; the listing below is its
    // check.
    if (!c.check.empty()) {
      std::vector<std::string> check = c.check;
      check.push_back(path);
      EXPECT_EQ(plugtest::run_tool(check), 0);
    }
    std::string listing;
    ASSERT_EQ(plugtest::run_tool({"tar", c.list, path}, &listing), 0);
    // Top gives three members: colour in l0, alpha in la0 and mask in lm0. Background has no alpha
    // and no mask, so only l1. Spot is c0, and the selection comes after the channels as c1.
    EXPECT_EQ(listing, "PRP\nl0.jpg\nla0.jpg\nlm0.jpg\nl1.jpg\nc0.jpg\nc1.jpg\n");

    // Taken right before the load, so that exactly one new image is asked for: a load that left a
    // second one behind would fail.
    const int count = qlthost::image_count();
    int status = 0;
    const int back = qlthost::load(path, &status);
    ASSERT_EQ(status, PDB_SUCCESS);
    EXPECT_EQ(qlthost::image_count(), count + 1);
    const std::vector<int> layers = qlthost::stack("kesp_image_get_layers", back);
    ASSERT_EQ(layers.size(), 2u);
    KespLayer* top = KESP_LAYER(kesp_drawable_get_by_ID(layers[0]));
    KespLayer* bg = KESP_LAYER(kesp_drawable_get_by_ID(layers[1]));
    KespLayer* top_before = KESP_LAYER(kesp_drawable_get_by_ID(top_));
    EXPECT_STREQ(layer_get_name(top), "Top");
    EXPECT_STREQ(layer_get_name(bg), "Background");
    EXPECT_EQ(kesp_drawable_type(KESP_DRAWABLE(top)), 1);
    EXPECT_EQ(kesp_drawable_type(KESP_DRAWABLE(bg)), 0);
    // Compared with the layer that was saved, not with 50, because the editor holds opacity as a
    // whole number up to 255. 50 percent is 127.5, held as 127, and must come back as that same
    // number.
    EXPECT_EQ(top->opacity, top_before->opacity);
    EXPECT_EQ(top->mode, 3);
    EXPECT_EQ(call("kesp_layer_get_visible", PDB_LAYER, layers[0]).first(), 0);
    EXPECT_EQ(call("kesp_layer_get_linked", PDB_LAYER, layers[0]).first(), 1);
    EXPECT_EQ(call("kesp_layer_get_linked", PDB_LAYER, layers[1]).first(), 0);
    EXPECT_EQ(call("kesp_layer_get_preserve_trans", PDB_LAYER, layers[0]).first(), 1);
    const qlthost::Result offsets = call("kesp_drawable_offsets", PDB_DRAWABLE, layers[0]);
    EXPECT_EQ(offsets.ints, (std::vector<int>{5, 7}));
    EXPECT_EQ(call("kesp_image_get_active_layer", PDB_IMAGE, back).first(), layers[1]);
    // Transparent pixels stay transparent, opaque ones opaque.
    const Bytes top_px = qlthost::pixels(layers[0]);
    // Four bytes a pixel with alpha last: index 3 is x = 0 and index 79 is x = 19, both in the
    // first row. Exact values are required here although the alpha went through JPEG.
    EXPECT_EQ(top_px[3], 0);
    EXPECT_EQ(top_px[19 * 4 + 3], 255);

    const int mask = call("kesp_layer_mask", PDB_LAYER, layers[0]).first();
    ASSERT_GE(mask, 0);
    EXPECT_EQ(call("kesp_channel_get_name", PDB_CHANNEL, mask).strings,
              std::vector<std::string>{"Top mask"});
    EXPECT_EQ(call("kesp_channel_get_color", PDB_CHANNEL, mask).colors[0], (std::vector<guchar>{10, 20, 30}));
    EXPECT_EQ(KESP_CHANNEL(kesp_drawable_get_by_ID(mask))->opacity, int(40 * 255 / 100));

    const std::vector<int> channels = qlthost::stack("kesp_image_get_channels", back);
    // The selection is stored beside Spot as c1, but must come back as the selection, not as a
    // second channel.
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(call("kesp_channel_get_name", PDB_CHANNEL, channels[0]).strings, std::vector<std::string>{"Spot"});
    EXPECT_EQ(call("kesp_channel_get_color", PDB_CHANNEL, channels[0]).colors[0],
              (std::vector<guchar>{255, 0, 0}));
    // The integer division cuts 76.5 down to 76, the value the editor holds for 30 percent.
    EXPECT_EQ(KESP_CHANNEL(kesp_drawable_get_by_ID(channels[0]))->opacity, int(30 * 255 / 100));
    EXPECT_EQ(call("kesp_selection_is_empty", PDB_IMAGE, back).first(), 0);
    // The selection as JPEG keeps it: near the saved one everywhere.
    const Bytes sel = qlthost::pixels(call("kesp_image_get_selection", PDB_IMAGE, back).first());
    // Counts the pixels that are more than 64 levels off. JPEG blurs the hard edge of the
    // selection a little, but a shifted or inverted selection would give many.
    int far = 0;
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 40; x++) far += std::abs(sel[size_t(y) * 40 + x] - (x > 10 && y > 5 ? 255 : 0)) > 64;
    EXPECT_EQ(far, 0);

    const qlthost::Result res = call("kesp_image_get_resolution", PDB_IMAGE, back);
    EXPECT_EQ(res.floats, (std::vector<double>{300.0, 300.0}));
    std::vector<std::pair<int, int>> guides;
    // Asking for the guide after 0 gives the first, and the loop ends when no positive ID comes
    // back. The pairs are sorted by position afterwards, so the order in the file does not matter.
    for (int g = call("kesp_image_find_next_guide", PDB_IMAGE, back, PDB_INT32, 0).first(); g > 0;
         g = call("kesp_image_find_next_guide", PDB_IMAGE, back, PDB_INT32, g).first())
      guides.emplace_back(call("kesp_image_get_guide_position", PDB_IMAGE, back, PDB_INT32, g).first(),
                          call("kesp_image_get_guide_orientation", PDB_IMAGE, back, PDB_INT32, g).first());
    std::sort(guides.begin(), guides.end());
    EXPECT_EQ(guides, (std::vector<std::pair<int, int>>{{12, 1}, {33, 2}}));
    call("kesp_image_delete", PDB_IMAGE, back);
  }
  // Neither run left a working directory behind.
  for (const std::string& e : dir_entries(dir_.path())) EXPECT_FALSE(qlthost::is_working_name(e)) << e;
}

TEST_F(QltHost, MembersAreWhatTheJpegPeersReadAndWrite) {
  const int image = rich_image();
  for (int optimize : {0, 1}) {
    SCOPED_TRACE(optimize);
    // A save in debug mode keeps its working directory, and its members.
    setenv("QLT_DEBUG", "yes", 1);
    // Each pass has a name of its own, so kept_dir() can only find the directory of this pass.
    const std::string name = "peer" + std::to_string(optimize) + ".qlt";
    ASSERT_EQ(qlthost::save(image, dir_.file(name), 0.75, 0.0, optimize), PDB_SUCCESS);
    // Unset before the load further down, which is to run as usual and leave no directory of its
    // own.
    unsetenv("QLT_DEBUG");
    const std::string kept = kept_dir(name);
    ASSERT_FALSE(kept.empty());
    struct stat st;
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    // Only the owner may enter the working directory, since it holds the picture's contents while
    // the save runs.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(dir_entries(kept),
              (std::vector<std::string>{"PRP", "c0.jpg", "c1.jpg", "l0.jpg", "l1.jpg", "la0.jpg", "lm0.jpg"}));
    // Tattoos are numbers the editor hands out, so the expected text asks for them instead of
    // fixing them.
    auto tattoo = [](const char* proc, PDBArgType type, int id) {
      return std::to_string(call(proc, type, id).first());
    };
    const int mask = call("kesp_layer_mask", PDB_LAYER, top_).first();
    const int selection = call("kesp_image_get_selection", PDB_IMAGE, image).first();
    // Opacities are written as the held number in percent: 50 is held as 127, and 127 / 255 gives
    // 49.804; 30 is held as 76 and gives 29.804; 40 is exactly 102 and stays 40.0. The layer with
    // alpha has a capital L, the one without a small l. The mask repeats the offsets of its layer.
    EXPECT_EQ(read_file(kept + "/PRP"),
              "KESP_QL_IMAGE ver:\"1.1\" w/h:40,30 res:300.000,300.0 g:33,2 g:12,1\n"
              "L0 op:49.804 md:3 iv ln pt aml eml o:5,7 tto:" + tattoo("kesp_layer_get_tattoo", PDB_LAYER, top_) +
                  " n:\"Top\"\n"
                  "m0 op:40.0 smc c:10,20,30 o:5,7 tto:" + tattoo("kesp_channel_get_tattoo", PDB_CHANNEL, mask) +
                  " n:\"Top mask\"\n"
                  "l1 acl tto:" + tattoo("kesp_layer_get_tattoo", PDB_LAYER, bg_) + " n:\"Background\"\n"
                  "c0 op:29.804 smc c:255,0,0 tto:" + tattoo("kesp_channel_get_tattoo", PDB_CHANNEL, spot_) +
                  " n:\"Spot\"\n"
                  "c1 sel op:49.804 smc tto:" + tattoo("kesp_channel_get_tattoo", PDB_CHANNEL, selection) +
                  " n:\"Selection Mask\"\n");

    // cjpeg of the layer's pixels writes our member, byte for byte.
    plugtest::Picture bg{40, 30, 3, qlthost::pixels(bg_)};
    ASSERT_TRUE(plugtest::write_pnm(dir_.file("bg.ppm"), bg));
    Bytes top = qlthost::pixels(top_);
    plugtest::Picture alpha{20, 10, 1, {}};
    // Every fourth byte from index 3: the 200 alpha values of the 20 x 10 layer as a gray picture
    // of their own.
    for (size_t i = 3; i < top.size(); i += 4) alpha.pixels.push_back(top[i]);
    ASSERT_TRUE(plugtest::write_pnm(dir_.file("alpha.pgm"), alpha));
    struct Peer {
      std::string input, member;
      bool grayscale;
    } peers[] = {{"bg.ppm", "l1.jpg", false}, {"alpha.pgm", "la0.jpg", true}};
    for (const Peer& p : peers) {
      SCOPED_TRACE(p.member);
      // Bytes can only agree if the settings do: 75 is the 0.75 of the save, and the optimize flag
      // has to follow it too, because it changes the Huffman tables in the file.
      std::vector<std::string> args = {"cjpeg", "-quality", "75", "-baseline"};
      if (optimize) args.push_back("-optimize");
      if (p.grayscale) args.push_back("-grayscale");
      const std::string out = dir_.file("cjpeg.jpg");
      args.insert(args.end(), {"-outfile", out, dir_.file(p.input)});
      ASSERT_EQ(plugtest::run_tool(args), 0);
      // Compared inside EXPECT_TRUE, so a failure does not print two binary files.
      EXPECT_TRUE(read_file(out) == read_file(kept + "/" + p.member));
    }

    // djpeg of each member gives what the load put into the editor.
    const int back = qlthost::load(dir_.file(name));
    ASSERT_GE(back, 0);
    const std::vector<int> layers = qlthost::stack("kesp_image_get_layers", back);
    const std::vector<int> channels = qlthost::stack("kesp_image_get_channels", back);
    ASSERT_EQ(layers.size(), 2u);
    ASSERT_EQ(channels.size(), 1u);
    // Exact equality is right here although JPEG loses detail: both sides decode the same member,
    // so the loss is the same.
    EXPECT_TRUE(djpeg(kept + "/l1.jpg").pixels == qlthost::pixels(layers[1]));
    const Bytes loaded_top = qlthost::pixels(layers[0]);
    Bytes colour, loaded_alpha;
    // Splits RGBA into the two pictures the archive stores: each fourth byte goes to the alpha and
    // the other three to the colour.
    for (size_t i = 0; i < loaded_top.size(); i++) (i % 4 == 3 ? loaded_alpha : colour).push_back(loaded_top[i]);
    EXPECT_TRUE(djpeg(kept + "/l0.jpg").pixels == colour);
    EXPECT_TRUE(djpeg(kept + "/la0.jpg").pixels == loaded_alpha);
    EXPECT_TRUE(djpeg(kept + "/lm0.jpg").pixels ==
                qlthost::pixels(call("kesp_layer_mask", PDB_LAYER, layers[0]).first()));
    EXPECT_TRUE(djpeg(kept + "/c0.jpg").pixels == qlthost::pixels(channels[0]));
    EXPECT_TRUE(djpeg(kept + "/c1.jpg").pixels ==
                qlthost::pixels(call("kesp_image_get_selection", PDB_IMAGE, back).first()));
    call("kesp_image_delete", PDB_IMAGE, back);
    // A debug save leaves its directory behind, so the test removes it, members included.
    ASSERT_EQ(kesp_remove_tree(kept.c_str()), 0);
  }
}

// What an archive must bring back of a floating selection: its type,
// place and size, what it floats on, and (through JPEG, so within a few
// levels) its pixels and those of the drawable under it.
struct FloatLook {
  // A type of -1 means that the image has no floating selection, so a load that lost it differs
  // from the original here.
  int type = -1, x = 0, y = 0, w = 0, h = 0;
  std::string on;
  std::string others;  // where the other layers lie
  Bytes pixels, under;
};

// Takes a null image or one without a floating selection and then gives the defaults. It is not a
// pure read: the selection is relaxed before the pixels of either drawable are read, and nothing
// here undoes that.
FloatLook look(KespImage* im) {
  FloatLook f;
  KespLayer* layer = im ? im->floating_sel : nullptr;
  if (!layer) return f;
  KespDrawable* d = KESP_DRAWABLE(layer);
  KespDrawable* under = layer->fs.drawable;
  floating_sel_relax(layer, FALSE);
  f.type = d->type;
  f.x = d->offset_x;
  f.y = d->offset_y;
  f.w = d->width;
  f.h = d->height;
  // The mask is tested before the channel because masks are handled with the channel calls in this
  // file too; the other way round, a mask could be reported as a channel.
  f.on = std::string(KESP_IS_LAYER_MASK(under) ? "mask " : KESP_IS_CHANNEL(under) ? "channel " : "layer ") +
         under->name;
  // The floating layer is in the list of layers itself and is left out, as its place is already in
  // x and y.
  for (GSList* l = im->layers; l; l = l->next)
    if (l->data != layer) {
      KespDrawable* other = KESP_DRAWABLE(l->data);
      f.others += std::string(other->name) + "@" + std::to_string(other->offset_x) + "," +
                  std::to_string(other->offset_y) + " ";
    }
  f.pixels = pixel_access::read_all(d->tiles);
  f.under = pixel_access::read_all(under->tiles);
  return f;
}

// The largest difference of two byte vectors of one size (256 otherwise).
int farthest(const Bytes& a, const Bytes& b) {
  // Two bytes differ by at most 255, so 256 fails every limit a caller may set. Two empty vectors
  // count as equal.
  if (a.size() != b.size()) return 256;
  int far = 0;
  for (size_t i = 0; i < a.size(); i++) far = std::max(far, std::abs(a[i] - b[i]));
  return far;
}

// Each floating selection of the editor's table that qlt can hold (colour
// and gray images) comes back over the same drawable, at its place, and
// anchors as the original does.
TEST_F(QltHost, EveryFloatingSelectionComesBack) {
  const std::string path = dir_.file("float.qlt");
  for (const floating_cases::Case& c : floating_cases::all()) {
    // Indexed images are left out, as they are not among those qlt can hold.
    if (c.base == INDEXED) continue;
    SCOPED_TRACE(floating_cases::name(c));
    KespImage* im = qimage_new(40, 30, c.base);
    const int image = pdb_image_to_id(im);
    KespLayer* floating = floating_cases::build(im, c);
    ASSERT_TRUE(floating);
    // Taken before the save, and in the same way as for the loaded image, so both are compared in
    // the same relaxed state.
    const FloatLook before = look(im);
    // Full quality keeps the JPEG loss small enough for the limit of 6 levels below. The path is
    // the same for every case, so each save also replaces the archive before it.
    ASSERT_EQ(qlthost::save(image, path, 1.0), PDB_SUCCESS);
    const int back = qlthost::load(path);
    ASSERT_GE(back, 0);
    KespImage* back_im = pdb_id_to_image(back);
    const FloatLook after = look(back_im);
    EXPECT_EQ(after.type, before.type);
    EXPECT_EQ(after.on, before.on);
    EXPECT_EQ(after.others, before.others);
    EXPECT_EQ(std::vector<int>({after.x, after.y, after.w, after.h}),
              std::vector<int>({before.x, before.y, before.w, before.h}));
    EXPECT_LE(farthest(after.pixels, before.pixels), 6);
    EXPECT_LE(farthest(after.under, before.under), 6);

    // Cleared here so that the count at the end covers only the messages of the two anchorings,
    // not those of the save and load.
    log_.clear();
    // Both drawables are fetched while their selections still float: anchoring ends the floating
    // layer, and its pointer must not be followed afterwards.
    KespDrawable* under = floating->fs.drawable;
    KespDrawable* back_under = back_im->floating_sel ? back_im->floating_sel->fs.drawable : nullptr;
    ASSERT_TRUE(back_under);
    floating_sel_anchor(floating);
    floating_sel_anchor(back_im->floating_sel);
    // The pixels are read again after anchoring, so this compares the merged results: a selection
    // that looked right but sat wrongly on its drawable would show here.
    EXPECT_LE(farthest(pixel_access::read_all(back_under->tiles), pixel_access::read_all(under->tiles)), 6);
    EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0) << ::testing::PrintToString(log_.texts(G_LOG_LEVEL_MESSAGE));
    call("kesp_image_delete", PDB_IMAGE, back);
    call("kesp_image_delete", PDB_IMAGE, image);
  }
}

}  // namespace
