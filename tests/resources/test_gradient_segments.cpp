// The gradient editor's segment engine without a window: mapping and zoom,
// hit tests, presses and drags on the control strip, the segment
// operations, endpoint colours, swatches and preview rows, and the
// invariant after random operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gradient_fixtures.h"
#include "resources/gradient_segments.h"
#include "tests/support/kesp_test.h"

namespace {

// One endpoint colour copied out by value, so it can still be compared after an operation has
// replaced the segment it was read from.
struct Rgba {
  double r, g, b, a;
};

// bounds lists n + 1 ascending boundaries for n segments: {0.0, 0.4, 1.0} gives two segments with
// middles at 0.2 and 0.7, each running from opaque black to opaque white. The caller owns the
// result and frees it with grad_free_gradient().
Gradient* make_gradient(const std::vector<double>& bounds) {
  Gradient* grad = grad_new_gradient();
  grad->name = g_strdup("test");
  grad->segments = segment_chain(bounds);
  return grad;
}

Rgba left_colour(GradientSegment* s) { return {s->r0, s->g0, s->b0, s->a0}; }
Rgba right_colour(GradientSegment* s) { return {s->r1, s->g1, s->b1, s->a1}; }

// A tol of 0 demands exactly equal components. The tests of saved colours pass it, because a
// colour must survive saving and loading without rounding.
void expect_colour(Rgba c, double r, double g, double b, double a, double tol = 1e-12) {
  EXPECT_NEAR(c.r, r, tol);
  EXPECT_NEAR(c.g, g, tol);
  EXPECT_NEAR(c.b, b, tol);
  EXPECT_NEAR(c.a, a, tol);
}

// The gradient covers [0, 1] without a gap, its links agree, and the
// selection is a run of its chain in order.
void expect_usable(Gradient* grad, const SegmentRun* sel = nullptr) {
  // A failed ASSERT returns from this helper only, not from the test that called it. These two
  // keep the walk below from following a null chain or starting in the middle of one.
  ASSERT_TRUE(grad->segments);
  ASSERT_EQ(grad->segments->prev, nullptr);
  // The outer ends and shared boundaries are compared without a tolerance: neighbours must hold
  // the very same double, or a position could fall between them.
  EXPECT_EQ(grad->segments->left, 0.0);
  bool in_sel = false, sel_seen = false;
  for (GradientSegment* s = grad->segments; s; s = s->next) {
    // Equality is allowed, so a segment squeezed to zero width still counts as usable; only a
    // midpoint outside its segment fails.
    EXPECT_LE(s->left, s->middle);
    EXPECT_LE(s->middle, s->right);
    if (s->next) {
      EXPECT_EQ(s->right, s->next->left);
      EXPECT_EQ(s->next->prev, s);
    } else {
      EXPECT_EQ(s->right, 1.0);
    }
    // first is tested before last within one pass, so a run of a single segment, where both are
    // the same, is entered and left at that segment.
    if (sel && s == sel->first) {
      in_sel = sel_seen = true;
    }
    if (sel && s == sel->last) {
      EXPECT_TRUE(in_sel) << "the selection's last comes before its first";
      in_sel = false;
    }
  }
  if (sel) {
    // If first never turns up, sel_seen stays false; if last is not reached after it, in_sel stays
    // true. Either way the run is not a part of this chain.
    EXPECT_TRUE(sel_seen && !in_sel) << "the selection is not in the chain";
  }
}

// The first of the preview's two rows over the whole gradient, 600 RGB
// pixels (an opaque gradient shows no checks).
std::vector<guchar> preview_row(Gradient* grad) {
  // 600 columns of 3 bytes each make 1800 bytes a row.
  std::vector<guchar> a(1800), b(1800);
  gradient_preview_rows(grad, 600, 0.0, 1.0, a.data(), b.data());
  return a;
}

// Bytes of after that differ by more than 1 from before read right to left.
int unmirrored_bytes(const std::vector<guchar>& before, const std::vector<guchar>& after) {
  // Column x before is held against column 599 - x after, channel by channel. The bytes are
  // promoted to int before the subtraction, so a negative difference reaches abs() intact. A
  // difference of 1 is accepted as rounding.
  int off = 0;
  for (int x = 0; x < 600; x++)
    for (int k = 0; k < 3; k++) off += std::abs(before[x * 3 + k] - after[(599 - x) * 3 + k]) > 1;
  return off;
}

class SegmentTest : public KespTest {
 protected:
  // Frees the gradients before the base class takes its own set-up down.
  void TearDown() override {
    for (Gradient* g : made_) grad_free_gradient(g);
    KespTest::TearDown();
  }
  // The fixture owns the gradient, so a test must not free it. The Gradient pointer stays good
  // through the operations, but a segment pointer taken before a split, delete or flip may not:
  // fetch it again with nth().
  Gradient* gradient(const std::vector<double>& bounds) {
    made_.push_back(make_gradient(bounds));
    return made_.back();
  }
  std::vector<Gradient*> made_;
};

TEST_F(SegmentTest, MappingAndZoom) {
  ZoomRange z;
  // z starts uninitialised; this call has to fill it with the whole range, value 0 and page 1,
  // before the mapping can use it.
  zoom_range_all(&z);
  EXPECT_EQ(control_x_to_pos(z.value, z.page, 0), 0.0);
  EXPECT_EQ(control_x_to_pos(z.value, z.page, 599), 1.0);
  EXPECT_EQ(control_pos_to_x(z.value, z.page, 0.5), 300);  // 299.5 rounds up
  // Going from a column to its position and back must give the same column, or a handle would jump
  // by a pixel when pressed without moving.
  for (int x : {0, 1, 17, 300, 598, 599})
    EXPECT_EQ(control_pos_to_x(z.value, z.page, control_x_to_pos(z.value, z.page, x)), x);

  // At zoom 1 the whole gradient is already in view, so zooming out is refused and changes
  // nothing.
  EXPECT_FALSE(zoom_range_minus(&z));
  EXPECT_EQ(z.zoom, 1u);
  // The page becomes 1 / zoom and the view keeps its centre: 0.5 less half of the page 0.5 gives
  // the value 0.25. The steps follow the page, 0.025 being a twentieth of it and 0.375 three
  // quarters.
  zoom_range_plus(&z);
  EXPECT_EQ(z.zoom, 2u);
  EXPECT_DOUBLE_EQ(z.value, 0.25);
  EXPECT_DOUBLE_EQ(z.page, 0.5);
  EXPECT_DOUBLE_EQ(z.step, 0.025);
  EXPECT_DOUBLE_EQ(z.page_step, 0.375);
  EXPECT_EQ(control_pos_to_x(z.value, z.page, 0.25), 0);
  EXPECT_EQ(control_pos_to_x(z.value, z.page, 0.75), 599);
  // The zoom goes up by one rather than doubling: at 3 the page is 1/3, and the centre 0.5 less
  // 1/6 puts the left edge at 1/3.
  zoom_range_plus(&z);
  EXPECT_DOUBLE_EQ(z.value, 1.0 / 3);
  EXPECT_DOUBLE_EQ(z.page, 1.0 / 3);

  // At zoom 2 scrolled to 0.5, Zoom - would centre at 0.25 .. 1.25: clamped.
  zoom_range_all(&z);
  zoom_range_plus(&z);
  z.value = 0.5;
  EXPECT_TRUE(zoom_range_minus(&z));
  EXPECT_EQ(z.zoom, 1u);
  EXPECT_EQ(z.page, 1.0);
  EXPECT_EQ(z.value, 0.0);
}

TEST_F(SegmentTest, HandleHitTestIsTheTriangle) {
  Gradient* g = gradient({0.0, 0.5, 1.0});
  GradientSegment* second = nth(g, 1);
  // The boundary at 0.5 is column 300; at row y the triangle is 2 (y div 2) + 1 wide.
  struct Case {
    // Handle 1 is the left boundary of seg and handle 2 its midpoint. A null seg with handle 1
    // stands for the right end of the gradient, which has no segment after it.
    int x, y, handle;
    GradientSegment* seg;
    bool in;
  } cases[] = {{300, 0, 1, second, true}, {301, 0, 1, second, false}, {296, 9, 1, second, true},
               {295, 9, 1, second, false}, {304, 9, 1, second, true}, {305, 9, 1, second, false},
               {449, 4, 2, second, true},  {451, 4, 2, second, true}, {452, 4, 2, second, false},
               {599, 3, 1, nullptr, true}, {597, 3, 1, nullptr, false}};
  // The midpoint 0.75 lies at 0.75 * 599 = 449.25, column 449. Row 4 is 5 pixels wide, so columns
  // 447 to 451 hit and 452 misses. At the right end, row 3 is 3 wide around 599, so 597 misses.
  for (const Case& c : cases)
    EXPECT_EQ(control_point_in_handle(g, 0.0, 1.0, c.x, c.y, c.seg, c.handle), c.in)
        << "x " << c.x << " y " << c.y << " handle " << c.handle;
  // A mode that is not a handle must count as a miss and be logged, even on a pixel that lies
  // inside a triangle.
  EXPECT_FALSE(control_point_in_handle(g, 0.0, 1.0, 300, 0, second, 3));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "control_point_in_handle(): oops, can not handle drag mode 3"));
}

