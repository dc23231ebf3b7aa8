// The image projection of a 4000 × 3000 image with 10 RGBA layers in Normal,
// Multiply, Screen and Overlay, built tile by tile as the displays read it,
// against `vips composite` of the same layers with one thread (a child
// process on files written into a temporary directory); and the refresh of
// one 256 × 128 area of that image; and three mask operations.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/support/run_peer.h"
#include "base/settings.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_manager.h"
#include "pixel/tile_swap.h"

namespace {

constexpr int W = 4000, H = 3000, kLayers = 10;
constexpr size_t kBytes = size_t(W) * H * 4;
// Layer k >= 1 is composited in kModes[(k - 1) % 4]; the peer's numbers for
// the same blends are over, multiply, screen and overlay.
const int kModes[4] = {NORMAL_MODE, MULTIPLY_MODE, SCREEN_MODE, OVERLAY_MODE};
const char* const kPeerModes[4] = {"2", "14", "15", "16"};

struct Setup {
  KespImage* image = nullptr;
  std::string dir;
  std::vector<std::string> files;  // the peer's inputs, bottom first
  std::string out;
  bool peer_ok = false;
};

bool run(const std::vector<std::string>& args, bool one_thread) {
  return bench_peer::run_peer(args, one_thread);
}

Setup* made = nullptr;

void base_setup() {
  static bool done = [] {
    tile_cache_size = size_t(8) << 30;  // everything stays in memory
    g_free(swap_path);
    swap_path = g_strdup(g_get_tmp_dir());
    tile_swap_setup();
    paint_funcs_setup();
    return true;
  }();
  (void)done;
}

Setup& setup() {
  static Setup* s = [] {
    base_setup();
    auto* s = new Setup;
    // Memory-backed when possible, so that the peer's reading and writing
    // costs no disk time.
    const char* base = g_access("/dev/shm", W_OK) == 0 ? "/dev/shm" : g_get_tmp_dir();
    std::string tmpl = std::string(base) + "/kesp-bench-XXXXXX";
    std::vector<char> path(tmpl.begin(), tmpl.end());
    path.push_back('\0');
    s->dir = g_mkdtemp(path.data()) ? path.data() : "";
    s->image = kesp_image_new(W, H, RGB);
    std::vector<guchar> px(kBytes);
    uint64_t state = 88172645463325252ull;
    s->peer_ok = !s->dir.empty();
    for (int k = 0; k < kLayers; k++) {
      for (size_t i = 0; i < kBytes; i++) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        px[i] = guchar(state >> 24);
      }
      // An opaque bottom; above it alpha from clear to opaque.
      for (size_t i = 3; i < kBytes; i += 4) px[i] = k == 0 ? 255 : px[i];
      KespLayer* l = layer_new(s->image, W, H, RGBA_GIMAGE, "layer", 255,
                               k == 0 ? NORMAL_MODE : kModes[(k - 1) % 4]);
      PixelRegion pr;
      pixel_region_init(&pr, KESP_DRAWABLE(l)->tiles, 0, 0, W, H, true);
      for (int y = 0; y < H; y++) pixel_region_set_row(&pr, 0, y, W, &px[size_t(y) * W * 4]);
      s->image->layers = g_slist_prepend(s->image->layers, layer_ref(l));  // top first
      if (!s->peer_ok) continue;
      const std::string raw = s->dir + "/l" + std::to_string(k) + ".raw";
      const std::string loaded = s->dir + "/r" + std::to_string(k) + ".v";
      const std::string v = s->dir + "/l" + std::to_string(k) + ".v";
      FILE* f = fopen(raw.c_str(), "wb");
      s->peer_ok = f && fwrite(px.data(), 1, kBytes, f) == kBytes;
      if (f) s->peer_ok = (fclose(f) == 0) && s->peer_ok;
      s->peer_ok = s->peer_ok &&
                   run({"vips", "rawload", raw, loaded, std::to_string(W), std::to_string(H), "4"},
                       false) &&
                   run({"vips", "copy", loaded, v, "--interpretation", "srgb"}, false);
      g_unlink(raw.c_str());
      g_unlink(loaded.c_str());
      s->files.push_back(v);
    }
    s->out = s->dir + "/out.v";
    made = s;
    return s;
  }();
  return *s;
}

