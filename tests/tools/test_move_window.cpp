// Moving things on real image windows: the edit-selection drags of every
// mode with undo, guide snapping of the moved bounds, halts in the middle
// of a drag, arrow keys and their folding, the Move tool's presses,
// cursors and guides, and the Fuzzy and Free Select tools' drags. Events
// are synthesized at the toolkit level and handed to the canvas's own
// dispatcher.
#include <gdk/gdkkeysyms.h>

#include <string>
#include <vector>

#include "bench/support/model_port.h"
#include "base/settings.h"
#include "bench/support/tool_ports.h"
#include "display/qdisplay_guides.h"
#include "display/qdisplay_update.h"
#include "display/selection_outline.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "tests/display/window_support.h"
#include "tests/support/tool_window.h"
#include "tools/edit_selection.h"
#include "tools/free_select.h"
#include "tools/fuzzy_select.h"
#include "tools/move.h"
#include "tools/rect_select.h"
#include "tools/select/select_ops.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

using namespace display_test;

namespace {

constexpr guint B1 = GDK_BUTTON1_MASK;

class MoveWindowTest : public tools_test::ToolWindowTest {
 protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    // The rulers' guides reach the Move tool as well.
    DisplayPorts port = tools_test::tool_shell_port();
    port.start_guide = tools_port_start_guide;
    display_ports_install(port);
    tools_select(MOVE);
    default_threshold = 15;
    final_tool_ = RECT_SELECT;
  }

  // An RGB image filled grey with one opaque background layer.
  static KespImage* plain_image(int w, int h) {
    KespImage* im = qimage_new(w, h, RGB);
    add_layer(im, "Background", 0, 0, w, h, 128);
    return im;
  }
  static KespLayer* add_layer(KespImage* im, const char* name, int x, int y, int w, int h,
                              guchar grey, gboolean linked = FALSE) {
    KespLayer* layer = layer_new(im, w, h, RGB_GIMAGE, name, 255, 0);
    KespDrawable* d = KESP_DRAWABLE(layer);
    d->offset_x = x;
    d->offset_y = y;
    layer->linked = linked;
    pixel_access::write_rect(d->tiles, 0, 0, w, h, Bytes(size_t(w) * h * 3, grey));
    kesp_image_add_layer(im, layer, 0);
    return layer;
  }
  static QDisplay* open(KespImage* im) {
    return open_window(im);
  }

  // The screen point of an image point.
  static void at(QDisplay* d, int ix, int iy, int* sx, int* sy) {
    qdisplay_transform_coords(d, ix, iy, sx, sy, FALSE);
  }
  // Hover, press, the motions (relative to the press, screen pixels),
  // release; mods are held throughout, release_extra only at the release.
  static void drag(QDisplay* d, int ix, int iy, const std::vector<std::pair<int, int>>& steps,
                   guint mods = 0, guint release_extra = 0) {
    int x, y;
    at(d, ix, iy, &x, &y);
    canvas_motion(d, x, y, mods);
    canvas_button(d, GDK_BUTTON_PRESS, 1, x, y, mods);
    int ex = x, ey = y;
    for (auto [dx, dy] : steps) {
      ex = x + dx;
      ey = y + dy;
      canvas_motion(d, ex, ey, mods | B1);
    }
    canvas_button(d, GDK_BUTTON_RELEASE, 1, ex, ey, mods | B1 | release_extra);
  }
  static std::vector<int> mask_box(KespImage* im) {
    int x1, y1, x2, y2;
    if (!qimage_mask_bounds(im, &x1, &y1, &x2, &y2)) return {};
    return {x1, y1, x2, y2};
  }
  static std::vector<int> offsets(KespLayer* l) {
    return {KESP_DRAWABLE(l)->offset_x, KESP_DRAWABLE(l)->offset_y};
  }
  static std::string status(QDisplay* d) {
    return gtk_label_get_text(GTK_LABEL(GTK_STATUSBAR(d->statusbar)->label));
  }
  static MoveTool* move_record() { return static_cast<MoveTool*>(active_tool->private_); }
};

// ---- Edit-selection drags ----

