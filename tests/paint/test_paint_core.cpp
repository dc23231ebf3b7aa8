// The stroke engine without a display: where dabs fall, what they carry,
// how a stroke becomes one undo step, and the gradient colour of a stroke.
#include <gtest/gtest.h>

#include <vector>

#include "bench/support/model_port.h"
#include "model/undo.h"
#include "model/undo_types.h"
#include "paint/paint_core.h"
#include "resources/gradients.h"
#include "model/channel_ops.h"
#include "model/image_mask.h"
#include "resources/brush_generated.h"
#include "tests/paint/paint_fixture.h"
#include "tools/tools.h"
#include "tests/support/undo_levels.h"
#include "paint/paint_tools.h"

namespace {

using namespace paint_test;

struct Dab {
  double x, y, pressure;
};

std::vector<Dab>* recorded = nullptr;

void* record_dab(PaintCore* pc, KespDrawable*, int state) {
  if (state == PAINT_MOTION && recorded) recorded->push_back({pc->curx, pc->cury, pc->curpressure});
  return nullptr;
}

struct Point {
  double x, y, pressure;
};

// Runs the stroke as the stroke procedures do: the first point starts it,
// every further one is interpolated to.
std::vector<Dab> stroke_dabs(KespDrawable* d, const std::vector<Point>& points) {
  std::vector<Dab> dabs;
  recorded = &dabs;
  PaintCore pc = {};
  EXPECT_TRUE(paint_core_init(&pc, d, points[0].x, points[0].y));
  pc.paint_func = record_dab;
  pc.startx = pc.lastx = points[0].x;
  pc.starty = pc.lasty = points[0].y;
  pc.lastpressure = points[0].pressure;
  for (size_t i = 1; i < points.size(); i++) {
    pc.curx = points[i].x;
    pc.cury = points[i].y;
    pc.curpressure = points[i].pressure;
    paint_core_interpolate(&pc, d);
    pc.lastx = pc.curx;
    pc.lasty = pc.cury;
    pc.lastpressure = pc.curpressure;
  }
  paint_core_cleanup(&pc);
  recorded = nullptr;
  return dabs;
}

class PaintCoreStroke : public PaintTest {};

// First in the program: no brush has been made active yet (an active brush
// can be replaced but never unset).
TEST_F(PaintCoreStroke, WithoutABrushTheStrokeIsRefused) {
  KespDrawable* d = rgba(8, 8);
  ASSERT_EQ(brushes_get_active(), nullptr);
  PaintCore pc = {};
  EXPECT_FALSE(paint_core_init(&pc, d, 1, 1));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "No brushes available for use with this tool."));
  EXPECT_EQ(pc.undo_tiles, nullptr);
}

TEST_F(PaintCoreStroke, DabsFallOnMultiplesOfTheSpacing) {
  struct Case {
    const char* what;
    int w, h, spacing;
    std::vector<Point> points;
    std::vector<Dab> dabs;
  } cases[] = {
      {"20 px at 25 %: four dabs per brush width", 20, 20, 25,
       {{0, 0, .5}, {20, 0, .5}},
       {{5, 0, .5}, {10, 0, .5}, {15, 0, .5}, {20, 0, .5}}},
      {"the remainder carries over: 2 px add none, 3 more reach the next", 20, 20, 25,
       {{0, 0, .5}, {20, 0, .5}, {22, 0, .5}, {25, 0, .5}},
       {{5, 0, .5}, {10, 0, .5}, {15, 0, .5}, {20, 0, .5}, {25, 0, .5}}},
      {"a pressure-only move paints nothing", 20, 20, 25,
       {{7, 7, .5}, {7, 7, 1.0}, {7, 7, 0.2}}, {}},
      {"pressure is interpolated to each dab", 20, 20, 50,
       {{0, 0, 0}, {20, 0, 1}},
       {{10, 0, .5}, {20, 0, 1}}},
      {"a brush unit is the width across and the height down", 10, 20, 50,
       {{0, 0, .5}, {0, 20, .5}, {10, 20, .5}},
       {{0, 10, .5}, {0, 20, .5}, {5, 20, .5}, {10, 20, .5}}},
      {"diagonal length", 20, 20, 25,
       {{0, 0, .5}, {12, 16, .5}},
       {{3, 4, .5}, {6, 8, .5}, {9, 12, .5}, {12, 16, .5}}},
      {"spacing 0 steps one pixel along the larger side", 16, 8, 0,
       {{0, 0, .5}, {3, 0, .5}},
       {{1, 0, .5}, {2, 0, .5}, {3, 0, .5}}},
  };
  KespDrawable* d = rgba(64, 64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    brush(c.w, c.h, flat_mask(c.w, c.h, 255), c.spacing);
    std::vector<Dab> got = stroke_dabs(d, c.points);
    ASSERT_EQ(got.size(), c.dabs.size());
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_NEAR(got[i].x, c.dabs[i].x, 1e-9) << "dab " << i;
      EXPECT_NEAR(got[i].y, c.dabs[i].y, 1e-9) << "dab " << i;
      EXPECT_NEAR(got[i].pressure, c.dabs[i].pressure, 1e-9) << "dab " << i;
    }
  }
}

