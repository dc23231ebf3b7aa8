// Row compositing: fixed-point arithmetic, layer modes (against pixman where
// the modes have an independent definition), combine rules, dissolve, the
// colour-index cache and colour conversions.
#include <pixman.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "pixel/paint_funcs.h"
#include "tests/support/kesp_test.h"

namespace {

// Fixture for tests that need the paint functions set up. PixmanModes and VectorPaths build on it.
// The plain TEST cases in between run without it, so what they call has to work without
// paint_funcs_setup().
class CompositeRowsTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    paint_funcs_setup();
  }
  void TearDown() override {
    paint_funcs_free();
    KespTest::TearDown();
  }
};

const int kAll[4] = {1, 1, 1, 1};

// Half-way cases can't occur: a * b / 255 ending in .5 would need 2 * a * b, an even number, to
// equal an odd multiple of 255. The direction in which the 0.5 rounds therefore doesn't matter.
TEST(FixedPoint, RoundMulIsExactRoundingForAllBytes) {
  for (int a = 0; a < 256; a++)
    for (int b = 0; b < 256; b++)
      ASSERT_EQ(round_mul(a, b), int(std::floor(a * b / 255.0 + 0.5))) << a << " " << b;
}

TEST(FixedPoint, RoundMul3FollowsItsFormulaForAllTriples) {
  for (int a = 0; a < 256; a++)
    for (int b = 0; b < 256; b++)
      for (int c = 0; c < 256; c++) {
        const long long t = (long long)a * b * c + 32603;
        // Shifts stand in for a division by 65025. For three times 255, t is 16613978, t >> 7 is
        // 129796, their sum is 16743774, and the shift by 16 gives 255.
        const int expect = int(((t >> 7) + t) >> 16);
        // The plain comparison keeps the assertion machinery out of nearly 17 million rounds. FAIL
        // leaves the test at the first mismatch.
        if (round_mul3(a, b, c) != expect) FAIL() << a << " " << b << " " << c;
      }
}

TEST(FixedPoint, KnownValues) {
  EXPECT_EQ(round_mul(255, 255), 255);
  EXPECT_EQ(round_mul(128, 255), 128);
  EXPECT_EQ(round_mul(1, 127), 0);
  // The first factor may be negative, and the result then mirrors the positive case.
  EXPECT_EQ(round_mul(-255, 128), -128);
  EXPECT_EQ(round_mul3(255, 255, 255), 255);
  // The product is 32512, a hair under half of 65025, so exact rounding would give 0. The formula
  // adds 32603 to get 65115, then 65115 >> 7 = 508, and 65623 >> 16 = 1. Code that expects exact
  // rounding of three factors would be off here.
  EXPECT_EQ(round_mul3(1, 128, 254), 1);  // the formula, not exact rounding
}

// Runs mode over one row of RGBA pixels and combines the result (opacity
// 255, no mask) over src1, as the projection does.
std::vector<guchar> composite_row(const std::vector<guchar>& s1, const std::vector<guchar>& s2,
                                  int mode, int opacity = 255) {
  const int n = int(s1.size() / 4);
  std::vector<guchar> out(s1.size());
  const guchar* result = nullptr;
  int affects = 0;
  // The first of two steps: it applies the mode, points result at the row to combine, and returns
  // the combine type that fits it. The type, result and affects belong together and go into
  // combine_row unchanged.
  const int type = layer_mode_apply_row(s1.data(), s2.data(), &result, 0, 0, opacity, n, mode,
                                        4, 4, 1, 1, &affects);
  // Dissolve has already used up the opacity in choosing which pixels to keep. Applying it a
  // second time would make the kept pixels translucent.
  combine_row(type, s1.data(), result, out.data(), nullptr, nullptr,
              mode == DISSOLVE_MODE ? 255 : opacity, kAll, affects, n, 4, 4);
  return out;
}

// pixman on x8r8g8b8-style opaque pixels given as RGBA bytes.
std::vector<guchar> pixman_row(const std::vector<guchar>& dst, const std::vector<guchar>& src,
                               pixman_op_t op) {
  // pixman clips with 16-bit regions: composite in rows of 256 pixels.
  const int n = int(dst.size() / 4);
  // 65536 pixels become a 256 × 256 image. Above 256 the count has to be a multiple of 256: 300
  // pixels would give one row of 256 and leave the last 44 uncomposited. An empty input isn't
  // allowed either, since it would divide by zero.
  const int w = std::min(n, 256), h = n / w;
  std::vector<uint32_t> d(n), s(n);
  // pixman defines a8r8g8b8 by the bits of a 32-bit word: alpha on top, then red, green and blue.
  // Building the word with shifts, and taking it apart the same way below, works for either byte
  // order.
  auto pack = [](const guchar* p) {
    return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  };
  for (int i = 0; i < n; i++) {
    d[i] = pack(&dst[4 * i]);
    s[i] = pack(&src[4 * i]);
  }
  // The images use the memory of d and s directly and don't own it, so both vectors have to
  // outlive them. The composite writes its result into d, which is read after the images are
  // released.
  pixman_image_t* di = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, d.data(), w * 4);
  pixman_image_t* si = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, s.data(), w * 4);
  pixman_image_composite32(op, si, nullptr, di, 0, 0, 0, 0, 0, 0, w, h);
  pixman_image_unref(di);
  pixman_image_unref(si);
  std::vector<guchar> out(dst.size());
  for (int i = 0; i < n; i++) {
    out[4 * i + 0] = guchar(d[i] >> 16);
    out[4 * i + 1] = guchar(d[i] >> 8);
    out[4 * i + 2] = guchar(d[i]);
    out[4 * i + 3] = guchar(d[i] >> 24);
  }
  return out;
}

// One mode with its pixman counterpart. name also becomes part of the test's name, so it must be
// unique and made of letters and digits.
struct PixmanCase {
  int mode;
  pixman_op_t op;
  const char* name;
};

class PixmanModes : public CompositeRowsTest, public ::testing::WithParamInterface<PixmanCase> {};

