// The scale, shear and perspective tools on real image windows: corner
// drags committed by the dialog's button and by a Shift release, one undo
// restoring pixels, selection and parameters; typed values; the dialogs;
// the refusals of an oversized or degenerate result; the grid of a
// mirrored perspective.
#include "tests/tools/transform_window_support.h"

#include "base/kespunit.h"
#include "tools/perspective_tool.h"
#include "tools/rect_select.h"
#include "tools/scale_tool.h"
#include "tools/shear_tool.h"
#include "tools/transform/tool_matrices.h"
#include "widgets/size_entry.h"

using namespace transform_test;

namespace {

class TransformToolWindow : public TransformWindowTest {
 protected:
  // Presses on the image point (a corner of the shown frame), moves by
  // (dx, dy) in steps holding mods, releases with release_mods.
  static void drag(QDisplay* d, double x, double y, double dx, double dy, guint mods,
                   guint release_mods, int steps = 5) {
    int sx, sy;
    screen(d, x, y, &sx, &sy);
    canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, mods);
    for (int i = 1; i <= steps; i++) {
      screen(d, x + dx * i / steps, y + dy * i / steps, &sx, &sy);
      canvas_motion(d, sx, sy, mods | GDK_BUTTON1_MASK);
    }
    canvas_button(d, GDK_BUTTON_RELEASE, 1, sx, sy, release_mods | GDK_BUTTON1_MASK);
  }
  // Commits the shape by the dialog's first button, or checks the Shift
  // release did; then one undo must give back pixels, selection and the
  // parameters of the shape's first press.
  static void expect_commit_and_undo(KespImage* im, const char* button, bool by_button,
                                     const Bytes& before, const Bytes& mask_before,
                                     int fx, int fy, int fw, int fh) {
    double recorded[8];
    memcpy(recorded, old_trans_info, sizeof recorded);
    if (by_button) {
      ASSERT_NE(transform_core_commit_button(), nullptr);
      EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(transform_core_commit_button())), button);
      gtk_button_clicked(GTK_BUTTON(transform_core_commit_button()));
    }
    KespLayer* fs = kesp_image_floating_sel(im);
    ASSERT_NE(fs, nullptr);
    EXPECT_STREQ(layer_get_name(fs), "Transformation");
    KespDrawable* f = KESP_DRAWABLE(fs);
    EXPECT_EQ(f->offset_x, fx);
    EXPECT_EQ(f->offset_y, fy);
    EXPECT_EQ(f->width, fw);
    EXPECT_EQ(f->height, fh);
    EXPECT_EQ(active_tool->state, INACTIVE);
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(transform_info->shell));
    for (int i = 0; i < 8; i++) core()->trans_info[i] = 99;
    ASSERT_TRUE(undo_pop(im));
    EXPECT_EQ(kesp_image_floating_sel(im), nullptr);
    EXPECT_TRUE(pixels(layer_of(im)) == before);
    EXPECT_TRUE(mask_pixels(im) == mask_before);
    for (int i = 0; i < 8; i++) EXPECT_EQ(core()->trans_info[i], recorded[i]) << i;
  }
  static std::string label_text(int field_from_first) {
    GSList* fields = g_slist_reverse(g_slist_copy(transform_info->field_list));
    auto* f = static_cast<InfoField*>(g_slist_nth_data(fields, guint(field_from_first)));
    g_slist_free(fields);
    return f && GTK_IS_LABEL(f->obj) ? gtk_label_get_text(GTK_LABEL(f->obj)) : "";
  }
};

class ScaleWindow : public TransformToolWindow {
 protected:
  void SetUp() override {
    TransformToolWindow::SetUp();
    select_type(SCALE);
  }
  // As typed into the entry's field, in its unit.
  static void type(int field, double value) {
    KespSizeEntry* gse = KESP_SIZE_ENTRY(scale_tool_size_entry());
    auto* f = static_cast<KespSizeEntryField*>(g_slist_nth_data(gse->fields, guint(field)));
    gtk_adjustment_set_value(GTK_ADJUSTMENT(f->value_adjustment), value);
  }
};

