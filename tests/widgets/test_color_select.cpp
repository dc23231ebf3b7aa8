// The built-in colour selector's dialog on the X server: the areas read back
// from the screen equal the headless painters with each marker drawn once,
// pointer drags, the channel toggles, the hex and number entries, the
// swatches and the dialog's states.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tests/support/kesp_test.h"
#include "tests/widgets/x_probe.h"
#include "widgets/color_select.h"

using namespace x_probe;

namespace {

// One notification from the dialog. The equality lets whole vectors be compared, and the stream
// operator makes a failed comparison print readable values.
struct Report {
  int r, g, b, state;
  bool operator==(const Report& o) const {
    return r == o.r && g == o.g && b == o.b && state == o.state;
  }
};
std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << "{" << r.r << "," << r.g << "," << r.b << " state " << r.state << "}";
}
// Shared by all tests because record is a plain C callback that gets no client data here. The
// helper open empties it for each dialog.
std::vector<Report> reports;
void record(int r, int g, int b, int state, gpointer) { reports.push_back({r, g, b, state}); }

// These counters are never reset, so a test takes a copy first and compares against that, not
// against zero.
int xy_exposes = 0, z_exposes = 0;
// The counter to raise comes in as the signal's user data. Returning FALSE lets the remaining
// expose handlers run, so counting does not suppress the painting.
gboolean count_expose(GtkWidget*, GdkEventExpose*, gpointer counter) {
  ++*static_cast<int*>(counter);
  return FALSE;
}

// Inverting is its own undo: 10 becomes 245 and a second call gives 10 again. A marker drawn twice
// on the screen would therefore vanish and fail the comparison.
void invert(std::vector<guchar>& px, int w, int x, int y) {
  guchar* p = &px[(size_t(y) * w + x) * 3];
  for (int c = 0; c < 3; c++) p[c] = guchar(255 - p[c]);
}

class SelectorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(init_toolkit()) << "needs an X server";
  }
  // Creates the dialog with record as its client and waits until it is on the screen. The counters
  // are connected before the window is shown, so they include the first exposures. A failed
  // assertion here returns only from this helper, not from the test that called it.
  void open(int r, int g, int b, bool updates) {
    reports.clear();
    csp_ = color_select_new(r, g, b, record, nullptr, updates);
    gtk_signal_connect(GTK_OBJECT(csp_->xy_color), "expose_event", GTK_SIGNAL_FUNC(count_expose),
                       &xy_exposes);
    gtk_signal_connect(GTK_OBJECT(csp_->z_color), "expose_event", GTK_SIGNAL_FUNC(count_expose),
                       &z_exposes);
    show_and_wait(csp_->shell);
    reports.clear();  // the swatches' first exposures refresh and notify
    // The sizes 240 and 15 are written out in areas_on_screen, so they are pinned here before any
    // buffer is compared with the screen.
    ASSERT_EQ(csp_->xy_color->allocation.width, 240);
    ASSERT_EQ(csp_->xy_color->allocation.height, 240);
    ASSERT_EQ(csp_->z_color->allocation.width, 15);
    ASSERT_EQ(csp_->z_color->allocation.height, 240);
  }
  void TearDown() override {
    // Freeing null is allowed, so this also holds when open never ran. A test that opens a second
    // dialog must free the first itself, because csp_ is overwritten.
    color_select_free(csp_);
    pump();
  }

  // What the screen must show: the painters' buffers with the cross-hair's
  // row and column and the Z marker's row inverted, each exactly once. The
  // XY area was painted with the current values, or with painted when it
  // was not repainted since.
  ::testing::AssertionResult areas_on_screen(const int* painted = nullptr) {
    // Three bytes per pixel, row after row without padding, as invert indexes them.
    std::vector<guchar> xy(240 * 240 * 3), z(15 * 240 * 3);
    color_select_render_buffer(csp_->xy_color_fill, 240, 240, painted ? painted : csp_->values,
                               xy.data());
    color_select_render_buffer(csp_->z_color_fill, 15, 240, csp_->values, z.data());
    int x, y;
    color_select_xy_marker_point(csp_->pos, &x, &y);
    // The row and the column share one pixel. It is inverted by both loops and so ends up with its
    // painted colour, which the screen must show as well.
    for (int i = 0; i < 240; i++) invert(xy, 240, i, y);
    for (int j = 0; j < 240; j++) invert(xy, 240, x, j);
    // The marker comes from pos and not from values, since a position has its own scale and
    // rounding.
    const int zy = color_select_z_marker_row(csp_->pos);
    for (int i = 0; i < 15; i++) invert(z, 15, i, zy);
    auto r = same_rgb(read_rgb(csp_->xy_color->window, 0, 0, 240, 240), xy, 240);
    if (!r) return r << " in the XY area (kind " << csp_->xy_color_fill << ")";
    r = same_rgb(read_rgb(csp_->z_color->window, 0, 0, 15, 240), z, 15);
    if (!r) return r << " on the Z strip (kind " << csp_->z_color_fill << ")";
    return ::testing::AssertionSuccess();
  }
  // Reads one pixel near the corner, enough because a swatch is a single flat colour. True picks
  // the old colour, false the new one.
  Rgb swatch(bool old) { return pixel((old ? csp_->orig_color : csp_->new_color)->window, 5, 5); }
  std::string entry(int channel) { return gtk_entry_get_text(GTK_ENTRY(csp_->entries[channel])); }
  std::string hex() { return gtk_entry_get_text(GTK_ENTRY(csp_->hex_entry)); }
  Rgb rgb() {
    return {csp_->values[COLOR_SELECT_RED], csp_->values[COLOR_SELECT_GREEN],
            csp_->values[COLOR_SELECT_BLUE]};
  }
  // Types a text into the hex entry and then sends it a focus-out event, the moment at which these
  // tests expect the text to be taken. The event is made by hand, so the test does not depend on
  // which window really has the focus.
  void leave_hex(const char* text) {
    gtk_entry_set_text(GTK_ENTRY(csp_->hex_entry), text);
    GdkEvent* e = gdk_event_new(GDK_FOCUS_CHANGE);
    // gdk_event_free drops a reference to the event's window, so the event must own one. Without
    // the extra reference the entry's window would lose one it still needs.
    e->focus_change.window = GDK_WINDOW(g_object_ref(csp_->hex_entry->window));
    e->focus_change.send_event = TRUE;
    e->focus_change.in = FALSE;
    gtk_widget_event(csp_->hex_entry, e);
    gdk_event_free(e);
    pump();
  }

  ColorSelect* csp_ = nullptr;
};

