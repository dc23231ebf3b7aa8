// The native format: run-length coding, files written byte for byte as the
// format's tables lay them out, whole images saved and loaded back, and the
// rules of the property readers.
#include <errno.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <random>

#include "files/tvd_format.h"
#include "files/tvd_rle.h"
#include "tests/files/tvd_test_util.h"
#include "tests/support/floating_selections.h"
#include "tests/support/unprivileged.h"

namespace {

using namespace tvd_test;
using image_test::ImageTest;

// ---- Run-length coding ----

Bytes encode_plane(const Bytes& plane) {
  Bytes out(tvd_rle_buffer_size(1));
  int bad = 0;
  size_t n = tvd_write_tile_rle(plane.data(), int(plane.size()), 1, 1, out.data(), &bad);
  EXPECT_EQ(bad, -1);
  out.resize(n);
  return out;
}

TEST(TvdRle, TheFormatsVectors) {
  struct Case {
    const char* what;
    Bytes plane;
    Bytes code;
  } cases[] = {
      {"4096 equal bytes: one long run", Bytes(4096, 9), {127, 16, 0, 9}},
      {"128 equal bytes: the long form", Bytes(128, 5), {127, 0, 128, 5}},
      {"127 equal bytes: the short form", Bytes(127, 5), {126, 5}},
      {"A B B B: literal A B, run of two B", {'A', 'B', 'B', 'B'}, {254, 'A', 'B', 1, 'B'}},
      {"A A A B: run of three A, run of one B", {'A', 'A', 'A', 'B'}, {2, 'A', 0, 'B'}},
      {"one byte", {7}, {0, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_plane(c.plane), c.code) << c.what;
}

TEST(TvdRle, RandomTilesComeBackAndStayWithinTheBuffer) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 300; trial++) {
    const int w = 1 + int(rng() % 64), h = 1 + int(rng() % 64), bpp = 1 + int(rng() % 4);
    const int alphabet = 1 + int(rng() % 4);  // few symbols: runs and literals mixed
    Bytes tile(size_t(w) * h * bpp);
    for (auto& b : tile) b = static_cast<unsigned char>(trial % 3 == 0 ? rng() : rng() % alphabet);
    Bytes code(tvd_rle_buffer_size(bpp));
    int bad = 0;
    size_t n = tvd_write_tile_rle(tile.data(), w, h, bpp, code.data(), &bad);
    ASSERT_EQ(bad, -1);
    ASSERT_LE(n, size_t(w) * h * bpp * 5 / 4 + 3 * bpp);
    Bytes back(tile.size(), 0xEE);
    TvdRleResult r = tvd_read_tile_rle(code.data(), n, back.data(), w, h, bpp);
    ASSERT_TRUE(r.complete);
    ASSERT_EQ(r.overrun_sum, -1);
    ASSERT_EQ(back, tile) << w << "x" << h << "x" << bpp;
  }
}

// The coder as a byte-at-a-time state machine, kept here as the model the
// word-at-a-time coder must match byte for byte: the packet choice is part of
// the files' bytes.
Bytes model_encode(const Bytes& tile, int size, int bpp) {
  Bytes out;
  auto header = [&](int length, bool run) {
    if (length >= 128) {
      out.push_back(run ? 127 : 128);
      out.push_back(uint8_t(length >> 8));
      out.push_back(uint8_t(length));
    } else {
      out.push_back(run ? uint8_t(length - 1) : uint8_t(256 - length));
    }
  };
  for (int plane = 0; plane < bpp; plane++) {
    const uint8_t* data = tile.data() + plane;
    bool run = true;
    int length = 0, last = -1, remaining = size;
    while (remaining > 0) {
      if (run) {
        if (length == 32768 || remaining - length <= 0 || (length > 1 && last != *data)) {
          header(length, true);
          out.push_back(uint8_t(last));
          remaining -= length;
          length = 0;
        } else if (length == 1 && last != *data) {
          run = false;
        }
      } else if (length == 32768 || remaining - length == 0 ||
                 (length > 0 && last == *data &&
                  (remaining - length == 1 || last == data[bpp]))) {
        run = true;
        header(length, false);
        for (const uint8_t* t = data - size_t(length) * bpp; t < data; t += bpp) out.push_back(*t);
        remaining -= length;
        length = 0;
      }
      if (remaining > 0) {
        length++;
        last = *data;
        data += bpp;
      }
    }
  }
  return out;
}

TEST(TvdRle, TheCoderMatchesTheStateMachineByteForByte) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 2000; trial++) {
    const int bpp = 1 + int(rng() % 4);
    // Whole tiles, edge tiles and single planes longer than a tile.
    int w = 64, h = 64;
    if (trial % 4 == 1) w = 1 + int(rng() % 64), h = 1 + int(rng() % 64);
    if (trial % 4 == 2 && bpp == 1) w = 1 + int(rng() % 70000), h = 1;
    const int size = w * h;
    // Runs of random lengths (1 to a few hundred, sometimes past 32768) of a
    // few symbols, so every packet boundary meets every word offset.
    Bytes tile(size_t(size) * bpp);
    const int alphabet = 1 + int(rng() % 5);
    for (size_t k = 0; k < tile.size();) {
      size_t n = rng() % 8 == 0 ? rng() % 300 : rng() % 4 + 1;
      if (rng() % 500 == 0) n = 32760 + rng() % 20;
      const uint8_t v = trial % 7 == 0 ? uint8_t(rng()) : uint8_t(rng() % alphabet);
      for (; n > 0 && k < tile.size(); n--) tile[k++] = v;
    }
    const Bytes want = model_encode(tile, size, bpp);
    Bytes code(std::max(tvd_rle_buffer_size(bpp), want.size() + 8));
    int bad = 0;
    code.resize(tvd_write_tile_rle(tile.data(), w, h, bpp, code.data(), &bad));
    ASSERT_EQ(bad, -1);
    ASSERT_EQ(code, want) << w << "x" << h << "x" << bpp << ", trial " << trial;
    Bytes back(tile.size(), 0xEE);
    ASSERT_TRUE(tvd_read_tile_rle(code.data(), code.size(), back.data(), w, h, bpp).complete);
    ASSERT_EQ(back, tile);
  }
}