TEST_F(ScaleWindow, ACornerDragCommitsAndOneUndoRestores) {
  QDisplay* d = open(200, 150);
  KespImage* im = d->image;
  rect_select(im, 40, 30, 50, 40, REPLACE, FALSE, 0);
  const Bytes before = pixels(layer_of(im)), mask_before = mask_pixels(im);
  for (bool by_button : {true, false}) {
    SCOPED_TRACE(by_button ? "the Scale button" : "Shift release");
    click(d, 60, 50);
    ASSERT_EQ(active_tool->state, ACTIVE);
    ASSERT_NE(transform_info, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(transform_info->shell)), "Scaling Information");
    EXPECT_STREQ(scale_tool_text(0), "50");
    EXPECT_STREQ(scale_tool_text(1), "40");
    // Corner 4 from (90, 70) by (25, 20): 75 × 60, ratios 1.50.
    drag(d, 90, 70, 25, 20, 0, by_button ? 0 : GDK_SHIFT_MASK);
    if (by_button) {
      EXPECT_EQ(core()->trans_info[SCALE_X2], 115);
      EXPECT_EQ(core()->trans_info[SCALE_Y2], 90);
      EXPECT_STREQ(scale_tool_text(2), "1.50");
      EXPECT_STREQ(scale_tool_text(3), "1.50");
      KespSizeEntry* gse = KESP_SIZE_ENTRY(scale_tool_size_entry());
      EXPECT_EQ(kesp_size_entry_get_refval(gse, 0), 75);
      EXPECT_EQ(kesp_size_entry_get_refval(gse, 1), 60);
    }
    expect_commit_and_undo(im, "Scale", by_button, before, mask_before, 40, 30, 75, 60);
  }
}

TEST_F(ScaleWindow, ModifiersAndTheCornerThatStopsShort) {
  QDisplay* d = open(200, 150);
  rect_select(d->image, 40, 30, 50, 40, REPLACE, FALSE, 0);
  const struct {
    const char* what;
    guint mods;
    double dx, dy;
    double x2, y2;
  } cases[] = {
      {"Control: width only", GDK_CONTROL_MASK, 20, 10, 110, 70},
      {"Alt: height only", GDK_MOD1_MASK, 20, 10, 90, 80},
      // 5 : 4 kept, the larger one leads.
      {"both keep the aspect", GDK_CONTROL_MASK | GDK_MOD1_MASK, 30, 4, 120, 94},
      {"past corner 1 stops a pixel short", 0, -80, -70, 41, 31},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    tools_select(SCALE);
    click(d, 60, 50);
    drag(d, 90, 70, c.dx, c.dy, c.mods, c.mods);
    EXPECT_EQ(core()->trans_info[SCALE_X1], 40);
    EXPECT_EQ(core()->trans_info[SCALE_Y1], 30);
    EXPECT_EQ(core()->trans_info[SCALE_X2], c.x2);
    EXPECT_EQ(core()->trans_info[SCALE_Y2], c.y2);
  }
}

