// The stroke functions and the paint canvas without a display, pixel for
// pixel against a model of the dabs written here: where each dab falls, the
// mask it is cut from (hard, sub-pixel soft, pressure-scaled) and how
// continuous and incremental dabs combine. Painting a single colour on a
// transparent layer leaves the colour everywhere paint reached, so the
// model need only follow the alpha.
#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <string>
#include <vector>

#include "model/image_projection.h"
#include "pixel/paint_funcs.h"
#include "paint/airbrush.h"
#include "paint/eraser.h"
#include "paint/paint_core.h"
#include "paint/paint_tools.h"
#include "paint/paintbrush.h"
#include "paint/pencil.h"
#include "resources/brush_generated.h"
#include "resources/gradients.h"
#include "tests/paint/paint_fixture.h"

namespace {

using namespace paint_test;

// ---- The model ----

int rmul(int a, int b) {
  const int t = a * b + 128;
  return ((t >> 8) + t) >> 8;
}

// The derived masks, (W + 2) × (H + 2), from the one-dimensional phase
// weights (in 256ths): every source pixel spreads into its 3 × 3
// neighbourhood of the bordered mask.
const int kWeights[5][3] = {{128, 128, 0}, {64, 192, 0}, {0, 256, 0}, {0, 192, 64}, {0, 128, 128}};

int phase(double v) { return int((v - floor(v) + 0.125) * 4); }

Bytes model_soft(const Bytes& m, int W, int H, double x, double y) {
  const int i = phase(x), j = phase(y);
  Bytes out(size_t(W + 2) * (H + 2), 0);
  for (int r = 0; r < H; r++)
    for (int c = 0; c < W; c++)
      for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) {
          const int k = kWeights[j][a] * kWeights[i][b] / 256;
          guchar& d = out[size_t(r + a) * (W + 2) + c + b];
          d = guchar(std::min(255, d + m[size_t(r) * W + c] * k / 256));
        }
  return out;
}

Bytes model_hard(const Bytes& m, int W, int H) {
  Bytes out(size_t(W + 2) * (H + 2), 0);
  for (int r = 0; r < H; r++)
    for (int c = 0; c < W; c++)
      if (m[size_t(r) * W + c]) out[size_t(r + 1) * (W + 2) + c + 1] = 255;
  return out;
}

Bytes model_pressure(const Bytes& m, int W, int H, double x, double y, double p) {
  Bytes out = model_soft(m, W, H, x, y);
  if (int(p * 100 + 0.5) == 50) return out;
  for (guchar& v : out) v = guchar(std::min(255, int(v * p / 0.5)));
  return out;
}

struct ModelDab {
  double x, y;
};

// Dabs of a polyline at every multiple of the spacing (a fraction of the
// square brush's side), the remainder carried over.
std::vector<ModelDab> model_dabs(const std::vector<double>& pts, int side, double spacing) {
  std::vector<ModelDab> dabs;
  if (pts.size() == 2) return {{pts[0], pts[1]}};
  double travelled = 0;  // in brush units
  int next = 1;
  for (size_t i = 2; i + 1 < pts.size(); i += 2) {
    const double x0 = pts[i - 2], y0 = pts[i - 1], dx = pts[i] - x0, dy = pts[i + 1] - y0;
    const double len = hypot(dx, dy) / side;
    while (next * spacing <= travelled + len + 1e-12) {
      const double t = (next * spacing - travelled) / len;
      dabs.push_back({x0 + dx * t, y0 + dy * t});
      next++;
    }
    travelled += len;
  }
  return dabs;
}

enum class Hardness { Hard, Soft, Pressure };

// The alpha plane of a drawable painted by the dabs: continuous dabs add to
// the stroke's coverage, which is laid once over the pre-stroke alpha;
// incremental dabs are laid one over the other.
struct AlphaModel {
  int w, h;
  std::vector<int> before, coverage, alpha;
  AlphaModel(int w_, int h_, int a0)
      : w(w_), h(h_), before(size_t(w_) * h_, a0), coverage(size_t(w_) * h_, 0),
        alpha(size_t(w_) * h_, a0) {}

