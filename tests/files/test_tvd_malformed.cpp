// Files the loader must refuse (or read around), each with one clear
// message, no crash, no huge allocation and no image left behind; run under
// AddressSanitizer by the sanitizer build.
#include <functional>

#include "files/tvd_format.h"
#include "tests/files/tvd_test_util.h"

namespace {

using namespace tvd_test;
using image_test::ImageTest;

// The callback ignores the image it is handed and only bumps the counter passed as user data, so
// this is a plain head count of live images.
int images_in_set() {
  int n = 0;
  qimage_foreach([](gpointer, gpointer data) { ++*static_cast<int*>(data); }, &n);
  return n;
}

// The start of the record whose name is name: a channel's (width, height,
// name) or, with layer, a layer's (width, height, type, name).
size_t record(const Bytes& b, const char* name, bool layer) {
  // The name is searched in its stored form, with its length word in front, so "Top" can't match
  // the start of "Top mask".
  Builder k;
  k.str(name);
  // 26 skips the fixed header: 14 bytes of magic and version, then width, height and base type at
  // 4 bytes each.
  auto it = std::search(b.begin() + 26, b.end(), k.b.begin(), k.b.end());
  EXPECT_NE(it, b.end()) << name;
  // The match starts at the name's length word, so stepping back over three words (layer) or two
  // (channel or mask) gives the start of the record. Offsets elsewhere in the file point to this
  // place.
  return size_t(it - b.begin()) - (layer ? 12 : 8);
}

// The hierarchy offset of a layer record without parasites, and the first
// level of that hierarchy.
size_t hierarchy_of(const Bytes& b, const char* layer_name) {
  // This needs the tattoo to be the layer's last property: 12 bytes skip its type, length and
  // 4-byte value, 8 more skip the end marker, and the hierarchy offset comes next. "Top" carries a
  // parasite, so the callers only pass "Bottom".
  size_t tattoo = find_prop(b, TVD_PROP_TATTOO, 4, record(b, layer_name, true));
  return get_u32(b, tattoo + 12 + 8);
}
// A hierarchy starts with width, height and bytes per pixel, 12 bytes in all, followed by the
// offset of its first level. In the level, the tile offsets begin after width and height, at +8.
size_t level_of(const Bytes& b, const char* layer_name) {
  return get_u32(b, hierarchy_of(b, layer_name) + 12);
}

// Saves one well-formed image before each test and keeps its bytes. The tests damage a copy, load
// it through loads(), then look at the result, the logged messages and the number of live images.
class TvdMalformed : public ImageTest {
 protected:
  // The table finds its targets by these names, sizes and properties, so a change here can move or
  // remove what a row edits. For example, Bottom's 100 x 70 gives 2 x 2 tiles: 64 x 64, 36 x 64,
  // 64 x 6 and 36 x 6.
  void SetUp() override {
    ImageTest::SetUp();
    kesp_units_reset();
    install_paths_port();
    // A small image with a bit of everything.
    KespImage* im = image(100, 70);
    KespLayer* bottom = layer_new(im, 100, 70, RGB_GIMAGE, "Bottom", 255, 0);
    kesp_image_add_layer(im, bottom, 0);
    image_test::fill_rect(KESP_DRAWABLE(bottom), 0, 0, 100, 70, {1, 2, 3});
    // The second colour starts at x = 60, before the tile border at 64, so tile 0 holds two
    // colours while tile 1 is one colour throughout and packs into a single long run per plane.
    image_test::fill_rect(KESP_DRAWABLE(bottom), 60, 0, 40, 70, {9, 8, 7});
    KespLayer* top = layer_new(im, 30, 20, RGBA_GIMAGE, "Top", 200, 4);
    kesp_image_add_layer(im, top, 0);
    layer_add_mask(top, layer_create_mask(top, WHITE_MASK));
    KespParasite* note = parasite_new("p", 1, 3, "abc");
    kesp_drawable_attach_parasite(KESP_DRAWABLE(top), note);  // attaches a copy
    parasite_free(note);
    const guchar red[3] = {255, 0, 0};
    KespChannel* ch = channel_new(im, 100, 70, "Ch", 100, red);
    kesp_image_add_channel(im, ch, 0);
    // The saved file must already hold a selection, or the row "two selections" would only create
    // the first.
    image_test::fill_rect(KESP_DRAWABLE(im->selection_mask), 10, 10, 20, 20, {255});
    KespLayer* floating = layer_new(im, 8, 8, RGBA_GIMAGE, "Floating", 255, 0);
    image_test::fill_rect(KESP_DRAWABLE(floating), 0, 0, 8, 8, {5, 5, 5, 255});
    floating_sel_attach(floating, KESP_DRAWABLE(bottom));
    ASSERT_TRUE(tvd_save_image(im, dir_.file("good.tvd").c_str()));
    good_ = file_bytes(dir_.file("good.tvd"));
    // Counted while the image built above is still alive, so a refused load must come back to
    // exactly this number.
    images_before_ = images_in_set();
    // Drops whatever building and saving logged, so that the tests count only the loader's
    // messages.
    log_.clear();
  }