TEST(TvdRle, TheDecoderStaysInsideItsTileAndItsInput) {
  // A run of 100 into a plane of 16: clipped, reported with 100.
  Bytes tile(16 + 8, 0xAA);
  Bytes code = {99, 1};
  TvdRleResult r = tvd_read_tile_rle(code.data(), code.size(), tile.data(), 4, 4, 1);
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(r.overrun_sum, 100);
  EXPECT_EQ(Bytes(tile.begin(), tile.begin() + 16), Bytes(16, 1));
  EXPECT_EQ(Bytes(tile.begin() + 16, tile.end()), Bytes(8, 0xAA));
  // Input ending inside a packet: incomplete, nothing read beyond it.
  for (Bytes cut : {Bytes{127, 0}, Bytes{128, 0, 5, 1, 2}, Bytes{250, 1, 2}, Bytes{3}, Bytes{}}) {
    Bytes t(16);
    EXPECT_FALSE(tvd_read_tile_rle(cut.data(), cut.size(), t.data(), 4, 4, 1).complete);
  }
}

// The loader decodes planes, compares them with the previous tile's and
// spreads them straight into tile memory; together the halves must give the
// whole decoder's bytes, into aligned memory (written past the caches) and
// unaligned alike, and fail where it fails.
TEST(TvdRle, TheDecodersTwoHalvesGiveItsBytes) {
  std::mt19937 rng(13);
  for (int trial = 0; trial < 400; trial++) {
    int w = 64, h = 64;
    if (trial % 2) w = 1 + int(rng() % 64), h = 1 + int(rng() % 64);
    const int bpp = 1 + int(rng() % 4), size = w * h;
    Bytes tile(size_t(size) * bpp);
    const int alphabet = 1 + int(rng() % 4);
    for (auto& b : tile) b = uint8_t(trial % 3 ? rng() : rng() % alphabet);
    Bytes code(tvd_rle_buffer_size(bpp));
    code.resize(tvd_write_tile_rle(tile.data(), w, h, bpp, code.data()));
    SCOPED_TRACE(testing::Message() << w << "x" << h << "x" << bpp << ", trial " << trial);

    Bytes planes(tile.size(), 0xEE);
    TvdRleResult r = tvd_rle_decode_planes(code.data(), code.size(), planes.data(), w, h, bpp);
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.overrun_sum, -1);
    for (int k = 0; k < size; k++)
      for (int i = 0; i < bpp; i++)
        ASSERT_EQ(planes[size_t(i) * size + k], tile[size_t(k) * bpp + i]) << k << "." << i;
    // A 16-byte aligned buffer; offsets 0 and 1 to 15 into it.
    std::vector<__int128> room(tile.size() / 16 + 3);
    uint8_t* base = reinterpret_cast<uint8_t*>(room.data());
    const size_t offset = trial % 3 ? 0 : 1 + rng() % 15;
    memset(base, 0xAB, room.size() * 16);
    tvd_rle_merge_planes(planes.data(), w, h, bpp, base + offset);
    ASSERT_EQ(Bytes(base + offset, base + offset + tile.size()), tile) << "offset " << offset;
    for (size_t k = 0; k < room.size() * 16; k++)
      if (k < offset || k >= offset + tile.size()) ASSERT_EQ(base[k], 0xAB) << "outside, " << k;

    const size_t cut = rng() % code.size();
    Bytes whole(tile.size());
    EXPECT_EQ(tvd_rle_decode_planes(code.data(), cut, planes.data(), w, h, bpp).complete,
              tvd_read_tile_rle(code.data(), cut, whole.data(), w, h, bpp).complete);
  }
}

// ---- Files byte for byte ----

