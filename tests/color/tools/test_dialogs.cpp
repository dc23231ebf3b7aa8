// The colour-tool dialogs opened on real image windows of the X server and
// driven by synthesized key and pointer events: the values the widgets
// take, the drawable's pixels once the preview pass has ended against the
// tables and region functions, one undo step after OK, the drawable back
// byte for byte after Cancel, and the drawables each tool refuses.
#include "tests/color/tools/dialog_support.h"

#include "color/histogram.h"
#include "color/lut_funcs.h"
#include "color/tools/brightness_contrast_tool.h"
#include "color/tools/color_balance_tool.h"
#include "color/tools/curves_tool.h"
#include "color/tools/histogram_tool.h"
#include "color/tools/hue_saturation_tool.h"
#include "color/tools/levels_tool.h"
#include "color/tools/posterize_tool.h"
#include "color/tools/threshold_tool.h"
#include "tests/color/tools/region_util.h"
#include "widgets/histogram_widget.h"

using namespace color_tools_test;

namespace {

// Runs the colour tools through their dialogs and compares the drawable with a result computed
// apart from them. A test opens a drawable filled by a pixel function, starts a tool with
// tools_initialize and changes settings through the widgets. finish comes before a preview is
// compared, since the preview writes the pixels in a pass of its own; the expected bytes come from
// a table or, through mapped, from a region function run over original_. The dialog records are
// still read after OK or Cancel has hidden the shell, and a preview toggle switched off is
// switched back on before the test ends.
guchar colours(int x, int y, int c) { return guchar(c == 3 ? 200 : x * 3 + y * 5 + c * 70); }
// On a 16 by 16 drawable x + 16 * y takes each value 0..255 once, which the histogram mean of
// 127.5 relies on. On larger drawables the values wrap modulo 256.
guchar grays(int x, int y, int c) { return guchar(c == 1 ? 90 + x : x + 16 * y); }

// The pixels mapped through a region function as a whole row.
template <typename D>
Bytes mapped(void (*func)(PixelRegion*, PixelRegion*, D*), D* data, const Bytes& in, int bytes) {
  // All rows go in as one long row, which suits functions that treat a pixel without regard to its
  // place.
  return map_row(func, data, in, bytes);
}

using DialogsTest = DialogTest;

TEST_F(DialogsTest, BrightnessContrastEntriesClampAndOkIsOneUndoStep) {
  QDisplay* d = open(70, 50, RGB_GIMAGE, colours);
  tools_initialize(BRIGHTNESS_CONTRAST, d);
  BrightnessContrastDialog* bc = brightness_contrast_dialog();
  ASSERT_NE(bc, nullptr);
  ASSERT_TRUE(GTK_WIDGET_VISIBLE(bc->shell));
  type_into(bc->brightness_entry, "200");
  EXPECT_EQ(bc->brightness, 127);
  EXPECT_EQ(bc->brightness_data->value, 127) << "the scale follows";
  EXPECT_STREQ(text(bc->brightness_entry), "200") << "the typed text stays";
  // The fraction is cut towards zero: -3.7 becomes -3, where rounding would give -4.
  type_into(bc->contrast_entry, "-3.7");
  EXPECT_EQ(bc->contrast, -3);
  finish(bc->image_map);
  // The dialog's units are scaled for the table, brightness by 255 and contrast by 127. Black then
  // maps to 127, which the next check pins down before the table serves as the reference.
  KespLut* lut = brightness_contrast_lut_new(127 / 255.0, -3 / 127.0, 3);
  EXPECT_EQ(lut->luts[0][0], 127);
  EXPECT_EQ(pixels(), through(lut, original_, 3));
  click(action_button(bc->shell, "OK"));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(bc->shell));
  EXPECT_EQ(bc->image_map, nullptr);
  EXPECT_EQ(undo_depth(), 1);
  // The same pixels as in the preview: OK must not put the table over pixels that are already
  // mapped.
  EXPECT_EQ(pixels(), through(lut, original_, 3));
  ASSERT_TRUE(undo_pop(image_));
  EXPECT_EQ(pixels(), original_);
  kesp_lut_free(lut);
}