  void dab(const Bytes& brush, int W, int H, ModelDab p, Hardness hard, int opacity,
           bool incremental, bool erase = false) {
    const Bytes m = hard == Hardness::Hard ? model_hard(brush, W, H)
                    : hard == Hardness::Soft ? model_soft(brush, W, H, p.x, p.y)
                                             : model_pressure(brush, W, H, p.x, p.y, 0.5);
    const int mx = int(p.x) - (W + 2) / 2, my = int(p.y) - (H + 2) / 2;
    for (int r = 0; r < H + 2; r++)
      for (int c = 0; c < W + 2; c++) {
        const int x = mx + c, y = my + r;
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const int v = m[size_t(r) * (W + 2) + c];
        const size_t at = size_t(y) * w + x;
        const int k = opacity == 255 ? v : rmul(opacity, v);
        if (incremental) {
          alpha[at] = erase ? alpha[at] - rmul(alpha[at], k) : alpha[at] + rmul(255 - alpha[at], k);
        } else {
          coverage[at] += rmul(255 - coverage[at], k);
          alpha[at] = erase ? before[at] - rmul(before[at], coverage[at])
                            : before[at] + rmul(255 - before[at], coverage[at]);
        }
      }
  }
};

std::vector<int> alpha_plane(KespDrawable* d) {
  const Bytes px = pixel_access::read_all(d->tiles);
  std::vector<int> a(size_t(d->width) * d->height);
  for (size_t i = 0; i < a.size(); i++) a[i] = px[i * 4 + 3];
  return a;
}

// Where the two planes differ, as "x,y: got/want" (the first few).
std::string differences(const std::vector<int>& got, const std::vector<int>& want, int w) {
  std::string out;
  int n = 0;
  for (size_t i = 0; i < got.size(); i++)
    if (got[i] != want[i] && n++ < 8)
      out += std::to_string(i % w) + "," + std::to_string(i / w) + ": " + std::to_string(got[i]) +
             "/" + std::to_string(want[i]) + "  ";
  return out;
}

class PaintStroke : public PaintTest {};

TEST_F(PaintStroke, StrokeFunctionsMatchTheDabModel) {
  const int r = 3, side = 2 * r + 1;
  const Bytes disc = disc_mask(r);
  const guchar red[3] = {200, 30, 10};
  struct Case {
    const char* what;
    std::vector<double> points;
    Hardness hardness;
    int opacity;
    bool incremental;
    std::function<gboolean(KespDrawable*, int, const double*)> stroke;
  } cases[] = {
      {"pencil: the hard mask, continuous", {10.3, 10.7, 30.6, 12.2, 31.0, 25.9}, Hardness::Hard,
       255, false, pencil_stroke},
      {"paintbrush continuous: the pressure mask at pen pressure 0.5",
       {10.3, 10.7, 30.6, 12.2, 31.0, 25.9}, Hardness::Pressure, 255, false,
       [](KespDrawable* d, int n, const double* p) { return paintbrush_stroke(d, n, p, 0, 0, 0); }},
      {"paintbrush incremental builds up", {10.3, 10.7, 30.6, 12.2, 12.0, 12.5},
       Hardness::Pressure, 255, true,
       [](KespDrawable* d, int n, const double* p) { return paintbrush_stroke(d, n, p, 0, 1, 0); }},
      {"airbrush pressure 50: the soft mask at opacity 50", {5.5, 20.25, 40.75, 21.0},
       Hardness::Soft, 50, false,
       [](KespDrawable* d, int n, const double* p) { return airbrush_stroke(d, 50, n, p); }},
      {"one point is one dab", {17.6, 9.1}, Hardness::Hard, 255, false, pencil_stroke},
      {"a dab clamped at the top-left corner", {1.5, 0.75, 2.0, 4.0}, Hardness::Soft, 50, false,
       [](KespDrawable* d, int n, const double* p) { return airbrush_stroke(d, 50, n, p); }},
  };
  palette_set_foreground(red[0], red[1], red[2]);
  brush(side, side, disc, 25);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KespDrawable* d = rgba(48, 36, {0, 0, 0, 0});
    ASSERT_TRUE(c.stroke(d, int(c.points.size() / 2), c.points.data()));
    AlphaModel model(48, 36, 0);
    for (const ModelDab& p : model_dabs(c.points, side, 0.25))
      model.dab(disc, side, side, p, c.hardness, c.opacity, c.incremental);
    EXPECT_EQ(alpha_plane(d), model.alpha) << differences(alpha_plane(d), model.alpha, 48);
    // The colour is the foreground's wherever paint reached.
    const Bytes px = pixel_access::read_all(d->tiles);
    int off_colour = 0;
    for (size_t i = 0; i < px.size(); i += 4)
      if (px[i + 3] && (px[i] != red[0] || px[i + 1] != red[1] || px[i + 2] != red[2]))
        off_colour++;
    EXPECT_EQ(off_colour, 0);
    // The stroke is one undo step.
    const std::vector<int> painted = alpha_plane(d);
    ASSERT_TRUE(undo_pop(kesp_drawable_qimage(d)));
    EXPECT_EQ(alpha_plane(d), std::vector<int>(size_t(48) * 36, 0));
    ASSERT_TRUE(undo_redo(kesp_drawable_qimage(d)));
    EXPECT_EQ(alpha_plane(d), painted);
  }
}