TEST_F(PaintCoreStroke, BadSpacingAndDegenerateAxesStillEndTheStroke) {
  KespDrawable* d = rgba(64, 64);
  // A negative spacing (set behind the brush's own clamp) would make the
  // distance run backwards for ever.
  KespBrush* b = brush(4, 4, flat_mask(4, 4, 255), 25);
  b->spacing = -30;
  EXPECT_EQ(stroke_dabs(d, {{0, 0, .5}, {2, 0, .5}}).size(), 2u);
  // Zero-length axes (a radius-0 brush) count as a one-pixel brush: 25 %
  // is a dab every quarter pixel, not 0 / 0.
  b->spacing = 25;
  b->x_axis[0] = b->x_axis[1] = b->y_axis[0] = b->y_axis[1] = 0;
  std::vector<Dab> dabs = stroke_dabs(d, {{0, 0, .5}, {1, 0, .5}});
  ASSERT_EQ(dabs.size(), 4u);
  EXPECT_DOUBLE_EQ(dabs[3].x, 1.0);
}

TEST_F(PaintCoreStroke, ShiftConstraints) {
  struct Case {
    int state;
    double x, y, ex, ey;
  } cases[] = {
      {GDK_MOD1_MASK | GDK_CONTROL_MASK, 10, 3, 10, 10},
      {GDK_MOD1_MASK | GDK_CONTROL_MASK, -10, 3, -3, 3},
      {GDK_MOD1_MASK | GDK_CONTROL_MASK, -10, -3, -3, -3},
      {GDK_MOD1_MASK | GDK_CONTROL_MASK, 3, -10, 3, -3},
      {GDK_MOD1_MASK, 10, 3, 0, 3},
      {GDK_CONTROL_MASK, 10, 3, 10, 0},
      {0, 10, 3, 10, 3},
  };
  for (const Case& c : cases) {
    double x = c.x, y = c.y;
    paint_core_constrain(0, 0, c.state, &x, &y);
    EXPECT_EQ(x, c.ex) << c.state << " " << c.x << "," << c.y;
    EXPECT_EQ(y, c.ey) << c.state << " " << c.x << "," << c.y;
  }
}

}  // namespace

namespace {

using namespace paint_test;

void* black_hard_dab(PaintCore* pc, KespDrawable* d, int state) {
  if (state != PAINT_MOTION) return nullptr;
  TempBuf* canvas = paint_core_get_paint_area(pc, d);
  if (!canvas) return nullptr;
  const guchar black[4] = {0, 0, 0, 255};
  guchar* p = temp_buf_data(canvas);
  for (int i = 0; i < canvas->width * canvas->height; i++) memcpy(p + i * 4, black, 4);
  paint_core_paste_canvas(pc, d, 255, 255, 0, HARD, CONTINUOUS);
  return nullptr;
}

TEST_F(PaintCoreStroke, OneDabPaintsTheBrushShapeAndOneUndoStepRestoresIt) {
  KespDrawable* d = rgba(100, 90);
  brush(5, 5, disc_mask(2));
  const Bytes before = pixel_access::read_all(d->tiles);
  PaintCore pc = {};
  ASSERT_TRUE(paint_core_init(&pc, d, 70.5, 64.5));
  pc.paint_func = black_hard_dab;
  pc.paint_func(&pc, d, PAINT_MOTION);
  EXPECT_EQ(pixel_access::read_pixel(d->tiles, 70, 64), (Bytes{0, 0, 0, 255}));
  EXPECT_EQ(pixel_access::read_pixel(d->tiles, 68, 64), (Bytes{0, 0, 0, 255}));
  EXPECT_EQ(pixel_access::read_pixel(d->tiles, 68, 62), (Bytes{255, 255, 255, 255}));
  EXPECT_EQ(pixel_access::read_pixel(d->tiles, 73, 64), (Bytes{255, 255, 255, 255}));
  paint_core_finish(&pc, d, -1);
  paint_core_cleanup(&pc);
  ASSERT_TRUE(undo_pop(kesp_drawable_qimage(d)));
  EXPECT_EQ(pixel_access::read_all(d->tiles), before);
}

}  // namespace

