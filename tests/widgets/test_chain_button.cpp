// The chain button on the X server: its table shapes, its state and
// pictures, the bracket lines, and two values linked through it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tests/support/kesp_test.h"
#include "tests/widgets/x_probe.h"
#include "widgets/chain_button.h"

using namespace x_probe;

namespace {

// Puts a chain button into a real top-level window and checks it from outside: through its
// getters, its table properties, the pixmap it shows and pixels read back from the screen. open()
// builds and shows the window, keeps it in window_ and returns the button inside. TearDown
// destroys whatever window_ still points at, so a test that destroys its window early has to clear
// or replace that pointer. Two tests need no pixels: one links two adjustments through the
// button's state, the other passes objects of the wrong type.
class ChainButtonTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(init_toolkit()) << "needs an X server";
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    pump();
  }
  // The window owns the button once it is added, so destroying window_ ends both. With link_first
  // the state is set while the button has no parent yet, and so before it can be realized.
  KespChainButton* open(int position, int w, int h, bool link_first = false) {
    GtkWidget* chain = kesp_chain_button_new(position);
    if (link_first) kesp_chain_button_set_active(KESP_CHAIN_BUTTON(chain), TRUE);
    gtk_widget_set_size_request(chain, w, h);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window_), chain);
    gtk_widget_show(chain);
    show_and_wait(window_);
    return KESP_CHAIN_BUTTON(chain);
  }
  // gtk_pixmap_get hands out a borrowed pointer. It is good for comparing with chain->chain and
  // chain->broken, and must not be unreferenced.
  static GdkPixmap* shown(KespChainButton* chain) {
    GdkPixmap* pixmap = nullptr;
    gtk_pixmap_get(GTK_PIXMAP(chain->pixmap), &pixmap, nullptr);
    return pixmap;
  }
  // Whether anything but the background is drawn at or next to (x, y).
  static bool ink_near(GtkWidget* area, int x, int y, const Rgb& background) {
    const int w = area->allocation.width, h = area->allocation.height;
    // The 3 by 3 square is cut off at the widget's edges, since reading outside the window would
    // fail. At (0, 0) it shrinks to the 2 by 2 pixels from 0 to 1. Both ends are inclusive, hence
    // the + 1 in the sizes below.
    const int x0 = MAX(x - 1, 0), y0 = MAX(y - 1, 0), x1 = MIN(x + 1, w - 1), y1 = MIN(y + 1, h - 1);
    auto px = read_rgb(area->window, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    for (size_t i = 0; i < px.size(); i += 3)
      if (Rgb{px[i], px[i + 1], px[i + 2]} != background) return true;
    return false;
  }
  static Rgb screen_pixel(GtkWidget* area, int x, int y) {
    return pixel(area->window, x, y);  // a drawing area has its own window
  }

  GtkWidget* window_ = nullptr;
};

TEST_F(ChainButtonTest, PositionsGiveTheTableShapeAndThePictures) {
  struct Case {
    int position;
    guint rows, columns;
    int picture_w, picture_h;
  } cases[] = {{KESP_CHAIN_TOP, 1, 3, 24, 9},
               {KESP_CHAIN_LEFT, 3, 1, 9, 24},
               {KESP_CHAIN_BOTTOM, 1, 3, 24, 9},
               {KESP_CHAIN_RIGHT, 3, 1, 9, 24}};
  for (const Case& c : cases) {
    KespChainButton* chain = open(c.position, 60, 60);
    guint rows, columns;
    g_object_get(chain, "n-rows", &rows, "n-columns", &columns, nullptr);
    EXPECT_EQ(rows, c.rows) << c.position;
    EXPECT_EQ(columns, c.columns) << c.position;
    guint top, left;
    gtk_container_child_get(GTK_CONTAINER(chain), chain->button, "top-attach", &top,
                            "left-attach", &left, nullptr);
    // Only the long axis says anything: with three rows the middle cell is row 1, with three
    // columns it is column 1.
    EXPECT_EQ(c.rows == 3 ? top : left, 1u) << "the button in the middle cell";
    EXPECT_EQ(gtk_button_get_relief(GTK_BUTTON(chain->button)), GTK_RELIEF_NONE);
    ASSERT_TRUE(chain->pixmap) << "made at realization";
    for (GdkPixmap* p : {chain->chain, chain->broken}) {
      int w, h;
      gdk_drawable_get_size(p, &w, &h);
      EXPECT_EQ(w, c.picture_w) << c.position;
      EXPECT_EQ(h, c.picture_h) << c.position;
    }
    EXPECT_EQ(shown(chain), chain->broken) << "a new chain is broken";
    // The next round's open() overwrites window_, so this window has to go now. Clearing the
    // pointer keeps TearDown from destroying the last one twice.
    gtk_widget_destroy(window_);
    window_ = nullptr;
  }
}