TEST_P(PixmanModes, AgreeOnEveryOpaqueBytePair) {
  // Pixel i = (a, b): bottom (a, b, 255 - a), top (b, a, 255 - b).
  std::vector<guchar> bottom(65536 * 4), top(65536 * 4);
  for (int a = 0; a < 256; a++)
    for (int b = 0; b < 256; b++) {
      guchar* p = &bottom[(a * 256 + b) * 4];
      guchar* q = &top[(a * 256 + b) * 4];
      // Each colour channel sees all 65536 byte pairs in its own arrangement: (a, b), (b, a) and
      // (255 - a, 255 - b). Swapped operands or mixed-up channels can't cancel out that way. With
      // both alphas at 255, the combine step passes the mode's result through unchanged.
      p[0] = guchar(a), p[1] = guchar(b), p[2] = guchar(255 - a), p[3] = 255;
      q[0] = guchar(b), q[1] = guchar(a), q[2] = guchar(255 - b), q[3] = 255;
    }
  const auto ours = composite_row(bottom, top, GetParam().mode);
  const auto theirs = pixman_row(bottom, top, GetParam().op);
  int mismatches = 0;
  // The counter is raised for each differing byte, but only the first five are printed, so a
  // broken mode doesn't flood the log and the total at the end is still right.
  for (size_t i = 0; i < ours.size(); i++)
    if (ours[i] != theirs[i] && mismatches++ < 5)
      ADD_FAILURE() << GetParam().name << " pixel " << i / 4 << " byte " << i % 4 << ": "
                    << int(ours[i]) << " vs " << int(theirs[i]);
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PixmanModes,
    ::testing::Values(PixmanCase{MULTIPLY_MODE, PIXMAN_OP_MULTIPLY, "Multiply"},
                      PixmanCase{SCREEN_MODE, PIXMAN_OP_SCREEN, "Screen"},
                      PixmanCase{DIFFERENCE_MODE, PIXMAN_OP_DIFFERENCE, "Difference"},
                      PixmanCase{ADDITION_MODE, PIXMAN_OP_ADD, "Addition"},
                      PixmanCase{DARKEN_ONLY_MODE, PIXMAN_OP_DARKEN, "Darken"},
                      PixmanCase{LIGHTEN_ONLY_MODE, PIXMAN_OP_LIGHTEN, "Lighten"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompositeRowsTest, NormalOverOpaqueBottomMatchesPixmanOverWithinOneBelow) {
  // Every (bottom colour, top colour, top alpha): pixman takes premultiplied
  // colour and rounds where the float rule truncates.
  std::vector<guchar> bottom(65536 * 4), top(65536 * 4), pre(65536 * 4);
  // One pass per top alpha, each with all 65536 colour pairs, covers the full range without
  // holding 16 million pixels at once.
  for (int a2 = 0; a2 < 256; a2++) {
    for (int s1 = 0; s1 < 256; s1++)
      for (int s2 = 0; s2 < 256; s2++) {
        const int i = (s1 * 256 + s2) * 4;
        bottom[i] = bottom[i + 1] = bottom[i + 2] = guchar(s1);
        bottom[i + 3] = 255;
        top[i] = top[i + 1] = top[i + 2] = guchar(s2);
        top[i + 3] = guchar(a2);
        // Over expects colours already multiplied by their alpha, so pixman gets this row while
        // composite_row gets the plain colours in top.
        pre[i] = pre[i + 1] = pre[i + 2] = guchar(round_mul(s2, a2));
        pre[i + 3] = guchar(a2);
      }
    const auto ours = composite_row(bottom, top, NORMAL_MODE);
    const auto theirs = pixman_row(bottom, pre, PIXMAN_OP_OVER);
    for (size_t i = 0; i < ours.size(); i++) {
      // The only allowed difference is one below. Over a black bottom, colour 1 with alpha 254 is
      // 0.996: the float rule cuts it to 0, while premultiplying rounds it to 1. A result above
      // pixman's would mean a different error.
      const int diff = int(ours[i]) - int(theirs[i]);
      ASSERT_TRUE(diff == 0 || diff == -1)
          << "a2 " << a2 << " pixel " << i / 4 << ": " << int(ours[i]) << " vs "
          << int(theirs[i]);
    }
  }
}

// Scalar model of the per-channel modes without an outside reference.
int model_op(int mode, int a, int b) {
  switch (mode) {
    case OVERLAY_MODE: {
      // For a = 200 and b = 100, m is 20000 and s is 55 * 155 = 8525, which round to 78 and 33.
      // Then (255 - 33 - 78) * 200 / 255 rounds to 113, and adding 78 gives 191. Rounding only
      // once at the end can give other bytes, so the order of rounding is part of the rule.
      const int m = a * b, s = (255 - a) * (255 - b);
      // round_mul(255 - s' - m', a) + m' with the products rounded first
      const int mr = int(std::floor(m / 255.0 + 0.5)), sr = int(std::floor(s / 255.0 + 0.5));
      return int(std::floor((255 - sr - mr) * a / 255.0 + 0.5)) + mr;
    }
    case SUBTRACT_MODE:
      return a > b ? a - b : 0;
    case DIVIDE_MODE:
      // Adding 1 to b avoids a division by zero, and the cap keeps quotients in a byte: 100 over 0
      // gives 25600, capped to 255.
      return std::min(a * 256 / (b + 1), 255);
    default:
      // Equal to no byte, so a mode without a formula here fails the comparison instead of passing
      // by chance.
      return -1;
  }
}

TEST_F(CompositeRowsTest, OverlaySubtractDivideFollowTheirFormulas) {
  for (int mode : {OVERLAY_MODE, SUBTRACT_MODE, DIVIDE_MODE}) {
    std::vector<guchar> s1(65536 * 2), s2(65536 * 2);  // gray with alpha
    for (int a = 0; a < 256; a++)
      for (int b = 0; b < 256; b++) {
        const int i = (a * 256 + b) * 2;
        // The alphas are the colour values exchanged, b below and a on top, so the same 65536
        // pixels also run through all pairs of alphas.
        s1[i] = guchar(a), s1[i + 1] = guchar(b);
        s2[i] = guchar(b), s2[i + 1] = guchar(a);
      }
    const guchar* result = nullptr;
    // Starts at a value that is not expected, so the check for 0 also proves that the call sets
    // it.
    int affects = -1;
    const int type = layer_mode_apply_row(s1.data(), s2.data(), &result, 0, 0, 255, 65536,
                                          mode, 2, 2, 1, 1, &affects);
    EXPECT_EQ(type, COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA);
    EXPECT_EQ(affects, 0);
    for (int a = 0; a < 256; a++)
      for (int b = 0; b < 256; b++) {
        const int i = (a * 256 + b) * 2;
        ASSERT_EQ(result[i], model_op(mode, a, b)) << mode << ": " << a << " " << b;
        ASSERT_EQ(result[i + 1], std::min(a, b));  // min of the alphas
      }
  }
}

TEST_F(CompositeRowsTest, ModeExamplesAndDefaults) {
  struct Case {
    int mode;
    int a, b, expect;
  } cases[] = {{MULTIPLY_MODE, 200, 100, 78},
               {SCREEN_MODE, 200, 100, 222},
               {DIVIDE_MODE, 100, 0, 255},
               {DARKEN_ONLY_MODE, 30, 40, 30}};
  for (const auto& c : cases) {
    const guchar s1[2] = {guchar(c.a), 200}, s2[2] = {guchar(c.b), 90};
    const guchar* result = nullptr;
    int affects;
    layer_mode_apply_row(s1, s2, &result, 0, 0, 255, 1, c.mode, 2, 2, 1, 1, &affects);
    // Multiply gives 200 * 100 / 255 = 78. Screen gives 255 minus the rounded 55 * 155 / 255 = 33,
    // which is 222. The alpha is the smaller of 200 and 90 in all these modes.
    EXPECT_EQ(result[0], c.expect) << c.mode;
    EXPECT_EQ(result[1], 90);
  }
  // Normal hands back source 2 itself; default combine types by alpha.
  const guchar p[4] = {1, 2, 3, 4};
  const guchar* result = nullptr;
  int affects;
  EXPECT_EQ(layer_mode_apply_row(p, p, &result, 0, 0, 255, 1, NORMAL_MODE, 3, 3, 0, 0, &affects),
            COMBINE_COLOR_WITH_COLOR);
  // The pointer itself is compared: no copy is made, so the source row has to stay valid and
  // unchanged until it has been combined.
  EXPECT_EQ(result, p);
  EXPECT_EQ(affects, 1);
  EXPECT_EQ(layer_mode_apply_row(p, p, &result, 0, 0, 255, 1, NORMAL_MODE, 3, 4, 0, 1, &affects),
            COMBINE_COLOR_WITH_COLOR_ALPHA);
  // Without alpha in the bottom row there is nothing to paint behind, so the mode asks for no
  // combination at all.
  EXPECT_EQ(layer_mode_apply_row(p, p, &result, 0, 0, 255, 1, BEHIND_MODE, 3, 3, 0, 0, &affects),
            NO_COMBINATION);
  EXPECT_EQ(layer_mode_apply_row(p, p, &result, 0, 0, 255, 1, ERASE_MODE, 4, 4, 1, 1, &affects),
            ERASE_COLOR);
  EXPECT_EQ(layer_mode_apply_row(p, p, &result, 0, 0, 255, 1, REPLACE_MODE, 4, 3, 1, 0, &affects),
            REPLACE_COLOR);
  // Multiplying colour-map indices has no meaning, so Multiply is refused on indexed rows, while
  // Behind has an indexed form of its own.
  EXPECT_EQ(layer_mode_apply_indexed_row(p, p, &result, MULTIPLY_MODE, 1, 0),
            NO_COMBINATION);
  EXPECT_EQ(layer_mode_apply_indexed_row(p, p, &result, BEHIND_MODE, 1, 1), BEHIND_INDEXED);
}

TEST_F(CompositeRowsTest, HueSaturationValueAndColorExamples) {
  struct Case {
    int mode;
    guchar s1[3], s2[3], expect[3];
  } cases[] = {
      {VALUE_MODE, {255, 0, 0}, {100, 100, 100}, {100, 0, 0}},
      {SATURATION_MODE, {255, 0, 0}, {100, 100, 100}, {255, 255, 255}},
      {HUE_MODE, {255, 0, 0}, {0, 0, 200}, {0, 0, 255}},
      {COLOR_MODE, {255, 0, 0}, {0, 0, 255}, {0, 0, 254}},
  };
  // Each mode takes some components from the top and keeps the rest of the bottom. Value turns red
  // into 100, 0, 0. Saturation 0 from a gray top leaves only red's value of 255, which is white.
  // Hue takes blue but keeps red's full saturation and value, so the 200 has no effect. Color ends
  // at 254 because of integer loss on the way.
  for (const auto& c : cases) {
    const guchar* result = nullptr;
    int affects;
    layer_mode_apply_row(c.s1, c.s2, &result, 0, 0, 255, 1, c.mode, 3, 3, 0, 0, &affects);
    for (int b = 0; b < 3; b++) EXPECT_EQ(result[b], c.expect[b]) << c.mode << " byte " << b;
  }
  // On gray the colour modes pass source 2 through.
  const guchar g1[1] = {10}, g2[1] = {20};
  const guchar* result = nullptr;
  int affects;
  layer_mode_apply_row(g1, g2, &result, 0, 0, 255, 1, HUE_MODE, 1, 1, 0, 0, &affects);
  EXPECT_EQ(result, g2);
}

TEST(ColorSpaces, ConversionsInvertEachOther) {
  int r = 255, g = 0, b = 0;
  rgb_to_hsv(&r, &g, &b);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(b, 255);
  r = 0, g = 0, b = 255;
  rgb_to_hsv(&r, &g, &b);
  // Hue is scaled so that a full turn is 255: blue at 240 degrees is 240 * 255 / 360 = 170.
  EXPECT_EQ(r, 170);
  // Integer hue, lightness and saturation lose a little; a wrong formula
  // would be off by far more.
  int worst = 0;
  double total = 0;
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; i++) {
    const int c[3] = {int(rng() % 256), int(rng() % 256), int(rng() % 256)};
    int h = c[0], s = c[1], v = c[2];
    rgb_to_hsv(&h, &s, &v);
    // 255 would be a full turn and so the same hue as 0. Red has to come out as 0, so each hue has
    // a single value.
    EXPECT_LT(h, 255);
    hsv_to_rgb(&h, &s, &v);
    int x = c[0], y = c[1], z = c[2];
    rgb_to_hls(&x, &y, &z);
    // The conversions work in place, and the second variable carries lightness after rgb_to_hls.
    // It must agree with the function that computes lightness alone.
    EXPECT_EQ(y, rgb_to_lightness(c[0], c[1], c[2]));
    hls_to_rgb(&x, &y, &z);
    const int back1[3] = {h, s, v}, back2[3] = {x, y, z};
    for (int k = 0; k < 3; k++) {
      worst = std::max({worst, std::abs(back1[k] - c[k]), std::abs(back2[k] - c[k])});
      total += std::abs(back1[k] - c[k]) + std::abs(back2[k] - c[k]);
    }
  }
  EXPECT_LE(worst, 10);
  // Each colour adds six differences, three per colour space. The limit of 10 catches a single bad
  // colour, and the average catches a small shift spread over all of them.
  EXPECT_LT(total / (20000 * 6), 1.0);
}

// Model of combine types 8 and 9, written from their rules.
void model_combine(const guchar* s1, const guchar* s2, guchar* d, int m, bool has_mask,
                   int op, const int* affect, int affects_alpha, int bytes1, bool ha2) {
  const int alpha = bytes1 - 1;
  int e;
  // e is the weight of the top pixel, built from opacity, mask and the top's own alpha if it has
  // one. The branches follow the number of factors, because two are rounded exactly and three go
  // through round_mul3, which can round differently.
  if (!ha2)
    e = has_mask ? (op == 255 ? m : round_mul(op, m)) : op;
  else if (has_mask)
    e = op == 255 ? round_mul(s2[alpha], m) : round_mul3(s2[alpha], m, op);
  else
    e = op == 255 ? s2[alpha] : round_mul(op, s2[alpha]);
  const int a1 = s1[alpha];
  // The top covers part of what the bottom leaves open. With a1 = 100 and e = 128, the open 155
  // gives 78, so the new alpha is 178.
  const int n = a1 + round_mul(255 - a1, e);
  for (int b = 0; b < alpha; b++) {
    d[b] = s1[b];
    // Skips channels that are switched off, tops without weight, and a new alpha of 0, which would
    // otherwise divide by zero below.
    if (!affect[b] || e == 0 || n == 0) continue;
    // The top then makes up all of the new alpha and its colour is copied exactly. This happens
    // over a transparent bottom, at weight 255, and where rounding makes the two meet: a1 = 1 with
    // e = 254 gives 1 + 253.
    if (n == e) {
      d[b] = s2[b];
    } else {
      // With e = 128 and n = 178 the top's share is 0.719, so 200 over 10 gives 143.82 + 2.81 =
      // 146.63, stored as 146. The small addend stops a sum that should be whole from being cut
      // down by one through float error. The steps stay in float, because another precision could
      // move results across a whole number.
      const float ratio = float(e) / float(n), comp = 1.0f - ratio;
      const float v1 = float(s2[b]) * ratio;
      const float v2 = float(s1[b]) * comp;
      d[b] = guchar(int(v1 + v2 + 0.0001f));
    }
  }
  // With affects_alpha off, a bottom pixel that has some alpha keeps it. A fully transparent one
  // still takes the new alpha, or the colour written there would remain invisible.
  if (affects_alpha)
    d[alpha] = guchar(affect[alpha] ? n : a1);
  else
    d[alpha] = guchar(a1 ? a1 : (affect[alpha] ? n : 0));
}

// 2: AVX-512 where the processor has it, 1: AVX2 at most, 0: the baseline.
class VectorPaths : public CompositeRowsTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    CompositeRowsTest::SetUp();
    // Set after the base fixture's setup so that nothing done there can undo the choice. 2 allows
    // both instruction sets, 1 only the first, and 0 neither.
    paint_funcs_use_avx2(GetParam() > 0);
    paint_funcs_use_avx512(GetParam() > 1);
  }
  void TearDown() override {
    paint_funcs_use_avx2(true);
    CompositeRowsTest::TearDown();
  }
};
INSTANTIATE_TEST_SUITE_P(Isa, VectorPaths, ::testing::Values(2, 1, 0), [](const auto& info) {
  return info.param == 2 ? "avx512" : info.param == 1 ? "avx2" : "baseline";
});

