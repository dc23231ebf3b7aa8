// The about window: the logo file's header, the dissolve covering every
// pixel once, and the real window's animation driven tick by tick.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "base/kesp_dirs.h"
#include "dialogs/about_dialog.h"
#include "dialogs/about_logo.h"
#include "bench/support/gui_events.h"
#include "tests/support/kesp_test.h"
#include "tests/support/own_x_server.h"
#include "tests/support/screen_pixels.h"
#include "tests/support/screenshot.h"
#include "tests/support/special_files.h"
#include "tests/support/widget_tree.h"

namespace {

// The width of the shipped logo (data/kesp_logo.ppm); its first and last
// columns are not black.
constexpr int kLogoWidth = 201;

TEST(AboutLogoTest, HeaderNeedsTwoSaneValues) {
  struct Case {
    const char* header;
    bool ok;
    int width, height;
  } cases[] = {
      {"P6\n# c\n76 59\n255\n", true, 76, 59},
      {"P6 trailing\n#\n1 1\n255 too\n", true, 1, 1},
      {"P6\n#\n4096 4096\n255\n", true, 4096, 4096},
      {"P6\n#\n4097 10\n255\n", false, 0, 0},
      {"P6\n#\n0 10\n255\n", false, 0, 0},
      {"P6\n#\n-5 10\n255\n", false, 0, 0},
      {"P6\n#\n76\n255\n", false, 0, 0},  // one value only
      {"P6\n#\n76 59 3\n255\n", false, 0, 0},
      {"P6\n#\n99999999999 2\n255\n", false, 0, 0},
      {"P5\n#\n76 59\n255\n", false, 0, 0},
      {"P6\n#\n76 59\n65535\n", false, 0, 0},
      {"P6\n#\n76 59\n", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    FILE* fp = fmemopen(const_cast<char*>(c.header), strlen(c.header) + !*c.header, "r");
    ASSERT_NE(fp, nullptr);
    int w = -1, h = -1;
    EXPECT_EQ(bool(about_logo_read_header(fp, &w, &h)), c.ok) << c.header;
    if (c.ok) {
      EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.width, c.height)) << c.header;
    }
    fclose(fp);
  }
}

TEST(AboutLogoTest, ShortRowIsRefused) {
  std::string data = std::string(3 * 3 * 2, 'x');
  FILE* fp = fmemopen(data.data(), data.size() - 1, "r");
  EXPECT_EQ(about_logo_read_pixels(fp, 3, 2), nullptr);
  rewind(fp);
  EXPECT_EQ(about_logo_read_pixels(fp, 3, 1) != nullptr, true);
  fclose(fp);
}

TEST(AboutLogoTest, SixteenStepsCoverEveryPixelOnce) {
  std::mt19937 random(7);
  for (auto [w, h] : {std::pair{1, 1}, {3, 5}, {76, 59}, {201, 91}, {2, 2}}) {
    std::vector<guchar> map(size_t((w + 1) / 2) * size_t((h + 1) / 2));
    for (auto& m : map) m = guchar(random() % 16);
    std::vector<int> hits(size_t(w) * size_t(h), 0);
    for (int step = 0; step < 16; step++)
      for (const AboutCell& c : about_dissolve_cells(map.data(), w, h, step))
        for (int y = c.y; y < c.y + c.height; y++)
          for (int x = c.x; x < c.x + c.width; x++) {
            ASSERT_TRUE(x < w && y < h) << w << "x" << h;
            hits[size_t(y) * size_t(w) + size_t(x)]++;
          }
    for (int n : hits) ASSERT_EQ(n, 1) << w << "x" << h;
  }
}

class AboutDialogTest : public KespTest {
 protected:
  // The logo is read back from the screen: a server no other test uses.
  static void SetUpTestSuite() { ASSERT_TRUE(test_support::own_x_server()); }
  void SetUp() override {
    KespTest::SetUp();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    g_setenv("KESP_DATADIR", (kesp_test_source_dir() + "/data").c_str(), TRUE);
    kesp_dirs_forget();
  }
  void TearDown() override {
    if (GtkWidget* w = about_dialog_state().window) gtk_widget_destroy(w);
    gui_events::pump();
    EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 0);
    EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
    KespTest::TearDown();
  }
  void show() {
    about_dialog_create(nullptr);
    ASSERT_NE(about_dialog_state().window, nullptr);
    gui_events::settle(150, 5);  // mapped and exposed: the dissolve has begun
  }
  // Runs ticks until the dissolve is over.
  void finish_dissolve() {
    for (int i = 0; i < 16 && about_dialog_state().dissolving; i++) about_dialog_timer(nullptr);
    ASSERT_FALSE(about_dialog_state().dissolving);
  }
};

// First of the suite: the logo, once made, is kept for the process. A FIFO,
// a link to an endless device or a directory in the logo's place is no logo
// either, and is refused without waiting.
TEST_F(AboutDialogTest, MissingLogoShowsNothing) {
  g_setenv("KESP_DATADIR", dir_.path().c_str(), TRUE);
  kesp_dirs_forget();
  about_dialog_create(nullptr);
  EXPECT_EQ(about_dialog_state().window, nullptr);
  const std::string logo = dir_.file("kesp_logo.ppm");
  for (const SpecialFile& s : special_files()) {
    SCOPED_TRACE(s.what);
    ASSERT_TRUE(s.make(logo));
    {
      const FifoDeadline guard(logo);
      about_dialog_create(nullptr);
      EXPECT_FALSE(guard.fired()) << "the logo's reader waited on the FIFO";
    }
    EXPECT_EQ(about_dialog_state().window, nullptr);
    ASSERT_EQ(remove(logo.c_str()), 0);
  }
}

