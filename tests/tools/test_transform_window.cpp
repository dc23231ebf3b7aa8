// The rotate tool and the transform core on real image windows: dragging,
// snapping, the handles, the grid, committing with and without a
// selection, cancelling, undo, the refusals, the centre kept over pauses,
// and the transform options page.
#include "tests/tools/transform_window_support.h"

#include "model/floating_sel.h"
#include "tests/support/widget_tree.h"
#include "tools/rect_select.h"
#include "widgets/size_entry.h"

using namespace transform_test;

namespace {

// The widget of an info dialog field (its adjustment's spin button).
GtkWidget* spin_of(InfoDialog* dialog, int index_from_first) {
  // The list is walked from its tail, so index 0 is the last element of field_list.
  // g_slist_reverse relinks in place, which is why it works on a copy: reversing the dialog's own
  // list would change the order for its owner and for the next call here. The index has to lie
  // within the list, because the field found is dereferenced below.
  GSList* fields = g_slist_reverse(g_slist_copy(dialog->field_list));
  auto* field = static_cast<InfoField*>(g_slist_nth_data(fields, guint(index_from_first)));
  // The copy is shallow: only its list cells go, and the InfoField stays with the dialog.
  g_slist_free(fields);
  // A field is matched by its adjustment, not by its position in the table, so labels and other
  // widgets in between don't matter. Two spin buttons sharing one adjustment would give the first.
  for (GtkWidget* w : widget_tree::all_widgets(dialog->info_table))
    if (GTK_IS_SPIN_BUTTON(w) &&
        GTK_OBJECT(gtk_spin_button_get_adjustment(GTK_SPIN_BUTTON(w))) == field->obj)
      return w;
  return nullptr;
}

// The text as the user reads it, including the two decimals, not the value behind it. A missing
// spin button gives an empty string, so the comparison fails instead of crashing; transform_info
// itself must exist.
std::string shown_angle_text() {
  GtkWidget* spin = spin_of(transform_info, 0);
  return spin ? gtk_entry_get_text(GTK_ENTRY(spin)) : "";
}

class RotateWindow : public TransformWindowTest {};

// The drag starts at corner 2 (200, 0). With y growing downwards a positive angle is clockwise on
// the screen, so a quarter turn has to read 90 and not −90.
TEST_F(RotateWindow, QuarterTurnClockwiseShowsNinety) {
  QDisplay* d = open(200, 150);
  click(d, 100, 75);
  ASSERT_EQ(active_tool->state, ACTIVE);
  ASSERT_NE(transform_info, nullptr);
  // Without a selection the box is the whole 200 × 150 layer, and the centre starts at its middle.
  EXPECT_EQ(core()->cx, 100);
  EXPECT_EQ(core()->cy, 75);
  EXPECT_EQ(shown_angle_text(), "0.00");
  turn(d, 200, 0, 90, 0, 0);
  EXPECT_NEAR(core()->trans_info[ROTATE_ANGLE], G_PI / 2, 1e-9);
  EXPECT_EQ(shown_angle_text(), "90.00");
  // The frame follows: corner 1 (0, 0) turns to (175, −25).
  EXPECT_NEAR(core()->tx1, 175, 1e-9);
  // From the centre (100, 75) the corner lies at (−100, −75); a quarter turn maps (x, y) to (−y,
  // x), here (75, −100), and adding the centre gives (175, −25).
  EXPECT_NEAR(core()->ty1, -25, 1e-9);
  run_pending();
  EXPECT_FALSE(gdk_pointer_is_grabbed());
  // Releasing without Shift keeps the shape for the dialog's button.
  EXPECT_EQ(active_tool->state, ACTIVE);
  // Nothing has been cut yet: the paths were only previewed, and moving them is left to the
  // commit.
  EXPECT_EQ(kesp_image_floating_sel(d->image), nullptr);
  EXPECT_GE(path_calls.previewed, 1);
  EXPECT_EQ(path_calls.moved, 0);
}

// The expected angles fit one rule: add 7.5, then cut to a multiple of 15 toward zero. 37 gives
// 44.5 and so 30, 38 gives 45.5 and so 45. Below zero this isn't the nearest multiple: −25 gives
// −17.5 and so −15, and −20 gives −12.5 and so 0.
TEST_F(RotateWindow, ControlSnapsToFifteenDegreesTowardZero) {
  QDisplay* d = open(400, 300);
  const struct {
    double to, expect;
  } cases[] = {{37, 30}, {38, 45}, {-20, 0}, {-25, -15}, {-40, -30}, {7, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.to);
    // Choosing the tool again starts a new shape, so the angle of the previous case isn't carried
    // into this one.
    tools_select(ROTATE);
    click(d, 200, 150);
    turn(d, 400, 300, c.to, GDK_CONTROL_MASK, 0, 6);
    // The unsnapped angle is kept beside the snapped one and follows the pointer. Its tolerance is
    // wide because screen positions are whole pixels; the snapped angle has no such error and is
    // checked to 1e-9.
    EXPECT_NEAR(degrees(ROTATE_REAL_ANGLE), c.to, 0.2);
    EXPECT_NEAR(degrees(ROTATE_ANGLE), c.expect, 1e-9);
  }
}

// The drag is sent event by event here because the angle has to be looked at after each motion. It
// starts at corner 4, which is (100, 75) away from the centre.
TEST_F(RotateWindow, PastHalfATurnWithoutAJump) {
  QDisplay* d = open(200, 150);
  click(d, 100, 75);
  TransformCore* tc = core();
  int sx, sy;
  screen(d, 200, 150, &sx, &sy);
  canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, 0);
  double previous = 0;
  for (int step = 1; step <= 12; step++) {
    double a = step * 20 * G_PI / 180;  // to 240°
    double dx = 100, dy = 75;
    // The start offset (100, 75) turned by a about the centre: the pointer keeps its distance, so
    // each step is a pure turn of 20°.
    screen(d, 100 + dx * cos(a) - dy * sin(a), 75 + dx * sin(a) + dy * cos(a), &sx, &sy);
    canvas_motion(d, sx, sy, GDK_BUTTON1_MASK);
    double now = tc->trans_info[ROTATE_ANGLE];
    EXPECT_GE(now, -G_PI);
    EXPECT_LE(now, G_PI);
    // The stored angle wraps at half a turn, so a plain difference would fail there: 200° is
    // stored as −160°, and −160 − 180 is −340. remainder brings that back to 20. It also makes the
    // sign of the angle at exactly 180° irrelevant.
    double change = remainder(now - previous, 2 * G_PI) * 180 / G_PI;
    EXPECT_NEAR(change, 20, 0.5) << step;
    previous = now;
  }
  // 240° − 360° is −120°, and the dialog has to show the same wrapped value.
  EXPECT_NEAR(degrees(ROTATE_ANGLE), -120, 0.5);
  EXPECT_NEAR(g_ascii_strtod(shown_angle_text().c_str(), nullptr), -120, 0.5);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, sx, sy, GDK_BUTTON1_MASK);
}