TEST_F(PaintStroke, EraserHardAndSoftAgainstTheModel) {
  const Bytes disc = disc_mask(3);
  brush(7, 7, disc, 25);
  for (int hardness : {0, 1}) {
    SCOPED_TRACE(hardness ? "hard" : "soft");
    KespDrawable* d = rgba(40, 30, {50, 60, 70, 255});
    const std::vector<double> points = {8.25, 8.5, 30.5, 20.75};
    ASSERT_TRUE(eraser_stroke(d, 2, points.data(), hardness, 0));
    AlphaModel model(40, 30, 255);
    for (const ModelDab& p : model_dabs(points, 7, 0.25))
      model.dab(disc, 7, 7, p, hardness ? Hardness::Hard : Hardness::Soft, 255, false, true);
    EXPECT_EQ(alpha_plane(d), model.alpha) << differences(alpha_plane(d), model.alpha, 40);
  }
}

TEST_F(PaintStroke, KernelTable) {
  const int k11[9] = {16, 48, 0, 48, 144, 0, 0, 0, 0};
  const int k22[9] = {0, 0, 0, 0, 256, 0, 0, 0, 0};
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(subsample_kernels[1][1][i], k11[i]);
    EXPECT_EQ(subsample_kernels[2][2][i], k22[i]);
  }
  for (int j = 0; j < 5; j++)
    for (int i = 0; i < 5; i++) {
      int sum = 0;
      for (int n = 0; n < 9; n++) sum += subsample_kernels[j][i][n];
      EXPECT_EQ(sum, 256) << j << "," << i;
    }
}

TEST_F(PaintStroke, SubPixelPhases) {
  struct Case {
    double v;
    int phase;
  } phases[] = {{10.0, 0}, {10.2, 1}, {10.5, 2}, {10.75, 3}, {10.9, 4}, {-0.5, 2}, {-0.25, 3}};
  for (const auto& c : phases) EXPECT_EQ(paint_core_subsample_phase(c.v), c.phase) << c.v;

  // One pixel of 200: at x = 10.0 it splits half into its left neighbour,
  // at x = 10.5 it stays whole; at y = 10.5 nothing spreads vertically.
  MaskBuf* m = mask_buf_new(1, 1);
  mask_buf_data(m)[0] = 200;
  MaskBuf* at0 = paint_core_subsample_mask(m, 10.0, 10.5);
  EXPECT_EQ(Bytes(mask_buf_data(at0), mask_buf_data(at0) + 9), (Bytes{0, 0, 0, 100, 100, 0, 0, 0, 0}));
  MaskBuf* at5 = paint_core_subsample_mask(m, 10.5, 10.5);
  EXPECT_EQ(Bytes(mask_buf_data(at5), mask_buf_data(at5) + 9), (Bytes{0, 0, 0, 0, 200, 0, 0, 0, 0}));
  // Each phase is kept: asking again returns the same mask.
  EXPECT_EQ(paint_core_subsample_mask(m, 3.0, 7.5), at0);
  mask_buf_free(m);
  paint_core_invalidate_cache(nullptr);
}

