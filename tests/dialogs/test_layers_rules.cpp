// The layers and channels window's rules, headless: thumbnail boxes and
// placement, the image-menu fit, composing previews over the checks, the
// menu thumbnail's checkerboard and the command sensitivity table.
#include <gtest/gtest.h>

#include <vector>

#include "dialogs/layers_dialog.h"
#include "dialogs/lc_dialog.h"
#include "display/image_render.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/temp_buf.h"
#include "tests/support/kesp_test.h"

namespace {

// One ratio serves both steps: 64 / 400 = 0.16 gives the 64 by 32 box, and the same 0.16 puts a
// layer at offset 200 at x 32 with a width of 16.
TEST(LayersRules, ThumbnailBoxAndPlacement) {
  PreviewExtents e = layers_dialog_preview_extents(400, 200, 64);
  EXPECT_EQ(e.width, 64);
  EXPECT_EQ(e.height, 32);
  PreviewPlacement p = layers_dialog_preview_place(e.ratio, 100, 100, 200, 0);
  EXPECT_EQ(p.x, 32);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(p.width, 16);
  EXPECT_EQ(p.height, 16);

  // The longer side takes the preview size, also when that enlarges: 64 by 64 at 128 gives 128 by
  // 128. The shorter side is never below 1, as 50 * 64 / 10000 is only 0.32. Size 0 gives a fixed
  // 21 by 21, whatever the image's shape.
  struct Case {
    int w, h, size, want_w, want_h;
  } boxes[] = {
      {200, 400, 64, 32, 64}, {64, 64, 128, 128, 128}, {10000, 50, 64, 64, 1},
      {50, 10000, 32, 1, 32}, {400, 200, 0, 21, 21},
  };
  for (const Case& c : boxes) {
    e = layers_dialog_preview_extents(c.w, c.h, c.size);
    EXPECT_EQ(e.width, c.want_w) << c.w << "x" << c.h << " at " << c.size;
    EXPECT_EQ(e.height, c.want_h) << c.w << "x" << c.h << " at " << c.size;
  }
  // A sliver of a layer still gets a pixel.
  p = layers_dialog_preview_place(64.0 / 10000, 3, 3, 5000, 0);
  // 3 * 0.0064 is about 0.02, which would vanish without the minimum of one pixel; the offset
  // still scales normally, 5000 * 0.0064 = 32.
  EXPECT_EQ(p.width, 1);
  EXPECT_EQ(p.height, 1);
  EXPECT_EQ(p.x, 32);
}

TEST(LayersRules, MenuThumbnailFit) {
  struct Case {
    int w, h, want_w, want_h;
  } cases[] = {
      {200, 100, 24, 12}, {100, 200, 12, 24}, {50, 50, 24, 24},
      {10000, 50, 24, 1}, {50, 10000, 1, 24},
  };
  for (const Case& c : cases) {
    // Both are read as well as written: they enter as the room available and leave as the fitted
    // size, so they must be set again for each row. For 200 by 100 the scale is 24 / 200, giving
    // 24 by 12.
    int w = 24, h = 24;
    lc_dialog_thumb_fit(c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
  }
}

// Shares the check setup and a render helper among the tests that compose a preview into a box of
// plain bytes.
class RenderPreview : public ::testing::Test {
 protected:
  void SetUp() override { render_setup(1, 0); }  // mid-tone checks 102 / 153
  static constexpr int dark = 102, light = 153;
  // Renders into a tightly packed buffer of w * h pixels with out_bytes each, so pixel (x, y)
  // starts at (y * w + x) * out_bytes. The filler 7 is not a value these tests expect, so a byte
  // left unwritten shows up as a failure.
  std::vector<guchar> render(TempBuf* buf, int out_bytes, int w, int h, int channel) {
    std::vector<guchar> out(size_t(w) * h * out_bytes, 7);
    render_preview_rows(buf, out.data(), out_bytes, w, h, channel);
    return out;
  }
};

// What lies outside the buffer depends on its alpha: without alpha it is black, with alpha the
// check shows. A channel of -1 renders the colour; a channel number picks that byte for one-byte
// output, while three-byte output repeats the first byte, 10, even for channel 2.
TEST_F(RenderPreview, BytesChannelsAndOutside) {
  const guchar rgb[] = {10, 20, 30};
  const guchar rgba[] = {10, 20, 30, 255};
  const guchar gray[] = {99};
  const guchar graya[] = {99, 0};
  struct Case {
    const char* what;
    int bytes;
    const guchar* colour;
    int out_bytes, channel;
    // This list and the next need at least out_bytes entries, because the loop below indexes them
    // up to that count.
    std::vector<int> inside;  // pixel (2, 2)
    std::vector<int> outside;  // pixel (0, 0), left of the buffer
  } cases[] = {
      {"rgb in colour", 3, rgb, 3, -1, {10, 20, 30}, {0, 0, 0}},
      {"rgba opaque", 4, rgba, 3, -1, {10, 20, 30}, {light, light, light}},
      {"rgb channel 1 on grey", 3, rgb, 1, 1, {20}, {0}},
      {"rgb channel 2 on colour: first byte", 3, rgb, 3, 2, {10, 10, 10}, {0, 0, 0}},
      {"gray", 1, gray, 3, -1, {99, 99, 99}, {0, 0, 0}},
      {"gray with alpha 0 shows the check", 2, graya, 1, -1, {light}, {light}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A 4 by 4 buffer at offset (1, 1) covers 1 to 4 both ways in the 8 by 8 box, so (2, 2) is
    // inside it and (0, 0) is not.
    TempBuf* buf = temp_buf_new(4, 4, c.bytes, 1, 1, c.colour);
    auto out = render(buf, c.out_bytes, 8, 8, c.channel);
    for (int i = 0; i < c.out_bytes; i++) {
      // Pixel (2, 2) is number 2 * 8 + 2 = 18, so with three output bytes its values start at byte
      // 54.
      EXPECT_EQ(out[size_t(2 * 8 + 2) * c.out_bytes + i], c.inside[i]);
      EXPECT_EQ(out[size_t(i)], c.outside[i]);
    }
    temp_buf_free(buf);
  }
}

TEST_F(RenderPreview, ChecksAreFourByFourLightAtTheTopLeft) {
  const guchar clear[] = {0, 0, 0, 0};
  // Fully transparent and as large as the box, so each output pixel is the bare check.
  TempBuf* buf = temp_buf_new(8, 8, 4, 0, 0, clear);
  auto out = render(buf, 1, 8, 8, -1);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      // Squares are light where the column and row of the square add up to an even number: (0, 0)
      // and (4, 4) are light, (4, 0) is dark.
      const bool first = ((x / 4) + (y / 4)) % 2 == 0;
      EXPECT_EQ(out[size_t(y) * 8 + x], first ? light : dark) << x << "," << y;
    }
  // A half-transparent pixel blends with its check.
  const guchar half[] = {255, 255, 255, 128};
  TempBuf* h = temp_buf_new(8, 8, 4, 0, 0, half);
  out = render(h, 3, 8, 8, -1);
  // Alpha 128 weighs the pixel and 127 the check, with integer division: 52071 / 255 gives 204
  // over light, and 45594 / 255 gives 178 over dark.
  EXPECT_EQ(out[0], (255 * 128 + light * 127) / 255);
  // x = 4 is the first pixel of the dark square in the top row.
  EXPECT_EQ(out[size_t(4) * 3], (255 * 128 + dark * 127) / 255);
  temp_buf_free(h);
  temp_buf_free(buf);
}

TEST_F(RenderPreview, ClippedToTheBox) {
  const guchar c[] = {200};
  // At offset (6, -3) the buffer spans columns 6 to 15 and rows -3 to 6, so it sticks out at the
  // top and right. Only columns 6 and 7 of rows 0 to 6 may be drawn; the rest of the box stays
  // black.
  TempBuf* buf = temp_buf_new(10, 10, 1, 6, -3, c);
  auto out = render(buf, 1, 8, 8, -1);
  EXPECT_EQ(out[0 * 8 + 5], 0);
  EXPECT_EQ(out[0 * 8 + 6], 200);
  EXPECT_EQ(out[6 * 8 + 7], 200);
  EXPECT_EQ(out[7 * 8 + 7], 0) << "below the buffer's last row";
  temp_buf_free(buf);
}

// The menu thumbnail has its own checks, with the dark square first, the reverse of the preview
// rows above.
TEST(LayersRules, MenuThumbnailIsDarkAtTheTopLeft) {
  // Red is 255 under zero alpha, so reading 85 in the red byte proves that the hidden colour does
  // not show through.
  const guchar clear[] = {255, 0, 0, 0};
  TempBuf* buf = temp_buf_new(8, 8, 4, 0, 0, clear);
  std::vector<guchar> rgb(8 * 8 * 3);
  lc_dialog_thumb_rows(buf, rgb.data());
  EXPECT_EQ(rgb[0], 85);                      // one third
  EXPECT_EQ(rgb[size_t(4) * 3], 170);         // two thirds
  EXPECT_EQ(rgb[size_t(4 * 8 + 4) * 3], 85);  // dark again diagonally
  temp_buf_free(buf);
  // The second byte is alpha, here fully opaque, so the grey value replaces the check and is
  // repeated in the colour bytes. The output still holds the earlier 85, so 255 can only come from
  // this call.
  const guchar grey_half[] = {255, 255};
  buf = temp_buf_new(1, 1, 2, 0, 0, grey_half);
  lc_dialog_thumb_rows(buf, rgb.data());
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 255);
  temp_buf_free(buf);
}

// Each row sets the nine conditions and checks the whole command list. The rows pair up near
// misses: with a layer below but no alpha there, Next is on while Lower is off; with a layer above
// but no alpha of its own, Previous is on while Raise is off.
TEST(LayersRules, CommandSensitivity) {
  // Flags: I L F C A M U D DA.
  auto state = [](const char* f) {
    LayersSensitivity s{};
    // The order of the characters must match the legend above. The third and fourth are negative
    // conditions: '1' means that there is no floating selection and no active channel.
    s.image = f[0] == '1';
    s.layer = f[1] == '1';
    s.no_floating = f[2] == '1';
    s.no_channel = f[3] == '1';
    s.alpha = f[4] == '1';
    s.mask = f[5] == '1';
    s.above = f[6] == '1';
    s.below = f[7] == '1';
    s.below_alpha = f[8] == '1';
    return s;
  };
  struct Case {
    const char* what;
    const char* flags;
    std::vector<int> on;  // every other command is off
  } cases[] = {
      {"no image", "001100000", {}},
      {"image without layers", "101100000", {LAYERS_NEW}},
      {"one layer with alpha", "111110000",
       {LAYERS_NEW, LAYERS_DUPLICATE, LAYERS_DELETE, LAYERS_SCALE, LAYERS_RESIZE,
        LAYERS_MERGE_VISIBLE, LAYERS_MERGE_DOWN, LAYERS_FLATTEN, LAYERS_ADD_MASK,
        LAYERS_ALPHA_SELECT}},
      {"background without alpha under a layer", "111100100",
       {LAYERS_NEW, LAYERS_PREVIOUS, LAYERS_DUPLICATE, LAYERS_DELETE, LAYERS_SCALE,
        LAYERS_RESIZE, LAYERS_MERGE_VISIBLE, LAYERS_MERGE_DOWN, LAYERS_FLATTEN,
        LAYERS_ADD_ALPHA}},
      {"middle layer with mask, alpha below", "111111111",
       {LAYERS_NEW, LAYERS_PREVIOUS, LAYERS_NEXT, LAYERS_RAISE, LAYERS_LOWER, LAYERS_TO_TOP,
        LAYERS_TO_BOTTOM, LAYERS_DUPLICATE, LAYERS_DELETE, LAYERS_SCALE, LAYERS_RESIZE,
        LAYERS_MERGE_VISIBLE, LAYERS_MERGE_DOWN, LAYERS_FLATTEN, LAYERS_APPLY_MASK,
        LAYERS_ALPHA_SELECT, LAYERS_MASK_SELECT}},
      {"lower needs alpha below", "111110010",
       {LAYERS_NEW, LAYERS_NEXT, LAYERS_DUPLICATE, LAYERS_DELETE, LAYERS_SCALE, LAYERS_RESIZE,
        LAYERS_MERGE_VISIBLE, LAYERS_MERGE_DOWN, LAYERS_FLATTEN, LAYERS_ADD_MASK,
        LAYERS_ALPHA_SELECT}},
      {"floating selection with alpha", "110110011",
       {LAYERS_NEW, LAYERS_ANCHOR, LAYERS_DELETE, LAYERS_SCALE, LAYERS_RESIZE}},
      {"channel active, layer without alpha", "111000000", {LAYERS_NEW, LAYERS_ADD_ALPHA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayersSensitivity s = state(c.flags);
    // Runs over all commands, not just those listed, so one that is wrongly enabled fails as well.
    // A new command counts as expected off until a row names it.
    for (int cmd = 0; cmd < LAYERS_N_COMMANDS; cmd++) {
      const bool want = std::find(c.on.begin(), c.on.end(), cmd) != c.on.end();
      EXPECT_EQ(bool(layers_command_sensitive(cmd, s)), want) << layers_command_path(cmd);
    }
  }
  // Spot checks that the path lookup and the command constants stay in step, since the paths
  // otherwise serve only as failure messages.
  EXPECT_STREQ(layers_command_path(LAYERS_ADD_ALPHA), "/Add Alpha Channel");
  EXPECT_STREQ(layers_command_path(LAYERS_TO_BOTTOM), "/Stack/Layer to Bottom");
}

// The state read from a real image of two layers (both with alpha): with
// the top one active nothing can go up, with the bottom one nothing down.
TEST(LayersRules, SensitivityFromAnImagesStack) {
  image_set_init();
  KespImage* im = qimage_new(10, 10, RGB);
  KespLayer* bottom = kesp_image_add_layer(im, layer_new(im, 10, 10, RGBA_GIMAGE, "bottom", 255, 0), 0);
  // Also inserted at position 0, which pushes the first layer down and makes this one the top.
  // Both have alpha because raising and lowering depend on it, not just on the stack position.
  KespLayer* top = kesp_image_add_layer(im, layer_new(im, 10, 10, RGBA_GIMAGE, "top", 255, 0), 0);
  const int up[] = {LAYERS_RAISE, LAYERS_TO_TOP, LAYERS_PREVIOUS};
  const int down[] = {LAYERS_LOWER, LAYERS_TO_BOTTOM, LAYERS_NEXT};
  struct Case {
    KespLayer* active;
    bool up, down;
  } cases[] = {{top, false, true}, {bottom, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(layer_get_name(c.active));
    // Must come before the state is read, as the state describes the active layer.
    kesp_image_set_active_layer(im, c.active);
    const LayersSensitivity s = layers_sensitivity_of(im);
    for (int cmd : up) EXPECT_EQ(bool(layers_command_sensitive(cmd, s)), c.up) << layers_command_path(cmd);
    for (int cmd : down)
      EXPECT_EQ(bool(layers_command_sensitive(cmd, s)), c.down) << layers_command_path(cmd);
  }
  qimage_delete(im);
}

TEST(LayersRules, OpacityAndModes) {
  // 50 * 255 / 100 is 127.5 and the fraction is dropped; the ends of the scale map exactly to 0
  // and 255.
  EXPECT_EQ(layers_dialog_opacity_from_scale(50), 127);
  EXPECT_EQ(layers_dialog_opacity_from_scale(100), 255);
  EXPECT_EQ(layers_dialog_opacity_from_scale(0), 0);
  // A mode's number is not always its menu position: 15 sits at 3, while 14 sits at 14.
  EXPECT_EQ(paint_mode_menu_get_position(15), 3);
  EXPECT_EQ(paint_mode_menu_get_position(14), 14);
  // Has to exist before the next call to catch its message. An unlisted mode falls back to
  // position 0 and is reported in the log.
  LogCapture log;
  EXPECT_EQ(paint_mode_menu_get_position(2), 0) << "behind is not offered";
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, "Unknown layer mode"));
}

}  // namespace