namespace {

using namespace paint_test;

// The stroke procedures' dab, on any core: black through the hard mask.
void stroke_on(PaintCore* pc, KespDrawable* d, const std::vector<double>& pts) {
  pc->paint_func = black_hard_dab;
  pc->startx = pc->lastx = pts[0];
  pc->starty = pc->lasty = pts[1];
  for (size_t i = 2; i + 1 < pts.size(); i += 2) {
    pc->curx = pts[i];
    pc->cury = pts[i + 1];
    paint_core_interpolate(pc, d);
    pc->lastx = pc->curx;
    pc->lasty = pc->cury;
  }
}

TEST_F(PaintCoreStroke, OneUndoStepRestoresTheExactTilesAcrossTileBoundaries) {
  // Every pixel different, so a tile put back in the wrong place shows.
  KespDrawable* d = rgba(200, 150);
  pixel_access::Bytes px(size_t(200) * 150 * 4);
  for (size_t i = 0; i < px.size(); i++) px[i] = guchar(i * 7 + i / 800);
  pixel_access::write_rect(d->tiles, 0, 0, 200, 150, px);
  brush(9, 9, disc_mask(4));
  PaintCore pc = {};
  ASSERT_TRUE(paint_core_init(&pc, d, 10, 10));
  stroke_on(&pc, d, {10, 10, 190, 140, 20, 130});
  const Bytes painted = pixel_access::read_all(d->tiles);
  ASSERT_NE(painted, px);
  paint_core_finish(&pc, d, -1);
  paint_core_cleanup(&pc);
  KespImage* im = kesp_drawable_qimage(d);
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(pixel_access::read_all(d->tiles), px);
  ASSERT_TRUE(undo_redo(im));
  EXPECT_EQ(pixel_access::read_all(d->tiles), painted);
  EXPECT_EQ(tile_lock_balance(), 0);
}

TEST_F(PaintCoreStroke, PaintUndoSwapsTheToolsLastPoint) {
  ModelToolsPort port = tools_model_port();
  port.paint_last_point = paint_core_tool_last_point;
  replace_model_port(&ModelPorts::tools, port);
  KespDrawable* d = rgba(64, 64);
  brush(5, 5, disc_mask(2));
  Tool* tool = paint_core_new(PENCIL);
  tool->id = 42;
  active_tool = tool;
  auto* pc = static_cast<PaintCore*>(tool->private_);
  ASSERT_TRUE(paint_core_init(pc, d, 10, 12));
  stroke_on(pc, d, {10, 12, 30, 40});
  pc->startpressure = 0.25;
  paint_core_finish(pc, d, 42);
  EXPECT_EQ(pc->lastx, 30);
  KespImage* im = kesp_drawable_qimage(d);
  // Undo: a Shift line would start where the undone stroke began.
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(pc->lastx, 10);
  EXPECT_EQ(pc->lasty, 12);
  EXPECT_EQ(pc->lastpressure, 0.25);
  ASSERT_TRUE(undo_redo(im));
  EXPECT_EQ(pc->lastx, 30);
  EXPECT_EQ(pc->lasty, 40);
  // Another tool's ID leaves the point alone.
  tool->id = 43;
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(pc->lastx, 30);
  active_tool = nullptr;
  paint_core_free(tool);
  g_free(tool);
  reset_model_port(&ModelPorts::tools);
}

TEST_F(PaintCoreStroke, AHaltedStrokeKeepsItsPixelsWithoutAnUndoStep) {
  KespDrawable* d = rgba(64, 64);
  brush(5, 5, disc_mask(2));
  Tool* tool = paint_core_new(PENCIL);
  auto* pc = static_cast<PaintCore*>(tool->private_);
  tool->drawable = d;
  undo_free(kesp_drawable_qimage(d));
  ASSERT_TRUE(paint_core_init(pc, d, 10, 10));
  stroke_on(pc, d, {10, 10, 40, 10});
  const Bytes painted = pixel_access::read_all(d->tiles);
  paint_core_control(tool, TOOL_HALT, nullptr);
  EXPECT_EQ(pc->undo_tiles, nullptr);
  EXPECT_EQ(pc->canvas_tiles, nullptr);
  EXPECT_EQ(undo_levels(kesp_drawable_qimage(d)), UndoLevels{});
  EXPECT_EQ(pixel_access::read_all(d->tiles), painted);
  paint_core_free(tool);
  g_free(tool);
}

// The stroke holds its brush once and only until its cleanup; a brush let
// go of after its stroke ends cleanly and the next stroke takes the next one.
TEST_F(PaintCoreStroke, AStrokeHoldsItsBrushOnceUntilItsCleanup) {
  KespDrawable* d = rgba(32, 32);
  KespBrush* first = make_brush(5, 5, disc_mask(2), 25);
  brushes_set_active(first);
  const guint held = G_OBJECT(first)->ref_count;
  PaintCore pc = {};
  ASSERT_TRUE(paint_core_init(&pc, d, 10, 10));
  EXPECT_EQ(G_OBJECT(first)->ref_count, held + 1);
  paint_core_cleanup(&pc);
  EXPECT_EQ(G_OBJECT(first)->ref_count, held);
  EXPECT_EQ(pc.brush.get(), nullptr);

  brush(3, 3, flat_mask(3, 3, 255));
  drop_brush(first);  // the last reference: the brush goes
  ASSERT_TRUE(paint_core_init(&pc, d, 10, 10));
  EXPECT_EQ(kesp_brush_get_mask(pc.brush.get())->width, 3);
  paint_core_cleanup(&pc);
}

TEST_F(PaintCoreStroke, AStrokeProcedureDuringAnInteractiveStrokeLeavesItsUndoWhole) {
  KespDrawable* d = rgba(200, 100);
  const Bytes white = pixel_access::read_all(d->tiles);
  KespBrush* first = make_brush(5, 5, disc_mask(2), 25);
  brushes_set_active(first);
  // The interactive stroke has painted on the left...
  PaintCore interactive = {};
  ASSERT_TRUE(paint_core_init(&interactive, d, 10, 10));
  stroke_on(&interactive, d, {10, 10, 40, 30});
  // ...when a stroke procedure, with another brush made active and the
  // first one let go of by everybody else, paints on the right between two
  // events,
  brush(3, 3, flat_mask(3, 3, 255));
  drop_brush(first);
  const double pts[4] = {150, 50, 190, 90};
  ASSERT_TRUE(paint_core_stroke(d, 2, pts, black_hard_dab));
  ASSERT_EQ(interactive.brush.get(), first);
  EXPECT_EQ(kesp_brush_get_mask(interactive.brush.get())->width, 5);
  const Bytes after_procedure = pixel_access::read_all(d->tiles);
  // ...and the drag goes on and ends.
  stroke_on(&interactive, d, {40, 30, 20, 60});
  ASSERT_NE(interactive.undo_tiles, nullptr);
  paint_core_finish(&interactive, d, -1);
  paint_core_cleanup(&interactive);
  KespImage* im = kesp_drawable_qimage(d);
  // Undoing the interactive stroke takes off exactly its own paint.
  ASSERT_TRUE(undo_pop(im));
  const Bytes left_undone = pixel_access::read_all(d->tiles);
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 200; x++) {
      const size_t i = (size_t(y) * 200 + x) * 4;
      const Bytes& want = x < 100 ? white : after_procedure;
      ASSERT_TRUE(std::equal(&left_undone[i], &left_undone[i] + 4, &want[i])) << x << "," << y;
    }
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(pixel_access::read_all(d->tiles), white);
}