TEST_F(DialogsTest, BrightnessContrastWithPreviewOffChangesNothingUntilOk) {
  QDisplay* d = open(40, 30, RGBA_GIMAGE, colours);
  tools_initialize(BRIGHTNESS_CONTRAST, d);
  BrightnessContrastDialog* bc = brightness_contrast_dialog();
  click(bc->preview_toggle);
  ASSERT_FALSE(bc->preview);
  // Where a drag ends depends on the width of the scale, so the checks ask for the sign of the
  // value and for its agreement with the adjustment and the entry, not for a number.
  drag_scale(bc->brightness_scale, 0.5, 0.2);
  drag_scale(bc->contrast_scale, 0.5, 0.9);
  EXPECT_LT(bc->brightness, 0);
  EXPECT_EQ(bc->brightness, bc->brightness_data->value);
  EXPECT_GT(bc->contrast, 0);
  finish(bc->image_map);
  EXPECT_EQ(pixels(), original_);
  EXPECT_STREQ(text(bc->brightness_entry), std::to_string(int(bc->brightness)).c_str());
  click(action_button(bc->shell, "OK"));
  // Built from the values the record still holds after OK, as the drags gave no numbers known
  // beforehand.
  KespLut* lut = brightness_contrast_lut_new(bc->brightness / 255.0, bc->contrast / 127.0, 4);
  EXPECT_EQ(pixels(), through(lut, original_, 4));
  EXPECT_EQ(undo_depth(), 1);
  kesp_lut_free(lut);
  click(bc->preview_toggle);
}

TEST_F(DialogsTest, IndexedDrawablesAreRefusedWithTheToolsMessage) {
  QDisplay* d = open(20, 20, INDEXED_GIMAGE, grays);
  struct Case {
    int type;
    const char* message;
  } cases[] = {
      {BRIGHTNESS_CONTRAST, "Brightness-Contrast does not operate on indexed drawables."},
      {LEVELS, "Levels for indexed drawables cannot be adjusted."},
      {THRESHOLD, "Threshold does not operate on indexed drawables."},
      {POSTERIZE, "Posterize does not operate on indexed drawables."},
      {HISTOGRAM, "Histogram does not operate on indexed drawables."},
      {COLOR_BALANCE, "Color balance operates only on RGB color drawables."},
      {HUE_SATURATION, "Hue-Saturation operates only on RGB color drawables."},
      {CURVES, "Curves for indexed drawables cannot be adjusted."},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that a message left by the tool before cannot satisfy the check.
    log_.clear();
    tools_initialize(c.type, d);
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, c.message)) << c.message;
  }
  EXPECT_EQ(pixels(), original_);
  EXPECT_EQ(undo_depth(), 0);
  // Threshold and posterize show their dialogs on creation; without an
  // image map a change only says so.
  ThresholdDialog* td = threshold_dialog();
  ASSERT_NE(td, nullptr);
  log_.clear();
  tools_initialize(THRESHOLD, d);
  EXPECT_EQ(td->image_map, nullptr);
  type_into(td->low_threshold_text, "5");
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "threshold_preview(): No image map"));
  EXPECT_EQ(pixels(), original_);
}

TEST_F(DialogsTest, LevelsGammaEntrySlidersAndCancel) {
  QDisplay* d = open(64, 40, RGB_GIMAGE, colours);
  tools_initialize(LEVELS, d);
  LevelsDialog* ld = levels_dialog();
  ASSERT_NE(ld, nullptr);
  // Above the largest gamma: 20 is held to 10.
  type_into(ld->gamma_text, "20");
  EXPECT_EQ(ld->params.gamma[0], 10.0);
  finish(ld->image_map);
  KespLut* lut = levels_lut_new(ld->params.gamma, ld->params.low_input, ld->params.high_input,
                                ld->params.low_output, ld->params.high_output, 3);
  EXPECT_EQ(pixels(), through(lut, original_, 3));
  // Gamma 1 puts its slider midway between the other two again, which the positions below depend
  // on.
  type_into(ld->gamma_text, "1");
  // The input slider strip: the press picks the nearest slider.
  GdkWindow* strip = ld->input_levels_da[1]->window;
  // The sliders stand at 0, 128 and 256, so 64 is a tie between low and gamma, and the low one
  // takes it. Position 64 gives level 63, as 64 * 255 / 256 = 63.75 is cut to an integer.
  drag(strip, {{64, 5}, {70, 5}, {64, 5}});
  EXPECT_EQ(ld->params.low_input[0], 63);
  EXPECT_EQ(gtk_adjustment_get_value(ld->low_input_data), 63) << "refreshed on release";
  EXPECT_EQ(ld->slider_pos[1], 160);
  // Low now stands at 63 and high at 256: half the room between them is 96.5 and the middle 159.5.
  // The press at 150 is 9.5 to the left of it, and 10 to the power 9.5 / 96.5 is 1.254, kept as
  // 1.25.
  drag(strip, {{150, 5}});
  EXPECT_DOUBLE_EQ(ld->params.gamma[0], 1.25);
  EXPECT_STREQ(text(ld->gamma_text), "1.25");
  drag(strip, {{158, 5}, {10, 5}});
  EXPECT_DOUBLE_EQ(ld->params.gamma[0], 10.0) << "held at the low slider";
  // Gamma now stands on the low slider: the low one wins the tie.
  drag(strip, {{63, 5}, {256, 5}});
  EXPECT_EQ(ld->params.low_input[0], 255);
  EXPECT_EQ(ld->params.gamma[0], 10.0);
  // Output sliders, without a grab; they may cross.
  drag(ld->output_levels_da[1]->window, {{0, 5}, {200, 5}});
  EXPECT_EQ(ld->params.low_output[0], 199);
  finish(ld->image_map);
  // The same table is filled again, now with the settings the drags have left.
  levels_lut_setup(lut, ld->params.gamma, ld->params.low_input, ld->params.high_input,
                   ld->params.low_output, ld->params.high_output, 3);
  EXPECT_EQ(pixels(), through(lut, original_, 3));
  click(action_button(ld->shell, "Cancel"));
  EXPECT_EQ(pixels(), original_);
  EXPECT_EQ(undo_depth(), 0);
  kesp_lut_free(lut);
}