TEST_F(SegmentTest, PressesStartDragsOrSelect) {
  Gradient* g = gradient({0.0, 0.25, 0.5, 1.0});
  // On 600 columns the inner boundaries 0.25 and 0.5 fall on columns 150 and 300, and the middles
  // of b and c on 225 and 449. The table below aims at these columns.
  GradientSegment *a = nth(g, 0), *b = nth(g, 1), *c = nth(g, 2);
  struct Case {
    int x, y;
    bool shift;
    ControlPress result;
    int mode;
    GradientSegment* drag_segment;
    // A press on a body leaves the selection alone, since it may turn into a drag; control_click()
    // selects later if it does not. Outer ends cannot be dragged, so a press there selects at
    // once, and so does Shift on a midpoint.
    GradientSegment *first, *last;  // the selection afterwards (from b .. b)
  } cases[] = {
      {150, 2, false, CONTROL_PRESS_DRAG, CONTROL_DRAG_HANDLE, b, b, b},     // inner end
      {150, 2, true, CONTROL_PRESS_DRAG, CONTROL_DRAG_HANDLE, b, b, b},      // compress
      {0, 2, false, CONTROL_PRESS_SELECTED, CONTROL_DRAG_NONE, nullptr, a, a},  // outer left
      {0, 2, true, CONTROL_PRESS_SELECTED, CONTROL_DRAG_NONE, nullptr, a, b},
      {599, 2, false, CONTROL_PRESS_SELECTED, CONTROL_DRAG_NONE, nullptr, c, c},  // outer right
      {599, 2, true, CONTROL_PRESS_SELECTED, CONTROL_DRAG_NONE, nullptr, b, c},
      {225, 2, false, CONTROL_PRESS_DRAG, CONTROL_DRAG_MIDDLE, b, b, b},  // b's middle 0.375
      {449, 2, true, CONTROL_PRESS_SELECTED, CONTROL_DRAG_NONE, nullptr, b, c},  // c's middle
      {260, 2, false, CONTROL_PRESS_DRAG, CONTROL_DRAG_SEGMENT, b, b, b},  // b's body
      {520, 2, true, CONTROL_PRESS_DRAG, CONTROL_DRAG_SEGMENT, c, b, b},
  };
  for (const Case& k : cases) {
    // Each case starts again from b alone, because a press may change the selection, and from a
    // cleared drag, because the mode is checked even where no drag starts.
    SegmentRun sel = {b, b};
    ControlDrag drag = {};
    EXPECT_EQ(control_press(g, 0.0, 1.0, k.x, k.y, k.shift, &sel, &drag), k.result) << k.x;
    EXPECT_EQ(drag.mode, k.mode) << k.x;
    EXPECT_EQ(drag.segment, k.drag_segment) << k.x;
    EXPECT_EQ(sel.first, k.first) << k.x;
    EXPECT_EQ(sel.last, k.last) << k.x;
    // Shift on an inner boundary sets compress, which makes control_drag_to() rescale the segments
    // around the handle instead of moving the boundary alone.
    if (k.mode == CONTROL_DRAG_HANDLE) {
      EXPECT_EQ(drag.compress, k.shift);
    }
    // A body can be pressed anywhere along its length, so the press position has to be kept: the
    // drag is measured from it, not from an end of the segment.
    if (k.mode == CONTROL_DRAG_SEGMENT) {
      EXPECT_DOUBLE_EQ(drag.press_pos, control_x_to_pos(0.0, 1.0, k.x));
    }
  }
}

