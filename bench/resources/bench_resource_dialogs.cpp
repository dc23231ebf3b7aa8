// Resource dialog benchmarks, in one run:
// - the palette import of a generated 4000 × 3000 image at interval 1
//   against `convert in.ppm -format %c histogram:info:-` on one thread; the
//   colour counts of both are compared once and reported as a counter;
// - one scroll step of the brush grid over 1000 brushes drawing only the
//   visible rows, against drawing every row (the literal way) and against
//   one copy of the visible area from a grid drawn beforehand (the floor).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/model/bench_model_setup.h"
#include "bench/support/run_peer.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/layer.h"
#include "pixel/pixel_region.h"
#include "resources/palette_import.h"
#include "resources/select_grid.h"

namespace {

constexpr int W = 4000, H = 3000;

// The test picture: smooth ramps quantised to 5000-odd colours, with
// uneven frequencies (fewer than the importer's 20001 buckets, so that every
// count can be compared).
guchar channel(int x, int y, int c) {
  const int v = c == 0 ? (x * 17 / W) * 15 : c == 1 ? (y * 17 / H) * 15 : ((x + y) % 19) * 13;
  return guchar(v);
}

struct Picture {
  std::string dir, ppm;
  KespImage* image = nullptr;
  Picture() {
    base_setup();
    char tmpl[] = "/tmp/kesp-bench-import-XXXXXX";
    dir = mkdtemp(tmpl);
    ppm = dir + "/in.ppm";
    FILE* fp = fopen(ppm.c_str(), "wb");
    fprintf(fp, "P6\n%d %d\n255\n", W, H);
    std::vector<guchar> row(size_t(W) * 3);
    image = qimage_new(W, H, RGB);
    image->ref_count++;
    KespLayer* layer = layer_new(image, W, H, RGB_GIMAGE, "l", 255, 0);
    kesp_image_add_layer(image, layer, -1);
    PixelRegion pr;
    pixel_region_init(&pr, KESP_DRAWABLE(layer)->tiles, 0, 0, W, H, true);
    for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it))
      for (int y = 0; y < pr.h; ++y)
        for (int x = 0; x < pr.w; ++x)
          for (int c = 0; c < 3; ++c)
            pr.data[size_t(y) * pr.rowstride + x * 3 + c] = channel(pr.x + x, pr.y + y, c);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x)
        for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + c] = channel(x, y, c);
      fwrite(row.data(), 1, row.size(), fp);
    }
    fclose(fp);
    kesp_image_construct(image, 0, 0, W, H);
  }
  ~Picture() {
    unlink(ppm.c_str());
    rmdir(dir.c_str());
  }
};
Picture& picture() {
  static Picture p;
  return p;
}

using Counts = std::map<std::tuple<int, int, int>, unsigned long long>;

Counts our_counts() {
  PaletteBuckets buckets(1);
  palette_import_count_image(picture().image, &buckets);
  Counts out;
  for (const auto& b : buckets.sorted()) out[{b.red, b.green, b.blue}] = b.count;
  return out;
}

// The peer's histogram lines: "  count: (r,g,b) #RRGGBB srgb(...)".
Counts peer_counts() {
  Counts out;
  gchar* text = nullptr;
  const char* argv[] = {"convert", "-limit", "thread", "1", picture().ppm.c_str(), "-format",
                        "%c", "histogram:info:-", nullptr};
  gint status = -1;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                    nullptr, &text, nullptr, &status, nullptr))
    return out;
  for (char* line = strtok(text, "\n"); line; line = strtok(nullptr, "\n")) {
    unsigned long long n = 0;
    int r = 0, g = 0, b = 0;
    if (sscanf(line, " %llu: (%d,%d,%d)", &n, &r, &g, &b) == 4) out[{r, g, b}] = n;
  }
  g_free(text);
  return out;
}