// The selection's corners are (50, 40), (66, 40), (50, 56) and (66, 56), its centre (58, 48). The
// box is this small so that a point can be near a corner and the centre at once.
TEST_F(RotateWindow, HandlesTieToTheLowerAndTheCentreWinsWithinTenPixels) {
  QDisplay* d = open(200, 150);
  rect_select(d->image, 50, 40, 16, 16, REPLACE, FALSE, 0);
  click(d, 58, 48);
  TransformCore* tc = core();
  ASSERT_EQ(tc->x1, 50);
  ASSERT_EQ(tc->x2, 66);
  // (58, 20), (58, 80) and (90, 48) are each equally far from two corners, and the lower number
  // wins. (64, 54) is about 8.5 from the centre, within ten, so the centre wins although corner 4
  // is only 2, 2 away. (66, 55) is about 10.6 from it, so the nearest corner counts again.
  const struct {
    const char* what;
    double x, y;
    int function;
  } cases[] = {
      {"between corners 1 and 2", 58, 20, TRANSFORM_HANDLE_1},
      {"between corners 3 and 4", 58, 80, TRANSFORM_HANDLE_3},
      {"between corners 2 and 4", 90, 48, TRANSFORM_HANDLE_2},
      {"next to corner 4", 70, 60, TRANSFORM_HANDLE_4},
      {"6, 6 from the centre, a corner nearer", 64, 54, TRANSFORM_HANDLE_CENTER},
      {"8, 7 from the centre", 66, 55, TRANSFORM_HANDLE_4},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    int sx, sy;
    screen(d, c.x, c.y, &sx, &sy);
    // The handle is chosen by the press alone. Releasing at the same spot leaves the shape as it
    // was, so the corners in the table hold for the next row too.
    canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, 0);
    EXPECT_EQ(tc->function, c.function);
    canvas_button(d, GDK_BUTTON_RELEASE, 1, sx, sy, GDK_BUTTON1_MASK);
  }
  // Dragging the centre dot moves the centre.
  int sx, sy;
  // Moved by (30, 10), from (58, 48) to (88, 58). The angle must stay 0: this drag changes the
  // point turned about, not the turn.
  screen(d, 58, 48, &sx, &sy);
  canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, 0);
  screen(d, 88, 58, &sx, &sy);
  canvas_motion(d, sx, sy, GDK_BUTTON1_MASK);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, sx, sy, GDK_BUTTON1_MASK);
  EXPECT_EQ(tc->cx, 88);
  EXPECT_EQ(tc->cy, 58);
  EXPECT_EQ(tc->trans_info[ROTATE_ANGLE], 0);
}