TEST_F(MoveWindowTest, MaskAloneMovesAndUndoes) {
  QDisplay* d = open(plain_image(120, 90));
  KespImage* im = d->image;
  rect_select(im, 10, 10, 20, 20, REPLACE, FALSE, 0);
  Bytes before = pixel_access::read_all(kesp_image_active_drawable(im)->tiles);
  int x, y;
  at(d, 15, 15, &x, &y);
  canvas_button(d, GDK_BUTTON_PRESS, 1, x, y, GDK_MOD1_MASK);
  EXPECT_EQ(active_tool->motion_func, edit_select_motion);
  EXPECT_EQ(d->select->paused, 1);
  canvas_motion(d, x + 3, y + 1, GDK_MOD1_MASK | B1);
  canvas_motion(d, x + 7, y + 5, GDK_MOD1_MASK | B1);
  EXPECT_EQ(status(d), "Move: 7, 5");
  canvas_button(d, GDK_BUTTON_RELEASE, 1, x + 7, y + 5, GDK_MOD1_MASK | B1);
  EXPECT_EQ(mask_box(im), (std::vector<int>{17, 15, 37, 35}));
  EXPECT_EQ(pixel_access::read_all(kesp_image_active_drawable(im)->tiles), before);
  EXPECT_EQ(active_tool->motion_func, move_tool_motion);
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_EQ(d->select->paused, 0);
  EXPECT_NE(status(d).rfind("Move:", 0), 0u);
  EXPECT_EQ(undo_group_depth(im), 0);
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(mask_box(im), (std::vector<int>{10, 10, 30, 30}));
}

// The selected pixels float at the first step and follow the pointer from
// the press on the second, without the first step's distance twice.
TEST_F(MoveWindowTest, SelectedPixelsFloatThenFollow) {
  QDisplay* d = open(plain_image(120, 90));
  KespImage* im = d->image;
  rect_select(im, 10, 10, 20, 20, REPLACE, FALSE, 0);
  tools_select(RECT_SELECT);
  int x, y;
  at(d, 15, 15, &x, &y);
  canvas_motion(d, x, y, 0);
  canvas_button(d, GDK_BUTTON_PRESS, 1, x, y, 0);
  canvas_motion(d, x + 2, y, B1);
  KespLayer* fs = kesp_image_floating_sel(im);
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(offsets(fs), (std::vector<int>{10, 10}));
  canvas_motion(d, x + 6, y + 4, B1);
  EXPECT_EQ(offsets(fs), (std::vector<int>{16, 14}));
  EXPECT_EQ(status(d), "Move: 6, 4");
  canvas_button(d, GDK_BUTTON_RELEASE, 1, x + 6, y + 4, B1);
  EXPECT_EQ(kesp_image_floating_sel(im), fs);
  EXPECT_EQ(offsets(fs), (std::vector<int>{16, 14}));
  // One step takes back the float and the move.
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(kesp_image_floating_sel(im), nullptr);
  EXPECT_EQ(mask_box(im), (std::vector<int>{10, 10, 30, 30}));
}

// With the Move tool an arrow press moves the floating selection; its
// steps (the float relaxed, the layer moved, the float composited again)
// are one undo level, so one Undo puts it back exactly, still floating.
TEST_F(MoveWindowTest, AnArrowPressMovesTheFloatAsOneUndoStep) {
  QDisplay* d = open(plain_image(120, 90));
  KespImage* im = d->image;
  rect_select(im, 10, 10, 20, 20, REPLACE, FALSE, 0);
  tools_select(RECT_SELECT);
  drag(d, 15, 15, {{2, 0}, {6, 4}});
  KespLayer* fs = kesp_image_floating_sel(im);
  ASSERT_NE(fs, nullptr);
  tools_select(MOVE);
  const std::vector<int> at_rest = offsets(fs);
  KespDrawable* under = fs->fs.drawable;
  auto pixels = [&] {
    floating_sel_composite(fs, 0, 0, im->width, im->height, FALSE);
    return pixel_access::read_all(under->tiles);
  };
  const Bytes before = pixels();

  canvas_key(d, GDK_Right, 0);
  EXPECT_EQ(offsets(fs), (std::vector<int>{at_rest[0] + 1, at_rest[1]}));
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(kesp_image_floating_sel(im), fs) << "still floating";
  EXPECT_EQ(offsets(fs), at_rest);
  EXPECT_TRUE(pixels() == before) << "the drawable under it as it was";
  ASSERT_TRUE(undo_redo(im));
  EXPECT_EQ(offsets(fs), (std::vector<int>{at_rest[0] + 1, at_rest[1]}));
  // The level before it is the drag's: it takes back the float itself.
  ASSERT_TRUE(undo_pop(im));
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(kesp_image_floating_sel(im), nullptr);
  EXPECT_EQ(mask_box(im), (std::vector<int>{10, 10, 30, 30}));
}

TEST_F(MoveWindowTest, ActiveAndLinkedLayersMoveTogether) {
  KespImage* im = plain_image(120, 90);
  KespLayer* unlinked = add_layer(im, "unlinked", 60, 40, 20, 20, 30);
  KespLayer* linked = add_layer(im, "linked", 70, 10, 20, 20, 60, TRUE);
  KespLayer* active = add_layer(im, "active", 10, 10, 30, 30, 90);
  kesp_image_set_active_layer(im, active);
  QDisplay* d = open(im);
  drag(d, 20, 20, {{2, 1}, {5, 3}}, GDK_SHIFT_MASK);
  EXPECT_EQ(offsets(active), (std::vector<int>{15, 13}));
  EXPECT_EQ(offsets(linked), (std::vector<int>{75, 13}));
  EXPECT_EQ(offsets(unlinked), (std::vector<int>{60, 40}));
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(offsets(active), (std::vector<int>{10, 10}));
  EXPECT_EQ(offsets(linked), (std::vector<int>{70, 10}));
}

