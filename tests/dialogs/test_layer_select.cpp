// The layer-cycling popup: its stepping and box rules without a display,
// then the popup on the X server driven by keys and clicks the server
// makes, under its keyboard grab, also when its layer or image goes while
// it is shown.
#include "tests/dialogs/lc_fixture.h"

#include <X11/Xlib.h>

#include "dialogs/layer_select.h"
#include "tests/support/x_input.h"

using namespace lc_test;

namespace {

KespLayer* L(int i) { return reinterpret_cast<KespLayer*>(gintptr(0x1000 + i)); }

TEST(LayerSelectRules, SteppingThroughTheStack) {
  // The stack after activating A, B, C: C B A.
  GSList* stack = g_slist_append(g_slist_append(g_slist_append(nullptr, L(3)), L(2)), L(1));
  struct Case {
    KespLayer* current;
    int direction;
    KespLayer* want;
  } cases[] = {
      {L(3), 1, L(2)},  {L(2), 1, L(1)},  {L(1), 1, L(3)},  // forward, wrapping
      {L(3), -1, L(1)}, {L(1), -1, L(2)},                   // Ctrl from C: the oldest first
      {L(9), 1, L(2)},  {L(9), -1, L(1)},                   // not in the stack: the first
      {nullptr, 1, L(2)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(layer_select_step(stack, c.current, c.direction), c.want)
        << gintptr(c.current) << " " << c.direction;
  EXPECT_EQ(layer_select_step(nullptr, L(1), 1), nullptr);
  g_slist_free(stack);
}

TEST(LayerSelectRules, ThumbnailBoxAndPlacement) {
  struct Case {
    int w, h, size;
    int bw, bh;
  } cases[] = {
      {300, 100, 64, 64, 21}, {100, 300, 64, 21, 64}, {64, 64, 64, 64, 64},
      {10000, 50, 64, 64, 1},  // at least 1 high: no empty pixmap
      {300, 100, 0, 0, 0},     // previews off: the name alone
  };
  for (const Case& c : cases) {
    double ratio;
    int bw, bh;
    layer_select_box(c.w, c.h, c.size, &ratio, &bw, &bh);
    EXPECT_EQ(bw, c.bw) << c.w << "x" << c.h;
    EXPECT_EQ(bh, c.bh) << c.w << "x" << c.h;
  }
  double ratio;
  int bw, bh;
  layer_select_box(300, 100, 64, &ratio, &bw, &bh);
  PreviewPlacement p = layers_dialog_preview_place(ratio, 150, 100, 150, 0);
  EXPECT_EQ(p.x, 32);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(p.width, 32);
  EXPECT_EQ(p.height, 21);
}

bool global_auto_repeat() {
  XKeyboardState state;
  XGetKeyboardControl(x_input::x_display(), &state);
  return state.global_auto_repeat == AutoRepeatModeOn;
}

class LayerSelectTest : public LcDialogTest {
 protected:
  void TearDown() override {
    // Never leave a key down for the next test.
    for (KeySym k : {XK_Alt_L, XK_Control_L, XK_Tab}) x_input::key(k, false);
    settle(30);
    if (layer_select_state().shown) click_anywhere();
    LcDialogTest::TearDown();
  }
  // Three layers activated A, B, C, and a window on the image.
  KespImage* abc() {
    KespImage* im = image(300, 100);
    A = add_layer(im, "A", 150, 100);
    B = add_layer(im, "B");
    C = add_layer(im, "C");
    for (KespLayer* l : {A, B, C}) kesp_image_set_active_layer(im, l);
    KESP_DRAWABLE(A)->offset_x = 150;
    kesp_drawable_fill(KESP_DRAWABLE(A), 200, 30, 30, 255);
    return im;
  }
  // The server's keys: the popup opens as the image window's Alt+Tab does.
  static void open(KespImage* im, int direction, KeySym modifier) {
    x_input::key(modifier, true);
    settle(20);
    layer_select_init(im, direction, GDK_CURRENT_TIME);
    settle(50);
  }
  static void tab() {
    x_input::key(XK_Tab, true);
    x_input::key(XK_Tab, false);
    settle(30);
  }
  static void release(KeySym k) {
    x_input::key(k, false);
    settle(30);
  }
  static void click_anywhere() {
    x_input::button(1, true);
    x_input::button(1, false);
    settle(30);
  }
  static bool grabbed_by_someone() {
    // Another client's grab fails while the popup holds the keyboard.
    GdkWindow* root = gdk_get_default_root_window();
    Display* other = XOpenDisplay(gdk_display_get_name(gdk_display_get_default()));
    const int r = XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync,
                                GrabModeAsync, CurrentTime);
    XUngrabKeyboard(other, CurrentTime);
    XCloseDisplay(other);
    (void)root;
    return r != GrabSuccess;
  }
  KespLayer *A = nullptr, *B = nullptr, *C = nullptr;
};

TEST_F(LayerSelectTest, AltTabAndReleaseSwitchesToTheLastLayer) {
  KespImage* im = abc();
  const bool repeat = global_auto_repeat();
  open(im, 1, XK_Alt_L);
  LayerSelectState s = layer_select_state();
  EXPECT_TRUE(s.shown);
  EXPECT_TRUE(s.grabbed);
  EXPECT_TRUE(grabbed_by_someone());
  EXPECT_EQ(s.current_layer, B);
  EXPECT_EQ(s.box_width, 64);
  EXPECT_EQ(s.box_height, 21);
  EXPECT_EQ(global_auto_repeat(), repeat) << "the server's auto-repeat is left alone";
  settle(50);
  widget_driver::screenshot("layer_select.png");
  release(XK_Alt_L);
  EXPECT_FALSE(layer_select_state().shown);
  EXPECT_FALSE(grabbed_by_someone());
  EXPECT_EQ(kesp_image_get_active_layer(im), B);
  // Again: back to C.
  open(im, 1, XK_Alt_L);
  release(XK_Alt_L);
  EXPECT_EQ(kesp_image_get_active_layer(im), C);
  EXPECT_EQ(global_auto_repeat(), repeat);
}

TEST_F(LayerSelectTest, HeldAltTabsWrapAndCtrlStartsFromTheOldest) {
  KespImage* im = abc();
  open(im, 1, XK_Alt_L);
  EXPECT_EQ(layer_select_state().current_layer, B);
  tab();
  EXPECT_EQ(layer_select_state().current_layer, A);
  settle(50);
  widget_driver::screenshot("layer_select_offset.png");  // A: the right half, red
  tab();
  EXPECT_EQ(layer_select_state().current_layer, C);
  release(XK_Alt_L);
  EXPECT_EQ(kesp_image_get_active_layer(im), C);

  open(im, -1, XK_Control_L);
  EXPECT_EQ(layer_select_state().current_layer, A);
  release(XK_Control_L);
  EXPECT_EQ(kesp_image_get_active_layer(im), A);
}

TEST_F(LayerSelectTest, AltUpWithCtrlHeldKeepsItOpenAndAClickCloses) {
  KespImage* im = abc();
  open(im, 1, XK_Alt_L);
  x_input::key(XK_Control_L, true);
  settle(20);
  release(XK_Alt_L);
  EXPECT_TRUE(layer_select_state().shown) << "Ctrl still held";
  release(XK_Control_L);
  EXPECT_FALSE(layer_select_state().shown);
  EXPECT_EQ(kesp_image_get_active_layer(im), B);

  open(im, 1, XK_Alt_L);
  click_anywhere();
  EXPECT_FALSE(layer_select_state().shown);
  EXPECT_FALSE(grabbed_by_someone());
  EXPECT_EQ(kesp_image_get_active_layer(im), C);
  release(XK_Alt_L);
}

TEST_F(LayerSelectTest, FloatingSelectionDoesNotStep) {
  KespImage* im = abc();
  KespLayer* fs = layer_new(im, 8, 8, RGBA_GIMAGE, "float", 255, 0);
  floating_sel_attach(fs, KESP_DRAWABLE(C));
  KespLayer* active = kesp_image_get_active_layer(im);
  open(im, 1, XK_Alt_L);
  tab();
  EXPECT_EQ(layer_select_state().current_layer, active);
  settle(50);
  widget_driver::screenshot("layer_select_floating.png");
  release(XK_Alt_L);
  EXPECT_EQ(kesp_image_get_active_layer(im), active);
}

// A plug-in deletes the layer shown, or closes the image, meanwhile.
TEST_F(LayerSelectTest, LayerOrImageGoneWhileShown) {
  KespImage* im = abc();
  open(im, 1, XK_Alt_L);
  ASSERT_EQ(layer_select_state().current_layer, B);
  kesp_image_remove_layer(im, B);
  undo_free(im);  // B is freed now
  tab();          // steps from a layer not in the stack
  EXPECT_NE(layer_select_state().current_layer, B);
  kesp_image_remove_layer(im, layer_select_state().current_layer);
  undo_free(im);
  release(XK_Alt_L);
  EXPECT_FALSE(layer_select_state().shown);
  EXPECT_FALSE(grabbed_by_someone());
  EXPECT_NE(kesp_image_get_active_layer(im), nullptr);

  KespImage* other = abc();
  open(other, 1, XK_Alt_L);
  ASSERT_TRUE(layer_select_state().shown);
  close_image(other);
  EXPECT_FALSE(layer_select_state().shown);
  EXPECT_FALSE(grabbed_by_someone()) << "the grab went with the image";
  EXPECT_EQ(layer_select_state().image, nullptr);
  release(XK_Alt_L);
}

}  // namespace