TEST_F(SelectorTest, EveryAreaOnTheScreenEqualsItsPainter) {
  open(10, 20, 30, false);
  EXPECT_EQ(csp_->z_color_fill, COLOR_SELECT_HUE);
  EXPECT_EQ(csp_->xy_color_fill, SATURATION_VALUE_PLANE);
  EXPECT_TRUE(GTK_TOGGLE_BUTTON(csp_->toggles[COLOR_SELECT_HUE])->active);
  EXPECT_TRUE(areas_on_screen());
  screenshot("color_select_dialog");
  // The six Z channels show all twelve painters.
  for (int channel : {5, 4, 3, 2, 1, 0}) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(csp_->toggles[channel]), TRUE);
    pump();
    // The strip's fill kind has the same number as its channel, while the plane's kind has to be
    // looked up from the channel.
    EXPECT_EQ(csp_->z_color_fill, channel);
    EXPECT_EQ(csp_->xy_color_fill, color_select_xy_kind(channel));
    EXPECT_TRUE(areas_on_screen()) << "Z channel " << channel;
  }
  // Choosing another Z channel changes the view only, so both swatches still show the opening
  // colour after six switches.
  EXPECT_EQ(swatch(false), (Rgb{10, 20, 30}));
  EXPECT_EQ(swatch(true), (Rgb{10, 20, 30}));
}