TEST_F(ChainButtonTest, StateAndPictures) {
  KespChainButton* chain = open(KESP_CHAIN_BOTTOM, 60, 30);
  EXPECT_FALSE(kesp_chain_button_get_active(chain));
  // Any non-zero value counts as linked, but the getter must give exactly 1, so the check below
  // compares numbers and not truth.
  kesp_chain_button_set_active(chain, 7);
  EXPECT_EQ(kesp_chain_button_get_active(chain), 1);
  EXPECT_EQ(shown(chain), chain->chain);

  // The pictures themselves: the bar across the middle, or the gap where it
  // was (the parent's background there).
  GtkWidget* picture = chain->pixmap;
  const Rgb background = pixel(window_->window, 0, 0);
  // A GtkPixmap draws into its parent's window, so its allocation offset has to be added. The
  // picture is centred in that allocation: 40 pixels of width would leave (40 - 24) / 2 = 8 on the
  // left. The 24 by 9 size holds for the top and bottom positions only.
  auto picture_at = [&](int x, int y) {
    const int px = picture->allocation.x + (picture->allocation.width - 24) / 2;
    const int py = picture->allocation.y + (picture->allocation.height - 9) / 2;
    return pixel(picture->window, px + x, py + y);
  };
  EXPECT_EQ(picture_at(11, 4), (Rgb{0x70, 0x70, 0x70})) << "linked: the bar";
  EXPECT_EQ(picture_at(1, 1), (Rgb{0x10, 0x10, 0x10})) << "a link's corner";
  EXPECT_EQ(picture_at(0, 0), background) << "transparent";

  gtk_button_clicked(GTK_BUTTON(chain->button));
  EXPECT_FALSE(kesp_chain_button_get_active(chain));
  EXPECT_EQ(shown(chain), chain->broken);
  // The state and the pixmap pointer change within the click itself, but the screen shows the new
  // picture only after the redraw events have run.
  pump();
  EXPECT_EQ(picture_at(11, 4), background) << "broken: the gap";
  // The broken picture keeps the ends of the bar, which tells a real gap at column 11 from a
  // picture that was not drawn at all.
  EXPECT_EQ(picture_at(8, 4), (Rgb{0x70, 0x70, 0x70}));
  gtk_button_clicked(GTK_BUTTON(chain->button));
  EXPECT_TRUE(kesp_chain_button_get_active(chain));
  EXPECT_EQ(shown(chain), chain->chain);
  kesp_chain_button_set_active(chain, TRUE);  // the same state: nothing
  EXPECT_EQ(shown(chain), chain->chain);
}

TEST_F(ChainButtonTest, StateSetBeforeRealizationShowsOnceRealized) {
  // The pictures are made at realization, so the button has to remember the state until then and
  // choose the picture from it.
  KespChainButton* chain = open(KESP_CHAIN_RIGHT, 30, 80, /*link_first=*/true);
  EXPECT_TRUE(kesp_chain_button_get_active(chain));
  EXPECT_EQ(shown(chain), chain->chain);
  screenshot("chain_button_right_linked");
}

TEST_F(ChainButtonTest, LinesFormABracketTowardsTheFields) {
  // Left of two stacked fields: above the button a stub right and a line
  // down to the button; below it the mirror image upwards.
  KespChainButton* left = open(KESP_CHAIN_LEFT, 20, 120);
  GtkWidget* l1 = left->line1;
  GtkWidget* l2 = left->line2;
  // The corner serves as background because the lines start at the centre and run to the middle of
  // an edge.
  const Rgb bg = screen_pixel(l1, 0, 0);
  int w = l1->allocation.width, h = l1->allocation.height;
  // From 21 pixels up the centre is at row 10 or lower, so the probe around row 3, which reaches
  // row 4, stays clear of the stub.
  ASSERT_GT(h, 20);
  int cx = w / 2, cy = h / 2;
  // The probe covers columns cx + 2 to cx + 4, so a thin vertical line at cx cannot pass for the
  // stub.
  EXPECT_TRUE(ink_near(l1, cx + 3, cy, bg)) << "the stub to the right";
  EXPECT_TRUE(ink_near(l1, cx, h - 2, bg)) << "down to the bottom edge";
  EXPECT_FALSE(ink_near(l1, cx, 3, bg)) << "nothing above the centre";
  EXPECT_FALSE(ink_near(l1, cx - 5, cy, bg)) << "no stub to the left";
  w = l2->allocation.width, h = l2->allocation.height, cx = w / 2, cy = h / 2;
  EXPECT_TRUE(ink_near(l2, cx + 3, cy, bg));
  EXPECT_TRUE(ink_near(l2, cx, 1, bg)) << "up to the top edge";
  EXPECT_FALSE(ink_near(l2, cx, h - 3, bg));
  // The next open() replaces window_, leaving TearDown only the second window. l1 and l2 die here
  // and are fetched again from the new button.
  gtk_widget_destroy(window_);

  // Below two fields side by side: stubs up, lines out to the button.
  KespChainButton* bottom = open(KESP_CHAIN_BOTTOM, 120, 20);
  l1 = bottom->line1, l2 = bottom->line2;
  w = l1->allocation.width, h = l1->allocation.height, cx = w / 2, cy = h / 2;
  EXPECT_TRUE(ink_near(l1, cx, cy - 3, bg)) << "the stub upwards";
  EXPECT_TRUE(ink_near(l1, w - 2, cy, bg)) << "right to the button";
  EXPECT_FALSE(ink_near(l1, 3, cy, bg));
  EXPECT_FALSE(ink_near(l1, cx, cy + 5, bg));
  w = l2->allocation.width, h = l2->allocation.height, cx = w / 2, cy = h / 2;
  EXPECT_TRUE(ink_near(l2, cx, cy - 3, bg));
  EXPECT_TRUE(ink_near(l2, 1, cy, bg)) << "left to the button";
  EXPECT_FALSE(ink_near(l2, w - 3, cy, bg));
}