// n bytes that end where an unreadable page begins: a vector form that
// reads or writes a lane past a row's end faults instead of passing.
class GuardedBytes {
 public:
  explicit GuardedBytes(size_t n) : n_(n) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Rounds n up to whole pages and adds one page as the guard. With 4096-byte pages, n = 100
    // gives 8192, and data() then starts at offset 3996, so its last byte touches the guard. Only
    // the far end is watched this way, and the start has no particular alignment.
    total_ = (n + page - 1) / page * page + page;
    base_ = static_cast<guchar*>(
        mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    EXPECT_NE(base_, MAP_FAILED);
    EXPECT_EQ(mprotect(base_ + total_ - page, page, PROT_NONE), 0);
  }
  ~GuardedBytes() { munmap(base_, total_); }
  // A copy would unmap the same pages a second time in its destructor.
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  guchar* data() { return base_ + total_ - size_t(sysconf(_SC_PAGESIZE)) - n_; }
  // Copies exactly the size given at construction, so v must hold at least that many bytes.
  void assign(const std::vector<guchar>& v) { memcpy(data(), v.data(), n_); }
  std::vector<guchar> bytes() { return std::vector<guchar>(data(), data() + n_); }

 private:
  size_t n_, total_ = 0;
  guchar* base_ = nullptr;
};

// Random bytes with the ends of the range frequent, where the rules branch.
std::vector<guchar> random_bytes(std::mt19937& rng, size_t n) {
  std::vector<guchar> v(n);
  // Two bytes in three are random; the third is 0 or 255 with equal chance. Purely random bytes
  // would hit each end only once in 256.
  for (auto& b : v) b = guchar(rng() % 3 ? rng() : (rng() % 2) * 255);
  return v;
}

// Lengths around the vector groups (8 and 16 pixels) and the pieces a dab
// row leaves at tile edges.
const int kRowLengths[] = {1, 2, 3, 5, 7, 8, 9, 12, 15, 16, 17, 20, 23, 31, 33, 40, 52, 63};