// With the preview off, OK applies the settings of every kind of change
// (a typed gamma, a spin button, an output slider drag) in one step.
TEST_F(DialogsTest, LevelsWithPreviewOffAppliesEverythingAtOk) {
  QDisplay* d = open(64, 40, RGB_GIMAGE, colours);
  tools_initialize(LEVELS, d);
  LevelsDialog* ld = levels_dialog();
  click(ld->preview_toggle);
  ASSERT_FALSE(ld->preview);
  type_into(ld->gamma_text, "2.5");
  gtk_adjustment_set_value(ld->low_input_data, 40);
  pump();
  drag(ld->output_levels_da[1]->window, {{255, 5}, {180, 5}});
  ASSERT_EQ(ld->params.low_input[0], 40);
  ASSERT_LT(ld->params.high_output[0], 255);
  // Waiting here gives a wrongly started pass the time to show, so that unchanged pixels are not
  // just the result of looking too early.
  finish(ld->image_map);
  EXPECT_EQ(pixels(), original_);
  click(action_button(ld->shell, "OK"));
  KespLut* lut = levels_lut_new(ld->params.gamma, ld->params.low_input, ld->params.high_input,
                                ld->params.low_output, ld->params.high_output, 3);
  EXPECT_EQ(pixels(), through(lut, original_, 3));
  EXPECT_EQ(undo_depth(), 1);
  kesp_lut_free(lut);
  click(ld->preview_toggle);
}

TEST_F(DialogsTest, LevelsGammaDragWithNoRangeLeavesGamma) {
  QDisplay* d = open(32, 32, GRAY_GIMAGE, grays);
  tools_initialize(LEVELS, d);
  LevelsDialog* ld = levels_dialog();
  // Low input 255 brings the low slider onto the high one. Gamma comes from a position divided by
  // half the distance between the two, and that distance is now 0.
  gtk_adjustment_set_value(ld->low_input_data, 255);
  pump();
  ASSERT_EQ(ld->params.low_input[0], 255);
  ASSERT_EQ(ld->slider_pos[0], ld->slider_pos[2]);
  type_into(ld->gamma_text, "2.5");
  // The three sliders stand together: the press takes the low one, so
  // pick the gamma slider by hand as the press would for a tie.
  ld->active_slider = 1;
  GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
  // Freeing a GDK event drops a reference on its window, so the event is given one of its own.
  e->motion.window = GDK_WINDOW(g_object_ref(ld->input_levels_da[1]->window));
  // Far to the left of the sliders, where gamma would go to 10 if there were room between them.
  e->motion.x = 20;
  e->motion.state = GDK_BUTTON1_MASK;
  send(e);
  EXPECT_EQ(ld->params.gamma[0], 2.5);
  click(action_button(ld->shell, "Cancel"));
}