TEST_F(PaintStroke, PressureScalesTheSoftMask) {
  const Bytes disc = disc_mask(2);
  MaskBuf* m = mask_buf_new(5, 5);
  memcpy(mask_buf_data(m), disc.data(), disc.size());
  struct Case {
    double p;
  } cases[] = {{0.0}, {0.5}, {1.0}, {0.3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    MaskBuf* got = paint_core_pressure_mask(m, 4.25, 4.75, c.p);
    ASSERT_EQ(got->width, 7);
    EXPECT_EQ(Bytes(mask_buf_data(got), mask_buf_data(got) + 49), model_pressure(disc, 5, 5, 4.25, 4.75, c.p));
    if (c.p == 0.5) EXPECT_EQ(got, paint_core_subsample_mask(m, 4.25, 4.75));
  }
  // Pressure 0 empties the mask; 1.0 doubles it up to 255.
  MaskBuf* none = paint_core_pressure_mask(m, 4.25, 4.75, 0.0);
  EXPECT_EQ(Bytes(mask_buf_data(none), mask_buf_data(none) + 49), Bytes(49, 0));
  mask_buf_free(m);
  paint_core_invalidate_cache(nullptr);
}

TEST_F(PaintStroke, HardMaskCoversEveryNonZeroPixel) {
  Bytes soft = {0, 1, 128, 255, 0, 7};
  MaskBuf* m = mask_buf_new(3, 2);
  memcpy(mask_buf_data(m), soft.data(), soft.size());
  MaskBuf* hard = paint_core_solid_mask(m);
  EXPECT_EQ(Bytes(mask_buf_data(hard), mask_buf_data(hard) + 20),
            (Bytes{0, 0, 0, 0, 0, /**/ 0, 0, 255, 255, 0, /**/ 0, 255, 0, 255, 0, /**/ 0, 0, 0, 0, 0}));
  mask_buf_free(m);
  paint_core_invalidate_cache(nullptr);
}

// Paints one dab of colour at the current point with the given settings.
struct DabSettings {
  guchar color[4];
  int brush_opacity, image_opacity, hardness, mode;
};
DabSettings settings;

void* settings_dab(PaintCore* pc, KespDrawable* d, int state) {
  if (state != PAINT_MOTION) return nullptr;
  TempBuf* canvas = paint_core_get_paint_area(pc, d);
  if (!canvas) return nullptr;
  guchar col[4];
  memcpy(col, settings.color, 4);
  col[canvas->bytes - 1] = 255;
  for (int i = 0; i < canvas->width * canvas->height; i++)
    memcpy(temp_buf_data(canvas) + i * canvas->bytes, col, canvas->bytes);
  paint_core_paste_canvas(pc, d, settings.brush_opacity, settings.image_opacity, 0,
                          settings.hardness, settings.mode);
  return nullptr;
}

// Two dabs on the same place within one stroke.
void two_dabs(KespDrawable* d, double x, double y, PaintFunc func = settings_dab) {
  PaintCore* pc = &non_interactive_paint_core;
  ASSERT_TRUE(paint_core_init(pc, d, x, y));
  pc->paint_func = func;
  func(pc, d, PAINT_MOTION);
  func(pc, d, PAINT_MOTION);
}

TEST_F(PaintStroke, ContinuousTwiceComposesOverThePreStrokePixels) {
  brush(3, 3, flat_mask(3, 3, 255));
  // Black at brush opacity one half, twice: the coverage grows to 191 and
  // is laid over the white of before the stroke (not over the first pass,
  // which would give 32).
  settings = {{0, 0, 0, 255}, 127, 255, HARD, CONTINUOUS};
  KespDrawable* d = rgba(16, 16);
  two_dabs(d, 8.5, 8.5);
  EXPECT_EQ(pixel_access::read_pixel(non_interactive_paint_core.canvas_tiles, 8, 8), Bytes{191});
  EXPECT_EQ(pixel_access::read_pixel(d->tiles, 8, 8), (Bytes{64, 64, 64, 255}));

  // The stroke's opacity is a ceiling in continuous mode; incremental dabs
  // build up past it.
  struct Case {
    int mode, alpha;
  } cases[] = {{CONTINUOUS, 127}, {INCREMENTAL, 191}};
  for (const Case& c : cases) {
    settings = {{0, 0, 0, 255}, 255, 127, HARD, c.mode};
    KespDrawable* t = rgba(16, 16, {0, 0, 0, 0});
    two_dabs(t, 8.5, 8.5);
    EXPECT_EQ(pixel_access::read_pixel(t->tiles, 8, 8)[3], c.alpha) << c.mode;
  }
}

TEST_F(PaintStroke, ReplaceWithoutAlphaIsANormalPaste) {
  brush(5, 5, disc_mask(2));
  for (int mode : {CONTINUOUS, INCREMENTAL}) {
    SCOPED_TRACE(mode);
    settings = {{10, 200, 30, 255}, 180, 255, SOFT, mode};
    KespImage* im = image(20, 20);
    KespDrawable* pasted = layer(im, 20, 20, RGB_GIMAGE, {90, 90, 90});
    KespDrawable* replaced = layer(im, 20, 20, RGB_GIMAGE, {90, 90, 90});
    two_dabs(pasted, 9.25, 10.5);
    auto replace_dab = [](PaintCore* pc, KespDrawable* d, int state) -> void* {
      if (state != PAINT_MOTION) return nullptr;
      TempBuf* canvas = paint_core_get_paint_area(pc, d);
      color_pixels(temp_buf_data(canvas), settings.color, canvas->width * canvas->height, 4);
      paint_core_replace_canvas(pc, d, settings.brush_opacity, settings.image_opacity,
                                settings.hardness, settings.mode);
      return nullptr;
    };
    two_dabs(replaced, 9.25, 10.5, replace_dab);
    EXPECT_EQ(pixel_access::read_all(replaced->tiles), pixel_access::read_all(pasted->tiles));
    EXPECT_NE(pixel_access::read_pixel(replaced->tiles, 9, 10), (Bytes{90, 90, 90}));
  }
}

TEST_F(PaintStroke, ReplaceOnAlphaNeedsIncrementalMode) {
  brush(5, 5, disc_mask(2));
  KespDrawable* d = rgba(20, 20, {1, 2, 3, 40});
  const Bytes before = pixel_access::read_all(d->tiles);
  auto replace_dab = [](PaintCore* pc, KespDrawable* dr, int mode) {
    TempBuf* canvas = paint_core_get_paint_area(pc, dr);
    const guchar col[4] = {250, 0, 0, 255};
    color_pixels(temp_buf_data(canvas), col, canvas->width * canvas->height, 4);
    paint_core_replace_canvas(pc, dr, 255, 255, SOFT, mode);
  };
  PaintCore* pc = &non_interactive_paint_core;
  ASSERT_TRUE(paint_core_init(pc, d, 10.5, 10.5));
  replace_dab(pc, d, CONTINUOUS);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "paint_core_replace only works in INCREMENTAL mode"));
  EXPECT_EQ(pixel_access::read_all(d->tiles), before);
  // Incremental: the centre is replaced whole, alpha included.
  replace_dab(pc, d, INCREMENTAL);
  EXPECT_EQ(pixel_access::read_pixel(d->tiles, 10, 10), (Bytes{250, 0, 0, 255}));
}