TEST_P(VectorPaths, CombineRowsOfEveryLengthAgreeWithModelUpToTheirEnds) {
  std::mt19937 rng(29);
  for (int length : kRowLengths)
    for (int variant = 0; variant < 16; variant++) {
      SCOPED_TRACE(testing::Message() << "length " << length << " variant " << variant);
      const bool has_mask = variant & 1;
      // The remainder by 255 stops at 254, so this branch can't drift into the full-opacity case
      // that the other one covers.
      const int opacity = variant & 2 ? 255 : int(rng() % 255);
      const int affects_alpha = variant & 4 ? 1 : 0;
      // Only alphas and mask bytes of 0 and 255: whole groups where the
      // weight is 0 or all of the new alpha, which skip the blend.
      const bool extremes = variant & 8;
      // Three rows with a gap after each, the last ending at the guard page.
      const int rows = 3, stride = length * 4 + 4 * int(rng() % 3), mstride = length + 1;
      // The last row counts without its gap, so its final pixel lies right against the guard page.
      // With length 5 and stride 24 that is 48 + 20 = 68 bytes.
      const size_t size = size_t(stride) * (rows - 1) + length * 4;
      const size_t msize = size_t(mstride) * (rows - 1) + length;
      std::vector<guchar> s1 = random_bytes(rng, size), s2 = random_bytes(rng, size),
                          m = random_bytes(rng, msize);
      if (extremes) {
        // The stride is a multiple of four, so stepping by four from byte 3 keeps landing on
        // alphas across the row gaps.
        for (size_t i = 3; i < size; i += 4) s1[i] = guchar(rng() % 2 * 255);
        for (size_t i = 3; i < size; i += 4) s2[i] = guchar(rng() % 2 * 255);
        for (guchar& v : m) v = guchar(rng() % 2 * 255);
      }
      // Starting from source 1 gives the gap bytes between rows an expected value too, so writing
      // into a gap fails the comparison.
      std::vector<guchar> want = s1;
      for (int r = 0; r < rows; r++)
        for (int i = 0; i < length; i++) {
          const size_t at = size_t(r) * stride + 4 * i;
          model_combine(&s1[at], &s2[at], &want[at], m[size_t(r) * mstride + i], has_mask,
                        opacity, kAll, affects_alpha, 4, true);
        }
      GuardedBytes g1(size), g2(size), gm(msize), gd(size);
      g1.assign(s1);
      g2.assign(s2);
      gm.assign(m);
      // One row at a time into another buffer, and all rows in place over
      // source 1 (as a paint stroke combines over the drawable).
      gd.assign(s1);
      for (int r = 0; r < rows; r++)
        combine_row(COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA, g1.data() + r * stride,
                    g2.data() + r * stride, gd.data() + r * stride,
                    has_mask ? gm.data() + r * mstride : nullptr, nullptr, opacity, kAll,
                    affects_alpha, length, 4, 4);
      EXPECT_EQ(gd.bytes(), want) << "row by row";
      // Runs second because it overwrites g1, which the row-by-row calls above still read as their
      // source.
      combine_rows_color_alpha_with_color(g1.data(), stride, g2.data(), stride, g1.data(),
                                          stride, has_mask ? gm.data() : nullptr, mstride,
                                          opacity, kAll, affects_alpha, length, rows, 4, TRUE);
      EXPECT_EQ(g1.bytes(), want) << "rows in place";
    }
}

TEST_P(VectorPaths, CoverageRowsAgreeWithModelUpToTheirEnds) {
  std::mt19937 rng(31);
  for (int bytes : {4, 2})
    for (int length : kRowLengths)
      for (int opacity : {255, 0, int(rng() % 255)}) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes, length " << length << " opacity "
                                        << opacity);
        // Three rows with a gap after each, the last ending at the guard page.
        const int rows = 3, cstride = length + 2, mstride = length + 5,
                  pstride = length * bytes + 4;
        const size_t csize = size_t(cstride) * (rows - 1) + length;
        const size_t msize = size_t(mstride) * (rows - 1) + length;
        const size_t psize = size_t(pstride) * (rows - 1) + size_t(length) * bytes;
        const std::vector<guchar> cover = random_bytes(rng, csize), mask = random_bytes(rng, msize),
                                  pixels = random_bytes(rng, psize);
        std::vector<guchar> want_cover = cover, want_pixels = pixels;
        for (int r = 0; r < rows; r++)
          for (int i = 0; i < length; i++) {
            const guchar m = mask[size_t(r) * mstride + i];
            // Mirrors one step of a stroke: the mask weighted by opacity raises the stored
            // coverage, and the raised coverage then scales the pixel's alpha. With coverage 100,
            // mask 255 and opacity 128, the coverage becomes 100 + 78 = 178 and an alpha of 200
            // becomes 140. Using the old coverage for the alpha would give 78.
            const int k = opacity == 255 ? m : round_mul(opacity, m);
            guchar& c = want_cover[size_t(r) * cstride + i];
            c = guchar(c + round_mul(255 - c, k));
            guchar& a = want_pixels[size_t(r) * pstride + size_t(i) * bytes + bytes - 1];
            a = guchar(round_mul(a, c));
          }
        GuardedBytes gc(csize), gm(msize), gp(psize);
        gc.assign(cover);
        gm.assign(mask);
        gp.assign(pixels);
        accumulate_coverage_rows(gc.data(), cstride, gm.data(), mstride, gp.data(), pstride,
                                 opacity, length, rows, bytes);
        // Both buffers are compared whole: the coverage is an output as well, and the gaps and
        // colour bytes must come through unchanged.
        EXPECT_EQ(gc.bytes(), want_cover);
        EXPECT_EQ(gp.bytes(), want_pixels);
      }
}

TEST_P(VectorPaths, MaskIntoAlphaRowsAgreeWithModelUpToTheirEnds) {
  std::mt19937 rng(37);
  for (int bytes : {4, 2})
    for (int length : kRowLengths)
      for (int opacity : {255, 0, int(rng() % 255)}) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes, length " << length << " opacity "
                                        << opacity);
        const std::vector<guchar> mask = random_bytes(rng, length),
                                  row = random_bytes(rng, size_t(length) * bytes);
        std::vector<guchar> want = row;
        for (int i = 0; i < length; i++) {
          guchar& a = want[size_t(i) * bytes + bytes - 1];
          // At full opacity two factors are rounded exactly; otherwise the three-factor formula
          // applies. The model has to branch in the same place, because the two roundings need not
          // agree.
          a = guchar(opacity == 255 ? round_mul(a, mask[i]) : round_mul3(opacity, a, mask[i]));
        }
        GuardedBytes gm(length), gr(row.size());
        gm.assign(mask);
        gr.assign(row);
        apply_mask_to_alpha_row(gr.data(), gm.data(), opacity, length, bytes);
        EXPECT_EQ(gr.bytes(), want);
      }
}

TEST_P(VectorPaths, ColorPixelsFillsExactlyTheRow) {
  const guchar color[4] = {11, 22, 33, 44};
  for (int bytes = 1; bytes <= 4; bytes++)
    for (int length : kRowLengths) {
      // The buffer has room for one more pixel than is filled. 7 is none of the colour bytes, so a
      // fill that overruns leaves a visible mark.
      std::vector<guchar> row(size_t(length + 1) * bytes, 7), want = row;
      for (int i = 0; i < length * bytes; i++) want[i] = color[i % bytes];
      color_pixels(row.data(), color, length, bytes);
      EXPECT_EQ(row, want) << bytes << " bytes, length " << length;
    }
}

TEST_P(VectorPaths, CombineAlphaTypesAgreeWithModel) {
  std::mt19937 rng(11);
  const int n = 4096;
  for (int trial = 0; trial < 96; trial++) {
    // The options follow the trial number with different periods, so 96 trials mix them in many
    // ways, while the fixed seed keeps each trial repeatable.
    const int bytes1 = trial % 2 ? 4 : 2;
    const bool ha2 = trial % 3 != 0;
    const int bytes2 = ha2 ? bytes1 : bytes1 - 1;
    const bool has_mask = trial % 4 >= 2;
    const int opacity = trial % 5 == 0 ? 255 : int(rng() % 256);
    const int affects_alpha = trial % 7 < 4;
    int affect[4] = {1, 1, 1, 1};
    // These trials are odd, so bytes1 is 4 and the channel switched off may be a colour or the
    // alpha itself, which the model treats separately.
    if (trial % 6 == 5) affect[rng() % bytes1] = 0;
    std::vector<guchar> s1(n * bytes1), s2(n * bytes2), m(n), out(n * bytes1), want(n * bytes1);
    for (auto& v : s1) v = guchar(rng() % 3 ? rng() : (rng() % 2) * 255);
    for (auto& v : s2) v = guchar(rng() % 3 ? rng() : (rng() % 2) * 255);
    for (auto& v : m) v = guchar(rng());
    combine_row(ha2 ? COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA : COMBINE_COLOR_ALPHA_WITH_COLOR,
                s1.data(), s2.data(), out.data(), has_mask ? m.data() : nullptr, nullptr,
                opacity, affect, affects_alpha, n, bytes1, bytes2);
    for (int i = 0; i < n; i++)
      model_combine(&s1[i * bytes1], &s2[i * bytes2], &want[i * bytes1], m[i], has_mask,
                    opacity, affect, affects_alpha, bytes1, ha2);
    ASSERT_EQ(out, want) << "trial " << trial;
  }
}