// The widths sit on both sides of each step of width / 32 − 1 in whole numbers, never below 0: 63
// gives 0, 64 and 95 give 1, 96 gives 2. The height of 40 gives no line the other way.
TEST_F(RotateWindow, GridLinesDivideTheBox) {
  QDisplay* d = open(300, 200);
  const struct {
    int width, lines;
  } cases[] = {{63, 0}, {64, 1}, {95, 1}, {96, 2}};
  for (auto c : cases) {
    SCOPED_TRACE(c.width);
    tools_select(ROTATE);
    rect_select(d->image, 10, 10, c.width, 40, REPLACE, FALSE, 0);
    click(d, 20, 20);
    TransformCore* tc = core();
    EXPECT_EQ(tc->ngx, c.lines);
    EXPECT_EQ(tc->ngy, 0);
    // A line takes four numbers: x and y of one end, then of the other. The lines split the box
    // into equal parts instead of standing 32 apart: a width of 96 with two lines puts them at 42
    // and 74. They run from y = 10 to y = 50, the selection's full height.
    for (int i = 0; i < c.lines; i++) {
      EXPECT_DOUBLE_EQ(tc->grid_coords[4 * i], 10 + double(c.width) * (i + 1) / (c.lines + 1));
      EXPECT_EQ(tc->grid_coords[4 * i + 1], 10);
      EXPECT_EQ(tc->grid_coords[4 * i + 3], 50);
    }
  }
}