TEST_F(PaintStroke, ADabWhollyOutsideGivesNoCanvas) {
  brush(5, 5, disc_mask(2));
  KespDrawable* d = rgba(20, 20);
  PaintCore* pc = &non_interactive_paint_core;
  ASSERT_TRUE(paint_core_init(pc, d, 10, 10));
  struct Case {
    double x, y;
    bool canvas;
  } cases[] = {{-4.0, 10, false},  {-3.0, 10, true}, {22.0, 10, true}, {23.0, 10, false},
               {10, 1e300, false}, {NAN, 10, false}};
  for (const Case& c : cases) {
    pc->curx = c.x;
    pc->cury = c.y;
    EXPECT_EQ(paint_core_get_paint_area(pc, d) != nullptr, c.canvas) << c.x << "," << c.y;
  }
}

TEST_F(PaintStroke, FadeOutReaches154AtTheFadeDistance) {
  brush(1, 1, {255}, 25);
  struct Case {
    double fade, distance;
    int alpha;
  } cases[] = {{0, 40, 255}, {10, 0, 255}, {10, 10, 154}, {2, 200, 0}};
  for (const Case& c : cases) {
    KespDrawable* d = rgba(8, 8, {0, 0, 0, 0});
    PaintCore* pc = &non_interactive_paint_core;
    ASSERT_TRUE(paint_core_init(pc, d, 4.5, 4.5));
    pc->distance = c.distance;
    paintbrush_motion(pc, d, c.fade, 0, FALSE, 3);
    EXPECT_EQ(pixel_access::read_pixel(d->tiles, 4, 4)[3], c.alpha) << c.fade << " at " << c.distance;
  }
}