TEST_F(DialogsTest, LevelsAutoOnGrayAndGrayWithAlpha) {
  // Every value 0..255 equally often.
  QDisplay* d = open(16, 16, GRAYA_GIMAGE, [](int x, int y, int c) {
    return guchar(c == 1 ? 255 - x : x + 16 * y);
  });
  tools_initialize(LEVELS, d);
  LevelsDialog* ld = levels_dialog();
  // A gray drawable has no red to adjust, but with an alpha channel item 4 stays open.
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(ld->channel_items[1]));
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(ld->channel_items[4]));
  click(action_button(ld->shell, "Auto Levels"));
  // With equal weights the clipping is the same at both ends: 2 from the bottom, and 253 = 255 - 2
  // from the top.
  EXPECT_EQ(ld->params.low_input[0], 2);
  EXPECT_EQ(ld->params.high_input[0], 253);
  EXPECT_EQ(gtk_adjustment_get_value(ld->high_input_data), 253);
  // Alpha of a gray drawable: levels channel 4, the view on raw channel 1.
  gtk_menu_item_activate(GTK_MENU_ITEM(ld->channel_items[4]));
  pump();
  EXPECT_EQ(ld->channel, 4);
  EXPECT_EQ(ld->histogram->channel, 1);
  gtk_adjustment_set_value(ld->high_output_data, 100);
  finish(ld->image_map);
  const Bytes now = pixels();
  for (size_t i = 0; i < now.size(); i += 2) {
    KespLut* lut = kesp_lut_new();
    levels_lut_fill(lut, &ld->params, 2);
    ASSERT_EQ(now[i], lut->luts[0][original_[i]]) << "gray through the value levels";
    // High output 100 scales alpha by 100 / 255, rounded to the nearest: 240 gives 94.1 and so 94.
    ASSERT_EQ(now[i + 1], guchar(original_[i + 1] * 100 / 255.0 + 0.5)) << "alpha through its own";
    kesp_lut_free(lut);
  }
  click(action_button(ld->shell, "OK"));
  EXPECT_EQ(undo_depth(), 1);
}

TEST_F(DialogsTest, ThresholdRangeFromTheHistogramAndTheEntries) {
  QDisplay* d = open(60, 40, RGBA_GIMAGE, colours);
  tools_initialize(THRESHOLD, d);
  ThresholdDialog* td = threshold_dialog();
  ASSERT_NE(td, nullptr);
  finish(td->image_map);
  ThresholdParams p = {1, 127, 255};
  EXPECT_EQ(pixels(), mapped(threshold_region, &p, original_, 4)) << "previewed at once";
  GtkWidget* view = GTK_WIDGET(td->histogram);
  // One pixel of margin on either side is left out, hence the + 1 in the columns below. With w =
  // 256, bin 100 would lie under column 101.
  const int w = view->allocation.width - 2;
  // Bins 100..180: columns where the histogram view puts them.
  drag(view->window, {{100 * w / 256 + 1, 50}, {180 * w / 256 + 1, 50}});
  EXPECT_EQ(td->params.low, 100);
  EXPECT_EQ(td->params.high, 180);
  EXPECT_STREQ(text(td->low_threshold_text), "100");
  type_into(td->high_threshold_text, "300");
  EXPECT_EQ(td->params.high, 255);
  type_into(td->high_threshold_text, "10");
  EXPECT_EQ(td->params.high, 100) << "held to the low end";
  finish(td->image_map);
  // Low and high are equal and both belong to the range, so a pixel turns white where the largest
  // of its three colours is exactly 100.
  p = {1, 100, 100};
  EXPECT_EQ(pixels(), mapped(threshold_region, &p, original_, 4));
  click(action_button(td->shell, "OK"));
  EXPECT_EQ(undo_depth(), 1);
  // The range stays for the next use.
  tools_initialize(THRESHOLD, d);
  EXPECT_EQ(td->params.low, 100);
  EXPECT_EQ(td->params.high, 100);
  click(action_button(td->shell, "Cancel"));
}

TEST_F(DialogsTest, PosterizeLevelsClampAndCancelRestores) {
  QDisplay* d = open(50, 50, GRAYA_GIMAGE, grays);
  tools_initialize(POSTERIZE, d);
  PosterizeDialog* pd = posterize_dialog();
  // The dialog is expected to begin with 3 levels and to preview them before an entry is touched.
  finish(pd->image_map);
  KespLut* three = posterize_lut_new(3, 2);
  EXPECT_EQ(pixels(), through(three, original_, 2));
  type_into(pd->levels_entry, "1000");
  EXPECT_EQ(pd->levels, 256);
  finish(pd->image_map);
  EXPECT_EQ(pixels(), original_) << "256 levels change nothing";
  // The lower limit: 1 is raised to 2, just as 1000 was lowered to 256.
  type_into(pd->levels_entry, "1");
  EXPECT_EQ(pd->levels, 2);
  finish(pd->image_map);
  KespLut* two = posterize_lut_new(2, 2);
  EXPECT_EQ(pixels(), through(two, original_, 2));
  click(action_button(pd->shell, "Cancel"));
  EXPECT_EQ(pixels(), original_);
  EXPECT_EQ(undo_depth(), 0);
  kesp_lut_free(three);
  kesp_lut_free(two);
}