TEST_F(SelectorTest, MarkersExactlyOnceAfterSetColorStripReleaseAndChannelSwitch) {
  open(10, 20, 30, true);
  color_select_set_color(csp_, 255, 0, 0, TRUE);
  pump();
  EXPECT_EQ(reports.size(), 2u) << "the client hears of both repaints";
  // With hue on the Z strip, pos holds value, saturation and hue in that order, each scaled to 0
  // to 255. Pure red has full value, full saturation and hue 0, hence 255, 255, 0.
  EXPECT_EQ((std::vector<int>(csp_->pos, csp_->pos + 3)), (std::vector<int>{255, 255, 0}));
  EXPECT_TRUE(areas_on_screen()) << "after set_color";
  EXPECT_EQ(swatch(false), (Rgb{255, 0, 0}));
  EXPECT_EQ(swatch(true), (Rgb{255, 0, 0}));

  // A drag on the Z strip: markers, sliders and entries follow; the XY area
  // is repainted once, at the release.
  const int xy_before = xy_exposes, z_before = z_exposes;
  // The counts were taken just before this press, so they cover the drag and its release but not
  // the repaint caused by set_color.
  press(csp_->z_color, 7, 200);
  motion(csp_->z_color, 7, 120);
  EXPECT_EQ(csp_->pos[2], color_select_pos_from_pointer_y(120));
  EXPECT_EQ(entry(COLOR_SELECT_HUE), std::to_string(csp_->values[COLOR_SELECT_HUE]));
  EXPECT_EQ(gtk_adjustment_get_value(csp_->slider_data[COLOR_SELECT_HUE]),
            csp_->values[COLOR_SELECT_HUE]);
  motion(csp_->z_color, 7, 60, true);  // a hint: the pointer is asked
  EXPECT_EQ(csp_->pos[2], color_select_pos_from_pointer_y(60));
  EXPECT_EQ(xy_exposes, xy_before) << "no XY repaint during the drag";
  release(csp_->z_color, 7, 60);
  EXPECT_EQ(xy_exposes, xy_before + 1);
  EXPECT_EQ(z_exposes, z_before) << "the Z strip never depends on the colour";
  EXPECT_TRUE(areas_on_screen()) << "after a strip release";
  char want[16];
  // Two digits for each channel, padded with a zero and in small letters: 10 is written as 0a.
  g_snprintf(want, sizeof want, "#%.2x%.2x%.2x", rgb()[0], rgb()[1], rgb()[2]);
  EXPECT_EQ(hex(), want);

  // H to R with red: the green–blue plane, cross-hair bottom left, marker top.
  color_select_set_color(csp_, 255, 0, 0, TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(csp_->toggles[COLOR_SELECT_RED]), TRUE);
  pump();
  EXPECT_EQ(csp_->xy_color_fill, GREEN_BLUE_PLANE);
  int x, y;
  color_select_xy_marker_point(csp_->pos, &x, &y);
  // Green and blue are 0 and red is 255. Rows count from the top, so position 0 lies on the last
  // row, 239, and position 255 on row 0.
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 239);
  EXPECT_EQ(color_select_z_marker_row(csp_->pos), 0);
  EXPECT_TRUE(areas_on_screen()) << "after a channel switch";
}

TEST_F(SelectorTest, XyDragMovesOnlyTheCrossHairAndStopsAtTheEdges) {
  open(0, 128, 255, false);
  const int xy_before = xy_exposes, z_before = z_exposes;
  // The hue comes back from the Z position with its rounding, but the area
  // keeps the plane it was painted with.
  const std::vector<int> painted(csp_->values, csp_->values + 6);
  // The six values were copied before this press, because the press rewrites them in place and
  // areas_on_screen needs those the plane was painted with.
  press(csp_->xy_color, 100, 100);
  EXPECT_EQ(csp_->pos[0], color_select_xy_pos_from_pointer_x(100));
  EXPECT_TRUE(areas_on_screen(painted.data())) << "after a press";
  // The pointer is to the right of and above the 240 by 240 area. Each coordinate is clamped by
  // itself, so both positions stop at their maximum of 255.
  motion(csp_->xy_color, 300, -20);  // beyond the top right corner
  EXPECT_EQ(csp_->pos[0], 255);
  EXPECT_EQ(csp_->pos[1], 255);
  // The opposite corner, left of and below the area, clamps both positions to 0.
  motion(csp_->xy_color, -40, 500, true);
  EXPECT_EQ(csp_->pos[0], 0);
  EXPECT_EQ(csp_->pos[1], 0);
  release(csp_->xy_color, -40, 500);
  EXPECT_EQ(xy_exposes, xy_before) << "moving the cross-hair repaints no area";
  EXPECT_EQ(z_exposes, z_before);
  EXPECT_TRUE(areas_on_screen(painted.data())) << "after an XY drag";
  // Value 0 at the left edge: black, whatever the hue.
  EXPECT_EQ(rgb(), (Rgb{0, 0, 0}));
  EXPECT_EQ(swatch(false), (Rgb{0, 0, 0}));
  // A drag changes only the new colour. The old swatch keeps the one the dialog was opened with.
  EXPECT_EQ(swatch(true), (Rgb{0, 128, 255}));
}