class TvdFiles : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    kesp_units_reset();
    install_paths_port();
  }
  KespImage* plain(int w, int h, int type = RGB) {
    KespImage* im = image(w, h, type);
    kesp_image_set_resolution(im, 72, 72);
    kesp_image_set_unit(im, UNIT_INCH);
    return im;
  }
  Bytes save(KespImage* im, const std::string& name = "a.tvd") {
    EXPECT_TRUE(tvd_save_image(im, dir_.file(name).c_str()));
    return file_bytes(dir_.file(name));
  }
  // A save whose tiles are counted exactly before they are written (as
  // saves that may pass 4 GiB are) gives the bytes of the one-pass save.
  void expect_counted_save_gives(KespImage* im, const Bytes& one_pass) {
    tvd_save_use_one_pass(false);
    const Bytes counted = save(im, "counted.tvd");
    tvd_save_use_one_pass(true);
    EXPECT_EQ(counted, one_pass);
  }
  KespImage* load(const std::string& name = "a.tvd") {
    KespImage* im = tvd_load_image(dir_.file(name).c_str());
    if (im) {
      im->ref_count++;
      images_.push_back(im);
    }
    return im;
  }
  // Magic, header and the image properties of an RLE file without colormap,
  // guides, parasites or paths.
  void header(Builder& b, KespImage* im) {
    b.raw("kesp tvd file", 14).u32(im->width).u32(im->height).u32(im->base_type);
    b.u32(17).u32(1).u8(1);
    b.u32(19).u32(8).f32(72).f32(72);
    b.prop(20, im->tattoo_state);
    b.prop(22, UNIT_INCH);
    b.u32(0).u32(0);
  }
  // A hierarchy from here with one level, which follows it: the tile
  // offsets' slots, the list ended.
  std::vector<size_t> one_level(Builder& b, int w, int h, int bpp, int ntiles) {
    b.u32(w).u32(h).u32(bpp);
    size_t level = b.slot();
    b.u32(0);
    b.fill(level, uint32_t(b.pos()));
    b.u32(w).u32(h);
    std::vector<size_t> tiles(ntiles);
    for (size_t& t : tiles) t = b.slot();
    b.u32(0);
    return tiles;
  }
  void channel_props(Builder& b, KespImage* im, KespChannel* c) {
    if (im->active_channel == c) b.u32(3).u32(0);
    if (im->selection_mask == c) b.u32(4).u32(0);
    b.prop(6, c->opacity).prop(8, KESP_DRAWABLE(c)->visible).prop(14, c->show_masked);
    b.u32(16).u32(3).u8(c->col[0]).u8(c->col[1]).u8(c->col[2]);
    b.prop(20, KESP_DRAWABLE(c)->tattoo).u32(0).u32(0);
  }
};

TEST_F(TvdFiles, AnEmptyRgbImage) {
  KespImage* im = plain(10, 20);
  Builder b;
  header(b, im);
  b.u32(0).u32(0);  // no layers, no channels
  EXPECT_EQ(save(im), b.b);
}

TEST_F(TvdFiles, OneLayerOf65x65ShowsItsEdgeTiles) {
  KespImage* im = plain(65, 65);
  KespLayer* layer = layer_new(im, 65, 65, RGB_GIMAGE, "Background", 255, 0);
  kesp_image_add_layer(im, layer, 0);
  image_test::fill_rect(KESP_DRAWABLE(layer), 0, 0, 65, 65, {1, 2, 3});

  Builder b;
  header(b, im);
  size_t layer_slot = b.slot();
  b.u32(0).u32(0);  // end of layers; no channels
  b.fill(layer_slot, uint32_t(b.pos()));
  b.u32(65).u32(65).u32(RGB_GIMAGE).str("Background");
  b.u32(2).u32(0);  // the active layer
  b.prop(6, 255).prop(8, 1).prop(9, 0).prop(10, 0).prop(11, 0).prop(12, 0).prop(13, 0);
  b.u32(15).u32(8).u32(0).u32(0);
  b.prop(7, 0).prop(20, KESP_DRAWABLE(layer)->tattoo).u32(0).u32(0);
  size_t hierarchy_slot = b.slot();
  b.u32(0);  // no mask
  b.fill(hierarchy_slot, uint32_t(b.pos()));
  b.u32(65).u32(65).u32(3);
  size_t level0 = b.slot(), level1 = b.slot();
  b.u32(0);
  b.fill(level0, uint32_t(b.pos()));
  b.u32(65).u32(65);
  size_t tiles[4];
  for (size_t& t : tiles) t = b.slot();
  b.u32(0);
  // 64 x 64, 1 x 64, 64 x 1 and 1 x 1 pixels, each plane one run.
  const int sizes[4] = {4096, 64, 64, 1};
  for (int t = 0; t < 4; t++) {
    b.fill(tiles[t], uint32_t(b.pos()));
    for (int v = 1; v <= 3; v++) {
      if (sizes[t] >= 128)
        b.u8(127).u8(sizes[t] >> 8).u8(sizes[t] & 255).u8(v);
      else
        b.u8(sizes[t] - 1).u8(v);
    }
  }
  b.fill(level1, uint32_t(b.pos()));
  b.u32(32).u32(32).u32(0);
  EXPECT_EQ(save(im), b.b);
}

