// Conversion of a 4000 × 3000 RGB image to 256 colours with Floyd-Steinberg
// dithering, phase by phase (histogram, median cut, dithered mapping, plain
// mapping, the whole convert_image), against two peers on one thread:
//   pnmcolormap 256 in.ppm > pal.ppm; pnmremap -mapfile=pal.ppm -floyd
//     -norandom in.ppm > out.ppm                                   (netpbm)
//   convert in.ppm -dither FloydSteinberg -colors 256 out.ppm  (ImageMagick,
//     MAGICK_THREAD_LIMIT=1)
// Each result reports its palette size (distinct colours of the output),
// PSNR against the input and the mean colour drift (the mean over the
// channels of |mean of output - mean of input|).
//
// The input is synthetic and photo-like: smooth shading, edges and noise,
// made once and written as in.ppm into a private directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <math.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/settings.h"
#include "color/convert/convert.h"
#include "color/convert/quantize.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_swap.h"

// Times the editor's own colour reduction and two external programs on one picture of 12 million
// pixels. The pixels are rendered once in memory; the fixture copies them into a layer for the
// in-process benchmarks, and input_ppm writes the same bytes to disk for the child processes. The
// stage benchmarks drive a Quantizer in a fixed order: fill the histogram, first_pass for the
// palette, second_pass for the mapping. The fixture's image and two conversion globals are shared
// between benchmarks, so each one resets or restores what it changes. Mapped results and peer
// files end as interleaved RGB in report_quality, which keeps their figures comparable.
extern char** environ;

namespace {

constexpr int W = 4000, H = 3000;

// The directory is made on the first call and its name kept for the whole process. The template
// must be a writable array because g_mkdtemp puts the chosen name into it.
std::string work_dir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/kesp-bench-convert-XXXXXX";
    return std::string(g_mkdtemp(tmpl));
  }();
  return dir;
}

// The seed is fixed, so every run works on identical pixels. The vector is 36,000,000 bytes, three
// per pixel without row padding, and the returned reference stays valid until the process ends.
const std::vector<guchar>& input() {
  static std::vector<guchar> px = [] {
    std::vector<guchar> p(size_t(W) * H * 3);
    guint32 seed = 12345;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        // A linear congruential generator that relies on unsigned wrap-around at 32 bits. Its top
        // five bits, the better mixed ones, give noise from -16 to 15. The first step yields -16,
        // so the first pixel becomes 104, 52, 216 from the smooth values 120, 60, 200.
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 27) - 16;
        const double fx = x / double(W), fy = y / double(H);
        const double dx = fx - 0.6, dy = fy - 0.4;
        // The test is made in coordinates scaled to 0..1, so on the 4:3 picture the shape is an
        // ellipse with half axes of about 894 and 671 pixels. Its rim supplies the hard edge.
        const bool disc = dx * dx + dy * dy < 0.05;
        double r = 120 + 90 * sin(fx * 7.0) * cos(fy * 5.0);
        double g = 60 + 150 * fy + (disc ? 40 : 0);
        double b = 200 - 120 * fx * fy + 30 * sin((fx + fy) * 20.0);
        if (disc) r = 230 - 60 * fy;
        guchar* q = &p[(size_t(y) * W + x) * 3];
        q[0] = guchar(CLAMP(int(r) + noise, 0, 255));
        q[1] = guchar(CLAMP(int(g) + noise / 2, 0, 255));
        q[2] = guchar(CLAMP(int(b) - noise, 0, 255));
      }
    return p;
  }();
  return px;
}

std::string input_ppm() {
  static std::string path = [] {
    std::string p = work_dir() + "/in.ppm";
    FILE* f = fopen(p.c_str(), "wb");
    fprintf(f, "P6\n%d %d\n255\n", W, H);
    fwrite(input().data(), 1, input().size(), f);
    fclose(f);
    return p;
  }();
  return path;
}

// Accepts only a binary PPM of exactly the input's size and depth. A missing, different or
// truncated file gives an empty vector, which report_quality turns into a benchmark error.
std::vector<guchar> read_ppm(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return {};
  int w = 0, h = 0, max = 0;
  char magic[3] = {0};
  if (fscanf(f, "%2s %d %d %d", magic, &w, &h, &max) != 4 || strcmp(magic, "P6") || w != W ||
      h != H || max != 255) {
    fclose(f);
    return {};
  }
  // Skips the single whitespace byte that ends the header. Left in place, it would be read as the
  // first sample and shift every channel by one.
  fgetc(f);
  std::vector<guchar> p(size_t(W) * H * 3);
  const size_t got = fread(p.data(), 1, p.size(), f);
  fclose(f);
  if (got != p.size()) return {};
  return p;
}

