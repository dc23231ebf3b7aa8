// Rectangle and ellipse selection without a display: the four operations
// with and without feathering and antialiasing, each undone in one step.
#include <functional>
#include <string>
#include <vector>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/kesp_image.h"
#include "model/undo.h"
#include "tests/support/kesp_test.h"
#include "tools/select/select_ops.h"

namespace {

constexpr int kSize = 40;
using Mask = std::vector<int>;

class SelectOpsTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    image = qimage_new(kSize, kSize, RGB);
    // The selection before: the square 4..19.
    channel_combine_rect(kesp_image_get_mask(image), ADD, 4, 4, 16, 16);
  }
  void TearDown() override {
    qimage_delete(image);
    KespTest::TearDown();
  }
  Mask read() const {
    Mask m(kSize * kSize);
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++) m[y * kSize + x] = channel_value(kesp_image_get_mask(image), x, y);
    return m;
  }
  static bool in_old(int x, int y) { return x >= 4 && x < 20 && y >= 4 && y < 20; }
  // The new rectangle: 12..31 by 10..29.
  static bool in_new(int x, int y) { return x >= 12 && x < 32 && y >= 10 && y < 30; }
  KespImage* image = nullptr;
};

int expected(int op, bool a, bool b) {
  switch (op) {
    case ADD: return (a || b) ? 255 : 0;
    case SUB: return (a && !b) ? 255 : 0;
    case REPLACE: return b ? 255 : 0;
    default: return (a && b) ? 255 : 0;
  }
}

const char* op_name(int op) {
  static const char* names[] = {"ADD", "SUB", "REPLACE", "INTERSECT"};
  return names[op];
}

TEST_F(SelectOpsTest, RectangleOperationsAreExactAndUndoInOneStep) {
  for (int op : {ADD, SUB, REPLACE, INTERSECT}) {
    SCOPED_TRACE(op_name(op));
    Mask before = read();
    rect_select(image, 12, 10, 20, 20, op, FALSE, 0);
    Mask after = read();
    int wrong = 0;
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++)
        wrong += after[y * kSize + x] != expected(op, in_old(x, y), in_new(x, y));
    EXPECT_EQ(wrong, 0);
    ASSERT_TRUE(undo_pop(image));
    EXPECT_EQ(read(), before);
    EXPECT_FALSE(undo_pop(image)) << "more than one step";
  }
}

// Feathered: far inside and far outside keep the plain result, the new
// edge is soft, and the operation applies to the soft shape.
TEST_F(SelectOpsTest, FeatheredOperations) {
  for (int op : {ADD, SUB, REPLACE, INTERSECT}) {
    SCOPED_TRACE(op_name(op));
    Mask before = read();
    rect_select(image, 12, 10, 20, 20, op, TRUE, 4.0);
    Mask m = read();
    auto at = [&](int x, int y) { return m[y * kSize + x]; };
    // Deep inside the new shape and well away from it.
    EXPECT_EQ(at(22, 20), expected(op, false, true));
    EXPECT_EQ(at(36, 36), expected(op, false, false));
    EXPECT_EQ(at(6, 6), expected(op, true, false));
    EXPECT_EQ(at(16, 16), expected(op, true, true));
    // On the new rectangle's edge: the right one (outside the old square)
    // for ADD and REPLACE, the left one (inside it) for SUB and INTERSECT.
    int edge = (op == ADD || op == REPLACE) ? at(31, 24) : at(12, 15);
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
    ASSERT_TRUE(undo_pop(image));
    EXPECT_EQ(read(), before);
    EXPECT_FALSE(undo_pop(image));
  }
  // Intersecting a soft shape never selects outside the old square.
  rect_select(image, 12, 10, 20, 20, INTERSECT, TRUE, 4.0);
  Mask m = read();
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++)
      if (!in_old(x, y)) {
        EXPECT_EQ(m[y * kSize + x], 0) << x << "," << y;
      }
}

TEST_F(SelectOpsTest, EllipseWithAndWithoutAntialias) {
  struct Case {
    bool antialias, feather;
  };
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    for (int op : {ADD, SUB, REPLACE, INTERSECT}) {
      SCOPED_TRACE(std::string(op_name(op)) + (c.antialias ? " antialias" : "") +
                   (c.feather ? " feather" : ""));
      Mask before = read();
      ellipse_select(image, 12, 10, 20, 20, op, c.antialias, c.feather, 3.0);
      Mask m = read();
      auto at = [&](int x, int y) { return m[y * kSize + x]; };
      // The centre is inside, the bounding box's corner outside.
      EXPECT_EQ(at(22, 20), expected(op, false, true));
      EXPECT_EQ(at(12, 10), expected(op, true, false));  // inside the old square
      EXPECT_EQ(at(31, 29), expected(op, false, false));
      int partial = 0;
      for (int v : m) partial += v != 0 && v != 255;
      if (c.antialias || c.feather) {
        EXPECT_GT(partial, 0);
      } else {
        EXPECT_EQ(partial, 0);
      }
      ASSERT_TRUE(undo_pop(image));
      EXPECT_EQ(read(), before);
      EXPECT_FALSE(undo_pop(image));
    }
  }
}

}  // namespace
