// Temporary buffers and their swap files, the preview cache, lookup tables.
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <random>
#include <vector>

#include "base/settings.h"
#include "pixel/kesp_lut.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/preview_cache.h"
#include "pixel/temp_buf.h"
#include "tests/support/kesp_test.h"

namespace {

using CompositeBuffersTest = KespTest;

// stat follows links, so a link whose target is gone counts as absent.
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Builds the name that belongs to the number base + counter_offset in the current temp_path, for
// this process only.
std::string swap_name(int counter_offset, int base) {
  return std::string(temp_path) + "/kesp" + std::to_string(getpid()) + "." +
         std::to_string(base + counter_offset);
}

TEST_F(CompositeBuffersTest, NewFillsWithTheColour) {
  // Colours of equal bytes stand beside mixed ones for the sizes above one, so a fill that repeats
  // a single byte is caught on the mixed ones.
  struct Case {
    int bytes;
    std::vector<guchar> colour;
  } cases[] = {{1, {4}}, {2, {5, 5}}, {2, {5, 6}}, {3, {9, 9, 9}}, {3, {1, 2, 3}},
               {4, {7, 7, 7, 7}}, {4, {1, 2, 3, 4}}};
  for (const auto& c : cases) {
    TempBuf* buf = temp_buf_new(3, 2, c.bytes, 5, 6, c.colour.data());
    EXPECT_EQ(buf->x, 5);
    EXPECT_EQ(buf->y, 6);
    for (int i = 0; i < 3 * 2 * c.bytes; i++)
      ASSERT_EQ(temp_buf_data(buf)[i], c.colour[i % c.bytes]) << c.bytes;
    temp_buf_free(buf);
  }
  MaskBuf* mask = mask_buf_new(4, 4);
  for (int i = 0; i < 16; i++) EXPECT_EQ(mask_buf_data(mask)[i], 0);
  mask_buf_free(mask);
  const guchar c[2] = {1, 2};
  temp_buf_free(temp_buf_new(4, 0, 2, 0, 0, c));  // zero height: nothing filled
}

TEST_F(CompositeBuffersTest, SwapRoundTripUsesConsecutiveFilesAndDeletesThem) {
  stingy_memory_use = TRUE;
  const guchar colour[3] = {1, 2, 3};
  TempBuf* a = temp_buf_new(50, 40, 3, 0, 0, colour);
  TempBuf* b = temp_buf_new(10, 10, 3, 0, 0, colour);
  // The colour would put 2 here. The odd byte shows that the pixels really come back from the file
  // and are not filled in again.
  a->data[7] = 99;
  const std::vector<guchar> pixels(a->data, a->data + 50 * 40 * 3);
  temp_buf_swap(a);
  ASSERT_TRUE(a->swapped);
  EXPECT_EQ(a->data, nullptr);
  ASSERT_NE(a->filename, nullptr);
  // The name is copied, because it is still needed after the buffer has been read back in.
  const std::string file_a = a->filename;
  EXPECT_TRUE(exists(file_a));
  struct stat st;
  stat(file_a.c_str(), &st);
  // 50 × 40 × 3 = 6000 bytes: the file holds the pixels and nothing else.
  EXPECT_EQ(st.st_size, 50 * 40 * 3);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  temp_buf_swap(a);  // already swapped: nothing
  temp_buf_swap(b);
  ASSERT_NE(b->filename, nullptr);
  const std::string prefix = std::string(temp_path) + "/kesp" + std::to_string(getpid()) + ".";
  ASSERT_EQ(file_a.rfind(prefix, 0), 0u);
  // The test cannot know where the counter stands, so it reads the number out of the first name.
  // Since the second swap of a came in between, n + 1 for b also shows that a repeated swap uses
  // up no number.
  const int n = std::stoi(file_a.substr(prefix.size()));
  EXPECT_EQ(std::string(b->filename), swap_name(1, n));

  // Asking for the data is what brings a swapped buffer back: it reads the file, deletes it and
  // clears the swapped state.
  guchar* back = temp_buf_data(a);
  EXPECT_EQ(std::vector<guchar>(back, back + pixels.size()), pixels);
  EXPECT_FALSE(a->swapped);
  EXPECT_FALSE(exists(file_a));
  const std::string file_b = b->filename;
  temp_buf_free(b);  // freeing a swapped buffer deletes its file
  EXPECT_FALSE(exists(file_b));
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
  temp_buf_free(a);
}

TEST_F(CompositeBuffersTest, SwapFailuresKeepTheBufferInMemory) {
  const guchar colour[1] = {42};
  TempBuf* buf = temp_buf_new(8, 8, 1, 0, 0, colour);
  // temp_path is released with g_free, so its replacement has to come from g_strdup.
  g_free(temp_path);
  temp_path = g_strdup(dir_.file("missing").c_str());
  temp_buf_swap(buf);
  EXPECT_FALSE(buf->swapped);
  EXPECT_EQ(buf->filename, nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Cannot write \""));
  EXPECT_EQ(temp_buf_data(buf)[63], 42);