TEST_F(ScaleWindow, TypedSizesInPixelsAndPercentAndTheSizeLimit) {
  QDisplay* d = open(200, 150);
  KespImage* im = d->image;
  rect_select(im, 40, 30, 100, 40, REPLACE, FALSE, 0);
  click(d, 60, 50);
  KespSizeEntry* gse = KESP_SIZE_ENTRY(scale_tool_size_entry());
  type(0, 150);
  EXPECT_EQ(core()->trans_info[SCALE_X2], 190);
  EXPECT_STREQ(scale_tool_text(2), "1.50");
  // Percent of the size at the start of this shape.
  kesp_size_entry_set_unit(gse, UNIT_PERCENT);
  type(0, 200);
  type(1, 200);
  EXPECT_EQ(core()->trans_info[SCALE_X2] - core()->trans_info[SCALE_X1], 200);
  EXPECT_EQ(core()->trans_info[SCALE_Y2] - core()->trans_info[SCALE_Y1], 80);
  EXPECT_STREQ(scale_tool_text(0), "100");  // percent keeps the last unit
  save_window(transform_info->shell, "scaling_information.png");
  // The largest width the field takes is refused at the commit: nothing cut.
  kesp_size_entry_set_unit(gse, UNIT_PIXEL);
  type(0, 16777216);
  EXPECT_EQ(core()->trans_info[SCALE_X2] - core()->trans_info[SCALE_X1], 16777216);
  const Bytes before = pixels(layer_of(im));
  const int undo_before = g_slist_length(im->undo_stack);
  gtk_button_clicked(GTK_BUTTON(transform_core_commit_button()));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "too large"));
  EXPECT_EQ(kesp_image_floating_sel(im), nullptr);
  EXPECT_TRUE(pixels(layer_of(im)) == before);
  EXPECT_EQ(int(g_slist_length(im->undo_stack)), undo_before);
  EXPECT_EQ(active_tool->state, ACTIVE);
}

class ShearWindow : public TransformToolWindow {
 protected:
  void SetUp() override {
    TransformToolWindow::SetUp();
    select_type(SHEAR);
  }
};

TEST_F(ShearWindow, TheFirstClearMoveDecidesAndTheCommitUndoes) {
  QDisplay* d = open(200, 150);
  KespImage* im = d->image;
  rect_select(im, 40, 30, 50, 40, REPLACE, FALSE, 0);
  const Bytes before = pixels(layer_of(im)), mask_before = mask_pixels(im);
  for (bool by_button : {true, false}) {
    SCOPED_TRACE(by_button ? "the Shear button" : "Shift release");
    click(d, 60, 50);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(transform_info->shell)), "Shear Information");
    // Corner 4 by (20, 3) in steps of 4 pixels: the first step is not
    // enough, the second decides horizontal; the vertical part is ignored.
    drag(d, 90, 70, 20, 3, 0, by_button ? 0 : GDK_SHIFT_MASK);
    if (by_button) {
      EXPECT_EQ(core()->trans_info[SHEAR_HORZ_OR_VERT], 0);
      EXPECT_EQ(core()->trans_info[SHEAR_XSHEAR], 20);
      EXPECT_EQ(core()->trans_info[SHEAR_YSHEAR], 0);
      EXPECT_NEAR(core()->tx1, 30, 1e-4);  // the top edge 10 left
      EXPECT_NEAR(core()->tx4, 100, 1e-4);  // the bottom edge 10 right
    }
    expect_commit_and_undo(im, "Shear", by_button, before, mask_before, 30, 30, 70, 40);
  }
}

TEST_F(ShearWindow, VerticalAndTypedAmounts) {
  QDisplay* d = open(200, 150);
  rect_select(d->image, 40, 30, 50, 40, REPLACE, FALSE, 0);
  click(d, 60, 50);
  drag(d, 90, 70, 3, 10, 0, 0, 1);
  EXPECT_EQ(core()->trans_info[SHEAR_HORZ_OR_VERT], 1);
  EXPECT_EQ(core()->trans_info[SHEAR_YSHEAR], 10);
  // A typed X amount does not change the chosen direction.
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(shear_tool_spin(0)), 12);
  EXPECT_EQ(core()->trans_info[SHEAR_XSHEAR], 12);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(shear_tool_spin(1)), -8);
  EXPECT_EQ(core()->trans_info[SHEAR_YSHEAR], -8);
  EXPECT_EQ(core()->trans_info[SHEAR_HORZ_OR_VERT], 1);
  EXPECT_NEAR(core()->ty2, 30 - 4, 1e-4);  // the right edge 4 up
  save_window(transform_info->shell, "shear_information.png");
}

class PerspectiveWindow : public TransformToolWindow {
 protected:
  void SetUp() override {
    TransformToolWindow::SetUp();
    select_type(PERSPECTIVE);
  }
};