TEST_F(DialogsTest, HistogramStatisticsOfARangeAndTheChannelOnGray) {
  QDisplay* rgb = open(32, 32, RGB_GIMAGE, colours);
  tools_initialize(HISTOGRAM, rgb);
  HistogramToolDialog* hd = histogram_tool_dialog();
  ASSERT_NE(hd, nullptr);
  EXPECT_EQ(hd->pixels, 32 * 32);
  EXPECT_STREQ(text(hd->info_labels[4]), "0..255");
  gtk_menu_item_activate(GTK_MENU_ITEM(hd->channel_items[3]));
  pump();
  EXPECT_EQ(hd->channel, 3);
  EXPECT_EQ(hd->histogram->channel, 3) << "the view keeps Blue";
  // Compared with the mean of the dialog's own histogram on the channel just chosen; Blue is 3,
  // after value, red and green.
  EXPECT_DOUBLE_EQ(hd->mean, histogram_get_mean(hd->hist, 3, 0, 255));
  GtkWidget* view = GTK_WIDGET(hd->histogram);
  const int w = view->allocation.width - 2;
  // A press without motion picks one bin, and the label then shows a single number in place of a
  // range.
  drag(view->window, {{128 * w / 256 + 1, 40}});
  EXPECT_STREQ(text(hd->info_labels[4]), "128");
  click(action_button(hd->shell, "Close"));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(hd->shell));

  // A gray drawable has no Blue: back on the value channel.
  QDisplay* gray = open(16, 16, GRAY_GIMAGE, grays);
  tools_initialize(HISTOGRAM, gray);
  EXPECT_EQ(hd->channel, 0);
  EXPECT_EQ(hd->histogram->channel, 0);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(hd->channel_menu));
  // Each value 0..255 occurs once, so the mean is 255 / 2.
  EXPECT_DOUBLE_EQ(hd->mean, 127.5);
  EXPECT_STREQ(text(hd->info_labels[0]), "127.5");
}

TEST_F(DialogsTest, HistogramLabelsAreCutToTheirBuffer) {
  QDisplay* d = open(8, 8, GRAY_GIMAGE, grays);
  tools_initialize(HISTOGRAM, d);
  HistogramToolDialog* hd = histogram_tool_dialog();
  Histogram* big = histogram_new();
  // Filled by hand, so that a count of ten digits needs no drawable of that size. 1234567890.0 has
  // 12 characters, one more than a buffer of 11 and the terminating zero can take.
  big->channels = 2;
  big->values = g_new0(double*, 2);
  for (int c = 0; c < 2; c++) big->values[c] = g_new0(double, 256);
  big->values[0][7] = 1234567890.0;
  Histogram* own = hd->hist;
  hd->hist = big;
  histogram_tool_range_callback(nullptr, 0, 255, hd);
  EXPECT_STREQ(text(hd->info_labels[3]), "1234567890.") << "11 characters and the end";
  EXPECT_STREQ(text(hd->info_labels[6]), "100.00");
  // The dialog gets its own histogram back before the other is freed; otherwise it would be left
  // pointing at freed memory.
  hd->hist = own;
  histogram_free(big);
}

TEST_F(DialogsTest, ColorBalanceEntryRangesAndCancel) {
  QDisplay* d = open(40, 40, RGB_GIMAGE, colours);
  tools_initialize(COLOR_BALANCE, d);
  ColorBalanceDialog* cb = color_balance_dialog();
  ASSERT_NE(cb, nullptr);
  click(color_balance_range_button(MIDTONES));
  EXPECT_EQ(cb->range, MIDTONES);
  type_into(cb->cyan_red_entry, "250");
  EXPECT_EQ(cb->cyan_red[MIDTONES], 100);
  EXPECT_EQ(cb->cyan_red_adjustment->value, 100);
  EXPECT_STREQ(text(cb->cyan_red_entry), "250");
  type_into(cb->yellow_blue_entry, "-12.9");
  EXPECT_EQ(cb->yellow_blue[MIDTONES], -12);
  finish(cb->image_map);
  // A second record with the same settings and zero elsewhere. Luminosity is preserved here
  // because the dialog is expected to have that switched on without a click. The tables must be
  // built before the region function reads them.
  ColorBalanceDialog model = {};
  model.cyan_red[MIDTONES] = 100;
  model.yellow_blue[MIDTONES] = -12;
  model.preserve_luminosity = TRUE;
  color_balance_build_tables(&model);
  EXPECT_EQ(pixels(), mapped(color_balance_region, &model, original_, 3));
  // Another range shows its own settings and changes nothing.
  click(color_balance_range_button(HIGHLIGHTS));
  EXPECT_EQ(cb->range, HIGHLIGHTS);
  EXPECT_STREQ(text(cb->cyan_red_entry), "0");
  EXPECT_EQ(cb->cyan_red_adjustment->value, 0);
  EXPECT_EQ(cb->cyan_red[MIDTONES], 100);
  click(action_button(cb->shell, "Cancel"));
  EXPECT_EQ(pixels(), original_);
  EXPECT_EQ(undo_depth(), 0);
  // Gray drawables are refused.
  QDisplay* gray = open(8, 8, GRAY_GIMAGE, grays);
  log_.clear();
  tools_initialize(COLOR_BALANCE, gray);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Color balance operates only on RGB color drawables."));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(cb->shell));
}