  // A directory of the swap file's name is never overwritten.
  g_free(temp_path);
  temp_path = g_strdup(dir_.path().c_str());
  log_.clear();
  // The probe shows where the counter stands after the failed swap, whether or not that one used a
  // number. The directory is then made at n + 1, the name the next swap will try.
  TempBuf* probe = temp_buf_new(1, 1, 1, 0, 0, colour);
  temp_buf_swap(probe);
  ASSERT_NE(probe->filename, nullptr);
  const std::string used = probe->filename;
  const std::string prefix = dir_.path() + "/kesp" + std::to_string(getpid()) + ".";
  const int n = std::stoi(used.substr(prefix.size()));
  ASSERT_EQ(mkdir((prefix + std::to_string(n + 1)).c_str(), 0700), 0);
  temp_buf_swap(buf);
  EXPECT_FALSE(buf->swapped);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "is a directory (cannot overwrite)"));
  EXPECT_EQ(temp_buf_data(buf)[0], 42);
  rmdir((prefix + std::to_string(n + 1)).c_str());

  // The file vanished while swapped: the pixels are lost, the buffer works.
  unlink(used.c_str());
  // Cleared so that the message below can only come from the read of the vanished file.
  log_.clear();
  // Only a usable pointer is promised here; what the pixels hold is left unchecked.
  EXPECT_NE(temp_buf_data(probe), nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "information swapped to disk was lost!"));
  temp_buf_free(probe);
  temp_buf_free(buf);
}

TEST_F(CompositeBuffersTest, ALinkAtTheNextNameAndAFailedWriteKeepTheBufferInMemory) {
  const guchar colour[1] = {42};
  TempBuf* buf = temp_buf_new(100, 100, 1, 0, 0, colour);
  // The names are predictable: the next one is the probe's number plus one.
  TempBuf* probe = temp_buf_new(1, 1, 1, 0, 0, colour);
  temp_buf_swap(probe);
  ASSERT_NE(probe->filename, nullptr);
  const std::string prefix = std::string(temp_path) + "/kesp" + std::to_string(getpid()) + ".";
  const int n = std::stoi(std::string(probe->filename).substr(prefix.size()));
  const std::string victim = dir_.file("victim");
  ASSERT_TRUE(write_file(victim, "precious"));
  // The link waits at the name the next swap will use. A swap that followed it would overwrite the
  // victim file, whose text is compared afterwards.
  ASSERT_EQ(symlink(victim.c_str(), (prefix + std::to_string(n + 1)).c_str()), 0);
  temp_buf_swap(buf);
  EXPECT_FALSE(buf->swapped);
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Cannot write \""));
  EXPECT_EQ(temp_buf_data(buf)[9999], 42);

  // A file-size limit far below the buffer fails the write, as a full disk
  // would, for the superuser too: a large buffer in the write itself, a small
  // one only when the close flushes it.
  TempBuf* small_buf = temp_buf_new(30, 30, 1, 0, 0, colour);
  // The swap refused at the link is taken to have used n + 1, and each failed swap in the loop to
  // use one more, so the two buffers try n + 2 and n + 3.
  int number = n + 2;
  for (TempBuf* b : {buf, small_buf}) {
    SCOPED_TRACE(b->width);
    log_.clear();
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 100;
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the swap can handle.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    temp_buf_swap(b);
    // Limit and handler go back before the checks, as a failed ASSERT would leave the test with
    // both still changed.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(b->swapped);
    EXPECT_EQ(b->filename, nullptr);
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Cannot write \""));
    EXPECT_FALSE(exists(prefix + std::to_string(number++)));  // the partial file is removed
    ASSERT_NE(b->data, nullptr);
    const size_t last = size_t(b->width) * b->height - 1;
    EXPECT_EQ(temp_buf_data(b)[last], 42);
  }
  temp_buf_free(small_buf);
  temp_buf_free(probe);
  temp_buf_free(buf);
}