// Both ways to commit, a release with Shift and the dialog's button, must give the same result.
// The second pass relies on the undo of the first having brought the selection and the pixels
// back.
TEST_F(RotateWindow, CommitWithASelectionFloatsAndOneUndoRestores) {
  QDisplay* d = open(200, 150);
  KespImage* im = d->image;
  KespDrawable* layer = layer_of(im);
  rect_select(im, 40, 30, 50, 40, REPLACE, FALSE, 0);
  // Floating cuts the pixels out of the layer and also changes the mask, so both are kept for
  // comparison after the undo.
  const Bytes before = pixels(layer), mask_before = mask_pixels(im);

  for (bool by_button : {false, true}) {
    SCOPED_TRACE(by_button ? "the Rotate button" : "Shift release");
    click(d, 60, 50);
    const int id = active_tool->id;
    // The last argument is the modifier state of the release: Shift commits at once, while 0
    // leaves the shape open for the button below.
    turn(d, 90, 70, 30, 0, by_button ? 0 : GDK_SHIFT_MASK);
    double recorded[8];
    // Copied into a local array because old_trans_info is a global, and the undo is to be judged
    // by the values that held at the turn.
    memcpy(recorded, old_trans_info, sizeof recorded);
    if (by_button) {
      ASSERT_NE(transform_core_commit_button(), nullptr);
      EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(transform_core_commit_button())), "Rotate");
      gtk_button_clicked(GTK_BUTTON(transform_core_commit_button()));
    }
    KespLayer* fs = kesp_image_floating_sel(im);
    ASSERT_NE(fs, nullptr);
    EXPECT_STREQ(layer_get_name(fs), "Transformation");
    // A 50 × 40 box turned by 30° is about 50 · 0.866 + 40 · 0.5 = 63 wide.
    EXPECT_GT(KESP_DRAWABLE(fs)->width, 50);  // the box of the turned corners
    EXPECT_EQ(active_tool->state, INACTIVE);
    // The tool stays the same object after a commit: only its state goes back, so the next click
    // can begin a new shape with it.
    EXPECT_EQ(active_tool->id, id);
    // The counter runs on through both passes, so the second commit brings it to 2; the previews
    // of the drag don't add to it.
    EXPECT_EQ(path_calls.moved, by_button ? 2 : 1);

    // Parameters changed meanwhile come back as recorded.
    core()->trans_info[ROTATE_ANGLE] = 1.0;
    // One undo has to cover the cut, the floating layer, the mask and the tool's parameters
    // together.
    ASSERT_TRUE(undo_pop(im));
    EXPECT_EQ(kesp_image_floating_sel(im), nullptr);
    EXPECT_TRUE(pixels(layer) == before);
    EXPECT_TRUE(mask_pixels(im) == mask_before);
    for (int i = 0; i < 8; i++) EXPECT_EQ(core()->trans_info[i], recorded[i]) << i;
  }
  // That was one level each: the next undo takes the selection away.
  ASSERT_TRUE(undo_pop(im));
  EXPECT_TRUE(qimage_mask_is_empty(im));
}

// The layer is made by hand because it must have no alpha: turning it has to add the channel, and
// undoing has to take it away again.
TEST_F(RotateWindow, WithoutASelectionTheLayerIsReplacedKeepingItsName) {
  KespImage* im = qimage_new(120, 80, RGB);
  KespLayer* bg = layer_new(im, 120, 80, RGB_GIMAGE, "Background", 255, 0);
  kesp_drawable_fill(KESP_DRAWABLE(bg), 200, 100, 50, 255);
  kesp_image_add_layer(im, bg, -1);
  QDisplay* d = open(im);
  click(d, 60, 40);
  turn(d, 120, 80, 45, 0, GDK_SHIFT_MASK);
  KespDrawable* ld = layer_of(im);
  // The layer object is kept and only its contents change, so pointers to it stay valid over the
  // commit.
  EXPECT_EQ(KESP_LAYER(ld), bg);
  EXPECT_EQ(kesp_image_floating_sel(im), nullptr);
  EXPECT_STREQ(layer_get_name(bg), "Background");
  EXPECT_TRUE(layer_has_alpha(bg));
  EXPECT_EQ(ld->type, RGBA_GIMAGE);
  // At 45° a 120 × 80 box becomes (120 + 80) · 0.707, about 141 wide. Centred on x = 60 it starts
  // near −11, hence the negative offset.
  EXPECT_GT(ld->width, 120);
  EXPECT_LT(ld->offset_x, 0);
  // The middle is the colour, the turned-away corners are transparent.
  EXPECT_EQ(pixel_access::read_pixel(ld->tiles, ld->width / 2, ld->height / 2),
            Bytes({200, 100, 50, 255}));
  EXPECT_EQ(pixel_access::read_pixel(ld->tiles, 0, 0)[3], 0);
  // Size, offset and type have to come back together: tiles of one type with the size or type of
  // the other would not match.
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(ld->width, 120);
  EXPECT_EQ(ld->offset_x, 0);
  EXPECT_EQ(ld->type, RGB_GIMAGE);
}