TEST_F(AboutDialogTest, DissolveEndsAfterSixteenTicksAndScrollingBegins) {
  show();
  AboutDialogState s = about_dialog_state();
  ASSERT_TRUE(s.dissolving);
  EXPECT_TRUE(s.timer_running) << "the expose started the animation";
  const int remaining = 16 - s.dissolve_step;
  for (int i = 1; i < remaining; i++) EXPECT_TRUE(about_dialog_timer(nullptr));
  EXPECT_FALSE(about_dialog_timer(nullptr)) << "the 16th tick ends its own timeout";
  s = about_dialog_state();
  EXPECT_FALSE(s.dissolving);
  EXPECT_TRUE(s.scrolling);
  EXPECT_TRUE(s.timer_running) << "a new timeout took its place";
  screenshots::take(screenshots::dir() + "/about_after_16_ticks.png");
}

// The labels make the band wider than the logo: the logo stands in its
// middle, as the dissolve draws it and as a later expose does.
TEST_F(AboutDialogTest, TheLogoIsCentredInItsBand) {
  show();
  finish_dissolve();
  GtkWidget* area = nullptr;
  for (GtkWidget* w : widget_tree::all_widgets(about_dialog_state().window))
    if (!area && GTK_IS_DRAWING_AREA(w)) area = w;  // the logo's, the first
  ASSERT_NE(area, nullptr);
  const int width = area->allocation.width, y = area->allocation.height / 2;
  ASSERT_GT(width, kLogoWidth + 20) << "a band no wider than the logo shows nothing";
  for (const char* when : {"dissolved", "exposed"}) {
    SCOPED_TRACE(when);
    gdk_display_sync(gdk_display_get_default());
    const std::vector<guchar> row = screen_pixels::read_rgb(area->window, 0, y, width, 1);
    auto black = [&](int x) {
      const guchar* p = &row[size_t(x) * 3];
      return p[0] + p[1] + p[2] == 0;
    };
    int first = 0, last = width - 1;
    while (first < width && black(first)) first++;
    while (last > first && black(last)) last--;
    EXPECT_EQ(first, (width - kLogoWidth) / 2);
    EXPECT_EQ(last, first + kLogoWidth - 1);
    screenshots::take(screenshots::dir() + "/about_logo_" + when + ".png");
    gtk_widget_queue_draw(area);
    gdk_window_process_updates(area->window, TRUE);  // the expose handler, now
  }
}

TEST_F(AboutDialogTest, NameComesInPausesCentredAndLeaves) {
  show();
  finish_dissolve();
  std::vector<int> states;
  int centred_offset = -1;
  // Runs until the first name is out: the pause state comes back to 0. The
  // next name may be the same one, since the order is reshuffled at every
  // showing while the name on display carries over.
  for (int i = 0; i < 400 && !(states.size() > 1 && states.back() == 0); i++) {
    about_dialog_timer(nullptr);
    AboutDialogState s = about_dialog_state();
    if (states.empty() || states.back() != s.pause_state) states.push_back(s.pause_state);
    if (s.pause_state == 1) centred_offset = s.offset;
    if (i == 0) {
      EXPECT_EQ(s.offset, 15) << "15 pixels a tick from the right edge";
    }
  }
  EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 3, 0}));
  EXPECT_EQ(about_dialog_state().offset, 15) << "the next name starts at the right edge";
  // The centre is computed for the first name; the widths are the font's.
  EXPECT_GT(centred_offset, 0);
  gui_events::pump();
}

TEST_F(AboutDialogTest, ClickHidesAndShowingAgainRestartsOnlyTheDissolve) {
  show();
  finish_dissolve();
  for (int i = 0; i < 40; i++) about_dialog_timer(nullptr);
  const int name = about_dialog_state().current_name;
  GtkWidget* window = about_dialog_state().window;
  GdkEvent* press = gui_events::button_event(GDK_BUTTON_PRESS, window->window, 5, 5, 1, 0);
  gtk_main_do_event(press);
  gdk_event_free(press);
  gui_events::settle(50, 5);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(window));
  EXPECT_FALSE(about_dialog_state().timer_running);
  about_dialog_create(nullptr);
  gui_events::settle(100, 5);
  AboutDialogState s = about_dialog_state();
  EXPECT_EQ(s.window, window) << "the same window";
  EXPECT_TRUE(s.dissolving);
  EXPECT_EQ(s.current_name, name) << "the credits continue";
  // The window manager's close destroys it; the next request builds anew.
  gtk_widget_destroy(window);
  EXPECT_EQ(about_dialog_state().window, nullptr);
  EXPECT_FALSE(about_dialog_state().timer_running);
  about_dialog_create(nullptr);
  EXPECT_NE(about_dialog_state().window, nullptr);
}

}  // namespace