// A gradient whose colour at position p is (p, 1 - p, 0.5), alpha 1.
class GradientStroke : public PaintStroke {
 protected:
  void SetUp() override {
    PaintStroke::SetUp();
    saved_ = current_gradient;
    grad_ = grad_create_default_gradient();
    GradientSegment* s = grad_->segments;
    s->r0 = 0, s->g0 = 1, s->b0 = 0.5, s->a0 = 1;
    s->r1 = 1, s->g1 = 0, s->b1 = 0.5, s->a1 = 1;
    current_gradient = grad_;
  }
  void TearDown() override {
    current_gradient = saved_;
    grad_free_gradient(grad_);
    PaintStroke::TearDown();
  }
  Gradient* grad_ = nullptr;
  Gradient* saved_ = nullptr;
};

TEST_F(GradientStroke, ModesAroundTheSquareOfTheLength) {
  const double L = 2;  // the cycle is L² = 4 brush units
  struct Case {
    double distance;
    int mode;
    double pos, alpha;
  } cases[] = {
      {1, 0, 0.75, 1}, {1, 1, 0.25, 1}, {1, 2, 0.25, 1}, {1, 3, 0.75, 1},
      {4, 0, 0.0, 1},  {4, 1, 1.0, 1},  {4, 2, 1.0, 1},  {4, 3, 0.0, 1},
      // Past L²: an odd cycle runs forward in every mode; the once modes
      // are transparent from there on.
      {7, 0, 0.75, 0}, {7, 1, 0.75, 0}, {7, 2, 0.75, 1}, {7, 3, 0.75, 1},
      // An even cycle: the sawtooth restarts, the triangle runs backward.
      {9, 2, 0.25, 1}, {9, 3, 0.75, 1}, {9, 0, 1.0, 0},
  };
  PaintCore pc = {};
  for (const Case& c : cases) {
    pc.distance = c.distance;
    double r, g, b, a;
    paint_core_get_color_from_gradient(&pc, L, &r, &g, &b, &a, c.mode);
    EXPECT_NEAR(r, c.pos, 1e-9) << "D " << c.distance << " mode " << c.mode;
    EXPECT_EQ(a, c.alpha) << "D " << c.distance << " mode " << c.mode;
  }
}

