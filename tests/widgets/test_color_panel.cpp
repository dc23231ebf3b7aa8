// The colour panel with the built-in selector's notebook, on the X server.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tests/widgets/x_probe.h"
#include "widgets/color_notebook.h"
#include "widgets/color_panel.h"
#include "widgets/color_select.h"

using namespace x_probe;

namespace {

// Fixture whose tests open one panel in a window of its own, click its drawing area and read the
// colour back from the screen and from the panel's fields. The built-in selector is registered
// before each test and the selector list emptied after it, so no reference count carries over to
// the next test.
class ColorPanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(init_toolkit()) << "needs an X server";
  }
  void SetUp() override { color_select_register_builtin(); }
  void TearDown() override {
    // Both pointers start as null, so a test that fails before open still tears down. The panel
    // goes before the window that holds its frame.
    if (panel_) color_panel_free(panel_);
    if (window_) gtk_widget_destroy(window_);
    while (color_selectors) kesp_color_selector_unregister(color_selectors, nullptr, nullptr);
    pump();
  }
  void open(const guchar* color) {
    // In an area of 40 by 24 the pixel that swatch reads, 20, 12, is the middle.
    panel_ = color_panel_new(color, 40, 24);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window_), panel_->widget);
    gtk_widget_show(panel_->widget);
    gtk_window_move(GTK_WINDOW(window_), 700, 600);  // clear of the notebook's window
    show_and_wait(window_);
  }
  GtkWidget* area() { return panel_->private_part->drawing_area; }
  Rgb swatch() { return pixel(area()->window, 20, 12); }
  ColorNotebook* notebook() { return panel_->private_part->color_notebook; }
  // Valid only once a click has created the notebook and while its current page belongs to the
  // built-in selector, because the cast is unchecked.
  ColorSelect* selector() {
    return static_cast<ColorSelectPage*>(notebook()->cur_page->selector_data)->csp;
  }

  ColorPanel* panel_ = nullptr;
  GtkWidget* window_ = nullptr;
};

TEST_F(ColorPanelTest, ANullColourShowsBlackAndOtherButtonsDoNothing) {
  open(nullptr);
  EXPECT_EQ(swatch(), (Rgb{0, 0, 0}));
  press(area(), 5, 5, 2);
  press(area(), 5, 5, 3);
  EXPECT_EQ(notebook(), nullptr);
}

TEST_F(ColorPanelTest, OkTakesTheColourAndCancelKeepsIt) {
  const guchar teal[3] = {0, 128, 128};
  open(teal);
  EXPECT_EQ(swatch(), (Rgb{0, 128, 128}));

  press(area(), 5, 5);
  ASSERT_TRUE(notebook());
  EXPECT_TRUE(panel_->private_part->color_notebook_active);
  show_and_wait(notebook()->shell);
  // Without updates the selector's changes stay in the notebook until OK, which the slider move
  // and Cancel below rely on.
  EXPECT_FALSE(notebook()->wants_updates);
  EXPECT_EQ((std::vector<int>(notebook()->values, notebook()->values + 3)),
            (std::vector<int>{0, 128, 128}));

  gtk_adjustment_set_value(selector()->slider_data[COLOR_SELECT_RED], 200);
  gtk_button_clicked(GTK_BUTTON(action_buttons(notebook()->shell)[1]));  // Cancel
  EXPECT_EQ((std::vector<int>{panel_->color[0], panel_->color[1], panel_->color[2]}),
            (std::vector<int>{0, 128, 128}));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(notebook()->shell));
  EXPECT_FALSE(panel_->private_part->color_notebook_active);

  // The next click shows the notebook again on the panel's colour, dropping
  // what was chosen but not confirmed.
  ColorNotebook* same = notebook();
  press(area(), 5, 5);
  EXPECT_EQ(notebook(), same);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(notebook()->shell));
  // Red is back at teal's 0, so the 200 set before Cancel is gone.
  EXPECT_EQ(selector()->values[COLOR_SELECT_RED], 0);
  EXPECT_EQ((std::vector<int>(notebook()->orig_values, notebook()->orig_values + 3)),
            (std::vector<int>{0, 128, 128}));

  gtk_adjustment_set_value(selector()->slider_data[COLOR_SELECT_RED], 200);
  gtk_button_clicked(GTK_BUTTON(action_buttons(notebook()->shell)[0]));  // OK
  EXPECT_EQ((std::vector<int>{panel_->color[0], panel_->color[1], panel_->color[2]}),
            (std::vector<int>{200, 128, 128}));
  EXPECT_EQ(swatch(), (Rgb{200, 128, 128})) << "repainted at once";
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(notebook()->shell));

  // A click while it is still open resets it to the panel's colour too.
  press(area(), 5, 5);
  gtk_adjustment_set_value(selector()->slider_data[COLOR_SELECT_BLUE], 3);
  press(area(), 5, 5);
  EXPECT_EQ(selector()->values[COLOR_SELECT_BLUE], 128);
}

TEST_F(ColorPanelTest, FreeingAPanelWithItsNotebookOpen) {
  open(nullptr);
  press(area(), 5, 5);
  ASSERT_TRUE(notebook());
  // Taken before the free, since notebook() reads through panel_ and can't be used afterwards.
  ColorSelectorInfo* builtin = color_selectors;
  EXPECT_EQ(builtin->refs, 1);
  color_panel_free(panel_);
  // Keeps TearDown from freeing the panel a second time.
  panel_ = nullptr;
  EXPECT_EQ(builtin->refs, 0) << "the notebook was freed";
  // The frame is the dialog's and outlives the panel: its exposures are
  // harmless.
  gtk_widget_queue_draw(window_);
  pump();
}

}  // namespace