// Tiles stored plain (compression 0), written by hand: 130 x 70 RGB, whose
// first two tiles and whose two tiles below them hold the same bytes.
TEST_F(TvdFiles, PlainTilesLoadAndEqualNeighboursShareOneTile) {
  KespImage* im = plain(130, 70);
  auto value = [](int x, int y, int c) {
    return uint8_t(x < 128 ? (x % 64) * 3 + y * 5 + c * 11 : 200 + x * y + c);
  };
  Builder b;
  b.raw("kesp tvd file", 14).u32(130).u32(70).u32(RGB);
  b.u32(17).u32(1).u8(0);  // plain tiles
  b.u32(0).u32(0);
  size_t layer_slot = b.slot();
  b.u32(0).u32(0);  // end of layers; no channels
  b.fill(layer_slot, uint32_t(b.pos()));
  b.u32(130).u32(70).u32(RGB_GIMAGE).str("Plain").u32(0).u32(0);
  size_t hierarchy_slot = b.slot();
  b.u32(0);  // no mask
  b.fill(hierarchy_slot, uint32_t(b.pos()));
  const std::vector<size_t> tiles = one_level(b, 130, 70, 3, 6);
  for (int n = 0; n < 6; n++) {
    b.fill(tiles[n], uint32_t(b.pos()));
    const int x0 = 64 * (n % 3), y0 = 64 * (n / 3);
    for (int y = y0; y < std::min(y0 + 64, 70); y++)
      for (int x = x0; x < std::min(x0 + 64, 130); x++)
        for (int c = 0; c < 3; c++) b.u8(value(x, y, c));
  }
  ASSERT_TRUE(put_bytes(dir_.file("plain.tvd"), b.b));

  KespImage* back = load("plain.tvd");
  ASSERT_TRUE(back);
  ASSERT_EQ(g_slist_length(back->layers), 1u);
  TileManager* tm = KESP_DRAWABLE(back->layers->data)->tiles;
  Bytes want;
  for (int y = 0; y < 70; y++)
    for (int x = 0; x < 130; x++)
      for (int c = 0; c < 3; c++) want.push_back(value(x, y, c));
  EXPECT_EQ(image_test::all_pixels(tm), want);
  EXPECT_EQ(tm->tiles[0], tm->tiles[1]);
  EXPECT_EQ(tm->tiles[3], tm->tiles[4]);
  EXPECT_NE(tm->tiles[1], tm->tiles[2]);
  EXPECT_NE(tm->tiles[0], tm->tiles[3]);
}

// A level of 1105 tiles: its offsets are read ahead in blocks of 1024, and a
// stretch of equal tiles runs across that boundary.
TEST_F(TvdFiles, ALevelOfMoreThanAThousandTilesComesBack) {
  KespImage* im = image(4160, 1088, GRAY);
  KespLayer* layer = layer_new(im, 4160, 1088, GRAY_GIMAGE, "Many", 255, 0);
  kesp_image_add_layer(im, layer, 0);
  TileManager* tm = KESP_DRAWABLE(layer)->tiles;
  ASSERT_EQ(tm->ntile_rows * tm->ntile_cols, 1105);
  std::mt19937 rng(17);
  Bytes px(size_t(4160) * 1088);
  for (int y = 0; y < 1088; y++)
    for (int x = 0; x < 4160; x++) {
      const int n = (y / 64) * 65 + x / 64;
      px[size_t(y) * 4160 + x] = n >= 1020 && n < 1030 ? 9 : n % 7 == 0 ? n % 251 : uint8_t(rng());
    }
  pixel_access::write_all(tm, px);
  // Past the writer's first megabyte: its tables are filled in on the file.
  expect_counted_save_gives(im, save(im));
  KespImage* back = load();
  ASSERT_TRUE(back);
  TileManager* got = KESP_DRAWABLE(back->layers->data)->tiles;
  EXPECT_TRUE(image_test::all_pixels(got) == px);
  // A tile is shared with the one before it exactly when their bytes agree:
  // only inside the stretch of 9s (the single-value tiles of n % 7 = 0 have
  // noise beside them).
  for (int n = 1; n < 1105; n++)
    EXPECT_EQ(got->tiles[n] == got->tiles[n - 1], n >= 1021 && n < 1030) << n;
}

TEST_F(TvdFiles, AChannelAndTheSelection) {
  KespImage* im = plain(8, 8);
  const guchar red[3] = {255, 0, 0};
  KespChannel* ch = channel_new(im, 8, 8, "Ch", 128, red);
  kesp_image_add_channel(im, ch, 0);
  image_test::fill_rect(KESP_DRAWABLE(ch), 0, 0, 8, 8, {200});
  image_test::fill_rect(KESP_DRAWABLE(im->selection_mask), 0, 0, 8, 8, {255});

  Builder b;
  header(b, im);
  b.u32(0);  // no layers
  size_t ch_slot = b.slot(), sel_slot = b.slot();
  b.u32(0);
  for (auto [slot, c, value] : {std::tuple{ch_slot, ch, 200}, {sel_slot, im->selection_mask, 255}}) {
    b.fill(slot, uint32_t(b.pos()));
    b.u32(8).u32(8).str(KESP_DRAWABLE(c)->name);
    channel_props(b, im, c);
    size_t h = b.slot();
    b.fill(h, uint32_t(b.pos()));
    b.u32(8).u32(8).u32(1);
    size_t level = b.slot();
    b.u32(0);
    b.fill(level, uint32_t(b.pos()));
    b.u32(8).u32(8);
    size_t tile = b.slot();
    b.u32(0);
    b.fill(tile, uint32_t(b.pos()));
    b.u8(63).u8(value);
  }
  EXPECT_EQ(save(im), b.b);
}

TEST_F(TvdFiles, AnEmptySelectionWritesNoChannel) {
  KespImage* im = plain(8, 8);
  Bytes bytes = save(im);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(get_u32(bytes, bytes.size() - 4), 0u);  // the channel list: just its end
  KespImage* back = load();
  ASSERT_TRUE(back);
  EXPECT_TRUE(qimage_mask_is_empty(back));
}

// ---- A whole layered image ----

enum FloatsOn { ON_LAYER, ON_CHANNEL, ON_MASK };

class TvdRoundTrip : public TvdFiles, public ::testing::WithParamInterface<FloatsOn> {};