// A channel is dragged and released just like a layer, but the commit must leave no trace: no
// changed pixel, no moved path and no undo level.
TEST_F(RotateWindow, AChannelWithoutASelectionAndItsPathsStayAsTheyWere) {
  QDisplay* d = open(100, 80);
  KespImage* im = d->image;
  const guchar col[3] = {0, 0, 0};
  KespChannel* ch = channel_new(im, 100, 80, "spot", 128, col);
  kesp_image_add_channel(im, ch, -1);
  kesp_image_set_active_channel(im, ch);
  ASSERT_EQ(kesp_image_active_drawable(im), KESP_DRAWABLE(ch));
  const Bytes before = pixels(KESP_DRAWABLE(ch));
  const int undo_before = g_slist_length(im->undo_stack);
  click(d, 50, 40);
  // The tool must have started, or the unchanged channel below would prove nothing about the
  // commit.
  ASSERT_EQ(active_tool->state, ACTIVE);
  turn(d, 100, 80, 30, 0, GDK_SHIFT_MASK);
  EXPECT_TRUE(pixels(KESP_DRAWABLE(ch)) == before);
  EXPECT_EQ(path_calls.moved, 0);
  EXPECT_EQ(int(g_slist_length(im->undo_stack)), undo_before);
  // The shape is finished even though nothing was transformed; the tool doesn't stay active
  // waiting for another try.
  EXPECT_EQ(active_tool->state, INACTIVE);
}

// Button 3 in the state of the release gives up this drag only. The dragged corner 2 is back at
// (200, 0), and the tool stays active with its shape.
TEST_F(RotateWindow, ButtonThreeRestoresTheShape) {
  QDisplay* d = open(200, 150);
  click(d, 100, 75);
  turn(d, 200, 0, 50, 0, GDK_BUTTON3_MASK);
  EXPECT_EQ(core()->trans_info[ROTATE_ANGLE], 0);
  EXPECT_NEAR(core()->tx2, 200, 1e-9);
  EXPECT_NEAR(core()->ty2, 0, 1e-9);
  EXPECT_EQ(active_tool->state, ACTIVE);
  EXPECT_EQ(kesp_image_floating_sel(d->image), nullptr);
}

// The refusal comes at the first click, before any shape exists, so the tool must keep neither an
// active state nor the display.
TEST_F(RotateWindow, ALayerWithAMaskIsRefused) {
  QDisplay* d = open(100, 80);
  KespLayer* layer = kesp_image_get_active_layer(d->image);
  layer_add_mask(layer, layer_create_mask(layer, WHITE_MASK));
  click(d, 50, 40);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                            "Transformations do not work on\nlayers that contain layer masks."));
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_EQ(active_tool->display, nullptr);
}

// The commit has to find out that the matrix can't be inverted before it cuts the selection. If it
// cut first, the layer would have a hole and the undo stack an extra level.
TEST_F(RotateWindow, ARefusedTransformCutsNothing) {
  QDisplay* d = open(100, 80);
  KespImage* im = d->image;
  rect_select(im, 10, 10, 30, 30, REPLACE, FALSE, 0);
  const Bytes before = pixels(layer_of(im));
  const int undo_before = g_slist_length(im->undo_stack);
  click(d, 20, 20);
  // Written straight into the core after the click has set up the shape, with no drag in between
  // that would compute the matrix anew. A scale of 0 in x makes the determinant 0.
  matrix3_identity(core()->transform);
  matrix3_scale(core()->transform, 0, 1);  // singular
  gtk_button_clicked(GTK_BUTTON(transform_core_commit_button()));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "cannot be inverted"));
  EXPECT_EQ(kesp_image_floating_sel(im), nullptr);
  EXPECT_TRUE(pixels(layer_of(im)) == before);
  EXPECT_EQ(int(g_slist_length(im->undo_stack)), undo_before);
  EXPECT_EQ(path_calls.moved, 0);
}