  // Loads bytes; returns whether an image came back (and releases it).
  bool loads(const Bytes& b) {
    // Goes to a file of its own, so good.tvd stays as saved.
    EXPECT_TRUE(put_bytes(dir_.file("m.tvd"), b));
    KespImage* im = tvd_load_image(dir_.file("m.tvd").c_str());
    if (!im) {
      EXPECT_EQ(images_in_set(), images_before_) << "a refused file left its image";
      return false;
    }
    // Without this, each accepted file would raise the count and the next refused one would look
    // like a leak.
    qimage_delete(im);
    return true;
  }

  Bytes good_;
  int images_before_ = 0;
};

// The control for the other tests: a refusal proves something about the damage only if the
// undamaged bytes load.
TEST_F(TvdMalformed, TheUntouchedFileLoads) { EXPECT_TRUE(loads(good_)); }

// Tries each proper prefix, from the empty file to the one lacking just its last byte. The asserts
// stop at the first bad length and print it.
TEST_F(TvdMalformed, TruncatedAtEveryByte) {
  for (size_t n = 0; n < good_.size(); n++) {
    log_.clear();
    ASSERT_FALSE(loads(Bytes(good_.begin(), good_.begin() + long(n)))) << n;
    // Shorter than the magic: not recognised as the format, so nothing said.
    ASSERT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), n < size_t(TVD_MAGIC_SIZE) ? 0 : 1) << n;
  }
}

struct Mutation {
  const char* what;
  // Edits the copy in place, and may search it first for the record or property to damage.
  std::function<void(Bytes&)> change;
  bool loads;
  const char* message;  // a fragment of the one message, or "" for none
};