TEST_F(DialogsTest, HueSaturationScalesEntriesAndOk) {
  QDisplay* d = open(40, 30, RGBA_GIMAGE, colours);
  tools_initialize(HUE_SATURATION, d);
  HueSaturationDialog* hs = hue_saturation_dialog();
  ASSERT_NE(hs, nullptr);
  type_into(hs->hue_entry, "400");
  EXPECT_EQ(hs->hue[ALL_HUES], 180);
  EXPECT_EQ(hs->hue_adjustment->value, 180);
  click(hue_saturation_range_button(BLUE_HUES));
  EXPECT_EQ(hs->hue_range, BLUE_HUES);
  EXPECT_STREQ(text(hs->hue_entry), "0");
  drag_scale(scale_of(hs->shell, hs->lightness_adjustment), 0.5, 0.8);
  EXPECT_GT(hs->lightness[BLUE_HUES], 0);
  EXPECT_EQ(hs->lightness[BLUE_HUES], hs->lightness_adjustment->value);
  EXPECT_STREQ(text(hs->lightness_entry), std::to_string(int(hs->lightness[BLUE_HUES])).c_str());
  type_into(hs->saturation_entry, "-100");
  EXPECT_EQ(hs->saturation[BLUE_HUES], -100);
  finish(hs->image_map);
  HueSaturationDialog model = {};
  model.hue[ALL_HUES] = 180;
  model.saturation[BLUE_HUES] = -100;
  // Copied from the dialog, since the end of the drag depends on the width of the scale; hue and
  // saturation were typed and are known.
  model.lightness[BLUE_HUES] = hs->lightness[BLUE_HUES];
  hue_saturation_build_tables(&model);
  EXPECT_EQ(pixels(), mapped(hue_saturation_region, &model, original_, 4));
  // Tables built for another record (a procedure run) meanwhile change
  // nothing of what OK commits.
  HueSaturationDialog other = {};
  // Were the tables shared between records, OK would commit a darkened picture.
  other.lightness[ALL_HUES] = -100;
  hue_saturation_build_tables(&other);
  click(action_button(hs->shell, "OK"));
  EXPECT_EQ(undo_depth(), 1);
  EXPECT_EQ(pixels(), mapped(hue_saturation_region, &model, original_, 4));
}