// A moved centre is a parameter: the pauses of every redraw keep it, and the
// commit turns about it.
TEST_F(RotateWindow, AMovedCentreSurvivesPausesUpToTheCommit) {
  QDisplay* d = open(200, 150);
  KespImage* im = d->image;
  // Both ways of moving the centre have to end at the same whole pixel, (30, 21), so everything
  // after the branch is shared.
  for (bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "typed" : "dragged");
    tools_select(ROTATE);
    // The box is (40, 40)–(80, 60), its middle (60, 50). If a pause worked the centre out again
    // from the box, it would jump back there.
    rect_select(im, 40, 40, 40, 20, REPLACE, FALSE, 0);
    click(d, 60, 50);
    if (typed) {
      // As typed into the two fields (pixels).
      KespSizeEntry* gse = KESP_SIZE_ENTRY(rotate_tool_center_entry());
      auto* fx = static_cast<KespSizeEntryField*>(g_slist_nth_data(gse->fields, 0));
      auto* fy = static_cast<KespSizeEntryField*>(g_slist_nth_data(gse->fields, 1));
      // The fields take fractions, but the centre is a whole pixel, rounded to the nearest: 30.4
      // gives 30 and 20.6 gives 21, where truncating would give 20.
      gtk_adjustment_set_value(GTK_ADJUSTMENT(fx->value_adjustment), 30.4);
      gtk_adjustment_set_value(GTK_ADJUSTMENT(fy->value_adjustment), 20.6);
    } else {
      int sx, sy;
      screen(d, 60, 50, &sx, &sy);
      canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, 0);
      screen(d, 30, 21, &sx, &sy);
      canvas_motion(d, sx, sy, GDK_BUTTON1_MASK);
      canvas_button(d, GDK_BUTTON_RELEASE, 1, sx, sy, GDK_BUTTON1_MASK);
    }
    ASSERT_EQ(core()->cx, 30);
    ASSERT_EQ(core()->cy, 21);
    // First a bare pause and resume, then a full redraw of the displays, which has to keep the
    // centre as well.
    active_tool_control(TOOL_PAUSE, d);
    active_tool_control(TOOL_RESUME, d);
    qdisplays_update_full(im);
    qdisplays_flush_now();
    run_pending();
    EXPECT_EQ(core()->cx, 30);
    EXPECT_EQ(core()->cy, 21);
    // A quarter turn about (30, 21) by the dialog, then committed.
    GtkAdjustment* angle = gtk_spin_button_get_adjustment(GTK_SPIN_BUTTON(spin_of(transform_info, 0)));
    // Setting the adjustment notifies the tool just as typing an angle does, so no drag is
    // involved in this turn.
    gtk_adjustment_set_value(angle, 90);
    // Paused once more between the angle and the commit, so a centre lost at this late point would
    // show in the offsets below.
    active_tool_control(TOOL_PAUSE, d);
    active_tool_control(TOOL_RESUME, d);
    gtk_button_clicked(GTK_BUTTON(transform_core_commit_button()));
    KespLayer* fs = kesp_image_floating_sel(im);
    ASSERT_NE(fs, nullptr);
    // (40, 40)–(80, 60) turned a quarter about (30, 21): x from 30 − (60 − 21).
    EXPECT_EQ(KESP_DRAWABLE(fs)->offset_x, 30 - (60 - 21));
    // A point (x, y) goes to (30 − (y − 21), 21 + (x − 30)). The box therefore covers x from −9 to
    // 11 and y from 31 to 71: offset (−9, 31), with width and height exchanged to 20 × 40. About
    // the box's own middle it would land elsewhere.
    EXPECT_EQ(KESP_DRAWABLE(fs)->offset_y, 21 + (40 - 30));
    EXPECT_EQ(KESP_DRAWABLE(fs)->width, 20);
    EXPECT_EQ(KESP_DRAWABLE(fs)->height, 40);
    // Takes the floating layer away again, so the second pass starts from the same image.
    ASSERT_TRUE(undo_pop(im));
  }
}