TEST_F(TvdMalformed, Table) {
  // Properties are laid out as type, length, value: find_prop gives the position of the type, +4
  // is the length and +8 the value. In the header the version text starts at 9, the width at 14
  // and the base type at 22. "v9999" needs five bytes and so also covers the terminator of the
  // three-digit form.
  const Mutation table[] = {
      {"bad magic", [](Bytes& b) { b[3] = 'X'; }, false, ""},
      {"version 9999", [](Bytes& b) { memcpy(b.data() + 9, "v9999", 5); }, false,
       "unsupported TVD file version 9999"},
      {"version -01", [](Bytes& b) { memcpy(b.data() + 9, "v-01", 5); }, false,
       "unsupported TVD file version -1"},
      {"huge image width", [](Bytes& b) { set_u32(b, 14, 0xFFFFFFFF); }, false,
       "an image of a wrong size"},
      {"image base type 3", [](Bytes& b) { set_u32(b, 22, 3); }, false, "wrong size or type"},
      {"huge layer height",
       [](Bytes& b) { set_u32(b, record(b, "Bottom", true) + 4, 0x7FFFFFFF); }, false,
       "a layer of a wrong size or type"},
      {"a gray layer in an RGB image",
       [](Bytes& b) { set_u32(b, record(b, "Bottom", true) + 8, GRAY_GIMAGE); }, false,
       "wrong size or type"},
      {"a gray layer with alpha that is not a floating selection",
       [](Bytes& b) { set_u32(b, record(b, "Bottom", true) + 8, GRAYA_GIMAGE); }, false,
       "wrong size or type"},
      {"a layer name longer than the file",
       [](Bytes& b) { set_u32(b, record(b, "Bottom", true) + 12, 0xFFFFFFF0); }, false,
       "a text is longer"},
      {"a layer offset past the end",
       [](Bytes& b) {
         // Type 0 with length 0 is the marker that ends the image's properties; the list of layer
         // offsets starts right after its 8 bytes.
         size_t table = find_prop(b, 0, 0) + 8;
         set_u32(b, table, uint32_t(b.size() + 100));
       },
       false, "past the end"},
      {"a property longer than the file",
       [](Bytes& b) { set_u32(b, find_prop(b, TVD_PROP_MODE, 4) + 4, 0x7FFFFFFF); }, false,
       "longer than the file"},
      {"mode 18", [](Bytes& b) { set_u32(b, find_prop(b, TVD_PROP_MODE, 4) + 8, 18); }, false,
       "unknown layer mode"},
      {"opacity 256", [](Bytes& b) { set_u32(b, find_prop(b, TVD_PROP_OPACITY, 4) + 8, 256); },
       false, "opacity above 255"},
      {"offsets that overflow",
       [](Bytes& b) { set_u32(b, find_prop(b, TVD_PROP_OFFSETS, 8) + 8, 0x7FFFFFF0); }, false,
       "offset out of range"},
      {"compression 2", [](Bytes& b) { b[find_prop(b, TVD_PROP_COMPRESSION, 1) + 8] = 2; }, false,
       "zlib compression unimplemented"},
      {"compression 3", [](Bytes& b) { b[find_prop(b, TVD_PROP_COMPRESSION, 1) + 8] = 3; }, false,
       "fractal compression unimplemented"},
      {"compression 255", [](Bytes& b) { b[find_prop(b, TVD_PROP_COMPRESSION, 1) + 8] = 255; },
       false, "unknown compression type: 255"},
      {"a mask of another size",
       [](Bytes& b) { set_u32(b, record(b, "Top mask", false), 31); }, false,
       "a layer mask differs in size"},
      {"a channel of another size", [](Bytes& b) { set_u32(b, record(b, "Ch", false), 99); },
       false, "a channel differs in size"},
      {"a hierarchy of another depth",
       [](Bytes& b) {
         // The third word is the bytes per pixel. Bottom is RGB and has 3, so 4 contradicts its
         // layer type.
         set_u32(b, hierarchy_of(b, "Bottom") + 8, 4);
       },
       false, "a hierarchy does not match"},
      {"a level whose tile list ends early",
       [](Bytes& b) {
         // +12 is the second tile offset. A 0 ends the list, so the level now offers one tile
         // where four are needed.
         set_u32(b, level_of(b, "Bottom") + 12, 0);
       },
       false, "not enough tiles found in level"},
      {"garbage after the last tile",
       [](Bytes& b) {
         // After the four tile offsets comes the 0 that closes the list; this overwrites that 0.
         set_u32(b, level_of(b, "Bottom") + 8 + 4 * 4, 12345);
       },
       false, "encountered garbage after reading level: 12345"},
      {"a first tile offset of 0 keeps the first pixels",
       [](Bytes& b) {
         // A 0 in the very first place reads as a level with no tiles stored, which is accepted
         // silently, unlike a list that stops after some tiles.
         set_u32(b, level_of(b, "Bottom") + 8, 0);
       },
       true, ""},
      {"a run longer than its plane",
       [](Bytes& b) {
         // Tile 1 is 36 x 64 of one colour: its first plane's long run of
         // 2304 becomes one of 2308.
         size_t tile = get_u32(b, level_of(b, "Bottom") + 12);
         // The run length is stored high byte first in bytes 1 and 2: 9 * 256 + 0 = 2304 = 36 x
         // 64, and a low byte of 4 makes it 2308. The loader reports it but still returns the
         // image.
         b[tile + 2] = 4;
       },
       true, "tvd rle tile loading error: 2308"},
      {"tile data ending inside a packet",
       [](Bytes& b) {
         // The last tile (36 x 6): its first plane's run shrinks to one
         // byte, so the planes never fill before the data ends.
         size_t tile = get_u32(b, level_of(b, "Bottom") + 16);
         b[tile] = 0;
       },
       false, "a tile's data ends early"},
      {"the selection property in a mask is skipped",
       [](Bytes& b) {
         // Only the type word changes. The length stays 4, so the loader can step over the value
         // and stay in line with the properties that follow.
         set_u32(b, find_prop(b, TVD_PROP_SHOW_MASKED, 4, record(b, "Top mask", false)),
                 TVD_PROP_SELECTION);
       },
       true, "unexpected/unknown channel property: 4 (skipping)"},
      {"the active-channel property in a mask is skipped",
       [](Bytes& b) {
         set_u32(b, find_prop(b, TVD_PROP_SHOW_MASKED, 4, record(b, "Top mask", false)),
                 TVD_PROP_ACTIVE_CHANNEL);
       },
       true, "unexpected/unknown channel property: 3 (skipping)"},
      {"two selections",
       [](Bytes& b) {
         // The same edit on an ordinary channel is not skipped: it declares Ch a selection beside
         // the one already saved.
         set_u32(b, find_prop(b, TVD_PROP_SHOW_MASKED, 4, record(b, "Ch", false)),
                 TVD_PROP_SELECTION);
       },
       false, "more than one selection"},
      {"a floating selection over itself",
       [](Bytes& b) {
         // The value of this property is the file offset of the drawable floated on; here it
         // becomes the layer's own record.
         set_u32(b, find_prop(b, TVD_PROP_FLOATING_SELECTION, 4) + 8,
                 uint32_t(record(b, "Floating", true)));
       },
       false, "floats on nothing or on itself"},
      {"a floating selection over its own mask",
       [](Bytes& b) {
         // No longer floating: the property becomes a harmless flag.
         set_u32(b, find_prop(b, TVD_PROP_FLOATING_SELECTION, 4), TVD_PROP_LINKED);
         size_t top = record(b, "Top", true);
         // The search starts at Top's record so that it finds Top's own linked flag and not the
         // one just made from the floating property.
         size_t linked = find_prop(b, TVD_PROP_LINKED, 4, top);
         set_u32(b, linked, TVD_PROP_FLOATING_SELECTION);
         set_u32(b, linked + 8, uint32_t(record(b, "Top mask", false)));
       },
       false, "floats on its own mask"},
      {"a floating selection over an earlier record",
       [](Bytes& b) {
         // Demoting the real floating selection first leaves Top as the only one, so the refusal
         // can't come from there being two.
         set_u32(b, find_prop(b, TVD_PROP_FLOATING_SELECTION, 4), TVD_PROP_LINKED);
         size_t top = record(b, "Top", true);
         size_t linked = find_prop(b, TVD_PROP_LINKED, 4, top);
         set_u32(b, linked, TVD_PROP_FLOATING_SELECTION);
         set_u32(b, linked + 8, uint32_t(record(b, "Floating", true)));
       },
       false, "floats on nothing"},
      {"an RGBA floating selection over a channel, as the editor makes it",
       [](Bytes& b) {
         set_u32(b, find_prop(b, TVD_PROP_FLOATING_SELECTION, 4) + 8,
                 uint32_t(record(b, "Ch", false)));
       },
       true, ""},
      {"two floating selections",
       [](Bytes& b) {
         // Here the real floating selection keeps its property, so Top becomes a second one. Its
         // target, Bottom, is a valid layer, which leaves the number of them as the only thing
         // wrong.
         size_t top = record(b, "Top", true);
         size_t linked = find_prop(b, TVD_PROP_LINKED, 4, top);
         set_u32(b, linked, TVD_PROP_FLOATING_SELECTION);
         set_u32(b, linked + 8, uint32_t(record(b, "Bottom", true)));
       },
       false, "more than one floating selection"},
      {"a parasite larger than its property",
       [](Bytes& b) {
         // The length picks out the parasite "p": name length 4, name with terminator 2, flags 4,
         // data size 4 and data 3, 17 bytes in all.
         size_t p = find_prop(b, TVD_PROP_PARASITES, 4 + 2 + 4 + 4 + 3);
         // Skips the property header, the name and the flags to reach the data size, which now
         // claims 1000 bytes where 3 remain.
         set_u32(b, p + 8 + 4 + 2 + 4, 1000);
       },
       true, "Error detected while loading a layer's parasites"},
  };
  for (const Mutation& m : table) {
    // Each row starts from a fresh copy, so damage never adds up.
    Bytes b = good_;
    m.change(b);
    log_.clear();
    EXPECT_EQ(loads(b), m.loads) << m.what;
    auto texts = log_.texts(G_LOG_LEVEL_MESSAGE);
    if (*m.message) {
      EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, m.message)) << m.what;
      // Only a refusal must give exactly one message; a file that is read around its damage may
      // log more.
      if (!m.loads) EXPECT_EQ(texts.size(), 1u) << m.what;
    } else {
      EXPECT_TRUE(texts.empty()) << m.what << ": " << (texts.empty() ? "" : texts[0]);
    }
  }
}

