// Adaptive supersampling against a counting render function and a model of
// the sample grid: render counts, nested means, put-pixel order, progress
// rows and the refusal of working rows that cannot be allocated.
#include <math.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "paint/ops/supersample.h"
#include "tests/support/kesp_test.h"

// Keeps the sanitizer build's allocator answering a huge request with
// failure, as the normal one does, instead of ending the test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Renders through a function of the point and records every point asked.
struct Counter {
  std::function<SupersampleColor(double, double)> f;
  std::vector<std::pair<double, double>> points;
  static void render(double x, double y, SupersampleColor* c, gpointer data) {
    auto* self = static_cast<Counter*>(data);
    self->points.emplace_back(x, y);
    *c = self->f(x, y);
  }
};

struct Pixel {
  int x, y;
  SupersampleColor c;
};
void put(int x, int y, SupersampleColor c, gpointer data) {
  static_cast<std::vector<Pixel>*>(data)->push_back({x, y, c});
}

SupersampleColor grey(double v) { return {v, v, v, 1.0}; }

gint64 run(Counter& counter, int x1, int y1, int x2, int y2, int depth, double threshold,
           std::vector<Pixel>* pixels = nullptr) {
  return adaptive_supersample_area(x1, y1, x2, y2, depth, threshold, Counter::render, &counter,
                                   pixels ? put : nullptr, pixels, nullptr, nullptr);
}

// The model of a full split at threshold 0: the nested quarter means of the
// (s + 1)² grid, grid point (i, j) at (x + (i − half) / s, y + (j − half) / s).
double nested_mean(const std::function<double(double, double)>& f, int x, int y, int s, int i0,
                   int j0, int i1, int j1, int level, int depth) {
  const int half = s / 2;
  auto at = [&](int i, int j) { return f(x + double(i - half) / s, y + double(j - half) / s); };
  if (level > depth) return (at(i0, j0) + at(i1, j0) + at(i0, j1) + at(i1, j1)) * 0.25;
  const int im = (i0 + i1) / 2, jm = (j0 + j1) / 2;
  return (nested_mean(f, x, y, s, i0, j0, im, jm, level + 1, depth) +
          nested_mean(f, x, y, s, im, j0, i1, jm, level + 1, depth) +
          nested_mean(f, x, y, s, i0, jm, im, j1, level + 1, depth) +
          nested_mean(f, x, y, s, im, jm, i1, j1, level + 1, depth)) *
         0.25;
}

