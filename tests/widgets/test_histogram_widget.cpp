// The histogram view on the X server: bars, the base line and the range
// band read back from the screen; drags and the "rangechanged" signal.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <utility>
#include <vector>

#include "tests/widgets/x_probe.h"
#include "widgets/histogram_widget.h"

using namespace x_probe;

namespace {

// Shows histograms in a real 256 by 100 view and checks the pixels on screen and the ranges the
// view reports. Each test gets a new window and view; show() then loads a histogram, which emits
// one "rangechanged", and samples the background that later pixel checks compare with. Emissions
// collect in this file-level list, so a test clears it before the step it wants to observe. Bin n
// is drawn in column n + 1, after a one-pixel border.
std::vector<std::pair<int, int>> ranges;
void record_range(HistogramWidget*, int start, int end, gpointer) { ranges.push_back({start, end}); }

// A histogram of channels channels, every bin 0 but those given (channel 0).
Histogram* make_histogram(int channels, std::vector<std::pair<int, double>> bins) {
  Histogram* h = histogram_new();
  h->channels = channels;
  h->values = g_new0(double*, channels);
  for (int c = 0; c < channels; c++) h->values[c] = g_new0(double, 256);
  // Only channel 0 gets counts; the other channels stay zero from g_new0. Bin numbers must lie in
  // 0..255, the length of each array.
  for (auto [bin, count] : bins) h->values[0][bin] = count;
  return h;
}

class HistogramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(init_toolkit()) << "needs an X server";
  }
  void SetUp() override {
    ranges.clear();
    view_ = histogram_widget_new(256, 100);
    gtk_signal_connect(GTK_OBJECT(view_), "rangechanged", GTK_SIGNAL_FUNC(record_range), nullptr);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));
  }
  void TearDown() override {
    // The window goes first and takes the view with it, so no live view can refer to a histogram
    // while it is freed.
    gtk_widget_destroy(window_);
    for (Histogram* h : owned_) histogram_free(h);
    pump();
  }
  void show(Histogram* h) {
    // Takes ownership: the histogram lives until TearDown, even when a later one replaces it in
    // the view.
    owned_.push_back(h);
    show_and_wait(window_);
    histogram_widget_update(view_, h);
    pump();
    background_ = at(0, 0);  // the border is never drawn on
  }
  GdkWindow* win() { return GTK_WIDGET(view_)->window; }
  Rgb at(int x, int y) { return pixel(win(), x, y); }
  // The dark pixels of column x, from the bottom.
  int bar_rows(int x) {
    // Reads one column of 100 pixels from y = 1, so index 99 is y = 100, just above the base line
    // at y = 101. Counting upwards stops at the first pixel that is not black.
    auto col = read_rgb(win(), x, 1, 1, 100);
    int n = 0;
    for (int y = 99; y >= 0 && Rgb{col[y * 3], col[y * 3 + 1], col[y * 3 + 2]} == black_; y--) n++;
    return n;
  }

  HistogramWidget* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  std::vector<Histogram*> owned_;
  Rgb background_;
  const Rgb black_ = {0, 0, 0};
};

TEST_F(HistogramTest, BarsOnALogarithmicScaleAndTheBaseLine) {
  histogram_widget_range(view_, -1, -1);  // before realization: stored, nothing drawn
  show(make_histogram(4, {{100, 1000}, {200, 10}, {50, 1}}));
  EXPECT_EQ(GTK_WIDGET(view_)->requisition.width, 258);
  EXPECT_EQ(GTK_WIDGET(view_)->requisition.height, 102);
  for (int x : {1, 128, 256}) EXPECT_EQ(at(x, 101), black_) << "base line at " << x;
  EXPECT_EQ(at(0, 101), background_);
  EXPECT_EQ(at(257, 101), background_);
  EXPECT_EQ(bar_rows(101), 100) << "the largest count reaches the top row";
  EXPECT_EQ(at(101, 0), background_);
  // Bar height follows log(count) / log(largest): log 10 / log 1000 is 1/3, giving 33 of 100 rows.
  // For a count of 1 the logarithm is 0.
  EXPECT_EQ(bar_rows(201), 33);
  EXPECT_EQ(bar_rows(51), 0) << "a count of 1 has no bar";
  EXPECT_EQ(bar_rows(2), 0);
  screenshot("histogram_view_bars");
}