TEST_F(SegmentTest, HintsFollowTheHandleUnderThePointer) {
  // The boundary 0.5 is at column 300 and the first midpoint 0.25 at column 150. Column 0 is an
  // outer end, which offers no drag, and column 200 is plain body.
  Gradient* g = gradient({0.0, 0.5, 1.0});
  EXPECT_STREQ(control_hint(g, 0.0, 1.0, 300, 4), "Drag: move    Shift+drag: move & compress");
  EXPECT_STREQ(control_hint(g, 0.0, 1.0, 0, 4), "Click: select    Shift+click: extend selection");
  EXPECT_STREQ(control_hint(g, 0.0, 1.0, 150, 4),
               "Click: select    Shift+click: extend selection    Drag: move");
  EXPECT_STREQ(control_hint(g, 0.0, 1.0, 200, 4),
               "Click: select    Shift+click: extend selection    Drag: move    Shift+drag: move & "
               "compress");
  EXPECT_EQ(control_hint(g, 0.6, 0.5, 599, 4), nullptr);  // position 1.1
}

TEST_F(SegmentTest, BoundaryDragStopsBeforeTheMidpoints) {
  Gradient* g = gradient({0.0, 0.4, 1.0});  // middles 0.2 and 0.7
  GradientSegment* right = nth(g, 1);
  SegmentRun sel = {g->segments, g->segments};
  // A boundary is named by the segment to its right, here the one that starts at 0.4.
  ControlDrag drag = {CONTROL_DRAG_HANDLE, right, FALSE, 0, 0};
  // The boundary may travel between the two midpoints only, stopping 1e-10 before either: 0.95
  // ends just under 0.7 and -3.0 just over 0.2. The return value is the position reached, not the
  // one asked for.
  EXPECT_EQ(control_drag_to(g, &sel, &drag, 0.95), 0.7 - 1e-10);
  EXPECT_EQ(g->segments->right, 0.7 - 1e-10);
  EXPECT_EQ(g->segments->middle, 0.2);
  EXPECT_EQ(right->middle, 0.7);
  // The same drag goes on from its clamped state, as when the pointer turns back without being
  // released.
  EXPECT_EQ(control_drag_to(g, &sel, &drag, -3.0), 0.2 + 1e-10);
  EXPECT_EQ(right->left, g->segments->right);
  expect_usable(g, &sel);
}

TEST_F(SegmentTest, MidpointDragStaysInsideItsSegment) {
  Gradient* g = gradient({0.0, 0.4, 1.0});
  GradientSegment* right = nth(g, 1);
  SegmentRun sel = {right, right};
  ControlDrag drag = {CONTROL_DRAG_MIDDLE, right, FALSE, 0, 0};
  // A midpoint stops 1e-10 inside its own ends, here 0.4 and 1.0, and the ends do not move.
  EXPECT_EQ(control_drag_to(g, &sel, &drag, 2.0), 1.0 - 1e-10);
  EXPECT_EQ(control_drag_to(g, &sel, &drag, 0.1), 0.4 + 1e-10);
  EXPECT_EQ(right->left, 0.4);
}

TEST_F(SegmentTest, FirstSegmentBodyDragKeepsTheOuterEnd) {
  Gradient* g = gradient({0.0, 0.4, 1.0});
  GradientSegment* first = g->segments;
  // The selection is the other segment, so the drag concerns the first segment alone.
  SegmentRun sel = {nth(g, 1), nth(g, 1)};
  ControlDrag drag = {CONTROL_DRAG_SEGMENT, first, FALSE, 0.2, 0.2};
  // The left end is pinned at 0.0, so the midpoint, starting at 0.2, can go left only as far as
  // 1e-10. For a body drag the return value is the distance moved, here 1e-10 - 0.2 instead of the
  // -0.7 asked for.
  const double distance = control_drag_to(g, &sel, &drag, -0.5);
  EXPECT_EQ(first->left, 0.0);
  EXPECT_NEAR(first->middle, 1e-10, 1e-16);
  EXPECT_DOUBLE_EQ(distance, 1e-10 - 0.2);
  EXPECT_EQ(nth(g, 1)->middle, 0.7);  // the neighbour stretches at its inner end only
  EXPECT_EQ(nth(g, 1)->left, first->right);
  expect_usable(g, &sel);
}

TEST_F(SegmentTest, BodyDragInsideTheSelectionMovesTheSelection) {
  Gradient* g = gradient({0.0, 0.2, 0.3, 0.4, 0.5, 1.0});  // outside, A, B, C, outside
  GradientSegment *out_left = nth(g, 0), *a = nth(g, 1), *b = nth(g, 2), *c = nth(g, 3),
                  *out_right = nth(g, 4);
  SegmentRun sel = {a, c};
  ControlDrag drag = {CONTROL_DRAG_SEGMENT, b, FALSE, 0.35, 0.35};
  // Pressed at 0.35 and moved to 0.40, so the whole run shifts by 0.05. The segments outside give
  // way at their inner ends only, their midpoints staying at 0.1 and 0.75.
  EXPECT_NEAR(control_drag_to(g, &sel, &drag, 0.40), 0.05, 1e-15);
  EXPECT_DOUBLE_EQ(a->left, 0.25);
  EXPECT_DOUBLE_EQ(b->middle, 0.40);
  EXPECT_DOUBLE_EQ(c->right, 0.55);
  EXPECT_EQ(out_left->left, 0.0);
  EXPECT_EQ(out_left->middle, 0.1);
  EXPECT_EQ(out_left->right, a->left);
  EXPECT_EQ(out_right->middle, 0.75);
  EXPECT_EQ(out_right->right, 1.0);
  // The drag stops 1e-10 short of the neighbour's midpoint.
  control_drag_to(g, &sel, &drag, 0.9);
  EXPECT_EQ(c->right, 0.75 - 1e-10);
  expect_usable(g, &sel);

  // A segment outside the selection moves alone.
  ControlDrag other = {CONTROL_DRAG_SEGMENT, out_right, FALSE, 0.8, 0.8};
  // The pointer asks for -0.1, but c has been moved twice and its middle is now near 0.70. The
  // shared boundary, just under 0.75, can therefore go back by about 0.05 only, and c gives way at
  // its right end alone.
  const double before = c->left;
  control_drag_to(g, &sel, &other, 0.7);
  EXPECT_EQ(c->left, before);
  EXPECT_EQ(c->right, out_right->left);
  EXPECT_EQ(out_right->right, 1.0);
  expect_usable(g, &sel);
}