void BM_ImportImage4000x3000(benchmark::State& state) {
  picture();
  size_t colours = 0;
  for (auto _ : state) {
    PaletteBuckets buckets(1);
    palette_import_count_image(picture().image, &buckets);
    auto sorted = buckets.sorted();
    colours = sorted.size();
    benchmark::DoNotOptimize(sorted.data());
  }
  static const double equal = [] {
    const Counts ours = our_counts(), theirs = peer_counts();
    return !theirs.empty() && ours == theirs ? 1.0 : 0.0;
  }();
  state.counters["colours"] = double(colours);
  state.counters["counts_equal"] = equal;
}

void BM_ConvertHistogram4000x3000(benchmark::State& state) {
  picture();
  bench_peer::time_peer(state, {"convert", "-limit", "thread", "1", picture().ppm, "-format",
                                "%c", "histogram:info:/dev/null"});
}

// ---- the brush grid ----

constexpr int kBrushes = 1000, kCell = 24, kColumns = 5, kViewH = 120;

struct Masks {
  std::vector<std::vector<guchar>> data;
  std::vector<int> w, h;
  Masks() {
    for (int i = 0; i < kBrushes; ++i) {
      const int s = 5 + (i * 7) % 40;  // 5..44: some larger than a cell
      w.push_back(s);
      h.push_back(5 + (i * 11) % 30);
      data.emplace_back(size_t(w.back()) * h.back(), guchar(i));
    }
  }
};
const Masks& masks() {
  static Masks m;
  return m;
}

void draw_rows(GridCanvas& canvas, const SelectGrid& grid, int first, int last) {
  const Masks& m = masks();
  grid_canvas_fill(canvas, 255);
  for (int i = first * kColumns; i < std::min(kBrushes, last * kColumns); ++i)
    brush_select_draw_brush(canvas, grid, m.data[i].data(), m.w[i], m.h[i], i % kColumns,
                            i / kColumns);
}

// One scroll step: the offset moves one row and the grid is drawn again,
// only its visible rows or (as the dialog was first described) every row.
void scroll_steps(benchmark::State& state, bool visible_only) {
  std::vector<guchar> px(size_t(kColumns * kCell) * kViewH);
  GridCanvas canvas = {px.data(), kColumns * kCell, kViewH, 1};
  const int rows = select_grid_rows_for(kBrushes, kColumns);
  SelectGrid grid = {kCell, kCell, kColumns, rows, 0};
  for (auto _ : state) {
    grid.scroll_offset = (grid.scroll_offset + kCell) % (rows * kCell - kViewH);
    int first = 0, last = rows;
    if (visible_only) select_grid_visible_rows(grid, kViewH, &first, &last);
    draw_rows(canvas, grid, first, last);
    benchmark::DoNotOptimize(px.data());
  }
}
void BM_BrushGridScrollVisibleRows(benchmark::State& state) { scroll_steps(state, true); }
void BM_BrushGridScrollEveryRow(benchmark::State& state) { scroll_steps(state, false); }

// The floor: the visible area copied once from a grid drawn beforehand.
void BM_BrushGridScrollFloor(benchmark::State& state) {
  const int rows = select_grid_rows_for(kBrushes, kColumns);
  std::vector<guchar> all(size_t(kColumns * kCell) * rows * kCell);
  GridCanvas whole = {all.data(), kColumns * kCell, rows * kCell, 1};
  SelectGrid grid = {kCell, kCell, kColumns, rows, 0};
  draw_rows(whole, grid, 0, rows);
  std::vector<guchar> px(size_t(kColumns * kCell) * kViewH);
  int offset = 0;
  for (auto _ : state) {
    offset = (offset + kCell) % (rows * kCell - kViewH);
    memcpy(px.data(), all.data() + size_t(offset) * kColumns * kCell, px.size());
    benchmark::DoNotOptimize(px.data());
  }
}

}  // namespace

BENCHMARK(BM_ImportImage4000x3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertHistogram4000x3000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrushGridScrollVisibleRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrushGridScrollEveryRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrushGridScrollFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