TEST_F(CompositeBuffersTest, ResizeKeepsLeadingBytesAndSwapState) {
  const guchar colour[2] = {3, 4};
  TempBuf* buf = temp_buf_new(4, 4, 2, 0, 0, colour);
  temp_buf_swap(buf);
  // 4 × 4 pixels of 2 bytes and 2 × 4 pixels of 4 bytes both take 32 bytes, so the new shape is
  // set while the data stays on disk.
  buf = temp_buf_resize(buf, 4, 1, 2, 2, 4);  // same data size
  EXPECT_TRUE(buf->swapped);
  EXPECT_EQ(buf->width, 2);
  EXPECT_EQ(buf->bytes, 4);
  // 8 × 8 × 2 = 128 bytes is a new size, so the data must be in memory. The first 32 bytes are
  // kept: byte 0 is still 3, and byte 31, at an odd place, still 4.
  buf = temp_buf_resize(buf, 2, 0, 0, 8, 8);  // another size
  EXPECT_FALSE(buf->swapped);
  EXPECT_EQ(buf->data[0], 3);
  EXPECT_EQ(buf->data[31], 4);
  temp_buf_free(buf);
  // With no buffer given, resize makes a new one.
  TempBuf* fresh = temp_buf_resize(nullptr, 1, 0, 0, 3, 3);
  EXPECT_EQ(fresh->width, 3);
  temp_buf_free(fresh);
}

// Each pixel holds its own column and row, so a scaled copy shows which source pixel it took. The
// values are unique up to 256 in each direction.
TempBuf* numbered(int w, int h) {
  TempBuf* buf = temp_buf_new(w, h, 2, 0, 0, nullptr);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      buf->data[(y * w + x) * 2] = guchar(x);
      buf->data[(y * w + x) * 2 + 1] = guchar(y);
    }
  return buf;
}

TEST_F(CompositeBuffersTest, PreviewCacheServesExactScaledOrNothing) {
  GSList* cache = nullptr;
  TempBuf* big = numbered(64, 64);
  TempBuf* small = numbered(32, 32);
  // The smaller one goes in first, so the order checked further down is the cache's own and not
  // that of the calls. The test never frees a preview it has added; that is left to the cache.
  kesp_preview_cache_add(&cache, small);
  kesp_preview_cache_add(&cache, big);
  EXPECT_EQ(kesp_preview_cache_get(&cache, 32, 32), small);
  // No entry is as large as 100 × 100, and a smaller one is not enlarged.
  EXPECT_EQ(kesp_preview_cache_get(&cache, 100, 100), nullptr);

  // 64 / 16 = 4, so column x must show source column 4x, up to 60 for x = 15. Taken from the 32 ×
  // 32 preview it would show 2x.
  TempBuf* scaled = kesp_preview_cache_get(&cache, 16, 16);
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(g_slist_length(cache), 3u);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      ASSERT_EQ(scaled->data[(y * 16 + x) * 2], 4 * x);  // from the 64 × 64 one
      ASSERT_EQ(scaled->data[(y * 16 + x) * 2 + 1], 4 * y);
    }
  // The scaled preview was stored as the third entry, so the same request now returns that very
  // buffer.
  EXPECT_EQ(kesp_preview_cache_get(&cache, 16, 16), scaled);
  // Larger first.
  EXPECT_EQ(static_cast<PreviewCacheEntry*>(cache->data)->preview, big);
  kesp_preview_cache_invalidate(&cache);
  EXPECT_EQ(cache, nullptr);
  EXPECT_EQ(kesp_preview_cache_get(&cache, 16, 16), nullptr);
}

TEST_F(CompositeBuffersTest, PreviewCacheDropsTheSmallestBeyondSix) {
  GSList* cache = nullptr;
  // The sizes 10 to 15 just fill the cache. The seventh entry, of size 40, pushes out the one of
  // size 10 and the length stays at six.
  for (int i = 0; i < 6; i++) kesp_preview_cache_add(&cache, numbered(10 + i, 10 + i));
  EXPECT_EQ(g_slist_length(cache), 6u);
  kesp_preview_cache_add(&cache, numbered(40, 40));
  EXPECT_EQ(g_slist_length(cache), 6u);
  for (GSList* l = cache; l; l = l->next)
    EXPECT_NE(static_cast<PreviewCacheEntry*>(l->data)->width, 10);  // the smallest went
  kesp_preview_cache_invalidate(&cache);
}

// A table function gets the caller's data, the number of channels, the channel and a value from 0
// to 1, and returns the new value on the same scale.
float identity(void*, int, int, float v) { return v; }
float constant(void* data, int, int, float) { return *static_cast<float*>(data); }
float half(void*, int, int, float v) { return v * 0.5f; }
float per_channel(void*, int, int c, float v) { return c == 0 ? v : c == 1 ? 1.0f - v : 0.0f; }