TEST_F(SelectorTest, SetColorWithoutCurrentChangesOnlyTheOldSwatch) {
  open(10, 20, 30, true);
  // Copies, not pointers, because comparing the dialog's arrays with themselves would pass
  // whatever set_color did.
  const std::vector<int> values(csp_->values, csp_->values + 6), pos(csp_->pos, csp_->pos + 3);
  const int xy_before = xy_exposes;
  color_select_set_color(csp_, 1, 2, 3, FALSE);
  pump();
  EXPECT_EQ(std::vector<int>(csp_->values, csp_->values + 6), values);
  EXPECT_EQ(std::vector<int>(csp_->pos, csp_->pos + 3), pos);
  EXPECT_EQ(xy_exposes, xy_before);
  // The dialog was opened with updates wanted, so the silence comes from the FALSE argument and
  // not from the dialog's mode.
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(swatch(true), (Rgb{1, 2, 3}));
  EXPECT_EQ(swatch(false), (Rgb{10, 20, 30}));
  EXPECT_TRUE(areas_on_screen());
}

TEST_F(SelectorTest, HexEntry) {
  open(0, 0, 255, true);
  // Capitals are accepted, and the entry is rewritten in small letters once the colour has been
  // taken.
  leave_hex("#FF0000");
  EXPECT_EQ(rgb(), (Rgb{255, 0, 0}));
  EXPECT_EQ((std::vector<int>(csp_->orig_values, csp_->orig_values + 3)),
            (std::vector<int>{0, 0, 255}))
      << "the old colour stays what Cancel gives back";
  EXPECT_EQ(swatch(true), (Rgb{0, 0, 255}));
  EXPECT_EQ(swatch(false), (Rgb{255, 0, 0}));
  EXPECT_EQ(hex(), "#ff0000");
  EXPECT_TRUE(areas_on_screen());

  struct Ignored {
    const char* text;
    const char* why;
  } ignored[] = {
      {"#ff0000", "the current colour, in small letters"},
      {"#FF0000", "the current colour, in capitals"},
      {"#12345", "six characters"},
      {"#1234567", "eight characters"},
      {"#-00001", "a sign (white if it were scanned signed)"},
      {"#+0ff00", "a sign"},
      {"red", "no number"},
  };
  // The cases share one dialog that stays red. None of them may change the colour, notify the
  // client or rewrite the entry, so their order doesn't matter.
  for (const Ignored& c : ignored) {
    reports.clear();
    leave_hex(c.text);
    EXPECT_EQ(rgb(), (Rgb{255, 0, 0})) << c.text << ": " << c.why;
    EXPECT_TRUE(reports.empty()) << c.text;
    EXPECT_EQ(hex(), c.text) << "the typed text stays until the next sync";
  }
  // Seven characters pass the length check that turned "#12345" away, and scanning stops at the g.
  // The number read is hexadecimal 12345, that is 01, 23 and 45, or 1, 35 and 69.
  leave_hex("#12345g");  // scans short
  EXPECT_EQ(rgb(), (Rgb{1, 35, 69}));
  EXPECT_EQ(hex(), "#012345");
}

TEST_F(SelectorTest, NumberEntriesAreClampedAndRetypingIsQuiet) {
  open(0, 0, 0, true);
  GtkEntry* red = GTK_ENTRY(csp_->entries[COLOR_SELECT_RED]);
  gtk_entry_set_text(red, "200");
  pump();
  EXPECT_EQ(rgb(), (Rgb{200, 0, 0}));
  // Red 200 alone has hue 0 and full saturation. Its value is 200 * 100 / 255 = 78.4, shown as 78,
  // and 200 is c8 in the hex entry.
  EXPECT_EQ(entry(COLOR_SELECT_HUE), "0");
  EXPECT_EQ(entry(COLOR_SELECT_SATURATION), "100");
  EXPECT_EQ(entry(COLOR_SELECT_VALUE), "78");
  EXPECT_EQ(gtk_adjustment_get_value(csp_->slider_data[COLOR_SELECT_RED]), 200);
  EXPECT_EQ(hex(), "#c80000");
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), (Report{200, 0, 0, NOTEBOOK_STATE_UPDATE}));
  EXPECT_TRUE(areas_on_screen()) << "Z red changed: the XY area repainted";

  // The same number typed again: no refresh, no notification.
  reports.clear();
  const int xy_before = xy_exposes;
  // Inserting after the third character gives "200x", and a 0 in front then gives "0200x". The
  // number read is 200 after either step, so neither may cause a refresh. Insertions are used
  // because they leave the old digits in place.
  int at_end = 3;
  gtk_editable_insert_text(GTK_EDITABLE(red), "x", 1, &at_end);
  int at_start = 0;
  gtk_editable_insert_text(GTK_EDITABLE(red), "0", 1, &at_start);
  pump();
  EXPECT_EQ(entry(COLOR_SELECT_RED), "0200x");
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(xy_exposes, xy_before);

  // An entry's text and the value it must be clamped to: 0 to 255 for red, green and blue, 0 to
  // 360 for hue and 0 to 100 for saturation and value. The two longest numbers do not fit in 32
  // bits and must still end at the right limit.
  struct Typed {
    int channel;
    const char* text;
    int value;
  } typed[] = {
      {COLOR_SELECT_RED, "999", 255},
      {COLOR_SELECT_GREEN, "-40", 0},
      {COLOR_SELECT_BLUE, "12345678901", 255},  // no overflow
      {COLOR_SELECT_HUE, "400", 360},
      {COLOR_SELECT_SATURATION, "250", 100},
      {COLOR_SELECT_VALUE, "-99999999999", 0},
  };
  // Each case starts from the colour the previous one left, so the expected value is checked for
  // the typed channel only.
  for (const Typed& t : typed) {
    gtk_entry_set_text(GTK_ENTRY(csp_->entries[t.channel]), t.text);
    pump();
    EXPECT_EQ(csp_->values[t.channel], t.value) << t.text;
    // The sign and six digits. A channel outside 0 to 255 would make the text longer.
    EXPECT_EQ(hex().size(), 7u) << t.text;
    EXPECT_EQ(gtk_adjustment_get_value(csp_->slider_data[t.channel]), t.value) << t.text;
    EXPECT_TRUE(areas_on_screen()) << t.text;
  }
}

