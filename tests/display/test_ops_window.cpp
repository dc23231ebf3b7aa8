// Display operations on real windows: views and closing with the question,
// the monitor resolution, and the Window Info dialog's texts.
#include <map>

#include "display/info_window.h"
#include "display/qdisplay_ops.h"
#include "pdb/pdb_ports.h"
#include "tests/display/window_support.h"
#include "widgets/info_dialog.h"

using namespace display_test;

namespace {

// Fixture for tests that close and inspect real windows. It records each change of the File/Close
// entry in order, so a test can see the entry blocked while the question is open and released
// afterwards.
class OpsWindowTest : public ImageWindowTest {
 protected:
  void SetUp() override {
    ImageWindowTest::SetUp();
    close_sensitive.clear();
    PdbPorts port = pdb_ports();
    port.menus.set_sensitive_translated = [](const char* prefix, const char* path, gboolean on) {
      if (std::string(prefix) + path == "<Image>/File/Close") close_sensitive.push_back(on);
    };
    pdb_ports_install(port);
  }
  // Handles what is pending without blocking. An emptied queue can fill again when the server
  // answers, hence the five rounds, but timeouts that are not yet due are not waited for.
  static void spin() {
    for (int i = 0; i < 5; i++)
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
  }
  // Compares image pointers without following im, so it may still be called after the last display
  // has closed and the image may be gone.
  static int views(KespImage* im) {
    int n = 0;
    for (GSList* l = qdisplay_list(); l; l = l->next) n += static_cast<QDisplay*>(l->data)->image == im;
    return n;
  }
  // The dialog's button with that label.
  static GtkWidget* button(GtkWidget* dialog, const char* label) {
    // Searches the widget tree depth first. The last match wins, and the result is null if no
    // button has the label. Buttons without a label return null and are skipped before a string is
    // made of it.
    GtkWidget* found = nullptr;
    // A std::function because the lambda has to call itself by name.
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
      if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
          std::string(gtk_button_get_label(GTK_BUTTON(w))) == label)
        found = w;
      if (GTK_IS_CONTAINER(w)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* l = children; l; l = l->next) walk(GTK_WIDGET(l->data));
        // Only the list belongs to the caller. The widgets in it stay with their container.
        g_list_free(children);
      }
    };
    walk(dialog);
    return found;
  }
  // Static because the port's lambda has no fixture object to reach. It therefore outlasts a test
  // and is cleared in SetUp.
  static inline std::vector<bool> close_sensitive;
};

TEST_F(OpsWindowTest, TheFirstCloseOfTwoViewsIsSilentAndTheLastAsks) {
  KespImage* im = patterned_image(80, 60);
  kesp_image_set_filename(im, "/tmp/some/picture.tvd");
  // Unsaved changes are what make closing the last view ask.
  kesp_image_dirty(im);
  QDisplay* a = qdisplay_new(im, 0x101);
  settle_display(a);
  QDisplay* b = qdisplay_new_view(a);
  settle_display(b);
  ASSERT_EQ(views(im), 2);
  // FALSE asks for an ordinary close, which may raise the question. With a second view open
  // nothing would be lost, so the window simply goes.
  qdisplay_close_window(a, FALSE);
  spin();
  EXPECT_EQ(views(im), 1);
  EXPECT_EQ(qdisplay_close_confirm_dialog(), nullptr);

  qdisplay_close_window(b, FALSE);
  GtkWidget* dialog = qdisplay_close_confirm_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "picture.tvd");
  // File/Close is switched off once while the question is open. Cancelling must switch it on
  // again, as the longer list below requires.
  EXPECT_EQ(close_sensitive, std::vector<bool>{false});
  // A second request raises the same question.
  qdisplay_close_window(b, FALSE);
  EXPECT_EQ(qdisplay_close_confirm_dialog(), dialog);
  gtk_button_clicked(GTK_BUTTON(button(dialog, "Cancel")));
  spin();
  EXPECT_EQ(qdisplay_close_confirm_dialog(), nullptr);
  EXPECT_EQ(views(im), 1);
  EXPECT_EQ(close_sensitive, (std::vector<bool>{false, true}));

  qdisplay_close_window(b, FALSE);
  // The dialog is fetched anew, because the one that was cancelled is gone.
  gtk_button_clicked(GTK_BUTTON(button(qdisplay_close_confirm_dialog(), "Close")));
  spin();
  EXPECT_EQ(views(im), 0);
  EXPECT_EQ(qdisplay_close_confirm_dialog(), nullptr);
}

TEST_F(OpsWindowTest, CloseAfterTheDisplayWentElsewhereDoesNothingToIt) {
  KespImage* im = patterned_image(40, 30);
  kesp_image_dirty(im);
  QDisplay* d = open_window(im);
  qdisplay_close_window(d, FALSE);
  GtkWidget* dialog = qdisplay_close_confirm_dialog();
  ASSERT_NE(dialog, nullptr);
  // TRUE closes at once in spite of the unsaved changes, while the question about this display is
  // still open.
  qdisplay_close_window(d, TRUE);  // a procedure closes it meanwhile
  spin();
  // The dialog has to outlive its display, and its answer must cope with the display being gone.
  // It then only removes the dialog.
  gtk_button_clicked(GTK_BUTTON(button(dialog, "Close")));
  spin();
  EXPECT_EQ(qdisplay_close_confirm_dialog(), nullptr);
  EXPECT_EQ(qdisplay_list(), nullptr);
}

