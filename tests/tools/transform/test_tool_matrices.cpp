// The scale, shear and perspective arithmetic: motion steps by handle and
// modifier, the matrices they give, ratios, degenerate boxes and corners.
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "tools/transform/tool_matrices.h"

namespace {

constexpr unsigned kControl = 4, kAlt = 8;

// Shear amounts are divided in single precision: its tolerance is wider.
void expect_maps(const Matrix3 m, double x, double y, double ex, double ey, double tol = 1e-9) {
  double nx, ny;
  matrix3_transform_point(m, x, y, &nx, &ny);
  EXPECT_NEAR(nx, ex, tol) << "(" << x << ", " << y << ")";
  EXPECT_NEAR(ny, ey, tol) << "(" << x << ", " << y << ")";
}

TEST(ScaleTool, MotionStepsByHandleAndModifier) {
  const TransformBox box = {0, 0, 100, 50};
  const struct {
    const char* what;
    int handle, dx, dy;
    unsigned state;
    double x1, y1, x2, y2;
  } cases[] = {
      {"corner 4 freely", 4, 20, 10, 0, 0, 0, 120, 60},
      {"corner 4 past corner 1 stops a pixel short", 4, -150, -80, 0, 0, 0, 1, 1},
      {"corner 1 past corner 4 stops a pixel short", 1, 200, 100, 0, 99, 49, 100, 50},
      // Reaching the fixed edge exactly counts as reaching it, in each
      // direction of either axis.
      {"corner 4 onto corner 1 stops a pixel short", 4, -100, -50, 0, 0, 0, 1, 1},
      {"corner 1 onto corner 4 stops a pixel short", 1, 100, 50, 0, 99, 49, 100, 50},
      {"corner 2 onto corner 3 stops a pixel short", 2, -100, 50, 0, 0, 49, 1, 50},
      {"corner 3 onto corner 2 stops a pixel short", 3, 100, -50, 0, 99, 0, 100, 1},
      {"corner 2 moves x2 and y1", 2, 10, -10, 0, 0, -10, 110, 50},
      {"corner 3 moves x1 and y2", 3, -10, 10, 0, -10, 0, 100, 60},
      {"Control: the width only", 4, 20, 10, kControl, 0, 0, 120, 50},
      {"Alt: the height only", 4, 20, 10, kAlt, 0, 0, 100, 60},
      // Both: 2 : 1 kept, the larger of the two sizes wins.
      {"both, height leads", 4, 20, 30, kControl | kAlt, 0, 0, 160, 80},
      {"both, width leads", 4, 50, 5, kControl | kAlt, 0, 0, 150, 75},
      {"both from corner 1", 1, -20, -30, kControl | kAlt, -60, -30, 100, 50},
      {"no handle", 0, 20, 10, 0, 0, 0, 100, 50},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    double info[4] = {0, 0, 100, 50};
    scale_tool_motion(info, box, c.handle, c.dx, c.dy, c.state);
    EXPECT_EQ(info[SCALE_X1], c.x1);
    EXPECT_EQ(info[SCALE_Y1], c.y1);
    EXPECT_EQ(info[SCALE_X2], c.x2);
    EXPECT_EQ(info[SCALE_Y2], c.y2);
  }
}

TEST(ScaleTool, MatrixKeepsTheFixedCornerAndGivesRatios) {
  const TransformBox box = {10, 20, 110, 70};
  // 100 wide to 150 by corner 4: corner 1 stays.
  double wider[4] = {10, 20, 160, 70};
  Matrix3 m;
  scale_tool_matrix(wider, box, 4, m);
  expect_maps(m, 10, 20, 10, 20);
  expect_maps(m, 110, 70, 160, 70);
  double rx, ry;
  scale_tool_ratios(wider, box, &rx, &ry);
  EXPECT_EQ(rx, 1.5);
  EXPECT_EQ(ry, 1.0);
  // Corner 1 dragged: corner 4 stays.
  double left[4] = {-40, 0, 110, 70};
  scale_tool_matrix(left, box, 1, m);
  expect_maps(m, 110, 70, 110, 70);
  expect_maps(m, 10, 20, -40, 0);
  // Corner 2 and 3: the opposite corners stay.
  double c2[4] = {10, 10, 130, 70};
  scale_tool_matrix(c2, box, 2, m);
  expect_maps(m, 10, 70, 10, 70);
  expect_maps(m, 110, 20, 130, 10);
  double c3[4] = {0, 20, 110, 90};
  scale_tool_matrix(c3, box, 3, m);
  expect_maps(m, 110, 20, 110, 20);
  expect_maps(m, 10, 70, 0, 90);
  // Typed (no handle): about corner 1; fractions are truncated.
  double typed[4] = {10, 20, 210.9, 120.2};
  scale_tool_matrix(typed, box, 0, m);
  expect_maps(m, 110, 70, 210, 120);
}

TEST(ScaleTool, AZeroExtentScalesByOneWithRatioZero) {
  // A box without width, then one without height.
  const struct {
    TransformBox box;
    double info[4];
    double sx, sy, rx, ry;
  } cases[] = {{{5, 5, 5, 30}, {5, 5, 5, 55}, 1.0, 2.0, 0.0, 2.0},
               {{5, 5, 30, 5}, {5, 5, 55, 5}, 2.0, 1.0, 2.0, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box.x2 == c.box.x1 ? "no width" : "no height");
    Matrix3 m;
    scale_tool_matrix(c.info, c.box, 4, m);
    EXPECT_EQ(m[0][0], c.sx);
    EXPECT_EQ(m[1][1], c.sy);
    double rx, ry;
    scale_tool_ratios(c.info, c.box, &rx, &ry);
    EXPECT_EQ(rx, c.rx);
    EXPECT_EQ(ry, c.ry);
  }
  // Both modifiers on a box without height: no division by zero.
  const TransformBox flat = {0, 7, 40, 7};
  double f[4] = {0, 7, 40, 7};
  scale_tool_motion(f, flat, 4, 10, 10, kControl | kAlt);
  for (double v : f) EXPECT_TRUE(std::isfinite(v));
}

TEST(ShearTool, SmallMovesAddUpUntilTheyDecide) {
  double info[3] = {0, 0, 0};
  gboolean undecided = TRUE;
  int lastx = 50, lasty = 50;
  // Three moves of 2 pixels: the first two are given back, the third is
  // 6 from the press.
  for (int step = 1; step <= 3; step++) {
    int curx = 50 + 2 * step, cury = 50 + step;
    shear_tool_motion(info, &undecided, 4, &curx, &cury, lastx, lasty);
    if (step < 3) {
      EXPECT_TRUE(undecided);
      EXPECT_EQ(curx, 50);
      EXPECT_EQ(cury, 50);
      EXPECT_EQ(info[SHEAR_XSHEAR], 0);
    } else {
      EXPECT_FALSE(undecided);
      EXPECT_EQ(info[SHEAR_HORZ_OR_VERT], 0);
      EXPECT_EQ(info[SHEAR_XSHEAR], 6);
    }
    lastx = curx;
    lasty = cury;
  }
}

TEST(ShearTool, TheFirstClearMoveChoosesTheDirection) {
  const struct {
    const char* what;
    int handle, dx, dy;
    double horz, xshear, yshear;
  } cases[] = {
      // XSHEAR and YSHEAR start at 7 and 9: the chosen one is zeroed.
      {"(10, 3) horizontal", 4, 10, 3, 0, 10, 9},
      {"(3, 10) vertical, YSHEAR zeroed", 4, 3, 10, 1, 7, 10},
      {"top left, horizontal", 1, 10, 3, 0, -10, 9},
      {"top right, horizontal", 2, 10, 3, 0, -10, 9},
      {"bottom left, horizontal", 3, 10, 3, 0, 10, 9},
      {"top left, vertical", 1, 3, 10, 1, 7, -10},
      {"top right, vertical", 2, 3, 10, 1, 7, 10},
      {"bottom left, vertical", 3, 3, 10, 1, 7, -10},
      {"no handle", 0, 10, 3, 0, 0, 9},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    double info[3] = {0, 7, 9};
    gboolean undecided = TRUE;
    int curx = 100 + c.dx, cury = 100 + c.dy;
    shear_tool_motion(info, &undecided, c.handle, &curx, &cury, 100, 100);
    EXPECT_EQ(info[SHEAR_HORZ_OR_VERT], c.horz);
    EXPECT_EQ(info[SHEAR_XSHEAR], c.xshear);
    EXPECT_EQ(info[SHEAR_YSHEAR], c.yshear);
  }
  // Once horizontal, a later vertical move changes nothing.
  double info[3] = {0, 0, 0};
  gboolean undecided = TRUE;
  int curx = 110, cury = 103;
  shear_tool_motion(info, &undecided, 4, &curx, &cury, 100, 100);
  curx = 110;
  cury = 140;
  shear_tool_motion(info, &undecided, 4, &curx, &cury, 110, 103);
  EXPECT_EQ(info[SHEAR_XSHEAR], 10);
  EXPECT_EQ(info[SHEAR_YSHEAR], 0);
}

TEST(ShearTool, MatrixShearsAboutTheCentre) {
  // Corner 4 dragged 20 to the right: the bottom edge 10 right, the top 10 left.
  double info[3] = {0, 20, 0};
  Matrix3 m;
  shear_tool_matrix(info, {0, 0, 100, 50}, m);
  expect_maps(m, 0, 0, -10, 0, 1e-5);
  expect_maps(m, 100, 0, 90, 0, 1e-5);
  expect_maps(m, 0, 50, 10, 50, 1e-5);
  expect_maps(m, 50, 25, 50, 25, 1e-5);
  double vertical[3] = {1, 0, 40};
  shear_tool_matrix(vertical, {0, 0, 80, 30}, m);
  expect_maps(m, 0, 0, 0, -20, 1e-5);
  expect_maps(m, 80, 0, 80, 20, 1e-5);
  // Height 0 counts as 1: the full amount per row.
  double flat[3] = {0, 5, 0};
  shear_tool_matrix(flat, {0, 10, 100, 10}, m);
  expect_maps(m, 0, 11, 5, 11, 1e-5);
  EXPECT_TRUE(std::isfinite(m[0][1]));
}

TEST(PerspectiveTool, FindTransformHitsTheFourCorners) {
  const struct {
    const char* what;
    double c[8];
    bool affine;
  } cases[] = {
      {"a general quadrilateral", {0, 0, 10, 1, 2, 12, 15, 14}, false},
      {"a trapezoid", {-5, 3, 105, 3, 20, 60, 80, 60}, false},
      {"a parallelogram", {0, 0, 10, 0, 3, 5, 13, 5}, true},
      {"the unit square", {0, 0, 1, 0, 0, 1, 1, 1}, true},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    Matrix3 m;
    EXPECT_TRUE(perspective_find_transform(c.c, m));
    expect_maps(m, 0, 0, c.c[0], c.c[1]);
    expect_maps(m, 1, 0, c.c[2], c.c[3]);
    expect_maps(m, 0, 1, c.c[4], c.c[5]);
    expect_maps(m, 1, 1, c.c[6], c.c[7]);
    EXPECT_EQ(m[2][2], 1.0);
    if (c.affine) {
      EXPECT_EQ(m[2][0], 0.0);
      EXPECT_EQ(m[2][1], 0.0);
    } else {
      EXPECT_TRUE(m[2][0] != 0 || m[2][1] != 0);
    }
  }
}

TEST(PerspectiveTool, TheBoxOnItsCornersIsTheIdentityText) {
  const TransformBox box = {10, 20, 110, 70};
  const double corners[8] = {10, 20, 110, 20, 10, 70, 110, 70};
  Matrix3 m;
  ASSERT_TRUE(perspective_tool_matrix(corners, box, m));
  char rows[3][40];
  perspective_tool_matrix_text(m, rows);
  EXPECT_STREQ(rows[0], "         1         0         0");
  EXPECT_STREQ(rows[1], "         0         1         0");
  EXPECT_STREQ(rows[2], "         0         0         1");
  // Corners crossed: a mirrored shape, m[0][0] < 0 (the frame drops its grid).
  const double mirrored[8] = {110, 20, 10, 20, 110, 70, 10, 70};
  ASSERT_TRUE(perspective_tool_matrix(mirrored, box, m));
  EXPECT_LT(m[0][0], 0);
  expect_maps(m, 10, 20, 110, 20);
}

TEST(PerspectiveTool, ADegenerateQuadrilateralGivesNoNumberThatIsNotFinite) {
  const TransformBox box = {0, 0, 100, 100};
  const double cases[][8] = {
      // Corner 4 on the line from corner 2 to corner 3 (d = 0).
      {0, 0, 100, 0, 0, 100, 50, 50},
      // All on one line.
      {0, 0, 10, 10, 20, 20, 40, 40},
  };
  for (const auto& c : cases) {
    Matrix3 m;
    EXPECT_FALSE(perspective_tool_matrix(c, box, m));
    for (auto& row : m)
      for (double v : row) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(matrix3_determinant(m), 0.0);
    char rows[3][40];
    perspective_tool_matrix_text(m, rows);
    for (auto& r : rows) {
      EXPECT_EQ(std::string(r).find("nan"), std::string::npos) << r;
      EXPECT_EQ(std::string(r).find("inf"), std::string::npos) << r;
    }
  }
}

}  // namespace