TEST(KespLut, TableFilling) {
  KespLut* lut = kesp_lut_new();
  kesp_lut_setup(lut, identity, nullptr, 1);
  for (int v = 0; v < 256; v++) ASSERT_EQ(lut->luts[0][v], v);
  // Both lie outside the range 0 to 1, so the tables must stop at 255 and 0 and not wrap round.
  float two = 2.0f, minus = -0.1f;
  kesp_lut_setup(lut, constant, &two, 2);  // replaces the old tables
  EXPECT_EQ(lut->nchannels, 2);
  EXPECT_EQ(lut->luts[1][0], 255);
  kesp_lut_setup_alt(lut, constant, &minus, 1);
  EXPECT_EQ(lut->luts[0][255], 0);
  kesp_lut_setup(lut, half, nullptr, 1);
  // 255 / 2 = 127.5 becomes 128, and for input 1 the result 0.5 becomes 1: halves are rounded up.
  EXPECT_EQ(lut->luts[0][255], 128);
  EXPECT_EQ(lut->luts[0][1], 1);
  kesp_lut_free(lut);
}

TEST(KespLut, ProcessFormsAgreeOnContiguousAndStridedPortions) {
  KespLut* lut = kesp_lut_new();
  kesp_lut_setup(lut, per_channel, nullptr, 3);
  // A row is 7 pixels apart from the next but only 5 are processed, which leaves 2 pixels of
  // padding that must not change.
  const int w = 5, h = 3, stride = 7 * 3;
  std::vector<guchar> src(h * stride), out1(h * stride, 0), out2(h * stride, 0);
  for (size_t i = 0; i < src.size(); i++) src[i] = guchar(i * 11);
  auto region = [&](std::vector<guchar>& v, int rs) {
    // The region points straight into the vector, with no tile manager behind it, so the vector
    // must outlive it. Only the fields given here are set.
    PixelRegion pr;
    pr.data = v.data();
    pr.bytes = 3;
    pr.rowstride = rs;
    pr.w = w;
    pr.h = h;
    return pr;
  };
  PixelRegion s = region(src, stride), d = region(out1, stride);
  // The number before the regions says how many follow: two for source and destination, one for
  // the form that works in place.
  pixel_regions_process_parallel(kesp_lut_process, lut, 2, &s, &d);
  std::vector<guchar> inplace = src;
  PixelRegion r = region(inplace, stride);
  pixel_regions_process_parallel(kesp_lut_process_inline, lut, 1, &r);
  s = region(src, stride);
  d = region(out2, stride);
  kesp_lut_image_map_process(&s, &d, lut);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < 7; x++)
      for (int c = 0; c < 3; c++) {
        const int i = y * stride + x * 3 + c;
        // Channel 0 passes unchanged, channel 1 is inverted and channel 2 becomes 0. In the
        // padding the two outputs keep their initial 0, while the copy changed in place keeps its
        // source bytes.
        const int want = x < w ? (c == 0 ? src[i] : c == 1 ? 255 - src[i] : 0) : 0;
        ASSERT_EQ(out1[i], want);
        ASSERT_EQ(out2[i], want);
        ASSERT_EQ(inplace[i], x < w ? want : src[i]);
      }
  // Contiguous rows run as one.
  std::vector<guchar> flat(w * h * 3, 200), flat_out(w * h * 3);
  s = region(flat, w * 3);
  d = region(flat_out, w * 3);
  kesp_lut_process(lut, &s, &d);
  EXPECT_EQ(flat_out.back(), 0);
  // The last byte but one belongs to channel 1, so 200 becomes 255 - 200 = 55.
  EXPECT_EQ(flat_out[w * h * 3 - 2], 55);
  kesp_lut_free(lut);
}

float four(void*, int, int c, float v) { return c == 3 ? v : c == 0 ? 1.0f - v : v * 0.5f; }
float four_all(void*, int, int c, float v) { return c == 3 ? 1.0f - v : v * v; }