TEST_F(RotateWindow, TheRotationInformationDialog) {
  QDisplay* d = open(200, 150);
  click(d, 100, 75);
  turn(d, 200, 0, 90, 0, 0);
  ASSERT_NE(transform_info, nullptr);
  GtkWidget* shell = transform_info->shell;
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shell)), "Rotation Information");
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(shell));
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(shell));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(transform_core_reset_button())), "Reset");
  EXPECT_EQ(shown_angle_text(), "90.00");
  // The centre's two fields: x then y, in pixels here.
  KespSizeEntry* gse = KESP_SIZE_ENTRY(rotate_tool_center_entry());
  EXPECT_EQ(gse->number_of_fields, 2);
  // Fields count from 0, and the reference value is in pixels whatever unit is shown.
  EXPECT_EQ(kesp_size_entry_get_refval(gse, 0), 100);
  EXPECT_EQ(kesp_size_entry_get_refval(gse, 1), 75);
  save_window(shell, "rotation_information.png");
  tool_options_dialog_show();
  save_window(tool_options_shell_widget(), "transform_options.png");
  // Reset puts the angle of the shape's first press back.
  gtk_button_clicked(GTK_BUTTON(transform_core_reset_button()));
  EXPECT_EQ(core()->trans_info[ROTATE_ANGLE], 0);
  EXPECT_EQ(shown_angle_text(), "0.00");
  // Committing makes it insensitive and hides it.
  turn(d, 200, 0, 10, 0, GDK_SHIFT_MASK);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(shell));
}

// The frame is drawn by inverting: a pause and resume leave it as it was,
// and stopping it gives back the canvas exactly. The layer's box is hidden:
// drawn opaque after every redraw, it would be inverted where the frame
// crosses it.
TEST_F(RotateWindow, TheFrameErasesExactly) {
  QDisplay* d = open(160, 120);
  hide_outline(d);
  const Bytes before = read_canvas(d);
  click(d, 80, 60);
  ASSERT_NE(transform_info, nullptr);
  // Moved aside so that the dialog doesn't lie over the canvas while its pixels are read.
  gtk_window_move(GTK_WINDOW(transform_info->shell), 700, 500);
  turn(d, 160, 120, 20, 0, 0);
  run_pending();
  const Bytes framed = read_canvas(d);
  expect_pause_erases(d, before, framed);
  // Choosing another tool stops this one, which has to take its frame off the canvas without any
  // commit.
  tools_select(MOVE);
  run_pending();
  EXPECT_TRUE(read_canvas(d) == before);
}

class TransformOptionsPage : public TransformWindowTest {
 protected:
  static TransformOptions* o() { return transform_options(); }
};

// Checks the buttons and the accessor functions side by side, because a tool reads the accessors:
// a button that looks right while its stored value is stale would go unnoticed otherwise.
TEST_F(TransformOptionsPage, DefaultsAndTheFirstTogglesAreNotTheUsers) {
  TransformOptions* opt = o();
  ASSERT_NE(opt, nullptr);
  EXPECT_STREQ(opt->tool_options.title, "Transform Tool Options");
  EXPECT_TRUE(GTK_TOGGLE_BUTTON(opt->transform_type_w[0])->active);
  EXPECT_TRUE(GTK_TOGGLE_BUTTON(opt->smoothing_w)->active);
  EXPECT_TRUE(GTK_TOGGLE_BUTTON(opt->showpath_w)->active);
  EXPECT_TRUE(GTK_TOGGLE_BUTTON(opt->direction_w[0])->active);
  EXPECT_TRUE(GTK_TOGGLE_BUTTON(opt->show_grid_w)->active);
  EXPECT_FALSE(GTK_TOGGLE_BUTTON(opt->clip_w)->active);
  // The adjustment holds a step, not a size: step 2 stands for 128 / 2², which is the 32 returned
  // by transform_tool_grid_size.
  EXPECT_EQ(GTK_ADJUSTMENT(opt->grid_size_w)->value, 2);
  EXPECT_TRUE(transform_tool_smoothing() && transform_tool_showpath() && transform_tool_show_grid());
  EXPECT_FALSE(transform_tool_clip());
  EXPECT_EQ(transform_tool_direction(), 0);
  EXPECT_EQ(transform_tool_grid_size(), 32);
  // The page's reset made the first notifications; the user's first toggle
  // counts, and the grid's controls follow it.
  GtkWidget* spin = GTK_WIDGET(gtk_object_get_data(GTK_OBJECT(opt->show_grid_w), "set_sensitive"));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(opt->show_grid_w), FALSE);
  EXPECT_FALSE(transform_tool_show_grid());
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(spin));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(opt->showpath_w), FALSE);
  EXPECT_FALSE(transform_tool_showpath());
  // A reset has to go through the toggles' notifications too, or the density control would stay
  // insensitive with the grid switched on.
  tool_options_dialog_reset();
  EXPECT_TRUE(transform_tool_show_grid() && transform_tool_showpath());
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(spin));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(opt->direction_w[1]), TRUE);
  EXPECT_EQ(transform_tool_direction(), TRANSFORM_CORRECTIVE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(opt->clip_w), TRUE);
  EXPECT_TRUE(transform_tool_clip());
  tool_options_dialog_reset();
  EXPECT_EQ(transform_tool_direction(), TRANSFORM_TRADITIONAL);
  EXPECT_FALSE(transform_tool_clip());
}