TEST_F(SegmentTest, ClicksSelect) {
  Gradient* g = gradient({0.0, 0.25, 0.5, 0.75, 1.0});
  GradientSegment *a = nth(g, 0), *c = nth(g, 2), *d = nth(g, 3);
  SegmentRun sel = {a, a};
  ControlDrag body = {CONTROL_DRAG_SEGMENT, c, FALSE, 0.6, 0.6};
  // A press that was released without a drag ends here: the pending body drag is turned into a
  // selection of its segment.
  control_click(&sel, &body, 0.6);
  EXPECT_EQ(sel.first, c);
  EXPECT_EQ(sel.last, c);
  // For a body press the third field carries the Shift key, so the click extends the run instead
  // of replacing it.
  ControlDrag shift_body = {CONTROL_DRAG_SEGMENT, d, TRUE, 0.9, 0.9};
  control_click(&sel, &shift_body, 0.9);  // towards the click: the last moves
  EXPECT_EQ(sel.first, c);
  EXPECT_EQ(sel.last, d);
  // a lies before the run c .. d, so this time the first moves and the last stays.
  ControlDrag shift_left = {CONTROL_DRAG_SEGMENT, a, TRUE, 0.1, 0.1};
  control_click(&sel, &shift_left, 0.1);
  EXPECT_EQ(sel.first, a);
  EXPECT_EQ(sel.last, d);
  ControlDrag handle = {CONTROL_DRAG_HANDLE, c, FALSE, 0, 0};
  control_click(&sel, &handle, 0.5);  // a quick click on an inner handle changes nothing
  EXPECT_EQ(sel.first, a);
  EXPECT_EQ(sel.last, d);
}

TEST_F(SegmentTest, SqueezeKeepsTheSelectionsEnds) {
  // Inside the selection: both sides rescale, the selection's ends stay.
  Gradient* g = gradient({0.0, 0.2, 0.4, 0.6, 0.8, 1.0});
  // The run covers [0.2, 0.8] and the handle at 0.4 lies inside it, so each side of the handle is
  // rescaled between the handle and the end of the run.
  SegmentRun sel = {nth(g, 1), nth(g, 3)};
  ControlDrag drag = {CONTROL_DRAG_HANDLE, nth(g, 2), TRUE, 0, 0};
  control_drag_to(g, &sel, &drag, 0.5);
  EXPECT_EQ(nth(g, 1)->left, 0.2);
  EXPECT_EQ(nth(g, 3)->right, 0.8);
  EXPECT_EQ(nth(g, 2)->left, 0.5);
  EXPECT_DOUBLE_EQ(nth(g, 1)->middle, 0.35);   // 0.3 of [0.2, 0.4] -> [0.2, 0.5]
  EXPECT_DOUBLE_EQ(nth(g, 2)->middle, 0.575);  // 0.5 of [0.4, 0.8] -> [0.5, 0.8]
  EXPECT_EQ(nth(g, 0)->right, 0.2);
  EXPECT_EQ(nth(g, 4)->left, 0.8);
  expect_usable(g, &sel);

  // The selection's left end: the selection and the segment before it rescale.
  Gradient* h = gradient({0.0, 0.2, 0.4, 0.6, 0.8, 1.0});
  SegmentRun hsel = {nth(h, 2), nth(h, 3)};
  ControlDrag hdrag = {CONTROL_DRAG_HANDLE, nth(h, 2), TRUE, 0, 0};
  // The handle moves from 0.4 to 0.3. The segment before the run shrinks to [0.2, 0.3] with its
  // middle at 0.25, while the run grows to the left and its inner boundary 0.6 goes to 0.3 + 0.2 *
  // 0.5 / 0.4 = 0.55.
  control_drag_to(h, &hsel, &hdrag, 0.3);
  EXPECT_EQ(nth(h, 2)->left, 0.3);
  EXPECT_EQ(nth(h, 3)->right, 0.8);
  EXPECT_DOUBLE_EQ(nth(h, 2)->right, 0.55);  // [0.4, 0.8] -> [0.3, 0.8]
  EXPECT_DOUBLE_EQ(nth(h, 1)->middle, 0.25);
  EXPECT_EQ(nth(h, 1)->left, 0.2);
  expect_usable(h, &hsel);

  // The selection's right end.
  Gradient* r = gradient({0.0, 0.2, 0.4, 0.6, 0.8, 1.0});
  SegmentRun rsel = {nth(r, 1), nth(r, 2)};
  ControlDrag rdrag = {CONTROL_DRAG_HANDLE, nth(r, 3), TRUE, 0, 0};
  // The run [0.2, 0.6] shrinks to [0.2, 0.5], which takes its inner boundary from 0.4 to 0.2 + 0.2
  // * 0.3 / 0.4 = 0.35. The segment after it grows to [0.5, 0.8].
  control_drag_to(r, &rsel, &rdrag, 0.5);
  EXPECT_EQ(nth(r, 1)->left, 0.2);
  EXPECT_DOUBLE_EQ(nth(r, 1)->right, 0.35);
  EXPECT_EQ(nth(r, 3)->left, 0.5);
  EXPECT_EQ(nth(r, 3)->right, 0.8);
  expect_usable(r, &rsel);

  // Outside the selection: just the two segments beside the handle.
  Gradient* o = gradient({0.0, 0.2, 0.4, 0.6, 0.8, 1.0});
  SegmentRun osel = {nth(o, 0), nth(o, 0)};
  ControlDrag odrag = {CONTROL_DRAG_HANDLE, nth(o, 3), TRUE, 0, 0};
  // The two segments become [0.4, 0.7] and [0.7, 0.8]; the middle 0.55 shows that the first is
  // still centred. Segments further away keep their boundaries.
  control_drag_to(o, &osel, &odrag, 0.7);
  EXPECT_EQ(nth(o, 2)->left, 0.4);
  EXPECT_DOUBLE_EQ(nth(o, 2)->middle, 0.55);
  EXPECT_EQ(nth(o, 3)->left, 0.7);
  EXPECT_EQ(nth(o, 3)->right, 0.8);
  EXPECT_EQ(nth(o, 1)->right, 0.4);
  // Squeezed to the limit: 2e-10 short of the far end.
  control_drag_to(o, &osel, &odrag, 5.0);
  // A width of 2e-10 still has room for a midpoint 1e-10 away from both ends.
  EXPECT_EQ(nth(o, 3)->left, 0.8 - 2e-10);
  expect_usable(o, &osel);
}