void cleanup() {
  if (!made) return;
  Setup& s = *made;
  for (const std::string& f : s.files) g_unlink(f.c_str());
  g_unlink(s.out.c_str());
  if (!s.dir.empty()) g_rmdir(s.dir.c_str());
}

void set_rate(benchmark::State& state, int64_t pixels) {
  state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
}

// Every tile read once from a fresh projection, as the first display of the
// image does.
void BM_Projection10Layers(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    kesp_image_free_projection(s.image);
    TileManager* proj = kesp_image_projection(s.image);
    for (int y = 0; y < H; y += TILE_HEIGHT)
      for (int x = 0; x < W; x += TILE_WIDTH) TileLock t = tile_manager_lock_tile(proj, x, y, false);
    benchmark::ClobberMemory();
  }
  set_rate(state, int64_t(W) * H);
}

void BM_VipsComposite10LayersOneThread(benchmark::State& state) {
  Setup& s = setup();
  if (!s.peer_ok) {
    state.SkipWithError("vips could not prepare its inputs");
    return;
  }
  std::string in, modes;
  for (size_t k = 0; k < s.files.size(); k++) {
    in += (k ? " " : "") + s.files[k];
    if (k) modes += std::string(k > 1 ? " " : "") + kPeerModes[(k - 1) % 4];
  }
  for (auto _ : state) {
    if (!run({"vips", "composite", in, s.out, modes}, true)) {
      state.SkipWithError("vips composite failed");
      return;
    }
  }
  set_rate(state, int64_t(W) * H);
}

// The displays' refresh of one area inside the visible part.
void BM_Refresh256x128(benchmark::State& state) {
  Setup& s = setup();
  kesp_image_construct(s.image, 0, 0, W, H);
  for (auto _ : state) {
    kesp_image_invalidate(s.image, 1000, 1000, 256, 128, 0, 0, W, H);
    benchmark::ClobberMemory();
  }
  set_rate(state, 256 * 128);
}

// Mask operations: the bounds scan of a large mask holding a small
// selection, emptiness of a full mask (stops at the first pixel), and a large
// antialiased ellipse.
void BM_MaskBounds8192Small(benchmark::State& state) {
  base_setup();
  KespChannel* mask = channel_new_mask(nullptr, 8192, 8192);
  channel_combine_rect(mask, ADD, 5000, 3000, 10, 10);
  int x1, y1, x2, y2;
  for (auto _ : state) {
    channel_invalidate_bounds(mask);
    benchmark::DoNotOptimize(channel_bounds(mask, &x1, &y1, &x2, &y2));
  }
  channel_delete(mask);
  set_rate(state, int64_t(8192) * 8192);
}

void BM_MaskIsEmptyFull(benchmark::State& state) {
  base_setup();
  KespChannel* mask = channel_new_mask(nullptr, 8192, 8192);
  channel_combine_rect(mask, ADD, 0, 0, 8192, 8192);
  for (auto _ : state) {
    channel_invalidate_bounds(mask);
    benchmark::DoNotOptimize(channel_is_empty(mask));
  }
  channel_delete(mask);
}

void BM_Ellipse4000Antialiased(benchmark::State& state) {
  base_setup();
  KespChannel* mask = channel_new_mask(nullptr, 4000, 3000);
  for (auto _ : state) channel_combine_ellipse(mask, REPLACE, 0, 0, 4000, 3000, TRUE);
  channel_delete(mask);
  set_rate(state, int64_t(4000) * 3000);
}

BENCHMARK(BM_Projection10Layers)->Unit(benchmark::kMillisecond)->Iterations(5);
// The peer runs in a child: only wall time counts it.
BENCHMARK(BM_VipsComposite10LayersOneThread)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_Refresh256x128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaskBounds8192Small)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskIsEmptyFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ellipse4000Antialiased)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  cleanup();
  return 0;
}