TEST_F(GradientStroke, StrokeColoursComeFromTheGradientInTheDrawablesFormat) {
  brush(1, 1, {255}, 100);
  // A stroke with gradient length 0 paints in the foreground colour.
  palette_set_foreground(5, 6, 7);
  KespDrawable* plain = rgba(8, 8, {0, 0, 0, 0});
  const double one[2] = {3.5, 3.5};
  ASSERT_TRUE(paintbrush_stroke(plain, 1, one, 0, 0, 0));
  EXPECT_EQ(pixel_access::read_pixel(plain->tiles, 3, 3), (Bytes{5, 6, 7, 255}));

  // At distance 0 the triangle mode starts at the far end: (1, 0, 0.5).
  struct Case {
    const char* what;
    int base, type;
    Bytes before, after;
  } cases[] = {
      {"RGBA", RGB, RGBA_GIMAGE, {0, 0, 0, 0}, {255, 0, 127, 255}},
      // Gray: the intensity; the alpha byte is not overwritten by green.
      {"GRAY", GRAY, GRAY_GIMAGE, {9}, {90}},
      {"GRAYA", GRAY, GRAYA_GIMAGE, {9, 0}, {90, 255}},
      // Indexed: the nearest colormap entry, never an index past the map.
      {"INDEXED", INDEXED, INDEXED_GIMAGE, {0}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KespImage* im = image(8, 8, c.base);
    if (c.base == INDEXED) {
      const guchar map[9] = {0, 0, 0, 255, 255, 255, 250, 10, 120};
      if (!im->cmap) im->cmap = g_new0(guchar, COLORMAP_SIZE);
      memcpy(im->cmap, map, 9);
      im->num_cols = 3;
    }
    KespDrawable* d = layer(im, 8, 8, c.type, c.before);
    ASSERT_TRUE(paintbrush_stroke(d, 1, one, 0, 0, 2.0));
    EXPECT_EQ(pixel_access::read_pixel(d->tiles, 3, 3), c.after);
  }
}

TEST_F(GradientStroke, ColoursOutsideTheRangeAreClampedBeforeTheBytes) {
  brush(1, 1, {255}, 100);
  GradientSegment* s = grad_->segments;
  s->r0 = s->r1 = 7.5;
  s->g0 = s->g1 = -3;
  s->b0 = s->b1 = NAN;
  s->a0 = s->a1 = 2;
  KespDrawable* d = rgba(8, 8, {0, 0, 0, 0});
  const double one[2] = {3.5, 3.5};
  ASSERT_TRUE(paintbrush_stroke(d, 1, one, 0, 0, 2.0));
  EXPECT_EQ(pixel_access::read_pixel(d->tiles, 3, 3), (Bytes{255, 0, 0, 255}));
}

}  // namespace

namespace {

using namespace paint_test;

// One dab of a one-pixel brush at a pixel's centre shows the dab's brush
// opacity directly: the eraser's is the global opacity scaled by pen
// pressure / 0.5, the airbrush's its pressure setting scaled the same way,
// both held to 255.
TEST_F(PaintStroke, BrushOpacityFollowsPenPressure) {
  brush(1, 1, {255});
  struct Case {
    const char* tool;
    double setting, pen;
    int opacity;
  } cases[] = {
      {"eraser", 0, 0.5, 255}, {"eraser", 0, 0.25, 127}, {"eraser", 0, 1.0, 255},
      {"eraser", 0, 0.0, 0},   {"airbrush", 10, 0.5, 10}, {"airbrush", 100, 1.0, 200},
      {"airbrush", 0, 1.0, 0}, {"airbrush", 150, 1.0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tool << " " << c.setting << " at " << c.pen);
    const bool eraser = c.tool[0] == 'e';
    KespDrawable* d = rgba(4, 4, eraser ? Bytes{9, 9, 9, 255} : Bytes{0, 0, 0, 0});
    PaintCore* pc = &non_interactive_paint_core;
    ASSERT_TRUE(paint_core_init(pc, d, 1.5, 1.5));
    pc->curpressure = c.pen;
    if (eraser)
      eraser_motion(pc, d, FALSE, FALSE);
    else
      airbrush_motion(pc, d, c.setting);
    const int alpha = pixel_access::read_pixel(d->tiles, 1, 1)[3];
    EXPECT_EQ(eraser ? 255 - alpha : alpha, c.opacity);
  }
}

}  // namespace