TEST_F(PerspectiveWindow, CornersCommitAndOneUndoRestores) {
  QDisplay* d = open(200, 150);
  KespImage* im = d->image;
  rect_select(im, 40, 30, 60, 40, REPLACE, FALSE, 0);
  const Bytes before = pixels(layer_of(im)), mask_before = mask_pixels(im);
  for (bool by_button : {true, false}) {
    SCOPED_TRACE(by_button ? "the Transform button" : "Shift release");
    click(d, 60, 50);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(transform_info->shell)),
                 "Perspective Transform Information");
    EXPECT_EQ(label_text(0), "         1         0         0");
    EXPECT_EQ(label_text(2), "         0         0         1");
    // Corner 4 toward the centre: a true projective matrix.
    drag(d, 100, 70, -20, -10, 0, by_button ? 0 : GDK_SHIFT_MASK);
    if (by_button) {
      EXPECT_EQ(core()->trans_info[6], 80);
      EXPECT_EQ(core()->trans_info[7], 60);
      EXPECT_TRUE(core()->transform[2][0] != 0 || core()->transform[2][1] != 0);
      EXPECT_NEAR(core()->tx4, 80, 1e-9);
      EXPECT_NEAR(core()->ty4, 60, 1e-9);
      EXPECT_NE(label_text(2), "         0         0         1");
      save_window(transform_info->shell, "perspective_information.png");
    }
    // The result box is the mapped corners truncated: corner 1 lands a hair
    // short of 40.
    expect_commit_and_undo(im, "Transform", by_button, before, mask_before, 39, 30, 61, 40);
  }
}

TEST_F(PerspectiveWindow, ADegenerateShapeShowsNoNaNAndIsNotCommitted) {
  QDisplay* d = open(200, 150);
  KespImage* im = d->image;
  rect_select(im, 40, 30, 60, 60, REPLACE, FALSE, 0);
  const Bytes before = pixels(layer_of(im));
  const int undo_before = g_slist_length(im->undo_stack);
  click(d, 60, 50);
  // Corner 4 onto the line from corner 2 to corner 3.
  drag(d, 100, 90, -30, -30, 0, 0);
  TransformCore* tc = core();
  for (auto& row : tc->transform)
    for (double v : row) EXPECT_TRUE(std::isfinite(v));
  for (double v : {tc->tx1, tc->ty1, tc->tx4, tc->ty4}) EXPECT_TRUE(std::isfinite(v));
  EXPECT_NEAR(tc->tx4, 70, 1e-9);
  EXPECT_NEAR(tc->ty2, 30, 1e-9);
  for (int r = 0; r < 3; r++) {
    const std::string text = perspective_tool_row_text(r);
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  }
  gtk_button_clicked(GTK_BUTTON(transform_core_commit_button()));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "cannot be inverted"));
  EXPECT_EQ(kesp_image_floating_sel(im), nullptr);
  EXPECT_TRUE(pixels(layer_of(im)) == before);
  EXPECT_EQ(int(g_slist_length(im->undo_stack)), undo_before);
}

// The grid shows only while the shape is not mirrored: switching it off
// changes the canvas only then.
TEST_F(PerspectiveWindow, AMirroredShapeDrawsNoGrid) {
  QDisplay* d = open(200, 150);
  run_pending();
  GtkToggleButton* grid = GTK_TOGGLE_BUTTON(transform_options()->show_grid_w);
  for (bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "plain");
    tools_select(PERSPECTIVE);
    gtk_toggle_button_set_active(grid, TRUE);
    click(d, 60, 50);
    ASSERT_GT(core()->ngx, 0);
    // Corner 2 past corner 1 (or only a little way in).
    drag(d, 200, 0, mirrored ? -250 : -10, 0, 0, 0);
    EXPECT_EQ(core()->transform[0][0] < 0, mirrored);
    run_pending();
    const Bytes with_grid = read_canvas(d);
    gtk_toggle_button_set_active(grid, FALSE);
    run_pending();
    EXPECT_EQ(read_canvas(d) == with_grid, mirrored);
  }
  tool_options_dialog_reset();
}

}  // namespace