TEST(Supersample, RenderCallsFollowTheSharedGrid) {
  // Each grid point is rendered once: (s·w + 1)(s·h + 1) calls for a full
  // split, (w + 1)(h + 1) for a function that never splits.
  struct Case {
    const char* what;
    int w, h, depth;
    double threshold;
    bool constant;
    gint64 calls;
  } cases[] = {
      {"constant at depth 3", 7, 5, 3, 0.2, true, 8 * 6},
      {"constant at depth 0", 7, 5, 0, 0.0, true, 8 * 6},
      {"one pixel, constant", 1, 1, 2, 0.5, true, 4},
      {"threshold 0, depth 1", 4, 3, 1, 0.0, false, (2 * 4 + 1) * (2 * 3 + 1)},
      {"threshold 0, depth 3", 5, 2, 3, 0.0, false, (8 * 5 + 1) * (8 * 2 + 1)},
      {"threshold 0, constant, depth 2", 3, 3, 2, 0.0, true, (4 * 3 + 1) * (4 * 3 + 1)},
      {"depth 0 never splits", 6, 4, 0, 0.0, false, 7 * 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Counter counter;
    counter.f = c.constant ? std::function<SupersampleColor(double, double)>(
                                 [](double, double) { return grey(0.25); })
                           : [](double x, double y) { return grey(x * 0.37 + y * y * 0.11); };
    std::vector<Pixel> pixels;
    EXPECT_EQ(run(counter, 10, 20, 10 + c.w - 1, 20 + c.h - 1, c.depth, c.threshold, &pixels),
              c.calls);
    EXPECT_EQ(gint64(counter.points.size()), c.calls);
    std::map<std::pair<double, double>, int> seen;
    for (const auto& p : counter.points) EXPECT_EQ(++seen[p], 1) << p.first << "," << p.second;
    EXPECT_EQ(int(pixels.size()), c.w * c.h);
  }
}

TEST(Supersample, AFullSplitIsTheNestedMeanOfTheGrid) {
  auto f = [](double x, double y) { return sin(x * 1.3) + y * y * 0.01 + x * y * 0.07; };
  for (int depth : {1, 2, 3}) {
    SCOPED_TRACE(depth);
    Counter counter;
    counter.f = [&](double x, double y) {
      const double v = f(x, y);
      return SupersampleColor{v, 2 * v, -v, 0.5 * v};
    };
    std::vector<Pixel> pixels;
    run(counter, -2, 3, 2, 5, depth, 0.0, &pixels);
    const int s = 1 << depth;
    for (const Pixel& p : pixels) {
      const double want = nested_mean(f, p.x, p.y, s, 0, 0, s, s, 1, depth);
      EXPECT_NEAR(p.c.r, want, 1e-12) << p.x << "," << p.y;
      EXPECT_NEAR(p.c.g, 2 * want, 1e-12);
      EXPECT_NEAR(p.c.b, -want, 1e-12);
      EXPECT_NEAR(p.c.a, 0.5 * want, 1e-12);
    }
  }
  // Depth 1 written out: the mean of four quarter means over the 3 × 3
  // points half a pixel apart around (x, y).
  Counter counter;
  counter.f = [&](double x, double y) { return grey(f(x, y)); };
  std::vector<Pixel> pixels;
  run(counter, 4, 7, 4, 7, 1, 0.0, &pixels);
  ASSERT_EQ(pixels.size(), 1u);
  double q = 0;
  for (auto [i0, j0] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
    q += (f(4 + (i0 - 1) * 0.5, 7 + (j0 - 1) * 0.5) + f(4 + i0 * 0.5, 7 + (j0 - 1) * 0.5) +
          f(4 + (i0 - 1) * 0.5, 7 + j0 * 0.5) + f(4 + i0 * 0.5, 7 + j0 * 0.5)) *
         0.25;
  EXPECT_NEAR(pixels[0].c.r, q * 0.25, 1e-12);
}

TEST(Supersample, DepthZeroTakesTheFourCorners) {
  Counter counter;
  counter.f = [](double x, double y) { return grey(x + 10 * y); };
  std::vector<Pixel> pixels;
  EXPECT_EQ(run(counter, 3, 8, 3, 8, 0, 0.0, &pixels), 4);
  const std::vector<std::pair<double, double>> corners = {{3, 8}, {4, 8}, {3, 9}, {4, 9}};
  EXPECT_EQ(counter.points, corners);
  ASSERT_EQ(pixels.size(), 1u);
  EXPECT_DOUBLE_EQ(pixels[0].c.r, (3 + 80 + 4 + 80 + 3 + 90 + 4 + 90) / 4.0);
}

TEST(Supersample, OnlyPixelsWithDifferingCornersSplit) {
  // An edge at x = 5.2: only the pixel whose grid spans it splits (at
  // depth 2, once to the quarters crossing the edge, then once more).
  Counter counter;
  counter.f = [](double x, double) { return grey(x < 5.2 ? 0.0 : 1.0); };
  std::vector<Pixel> pixels;
  const gint64 calls = run(counter, 0, 0, 9, 0, 2, 0.5, &pixels);
  // Unsplit pixels cost their 2 × 2 shared corners: 11 × 2 = 22 points;
  // pixel 5 (grid 4.5 .. 5.5) adds its split points.
  EXPECT_GT(calls, 22);
  EXPECT_LT(calls, 22 + 25);
  for (const Pixel& p : pixels) {
    if (p.x != 5) {
      EXPECT_EQ(p.c.r, p.x < 5 ? 0.0 : 1.0) << p.x;
    }
  }
  const double mid = pixels[5].c.r;
  EXPECT_GT(mid, 0.0);
  EXPECT_LT(mid, 1.0);
  // The exact share: 0.3 of the pixel lies right of the edge; a depth-2
  // grid resolves quarter steps, so the mean lies within a quarter of it.
  EXPECT_NEAR(mid, 0.3, 0.25);
}

TEST(Supersample, PixelsArePutRowByRowLeftToRight) {
  Counter counter;
  counter.f = [](double x, double y) { return grey(x * y); };
  std::vector<Pixel> pixels;
  run(counter, -1, 2, 2, 4, 2, 0.1, &pixels);
  ASSERT_EQ(pixels.size(), 12u);
  size_t i = 0;
  for (int y = 2; y <= 4; y++)
    for (int x = -1; x <= 2; x++, i++) {
      EXPECT_EQ(pixels[i].x, x);
      EXPECT_EQ(pixels[i].y, y);
    }
}

TEST(Supersample, ProgressAfterEverySixteenthRow) {
  struct Case {
    int y1, y2;
    std::vector<int> rows;
  } cases[] = {{0, 40, {0, 16, 32}}, {5, 40, {16, 32}}, {5, 15, {}}, {-17, -1, {-16}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y1);
    Counter counter;
    counter.f = [](double, double) { return grey(0.5); };
    struct Report {
      int min, max, current;
    };
    std::vector<Report> reports;
    adaptive_supersample_area(
        0, c.y1, 2, c.y2, 1, 0.2, Counter::render, &counter, nullptr, nullptr,
        [](int min, int max, int current, gpointer data) {
          static_cast<std::vector<Report>*>(data)->push_back({min, max, current});
        },
        &reports);
    ASSERT_EQ(reports.size(), c.rows.size());
    for (size_t i = 0; i < reports.size(); i++) {
      EXPECT_EQ(reports[i].min, c.y1);
      EXPECT_EQ(reports[i].max, c.y2);
      EXPECT_EQ(reports[i].current, c.rows[i]);
    }
  }
}

TEST(Supersample, WorkingRowsThatCannotBeHadAreRefused) {
  // 2^9 sub-pixels across 2^31 − 1 pixels: the row length needs more than
  // 32 bits and the rows far more memory than there is.
  LogCapture log;
  Counter counter;
  counter.f = [](double, double) { return grey(0.5); };
  std::vector<Pixel> pixels;
  EXPECT_EQ(run(counter, 0, 0, G_MAXINT - 1, 0, 9, 0.2, &pixels), -1);
  EXPECT_TRUE(counter.points.empty());
  EXPECT_TRUE(pixels.empty());
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, "Not enough memory to supersample"));
  // An empty rectangle renders nothing.
  EXPECT_EQ(run(counter, 5, 0, 4, 3, 2, 0.2, &pixels), 0);
  EXPECT_TRUE(pixels.empty());
}

TEST(Supersample, ABadCallIsRefusedWithTheCheckMessage) {
  LogCapture log;
  Counter counter;
  counter.f = [](double, double) { return grey(0.5); };
  EXPECT_EQ(run(counter, 0, 0, 3, 3, 31, 0.2), 0);
  EXPECT_EQ(adaptive_supersample_area(0, 0, 3, 3, 2, 0.2, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr),
            0);
  EXPECT_TRUE(counter.points.empty());
  EXPECT_EQ(log.count(G_LOG_LEVEL_CRITICAL), 2);
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_CRITICAL, "(adaptive_supersample_area): assertion "
                                                 "`max_depth >= 0 && max_depth <= 30' failed."));
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_CRITICAL, "(adaptive_supersample_area): assertion "
                                                 "`render_func != nullptr' failed."));
}

}  // namespace