TEST_F(DialogsTest, CurvesPointsOnTheGraph) {
  QDisplay* d = open(40, 40, RGB_GIMAGE, colours);
  tools_initialize(CURVES, d);
  CurvesDialog* cd = curves_dialog();
  ASSERT_NE(cd, nullptr);
  pump();
  ASSERT_NE(cd->graph_pixmap, nullptr) << "drawn at the first expose";
  GdkWindow* graph = cd->graph->window;
  // Collects the occupied slots in slot order. The slot number grows with x, so the points come
  // out sorted from left to right.
  auto used = [&](int c) {
    std::vector<std::pair<int, int>> out;
    for (int k = 0; k < 17; k++)
      if (cd->points[c][k][0] != -1) out.push_back({cd->points[c][k][0], cd->points[c][k][1]});
    return out;
  };
  using Points = std::vector<std::pair<int, int>>;
  // Graph pixel (x + 3, 255 - y + 3) is curve point (x, y).
  drag(graph, {{128 + 3, 255 - 200 + 3}});
  // Pixel (131, 58) has become the point (128, 200); the two end points of the straight starting
  // curve remain beside it.
  EXPECT_EQ(used(VALUE), (Points{{0, 0}, {128, 200}, {255, 255}}));
  EXPECT_EQ(cd->curves[VALUE][128], 200);
  finish(cd->image_map);
  KespLut* lut = kesp_lut_new();
  kesp_lut_setup(lut, curves_lookup_value, cd, 3);
  EXPECT_EQ(pixels(), through(lut, original_, 3));
  // Within 8 pixels the press grabs the point and the drag moves it.
  drag(graph, {{134 + 3, 58}, {140 + 3, 255 - 180 + 3}});
  // The press was 6 to the right of the point at 128, within reach, so that point has moved and no
  // fourth one was added.
  EXPECT_EQ(used(VALUE), (Points{{0, 0}, {140, 180}, {255, 255}}));
  // Dragged past its right neighbour it is gone; back inside it returns.
  drag(graph, {{140 + 3, 78}, {258, 78}, {200, 78}});
  // Pixel 258 is x 255, the place of the right neighbour, which is enough to drop the point. Pixel
  // 200 is x 197, inside again, and row 78 gives the height 255 - (78 - 3) = 180.
  EXPECT_EQ(used(VALUE), (Points{{0, 0}, {197, 180}, {255, 255}}));
  drag(graph, {{197 + 3, 78}, {300, 78}});
  // The drag ended outside, so the point stays gone, and the two ends alone give a straight line,
  // with 100 at 100.
  EXPECT_EQ(used(VALUE), (Points{{0, 0}, {255, 255}}));
  EXPECT_EQ(cd->curves[VALUE][100], 100);
  // Reset affects the channel shown, Cancel the drawable.
  drag(graph, {{60 + 3, 255 - 10 + 3}});
  click(action_button(cd->shell, "Reset"));
  EXPECT_EQ(used(VALUE), (Points{{0, 0}, {255, 255}}));
  click(action_button(cd->shell, "Cancel"));
  EXPECT_EQ(pixels(), original_);
  EXPECT_EQ(undo_depth(), 0);
  kesp_lut_free(lut);
}

TEST_F(DialogsTest, CurvesFreeDrawingShiftPickAndOk) {
  QDisplay* d = open(40, 40, RGBA_GIMAGE, colours);
  tools_initialize(CURVES, d);
  CurvesDialog* cd = curves_dialog();
  gtk_menu_item_activate(GTK_MENU_ITEM(cd->channel_items[RED]));
  gtk_menu_item_activate(GTK_MENU_ITEM(cd->type_items[CURVE_FREE]));
  pump();
  ASSERT_EQ(cd->channel, RED);
  ASSERT_EQ(cd->curve_type, CURVE_FREE);
  // A straight line in screen coordinates from x 10 to x 20.
  drag(cd->graph->window, {{10 + 3, 255 - 40 + 3}, {20 + 3, 255 - 60 + 3}});
  // The curve climbs 20 over 10 columns, so column 15 holds 50. The columns between the two
  // pointer positions have to be filled in, as no event reports them.
  for (int x = 10; x <= 20; x++) EXPECT_EQ(cd->curves[RED][x], 40 + 2 * (x - 10)) << x;
  // Back to smooth: resampled at 0, 32, .., 255.
  gtk_menu_item_activate(GTK_MENU_ITEM(cd->type_items[CURVE_SMOOTH]));
  pump();
  EXPECT_EQ(cd->points[RED][0][1], cd->curves[RED][0]);
  EXPECT_EQ(cd->points[RED][16][0], 255);
  // Shift-release on the canvas adds the picked red to the red curve.
  int sx, sy;
  // Canvas events carry screen coordinates, so image pixel (5, 7) is converted first.
  qdisplay_transform_coords(d, 5, 7, &sx, &sy, FALSE);
  display_test::canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, 0);
  // In X the state of a release tells what was held just before it, so button 1 is still in the
  // mask.
  display_test::canvas_button(d, GDK_BUTTON_RELEASE, 1, sx, sy, GDK_BUTTON1_MASK | GDK_SHIFT_MASK);
  pump();
  // 5 * 3 + 7 * 5 = 50.
  const int red = colours(5, 7, 0);
  EXPECT_EQ(cd->picked[RED], red);
  bool found = false;
  for (int k = 0; k < 17; k++) found |= cd->points[RED][k][0] == red;
  EXPECT_TRUE(found) << "a point at the picked red " << red;
  // OK without a preview pass applies exactly the curves shown.
  click(cd->preview_toggle);
  click(action_button(cd->shell, "OK"));
  KespLut* lut = kesp_lut_new();
  kesp_lut_setup(lut, curves_lookup_value, cd, 4);
  EXPECT_EQ(pixels(), through(lut, original_, 4));
  EXPECT_EQ(undo_depth(), 1);
  kesp_lut_free(lut);
  click(cd->preview_toggle);
}