TEST_F(SegmentTest, SplitAtMidpointOfTheDefault) {
  Gradient* g = gradient({0.0, 1.0});
  SegmentRun sel = {g->segments, g->segments};
  // The cut falls at the midpoint 0.5 and takes the colour the gradient had there, mid grey, as
  // the right colour of one half and the left colour of the other. Each half gets a centred
  // midpoint, and the selection grows to cover both.
  segments_split_midpoints(g, &sel);
  ASSERT_EQ(count(g), 2);
  GradientSegment *a = nth(g, 0), *b = nth(g, 1);
  EXPECT_EQ(a->right, 0.5);
  EXPECT_EQ(a->middle, 0.25);
  EXPECT_EQ(b->middle, 0.75);
  expect_colour(left_colour(a), 0, 0, 0, 1);
  expect_colour(right_colour(a), 0.5, 0.5, 0.5, 1);
  expect_colour(left_colour(b), 0.5, 0.5, 0.5, 1);
  expect_colour(right_colour(b), 1, 1, 1, 1);
  EXPECT_EQ(sel.first, a);
  EXPECT_EQ(sel.last, b);
  expect_usable(g, &sel);
}

TEST_F(SegmentTest, SplitUniformlyIntoFour) {
  Gradient* g = gradient({0.0, 1.0});
  SegmentRun sel = {g->segments, g->segments};
  segments_split_uniform(g, &sel, 4);
  ASSERT_EQ(count(g), 4);
  for (int i = 0; i < 3; i++) {
    // A linear run from black to white has the grey level x at position x, so the expected colour
    // at each cut equals its position: 0.25, 0.5 and 0.75.
    const double at = 0.25 * (i + 1);
    EXPECT_EQ(nth(g, i)->right, at);
    expect_colour(right_colour(nth(g, i)), at, at, at, 1);
    expect_colour(left_colour(nth(g, i + 1)), at, at, at, 1);
  }
  EXPECT_EQ(sel.first, nth(g, 0));
  EXPECT_EQ(sel.last, nth(g, 3));
  // The gradient must not go on remembering a segment that the split has replaced.
  EXPECT_EQ(g->last_visited, nullptr);
  expect_usable(g, &sel);
}

TEST_F(SegmentTest, DeleteStretchesTheNeighbours) {
  Gradient* g = gradient({0.0, 0.3, 1.0});
  // 0.65 is halfway along [0.3, 1], so after the stretch to [0, 1] the midpoint has to be halfway
  // again, at 0.5.
  nth(g, 1)->middle = 0.65;
  SegmentRun sel = {g->segments, g->segments};
  EXPECT_TRUE(segments_delete(g, &sel));
  ASSERT_EQ(count(g), 1);
  EXPECT_EQ(g->segments->left, 0.0);
  EXPECT_DOUBLE_EQ(g->segments->middle, 0.5);
  EXPECT_EQ(g->segments->right, 1.0);
  EXPECT_EQ(sel.first, g->segments);
  EXPECT_EQ(sel.last, g->segments);
  // Deleting every segment would leave no gradient, so the call returns false and the chain stays
  // as it is.
  EXPECT_FALSE(segments_delete(g, &sel));  // the whole gradient
  EXPECT_EQ(count(g), 1);

  Gradient* m = gradient({0.0, 0.3, 0.5, 1.0});
  SegmentRun msel = {nth(m, 1), nth(m, 1)};
  // With neighbours on both sides, the two meet in the middle of the gap, (0.3 + 0.5) / 2 = 0.4,
  // and keep their midpoints in proportion. The selection passes to the neighbour on the right.
  EXPECT_TRUE(segments_delete(m, &msel));
  ASSERT_EQ(count(m), 2);
  EXPECT_EQ(nth(m, 0)->right, 0.4);
  EXPECT_DOUBLE_EQ(nth(m, 0)->middle, 0.2);   // 0.15 of [0, 0.3] -> [0, 0.4]
  EXPECT_DOUBLE_EQ(nth(m, 1)->middle, 0.7);   // 0.75 of [0.5, 1] -> [0.4, 1]
  EXPECT_EQ(msel.first, nth(m, 1));
  expect_usable(m, &msel);
}

TEST_F(SegmentTest, FlipMirrorsColoursAndTypes) {
  Gradient* g = gradient({0.0, 0.25, 1.0});
  GradientSegment *a = nth(g, 0), *b = nth(g, 1);
  a->type = SEGMENT_SPHERICAL_INCREASING;
  a->color = SEGMENT_HSV_CLOCKWISE;
  a->r1 = 0.2;
  b->type = SEGMENT_CURVED;
  b->middle = 0.9;
  SegmentRun sel = {a, b};
  // The order of the segments is reversed: b's [0.25, 1] becomes [0, 0.75] with its middle at 1 -
  // 0.9 = 0.1, and a ends up in [0.75, 1]. Left and right colours trade places, and kinds with a
  // direction become their opposites.
  segments_flip(g, &sel);
  ASSERT_EQ(count(g), 2);
  GradientSegment *n0 = nth(g, 0), *n1 = nth(g, 1);
  EXPECT_EQ(n0->left, 0.0);
  EXPECT_DOUBLE_EQ(n0->middle, 0.1);
  EXPECT_DOUBLE_EQ(n0->right, 0.75);
  EXPECT_EQ(n0->type, SEGMENT_CURVED);
  expect_colour(left_colour(n0), 1, 1, 1, 1);
  EXPECT_EQ(n1->type, SEGMENT_SPHERICAL_DECREASING);
  EXPECT_EQ(n1->color, SEGMENT_HSV_COUNTERCLOCKWISE);
  expect_colour(left_colour(n1), 0.2, 1, 1, 1);
  expect_colour(right_colour(n1), 0, 0, 0, 1);
  EXPECT_EQ(n1->right, 1.0);
  EXPECT_EQ(sel.first, n0);
  EXPECT_EQ(sel.last, n1);
  expect_usable(g, &sel);

  // The flipped range renders as the mirror image.
  Gradient* plain = gradient({0.0, 0.3, 1.0});
  // Makes the colour jump at the boundary, so a flip that only moved the ends, or only swapped the
  // colours, would show up in the comparison.
  nth(plain, 0)->r1 = 0.8;
  // The row has to be rendered before the flip, which changes the gradient in place.
  const std::vector<guchar> before = preview_row(plain);
  SegmentRun all = {nth(plain, 0), nth(plain, 1)};
  segments_flip(plain, &all);
  EXPECT_EQ(unmirrored_bytes(before, preview_row(plain)), 0);
}