// Replace at full strength without a mask, and combining at weight 255,
// take copy paths; every other call blends. Both must give the blend's bytes.
// Combining a colour source with alpha into a colour destination (type 5/7):
// each byte blended by opacity × alpha (× mask).
std::vector<guchar> combine_with_alpha_model(const std::vector<guchar>& s1,
                                             const std::vector<guchar>& s2a,
                                             const std::vector<guchar>* mask, int opacity,
                                             const int* affect, int bytes) {
  std::vector<guchar> out(s1.size());
  for (size_t i = 0; i < s1.size() / bytes; i++) {
    const int a2 = s2a[i * (bytes + 1) + bytes];
    // The destination has no alpha, so the top's alpha only acts as a weight. A missing mask means
    // one factor fewer, and therefore the exact two-factor rounding.
    const int w = mask ? round_mul3(opacity, a2, (*mask)[i]) : round_mul(opacity, a2);
    for (int b = 0; b < bytes; b++) {
      const int x = s1[i * bytes + b];
      out[i * bytes + b] = affect[b] ? guchar(blend_by(x, s2a[i * (bytes + 1) + b], w)) : guchar(x);
    }
  }
  return out;
}

// A fill's inside: long stretches of opaque source pixels under a full mask,
// broken here and there, which the combine copies eight pixels at a time.
// Out of place and in place over the destination (as a fill combines), the
// bytes are the blend's.
TEST_F(CompositeRowsTest, CombiningOpaqueStretchesGivesTheBlendsBytes) {
  std::mt19937 rng(48);
  for (int trial = 0; trial < 120; trial++) {
    const int bytes = trial % 3 ? 3 : 1;
    const int length = 1 + int(rng() % 300);
    const bool has_mask = trial % 2;
    const int opacity = trial % 4 < 3 ? 255 : 1 + int(rng() % 254);
    const int* affect = kAll;
    std::vector<guchar> s1(size_t(length) * bytes), s2a(size_t(length) * (bytes + 1)), m(length);
    for (auto& v : s1) v = guchar(rng());
    for (auto& v : s2a) v = guchar(rng());
    const int breaks = int(rng() % 40);  // about one pixel in 1..40 not opaque or not full
    for (int i = 0; i < length; i++) {
      // With breaks at 0, every alpha and mask byte is full, and the test in front also avoids a
      // remainder by zero. With breaks at 1, the remainder is 0 each time and all of them stay
      // random. Between the two lie full stretches of different lengths, which start and end at
      // arbitrary places within a group of eight.
      if (!breaks || rng() % breaks) s2a[size_t(i) * (bytes + 1) + bytes] = 255;
      m[i] = !breaks || rng() % breaks ? 255 : guchar(rng());
    }
    SCOPED_TRACE("trial " + std::to_string(trial));
    const std::vector<guchar> want =
        combine_with_alpha_model(s1, s2a, has_mask ? &m : nullptr, opacity, affect, bytes);
    std::vector<guchar> got(s1.size());
    combine_row_color_with_color_alpha(s1.data(), s2a.data(), got.data(),
                                       has_mask ? m.data() : nullptr, opacity, affect, length,
                                       bytes);
    ASSERT_EQ(got, want);
    // In place, with a guard byte after the row that must stay.
    std::vector<guchar> in_place = s1;
    in_place.push_back(0x5A);
    combine_row_color_with_color_alpha(in_place.data(), s2a.data(), in_place.data(),
                                       has_mask ? m.data() : nullptr, opacity, affect, length,
                                       bytes);
    ASSERT_EQ(in_place.back(), 0x5A);
    in_place.pop_back();
    ASSERT_EQ(in_place, want);
  }
}

TEST_F(CompositeRowsTest, ReplaceAndCombineRowsCopyOnlyWhereTheBlendWould) {
  // The copy path rests on this: at weight 255 the blend returns the second value exactly, so
  // copying gives the same bytes.
  for (int x = 0; x < 256; x++)
    for (int y = 0; y < 256; y++) ASSERT_EQ(blend_by(x, y, 255), y) << x << " " << y;
  std::mt19937 rng(23);
  for (int trial = 0; trial < 200; trial++) {
    const int bytes1 = 1 + int(rng() % 4);
    // In a third of the trials source 2 may have one channel fewer, so the two rows advance by
    // different steps.
    const int bytes2 = trial % 3 == 0 && bytes1 > 1 ? bytes1 - 1 : bytes1;
    const int length = 1 + int(rng() % 300);
    const bool has_mask = trial % 2 == 1;
    const int opacity = trial % 4 < 2 ? 255 : int(rng() % 256);
    int affect[4] = {1, 1, 1, 1};
    if (trial % 5 == 4) affect[rng() % bytes1] = 0;
    std::vector<guchar> s1(size_t(length) * bytes1), s2(size_t(length) * bytes2), m(length);
    for (auto& v : s1) v = guchar(rng());
    for (auto& v : s2) v = guchar(rng());
    for (auto& v : m) v = guchar(rng() % 3 ? rng() : (rng() % 2) * 255);
    std::vector<guchar> want(s1.size()), got(s1.size());
    const int n = std::min(bytes1, bytes2);
    for (int i = 0; i < length; i++) {
      // A missing mask counts as 255, which leaves the opacity as it is.
      const int w = round_mul(opacity, has_mask ? m[i] : 255);
      for (int b = 0; b < bytes1; b++) {
        const int x = s1[size_t(i) * bytes1 + b];
        // Channels that source 2 doesn't have, or that are switched off, take source 1's byte even
        // at full weight. A copy path that moves whole pixels has to respect this.
        want[size_t(i) * bytes1 + b] =
            b < n && affect[b] ? guchar(blend_by(x, s2[size_t(i) * bytes2 + b], w)) : guchar(x);
      }
    }
    replace_row_color(s1.data(), s2.data(), got.data(), has_mask ? m.data() : nullptr, opacity,
                      affect, length, bytes1, bytes2);
    ASSERT_EQ(got, want) << "trial " << trial;
    // The source built here has one byte more per pixel for its alpha, and four bytes is the most
    // a pixel can have.
    if (bytes2 == bytes1 && bytes1 < 4) {
      // Combining with a source that has alpha: the same blend by
      // opacity × alpha × mask, whose weight-255 shortcut is a copy.
      std::vector<guchar> s2a(size_t(length) * (bytes1 + 1)), comb(s1.size());
      for (auto& v : s2a) v = guchar(rng() % 3 ? rng() : 255);
      const std::vector<guchar> model =
          combine_with_alpha_model(s1, s2a, has_mask ? &m : nullptr, opacity, affect, bytes1);
      combine_row_color_with_color_alpha(s1.data(), s2a.data(), comb.data(),
                                         has_mask ? m.data() : nullptr, opacity, affect, length,
                                         bytes1);
      ASSERT_EQ(comb, model) << "combine, trial " << trial;
    }
    if (bytes1 == bytes2) {  // in place over the second source, as a merge does
      std::vector<guchar> in_place = s2;
      // The destination is source 2 this time, so its bytes disappear as the row is written. Each
      // pixel must be read before it is replaced.
      replace_row_color(s1.data(), in_place.data(), in_place.data(),
                        has_mask ? m.data() : nullptr, opacity, affect, length, bytes1, bytes2);
      ASSERT_EQ(in_place, want) << "trial " << trial;
    }
  }
}

TEST_P(VectorPaths, MultiRowCombineEqualsRowByRow) {
  std::mt19937 rng(17);
  // 5 pixels are fewer than one group of eight, 64 are whole groups, and 203 leave a tail.
  for (int length : {5, 64, 203}) {
    for (int variant = 0; variant < 4; variant++) {
      const bool has_mask = variant & 1;
      const int opacity = variant & 2 ? 255 : 77;
      const int rows = 7, stride = length * 4 + 12, mstride = length + 3;
      std::vector<guchar> s1(rows * stride), s2(rows * stride), m(rows * mstride);
      for (auto& v : s1) v = guchar(rng());
      for (auto& v : s2) v = guchar(rng());
      for (auto& v : m) v = guchar(rng());
      // Both start as source 1, so the 12 gap bytes after each row are compared as well. The
      // multi-row call works in place, and so do the single-row calls.
      std::vector<guchar> want = s1, got = s1;
      for (int r = 0; r < rows; r++)
        combine_row_color_alpha_with_color(&s1[r * stride], &s2[r * stride], &want[r * stride],
                                           has_mask ? &m[r * mstride] : nullptr, opacity, kAll,
                                           1, length, 4, TRUE);
      combine_rows_color_alpha_with_color(got.data(), stride, s2.data(), stride, got.data(),
                                          stride, has_mask ? m.data() : nullptr, mstride, opacity,
                                          kAll, 1, length, rows, 4, TRUE);
      ASSERT_EQ(got, want) << length << " " << variant;
    }
  }
}