TEST_F(OpsWindowTest, ANewViewKeepsTheZoomAndOffsetsAndTheScreenIs100Dpi) {
  KespImage* im = patterned_image(600, 500);
  QDisplay* a = qdisplay_new(im, 0x101);
  settle_display(a);
  // Zoom and offsets are written straight into the first view, with values a new display would
  // hardly have by itself, so finding them in the second shows they were copied.
  a->scale = 0x401;
  a->offset_x = 37;
  a->offset_y = 12;
  QDisplay* b = qdisplay_new_view(a);
  EXPECT_EQ(b->scale, 0x401);
  EXPECT_EQ(b->offset_x, 37);
  EXPECT_EQ(b->offset_y, 12);
  double x = 0, y = 0;
  // The value comes from the screen's size in pixels and millimetres: 1024 × 25.4 / 260 is about
  // 100.04, which is within the tolerance.
  qdisplay_screen_resolution(&x, &y);
  // The server rounds its millimetres: 1024 pixels report 260 mm.
  EXPECT_NEAR(x, 100.0, 0.1);
  EXPECT_NEAR(y, 100.0, 0.1);
  // Dot-for-dot to the value it has does nothing; another one switches.
  int before = a->dot_for_dot;
  qdisplay_set_dot_for_dot(a, before);
  EXPECT_EQ(a->dot_for_dot, before);
  qdisplay_set_dot_for_dot(a, !before);
  EXPECT_EQ(a->dot_for_dot, !before);
}

// The rows' titles and texts, top to bottom.
std::vector<std::pair<std::string, std::string>> rows(InfoDialog* dialog) {
  // Keyed by table row, because the container does not promise its children in that order. Walking
  // the map then gives the rows from top to bottom, with column 0 as the title and any other
  // column as the text.
  std::map<int, std::pair<std::string, std::string>> by_row;
  GList* children = gtk_container_get_children(GTK_CONTAINER(dialog->info_table));
  for (GList* l = children; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    guint left = 0, top = 0;
    gtk_container_child_get(GTK_CONTAINER(dialog->info_table), w, "left-attach", &left, "top-attach", &top, nullptr);
    if (!GTK_IS_LABEL(w)) continue;
    (left == 0 ? by_row[top].first : by_row[top].second) = gtk_label_get_text(GTK_LABEL(w));
  }
  g_list_free(children);
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& [row, r] : by_row) out.push_back(r);
  return out;
}

// At 254 dpi the 254 pixels are exactly one inch, 25.40 mm. The visual class and depth are those
// of the X server the test runs on.
TEST_F(OpsWindowTest, WindowInfoShowsTheTextsOfTheImageAndTheZoom) {
  KespImage* im = patterned_image(254, 254);
  kesp_image_set_filename(im, "/tmp/info/square.tvd");
  kesp_image_set_resolution(im, 254, 254);
  kesp_image_set_unit(im, 2);  // millimetres
  QDisplay* d = qdisplay_new(im, 0x104);
  settle_display(d);
  // The high byte of scale is the screen side of the ratio and the low byte the image side, so
  // 0x104 reads 1:4. It is set again in case opening the window changed it.
  d->scale = 0x104;
  InfoDialog* info = info_window_create(d);
  // The display must know its dialog, or the flush below would have nothing to refresh.
  d->window_info_dialog = info;
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(info->shell))), "square.tvd: Window Info");
  auto want = std::vector<std::pair<std::string, std::string>>{
      {"Dimensions (w x h):", "254 x 254 pixels (25.40 x 25.40 mm)"},
      {"Resolution:", "254 x 254 dpi"},
      {"Unit:", "millimeters"},
      {"Scale Ratio:", "1:4"},
      {"Display Type:", "RGB Color"},
      {"Visual Class:", "True Color"},
      {"Visual Depth:", "24"},
      {"Shades of Color:", "Using GdkRgb - we'll get back to you"},
  };
  EXPECT_EQ(rows(info), want);
  // Close hides it; a flush refreshes it, shown or not.
  info_dialog_popup(info);
  ASSERT_NE(button(info->shell, "Close"), nullptr);
  gtk_button_clicked(GTK_BUTTON(button(info->shell, "Close")));
  EXPECT_FALSE(gtk_widget_get_visible(info->shell));
  // 0x10 is 16, so the ratio becomes 16:1. The size becomes 254 / 100 inches × 72 = 182.88 points,
  // shown as 182.9. The dialog is hidden by now, and the new texts must still arrive.
  d->scale = 0x1001;
  kesp_image_set_unit(im, 3);  // points
  kesp_image_set_resolution(im, 100, 100);
  qdisplay_expose_full(d);
  qdisplay_flush(d);
  EXPECT_EQ(rows(info)[3].second, "16:1");
  EXPECT_EQ(rows(info)[0].second, "254 x 254 pixels (182.9 x 182.9 pt)");
  gtk_widget_destroy(d->shell);
}

TEST_F(OpsWindowTest, WindowInfoNamesTheShadesRowByTheImageType) {
  KespImage* gray = patterned_image(600, 400, GRAY);
  kesp_image_set_resolution(gray, 100, 100);
  kesp_image_set_unit(gray, 3);
  QDisplay* d = open_window(gray);
  InfoDialog* info = info_window_create(d);
  d->window_info_dialog = info;
  auto r = rows(info);
  // The row count is asserted first because the lookups below index up to row 7.
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[7].first, "Shades of Gray:");
  EXPECT_EQ(r[4].second, "Grayscale");
  // 600 and 400 pixels at 100 dpi are 6 and 4 inches, and at 72 points to the inch that is 432 and
  // 288.
  EXPECT_EQ(r[0].second, "600 x 400 pixels (432.0 x 288.0 pt)");
  gtk_widget_destroy(d->shell);
}

}  // namespace