// Each mirrored pair of kinds swaps both ways, the others stay, and every
// flipped segment renders as the mirror image: red to blue turns through
// magenta one way round the hue circle and through green the other.
TEST_F(SegmentTest, FlipSwapsMirroredKindsBothWays) {
  const struct {
    int type, flipped;
  } types[] = {{SEGMENT_LINEAR, SEGMENT_LINEAR},
               {SEGMENT_CURVED, SEGMENT_CURVED},
               {SEGMENT_SINUSOIDAL, SEGMENT_SINUSOIDAL},
               {SEGMENT_SPHERICAL_INCREASING, SEGMENT_SPHERICAL_DECREASING},
               {SEGMENT_SPHERICAL_DECREASING, SEGMENT_SPHERICAL_INCREASING}};
  const struct {
    int color, flipped;
  } colors[] = {{SEGMENT_RGB, SEGMENT_RGB},
                {SEGMENT_HSV_COUNTERCLOCKWISE, SEGMENT_HSV_CLOCKWISE},
                {SEGMENT_HSV_CLOCKWISE, SEGMENT_HSV_COUNTERCLOCKWISE}};
  for (const auto& t : types)
    for (const auto& c : colors) {
      // Names the pair of kinds in the message of any failure inside this pass.
      SCOPED_TRACE(std::to_string(t.type) + " " + std::to_string(c.color));
      Gradient* g = gradient({0.0, 1.0});
      GradientSegment* s = g->segments;
      s->type = t.type;
      s->color = c.color;
      s->r0 = 1, s->g0 = 0, s->b0 = 0;
      s->r1 = 0, s->g1 = 0, s->b1 = 1;
      const std::vector<guchar> before = preview_row(g);
      SegmentRun sel = {s, s};
      segments_flip(g, &sel);
      EXPECT_EQ(g->segments->type, t.flipped);
      EXPECT_EQ(g->segments->color, c.flipped);
      EXPECT_EQ(unmirrored_bytes(before, preview_row(g)), 0);
    }
}

TEST_F(SegmentTest, ReplicateThreeTimes) {
  Gradient* g = gradient({0.0, 1.0});
  SegmentRun sel = {g->segments, g->segments};
  // Each copy is a third as wide as the original and keeps its full colour range and its centred
  // midpoint, so the middles fall on 1/6, 1/2 and 5/6.
  segments_replicate(g, &sel, 3);
  ASSERT_EQ(count(g), 3);
  const double middles[] = {1.0 / 6, 0.5, 5.0 / 6};
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(nth(g, i)->left, i / 3.0, 1e-15);
    EXPECT_NEAR(nth(g, i)->middle, middles[i], 1e-15);
    expect_colour(left_colour(nth(g, i)), 0, 0, 0, 1);
    expect_colour(right_colour(nth(g, i)), 1, 1, 1, 1);
  }
  EXPECT_EQ(sel.first, nth(g, 0));
  EXPECT_EQ(sel.last, nth(g, 2));
  expect_usable(g, &sel);
}

TEST_F(SegmentTest, RedistributeAndRecenter) {
  Gradient* g = gradient({0.0, 0.1, 0.3, 1.0});
  nth(g, 2)->middle = 0.95;
  SegmentRun sel = {nth(g, 0), nth(g, 2)};
  // Takes the run by value: only ends and midpoints change, so the selection still names the same
  // segments. Each of the three becomes 1/3 wide, and the midpoint set to 0.95 is centred again.
  segments_redistribute(sel);
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(nth(g, i)->right - nth(g, i)->left, 1.0 / 3, 1e-15);
    EXPECT_DOUBLE_EQ(nth(g, i)->middle, (nth(g, i)->left + nth(g, i)->right) / 2);
  }
  expect_usable(g, &sel);

  Gradient* r = gradient({0.0, 0.4, 1.0});
  nth(r, 0)->middle = 0.01;
  nth(r, 1)->middle = 0.99;
  SegmentRun rsel = {nth(r, 1), nth(r, 1)};
  // Only the selected segment is centred, (0.4 + 1.0) / 2 = 0.7; the unselected one keeps its
  // 0.01.
  segments_recenter(rsel);
  EXPECT_EQ(nth(r, 0)->middle, 0.01);
  EXPECT_DOUBLE_EQ(nth(r, 1)->middle, 0.7);
}

TEST_F(SegmentTest, BlendingEndpointsAlongTheSelection) {
  Gradient* g = gradient({0.0, 0.3, 0.45, 0.6, 1.0});
  SegmentRun sel = {nth(g, 0), nth(g, 2)};
  nth(g, 2)->r1 = 0, nth(g, 2)->g1 = 0, nth(g, 2)->b1 = 1;  // right endpoint blue
  const double saved[10][4] = {};
  double fg[4] = {1, 0, 0, 1}, red[4], blue[4];
  // Entry 2 is the foreground colour, so the saved slots are not what is loaded here.
  left_load_color(g, sel, 2, fg, saved, red);
  selection_right_endpoint(sel, blue);
  // A midpoint off centre must have no influence: the blend goes by the boundaries alone and
  // leaves the midpoint where it is.
  nth(g, 1)->middle = 0.31;
  // The run is [0, 0.6], so the boundary at 0.3 is halfway from red to blue: (0.5, 0, 0.5). The
  // two flags choose whether colour and opacity are blended.
  selection_blend_endpoints(sel, red, blue, TRUE, TRUE);
  expect_colour(right_colour(nth(g, 0)), 0.5, 0, 0.5, 1);
  expect_colour(left_colour(nth(g, 1)), 0.5, 0, 0.5, 1);
  expect_colour(left_colour(nth(g, 0)), 1, 0, 0, 1);
  expect_colour(right_colour(nth(g, 2)), 0, 0, 1, 1);
  EXPECT_EQ(nth(g, 1)->middle, 0.31);
  expect_colour(left_colour(nth(g, 3)), 0, 0, 0, 1);  // outside: untouched

  // Opacity alone leaves the colours.
  const double clear[4] = {0.3, 0.3, 0.3, 0.0}, opaque[4] = {0.9, 0.9, 0.9, 1.0};
  // With the colour flag off, the greys given here are ignored, and the opacity at 0.3 becomes
  // halfway from 0 to 1.
  selection_blend_endpoints(sel, clear, opaque, FALSE, TRUE);
  expect_colour(right_colour(nth(g, 0)), 0.5, 0, 0.5, 0.5);
}

