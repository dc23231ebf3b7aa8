// Thumbnails headless: their size, the bytes written for a fixture image,
// what the reader refuses, and the age test against the image file.
#include <sys/stat.h>
#include <utime.h>

#include "base/settings.h"
#include "files/thumbnail.h"
#include "model/image_projection.h"
#include "pixel/temp_buf.h"
#include "tests/files/tvd_test_util.h"
#include "tests/support/special_files.h"

namespace {

using image_test::ImageTest;

// The box is 80 by 60. An image that fits keeps its size, as 40x30 does. Otherwise the side that
// overshoots more gets the full box length and the other follows in proportion: 81x60 gives 60 *
// 80 / 81 = 59.26, so 59. Very thin images must not lose a side: 1000x10 would give 0.8 and
// 10x1000 gives 0.6, and both come out as 1.
TEST(ThumbnailSize, FitsTheBox) {
  struct Case {
    int w, h, tw, th;
  } cases[] = {
      {40, 30, 40, 30}, {80, 60, 80, 60}, {800, 600, 80, 60}, {100, 1000, 6, 60},
      {1000, 10, 80, 1}, {10, 1000, 1, 60}, {4000, 3000, 80, 60}, {81, 60, 80, 59},
  };
  for (const Case& c : cases) {
    int tw, th;
    thumbnail_size(c.w, c.h, &tw, &th);
    EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(th, c.th) << c.w << "x" << c.h;
  }
}

class ThumbnailTest : public ImageTest {
 protected:
  // The fill must hold as many bytes as one pixel of the layer type, because that many are read
  // from it: 4 for RGBA, 3 for RGB, 1 for gray.
  KespImage* image_with_layer(int w, int h, int base, int layer_type, const guchar* fill) {
    KespImage* im = image(w, h, base);
    KespLayer* layer = layer_new(im, w, h, layer_type, "Background", 255, 0);
    kesp_image_add_layer(im, layer, 0);
    image_test::fill_rect(KESP_DRAWABLE(layer), 0, 0, w, h,
                          image_test::Bytes(fill, fill + KESP_DRAWABLE(layer)->bytes));
    // The pixels were filled after the layer was added, so a preview cached before that must be
    // dropped.
    kesp_image_invalidate_preview(im);
    return im;
  }
  // The content is only filler. The thumbnail's pixels come from the image in memory, while the
  // file supplies the byte count in the info text.
  std::string image_file(const std::string& name, size_t size) {
    std::string path = dir_.file(name);
    EXPECT_TRUE(write_file(path, std::string(size, 'x')));
    return path;
  }
  // The name comes back as an allocated string, so it is copied and released here.
  std::string thumb_of(const std::string& path) {
    char* t = thumbnail_name(path.c_str());
    std::string s(t);
    g_free(t);
    return s;
  }
};

TEST_F(ThumbnailTest, TransparentImageWritesTheCheckerboard) {
  // With alpha 0 the colour 10, 20, 30 must not show up in the thumbnail.
  const guchar clear[4] = {10, 20, 30, 0};
  KespImage* im = image_with_layer(16, 12, RGB, RGBA_GIMAGE, clear);
  std::string file = image_file("clear.tvd", 1234);
  ASSERT_TRUE(thumbnail_write(im, file.c_str(), thumbnail_tempbuf_make(im)));

  std::string bytes = read_file(dir_.file(".xvpics/clear.tvd"));
  const std::string header =
      "P7 332\n#IMGINFO:16x12 RGB (1234 bytes)\n#END_OF_COMMENTS\n16 12 255\n";
  ASSERT_EQ(bytes.size(), header.size() + 16 * 12);
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  // Unsigned, because 0xDB held in a signed char would compare as -37.
  const unsigned char* px = reinterpret_cast<const unsigned char*>(bytes.data()) + header.size();
  // Each pixel is one byte with 3 bits of red, 3 of green and 2 of blue. Gray 64 gives 2, 2, 1,
  // which packs to 0x49, and gray 192 gives 6, 6, 3, which packs to 0xDB. The first column changes
  // every 4 rows: dark in 0 to 3, light in 4 to 7, dark again in 8 to 11.
  for (int row = 0; row < 12; row++)
    EXPECT_EQ(px[row * 16], (row & 4) ? 0xDB : 0x49) << "row " << row;

  // Read back: the same pixels and the info text.
  int w = 0, h = 0;
  char* info = nullptr;
  guchar* back = thumbnail_read(dir_.file(".xvpics/clear.tvd").c_str(), &w, &h, &info);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 12);
  EXPECT_STREQ(info, "16x12 RGB (1234 bytes)");
  EXPECT_EQ(memcmp(back, px, 16 * 12), 0);
  g_free(back);
  g_free(info);

  // The screen copy shows the checkerboard itself.
  guchar* rgb = make_RGBbuf_from_tempbuf(thumbnail_tempbuf_make(im), &w, &h);
  ASSERT_NE(rgb, nullptr);
  // Three bytes per pixel: the top left is dark, while the pixel 4 rows down and the one 4 columns
  // across are both light.
  EXPECT_EQ(rgb[0], 64);
  EXPECT_EQ(rgb[(4 * 16) * 3], 192);
  EXPECT_EQ(rgb[4 * 3], 192);
  g_free(rgb);
}

