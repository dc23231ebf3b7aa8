// The thumbnail's size and sampling without a display or an editor: a
// counting row reader stands for the drawable.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "libs/wkit/wkit_thumbnail.h"
#include "tests/libs/hox/exported_symbols.h"

namespace {

TEST(WkitExports, ExactlyTheDocumentedNames) {
  const std::set<std::string> expected = {
      "mw_app_new",          "mw_fscale_entry_new",         "mw_iscale_entry_new",
      "mw_ientry_new",       "mw_fentry_new",               "mw_radio_group_new",
      "mw_radio_new",        "mw_radio_result",             "mw_value_radio_group_new",
      "mw_toggle_button_new", "mw_color_select_button_create", "mw_preview_new",
      "mw_preview_build_virgin", "mw_preview_build"};
  EXPECT_EQ(exported_symbols(WKIT116_PATH), expected);
}

TEST(WkitThumbnail, SizeAndScale) {
  struct Case {
    int w, h, tw, th;
    double scale;
  } cases[] = {{250, 100, 100, 40, 2.5}, {50, 20, 100, 40, 0.5},   {100, 250, 40, 100, 2.5},
               {4000, 3000, 100, 75, 40}, {300, 300, 100, 100, 3}, {0, 10, 0, 0, 0}};
  for (auto& k : cases) {
    MwThumbnailSize s = mw_thumbnail_size(k.w, k.h);
    EXPECT_EQ(s.width, k.tw) << k.w << "x" << k.h;
    EXPECT_EQ(s.height, k.th) << k.w << "x" << k.h;
    EXPECT_DOUBLE_EQ(s.scale, k.scale);
  }
}

// A drawable of width x height x bpp whose byte at (x, y, c) is a function
// of all three, recording the rows read.
struct FakeDrawable {
  int width, height, bpp;
  std::vector<int> rows_read;
  static guchar byte(int x, int y, int c) { return guchar(x * 3 + y * 7 + c * 50); }
  static void read(void* data, int y, guchar* row) {
    auto* d = static_cast<FakeDrawable*>(data);
    d->rows_read.push_back(y);
    for (int x = 0; x < d->width; x++)
      for (int c = 0; c < d->bpp; c++) row[x * d->bpp + c] = byte(x, y, c);
  }
};

TEST(WkitThumbnail, A4000x3000DrawableReadsOnlyItsSampledRows) {
  FakeDrawable d{4000, 3000, 3, {}};
  MwThumbnailSize s = mw_thumbnail_size(d.width, d.height);
  std::vector<guchar> bits(size_t(s.width) * s.height * 3);
  ASSERT_TRUE(mw_thumbnail_sample(d.width, d.bpp, s, FakeDrawable::read, &d, bits.data()));
  ASSERT_EQ(d.rows_read.size(), 75u);
  for (int y = 0; y < 75; y++) EXPECT_EQ(d.rows_read[y], y * 40);
  EXPECT_EQ(bits[(size_t(10) * s.width + 20) * 3 + 1], FakeDrawable::byte(800, 400, 1));
}

TEST(WkitThumbnail, ChannelsByBytesPerPixel) {
  // bpp 1: grey; 2: grey, alpha, grey; 3 and 4: red, green, blue.
  for (int bpp = 1; bpp <= 4; bpp++) {
    FakeDrawable d{250, 100, bpp, {}};
    MwThumbnailSize s = mw_thumbnail_size(d.width, d.height);
    std::vector<guchar> bits(size_t(s.width) * s.height * 3);
    ASSERT_TRUE(mw_thumbnail_sample(d.width, d.bpp, s, FakeDrawable::read, &d, bits.data()));
    const int x = 7, y = 13, sx = int(x * 2.5), sy = int(y * 2.5);
    for (int c = 0; c < 3; c++)
      EXPECT_EQ(bits[(size_t(y) * s.width + x) * 3 + c], FakeDrawable::byte(sx, sy, c % bpp))
          << "bpp " << bpp << " channel " << c;
  }
  // Enlarged: a 50 x 20 source gives 100 x 40, each source pixel twice.
  FakeDrawable small{50, 20, 3, {}};
  MwThumbnailSize s = mw_thumbnail_size(50, 20);
  std::vector<guchar> bits(size_t(s.width) * s.height * 3);
  ASSERT_TRUE(mw_thumbnail_sample(50, 3, s, FakeDrawable::read, &small, bits.data()));
  EXPECT_EQ(small.rows_read.size(), 40u);
  EXPECT_EQ(bits[(size_t(39) * 100 + 99) * 3], FakeDrawable::byte(49, 19, 0));
}

}  // namespace