// Attaching copies the parasite: the one made here is freed again.
void attach(KespImage* im, const char* name, guint32 flags, const char* data) {
  KespParasite* p = parasite_new(name, flags, guint32(strlen(data)), data);
  kesp_image_attach_parasite(im, p);
  parasite_free(p);
}
void attach(KespDrawable* drawable, const char* name, guint32 flags, const char* data) {
  KespParasite* p = parasite_new(name, flags, guint32(strlen(data)), data);
  kesp_drawable_attach_parasite(drawable, p);
  parasite_free(p);
}

TEST_P(TvdRoundTrip, EverythingComesBackAndSavesAgainByteIdentical) {
  KespImage* im = plain(100, 70);
  kesp_image_set_resolution(im, 150, 300);
  int unit = kesp_unit_new("furlong", 0.00126, 3, "fur", "fur", "furlong", "furlongs");
  kesp_image_set_unit(im, unit);

  KespLayer* bottom = layer_new(im, 100, 70, RGB_GIMAGE, "Bottom", 255, 0);
  kesp_image_add_layer(im, bottom, 0);
  image_test::fill_rect(KESP_DRAWABLE(bottom), 0, 0, 100, 70, {10, 20, 30});
  image_test::fill_rect(KESP_DRAWABLE(bottom), 5, 7, 80, 3, {200, 0, 9});
  KespLayer* top = layer_new(im, 70, 90, RGBA_GIMAGE, "Top", 128, 3);
  kesp_image_add_layer(im, top, 0);
  layer_translate_without_undo(top, -5, 12);
  layer_set_linked(top, TRUE);
  image_test::fill_rect(KESP_DRAWABLE(top), 3, 3, 60, 60, {1, 2, 3, 128});
  KespLayerMask* mask = layer_add_mask(top, layer_create_mask(top, WHITE_MASK));
  image_test::fill_rect(KESP_DRAWABLE(mask), 0, 0, 30, 90, {77});
  top->show_mask = TRUE;
  top->edit_mask = FALSE;

  const guchar colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  KespChannel* channels[3];
  for (int i = 0; i < 3; i++) {
    channels[i] = channel_new(im, 100, 70, ("Channel " + std::to_string(i)).c_str(), 40 * i,
                              colours[i]);
    kesp_image_add_channel(im, channels[i], 0);
    image_test::fill_rect(KESP_DRAWABLE(channels[i]), i * 10, 0, 10, 70, {guchar(50 + i)});
  }
  channels[1]->show_masked = TRUE;
  KESP_DRAWABLE(channels[2])->visible = FALSE;
  kesp_image_set_active_channel(im, channels[1]);
  image_test::fill_rect(KESP_DRAWABLE(im->selection_mask), 20, 10, 30, 40, {255});

  kesp_image_add_hguide(im)->position = 10;
  kesp_image_add_vguide(im)->position = 33;
  kesp_image_add_hguide(im);  // taken out (-1): not part of the image
  attach(im, "image-note", PARASITE_PERSISTENT, "kept");
  attach(im, "image-scratch", 0, "not kept");
  attach(KESP_DRAWABLE(top), "layer-note", 1, "L");
  attach(KESP_DRAWABLE(channels[0]), "ch-note", 1, "C");
  TvdPaths paths;
  paths.last_selected_row = 1;
  paths.paths.push_back({"Outline", true, 1, 2, 1, 1, 17, {{1, 1.5, 2.25}, {2, 10, 20}}});
  paths.paths.push_back({"Empty", true, 0, 0, 0, 1, 18, {}});
  kept_paths()[im] = paths;

  KespDrawable* target = GetParam() == ON_LAYER     ? KESP_DRAWABLE(bottom)
                         : GetParam() == ON_CHANNEL ? KESP_DRAWABLE(channels[2])
                                                    : KESP_DRAWABLE(mask);
  KespLayer* floating = layer_new(im, 20, 10, target->bytes == 1 ? GRAYA_GIMAGE : RGBA_GIMAGE,
                                  "Floating", 255, 0);
  KESP_DRAWABLE(floating)->offset_x = 4;
  KESP_DRAWABLE(floating)->offset_y = 6;
  // A float has the depth of what it floats on, with alpha, as a paste
  // or a floated selection makes it.
  image_test::fill_rect(KESP_DRAWABLE(floating), 0, 0, 20, 10,
                        target->bytes == 1 ? Bytes{9, 255} : Bytes{9, 9, 9, 255});
  floating_sel_attach(floating, target);

  const std::string before = describe(im);
  const std::string target_pixels = pixels_of(target->tiles);
  Bytes first = save(im);
  expect_counted_save_gives(im, first);
  EXPECT_EQ(describe(im), before) << "saving changed the image";
  EXPECT_EQ(pixels_of(target->tiles), target_pixels);

  KespImage* back = load();
  ASSERT_TRUE(back) << log_.texts(G_LOG_LEVEL_MESSAGE).size();
  EXPECT_EQ(describe(back), before);
  EXPECT_EQ(save(back, "b.tvd"), first);
}

INSTANTIATE_TEST_SUITE_P(FloatingSelection, TvdRoundTrip,
                         ::testing::Values(ON_LAYER, ON_CHANNEL, ON_MASK));