// Clicks without a move: the mask mode clears, the floating selection is
// anchored, the layer mode changes nothing but records one empty step; the
// middle button held at release takes a whole drag back.
TEST_F(MoveWindowTest, ClicksAndTheMiddleButton) {
  QDisplay* d = open(plain_image(120, 90));
  KespImage* im = d->image;
  rect_select(im, 10, 10, 20, 20, REPLACE, FALSE, 0);
  drag(d, 15, 15, {}, GDK_MOD1_MASK);
  EXPECT_TRUE(mask_box(im).empty());
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(mask_box(im), (std::vector<int>{10, 10, 30, 30}));

  // Mode 2: nothing changes but one empty group is recorded; undo passes
  // over an empty group, so the next undo takes back the selection itself.
  KespLayer* bg = kesp_image_get_active_layer(im);
  const int levels = im->undo_levels;
  drag(d, 50, 50, {}, GDK_SHIFT_MASK);
  EXPECT_EQ(offsets(bg), (std::vector<int>{0, 0}));
  EXPECT_EQ(mask_box(im), (std::vector<int>{10, 10, 30, 30}));
  EXPECT_EQ(undo_group_depth(im), 0);
  EXPECT_EQ(im->undo_levels, levels + 1);
  ASSERT_TRUE(undo_pop(im));
  EXPECT_TRUE(mask_box(im).empty());
  rect_select(im, 10, 10, 20, 20, REPLACE, FALSE, 0);

  // The middle button.
  drag(d, 15, 15, {{4, 4}, {9, 2}}, GDK_MOD1_MASK, GDK_BUTTON2_MASK);
  EXPECT_EQ(mask_box(im), (std::vector<int>{10, 10, 30, 30}));

  // A click on the floating selection anchors it.
  KespLayer* fs = qimage_mask_float(im, KESP_DRAWABLE(bg), 0, 0);
  ASSERT_NE(fs, nullptr);
  drag(d, 15, 15, {});
  EXPECT_EQ(kesp_image_floating_sel(im), nullptr);
}

// The moved bounds, not the pointer, stick to a guide, measured on the
// whole move so far and, after the float, in the floating layer's own
// coordinates.
TEST_F(MoveWindowTest, GuidesSnapTheMovedBounds) {
  QDisplay* d = open(plain_image(120, 90));
  KespImage* im = d->image;
  KespGuide* g = kesp_image_add_vguide(im);
  g->position = 40;
  d->draw_guides = TRUE;
  d->snap_to_guides = TRUE;
  rect_select(im, 10, 10, 20, 20, REPLACE, FALSE, 0);
  int x, y;
  at(d, 15, 15, &x, &y);
  canvas_button(d, GDK_BUTTON_PRESS, 1, x, y, GDK_MOD1_MASK);
  struct Step {
    int dx;
    int left;  // the mask's left edge after the step
  } steps[] = {{8, 20}, {9, 20}, {7, 20}, {20, 30}, {3, 13}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.dx);
    canvas_motion(d, x + s.dx, y, GDK_MOD1_MASK | B1);
    EXPECT_EQ(mask_box(im)[0], s.left);
  }
  canvas_button(d, GDK_BUTTON_RELEASE, 1, x + 3, y, GDK_MOD1_MASK | B1);

  // Floating: the float step, then the right edge meets the guide.
  rect_select(im, 10, 10, 20, 20, REPLACE, FALSE, 0);
  tools_select(RECT_SELECT);
  canvas_motion(d, x, y, 0);
  canvas_button(d, GDK_BUTTON_PRESS, 1, x, y, 0);
  canvas_motion(d, x + 1, y, B1);
  KespLayer* fs = kesp_image_floating_sel(im);
  ASSERT_NE(fs, nullptr);
  canvas_motion(d, x + 8, y, B1);
  EXPECT_EQ(offsets(fs)[0], 20);
  canvas_motion(d, x + 25, y, B1);
  EXPECT_EQ(offsets(fs)[0], 35);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, x + 25, y, B1);
}