TEST(KespLut, FourChannelRowsOfAnyLength) {
  // The first function leaves channel 3 as it is, the second inverts it, so both kinds of table
  // are run.
  for (KespLutFunc func : {four, four_all}) {
  KespLut* lut = kesp_lut_new();
  kesp_lut_setup(lut, func, nullptr, 4);
  for (int w : {1, 2, 5, 64}) {
    std::vector<guchar> src(w * 4), dest(w * 4, 0);
    for (size_t i = 0; i < src.size(); i++) src[i] = guchar(i * 37 + 5);
    PixelRegion s, d;
    s.data = src.data(), s.bytes = 4, s.rowstride = w * 4, s.w = w, s.h = 1;
    d.data = dest.data(), d.bytes = 4, d.rowstride = w * 4, d.w = w, d.h = 1;
    kesp_lut_process(lut, &s, &d);
    for (size_t i = 0; i < src.size(); i++)
      ASSERT_EQ(dest[i], lut->luts[i % 4][src[i]]) << w << " " << i;
  }
  // The inverted channel gives 255 - 77 = 178. This makes sure that the two functions really led
  // to different tables.
  EXPECT_EQ(lut->luts[3][77], func == four ? 77 : 178);
  kesp_lut_free(lut);
  }
}

// The vector form against the plain loop over random tables (alpha's the
// identity or not) and random rows of every tail length, with guard bytes
// after the row that neither may touch.
TEST(KespLut, FourChannelVectorFormGivesThePlainLoopsBytes) {
  std::mt19937 rng(48);
  KespLut* lut = kesp_lut_new();
  // This call only creates the four tables; their contents are overwritten in each round.
  kesp_lut_setup(lut, four, nullptr, 4);
  for (int round = 0; round < 40; round++) {
    for (int c = 0; c < 4; c++)
      for (int v = 0; v < 256; v++)
        lut->luts[c][v] = (c == 3 && round % 2) ? guchar(v) : guchar(rng());
    // The first 20 rounds take the widths 1 to 20 in turn, the rest a random width from 1 to 300.
    // The seed is fixed, so a failing round comes back on the next run.
    const int w = round < 20 ? round + 1 : int(rng() % 300) + 1;
    std::vector<guchar> src(w * 4);
    for (auto& b : src) b = guchar(rng());
    std::vector<guchar> out[2];
    for (int vector = 0; vector < 2; vector++) {
      kesp_lut_use_vector(vector == 1);
      out[vector].assign(w * 4 + 64, 0xA5);
      PixelRegion s, d;
      s.data = src.data(), s.bytes = 4, s.rowstride = w * 4, s.w = w, s.h = 1;
      d.data = out[vector].data(), d.bytes = 4, d.rowstride = w * 4, d.w = w, d.h = 1;
      kesp_lut_process(lut, &s, &d);
    }
    // The switch is not tied to a table and holds for later calls too, so it is left on for the
    // run in place and for the tests that follow.
    kesp_lut_use_vector(true);
    ASSERT_TRUE(out[0] == out[1]) << round << " " << w;
    // Two forms that agree could still both be wrong, so the bytes are also compared with the
    // tables themselves.
    for (size_t i = 0; i < src.size(); i++) ASSERT_EQ(out[1][i], lut->luts[i % 4][src[i]]);
    for (size_t i = src.size(); i < out[1].size(); i++) ASSERT_EQ(out[1][i], 0xA5);
    // In place, as the colour tools' previews run it.
    std::vector<guchar> inplace = src;
    PixelRegion r;
    r.data = inplace.data(), r.bytes = 4, r.rowstride = w * 4, r.w = w, r.h = 1;
    kesp_lut_process_inline(lut, &r);
    ASSERT_TRUE(std::equal(inplace.begin(), inplace.end(), out[1].begin()));
  }
  kesp_lut_free(lut);
}

TEST(KespLut, ATableWiderThanThePixelsWritesNothing) {
  KespLut* lut = kesp_lut_new();
  // Four tables meet pixels of 3 bytes. The identity would write 1 over the 9s, so any byte
  // processed would show.
  kesp_lut_setup(lut, identity, nullptr, 4);
  std::vector<guchar> src(6, 1), dest(6, 9);
  PixelRegion s, d;
  s.data = src.data(), s.bytes = 3, s.rowstride = 6, s.w = 2, s.h = 1;
  d.data = dest.data(), d.bytes = 3, d.rowstride = 6, d.w = 2, d.h = 1;
  kesp_lut_process(lut, &s, &d);
  EXPECT_EQ(dest, std::vector<guchar>(6, 9));
  // A table set that was never set up has no channels to apply, and the destination must again
  // stay as it was.
  KespLut* empty = kesp_lut_new();
  kesp_lut_process(empty, &s, &d);
  EXPECT_EQ(dest, std::vector<guchar>(6, 9));
  kesp_lut_free(empty);
  kesp_lut_free(lut);
}

}  // namespace