// Every floating selection the editor makes comes back over the same
// drawable, with its type, pixels and place, and saves again to the same
// bytes; anchored, the copy gives what the original gives.
TEST_F(TvdFiles, EveryFloatingSelectionComesBack) {
  for (const floating_cases::Case& c : floating_cases::all()) {
    SCOPED_TRACE(floating_cases::name(c));
    log_.clear();
    KespImage* im = plain(40, 30, c.base);
    KespLayer* floating = floating_cases::build(im, c);
    ASSERT_TRUE(floating);
    const std::string before = describe(im);
    const Bytes first = save(im);
    EXPECT_EQ(describe(im), before) << "saving changed the image";
    KespImage* back = load();
    ASSERT_TRUE(back);
    EXPECT_EQ(describe(back), before);
    EXPECT_EQ(save(back, "b.tvd"), first);

    KespDrawable* under = floating->fs.drawable;
    KespDrawable* back_under = back->floating_sel->fs.drawable;
    floating_sel_anchor(floating);
    floating_sel_anchor(back->floating_sel);
    EXPECT_EQ(pixels_of(back_under->tiles), pixels_of(under->tiles));
    EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0)
        << ::testing::PrintToString(log_.texts(G_LOG_LEVEL_MESSAGE));
    release(back);
    release(im);
  }
}

TEST_F(TvdFiles, GrayAndIndexedImagesWithEveryLayerType) {
  for (int base : {GRAY, INDEXED}) {
    KespImage* im = plain(30, 20, base);
    if (base == INDEXED) {
      if (!im->cmap) im->cmap = static_cast<guchar*>(g_malloc0(COLORMAP_SIZE));
      for (int i = 0; i < 256 * 3; i++) im->cmap[i] = guchar(i * 7);
      im->num_cols = 256;
    }
    for (int with_alpha = 0; with_alpha < 2; with_alpha++) {
      KespLayer* l = layer_new(im, 30, 20, base * 2 + with_alpha, "L", 255, 0);
      kesp_image_add_layer(im, l, 0);
      image_test::fill_rect(KESP_DRAWABLE(l), 1, 1, 9, 9,
                            with_alpha ? image_test::Bytes{5, 200} : image_test::Bytes{6});
    }
    const std::string before = describe(im);
    Bytes first = save(im);
    if (base == INDEXED) {
      EXPECT_EQ(std::string(first.begin(), first.begin() + 14), std::string("kesp tvd v001\0", 14));
      size_t cmap = find_prop(first, 1, 772);
      EXPECT_EQ(cmap, 26u);
    }
    KespImage* back = load();
    ASSERT_TRUE(back);
    EXPECT_EQ(describe(back), before);
    EXPECT_EQ(save(back, "b.tvd"), first);
  }
}

// ---- The readers' rules ----

TEST_F(TvdFiles, Versions) {
  KespImage* im = plain(4, 4);
  Bytes b = save(im);
  for (auto [digits, loads] : {std::pair{"000", true}, {"001", true}, {"002", false}}) {
    Bytes v = b;
    memcpy(v.data(), "kesp tvd v", 10);
    memcpy(v.data() + 10, digits, 3);
    ASSERT_TRUE(put_bytes(dir_.file("v.tvd"), v));
    log_.clear();
    EXPECT_EQ(load("v.tvd") != nullptr, loads) << digits;
    EXPECT_EQ(log_.contains(G_LOG_LEVEL_MESSAGE, "unsupported TVD file version 2"), !loads);
  }
  Bytes wrong = b;
  wrong[4] = 'X';
  ASSERT_TRUE(put_bytes(dir_.file("w.tvd"), wrong));
  log_.clear();
  EXPECT_EQ(load("w.tvd"), nullptr);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
}

// The image properties of a 4 x 4 RGB file without layers, for the reader.
Bytes with_image_props(const Builder& props, const char* magic = "kesp tvd file") {
  Builder b;
  b.raw(magic, 14).u32(4).u32(4).u32(0);
  b.b.insert(b.b.end(), props.b.begin(), props.b.end());
  b.u32(0).u32(0).u32(0).u32(0);
  return b.b;
}

// In a version-0 file the colormap's payload is n and then only n bytes,
// whatever length the property declares (4 + 3n as for any colormap, or
// the 4 + n that was stored); the next property follows those bytes.
TEST_F(TvdFiles, AVersion0ColormapIsAGrayRamp) {
  for (uint32_t length : {4u + 3 * 3, 4u + 3}) {
    SCOPED_TRACE(length);
    Builder p;
    p.u32(1).u32(length).u32(3).u8(9).u8(9).u8(9);  // n = 3, then only n bytes
    p.prop(20, 42);                                 // read right after them
    p.prop(22, UNIT_MM);
    ASSERT_TRUE(put_bytes(dir_.file("c.tvd"), with_image_props(p)));
    log_.clear();
    KespImage* im = load("c.tvd");
    ASSERT_TRUE(im);
    EXPECT_EQ(im->num_cols, 3);
    EXPECT_EQ(Bytes(im->cmap, im->cmap + 9), (Bytes{0, 0, 0, 1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(im->tattoo_state, 42);
    EXPECT_EQ(im->unit, UNIT_MM);
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                              "TVD warning: version 0 of TVD file format\ndid not save indexed "
                              "colormaps correctly.\nSubstituting grayscale map."));
    EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 1);
  }
}

