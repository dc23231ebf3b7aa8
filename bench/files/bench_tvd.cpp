// The native format.
// - RLE encoding of a random and a uniform 64 x 64 RGBA tile and decoding of
//   both, against memcpy of the same bytes (bytes per second of tile data).
// - Saving and loading 4 layers of 4096 x 4096 RGBA, noise and flat, against
//   writing and reading the same number of bytes raw with pwrite and pread,
//   in the temporary directory (/dev/shm when there is one); with the tile
//   cache holding everything, and with the default 4 MB cache. The reads go
//   into one reused buffer, into new blocks, and into blocks kept from one
//   iteration to the next.
// - Loading the noise file, and reading its raw bytes into new blocks, once
//   each in a process of its own: the figures of a first load, with no
//   memory that an earlier load gave back to reuse.
// - The file size of one uniform 4096 x 4096 RGBA layer, and the tile memory
//   held after loading it (identical neighbours share one tile).
// - Closing a uniform image of 4096², 8192² and 16384² loaded from a file
//   (every tile of the layer is one shared tile): the time per tile should
//   not grow.
// - Loading a file of 5,000 to 20,000 1 x 1 layers that all have one name
//   (each is renamed as it is added): the time per layer should not grow.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "bench/support/temp_dir.h"
#include "files/tvd.h"
#include "files/tvd_rle.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_swap.h"