TEST_F(SegmentTest, LoadFromOffersNeighboursAndSavedColours) {
  Gradient* g = gradient({0.0, 0.5, 1.0});
  GradientSegment *a = nth(g, 0), *b = nth(g, 1);
  b->r1 = 0.25, b->g1 = 0.5, b->b1 = 0.75, b->a1 = 0.125;
  a->r0 = 0.1;
  double saved[10][4];
  ed_load_default_colors(saved);
  EXPECT_EQ(saved_color_label(saved[0]), "RGBA (0.000, 0.000, 0.000, 1.000)");
  EXPECT_EQ(saved_color_label(saved[9]), "RGBA (1.000, 0.000, 1.000, 1.000)");
  EXPECT_EQ(saved_color_label(saved[3]), "RGBA (0.000, 0.000, 0.000, 0.000)");

  // The foreground's opacity is 0 on purpose: entry 2 must return the colour fully opaque whatever
  // is passed here.
  const double fg[4] = {0.2, 0.4, 0.6, 0.0};
  double c[4];
  SegmentRun first = {a, a};
  left_load_color(g, first, 0, fg, saved, c);  // wraps to the last segment's right colour
  expect_colour({c[0], c[1], c[2], c[3]}, 0.25, 0.5, 0.75, 0.125, 0);
  left_load_color(g, first, 2, fg, saved, c);
  expect_colour({c[0], c[1], c[2], c[3]}, 0.2, 0.4, 0.6, 1.0, 0);
  // Entries from 3 on are the saved slots, so 3 + 4 loads slot 4, which is red by default.
  left_load_color(g, first, 3 + 4, fg, saved, c);
  expect_colour({c[0], c[1], c[2], c[3]}, 1, 0, 0, 1, 0);
  SegmentRun last = {b, b};
  right_load_color(g, last, 0, fg, saved, c);  // wraps to the first segment's left colour
  EXPECT_EQ(c[0], 0.1);
  // Entry 1 is the other end of the selection itself, here b's own left colour.
  right_load_color(g, last, 1, fg, saved, c);
  EXPECT_EQ(c[0], b->r0);

  // The right endpoint saved into slot 5 and loaded into the left one: exact.
  b->r1 = 0.123456789012345, b->g1 = 1.0 / 7, b->b1 = 0.987654321, b->a1 = 0.3333333333333;
  SegmentRun both = {a, b};
  selection_right_endpoint(both, saved[5]);
  left_load_color(g, both, 3 + 5, fg, saved, c);
  double right[4];
  // The blend sets both ends of the run, so the present right colour is read back and passed in to
  // keep that end unchanged.
  selection_right_endpoint(both, right);
  selection_blend_endpoints(both, c, right, TRUE, TRUE);
  expect_colour(left_colour(a), 0.123456789012345, 1.0 / 7, 0.987654321, 0.3333333333333, 0);
}

TEST_F(SegmentTest, LabelsAndVaries) {
  // The flag says whether the selection is a single segment, which decides the wording of the
  // label.
  EXPECT_STREQ(segment_label_text(LABEL_DELETE, TRUE), "Delete segment");
  EXPECT_STREQ(segment_label_text(LABEL_DELETE, FALSE), "Delete selection");
  EXPECT_STREQ(segment_label_text(LABEL_SPLIT_MIDPOINT, FALSE), "Split segments at midpoints");
  EXPECT_STREQ(segment_label_text(LABEL_RECENTER, TRUE), "Re-center segment's midpoint");
  Gradient* g = gradient({0.0, 0.5, 1.0});
  SegmentRun sel = {nth(g, 0), nth(g, 1)};
  EXPECT_TRUE(segment_types_uniform(sel, TRUE));
  // Only the blending type differs now. TRUE asks about the types and FALSE about the colour
  // kinds, so just the first answer changes.
  nth(g, 1)->type = SEGMENT_CURVED;
  EXPECT_FALSE(segment_types_uniform(sel, TRUE));
  EXPECT_TRUE(segment_types_uniform(sel, FALSE));
}

TEST_F(SegmentTest, BackupAndRestoreAreExact) {
  Gradient* g = gradient({0.0, 0.2, 0.5, 0.7, 1.0});
  nth(g, 2)->r0 = 0.3;
  SegmentRun sel = {nth(g, 1), nth(g, 2)};
  std::vector<GradientSegment> before;
  // Copies whole segments by value, since the operations below change or replace the originals.
  for (GradientSegment* s = g->segments; s; s = s->next) before.push_back(*s);
  GradientSegment* copy = selection_backup(sel);
  EXPECT_EQ(copy->prev, nullptr);
  // The backup is a detached chain of just the two selected segments.
  EXPECT_EQ(seg_find_last(copy), copy->next);
  const double green[4] = {0, 1, 0, 1};
  selection_blend_endpoints(sel, green, green, TRUE, TRUE);
  // The run now has four segments. The restore has to remove all of them and put the two saved
  // ones in their place, with links and selection renewed.
  segments_split_midpoints(g, &sel);  // the selection is other segments now
  selection_restore(g, &sel, copy);
  ASSERT_EQ(count(g), 4);
  for (int i = 0; i < 4; i++) {
    GradientSegment* s = nth(g, i);
    EXPECT_EQ(s->left, before[i].left);
    EXPECT_EQ(s->middle, before[i].middle);
    EXPECT_EQ(s->right, before[i].right);
    EXPECT_EQ(s->r0, before[i].r0);
    EXPECT_EQ(s->g1, before[i].g1);
  }
  EXPECT_EQ(sel.first, nth(g, 1));
  EXPECT_EQ(sel.last, nth(g, 2));
  EXPECT_EQ(g->last_visited, nullptr);
  expect_usable(g, &sel);
}