struct Linked {
  GtkAdjustment* width;
  GtkAdjustment* height;
  KespChainButton* chain;
};
// Copies the changed value to the other adjustment, one to one, while the chain is linked. Both
// adjustments have this handler, so the other one's is blocked during the write; otherwise its
// value-changed would come back here. Blocking matches function and data together, so data has to
// be the pointer given when connecting.
void keep_ratio(GtkAdjustment* changed, gpointer data) {
  auto* l = static_cast<Linked*>(data);
  if (!kesp_chain_button_get_active(l->chain)) return;
  GtkAdjustment* other = changed == l->width ? l->height : l->width;
  g_signal_handlers_block_by_func(other, (gpointer)keep_ratio, data);
  gtk_adjustment_set_value(other, gtk_adjustment_get_value(changed));
  g_signal_handlers_unblock_by_func(other, (gpointer)keep_ratio, data);
}

TEST_F(ChainButtonTest, LinksTwoValues) {
  KespChainButton* chain = open(KESP_CHAIN_RIGHT, 30, 80);
  Linked l = {GTK_ADJUSTMENT(gtk_adjustment_new(100, 1, 1000, 1, 10, 0)),
              GTK_ADJUSTMENT(gtk_adjustment_new(100, 1, 1000, 1, 10, 0)), chain};
  // A new adjustment has a floating reference and no widget adopts these two, so the test takes
  // ownership and releases them at the end.
  g_object_ref_sink(l.width);
  g_object_ref_sink(l.height);
  g_signal_connect(l.width, "value-changed", G_CALLBACK(keep_ratio), &l);
  g_signal_connect(l.height, "value-changed", G_CALLBACK(keep_ratio), &l);

  gtk_adjustment_set_value(l.width, 200);
  EXPECT_EQ(gtk_adjustment_get_value(l.height), 100) << "broken: independent";
  gtk_button_clicked(GTK_BUTTON(chain->button));
  gtk_adjustment_set_value(l.width, 300);
  EXPECT_EQ(gtk_adjustment_get_value(l.height), 300) << "linked";
  // The link works in both directions: a change of the height reaches the width as well.
  gtk_adjustment_set_value(l.height, 50);
  EXPECT_EQ(gtk_adjustment_get_value(l.width), 50);
  gtk_button_clicked(GTK_BUTTON(chain->button));
  gtk_adjustment_set_value(l.width, 70);
  EXPECT_EQ(gtk_adjustment_get_value(l.height), 50);
  g_object_unref(l.width);
  g_object_unref(l.height);
}

TEST_F(ChainButtonTest, OtherObjectsAreRefused) {
  LogCapture log;
  GtkWidget* label = gtk_label_new("not a chain");
  g_object_ref_sink(label);
  // A plain cast gets the label past the checking macro, so it is the function's own type check
  // that answers. This call and the two getters below log one critical message each, and a refused
  // getter returns FALSE.
  kesp_chain_button_set_active(reinterpret_cast<KespChainButton*>(label), TRUE);
  EXPECT_FALSE(kesp_chain_button_get_active(reinterpret_cast<KespChainButton*>(label)));
  EXPECT_FALSE(kesp_chain_button_get_active(nullptr));
  EXPECT_EQ(log.count(G_LOG_LEVEL_CRITICAL), 3);
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_CRITICAL, "(kesp_chain_button_get_active): assertion `"));
  g_object_unref(label);
}

}  // namespace