namespace {

constexpr int kSide = 4096;
constexpr int kLayers = 4;

const std::string& dir() { return bench_scratch_dir("bench_tvd"); }

void setup(size_t cache) {
  static bool done = [] {
    g_free(swap_path);
    swap_path = g_strdup(dir().c_str());
    tile_swap_setup();
    paint_funcs_setup();
    image_set_init();
    return true;
  }();
  (void)done;
  // The cache reads its limit once: a benchmark of another limit starts it
  // again, or the first one run would set the limit for all.
  tile_cache_size = cache;
  if (tile_cache_max_size() != cache) tile_cache_reset();
}

// ---- RLE ----

std::vector<uint8_t> tile_bytes(bool noise) {
  std::vector<uint8_t> t(64 * 64 * 4, 77);
  if (noise) {
    std::mt19937 rng(3);
    for (auto& b : t) b = uint8_t(rng());
  }
  return t;
}

void BM_RleEncode(benchmark::State& state) {
  const auto tile = tile_bytes(state.range(0));
  std::vector<uint8_t> out(tvd_rle_buffer_size(4));
  for (auto _ : state) {
    benchmark::DoNotOptimize(tvd_write_tile_rle(tile.data(), 64, 64, 4, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(tile.size()));
  state.SetLabel(state.range(0) ? "noise" : "uniform");
}
BENCHMARK(BM_RleEncode)->Arg(1)->Arg(0);

void BM_RleDecode(benchmark::State& state) {
  const auto tile = tile_bytes(state.range(0));
  std::vector<uint8_t> code(tvd_rle_buffer_size(4)), back(tile.size());
  const size_t n = tvd_write_tile_rle(tile.data(), 64, 64, 4, code.data());
  for (auto _ : state) {
    benchmark::DoNotOptimize(tvd_read_tile_rle(code.data(), n, back.data(), 64, 64, 4));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(tile.size()));
  state.SetLabel(state.range(0) ? "noise" : "uniform");
}
BENCHMARK(BM_RleDecode)->Arg(1)->Arg(0);

void BM_Memcpy(benchmark::State& state) {
  const auto tile = tile_bytes(true);
  std::vector<uint8_t> out(tile.size());
  for (auto _ : state) {
    memcpy(out.data(), tile.data(), tile.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(tile.size()));
}
BENCHMARK(BM_Memcpy);

// ---- Whole images ----

KespImage* make_image(bool noise, int layers) {
  KespImage* im = qimage_new(kSide, kSide, RGB);
  im->ref_count++;
  kesp_image_disable_undo(im);
  std::mt19937 rng(5);
  std::vector<uint8_t> row(size_t(kSide) * 4);
  for (int i = 0; i < layers; i++) {
    KespLayer* l = layer_new(im, kSide, kSide, RGBA_GIMAGE, "L", 255, 0);
    kesp_image_add_layer(im, l, 0);
    PixelRegion pr;
    pixel_region_init(&pr, KESP_DRAWABLE(l)->tiles, 0, 0, kSide, kSide, true);
    for (int y = 0; y < kSide; y++) {
      if (noise || y == 0)
        for (auto& b : row) b = noise ? uint8_t(rng()) : uint8_t(40 + i);
      pixel_region_set_row(&pr, 0, y, kSide, row.data());
    }
  }
  return im;
}

KespImage* image_of(bool noise) {
  static KespImage* images[2] = {};
  if (!images[noise]) images[noise] = make_image(noise, kLayers);
  return images[noise];
}

size_t cache_for(int64_t arg) { return arg ? size_t(8) << 30 : size_t(4) << 20; }

void BM_Save(benchmark::State& state) {
  setup(cache_for(state.range(1)));
  KespImage* im = image_of(state.range(0));
  const std::string file = dir() + "/save.tvd";
  for (auto _ : state)
    if (!tvd_save_image(im, file.c_str())) state.SkipWithError("save failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * kLayers * kSide * kSide * 4);
  state.SetLabel(std::string(state.range(0) ? "noise" : "flat") +
                 (state.range(1) ? ", cache holds all" : ", 4 MB cache"));
}
BENCHMARK(BM_Save)->Args({1, 1})->Args({0, 1})->Args({1, 0})->Args({0, 0})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

long minor_faults() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_minflt;
}

// Each iteration loads the file; the image is deleted outside the timing.
// page_faults: the memory faults of a load (new pages the kernel hands out).
void time_loads(benchmark::State& state, const std::string& file) {
  long faults = 0;
  for (auto _ : state) {
    const long before = minor_faults();
    KespImage* im = tvd_load_image(file.c_str());
    faults += minor_faults() - before;
    if (!im) state.SkipWithError("load failed");
    state.PauseTiming();
    qimage_delete(im);
    state.ResumeTiming();
  }
  state.counters["page_faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

void BM_Load(benchmark::State& state) {
  setup(cache_for(state.range(1)));
  const std::string file = dir() + "/load" + std::to_string(state.range(0)) + ".tvd";
  if (!g_file_test(file.c_str(), G_FILE_TEST_EXISTS)) tvd_save_image(image_of(state.range(0)), file.c_str());
  time_loads(state, file);
  state.SetBytesProcessed(int64_t(state.iterations()) * kLayers * kSide * kSide * 4);
  state.SetLabel(std::string(state.range(0) ? "noise" : "flat") +
                 (state.range(1) ? ", cache holds all" : ", 4 MB cache"));
}
BENCHMARK(BM_Load)->Args({1, 1})->Args({0, 1})->Args({1, 0})->Args({0, 0})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// The same bytes written and read raw, in tile-sized pieces.
void BM_RawPwrite(benchmark::State& state) {
  const size_t total = size_t(kLayers) * kSide * kSide * 4, chunk = 64 * 64 * 4;
  std::vector<uint8_t> buf(chunk, 1);
  const std::string file = dir() + "/raw";
  for (auto _ : state) {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (size_t off = 0; off < total; off += chunk)
      if (pwrite(fd, buf.data(), chunk, off_t(off)) != ssize_t(chunk)) state.SkipWithError("pwrite");
    fsync(fd);
    close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(BM_RawPwrite)->Unit(benchmark::kMillisecond)->Iterations(3);

// The raw file the reads use, written once if no write made it yet.
std::string raw_file() {
  const std::string file = dir() + "/raw";
  if (!g_file_test(file.c_str(), G_FILE_TEST_EXISTS)) {
    std::vector<uint8_t> bytes(size_t(kLayers) * kSide * kSide * 4, 1);
    g_file_set_contents(file.c_str(), reinterpret_cast<const char*>(bytes.data()),
                        gssize(bytes.size()), nullptr);
  }
  return file;
}

void BM_RawPread(benchmark::State& state) {
  const size_t total = size_t(kLayers) * kSide * kSide * 4, chunk = 64 * 64 * 4;
  std::vector<uint8_t> buf(chunk);
  const std::string file = raw_file();
  for (auto _ : state) {
    int fd = open(file.c_str(), O_RDONLY);
    for (size_t off = 0; off < total; off += chunk)
      if (pread(fd, buf.data(), chunk, off_t(off)) != ssize_t(chunk)) state.SkipWithError("pread");
    close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(BM_RawPread)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same, read into newly allocated tile-sized blocks, as a load must: the
// kernel's handing out of fresh pages is part of any load's floor.
void BM_RawPreadFresh(benchmark::State& state) {
  const size_t total = size_t(kLayers) * kSide * kSide * 4, chunk = 64 * 64 * 4;
  const std::string file = raw_file();
  std::vector<void*> blocks;
  long faults = 0;
  for (auto _ : state) {
    const long before = minor_faults();
    int fd = open(file.c_str(), O_RDONLY);
    for (size_t off = 0; off < total; off += chunk) {
      void* b = g_malloc(chunk);
      blocks.push_back(b);
      if (pread(fd, b, chunk, off_t(off)) != ssize_t(chunk)) state.SkipWithError("pread");
    }
    close(fd);
    faults += minor_faults() - before;
    state.PauseTiming();
    for (void* b : blocks) g_free(b);
    blocks.clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
  state.counters["page_faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RawPreadFresh)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same, into tile-sized blocks made once and kept (warm memory, as a
// load of the same size gets after the first): what storing the bytes in
// memory that stays, beyond reading them, costs.
void BM_RawPreadWarm(benchmark::State& state) {
  const size_t total = size_t(kLayers) * kSide * kSide * 4, chunk = 64 * 64 * 4;
  const std::string file = raw_file();
  std::vector<void*> blocks;
  for (size_t off = 0; off < total; off += chunk) blocks.push_back(g_malloc0(chunk));
  for (auto _ : state) {
    int fd = open(file.c_str(), O_RDONLY);
    for (size_t off = 0, k = 0; off < total; off += chunk, k++)
      if (pread(fd, blocks[k], chunk, off_t(off)) != ssize_t(chunk)) state.SkipWithError("pread");
    close(fd);
  }
  for (void* b : blocks) g_free(b);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(BM_RawPreadWarm)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Once per process ----

double now_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// What a process started with "--once load|pread FILE" does: one load of
// the file, or one read of its bytes into new tile-sized blocks; prints the
// seconds it took.
int run_once(const char* what, const char* file) {
  double took = 0;
  if (strcmp(what, "load") == 0) {
    setup(size_t(8) << 30);
    const double t0 = now_seconds();
    KespImage* im = tvd_load_image(file);
    took = now_seconds() - t0;
    if (!im) return 1;
  } else {
    const size_t chunk = 64 * 64 * 4;
    struct stat st;
    if (stat(file, &st) != 0) return 1;
    const double t0 = now_seconds();
    int fd = open(file, O_RDONLY);
    std::vector<void*> blocks;
    for (off_t off = 0; off < st.st_size; off += off_t(chunk)) {
      blocks.push_back(g_malloc(chunk));
      if (pread(fd, blocks.back(), chunk, off) < 0) return 1;
    }
    close(fd);
    took = now_seconds() - t0;
  }
  printf("%.9f\n", took);
  return 0;
}

// One such process per iteration; only its own figure is timed. Started by
// posix_spawn, which shares this process's memory until the exec: a fork
// would mark every page of it copy-on-write, and the next benchmark would
// fault on pages it had long had.
void time_in_fresh_process(benchmark::State& state, const char* what, const std::string& file) {
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) {
      state.SkipWithError("pipe");
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {"/proc/self/exe", "--once", what, file.c_str(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[64];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(out[0]);
    int status = 1;
    if (spawned == 0) waitpid(pid, &status, 0);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the process failed");
      break;
    }
    state.SetIterationTime(g_ascii_strtod(text.c_str(), nullptr));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kLayers * kSide * kSide * 4);
}

void BM_LoadFreshProcess(benchmark::State& state) {
  setup(size_t(8) << 30);
  const std::string file = dir() + "/load1.tvd";
  if (!g_file_test(file.c_str(), G_FILE_TEST_EXISTS)) tvd_save_image(image_of(true), file.c_str());
  time_in_fresh_process(state, "load", file);
  state.SetLabel("noise");
}
BENCHMARK(BM_LoadFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_RawPreadFreshProcess(benchmark::State& state) {
  time_in_fresh_process(state, "pread", raw_file());
}
BENCHMARK(BM_RawPreadFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// One uniform layer: the file's size, and the tile memory a load adds.
void BM_UniformLayer(benchmark::State& state) {
  setup(size_t(8) << 30);
  KespImage* im = make_image(false, 1);
  const std::string file = dir() + "/uniform.tvd";
  tvd_save_image(im, file.c_str());
  qimage_delete(im);
  double grown = 0;
  for (auto _ : state) {
    const size_t before = tile_cache_current_size();
    KespImage* back = tvd_load_image(file.c_str());
    grown = double(tile_cache_current_size() - before);
    state.PauseTiming();
    qimage_delete(back);
    state.ResumeTiming();
  }
  struct stat st;
  stat(file.c_str(), &st);
  state.counters["file_bytes"] = double(st.st_size);
  state.counters["raw_bytes"] = double(kSide) * kSide * 4;
  state.counters["tile_bytes_after_load"] = grown;
}
BENCHMARK(BM_UniformLayer)->Unit(benchmark::kMillisecond)->Iterations(3);

// A noise layer's file against its raw bytes.
void BM_NoiseLayerSize(benchmark::State& state) {
  setup(size_t(8) << 30);
  KespImage* im = make_image(true, 1);
  const std::string file = dir() + "/noise1.tvd";
  for (auto _ : state) tvd_save_image(im, file.c_str());
  qimage_delete(im);
  struct stat st;
  stat(file.c_str(), &st);
  state.counters["file_bytes"] = double(st.st_size);
  state.counters["over_raw"] = double(st.st_size) / (double(kSide) * kSide * 4);
}
BENCHMARK(BM_NoiseLayerSize)->Unit(benchmark::kMillisecond)->Iterations(1);

// Closing an image whose tiles are all one shared tile.
void BM_CloseSharedImage(benchmark::State& state) {
  setup(size_t(8) << 30);
  const int side = int(state.range(0));
  const std::string file = dir() + "/shared.tvd";
  {
    KespImage* im = qimage_new(side, side, RGB);
    im->ref_count++;
    kesp_image_disable_undo(im);
    KespLayer* l = layer_new(im, side, side, RGB_GIMAGE, "flat", 255, 0);
    kesp_image_add_layer(im, l, 0);
    PixelRegion pr;
    pixel_region_init(&pr, KESP_DRAWABLE(l)->tiles, 0, 0, side, side, true);
    const guchar grey[3] = {90, 90, 90};
    color_region(&pr, grey);
    if (!tvd_save_image(im, file.c_str())) state.SkipWithError("save failed");
    qimage_delete(im);
  }
  for (auto _ : state) {
    state.PauseTiming();
    KespImage* im = tvd_load_image(file.c_str());
    if (!im) state.SkipWithError("load failed");
    state.ResumeTiming();
    qimage_delete(im);
  }
  unlink(file.c_str());
  const double tiles = double((side + 63) / 64) * double((side + 63) / 64);
  state.counters["per_tile"] = benchmark::Counter(
      tiles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CloseSharedImage)->Arg(4096)->Arg(8192)->Arg(16384)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Layers of one name.
void BM_LoadLayersOfOneName(benchmark::State& state) {
  setup(size_t(8) << 30);
  const int layers = int(state.range(0));
  const std::string file = dir() + "/one_name.tvd";
  {
    KespImage* im = qimage_new(1, 1, RGB);
    im->ref_count++;
    kesp_image_disable_undo(im);
    // Made before any is added: every one is called "L".
    std::vector<KespLayer*> made;
    for (int i = 0; i < layers; i++) made.push_back(layer_new(im, 1, 1, RGB_GIMAGE, "L", 255, 0));
    for (KespLayer* l : made) kesp_image_add_layer(im, l, 0);
    if (!tvd_save_image(im, file.c_str())) state.SkipWithError("save failed");
    qimage_delete(im);
  }
  time_loads(state, file);
  unlink(file.c_str());
  state.counters["per_layer"] = benchmark::Counter(
      double(layers), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadLayersOfOneName)->Arg(5000)->Arg(10000)->Arg(20000)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--once") == 0) return run_once(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