TEST_F(SegmentTest, SwatchBytes) {
  // Three bytes a pixel, stored row by row; at() below uses the same layout.
  std::vector<guchar> px(kSwatchWidth * kSwatchHeight * 3);
  auto at = [&](int x, int y) {
    const guchar* p = &px[(y * kSwatchWidth + x) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  using V = std::vector<int>;
  // The outermost pixels are a black border. The 8 pixel checks are counted from the swatch's
  // corner, not from inside the border: (1, 1) is dark, (8, 1) light, (1, 8) light and (8, 14)
  // dark.
  swatch_render_rgb(px.data(), 0, 0, 0, 0);  // transparent: checks only
  EXPECT_EQ(at(0, 5), V({0, 0, 0}));
  EXPECT_EQ(at(23, 5), V({0, 0, 0}));
  EXPECT_EQ(at(5, 0), V({0, 0, 0}));
  EXPECT_EQ(at(5, 15), V({0, 0, 0}));
  EXPECT_EQ(at(1, 1), V({85, 85, 85}));
  EXPECT_EQ(at(8, 1), V({170, 170, 170}));
  EXPECT_EQ(at(16, 7), V({85, 85, 85}));
  EXPECT_EQ(at(1, 8), V({170, 170, 170}));
  EXPECT_EQ(at(8, 14), V({85, 85, 85}));
  swatch_render_rgb(px.data(), 1, 0, 0, 1);
  EXPECT_EQ(at(1, 1), V({255, 0, 0}));
  EXPECT_EQ(at(8, 8), V({255, 0, 0}));
  // Half of white over each check: 85 + 0.5 * 170 = 170, and 170 + 0.5 * 85 = 212.5, which is cut
  // to 212.
  swatch_render_rgb(px.data(), 1, 1, 1, 0.5);
  EXPECT_EQ(at(1, 1), V({170, 170, 170}));
  EXPECT_EQ(at(8, 1), V({212, 212, 212}));
}

TEST_F(SegmentTest, PreviewRows) {
  Gradient* g = gradient({0.0, 1.0});
  std::vector<guchar> a(1800), b(1800);
  gradient_preview_rows(g, 600, 0.0, 1.0, a.data(), b.data());
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[599 * 3], 255);
  EXPECT_EQ(b[599 * 3 + 2], 255);
  EXPECT_EQ(current_gradient, nullptr);  // the current gradient is left as it was
  g->segments->a0 = g->segments->a1 = 0.0;
  // With opacity 0 only the checks remain. They change every 8 columns, and the second row starts
  // with the opposite shade so that the two rows can be repeated into a checkerboard.
  gradient_preview_rows(g, 600, 0.0, 1.0, a.data(), b.data());
  EXPECT_EQ(a[0], 85);
  EXPECT_EQ(b[0], 170);
  EXPECT_EQ(a[8 * 3], 170);
  EXPECT_EQ(b[8 * 3], 85);
  EXPECT_EQ(a[16 * 3], 85);
}

// Random operations and drags on random selections of random gradients
// keep the gradient usable and the selection on its chain.
TEST_F(SegmentTest, RandomOperationsKeepTheGradientUsable) {
  // A fixed seed repeats the same run each time with a given standard library, so the round and
  // step of a failure message can be reached again.
  std::mt19937 rng(54);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(rng); };
  for (int round = 0; round < 200; round++) {
    const int n = 1 + int(rng() % 6);
    std::vector<double> bounds = {0.0};
    for (int i = 1; i < n; i++) bounds.push_back(uniform(0, 1));
    // The 0.0 stays in front because no draw is below it, and 1.0 is added after sorting so that
    // it closes the chain.
    std::sort(bounds.begin(), bounds.end());
    bounds.push_back(1.0);
    Gradient* g = gradient(bounds);
    // Midpoints anywhere in their segments, so the operations also meet lopsided ones.
    for (GradientSegment* s = g->segments; s; s = s->next) s->middle = uniform(s->left, s->right);
    SegmentRun sel;
    for (int step = 0; step < 30; step++) {
      const int k = count(g);
      // j is drawn from i to k - 1, so the run is never empty or reversed: with k = 4 and i = 1,
      // it is 1, 2 or 3.
      const int i = int(rng() % k), j = i + int(rng() % (k - i));
      sel = {nth(g, i), nth(g, j)};
      const int op = int(rng() % 12);
      ControlDrag drag = {};
      switch (op) {
        case 0:
          // Splits and replicas can multiply the count by up to 4, so they are skipped from 40
          // segments on; the chain never grows past 39 * 4 = 156.
          if (k < 40) segments_split_midpoints(g, &sel);
          break;
        case 1:
          if (k < 40) segments_split_uniform(g, &sel, 2 + int(rng() % 3));
          break;
        // The result is ignored: a refusal, when the run is the whole gradient, has to leave a
        // usable gradient too.
        case 2: segments_delete(g, &sel); break;
        case 3: segments_recenter(sel); break;
        case 4: segments_redistribute(sel); break;
        case 5: segments_flip(g, &sel); break;
        case 6:
          if (k < 40) segments_replicate(g, &sel, 2 + int(rng() % 3));
          break;
        case 7: case 8: {  // an inner handle, with or without compress
          GradientSegment* s = nth(g, int(rng() % k));
          // The left end of the first segment is the outer end, which cannot be dragged. This
          // leaves the switch only; the check after it still runs.
          if (!s->prev) break;
          drag = {CONTROL_DRAG_HANDLE, s, gboolean(op == 8), 0, 0};
          // Targets beyond 0 and 1 are drawn too, so that the limits are reached, and three moves
          // in a row go on from one another's result.
          for (int m = 0; m < 3; m++) control_drag_to(g, &sel, &drag, uniform(-0.2, 1.2));
          break;
        }
        case 9: {
          drag = {CONTROL_DRAG_MIDDLE, nth(g, int(rng() % k)), FALSE, 0, 0};
          control_drag_to(g, &sel, &drag, uniform(-0.2, 1.2));
          break;
        }
        // Operations 10 and 11: a body drag from a random press position, 11 with the compress
        // flag set as a press with Shift would leave it.
        default: {
          const double at = uniform(0, 1);
          drag = {CONTROL_DRAG_SEGMENT, seg_get_segment_at(g, at), gboolean(op == 11), at, at};
          for (int m = 0; m < 3; m++) control_drag_to(g, &sel, &drag, uniform(-0.5, 1.5));
        }
      }
      expect_usable(g, &sel);
      // expect_usable() cannot end the test by itself. Stopping here reports the operation that
      // broke the chain and not the steps that follow from it.
      if (HasFailure()) FAIL() << "round " << round << " step " << step << " operation " << op;
    }
  }
}

}  // namespace