TEST_F(HistogramTest, ALargestCountOfOneOrNoneDrawsOnlyTheBaseLine) {
  std::vector<std::pair<int, double>> ones;
  for (int i = 0; i < 256; i++) ones.push_back({i, 1.0});
  // Largest counts of 1, 0 and 0.5 have a logarithm that is zero, undefined or negative, so none
  // of them gives a usable scale for bars.
  for (Histogram* h : {make_histogram(2, ones), make_histogram(2, {}), make_histogram(2, {{9, 0.5}})}) {
    show(h);
    // Removes the initial 0..255 band; on a light background its inverted pixels could be mistaken
    // for bars.
    histogram_widget_range(view_, -1, -1);
    histogram_widget_channel(view_, 0);
    pump();
    auto rows = read_rgb(win(), 1, 1, 256, 100);
    int dark = 0;
    for (size_t i = 0; i < rows.size(); i += 3) dark += Rgb{rows[i], rows[i + 1], rows[i + 2]} == black_;
    EXPECT_EQ(dark, 0) << "no bars";
    EXPECT_EQ(at(1, 101), black_);
    EXPECT_EQ(at(256, 101), black_);
  }
}

TEST_F(HistogramTest, TheRangeBandIsInvertedAndRemovedAgain) {
  show(make_histogram(4, {{100, 1000}}));
  // Created with the range 0..255: the whole view is banded.
  EXPECT_EQ(at(5, 50), (Rgb{255 - background_[0], 255 - background_[1], 255 - background_[2]}));
  // The ends may come in either order: 20, 10 covers bins 10 to 20, which are columns 11 to 21
  // inclusive.
  histogram_widget_range(view_, 20, 10);
  EXPECT_EQ(at(5, 50), background_);
  const Rgb inverted = {255 - background_[0], 255 - background_[1], 255 - background_[2]};
  for (int x : {11, 16, 21}) EXPECT_EQ(at(x, 50), inverted) << x;
  EXPECT_EQ(at(10, 50), background_);
  EXPECT_EQ(at(22, 50), background_);
  EXPECT_EQ(at(15, 101), black_) << "the band stops above the base line";
  EXPECT_TRUE(ranges.size() == 1) << "setting the range emits nothing (one from the update)";
  // One negative end is enough to remove the band.
  histogram_widget_range(view_, -1, 10);
  for (int x : {11, 16, 21}) EXPECT_EQ(at(x, 50), background_) << x;
  EXPECT_EQ(at(101, 50), black_) << "the bar under it is back";
}

TEST_F(HistogramTest, DraggingSelectsARangeReportedOnRelease) {
  show(make_histogram(4, {{100, 1000}}));
  histogram_widget_range(view_, -1, -1);
  ranges.clear();
  press(GTK_WIDGET(view_), 201, 50);
  motion(GTK_WIDGET(view_), 120, 50);
  motion(GTK_WIDGET(view_), 51, 50);
  EXPECT_TRUE(ranges.empty()) << "no signal during the drag";
  // During the drag the ends stay in pointer order, column 201 giving 200 and column 51 giving 50.
  // The signal on release reports them sorted, as 50, 200.
  EXPECT_EQ(view_->start, 200);
  EXPECT_EQ(view_->end, 50);
  const Rgb inverted = {255 - background_[0], 255 - background_[1], 255 - background_[2]};
  EXPECT_EQ(at(51, 50), inverted);
  EXPECT_EQ(at(201, 50), inverted);
  EXPECT_EQ(at(202, 50), background_);
  EXPECT_EQ(at(50, 50), background_);
  release(GTK_WIDGET(view_), 51, 50);
  EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{50, 200}}));
  screenshot("histogram_view_range");

  // Beyond the first and the last column: bins 0 and 255.
  ranges.clear();
  // Column 0 would be bin -1 and column 400 bin 399; both are clamped to the nearest bin.
  press(GTK_WIDGET(view_), 0, 50);
  EXPECT_EQ(view_->start, 0);
  motion(GTK_WIDGET(view_), 400, 50);
  release(GTK_WIDGET(view_), 400, 50);
  EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{0, 255}}));
}

TEST_F(HistogramTest, UpdatingWithFewerChannelsSwitchesToChannelZero) {
  show(make_histogram(5, {{1, 10}}));
  histogram_widget_channel(view_, 3);
  EXPECT_EQ(view_->channel, 3);
  ranges.clear();
  Histogram* gray = make_histogram(2, {{1, 10}});
  owned_.push_back(gray);
  histogram_widget_update(view_, gray);
  // Two channels leave only indexes 0 and 1, so channel 3 cannot stay selected.
  EXPECT_EQ(view_->channel, 0);
  EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{0, 255}, {0, 255}}))
      << "once from the channel switch, once from the update";
  // Blue of an RGB histogram (channels 1..3 besides the value) is kept.
  Histogram* rgb = make_histogram(4, {{1, 10}});
  owned_.push_back(rgb);
  histogram_widget_channel(view_, 3);
  histogram_widget_update(view_, rgb);
  // With four channels, 3 is still a valid index.
  EXPECT_EQ(view_->channel, 3);
  ranges.clear();
  histogram_widget_update(view_, nullptr);
  EXPECT_EQ(view_->histogram, nullptr);
  EXPECT_TRUE(ranges.empty()) << "no histogram: nothing more";
}

}  // namespace