TEST_F(PaintCoreStroke, ABrushChangeDropsEveryDerivedMask) {
  KespDrawable* d = rgba(40, 40);
  (void)d;
  // A generated brush regenerates its mask on every change, possibly at the
  // address of the old one; the same size changed in place must not reuse
  // the cached masks either.
  KespBrush* b = brush(3, 3, Bytes{0, 255, 0, 255, 255, 255, 0, 255, 0});
  PaintCore pc = {};
  ASSERT_TRUE(paint_core_init(&pc, d, 5.5, 5.5));
  MaskBuf* mask = kesp_brush_get_mask(b);
  const Bytes solid_before(mask_buf_data(paint_core_solid_mask(mask)),
                           mask_buf_data(paint_core_solid_mask(mask)) + 25);
  EXPECT_EQ(solid_before[6], 0);
  paint_core_pressure_mask(mask, 5.5, 5.5, 1.0);
  paint_core_subsample_mask(mask, 5.5, 5.5);
  memset(mask_buf_data(mask), 255, 9);
  kesp_brush_emit_dirty(b);
  struct Case {
    const char* what;
    MaskBuf* got;
  } cases[] = {{"solid", paint_core_solid_mask(mask)},
               {"sub-pixel", paint_core_subsample_mask(mask, 5.5, 5.5)}};
  for (const Case& c : cases) EXPECT_EQ(mask_buf_data(c.got)[6], 255) << c.what;
  MaskBuf* pressure = paint_core_pressure_mask(mask, 5.5, 5.5, 1.0);
  EXPECT_EQ(mask_buf_data(pressure)[6], 255);

  // A generated brush of another size: every mask follows its new size.
  KespBrush* gen = kesp_brush_generated_new(5, 0.5, 0, 1);
  gtk_object_ref(GTK_OBJECT(gen));
  gtk_object_sink(GTK_OBJECT(gen));
  brushes_set_active(gen);
  ASSERT_TRUE(paint_core_init(&pc, d, 5.5, 5.5));
  paint_core_solid_mask(kesp_brush_get_mask(gen));
  paint_core_pressure_mask(kesp_brush_get_mask(gen), 5.5, 5.5, 1.0);
  kesp_brush_generated_set_radius(KESP_BRUSH_GENERATED(gen), 9);
  MaskBuf* m = kesp_brush_get_mask(gen);
  EXPECT_EQ(paint_core_solid_mask(m)->width, m->width + 2);
  EXPECT_EQ(paint_core_pressure_mask(m, 5.5, 5.5, 1.0)->height, m->height + 2);
  EXPECT_EQ(paint_core_subsample_mask(m, 5.5, 5.5)->width, m->width + 2);
  paint_core_cleanup(&pc);
  brushes_set_active(b);
  gtk_object_unref(GTK_OBJECT(gen));
}

}  // namespace