namespace {

using namespace paint_test;

// What clone reads when it clones from the drawable it paints on: the
// pixels of before the stroke where the stroke has been, the drawable's
// own elsewhere, with the part off the drawable left out.
TEST_F(PaintStroke, OriginalImageIsThePreStrokePixels) {
  KespDrawable* d = rgba(150, 100);
  Bytes px(size_t(150) * 100 * 4);
  for (size_t i = 0; i < px.size(); i++) px[i] = guchar(i * 13 + i / 600);
  pixel_access::write_rect(d->tiles, 0, 0, 150, 100, px);
  brush(9, 9, disc_mask(4));
  const double pts[4] = {10, 10, 140, 90};
  PaintCore* pc = &non_interactive_paint_core;
  ASSERT_TRUE(paint_core_init(pc, d, pts[0], pts[1]));
  settings = {{0, 0, 0, 255}, 255, 255, HARD, CONTINUOUS};
  pc->paint_func = settings_dab;
  pc->startx = pc->lastx = pts[0];
  pc->starty = pc->lasty = pts[1];
  pc->curx = pts[2];
  pc->cury = pts[3];
  paint_core_interpolate(pc, d);
  ASSERT_NE(pixel_access::read_all(d->tiles), px);
  TempBuf* orig = paint_core_get_orig_image(pc, d, -5, 60, 145, 105);
  ASSERT_EQ(orig->width, 150);
  ASSERT_EQ(orig->height, 45);
  for (int y = 60; y < 100; y++)
    for (int x = 0; x < 145; x++)
      for (int c = 0; c < 4; c++)
        ASSERT_EQ(temp_buf_data(orig)[(size_t(y - 60) * 150 + x + 5) * 4 + c],
                  px[(size_t(y) * 150 + x) * 4 + c])
            << x << "," << y;
}

// The dab's coverage and combine have vector forms (AVX-512, AVX2) beside
// the baseline; all paint the same bytes. The stroke's dabs cross tile edges
// at many offsets, over random pixels, so rows split into every piece length.
TEST_F(PaintStroke, EveryVectorFormPaintsTheSameStroke) {
  std::mt19937 rng(5);
  Bytes mask = disc_mask(9);
  for (guchar& v : mask)
    if (v) v = guchar(1 + rng() % 255);
  brush(19, 19, mask, 20);
  const int W = 150, H = 100;
  Bytes px(size_t(W) * H * 4);
  for (guchar& v : px) v = guchar(rng() % 4 ? rng() : (rng() % 2) * 255);
  const std::vector<double> pts = {3.3, 5.1, 140.7, 30.2, 20.5, 95.6, 147.1, 97.9};
  struct Case {
    const char* what;
    DabSettings settings;
  } cases[] = {
      {"continuous, soft", {{200, 30, 10, 255}, 255, 255, SOFT, CONTINUOUS}},
      {"continuous, pressure, brush opacity 127", {{20, 130, 210, 255}, 127, 255, PRESSURE,
                                                   CONTINUOUS}},
      {"continuous, hard, image opacity 90", {{0, 0, 0, 255}, 255, 90, HARD, CONTINUOUS}},
      {"incremental, soft, both opacities", {{255, 255, 255, 255}, 180, 200, SOFT, INCREMENTAL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings = c.settings;
    std::vector<Bytes> painted;
    for (int isa : {2, 1, 0}) {
      paint_funcs_use_avx2(isa > 0);
      paint_funcs_use_avx512(isa > 1);
      KespDrawable* d = rgba(W, H);
      pixel_access::write_all(d->tiles, px);
      EXPECT_TRUE(paint_core_stroke(d, int(pts.size() / 2), pts.data(), settings_dab));
      painted.push_back(pixel_access::read_all(d->tiles));
    }
    paint_funcs_use_avx2(true);
    EXPECT_NE(painted[2], px);
    EXPECT_EQ(painted[0], painted[2]) << "AVX-512";
    EXPECT_EQ(painted[1], painted[2]) << "AVX2";
  }
}

}  // namespace