// A gray floating selection of a colour image lies over a channel or a
// mask: over a layer (which the editor never attaches) the file is refused.
TEST_F(TvdMalformed, AGrayFloatingSelectionOverALayerOfAColourImage) {
  // This image is separate from the one in SetUp, since its floating selection has to be gray with
  // alpha and lie over a channel.
  KespImage* im = image(20, 20);
  kesp_image_add_layer(im, layer_new(im, 20, 20, RGB_GIMAGE, "Bottom", 255, 0), 0);
  KespChannel* ch = channel_new(im, 20, 20, "Ch", 100, nullptr);
  kesp_image_add_channel(im, ch, 0);
  ASSERT_TRUE(floating_sel_attach(layer_new(im, 8, 8, GRAYA_GIMAGE, "Floating", 255, 0),
                                  KESP_DRAWABLE(ch)));
  ASSERT_TRUE(tvd_save_image(im, dir_.file("gray.tvd").c_str()));
  Bytes b = file_bytes(dir_.file("gray.tvd"));
  // The new image is alive too, so the count from SetUp would be one short.
  images_before_ = images_in_set();
  // Loading the file unchanged first shows that the later refusal comes from the new target alone.
  EXPECT_TRUE(loads(b));
  set_u32(b, find_prop(b, TVD_PROP_FLOATING_SELECTION, 4) + 8, uint32_t(record(b, "Bottom", true)));
  log_.clear();
  EXPECT_FALSE(loads(b));
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE).size(), 1u);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "the floating selection does not suit what it floats on"));
}