// A halt in the middle of a drag ends it whole; the next drag, on another
// image, starts clean.
TEST_F(MoveWindowTest, HaltEndsTheDragWhole) {
  KespImage* im = plain_image(120, 90);
  QDisplay* first = open(im);
  QDisplay* second = open(im);  // keeps the image alive after the first closes
  rect_select(im, 10, 10, 20, 20, REPLACE, FALSE, 0);
  int x, y;
  at(first, 15, 15, &x, &y);
  canvas_button(first, GDK_BUTTON_PRESS, 1, x, y, GDK_MOD1_MASK);
  canvas_motion(first, x + 5, y, GDK_MOD1_MASK | B1);
  EXPECT_EQ(undo_group_depth(im), 1);
  gtk_widget_destroy(first->shell);
  run_pending();
  EXPECT_FALSE(edit_select_active());
  EXPECT_EQ(active_tool->motion_func, move_tool_motion);
  EXPECT_EQ(active_tool->button_release_func, move_tool_button_release);
  EXPECT_EQ(active_tool->control_func, move_tool_control);
  EXPECT_FALSE(active_tool->scroll_lock);
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_EQ(undo_group_depth(im), 0);
  EXPECT_FALSE(gdk_pointer_is_grabbed());
  EXPECT_EQ(mask_box(im), (std::vector<int>{15, 10, 35, 30}));

  // A tool change in the middle of a drag, on the second display.
  at(second, 20, 15, &x, &y);
  canvas_button(second, GDK_BUTTON_PRESS, 1, x, y, GDK_MOD1_MASK);
  canvas_motion(second, x + 2, y + 2, GDK_MOD1_MASK | B1);
  EXPECT_EQ(second->select->paused, 1);
  tools_select(FUZZY_SELECT);
  EXPECT_FALSE(edit_select_active());
  EXPECT_EQ(undo_group_depth(im), 0);
  EXPECT_EQ(second->select->paused, 0);
  EXPECT_NE(status(second).rfind("Move:", 0), 0u);

  // Another image: a fresh drag that moves and undoes as usual.
  tools_select(MOVE);
  QDisplay* other = open(plain_image(100, 80));
  rect_select(other->image, 5, 5, 10, 10, REPLACE, FALSE, 0);
  drag(other, 8, 8, {{4, 0}, {6, 3}}, GDK_MOD1_MASK);
  EXPECT_EQ(mask_box(other->image), (std::vector<int>{11, 8, 21, 18}));
  EXPECT_EQ(undo_group_depth(other->image), 0);
  ASSERT_TRUE(undo_pop(other->image));
  EXPECT_EQ(mask_box(other->image), (std::vector<int>{5, 5, 15, 15}));
}

// ---- Arrow keys ----