// Each step halves the spacing, 128 / 2^v, so a higher value means a denser grid.
TEST_F(TransformOptionsPage, GridDensityFrom128To4AndWrapping) {
  GtkAdjustment* adj = GTK_ADJUSTMENT(o()->grid_size_w);
  const int sizes[6] = {128, 64, 32, 16, 8, 4};
  for (int v = 0; v < 6; v++) {
    gtk_adjustment_set_value(adj, v);
    EXPECT_EQ(transform_tool_grid_size(), sizes[v]) << v;
  }
  GtkWidget* spin = GTK_WIDGET(gtk_object_get_data(GTK_OBJECT(o()->show_grid_w), "set_sensitive"));
  // The loop left the value at its upper end, 5. One step further wraps to 0 instead of stopping
  // there.
  gtk_spin_button_spin(GTK_SPIN_BUTTON(spin), GTK_SPIN_STEP_FORWARD, 1);
  EXPECT_EQ(adj->value, 0);
  EXPECT_EQ(transform_tool_grid_size(), 128);
  // A shown frame takes the new density at once.
  QDisplay* d = open(300, 200);
  click(d, 150, 100);
  // Whole-number division: 300 / 128 is 2, less 1 gives one line. At step 3, 300 / 16 is 18 and
  // gives 17, without another click on the image.
  EXPECT_EQ(core()->ngx, 300 / 128 - 1);
  gtk_adjustment_set_value(adj, 3);
  EXPECT_EQ(core()->ngx, 300 / 16 - 1);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o()->show_grid_w), FALSE);
  // Switching the grid off drops the coordinates altogether, so a null pointer means that there
  // are no lines to draw.
  EXPECT_EQ(core()->grid_coords, nullptr);
  tool_options_dialog_reset();
}

// The shape is open when the type changes, so the old tool has to be ended and its dialog
// destroyed, not just hidden: transform_info must be null for the next tool to make its own.
TEST_F(TransformOptionsPage, ATypeSwitchReplacesToolAndDialog) {
  QDisplay* d = open(200, 150);
  click(d, 100, 75);
  ASSERT_NE(transform_info, nullptr);
  const int id = active_tool->id;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o()->transform_type_w[2]), TRUE);
  EXPECT_EQ(active_tool->type, SHEAR);
  // One higher means that exactly one tool was made by the switch.
  EXPECT_EQ(active_tool->id, id + 1);
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_EQ(transform_info, nullptr);
  // The Transform row now makes the type last chosen.
  tools_select(ROTATE);
  EXPECT_EQ(active_tool->type, SHEAR);
  // Also leaves the rotate type as the one last chosen.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o()->transform_type_w[0]), TRUE);
  EXPECT_EQ(active_tool->type, ROTATE);
}

}  // namespace