TEST_F(TvdMalformed, ImagePropertiesBeyondTheirBounds) {
  // Builds a minimal 4 x 4 indexed file around the given properties: the header, the properties,
  // the end marker (two zeros), then an empty layer list and an empty channel list.
  auto file = [](const Builder& props) {
    Builder b;
    b.raw("kesp tvd v001", 14).u32(4).u32(4).u32(INDEXED);
    b.b.insert(b.b.end(), props.b.begin(), props.b.end());
    b.u32(0).u32(0).u32(0).u32(0);
    return b.b;
  };
  Builder cmap;
  // The length agrees with the count, 4 + 3 * 257 = 775 bytes, and the data is really there, so
  // only the number of colours is wrong.
  cmap.u32(TVD_PROP_COLORMAP).u32(4 + 3 * 257).u32(257);
  cmap.b.resize(cmap.b.size() + 3 * 257);
  EXPECT_FALSE(loads(file(cmap)));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "more than 256 colours"));

  log_.clear();
  Builder short_cmap;
  // The reverse case: 200 colours is an allowed count but needs 4 + 600 bytes, and the property
  // holds 7.
  short_cmap.u32(TVD_PROP_COLORMAP).u32(4 + 3).u32(200).u8(1).u8(2).u8(3);
  EXPECT_FALSE(loads(file(short_cmap)));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "shorter than its contents"));

  log_.clear();
  Builder guide;
  // One guide takes 5 bytes, a 4-byte position and a 1-byte orientation; the size is right and
  // only the orientation 3 is not.
  guide.u32(TVD_PROP_GUIDES).u32(5).u32(1).u8(3);
  EXPECT_FALSE(loads(file(guide)));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "unknown orientation"));

  log_.clear();
  Builder paths;
  // The second word is the number of paths. No path data follows in the 8 bytes, so the count has
  // to be refused before anything is sized by it.
  paths.u32(TVD_PROP_PATHS).u32(8).u32(0).u32(0x7FFFFFFF);
  EXPECT_FALSE(loads(file(paths)));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "too many paths"));
}

}  // namespace