TEST_F(TvdFiles, ResolutionUnitGuidesAndUserUnits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (auto [x, y] : {std::pair{0.0f, 100.0f}, {100.0f, 70000.0f}, {nan, 100.0f}}) {
    Builder p;
    p.u32(19).u32(8).f32(x).f32(y);
    ASSERT_TRUE(put_bytes(dir_.file("r.tvd"), with_image_props(p)));
    log_.clear();
    KespImage* im = load("r.tvd");
    ASSERT_TRUE(im);
    EXPECT_EQ(im->xresolution, 72);
    EXPECT_EQ(im->yresolution, 72);
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "resolution out of range"));
  }
  {
    Builder p;
    p.prop(22, uint32_t(kesp_unit_get_number_of_units()));
    ASSERT_TRUE(put_bytes(dir_.file("u.tvd"), with_image_props(p)));
    KespImage* im = load("u.tvd");
    ASSERT_TRUE(im);
    EXPECT_EQ(im->unit, UNIT_INCH);
  }
  {
    // 12 bytes: two guides; the property after them is still found.
    Builder p;
    p.u32(18).u32(12).u32(5).u8(1).u32(6).u8(2).u8(0).u8(0);
    p.prop(20, 9);
    ASSERT_TRUE(put_bytes(dir_.file("g.tvd"), with_image_props(p)));
    KespImage* im = load("g.tvd");
    ASSERT_TRUE(im);
    ASSERT_EQ(g_list_length(im->guides), 2u);
    auto* g0 = static_cast<KespGuide*>(im->guides->data);
    EXPECT_EQ(g0->position, 5);
    EXPECT_EQ(g0->orientation, HORIZONTAL);
    EXPECT_EQ(im->tattoo_state, 9);
  }
  {
    auto user_unit = [](const char* id) {
      Builder p;
      Builder payload;
      payload.f32(2.5f).u32(2).str(id).str("s").str("a").str("one").str("many");
      p.u32(24).u32(uint32_t(payload.b.size()));
      p.b.insert(p.b.end(), payload.b.begin(), payload.b.end());
      return p;
    };
    ASSERT_TRUE(put_bytes(dir_.file("uu.tvd"), with_image_props(user_unit("tvdunit"))));
    KespImage* a = load("uu.tvd");
    KespImage* b = load("uu.tvd");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->unit, b->unit);  // the same identifier and factor: reused
    ASSERT_TRUE(put_bytes(dir_.file("uv.tvd"), with_image_props(user_unit("other"))));
    KespImage* c = load("uv.tvd");
    ASSERT_TRUE(c);
    EXPECT_NE(c->unit, a->unit);
  }
}

TEST_F(TvdFiles, AForeignPropertyIsSkippedByItsLength) {
  KespImage* im = plain(4, 4);
  kesp_image_add_layer(im, layer_new(im, 4, 4, RGB_GIMAGE, "L", 255, 0), 0);
  Bytes b = save(im);
  // Turn the layer's LINKED (4 bytes) into a COLOR of 3 bytes and one more.
  size_t at = find_prop(b, 9, 4);
  ASSERT_NE(at, std::string::npos);
  set_u32(b, at, 16);
  ASSERT_TRUE(put_bytes(dir_.file("p.tvd"), b));
  EXPECT_TRUE(load("p.tvd"));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "unexpected/unknown layer property: 16 (skipping)"));
}

TEST_F(TvdFiles, PathsOfEveryRecordVersion) {
  Builder payload;
  payload.u32(0).u32(3);
  payload.str("v1").u32(0).u8(1).u32(1).u32(1).u32(1).u32(1).u32(3).u32(4);
  payload.str("v2").u32(1).u8(0).u32(0).u32(1).u32(2).u32(1).u32(2).f32(1.5f).f32(2.5f);
  payload.str("v3").u32(0).u8(0).u32(0).u32(0).u32(3).u32(1).u32(55);
  Builder p;
  p.u32(23).u32(uint32_t(payload.b.size()));
  p.b.insert(p.b.end(), payload.b.begin(), payload.b.end());
  ASSERT_TRUE(put_bytes(dir_.file("paths.tvd"), with_image_props(p)));
  KespImage* im = load("paths.tvd");
  ASSERT_TRUE(im);
  const TvdPaths& got = kept_paths()[im];
  ASSERT_EQ(got.paths.size(), 3u);
  EXPECT_EQ(got.paths[0].path_type, 1u);
  EXPECT_EQ(got.paths[0].tattoo, 0u);
  EXPECT_EQ(got.paths[0].points, (std::vector<TvdPathPoint>{{1, 3, 4}}));
  EXPECT_EQ(got.paths[1].points, (std::vector<TvdPathPoint>{{2, 1.5, 2.5}}));
  EXPECT_EQ(got.paths[2].tattoo, 55u);
}