void report_quality(benchmark::State& state, const std::vector<guchar>& out) {
  const std::vector<guchar>& in = input();
  if (out.size() != in.size()) {
    state.SkipWithError("no output");
    return;
  }
  double se = 0, sum_in[3] = {0, 0, 0}, sum_out[3] = {0, 0, 0};
  std::set<guint32> colours;
  for (size_t i = 0; i < in.size(); i += 3) {
    // Packs the three channels into one 24-bit key, so the set's size is the number of distinct
    // colours.
    colours.insert(guint32(out[i]) << 16 | guint32(out[i + 1]) << 8 | out[i + 2]);
    for (int c = 0; c < 3; c++) {
      const double d = double(out[i + c]) - in[i + c];
      se += d * d;
      sum_in[c] += in[i + c];
      sum_out[c] += out[i + c];
    }
  }
  const double n = double(W) * H;
  const double mse = se / (n * 3);
  double drift = 0;
  // The sums are subtracted before fabs, so errors of opposite sign within a channel cancel.
  // Dithering that keeps the average scores near 0 here even where single pixels are far off;
  // channel means off by +1, -1 and 0 give 0.67.
  for (int c = 0; c < 3; c++) drift += fabs(sum_out[c] - sum_in[c]) / n / 3;
  state.counters["palette"] = double(colours.size());
  // A mean squared error of 65.025 gives 30 dB, since 65025 / 65.025 is 1000.
  state.counters["psnr_db"] = 10 * log10(255.0 * 255.0 / mse);
  state.counters["drift"] = drift;
}

// ---- Ours ----

struct Fixture {
  KespImage* image;
  KespLayer* layer;
};

// Built on first use and shared by all the in-process benchmarks, never released. Undo is left
// enabled on the image because BM_ConvertImage depends on it.
Fixture& fixture() {
  static Fixture f = [] {
    // Every tile stays in memory: the timings are the conversion's own.
    tile_cache_size = size_t(8) << 30;
    // The setting owns its string, so the old one is freed and the new one is a GLib allocation
    // that a later g_free can take. Both settings are in place before tile_swap_setup runs.
    g_free(swap_path);
    swap_path = g_strdup(g_get_tmp_dir());
    tile_swap_setup();
    paint_funcs_setup();
    image_set_init();
    KespImage* im = qimage_new(W, H, RGB);
    im->ref_count++;
    KespLayer* l = layer_new(im, W, H, RGB_GIMAGE, "photo", 255, 0);
    kesp_image_add_layer(im, l, 0);
    PixelRegion pr;
    pixel_region_init(&pr, KESP_DRAWABLE(l)->tiles, 0, 0, W, H, true);
    for (int y = 0; y < H; y++) pixel_region_set_row(&pr, 0, y, W, &input()[size_t(y) * W * 3]);
    return Fixture{im, l};
  }();
  return f;
}

// Returns a quantizer ready for first_pass; the caller frees it. The two globals are cleared
// together with the histogram because they live outside the quantizer and would otherwise carry
// over from an earlier fill.
Quantizer* filled_quantizer(int dither) {
  Quantizer* q = quantizer_new(RGB, 256, dither, MAKE_PALETTE);
  convert_hist_clear_rgb(q->histogram);
  convert_needs_quantize = FALSE;
  convert_exact_count = 0;
  convert_hist_add_rgb(q->histogram, fixture().layer, 256);
  return q;
}

void BM_Histogram(benchmark::State& state) {
  Quantizer* q = quantizer_new(RGB, 256, CONVERT_DITHER_FS, MAKE_PALETTE);
  for (auto _ : state) {
    convert_hist_clear_rgb(q->histogram);
    convert_needs_quantize = FALSE;
    convert_exact_count = 0;
    convert_hist_add_rgb(q->histogram, fixture().layer, 256);
  }
  quantizer_free(q);
}

void BM_MedianCut(benchmark::State& state) {
  Quantizer* q = filled_quantizer(CONVERT_DITHER_FS);
  std::vector<guint32> hist(q->histogram, q->histogram + CONVERT_HIST_RGB_SIZE);
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass must start from the same counts, so the saved histogram is put back first, with
    // the clock stopped to keep the copy out of the result.
    memcpy(q->histogram, hist.data(), hist.size() * sizeof(guint32));
    state.ResumeTiming();
    q->first_pass(q);
  }
  state.counters["palette"] = q->actual_number_of_colors;
  quantizer_free(q);
}