TEST_F(CompositeRowsTest, CombineExamples) {
  // a1 = 0 and e = 128: n = 128 and the colour is source 2's exactly.
  const guchar s1[4] = {10, 20, 30, 0}, s2[4] = {200, 100, 50, 128};
  guchar d[4];
  combine_row(COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA, s1, s2, d, nullptr, nullptr, 255, kAll, 1,
              1, 4, 4);
  EXPECT_EQ(d[0], 200);
  EXPECT_EQ(d[1], 100);
  EXPECT_EQ(d[2], 50);
  EXPECT_EQ(d[3], 128);
  const guchar o1[4] = {10, 20, 30, 255};
  combine_row(COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA, o1, s2, d, nullptr, nullptr, 255, kAll, 1,
              1, 4, 4);
  EXPECT_EQ(d[3], 255);
  // The bottom is opaque, so the new alpha is 255 and the top's share is 128/255: 100.39 + 4.98 =
  // 105.37, stored as 105.
  EXPECT_EQ(d[0], int(200.0f * (128.0f / 255.0f) + 10.0f * (1.0f - 128.0f / 255.0f) + 0.0001f));

  // Erase, Replace and the channel rules.
  const guchar e1[2] = {7, 200}, e2[2] = {0, 255};
  // Erase uses the top's alpha and not its colour: 255 at opacity 128 takes 100 from the alpha of
  // 200, and the colour 7 stays although the pixel gets fainter.
  combine_row(ERASE_COLOR, e1, e2, d, nullptr, nullptr, 128, kAll, 1, 1, 2, 2);
  EXPECT_EQ(d[0], 7);
  EXPECT_EQ(d[1], 200 - round_mul(200, 128));
  const guchar r1[3] = {0, 0, 0}, r2[3] = {255, 255, 255};
  combine_row(REPLACE_COLOR, r1, r2, d, nullptr, nullptr, 51, kAll, 1, 1, 3, 3);
  EXPECT_EQ(d[0], 51);
  const guchar c1[4] = {0, 0, 0, 0}, v[1] = {0}, colour[3] = {255, 0, 0};
  // Here the source is a single channel byte and the colour comes in separately. A channel byte of
  // 0 lays the colour on at full strength. The alpha becomes 255 even though affects_alpha is 0,
  // because the bottom was fully transparent.
  combine_row(COMBINE_COLOR_ALPHA_WITH_CHANNEL_MASK, c1, v, d, nullptr, colour, 255, kAll, 0, 1,
              4, 1);
  EXPECT_EQ(d[0], 255);
  EXPECT_EQ(d[3], 255);
}

// Indexed pixels cannot blend: behind and erase take source 2 (or clear
// the alpha) when source 2's alpha after mask and opacity is at least 128,
// replace when mask times opacity is not 0. The cases sit on each side of
// the threshold, where a strict comparison, a truncated product (>> 8 or
// >> 16 instead of the rounded division) or a rule on the raw alpha would
// choose the other way.
TEST_F(CompositeRowsTest, IndexedBehindEraseAndReplaceThresholds) {
  struct Case {
    int type;
    guchar a1, a2, mask;  // mask 0 means: no mask row
    int opacity;
    bool taken;
  } cases[] = {
      // round_mul3(255, 255, 128) = 128 exactly: set; 127: unset.
      {BEHIND_INDEXED, 255, 255, 0, 128, true},
      {BEHIND_INDEXED, 255, 255, 0, 127, false},
      {BEHIND_INDEXED, 255, 128, 0, 255, true},
      {BEHIND_INDEXED, 255, 127, 0, 255, false},
      {BEHIND_INDEXED, 255, 255, 128, 255, true},
      {BEHIND_INDEXED, 255, 255, 127, 255, false},
      {BEHIND_INDEXED, 255, 200, 163, 255, true},   // 200·163/255 = 127.8 → 128
      {BEHIND_INDEXED, 255, 255, 160, 204, true},   // 160·204/255 = 128.0
      {BEHIND_INDEXED, 255, 254, 128, 255, false},  // 127.498: rounds down
      {BEHIND_INDEXED, 255, 136, 241, 254, true},   // 128.03; a truncated product gives 127
      // Behind also needs the bottom pixel at least half there.
      {BEHIND_INDEXED, 128, 255, 0, 255, true},
      {BEHIND_INDEXED, 127, 255, 0, 255, false},
      {ERASE_INDEXED, 200, 255, 0, 128, true},
      {ERASE_INDEXED, 200, 255, 0, 127, false},
      {ERASE_INDEXED, 200, 128, 0, 255, true},
      {ERASE_INDEXED, 200, 127, 0, 255, false},
      {ERASE_INDEXED, 200, 200, 163, 255, true},
      {ERASE_INDEXED, 200, 254, 128, 255, false},
      {ERASE_INDEXED, 200, 136, 241, 254, true},
      // Replace: any weight at all.
      {REPLACE_INDEXED, 200, 0, 0, 1, true},
      {REPLACE_INDEXED, 200, 0, 0, 0, false},
      {REPLACE_INDEXED, 200, 0, 1, 128, true},  // round_mul(1, 128) = 1
      {REPLACE_INDEXED, 200, 0, 1, 127, false}, // round_mul(1, 127) = 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " a1 " << int(c.a1) << " a2 "
                                    << int(c.a2) << " mask " << int(c.mask) << " opacity "
                                    << c.opacity);
    // Two pixels of index and alpha; replace works on plain indices.
    const bool alpha = c.type != REPLACE_INDEXED;
    const int bytes = alpha ? 2 : 1;
    // Two equal pixels show whether the step between pixels is right: a wrong step would spoil the
    // second one. s1 and s2 are pairs of index and alpha, one and two are bare indices.
    const guchar s1[4] = {3, c.a1, 3, c.a1}, s2[4] = {9, c.a2, 9, c.a2};
    const guchar one[2] = {3, 3}, two[2] = {9, 9};
    const guchar mask[2] = {c.mask, c.mask};
    guchar d[4] = {0, 0, 0, 0};
    combine_row(c.type, alpha ? s1 : one, alpha ? s2 : two, d, c.mask ? mask : nullptr, nullptr,
                c.opacity, kAll, 1, 2, bytes, bytes);
    for (int px = 0; px < 2; px++) {
      const guchar* out = d + px * bytes;
      switch (c.type) {
        case BEHIND_INDEXED:
          EXPECT_EQ(out[0], c.taken ? 9 : 3);
          // A pixel that is taken brings its own alpha unchanged. Mask and opacity only decide
          // whether it is taken and don't weaken it.
          EXPECT_EQ(out[1], c.taken ? c.a2 : c.a1);
          break;
        case ERASE_INDEXED:
          EXPECT_EQ(out[0], 3) << "the index stays";
          // Erasing is all or nothing: the alpha drops to 0 or stays as it was.
          EXPECT_EQ(out[1], c.taken ? 0 : c.a1);
          break;
        default:
          EXPECT_EQ(out[0], c.taken ? 9 : 3);
      }
    }
  }
}

TEST_F(CompositeRowsTest, NoCombinationAndUnknownTypesWarnAndWriteNothing) {
  const guchar s[4] = {1, 2, 3, 4};
  guchar d[4] = {9, 9, 9, 9};
  combine_row(NO_COMBINATION, s, s, d, nullptr, nullptr, 255, kAll, 0, 1, 4, 4);
  // 42 stands for a type that combine_row doesn't know. It must end in a warning, like the
  // explicit NO_COMBINATION, and leave the 9s in place.
  combine_row(42, s, s, d, nullptr, nullptr, 255, kAll, 0, 1, 4, 4);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "NO_COMBINATION"));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "UNKNOWN COMBINATION"));
  EXPECT_EQ(d[0], 9);
}