TEST_F(DialogsTest, CurvesControlReleaseAddsThePickToEveryChannel) {
  QDisplay* d = open(30, 30, RGBA_GIMAGE, colours);
  tools_initialize(CURVES, d);
  CurvesDialog* cd = curves_dialog();
  // The dialog may still be set to free drawing from an earlier use, while this test looks for
  // points.
  gtk_menu_item_activate(GTK_MENU_ITEM(cd->type_items[CURVE_SMOOTH]));
  int sx, sy;
  qdisplay_transform_coords(d, 20, 3, &sx, &sy, FALSE);
  display_test::canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, 0);
  display_test::canvas_button(d, GDK_BUTTON_RELEASE, 1, sx, sy, GDK_BUTTON1_MASK | GDK_CONTROL_MASK);
  pump();
  // The order is value, red, green, blue, alpha. The value of a pixel is the largest of its
  // colours, here 75, 145 and 215, so the blue number appears twice. Alpha is the constant 200.
  const int want[5] = {colours(20, 3, 2), colours(20, 3, 0), colours(20, 3, 1), colours(20, 3, 2), 200};
  for (int c = 0; c < 5; c++) {
    EXPECT_EQ(cd->picked[c], want[c]) << "channel " << c;
    bool found = false;
    for (int k = 0; k < 17; k++) found |= cd->points[c][k][0] == want[c];
    EXPECT_TRUE(found) << "channel " << c;
  }
  // The window manager's close acts as Cancel and keeps the window.
  send(gui_events::delete_event(cd->shell->window));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(cd->shell));
  EXPECT_EQ(cd->image_map, nullptr);
  EXPECT_EQ(pixels(), original_);
}

}  // namespace

namespace {

// Every dialog maps and draws on the screen; the pictures are kept in the
// build tree (color-tools-screens/) for a look.
TEST_F(DialogsTest, EveryDialogIsDrawnOnTheScreen) {
  QDisplay* d = open(64, 64, RGBA_GIMAGE, colours);
  const std::string dir = kesp_test_binary_dir() + "/color-tools-screens";
  g_mkdir_with_parents(dir.c_str(), 0755);
  struct Case {
    int type;
    const char* name;
    // A function and not a stored pointer, because a dialog need not exist before tools_initialize
    // has run for its tool.
    GtkWidget* (*shell)();
  } cases[] = {
      {BRIGHTNESS_CONTRAST, "brightness-contrast", [] { return brightness_contrast_dialog()->shell; }},
      {LEVELS, "levels", [] { return levels_dialog()->shell; }},
      {THRESHOLD, "threshold", [] { return threshold_dialog()->shell; }},
      {POSTERIZE, "posterize", [] { return posterize_dialog()->shell; }},
      {HISTOGRAM, "histogram", [] { return histogram_tool_dialog()->shell; }},
      {COLOR_BALANCE, "color-balance", [] { return color_balance_dialog()->shell; }},
      {HUE_SATURATION, "hue-saturation", [] { return hue_saturation_dialog()->shell; }},
      {CURVES, "curves", [] { return curves_dialog()->shell; }},
  };
  for (const Case& c : cases) {
    tools_initialize(c.type, d);
    GtkWidget* shell = c.shell();
    display_test::settle_display(d);
    // Waits until the window is viewable, for at most 100 rounds with 5 ms of sleep in each, so a
    // window that does not appear cannot hang the loop.
    for (int i = 0; i < 100 && !(shell->window && gdk_window_is_viewable(shell->window)); i++) {
      pump();
      g_usleep(5000);
    }
    // Draws what is still queued; the pause after it gives the server time before the window is
    // read back.
    gdk_window_process_all_updates();
    pump();
    g_usleep(50000);
    pump();
    int w, h;
    gdk_drawable_get_size(shell->window, &w, &h);
    GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, shell->window, nullptr, 0, 0, 0, 0, w, h);
    ASSERT_NE(shot, nullptr) << c.name;
    const guchar* p = gdk_pixbuf_get_pixels(shot);
    // Rows may be padded, so a pixel is found through the stride and not through w * n.
    const int stride = gdk_pixbuf_get_rowstride(shot), n = gdk_pixbuf_get_n_channels(shot);
    int differing = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if (memcmp(p + y * stride + x * n, p, 3) != 0) differing++;
    // Pixels are compared with the top left one, so a blank window would count 0. More than a
    // fiftieth must differ: over 400 in a window of 200 by 100.
    EXPECT_GT(differing, w * h / 50) << c.name << " shows its widgets";
    gdk_pixbuf_save(shot, (dir + "/" + c.name + ".png").c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
    // Choosing another tool ends the present one before the next dialog comes up.
    tools_select(RECT_SELECT);
    pump();
  }
}

}  // namespace