TEST_F(ThumbnailTest, OpaqueGrayAndOneByteFile) {
  const guchar gray[1] = {255};
  // The width limits here: 200 shrinks to 80, so 100 becomes 40.
  KespImage* im = image_with_layer(200, 100, GRAY, GRAY_GIMAGE, gray);
  std::string file = image_file("one", 1);
  ASSERT_TRUE(thumbnail_write(im, file.c_str(), thumbnail_tempbuf_make(im)));
  int w, h;
  char* info = nullptr;
  guchar* px = thumbnail_read(thumb_of(file).c_str(), &w, &h, &info);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(h, 40);
  EXPECT_STREQ(info, "200x100 Greyscale (1 byte)");
  for (int i = 0; i < w * h; i++) ASSERT_EQ(px[i], 0xFF) << i;
  g_free(px);
  g_free(info);
}

TEST_F(ThumbnailTest, WriteNeedsTheImageFileAndAWritableDirectory) {
  const guchar red[3] = {255, 0, 0};
  KespImage* im = image_with_layer(8, 8, RGB, RGB_GIMAGE, red);
  EXPECT_FALSE(thumbnail_write(im, dir_.file("missing").c_str(), thumbnail_tempbuf_make(im)));
  // Root may write despite the mode bits, so this part would fail for root.
  if (geteuid() != 0) {
    std::string sub = dir_.file("ro");
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    std::string file = sub + "/a.tvd";
    ASSERT_TRUE(write_file(file, "abc"));
    // Without write permission no thumbnail directory can be created beside the image.
    chmod(sub.c_str(), 0555);
    EXPECT_FALSE(thumbnail_write(im, file.c_str(), thumbnail_tempbuf_make(im)));
    // Write permission is needed again before the directory's contents can be deleted.
    chmod(sub.c_str(), 0755);
  }
}

TEST_F(ThumbnailTest, ReaderRefusesBadFiles) {
  // Valid up to the size line, so the cases built on it fail only for what follows.
  const std::string good_head = "P7 332\n#IMGINFO:2x2 RGB (5 bytes)\n#END_OF_COMMENTS\n";
  struct Case {
    const char* what;
    std::string bytes;
    const char* warning;
  } cases[] = {
      {"another magic", "P6\n2 2 255\nxxxx", "doesn't have the 'P7 332' header"},
      {"height 61", good_head + "80 61 255\n" + std::string(80 * 61, 'x'), "size bad"},
      {"width 0", good_head + "0 2 255\n", "size bad"},
      {"depth 15", good_head + "2 2 15\nxxxx", "funky depth"},
      {"no size line", good_head, "size bad"},
      {"size line unparsable", good_head + "two by two\nxxxx", "size bad"},
      {"pixels short", good_head + "2 2 255\nxxx", "size bad"},
  };
  for (const Case& c : cases) {
    log_.clear();
    std::string path = dir_.file("bad");
    ASSERT_TRUE(write_file(path, c.bytes));
    int w = -1, h = -1;
    char* info = nullptr;
    EXPECT_EQ(thumbnail_read(path.c_str(), &w, &h, &info), nullptr) << c.what;
    // Even where the info line was well formed, a refusal hands the caller no text to free.
    EXPECT_EQ(info, nullptr) << c.what;
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, c.warning)) << c.what;
  }
  EXPECT_EQ(thumbnail_read(dir_.file("nothing").c_str(), nullptr, nullptr, nullptr), nullptr);
  // A FIFO, a link to an endless device or a directory as the thumbnail of
  // a file the Open dialog shows: refused at once.
  for (const SpecialFile& s : special_files()) {
    SCOPED_TRACE(s.what);
    const std::string path = dir_.file(std::string("thumbnail ") + s.what);
    ASSERT_TRUE(s.make(path));
    // A child process, so that a reader stuck on one of these files shows up as a failure instead
    // of hanging the whole test.
    const ChildRun run = run_in_child([&] {
      return thumbnail_read(path.c_str(), nullptr, nullptr, nullptr) ? "read" : "refused";
    });
    ASSERT_TRUE(run.ended) << "the reader did not end";
    EXPECT_EQ(run.value, "refused");
  }
}

TEST_F(ThumbnailTest, OutOfDateWhenTheFileIsNewerAndRewrittenBySaving) {
  const guchar blue[3] = {0, 0, 255};
  KespImage* im = image_with_layer(8, 8, RGB, RGB_GIMAGE, blue);
  std::string file = image_file("b.tvd", 10);
  thumbnail_mode = 1;
  thumbnail_write_after_save(im, file.c_str());
  std::string thumb = thumb_of(file);
  ASSERT_TRUE(g_file_test(thumb.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(thumbnail_out_of_date(file.c_str(), thumb.c_str()));

  // A time in January 1970, far older than the image file just written.
  struct utimbuf old_times = {1000000, 1000000};
  ASSERT_EQ(utime(thumb.c_str(), &old_times), 0);
  EXPECT_TRUE(thumbnail_out_of_date(file.c_str(), thumb.c_str()));
  thumbnail_write_after_save(im, file.c_str());
  EXPECT_FALSE(thumbnail_out_of_date(file.c_str(), thumb.c_str()));
  EXPECT_NE(read_file(thumb).find("(10 bytes)"), std::string::npos);

  // Mode 0 writes nothing.
  ASSERT_EQ(unlink(thumb.c_str()), 0);
  // The old thumbnail was removed first, so its presence after this save would mean that mode 0
  // wrote one.
  thumbnail_mode = 0;
  thumbnail_write_after_save(im, file.c_str());
  EXPECT_FALSE(g_file_test(thumb.c_str(), G_FILE_TEST_EXISTS));
  // Nothing of the atomic write is left behind.
  GDir* d = g_dir_open(dir_.file(".xvpics").c_str(), 0, nullptr);
  ASSERT_NE(d, nullptr);
  // The only thumbnail was unlinked above, so any name found here would be a leftover.
  EXPECT_EQ(g_dir_read_name(d), nullptr);
  g_dir_close(d);
}

}  // namespace