void map_bench(benchmark::State& state, int dither) {
  Quantizer* q = filled_quantizer(dither);
  // The palette must exist before any mapping, as second_pass writes indices into it. It is made
  // once, outside the loop, so only the mapping is timed.
  q->first_pass(q);
  TileManager* out = tile_manager_new(W, H, 1);
  for (auto _ : state) q->second_pass(q, fixture().layer, out);
  // The mapped image through the palette, for the quality figures.
  std::vector<guchar> rgb(size_t(W) * H * 3), row(W);
  PixelRegion pr;
  pixel_region_init(&pr, out, 0, 0, W, H, false);
  for (int y = 0; y < H; y++) {
    pixel_region_get_row(&pr, 0, y, W, row.data(), 1);
    for (int x = 0; x < W; x++)
      for (int c = 0; c < 3; c++) rgb[(size_t(y) * W + x) * 3 + c] = guchar(q->cmap[row[x]][c]);
  }
  report_quality(state, rgb);
  tile_manager_destroy(out);
  quantizer_free(q);
}

void BM_MapFloydSteinberg(benchmark::State& state) { map_bench(state, CONVERT_DITHER_FS); }
void BM_MapPlain(benchmark::State& state) { map_bench(state, CONVERT_DITHER_NONE); }

void BM_ConvertImage(benchmark::State& state) {
  KespImage* im = fixture().image;
  for (auto _ : state) {
    convert_image(im, INDEXED, 256, TRUE, MAKE_PALETTE);
    state.PauseTiming();
    // Brings the shared image back to RGB. Without it the next round would convert an already
    // indexed image, and later benchmarks would find the fixture changed.
    if (!undo_pop(im)) state.SkipWithError("undo failed");
    state.ResumeTiming();
  }
}

// ---- Peers ----

// Runs argv with stdout into out_path (when given); TRUE on exit status 0.
bool run(const std::vector<const char*>& argv, const char* out_path, bool one_thread) {
  std::vector<char*> args;
  for (const char* a : argv) args.push_back(const_cast<char*>(a));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e; e++) env.push_back(*e);
  // The variable goes into a copy of the environment, so only this child sees it and the benchmark
  // process keeps its own.
  if (one_thread) env.push_back(const_cast<char*>("MAGICK_THREAD_LIMIT=1"));
  env.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Opens the file as descriptor 1 in the child alone; with no path the child inherits this
  // process's stdout.
  if (out_path) posix_spawn_file_actions_addopen(&fa, 1, out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  // posix_spawnp reports failure through its return value. A name without a slash is searched for
  // in PATH.
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Netpbm(benchmark::State& state) {
  const std::string in = input_ppm(), pal = work_dir() + "/pal.ppm", out = work_dir() + "/pnm.ppm";
  const std::string mapfile = "-mapfile=" + pal;
  for (auto _ : state) {
    // The order matters: the first program writes the palette file that the second one maps to,
    // and a failure of the first stops the second from starting. The time covers both processes.
    if (!run({"pnmcolormap", "-quiet", "256", in.c_str()}, pal.c_str(), false) ||
        !run({"pnmremap", "-quiet", mapfile.c_str(), "-floyd", "-norandom", in.c_str()}, out.c_str(),
             false)) {
      state.SkipWithError("netpbm failed");
      return;
    }
  }
  report_quality(state, read_ppm(out));
}

void BM_ImageMagick(benchmark::State& state) {
  const std::string in = input_ppm(), out = work_dir() + "/im.ppm";
  for (auto _ : state) {
    if (!run({"/usr/bin/convert", in.c_str(), "-dither", "FloydSteinberg", "-colors", "256",
              out.c_str()},
             nullptr, true)) {
      state.SkipWithError("convert failed");
      return;
    }
  }
  report_quality(state, read_ppm(out));
}

BENCHMARK(BM_Histogram)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MedianCut)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MapFloydSteinberg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MapPlain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertImage)->Unit(benchmark::kMillisecond)->Iterations(3);
// The peers work in child processes, so wall time is the measure; this process's own CPU time
// would hardly show their work.
BENCHMARK(BM_Netpbm)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImageMagick)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