TEST_F(CompositeRowsTest, BehindOverASourceWithoutAlphaStepsByItsOwnSize) {
  // The source rows are exactly as long as their pixels: a stride of four
  // bytes over three-byte pixels would read past them (seen under ASan) and
  // mix the channels.
  const int n = 5;
  std::vector<guchar> s1 = {1, 2, 3, 0, 1, 2, 3, 255, 1, 2, 3, 0, 1, 2, 3, 255, 1, 2, 3, 0};
  // Exactly 15 bytes on the heap, so a step of four bytes leaves the allocation at the fourth
  // pixel.
  auto* s2 = new guchar[n * 3];
  for (int i = 0; i < n; i++) s2[i * 3] = 100, s2[i * 3 + 1] = 110, s2[i * 3 + 2] = 120;
  std::vector<guchar> d(n * 4);
  const guchar* result = nullptr;
  int affects;
  const int type = layer_mode_apply_row(s1.data(), s2, &result, 0, 0, 255, n, BEHIND_MODE, 4, 3,
                                        1, 0, &affects);
  // If another type came back, combining three-byte rows with it would make the checks below
  // meaningless, so the test stops here.
  ASSERT_EQ(type, BEHIND_COLOR);
  combine_row(type, s1.data(), result, d.data(), nullptr, nullptr, 255, kAll, affects, n, 4, 3);
  for (int i = 0; i < n; i++) {
    // Bottom alphas alternate between 0 and 255. Behind fills the clear pixels with the top
    // colour, which counts as opaque without alpha of its own, and leaves the covered ones alone.
    const bool transparent = s1[i * 4 + 3] == 0;
    EXPECT_EQ(d[i * 4 + 0], transparent ? 100 : 1) << i;
    EXPECT_EQ(d[i * 4 + 1], transparent ? 110 : 2) << i;
    EXPECT_EQ(d[i * 4 + 2], transparent ? 120 : 3) << i;
    EXPECT_EQ(d[i * 4 + 3], 255) << i;
  }
  delete[] s2;
}

TEST_F(CompositeRowsTest, DissolveDoesNotDependOnHowARowIsCut) {
  const int n = 1000;
  std::vector<guchar> src(n * 4), whole(n * 4), pieces(n * 4);
  std::mt19937 rng(3);
  for (auto& v : src) v = guchar(rng());
  dissolve_row(src.data(), whole.data(), 37, 91, 200, n, 4, 4, TRUE);
  for (int x = 0; x < n;) {
    const int len = std::min(n - x, 1 + int(rng() % 70));
    // Each piece passes its own start, 37 + x, so a pixel is judged by its place in the image.
    // Restarting the pattern at each call would show seams wherever a row is cut, for example at
    // tile edges.
    dissolve_row(&src[x * 4], &pieces[x * 4], 37 + x, 91, 200, len, 4, 4, TRUE);
    x += len;
  }
  EXPECT_EQ(whole, pieces);
  // Another row gets another pattern.
  std::vector<guchar> other(n * 4);
  // Only the row number differs. A pattern that ignored it would repeat down the image as vertical
  // streaks.
  dissolve_row(src.data(), other.data(), 37, 92, 200, n, 4, 4, TRUE);
  EXPECT_NE(whole, other);
}

TEST_F(CompositeRowsTest, DissolveKeepsPixelsWithProbabilityAlphaTimesOpacityAtFullStrength) {
  struct Case {
    int alpha, opacity;
  } cases[] = {{255, 255}, {255, 128}, {128, 255}, {200, 100}, {255, 0}, {0, 255}};
  const int n = 200000;
  for (const auto& c : cases) {
    std::vector<guchar> src(n * 4, 50), out(n * 4);
    for (int i = 0; i < n; i++) src[i * 4 + 3] = guchar(c.alpha);
    int kept = 0;
    for (int y = 0; y < 4; y++) {
      // Four rows of 50000 pixels share the same source, so the 200000 decisions differ by
      // position alone.
      dissolve_row(src.data(), out.data(), 0, y, c.opacity, n / 4, 4, 4, TRUE);
      for (int i = 0; i < n / 4; i++) {
        ASSERT_TRUE(out[i * 4 + 3] == 0 || out[i * 4 + 3] == 255);
        kept += out[i * 4 + 3] == 255;
      }
    }
    // 65025 is 255 * 255, so alpha 200 at opacity 100 should keep 20000 / 65025, about 31 in 100.
    // With 200000 samples the standard deviation is near 0.001, so a tolerance of 0.01 is wide for
    // chance but narrow for a wrong rule.
    const double p = c.alpha * c.opacity / 65025.0;
    if (p == 0.0 || p == 1.0)  // certain: no pixel may go the other way
      EXPECT_EQ(kept, p == 1.0 ? n / 4 * 4 : 0) << c.alpha << " " << c.opacity;
    else
      EXPECT_NEAR(kept / double(n / 4 * 4), p, 0.01) << c.alpha << " " << c.opacity;
  }
  // A source without alpha gets an alpha byte; opacity is not applied again
  // when the kept pixels are combined, so every result pixel is either the
  // bottom or the top one.
  std::vector<guchar> top(64 * 3, 200), bottom(64 * 4, 0), row(64 * 4);
  for (int i = 0; i < 64; i++) bottom[i * 4 + 3] = 255;
  const guchar* result = nullptr;
  int affects;
  const int type = layer_mode_apply_row(bottom.data(), top.data(), &result, 0, 5, 128, 64,
                                        DISSOLVE_MODE, 4, 3, 1, 0, &affects);
  // The returned type speaks of alpha on both sides although top has three bytes per pixel,
  // because the dissolved row is written with an alpha byte. That is why combine_row gets 4 for
  // its second size.
  EXPECT_EQ(type, COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA);
  combine_row(type, bottom.data(), result, row.data(), nullptr, nullptr, 255, kAll, affects, 64,
              4, 4);
  int shown = 0;
  for (int i = 0; i < 64; i++) {
    ASSERT_TRUE(row[i * 4] == 0 || row[i * 4] == 200) << int(row[i * 4]);
    shown += row[i * 4] == 200;
  }
  // At opacity 128 about 32 of the 64 pixels show, with a standard deviation of 4, so both bounds
  // lie more than five deviations away.
  EXPECT_GT(shown, 10);
  EXPECT_LT(shown, 54);
}

TEST_P(VectorPaths, DissolveAtItsEndsKeepsAllOrNothingInEveryPixelFormat) {
  struct Format {
    int src_bytes, dest_bytes, has_alpha;
  } formats[] = {{4, 4, 1}, {3, 4, 0}, {2, 2, 1}, {1, 2, 0}};
  struct End {
    int alpha, opacity;
    bool kept;
  } ends[] = {{255, 255, true}, {0, 255, false}, {255, 0, false}, {0, 0, false}};
  const int n = 50021;  // every generator value class, vector groups and a tail
  for (const Format& f : formats)
    for (const End& e : ends) {
      // A format without alpha has no byte to hold the value 0, so only the cases with alpha 255
      // apply to it.
      if (!f.has_alpha && e.alpha != 255) continue;
      std::vector<guchar> src(size_t(n) * f.src_bytes, 77), dest(size_t(n) * f.dest_bytes);
      if (f.has_alpha)
        for (int i = 0; i < n; i++) src[size_t(i) * f.src_bytes + f.src_bytes - 1] = guchar(e.alpha);
      // Counting errors and checking once is much faster than an assertion for each of the 150063
      // pixels, and one stray pixel is still enough to fail.
      long wrong = 0;
      for (int y = 0; y < 3; y++) {
        dissolve_row(src.data(), dest.data(), 11, y, e.opacity, n, f.src_bytes, f.dest_bytes,
                     f.has_alpha);
        for (int i = 0; i < n; i++)
          wrong += dest[size_t(i) * f.dest_bytes + f.dest_bytes - 1] != (e.kept ? 255 : 0);
      }
      EXPECT_EQ(wrong, 0) << f.src_bytes << "->" << f.dest_bytes << " alpha " << e.alpha
                          << " opacity " << e.opacity;
    }
  // Composited at once: all top pixels (made opaque) or the bottom untouched.
  std::vector<guchar> bottom(size_t(n) * 4, 9), top(size_t(n) * 4, 200), out(size_t(n) * 4);
  for (const End& e : ends) {
    for (int i = 0; i < n; i++) top[size_t(i) * 4 + 3] = guchar(e.alpha);
    // Where nothing is kept, the bottom must come through exactly, including its alpha of 9. Where
    // a pixel is kept, the top colour arrives with alpha 255.
    dissolve_over_rgba_row(bottom.data(), top.data(), out.data(), 11, 4, e.opacity, n);
    long wrong = 0;
    for (int i = 0; i < n; i++)
      wrong += out[size_t(i) * 4] != (e.kept ? 200 : 9) ||
               out[size_t(i) * 4 + 3] != (e.kept ? 255 : 9);
    EXPECT_EQ(wrong, 0) << "over, alpha " << e.alpha << " opacity " << e.opacity;
  }
}