namespace {

using namespace paint_test;

// Stroking a selection paints along its outline through the paint core,
// across the outline (the selection does not clip its own stroke).
TEST_F(PaintCoreStroke, StrokingTheSelectionPaintsAlongItsOutline) {
  replace_model_port(&ModelPorts::paint, paint_core_model_port());
  KespDrawable* d = rgba(80, 80);
  KespImage* im = kesp_drawable_qimage(d);
  brush(5, 5, disc_mask(2));
  channel_combine_rect(kesp_image_get_mask(im), REPLACE, 20, 20, 40, 30);
  undo_free(im);
  ASSERT_TRUE(qimage_mask_stroke(im, d));
  // One stroke: its group of the pen's last point and the painted pixels.
  EXPECT_EQ(undo_levels(im), UndoLevels{undo_group(UNDO_GROUP_PAINT, 2)});
  struct Case {
    int x, y;
    bool painted;
  } cases[] = {{20, 35, true},  {59, 35, true},  {40, 20, true},  {40, 49, true},
               {19, 35, true},  {60, 35, true},  {40, 35, false}, {40, 55, false},
               {10, 35, false}, {70, 70, false}};
  for (const Case& c : cases)
    EXPECT_EQ(pixel_access::read_pixel(d->tiles, c.x, c.y) != (Bytes{255, 255, 255, 255}), c.painted) << c.x << "," << c.y;
  reset_model_port(&ModelPorts::paint);
}

}  // namespace