// A file of many layers of one name: each is renamed as it is added (the
// first keeps the name, the k-th becomes "L#k"), without a cost that grows
// with the number of layers already there.
TEST_F(TvdFiles, ManyLayersOfOneNameAreNamedInTurn) {
  constexpr int kLayers = 20000;
  KespImage* im = plain(1, 1);
  kesp_image_disable_undo(im);
  // Made before any is added, so every one is called "L".
  std::vector<KespLayer*> made;
  for (int i = 0; i < kLayers; i++) made.push_back(layer_new(im, 1, 1, RGB_GIMAGE, "L", 255, 0));
  for (KespLayer* l : made) {
    ASSERT_STREQ(kesp_drawable_get_name(KESP_DRAWABLE(l)), "L");
    kesp_image_add_layer(im, l, 0);
  }
  save(im);
  KespImage* back = load();
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(g_slist_length(back->layers), guint(kLayers));
  int k = 1;
  for (GSList* l = back->layers; l; l = l->next, k++) {
    const std::string expected = k == 1 ? "L" : "L#" + std::to_string(k);
    ASSERT_STREQ(kesp_drawable_get_name(KESP_DRAWABLE(l->data)), expected.c_str());
  }
  // A freed number is given again, then counting goes on past the last.
  KespLayer* third = KESP_LAYER(g_slist_nth_data(back->layers, 2));
  kesp_drawable_set_name(KESP_DRAWABLE(third), "other");
  KespLayer* again = layer_new(back, 1, 1, RGB_GIMAGE, "L", 255, 0);
  EXPECT_STREQ(kesp_drawable_get_name(KESP_DRAWABLE(again)), "L#3");
  kesp_image_add_layer(back, again, 0);
  KespLayer* next = layer_new(back, 1, 1, RGB_GIMAGE, "L#7", 255, 0);
  EXPECT_STREQ(kesp_drawable_get_name(KESP_DRAWABLE(next)), "L#20001");
  layer_delete(next);
}

// ---- Saving safely ----

TEST_F(TvdFiles, AFailedSaveKeepsTheOldFileAndTheImageDirty) {
  KespImage* im = plain(300, 300);
  KespLayer* l = layer_new(im, 300, 300, RGBA_GIMAGE, "Noise", 255, 0);
  kesp_image_add_layer(im, l, 0);
  std::mt19937 rng(1);
  for (int y = 0; y < 300; y += 7)
    image_test::fill_rect(KESP_DRAWABLE(l), 0, y, 300, 1,
                          {guchar(rng()), guchar(rng()), guchar(rng()), 255});
  ASSERT_TRUE(write_file(dir_.file("old.tvd"), "the old file"));
  const int dirty = im->dirty;

  // A disk that fills up: writes beyond 4 KiB fail.
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  gboolean saved = tvd_save_image(im, dir_.file("old.tvd").c_str());
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(read_file(dir_.file("old.tvd")), "the old file");
  EXPECT_EQ(im->dirty, dirty);
  GDir* d = g_dir_open(dir_.path().c_str(), 0, nullptr);
  int entries = 0;
  while (g_dir_read_name(d)) entries++;
  g_dir_close(d);
  EXPECT_EQ(entries, 1) << "the temporary file was left behind";

  // A directory that is not there: the reason is shown.
  log_.clear();
  std::string missing = dir_.file("no/such/dir/x.tvd");
  EXPECT_FALSE(tvd_save_image(im, missing.c_str()));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "open failed on " + missing));
}

// A save over what the user may not replace fails with the one message
// "open failed on NAME: REASON" and leaves the target as it was: no regular
// file (or a link to one), a file of mode 0444, another user's file. The
// save runs as a user without privileges.
TEST_F(TvdFiles, ASaveOverWhatTheUserMayNotWriteFailsWithOneMessage) {
  KespImage* im = plain(4, 4);
  kesp_image_add_layer(im, layer_new(im, 4, 4, RGB_GIMAGE, "Background", 255, 0), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  auto path = [&](const char* n) { return dir_.file(n); };
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0666), 0);
  ASSERT_EQ(symlink("fifo", path("to-fifo.tvd").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", path("to-device.tvd").c_str()), 0);
  ASSERT_EQ(mkdir(path("dir.tvd").c_str(), 0777), 0);
  ASSERT_TRUE(write_file(path("readonly.tvd"), "old"));
  ASSERT_EQ(chown(path("readonly.tvd").c_str(), kesp_unprivileged_uid(),
                  kesp_unprivileged_gid()), 0);
  ASSERT_EQ(chmod(path("readonly.tvd").c_str(), 0444), 0);
  ASSERT_EQ(symlink("readonly.tvd", path("to-readonly.tvd").c_str()), 0);
  struct Case {
    const char* name;
    int error;
  };
  std::vector<Case> cases = {{"fifo", EPERM},         {"to-fifo.tvd", EPERM},
                             {"to-device.tvd", EPERM}, {"dir.tvd", EISDIR},
                             {"readonly.tvd", EACCES}, {"to-readonly.tvd", EACCES}};
  if (kesp_running_as_root()) {
    ASSERT_TRUE(write_file(path("foreign.tvd"), "old"));
    cases.push_back({"foreign.tvd", EACCES});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat before, after;
    ASSERT_EQ(stat(path(c.name).c_str(), &before), 0);
    const std::string expected =
        std::string("open failed on ") + path(c.name) + ": " + g_strerror(c.error) + "\n";
    int status = kesp_run_unprivileged([&] {
      LogCapture log;
      if (tvd_save_image(im, path(c.name).c_str())) return 1;
      return log.count(G_LOG_LEVEL_MESSAGE) == 1 &&
                     log.texts(G_LOG_LEVEL_MESSAGE)[0] == expected
                 ? 0
                 : 2;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(stat(path(c.name).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (S_ISREG(before.st_mode)) {
      EXPECT_EQ(read_file(path(c.name)), "old");
    }
  }
  GDir* d = g_dir_open(dir_.path().c_str(), 0, nullptr);
  int entries = 0;
  while (g_dir_read_name(d)) entries++;
  g_dir_close(d);
  EXPECT_EQ(entries, int(cases.size())) << "a temporary file was left behind";
}

}  // namespace