TEST_P(VectorPaths, OnePassDissolveEqualsModeThenCombine) {
  std::mt19937 rng(5);
  for (int opacity : {0, 1, 128, 254, 255}) {
    const int n = 203;  // not a multiple of the vector width
    std::vector<guchar> s1(n * 4), s2(n * 4);
    for (auto& v : s1) v = guchar(rng());
    for (auto& v : s2) v = guchar(rng());
    const guchar* result = nullptr;
    int affects;
    // Position and opacity have to match those of the one-pass call below, since together with the
    // top's alpha they decide which pixels are kept.
    const int type = layer_mode_apply_row(s1.data(), s2.data(), &result, 13, 77, opacity, n,
                                          DISSOLVE_MODE, 4, 4, 1, 1, &affects);
    std::vector<guchar> want(n * 4), got = s1;
    combine_row(type, s1.data(), result, want.data(), nullptr, nullptr, 255, kAll, affects, n,
                4, 4);
    dissolve_over_rgba_row(got.data(), s2.data(), got.data(), 13, 77, opacity, n);  // in place
    ASSERT_EQ(got, want) << opacity;
  }
}

TEST_F(CompositeRowsTest, ColorIndexCacheTiesHitsAndColormapChanges) {
  guchar cmap[4 * 3] = {0, 0, 0, 10, 10, 10, 30, 30, 30, 200, 0, 0};
  const int image = 0;
  guint hits0, misses0, hits, misses;
  // The counters run on across calls, so only the differences from this starting point can be
  // checked.
  map_rgb_to_indexed_stats(&hits0, &misses0);
  // 20 is equally far from entry 1 at 10 and entry 2 at 30. This call is the miss, and the
  // identical one after it is the hit.
  EXPECT_EQ(map_rgb_to_indexed(cmap, 4, &image, 20, 20, 20), 1);  // tie: lower index
  EXPECT_EQ(map_rgb_to_indexed(cmap, 4, &image, 20, 20, 20), 1);
  map_rgb_to_indexed_stats(&hits, &misses);
  EXPECT_EQ(hits - hits0, 1u);
  EXPECT_EQ(misses - misses0, 1u);

  // The cached entry itself changes: the stale answer is not trusted.
  cmap[3] = cmap[4] = cmap[5] = 100;
  // Entry 1 is now 100, so entry 2 at 30 is nearest.
  EXPECT_EQ(map_rgb_to_indexed(cmap, 4, &image, 20, 20, 20), 2);
  // Another entry moves nearer: the image model forgets the image's answers.
  cmap[0] = cmap[1] = cmap[2] = 21;
  // The cached answer, entry 2, has not changed itself, so looking at that entry can't reveal that
  // entry 0 at 21 is now nearer. Whoever changes a colour map has to call this.
  map_rgb_to_indexed_forget(&image);
  EXPECT_EQ(map_rgb_to_indexed(cmap, 4, &image, 20, 20, 20), 0);
  // Another image with the same colour is a separate key, even where its
  // entry of the cached index holds the cached colour: its nearer one wins.
  const int other = 0;
  // The key is the address of other, and its map is the single colour 200, 0, 0, so the only
  // possible answer is 0. The next call shows that the first image's answer is not disturbed.
  EXPECT_EQ(map_rgb_to_indexed(cmap + 9, 1, &other, 20, 20, 20), 0);
  EXPECT_EQ(map_rgb_to_indexed(cmap, 4, &image, 20, 20, 20), 0);
  const guchar other_cmap[2 * 3] = {21, 21, 21, 20, 20, 20};
  // The last answer for this key was 0, but entry 0 is no longer the colour it was then. The
  // search has to run again and finds the exact match in entry 1.
  EXPECT_EQ(map_rgb_to_indexed(other_cmap, 2, &other, 20, 20, 20), 1);
  // The image's colour map shrank below the cached index: never read past it.
  EXPECT_EQ(map_rgb_to_indexed(cmap, 4, &image, 200, 0, 0), 3);
  std::vector<guchar> shrunk = {0, 0, 0, 150, 0, 0};
  // The cached index is 3, but this map has two entries in exactly six bytes. The index must be
  // checked against the new size before the entry is looked at; the search then finds 150, 0, 0.
  EXPECT_EQ(map_rgb_to_indexed(shrunk.data(), 2, &image, 200, 0, 0), 1);
}

TEST_F(CompositeRowsTest, InitialRowsAndSmallRows) {
  const guchar cmap[6] = {1, 2, 3, 4, 5, 6};
  const guchar idx[4] = {1, 255, 0, 100};
  guchar d[8];
  // idx holds two pairs: index 1 with alpha 255, then index 0 with alpha 100. The second comes out
  // with alpha 0 and not 100, so here alpha is decided as all or nothing, while the colour is
  // still written.
  initial_row_indexed_alpha(idx, d, nullptr, cmap, 255, 2);
  EXPECT_EQ(d[0], 4);
  EXPECT_EQ(d[3], 255);
  EXPECT_EQ(d[4], 1);
  EXPECT_EQ(d[7], 0);
  const guchar rgb[3] = {9, 8, 7};
  const int no_alpha[4] = {1, 1, 1, 0};
  initial_row_color(rgb, d, nullptr, 200, no_alpha, 1, 3);
  EXPECT_EQ(d[3], 0);  // alpha not affected: opacity 0
  initial_row_color(rgb, d, nullptr, 200, kAll, 1, 3);
  EXPECT_EQ(d[0], 9);
  EXPECT_EQ(d[3], 200);

  guchar color[3] = {1, 2, 3};
  guchar row[12];
  color_pixels(row, color, 4, 3);
  for (int i = 0; i < 12; i++) EXPECT_EQ(row[i], color[i % 3]);

  guchar rgba[8] = {1, 2, 3, 200, 4, 5, 6, 100};
  const guchar mask[2] = {255, 128};
  apply_mask_to_alpha_row(rgba, mask, 255, 2, 4);
  EXPECT_EQ(rgba[3], 200);
  EXPECT_EQ(rgba[7], round_mul(100, 128));
  // Adds coverage where apply_mask_to_alpha_row takes it away: the first alpha of 200 gets all of
  // the remaining 55 at mask 255.
  combine_mask_into_alpha_row(rgba, mask, 255, 2, 4);
  EXPECT_EQ(rgba[3], 255);

  guchar src[6] = {10, 20, 30, 40, 50, 60}, out[8];
  const guchar bg[3] = {0, 0, 0};
  const guchar cut_mask[2] = {255, 0};
  // TRUE cuts the pixels from src and FALSE says that src has no alpha. The three-byte source
  // still gives four-byte output, whose alpha comes from the mask.
  extract_from_color_row(src, out, cut_mask, bg, TRUE, 2, 3, FALSE);
  EXPECT_EQ(out[3], 255);
  EXPECT_EQ(out[7], 0);
  EXPECT_EQ(src[0], 0);   // cut: blended to the background
  EXPECT_EQ(src[3], 40);  // outside the mask: kept
}

TEST_F(CompositeRowsTest, ReplacePixelsNeedsCommensurateRows) {
  const guchar a[4] = {0, 0, 0, 0}, b[4] = {255, 255, 255, 255}, m[1] = {255};
  guchar d[4];
  replace_pixels(a, b, d, m, 1, 255, kAll, 4, 4);
  EXPECT_EQ(d[0], 255);
  EXPECT_EQ(d[3], 255);
  // Three-byte and four-byte rows can't be stepped through together, so the call has to be refused
  // with a warning.
  replace_pixels(a, b, d, m, 1, 255, kAll, 4, 3);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING,
                            "replace_pixels only works on commensurate pixel regions"));
}

TEST(LayerModeTable, NamesAndFlags) {
  // The entries are found by position, so adding or moving one in the middle of the table shifts
  // the names and flags of all that follow.
  EXPECT_STREQ(layer_modes[0].name, "Normal");
  EXPECT_STREQ(layer_modes[8].name, "Subtraction");
  EXPECT_STREQ(layer_modes[17].name, "Replace");
  // Entry 16 can lower opacity but not raise it. Region compositing skips transparent layer rows
  // for modes that can't raise it, so a wrong flag would change which pixels are written.
  EXPECT_EQ(layer_modes[16].decrease_opacity, 1);
  EXPECT_EQ(layer_modes[16].increase_opacity, 0);
  EXPECT_EQ(layer_modes[3].affect_alpha, 0);
}

}  // namespace