TEST_F(SelectorTest, SlidersMoveTheMarkers) {
  open(10, 20, 30, false);
  // Z is hue: a hue slider repaints the XY area under a fresh Z marker.
  gtk_adjustment_set_value(csp_->slider_data[COLOR_SELECT_HUE], 100.7);
  pump();
  // The slider's fraction is cut off, not rounded: 100.7 gives 100.
  EXPECT_EQ(csp_->values[COLOR_SELECT_HUE], 100);
  EXPECT_TRUE(areas_on_screen());
  // A value slider moves only the cross-hair.
  const int xy_before = xy_exposes;
  gtk_adjustment_set_value(csp_->slider_data[COLOR_SELECT_VALUE], 90);
  pump();
  EXPECT_EQ(xy_exposes, xy_before);
  // Z is hue, so pos[0] is the value scaled from 0 to 100 up to 0 to 255. Integer division turns
  // 229.5 into 229.
  EXPECT_EQ(csp_->pos[0], 90 * 255 / 100);
  EXPECT_TRUE(areas_on_screen());
  EXPECT_EQ(entry(COLOR_SELECT_VALUE), "90");
}

TEST_F(SelectorTest, DialogStates) {
  open(10, 20, 30, false);
  auto buttons = action_buttons(csp_->shell);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(button_label(buttons[0]), "OK");
  EXPECT_EQ(button_label(buttons[1]), "Cancel");
  gtk_adjustment_set_value(csp_->slider_data[COLOR_SELECT_GREEN], 99);
  EXPECT_TRUE(reports.empty()) << "no updates wanted";
  gtk_button_clicked(GTK_BUTTON(buttons[0]));
  gtk_button_clicked(GTK_BUTTON(buttons[1]));
  // Closing the window counts as Cancel, which accounts for the third report below.
  close_window(csp_->shell);
  // Cancel reports the opening colour even after OK has reported green 99, because OK does not
  // replace the colour kept for Cancel.
  EXPECT_EQ(reports, (std::vector<Report>{{10, 99, 30, NOTEBOOK_STATE_OK},
                                          {10, 20, 30, NOTEBOOK_STATE_CANCEL},
                                          {10, 20, 30, NOTEBOOK_STATE_CANCEL}}));
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(csp_->shell)) << "the dialog never hides itself";
  color_select_hide(csp_);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(csp_->shell));
  color_select_show(csp_);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(csp_->shell));
  // All three functions must accept null, which also lets TearDown run without a dialog.
  color_select_show(nullptr);
  color_select_hide(nullptr);
  color_select_free(nullptr);

  // The next open overwrites csp_, so the first dialog has to be freed here. TearDown then frees
  // the second.
  color_select_free(csp_);
  open(1, 2, 3, true);
  buttons = action_buttons(csp_->shell);
  // A dialog that sends updates has already applied each change, so its two buttons carry other
  // labels than OK and Cancel.
  EXPECT_EQ(button_label(buttons[0]), "Close");
  EXPECT_EQ(button_label(buttons[1]), "Revert to Old Color");
}

}  // namespace