TEST_F(MoveWindowTest, ArrowKeysTable) {
  QDisplay* d = open(plain_image(120, 90));
  KespImage* im = d->image;
  KespLayer* bg = kesp_image_get_active_layer(im);
  rect_select(im, 10, 10, 20, 20, REPLACE, FALSE, 0);
  const struct {
    const char* what;
    guint keyval, state;
    int layer_dx, layer_dy, mask_dx, mask_dy;
  } cases[] = {
      {"Right", GDK_Right, 0, 1, 0, 0, 0},
      {"Shift Left", GDK_Left, GDK_SHIFT_MASK, -25, 0, 0, 0},
      {"Down", GDK_Down, 0, 0, 1, 0, 0},
      {"Shift Up", GDK_Up, GDK_SHIFT_MASK, 0, -25, 0, 0},
      {"Alt Right", GDK_Right, GDK_MOD1_MASK, 0, 0, 1, 0},
      {"Shift Alt Down", GDK_Down, GDK_SHIFT_MASK | GDK_MOD1_MASK, 0, 0, 0, 25},
      {"Num Lock Right", GDK_Right, GDK_MOD2_MASK, 0, 0, 0, 0},
      {"Caps Lock Right", GDK_Right, GDK_LOCK_MASK, 0, 0, 0, 0},
      {"Control Right", GDK_Right, GDK_CONTROL_MASK, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    canvas_key(d, c.keyval, c.state);
    EXPECT_EQ(offsets(bg), (std::vector<int>{c.layer_dx, c.layer_dy}));
    EXPECT_EQ(mask_box(im),
              (std::vector<int>{10 + c.mask_dx, 10 + c.mask_dy, 30 + c.mask_dx, 30 + c.mask_dy}));
    bool moved = c.layer_dx || c.layer_dy || c.mask_dx || c.mask_dy;
    if (moved) {
      ASSERT_TRUE(undo_pop(im));
    }
    EXPECT_EQ(offsets(bg), (std::vector<int>{0, 0}));
  }
}

// Twenty auto-repeated presses behind the current one make one step of 21;
// a click queued behind them stops the folding and stays where it was.
TEST_F(MoveWindowTest, QueuedPressesFoldIntoOneStep) {
  QDisplay* d = open(plain_image(120, 90));
  KespLayer* bg = kesp_image_get_active_layer(d->image);
  run_pending();
  for (int i = 0; i < 20; i++) {
    GdkEvent* e = canvas_key_event(d, GDK_Right, 0);
    gdk_event_put(e);
    gdk_event_free(e);
    if (i % 2) {  // an auto-repeat release in between is passed over
      GdkEvent* r = canvas_key_event(d, GDK_Right, 0);
      r->type = GDK_KEY_RELEASE;
      gdk_event_put(r);
      gdk_event_free(r);
    }
  }
  GdkEvent* click = gdk_event_new(GDK_BUTTON_PRESS);
  click->button.window = GDK_WINDOW(g_object_ref(d->canvas->window));
  click->button.button = 1;
  click->button.x = 7;
  gdk_event_put(click);
  gdk_event_free(click);
  GdkEvent* after = canvas_key_event(d, GDK_Left, 0);
  gdk_event_put(after);
  gdk_event_free(after);

  canvas_key(d, GDK_Right, 0);
  EXPECT_EQ(offsets(bg), (std::vector<int>{21, 0}));
  // One step.
  ASSERT_TRUE(undo_pop(d->image));
  EXPECT_EQ(offsets(bg), (std::vector<int>{0, 0}));
  // The releases passed over, the click and the press behind it, in their
  // order.
  std::vector<std::pair<int, guint>> left;
  while (GdkEvent* e = gdk_event_get()) {
    if (e->type == GDK_KEY_PRESS) left.push_back({e->type, e->key.keyval});
    if (e->type == GDK_BUTTON_PRESS) left.push_back({e->type, guint(e->button.x)});
    if (e->type == GDK_KEY_RELEASE && left.empty()) left.push_back({e->type, 0});
    gdk_event_free(e);
  }
  EXPECT_EQ(left, (std::vector<std::pair<int, guint>>{
                      {GDK_KEY_RELEASE, 0}, {GDK_BUTTON_PRESS, 7}, {GDK_KEY_PRESS, GDK_Left}}));
}

// ---- The Move tool ----

TEST_F(MoveWindowTest, PressOrderAltShiftGuideLayer) {
  KespImage* im = plain_image(120, 90);
  KespLayer* bg = kesp_image_get_active_layer(im);
  KespLayer* top = add_layer(im, "top", 50, 30, 30, 30, 200);
  kesp_image_set_active_layer(im, bg);
  KespGuide* g = kesp_image_add_hguide(im);
  g->position = 40;
  QDisplay* d = open(im);
  d->draw_guides = TRUE;
  d->snap_to_guides = FALSE;
  rect_select(im, 52, 32, 10, 10, REPLACE, FALSE, 0);

  // Alt over the guide and the top layer: the mask moves.
  drag(d, 60, 40, {{3, 0}}, GDK_MOD1_MASK);
  EXPECT_EQ(mask_box(im), (std::vector<int>{55, 32, 65, 42}));
  EXPECT_EQ(g->position, 40);
  // Shift: the active layer (the background) wherever the press was.
  drag(d, 60, 40, {{2, 0}}, GDK_SHIFT_MASK);
  EXPECT_EQ(offsets(bg), (std::vector<int>{2, 0}));
  EXPECT_EQ(offsets(top), (std::vector<int>{50, 30}));
  // Plain over the guide: the guide.
  drag(d, 60, 40, {{0, 6}});
  EXPECT_EQ(g->position, 46);
  EXPECT_EQ(offsets(top), (std::vector<int>{50, 30}));
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(g->position, 40);
  // Plain away from the guide: the layer there becomes active and moves.
  drag(d, 60, 55, {{1, 1}});
  EXPECT_EQ(kesp_image_get_active_layer(im), top);
  EXPECT_EQ(offsets(top), (std::vector<int>{51, 31}));
  // Nothing under the pointer: nothing happens.
  drag(d, 1, 85, {{4, 0}});
  EXPECT_EQ(active_tool->state, INACTIVE);
}

TEST_F(MoveWindowTest, AnchoringAndButtonThree) {
  KespImage* im = plain_image(120, 90);
  KespLayer* bg = kesp_image_get_active_layer(im);
  QDisplay* d = open(im);
  rect_select(im, 10, 10, 20, 20, REPLACE, FALSE, 0);
  KespLayer* fs = qimage_mask_float(im, KESP_DRAWABLE(bg), 0, 0);
  ASSERT_NE(fs, nullptr);
  drag(d, 80, 60, {{5, 5}}, 0, GDK_BUTTON3_MASK);
  EXPECT_EQ(kesp_image_floating_sel(im), fs);
  EXPECT_EQ(offsets(bg), (std::vector<int>{0, 0}));
  drag(d, 80, 60, {{5, 5}});
  EXPECT_EQ(kesp_image_floating_sel(im), nullptr);
}

TEST_F(MoveWindowTest, CursorTable) {
  KespImage* im = qimage_new(120, 90, RGB);
  KespLayer* low = add_layer(im, "low", 0, 0, 60, 90, 100);
  KespLayer* high = add_layer(im, "high", 60, 0, 40, 90, 150);
  kesp_image_set_active_layer(im, low);
  KespGuide* g = kesp_image_add_vguide(im);
  g->position = 30;
  QDisplay* d = open(im);
  d->draw_guides = TRUE;
  const struct {
    const char* what;
    int ix, iy;
    guint state;
    int cursor;
  } cases[] = {
      {"Alt", 10, 10, GDK_MOD1_MASK, GDK_DIAMOND_CROSS},
      {"Shift", 10, 10, GDK_SHIFT_MASK, GDK_FLEUR},
      {"over the guide", 30, 10, 0, GDK_HAND2},
      {"the active layer", 10, 10, 0, GDK_FLEUR},
      {"another layer", 70, 10, 0, GDK_HAND2},
      {"no layer", 110, 10, 0, GDK_TOP_LEFT_ARROW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int x, y;
    at(d, c.ix, c.iy, &x, &y);
    canvas_motion(d, x, y, c.state);
    EXPECT_EQ(d->current_cursor, c.cursor);
  }
  EXPECT_EQ(move_record()->guide, g);
  EXPECT_EQ(move_record()->guide_display.get(), d);
  // With a floating selection, a layer other than it: a click anchors.
  rect_select(im, 5, 5, 10, 10, REPLACE, FALSE, 0);
  ASSERT_NE(qimage_mask_float(im, KESP_DRAWABLE(low), 0, 0), nullptr);
  int x, y;
  at(d, 70, 10, &x, &y);
  canvas_motion(d, x, y, 0);
  EXPECT_EQ(d->current_cursor, GDK_SB_DOWN_ARROW);
  (void)high;
}

// A guide pulled out of a ruler: kept inside the visible image, unplaced
// outside it or off the canvas, undone, the outline paused meanwhile.
TEST_F(MoveWindowTest, GuidesFromTheRulers) {
  KespImage* im = plain_image(120, 90);
  QDisplay* d = open(im);
  tools_select(RECT_SELECT);
  const struct {
    const char* what;
    int orientation;
    int ix, iy;        // where the pointer goes, image pixels
    bool off_canvas;   // the pointer leaves the canvas instead
    int position;      // the guide's position after the release
  } cases[] = {
      {"horizontal inside", 1, 30, 20, false, 20},
      {"vertical inside", 2, 75, 20, false, 75},
      {"vertical off the canvas", 2, 75, 20, true, -1},
      {"horizontal below the image", 1, 30, 120, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
    press->button.button = 1;
    press->button.time = GDK_CURRENT_TIME;
    if (c.orientation == 1)
      qdisplay_hruler_press(d->hrule, &press->button, d);
    else
      qdisplay_vruler_press(d->vrule, &press->button, d);
    gdk_event_free(press);
    ASSERT_EQ(active_tool->type, MOVE);
    KespGuide* g = move_record()->guide;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->position, -1);
    EXPECT_EQ(d->select->paused, 1);
    int x, y;
    at(d, c.ix, c.iy, &x, &y);
    canvas_motion(d, x, y, B1);
    if (c.off_canvas) {
      canvas_motion(d, -20, y, B1);
      EXPECT_EQ(g->position, -1);
    }
    canvas_button(d, GDK_BUTTON_RELEASE, 1, c.off_canvas ? -20 : x, y, B1);
    run_pending();
    EXPECT_EQ(g->position, c.position);
    EXPECT_EQ(d->select->paused, 0);
    EXPECT_FALSE(gdk_pointer_is_grabbed());
    EXPECT_EQ(g_list_find(im->guides, g) != nullptr, true);
    ASSERT_TRUE(undo_pop(im));
    EXPECT_EQ(g->position, -1);
  }
  // A click without motion leaves an unplaced guide.
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.button = 1;
  qdisplay_hruler_press(d->hrule, &press->button, d);
  gdk_event_free(press);
  KespGuide* g = move_record()->guide;
  canvas_button(d, GDK_BUTTON_RELEASE, 1, 10, 10, B1);
  EXPECT_EQ(g->position, -1);
  EXPECT_EQ(move_record()->guide, nullptr);
}

// While a commit defers tool changes, a ruler press cannot make Move the
// active tool: no guide starts, and the tool that is active keeps its own
// record and state.
TEST_F(MoveWindowTest, RulerPressWhileToolChangesWaitStartsNoGuide) {
  KespImage* im = plain_image(120, 90);
  QDisplay* d = open(im);
  tools_select(RECT_SELECT);
  Tool* rect = active_tool;
  tools_defer_begin();
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.button = 1;
  press->button.time = GDK_CURRENT_TIME;
  qdisplay_hruler_press(d->hrule, &press->button, d);
  gdk_event_free(press);
  gdk_pointer_ungrab(GDK_CURRENT_TIME);
  EXPECT_EQ(active_tool, rect);
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_EQ(active_tool->display, nullptr);
  EXPECT_EQ(im->guides, nullptr);
  EXPECT_EQ(d->select->paused, 0);
  tools_defer_end();
  // The change asked meanwhile happens at the end.
  EXPECT_EQ(active_tool->type, MOVE);
  EXPECT_EQ(move_record()->guide, nullptr);
  EXPECT_EQ(im->guides, nullptr);
}

// The highlighted or dragged guide is let go when its display closes or the
// tool halts: nothing is drawn on a closed display afterwards.
TEST_F(MoveWindowTest, GuideLetGoOnCloseAndHalt) {
  KespImage* im = plain_image(120, 90);
  KespGuide* g = kesp_image_add_vguide(im);
  g->position = 30;
  QDisplay* first = open(im);
  QDisplay* second = open(im);
  first->draw_guides = second->draw_guides = TRUE;
  int x, y;
  at(first, 30, 10, &x, &y);
  canvas_motion(first, x, y, 0);
  EXPECT_EQ(move_record()->guide_display.get(), first);
  gtk_widget_destroy(first->shell);
  run_pending();
  EXPECT_EQ(move_record()->guide, nullptr);
  EXPECT_EQ(move_record()->guide_display.get(), nullptr);
  at(second, 30, 10, &x, &y);
  canvas_motion(second, x, y, 0);
  EXPECT_EQ(move_record()->guide_display.get(), second);

  // A drag of the guide halted by a tool change.
  canvas_button(second, GDK_BUTTON_PRESS, 1, x, y, 0);
  canvas_motion(second, x + 10, y, B1);
  EXPECT_EQ(second->select->paused, 1);
  EXPECT_TRUE(gdk_pointer_is_grabbed());
  tools_select(RECT_SELECT);
  run_pending();
  EXPECT_EQ(second->select->paused, 0);
  EXPECT_FALSE(gdk_pointer_is_grabbed());
  EXPECT_EQ(g->position, 40);

  // A drag of the guide halted by its display closing.
  tools_select(MOVE);
  at(second, 40, 10, &x, &y);
  canvas_motion(second, x, y, 0);
  canvas_button(second, GDK_BUTTON_PRESS, 1, x, y, 0);
  canvas_motion(second, x + 5, y, B1);
  gtk_widget_destroy(second->shell);
  run_pending();
  EXPECT_EQ(move_record()->guide, nullptr);
  EXPECT_FALSE(move_record()->dragging);
  EXPECT_FALSE(gdk_pointer_is_grabbed());
}

// ---- Fuzzy and Free Select drags ----

TEST_F(MoveWindowTest, FuzzyThresholdFollowsTheWholeDrag) {
  KespImage* im = qimage_new(120, 90, RGB);
  KespLayer* bg = add_layer(im, "bg", 0, 0, 120, 90, 100);
  // A band 10 grey levels brighter in the middle.
  pixel_access::write_rect(KESP_DRAWABLE(bg)->tiles, 40, 0, 40, 90, Bytes(40 * 90 * 3, 110));
  QDisplay* d = open(im);
  tools_select(FUZZY_SELECT);
  std::vector<std::pair<int, int>> ten;
  for (int i = 1; i <= 10; i++) ten.push_back({i, 0});
  const struct {
    const char* what;
    int start;
    std::vector<std::pair<int, int>> steps;
    guint release_extra;
    int threshold;     // default-threshold afterwards
    int band_selected; // the band's value in the mask
  } cases[] = {
      {"no drag", 15, {}, 0, 15, 255},
      {"ten one-pixel moves", 15, ten, 0, 20, 255},
      {"up lowers", 15, {{0, -22}}, 0, 4, 0},
      {"never below 0", 15, {{-200, 0}}, 0, 0, 0},
      {"never above 255", 200, {{400, 0}}, 0, 255, 255},
      {"button 3 keeps both", 15, {{0, -22}}, GDK_BUTTON3_MASK, 15, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    default_threshold = c.start;
    // A small selection away from the press, which REPLACE takes away.
    rect_select(im, 100, 80, 10, 10, REPLACE, FALSE, 0);
    drag(d, 10, 10, c.steps, 0, c.release_extra);
    EXPECT_EQ(default_threshold, c.threshold);
    if (c.release_extra) {
      EXPECT_EQ(mask_box(im), (std::vector<int>{100, 80, 110, 90}));
      continue;
    }
    EXPECT_EQ(qimage_mask_value(im, 10, 10), 255);
    EXPECT_EQ(qimage_mask_value(im, 60, 10), c.band_selected);
  }
  EXPECT_EQ(fuzzy_mask, nullptr);
}

// At a deep zoom the outline's ends far off the canvas are held just
// outside it instead of wrapping round in 16 bits.
TEST_F(MoveWindowTest, FuzzySegmentsClippedBeforeNarrowing) {
  KespImage* im = qimage_new(3000, 40, RGB);
  KespLayer* bg = add_layer(im, "bg", 0, 0, 3000, 40, 100);
  pixel_access::write_rect(KESP_DRAWABLE(bg)->tiles, 2990, 0, 10, 40, Bytes(10 * 40 * 3, 250));
  QDisplay* d = open(im);
  d->scale = 0x1001;  // 16:1
  d->offset_x = d->offset_y = 0;
  tools_select(FUZZY_SELECT);
  // The press computes the outline from its position; the same again here.
  canvas_button(d, GDK_BUTTON_PRESS, 1, 2, 2, 0);
  int n = 0;
  FuzzySegment* segs = fuzzy_select_calculate(active_tool, d, &n);
  ASSERT_GT(n, 0);
  bool wrapped = false, at_edge = false;
  for (int i = 0; i < n; i++) {
    for (int v : {segs[i].x1, segs[i].x2}) {
      wrapped |= v < -1 || v > d->disp_width + 1;
      at_edge |= v == d->disp_width + 1;
    }
    for (int v : {segs[i].y1, segs[i].y2}) wrapped |= v < -1 || v > d->disp_height + 1;
  }
  EXPECT_FALSE(wrapped);
  EXPECT_TRUE(at_edge);
  g_free(segs);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, 2, 2, B1 | GDK_BUTTON3_MASK);
  EXPECT_EQ(fuzzy_mask, nullptr);
}

TEST_F(MoveWindowTest, FreeSelectDragAndButtonThree) {
  QDisplay* d = open(plain_image(120, 90));
  KespImage* im = d->image;
  tools_select(FREE_SELECT);
  drag(d, 10, 10, {{40, 0}, {40, 40}, {0, 40}});
  EXPECT_EQ(mask_box(im), (std::vector<int>{10, 10, 50, 50}));
  EXPECT_EQ(qimage_mask_value(im, 30, 30), 255);
  drag(d, 60, 10, {{20, 0}, {20, 20}}, 0, GDK_BUTTON3_MASK);
  EXPECT_EQ(mask_box(im), (std::vector<int>{10, 10, 50, 50}));
  // A click empties the selection.
  drag(d, 60, 10, {});
  EXPECT_TRUE(mask_box(im).empty());
}

}  // namespace

namespace {

// For the eye: a canvas in the middle of a mask drag near a guide and of a
// guide drag, saved under the build tree when KESP_SHOT_DIR is set.
TEST_F(MoveWindowTest, PicturesOfDrags) {
  const char* dir = g_getenv("KESP_SHOT_DIR");
  if (!dir) GTEST_SKIP() << "KESP_SHOT_DIR not set";
  // The outline follows the selection as it does in the program.
  replace_model_port(&ModelPorts::display, qdisplays_model_port());
  qdisplays_follow_images();
  KespImage* im = qimage_new(160, 120, RGB);
  add_layer(im, "light", 0, 0, 160, 120, 220);
  KespGuide* g = kesp_image_add_vguide(im);
  g->position = 90;
  QDisplay* d = open(im);
  d->draw_guides = TRUE;
  rect_select(im, 20, 20, 40, 30, REPLACE, FALSE, 0);
  qdisplays_flush();
  settle_display(d);
  g_usleep(50000);
  run_pending();
  int x, y;
  at(d, 30, 30, &x, &y);
  canvas_button(d, GDK_BUTTON_PRESS, 1, x, y, GDK_MOD1_MASK);
  canvas_motion(d, x + 25, y + 10, GDK_MOD1_MASK | B1);
  run_pending();
  auto save = [&](const char* name) {
    Bytes rgb = read_canvas(d);
    GdkPixbuf* pb = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8,
                                             d->disp_width, d->disp_height, d->disp_width * 3,
                                             nullptr, nullptr);
    std::string path = std::string(dir) + "/" + name;
    EXPECT_TRUE(gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(pb);
  };
  save("mask-drag.png");
  canvas_button(d, GDK_BUTTON_RELEASE, 1, x + 25, y + 10, GDK_MOD1_MASK | B1);
  settle_display(d);
  g_usleep(50000);
  run_pending();
  save("mask-after.png");
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.button = 1;
  qdisplay_hruler_press(d->hrule, &press->button, d);
  gdk_event_free(press);
  at(d, 80, 70, &x, &y);
  canvas_motion(d, x, y, B1);
  run_pending();
  save("guide-drag.png");
  canvas_button(d, GDK_BUTTON_RELEASE, 1, x, y, B1);
  reset_model_port(&ModelPorts::display);
}

}  // namespace
