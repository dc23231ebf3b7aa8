// The thumbnail of a 4000 x 3000 RGB photograph-like image (smooth
// gradients with noise): the image's composite preview at 80 x 60, made
// afresh from the full-size layer as after an edit, and the thumbnail file
// written from it, against `vips thumbnail` scaling the same pixels (read
// from a PPM in the temporary directory) into 80 x 60, run as a program per
// iteration, so that its time includes starting and reading the file.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "bench/support/temp_dir.h"
#include "files/thumbnail.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_cache.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

const std::string& dir() { return bench_scratch_dir("bench_thumbnail"); }

guchar pixel(int x, int y, int c, std::minstd_rand& rng) {
  int v = c == 0 ? x * 255 / kWidth : c == 1 ? y * 255 / kHeight : (x + y) * 255 / (kWidth + kHeight);
  return guchar(CLAMP(v + int(rng() % 17) - 8, 0, 255));
}

struct Fixture {
  KespImage* image = nullptr;
  std::string ppm;
  Fixture() {
    image_set_init();
    tile_cache_size = size_t(256) << 20;
    image = qimage_new(kWidth, kHeight, RGB);
    image->ref_count++;
    KespLayer* layer = layer_new(image, kWidth, kHeight, RGB_GIMAGE, "photo", 255, 0);
    std::minstd_rand rng(3);
    std::vector<guchar> row(size_t(kWidth) * 3);
    std::string ppm_bytes = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    ppm_bytes.reserve(ppm_bytes.size() + size_t(kWidth) * kHeight * 3);
    PixelRegion pr;
    pixel_region_init(&pr, KESP_DRAWABLE(layer)->tiles, 0, 0, kWidth, kHeight, true);
    for (int y = 0; y < kHeight; y++) {
      for (int x = 0; x < kWidth; x++)
        for (int c = 0; c < 3; c++) row[size_t(x) * 3 + c] = pixel(x, y, c, rng);
      pixel_region_set_row(&pr, 0, y, kWidth, row.data());
      ppm_bytes.append(reinterpret_cast<const char*>(row.data()), row.size());
    }
    kesp_image_add_layer(image, layer, 0);
    ppm = dir() + "/photo.ppm";
    g_file_set_contents(ppm.c_str(), ppm_bytes.data(), gssize(ppm_bytes.size()), nullptr);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ThumbnailOwn(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string file = f.ppm;  // the image file the header describes
  for (auto _ : state) {
    // Every preview made again from the full-size layer, as after an edit.
    layer_invalidate_previews(f.image);
    kesp_image_invalidate_preview(f.image);
    TempBuf* buf = thumbnail_tempbuf_make(f.image);
    if (!buf || !thumbnail_write(f.image, file.c_str(), buf)) state.SkipWithError("no thumbnail");
  }
  int w = 0, h = 0;
  char* thumb = thumbnail_name(file.c_str());
  g_free(thumbnail_read(thumb, &w, &h, nullptr));
  g_free(thumb);
  state.counters["thumb_w"] = w;
  state.counters["thumb_h"] = h;
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThumbnailOwn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsThumbnail(benchmark::State& state) {
  Fixture& f = fixture();
  if (!g_find_program_in_path("vips")) {
    state.SkipWithError("vips is not installed");
    return;
  }
  const std::string out = dir() + "/vips_thumb.v";
  for (auto _ : state) {
    const char* argv[] = {"vips", "thumbnail", f.ppm.c_str(), out.c_str(), "80", "--height", "60",
                          nullptr};
    int status = -1;
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                      nullptr, nullptr, nullptr, &status, nullptr) ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("vips thumbnail failed");
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VipsThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
