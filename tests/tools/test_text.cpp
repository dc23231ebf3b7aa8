// Text rendering in the server's bitmap fonts (0/255 masks, borders,
// antialiasing in ninths, layers or floating selections, one undo step,
// empty text, missing fonts, text wider than 16-bit coordinates), and the
// Text tool on a real window: the font dialog, OK, the first font it offers
// and a name typed into it, dragging the floating text, the cursors and the
// dynamic-text plug-in missing.
#include <glib/gstdio.h>

#include <set>
#include <string>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "display/qdisplay_update.h"
#include "pdb/procedural_db.h"
#include "bench/support/gui_events.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"
#include "tests/support/screenshot.h"
#include "tests/support/tool_window.h"
#include "tests/widgets/widget_driver.h"
#include "tools/select/select_ops.h"
#include "tools/text_tool.h"
#include "tools/text/text_xlfd.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

using namespace display_test;

namespace {

// 7 × 13 cells, ascent 11, descent 2.
const char* kFixed = "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1";
// A bitmap font whose three-times size the server has too.
const char* kSmall = "-adobe-helvetica-medium-r-normal--8-80-75-75-p-*-iso8859-1";
// kSmall with its pixel size 8 and point size 80 both multiplied by three and the other fields
// unchanged, which is exactly what text_resize_font must produce from it.
const char* kSmallTripled = "-adobe-helvetica-medium-r-normal--24-240-75-75-p-*-iso8859-1";

// Renders straight into images without needing a window. Images passed through keep() belong to
// the fixture, which deletes them at the end; an image handed to open_window is not put on that
// list.
class TextTest : public tools_test::ToolWindowTest {
 protected:
  // Builds an image whose single layer, "bg", has the matching type without alpha, so it is at
  // once the drawable that text can float over.
  static KespImage* plain(int w, int h, int base = RGB) {
    KespImage* im = qimage_new(w, h, base);
    int type = base == GRAY ? GRAY_GIMAGE : base == INDEXED ? INDEXED_GIMAGE : RGB_GIMAGE;
    if (base == INDEXED) {
      // 768 bytes are 256 entries of three. A map allocated here is zeroed, so entry 0 is black;
      // bytes 3 to 5 make entry 1 white, and num_cols says only these two count.
      if (!im->cmap) im->cmap = static_cast<guchar*>(g_malloc0(768));
      im->num_cols = 2;
      im->cmap[3] = im->cmap[4] = im->cmap[5] = 255;
    }
    KespLayer* l = layer_new(im, w, h, type, "bg", 255, 0);
    kesp_image_add_layer(im, l, -1);
    return im;
  }
  // The alpha is the last byte of a pixel, so this suits layers that text_render returns; on the
  // "bg" layer it would read a colour byte instead.
  static int alpha(KespLayer* l, int x, int y) {
    KespDrawable* d = KESP_DRAWABLE(l);
    return pixel_access::read_pixel(d->tiles, x, y)[d->bytes - 1];
  }
  // Collects the distinct alpha values of the whole layer. With 4 bytes a pixel it visits bytes 3,
  // 7, 11 and so on. A set of exactly {0, 255} therefore means no soft edges, and more values mean
  // antialiasing.
  static std::set<int> alphas(KespLayer* l) {
    KespDrawable* d = KESP_DRAWABLE(l);
    std::set<int> seen;
    const auto px = pixel_access::read_all(d->tiles);
    for (size_t i = d->bytes - 1; i < px.size(); i += d->bytes) seen.insert(px[i]);
    return seen;
  }
  void TearDown() override {
    // The images go before the base class tears down what it set up.
    for (KespImage* im : images) qimage_delete(im);
    ToolWindowTest::TearDown();
  }
  // Hands its argument back so that creation and registration fit in one expression, as in
  // keep(plain(10, 10)).
  KespImage* keep(KespImage* im) {
    images.push_back(im);
    return im;
  }
  std::vector<KespImage*> images;
};

TEST_F(TextTest, BitmapFontMaskBoundsAndBorders) {
  KespImage* im = keep(plain(200, 100));
  // Without a drawable the text becomes an ordinary layer of the image, not a floating selection,
  // and 3, 4 is where its top left corner lands.
  KespLayer* l0 = text_render(im, nullptr, 3, 4, kFixed, "Hi", 0, FALSE);
  ASSERT_NE(l0, nullptr);
  EXPECT_EQ(alphas(l0), (std::set<int>{0, 255}));
  EXPECT_FALSE(layer_is_floating_sel(l0));
  EXPECT_EQ(KESP_DRAWABLE(l0)->offset_x, 3);
  EXPECT_EQ(KESP_DRAWABLE(l0)->offset_y, 4);
  // The glyph bounds: ink touches every edge.
  KespDrawable* d0 = KESP_DRAWABLE(l0);
  int w = d0->width, h = d0->height;
  // Two cells of 7 plus 5 make 19, the width the string would have uncropped. Border 0 crops to
  // the ink, so the layer must be narrower than that.
  EXPECT_LT(w, 2 * 7 + 5);
  // True as soon as one pixel of the column is not fully transparent. Asked of the first and last
  // columns, it shows that the crop left no empty margin at either side.
  auto column_has_ink = [&](int x) {
    for (int y = 0; y < h; y++)
      if (alpha(l0, x, y)) return true;
    return false;
  };
  EXPECT_TRUE(column_has_ink(0));
  EXPECT_TRUE(column_has_ink(w - 1));

  KespLayer* l5 = text_render(im, nullptr, 0, 0, kFixed, "Hi", 5, FALSE);
  ASSERT_NE(l5, nullptr);
  // The border is added on both sides of the cropped size, so 5 makes each dimension 10 larger,
  // and pixel 4, 4 still lies inside the empty margin.
  EXPECT_EQ(KESP_DRAWABLE(l5)->width, w + 10);
  EXPECT_EQ(KESP_DRAWABLE(l5)->height, h + 10);
  EXPECT_EQ(alpha(l5, 4, 4), 0);

  // Border -1: the measured size, uncropped.
  KespLayer* whole = text_render(im, nullptr, 0, 0, kFixed, "Hi\n\nthere", -1, FALSE);
  ASSERT_NE(whole, nullptr);
  // The longest line, "there", has five cells: 5 * 7 + 5 = 40. The string has three lines, but the
  // empty one in the middle adds no height, which leaves 2 * 13 = 26.
  EXPECT_EQ(KESP_DRAWABLE(whole)->width, 5 * 7 + 5);
  EXPECT_EQ(KESP_DRAWABLE(whole)->height, 2 * 13);
  int width, height, ascent, descent;
  // The measuring call must agree with the uncropped layer. Width and height cover the whole text,
  // while ascent and descent describe a single line, hence 13 and not 26.
  ASSERT_TRUE(text_get_extents(kFixed, "Hi\n\nthere", &width, &height, &ascent, &descent));
  EXPECT_EQ(width, 40);
  EXPECT_EQ(height, 26);
  EXPECT_EQ(ascent + descent, 13);
}

TEST_F(TextTest, AntialiasedInNinths) {
  KespImage* im = keep(plain(200, 100, GRAY));
  // text_resize_font takes the address of the string and may replace it, so it gets a heap copy
  // that is freed here, not the literal itself.
  char* name = g_strdup(kSmall);
  text_resize_font(&name, 3);
  EXPECT_STREQ(name, kSmallTripled);
  // For antialiasing the caller passes the font already tripled; the renderer averages each 3 × 3
  // block into one pixel.
  KespLayer* l = text_render(im, nullptr, 0, 0, name, "Wave", 0, TRUE);
  g_free(name);
  ASSERT_NE(l, nullptr);
  std::set<int> ninths;
  // A block has 0 to 9 inked pixels out of nine, so only ten values can occur. Integer division
  // rounds them down: 0, 28, 56, 85, 113, 141, 170, 198, 226, 255.
  for (int k = 0; k <= 9; k++) ninths.insert(k * 255 / 9);
  std::set<int> seen = alphas(l);
  for (int a : seen) EXPECT_TRUE(ninths.count(a)) << a;
  EXPECT_GT(seen.size(), 4u);  // edges in between, not only 0 and 255
  // Averaged down: about the small font's size.
  int width, height, ascent, descent;
  ASSERT_TRUE(text_get_extents(kSmall, "Wave", &width, &height, &ascent, &descent));
  // Had the averaging been left out, the height would be near that of the 24 pixel font and break
  // this bound.
  EXPECT_LE(KESP_DRAWABLE(l)->height, height + 2);
}

// Over the active drawable the text floats; one undo takes it away and
// brings the cleared selection back.
TEST_F(TextTest, FloatingOverTheDrawableOneUndoStep) {
  KespImage* im = keep(plain(100, 60));
  // Selects pixels 10 to 29 in both directions, so that there is a selection for the floating text
  // to clear and for the undo to restore.
  rect_select(im, 10, 10, 20, 20, REPLACE, FALSE, 0);
  KespDrawable* bg = kesp_image_active_drawable(im);
  KespLayer* l = text_render(im, bg, 5, 6, kFixed, "ok", 0, FALSE);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(layer_is_floating_sel(l));
  EXPECT_EQ(kesp_image_floating_sel(im), l);
  EXPECT_TRUE(qimage_mask_is_empty(im));
  // A single pop has to revert everything: the floating layer, its place in the layer list, and
  // the cleared mask. Pixel 15, 15 lies inside the old selection and must read 255 again.
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(kesp_image_floating_sel(im), nullptr);
  EXPECT_EQ(g_slist_length(im->layers), 1u);
  EXPECT_EQ(channel_value(kesp_image_get_mask(im), 15, 15), 255);
}

TEST_F(TextTest, EmptyTextAndMissingFonts) {
  KespImage* im = keep(plain(50, 50));
  {
    LogCapture log;
    // Text with nothing to draw gives null quietly, whatever the border or antialiasing: only
    // newlines, only blanks, or no characters. No message is logged and no layer is left in the
    // image.
    EXPECT_EQ(text_render(im, nullptr, 0, 0, kFixed, "\n\n\n", 0, FALSE), nullptr);
    EXPECT_EQ(text_render(im, nullptr, 0, 0, kFixed, "\n\n\n", -1, TRUE), nullptr);
    EXPECT_EQ(text_render(im, nullptr, 0, 0, kFixed, "   \n ", 0, FALSE), nullptr);
    EXPECT_EQ(text_render(im, nullptr, 0, 0, kFixed, "", 0, FALSE), nullptr);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(g_slist_length(im->layers), 1u);
  }
  // A well-formed name that the server has no font for, so the failure comes from the lookup and
  // not from parsing.
  const char* missing = "-nobody-nonesuch-medium-r-normal--13-120-75-75-c-70-iso8859-1";
  {
    LogCapture log;
    EXPECT_EQ(text_render(im, nullptr, 0, 0, missing, "x", 0, FALSE), nullptr);
    EXPECT_EQ(log.texts(G_LOG_LEVEL_MESSAGE),
              std::vector<std::string>{std::string("Font '") + missing + "' not found."});
  }
  {
    LogCapture log;
    // The same failure with antialiasing on adds a hint to the message, since the tripled size may
    // be what the server lacks.
    EXPECT_EQ(text_render(im, nullptr, 0, 0, missing, "x", 0, TRUE), nullptr);
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE,
                             "not found.\nIf you don't have scalable fonts, try turning off "
                             "antialiasing in the tool options."));
  }
  int w, h, a, d;
  // Measuring fails by its return value both for an unknown font and for text whose lines are all
  // empty.
  EXPECT_FALSE(text_get_extents(missing, "x", &w, &h, &a, &d));
  EXPECT_FALSE(text_get_extents(kFixed, "\n", &w, &h, &a, &d));
}

// Window-system coordinates are 16 bits: a line 35 000 pixels wide is
// drawn right to its end, every cell the same as the first.
TEST_F(TextTest, WiderThanSixteenBitCoordinates) {
  KespImage* im = keep(plain(10, 10));
  // 5000 cells of 7 pixels make 35 000, beyond 32 767, the largest signed 16-bit coordinate.
  const std::string line(5000, 'M');
  KespLayer* l = text_render(im, nullptr, 0, 0, kFixed, line.c_str(), -1, FALSE);
  ASSERT_NE(l, nullptr);
  KespDrawable* d = KESP_DRAWABLE(l);
  ASSERT_EQ(d->width, 5000 * 7 + 5);
  const Bytes first = pixel_access::read_rect(d->tiles, 0, 0, 7, 13);
  int ink = 0;
  // Steps through the alpha bytes of the four-byte pixels. Without this count, a layer left blank
  // throughout would pass the comparisons below.
  for (size_t i = 3; i < first.size(); i += 4) ink += first[i] != 0;
  EXPECT_GT(ink, 10);
  // Cell 4681 starts at 7 * 4681 = 32 767, the last coordinate that fits, and so straddles the
  // limit; 4682 is the first cell wholly beyond it, and 4999 is the last of the line.
  for (int k : {1, 2000, 4681, 4682, 4999})
    EXPECT_EQ(pixel_access::read_rect(d->tiles, 7 * k, 0, 7, 13), first) << "cell " << k;
}

// ---- The tool ----

class TextToolTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    // Selected after the base SetUp, which would otherwise have the last word on the active tool.
    tools_select(TEXT);
  }
  // Image pixel to canvas position. Tests think in image pixels, but the synthesized events carry
  // canvas coordinates.
  static void at(QDisplay* d, int ix, int iy, int* sx, int* sy) {
    qdisplay_transform_coords(d, ix, iy, sx, sy, FALSE);
  }
  // Moves there first, as a real pointer would, so the tool sees a hover before the press. Pending
  // events are then run so that a dialog the click opens is up on return.
  static void click(QDisplay* d, int ix, int iy) {
    int x, y;
    at(d, ix, iy, &x, &y);
    canvas_motion(d, x, y, 0);
    canvas_button(d, GDK_BUTTON_PRESS, 1, x, y, 0);
    canvas_button(d, GDK_BUTTON_RELEASE, 1, x, y, GDK_BUTTON1_MASK);
    run_pending();
  }
  // Fills in the dialog's widgets directly, without key events. The dialog must exist already, so
  // a click comes first.
  static void choose(const char* font, const char* text) {
    TextToolDialog* dlg = text_tool_dialog_get();
    gtk_entry_set_text(GTK_ENTRY(dlg->font_entry), font);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(dlg->text_view)), text, -1);
  }
  static ToolOptions* options() { return tool_info[TEXT].options; }
  // Finds an option by its position in the options box, so the indexes follow the packing order: 0
  // is antialiasing and 3 is the dynamic text switch. Only the list is freed; the widgets stay
  // with their container.
  static GtkWidget* option_widget(int n) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(options()->main_vbox));
    auto* w = GTK_WIDGET(g_list_nth_data(kids, n));
    g_list_free(kids);
    return w;
  }
};

TEST_F(TextToolTest, ClickOpensTheDialogOkRendersAtThePixel) {
  KespImage* white = plain(120, 80);
  pixel_access::fill_rect(KESP_DRAWABLE(kesp_image_active_drawable(white))->tiles, 0, 0, 120, 80,
                          {255, 255, 255});
  QDisplay* d = open_window(white);
  click(d, 20, 15);
  TextToolDialog* dlg = text_tool_dialog_get();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(dlg->shell));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dlg->shell)), "Text Tool");
  EXPECT_GT(GTK_CLIST(dlg->font_list)->rows, 10);
  choose(kSmall, "Text");
  // Moves the dialog off the image, then lets it repaint before the screenshot is taken.
  gtk_window_move(GTK_WINDOW(dlg->shell), 300, 0);
  gui_events::settle(150, 10);
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/text-tool-dialog.png"));
  gtk_button_clicked(GTK_BUTTON(dlg->ok_button));
  run_pending();
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(dlg->shell));
  KespLayer* text = kesp_image_floating_sel(d->image);
  ASSERT_NE(text, nullptr);
  // The text starts at the pixel that was clicked, 20, 15, not at the position of the pointer on
  // the canvas.
  EXPECT_EQ(KESP_DRAWABLE(text)->offset_x, 20);
  EXPECT_EQ(KESP_DRAWABLE(text)->offset_y, 15);
  EXPECT_GT(alphas(text).size(), 2u);  // antialiased by default
  // These tests leave the model's redraw requests unwired: redraw by hand.
  qdisplays_update_full(d->image);
  qdisplays_flush();
  gui_events::settle(150, 10);
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/text-rendered.png"));

  // The cursor shows the floating text under the pointer.
  int sx, sy;
  // One pixel inside the text's corner at 20, 15; the second position, 100, 70, is well clear of
  // it, and the cursor must differ between the two.
  at(d, 21, 16, &sx, &sy);
  canvas_motion(d, sx, sy, 0);
  EXPECT_EQ(d->current_cursor, 52);
  at(d, 100, 70, &sx, &sy);
  canvas_motion(d, sx, sy, 0);
  EXPECT_EQ(d->current_cursor, 152);

  // A click on the floating text drags it.
  int x0, y0;
  at(d, 22, 17, &x0, &y0);
  canvas_motion(d, x0, y0, 0);
  canvas_button(d, GDK_BUTTON_PRESS, 1, x0, y0, 0);
  canvas_motion(d, x0 + 5, y0 + 3, GDK_BUTTON1_MASK);
  canvas_motion(d, x0 + 10, y0 + 6, GDK_BUTTON1_MASK);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, x0 + 10, y0 + 6, GDK_BUTTON1_MASK);
  run_pending();
  // The drag covers 10 by 6 pixels in two motions: 20 + 10 = 30 and 15 + 6 = 21. Pressing on the
  // text must not bring the dialog back.
  EXPECT_EQ(KESP_DRAWABLE(text)->offset_x, 30);
  EXPECT_EQ(KESP_DRAWABLE(text)->offset_y, 21);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(dlg->shell));
  floating_sel_anchor(text);
}

// What the chooser offers first is readable: its first font, a scalable
// one named without a size, takes 24 points (25 pixels at the image's 75
// dpi). A name typed into the Font entry and confirmed with Return is the
// one rendered.
TEST_F(TextToolTest, TheFirstFontIsReadableAndATypedNameIsUsed) {
  KespImage* im = plain(300, 120);
  pixel_access::fill_rect(KESP_DRAWABLE(kesp_image_active_drawable(im))->tiles, 0, 0, 300, 120,
                          {255, 255, 255});
  // The bitmap fonts' own resolution: the typed name is rendered as it is.
  kesp_image_set_resolution(im, 75, 75);
  QDisplay* d = open_window(im);
  click(d, 10, 10);
  TextToolDialog* dlg = text_tool_dialog_get();
  ASSERT_NE(dlg, nullptr);
  gtk_window_move(GTK_WINDOW(dlg->shell), 320, 0);
  gui_events::settle(150, 10);
  // Typed keys need the window to have the focus; without a window manager the test gives it by
  // hand.
  widget_driver::window_focus(dlg->shell, true);
  // As the chooser opens: its first row chosen, no text yet (the dialog is
  // kept from the tests before), then the text typed.
  gtk_clist_select_row(GTK_CLIST(dlg->font_list), 0, 0);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(dlg->text_view)), "", -1);
  const std::string first = gtk_entry_get_text(GTK_ENTRY(dlg->font_entry));
  int start, end;
  // Counting from 0, field 6 of a font name is the pixel size and the next is the point size.
  // Zeros in both mark a scalable font, so the name read from start begins "0-0-".
  text_field_edges(first.c_str(), 6, &start, &end);
  ASSERT_EQ(first.substr(size_t(start), 4), "0-0-") << first << ": a scalable font first";
  gtk_widget_grab_focus(dlg->text_view);
  widget_driver::type(dlg->text_view, "Hello");
  widget_driver::click(dlg->ok_button);
  run_pending();
  KespLayer* text = kesp_image_floating_sel(d->image);
  ASSERT_NE(text, nullptr) << first;
  EXPECT_GE(KESP_DRAWABLE(text)->height, 14) << first << " is too small to read";
  EXPECT_LE(KESP_DRAWABLE(text)->height, 40) << first;
  qdisplays_update_full(d->image);
  qdisplays_flush();
  gui_events::settle(150, 10);
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/text-first-font.png"));
  // Anchored before the second round, so that the floating selection found after Return can only
  // be the new text.
  floating_sel_anchor(text);

  // Typed and confirmed with Return: that name, not the selected row.
  click(d, 10, 60);
  ASSERT_TRUE(GTK_WIDGET_VISIBLE(dlg->shell));
  widget_driver::window_focus(dlg->shell, true);
  gtk_widget_grab_focus(dlg->font_entry);
  // Selects the whole entry, so the typed name replaces the old one and is not inserted into it.
  gtk_editable_select_region(GTK_EDITABLE(dlg->font_entry), 0, -1);
  widget_driver::type(dlg->font_entry, kSmall);
  ASSERT_STREQ(gtk_entry_get_text(GTK_ENTRY(dlg->font_entry)), kSmall);
  widget_driver::key(dlg->font_entry, GDK_Return);
  run_pending();
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(dlg->shell)) << "Return confirms as OK does";
  text = kesp_image_floating_sel(d->image);
  ASSERT_NE(text, nullptr);
  // A reference made in a spare image: the tool has to triple kSmall itself and render it
  // antialiased. "Hello" is still in the dialog from the first round, so the sizes must match.
  KespLayer* want =
      text_render(keep(plain(10, 10)), nullptr, 0, 0, kSmallTripled, "Hello", 0, TRUE);
  ASSERT_NE(want, nullptr);
  EXPECT_EQ(KESP_DRAWABLE(text)->width, KESP_DRAWABLE(want)->width);
  EXPECT_EQ(KESP_DRAWABLE(text)->height, KESP_DRAWABLE(want)->height);
  EXPECT_EQ(KESP_DRAWABLE(text)->offset_y, 60);
  qdisplays_update_full(d->image);
  qdisplays_flush();
  gui_events::settle(150, 10);
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/text-typed-font.png"));
  floating_sel_anchor(text);
}

TEST_F(TextToolTest, IndexedImagesAreNotAntialiased) {
  QDisplay* d = open_window(plain(120, 80, INDEXED));
  click(d, 4, 4);
  choose(kSmall, "Text");
  gtk_button_clicked(GTK_BUTTON(text_tool_dialog_get()->ok_button));
  run_pending();
  KespLayer* text = kesp_image_floating_sel(d->image);
  ASSERT_NE(text, nullptr);
  // The same font and text give soft edges on an RGB image. Here the alphas must be exactly 0 and
  // 255, although the option is on by default.
  EXPECT_EQ(alphas(text), (std::set<int>{0, 255}));
  floating_sel_anchor(text);
}

TEST_F(TextToolTest, CancelAndCloseHide) {
  QDisplay* d = open_window(plain(60, 40));
  click(d, 4, 4);
  TextToolDialog* dlg = text_tool_dialog_get();
  ASSERT_TRUE(GTK_WIDGET_VISIBLE(dlg->shell));
  gtk_button_clicked(GTK_BUTTON(dlg->cancel_button));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(dlg->shell));
  click(d, 4, 4);
  ASSERT_TRUE(GTK_WIDGET_VISIBLE(dlg->shell));
  // Delivers what a window's close button sends. GTK destroys a window whose delete event goes
  // unhandled, so the same dialog pointer afterwards shows that it was merely hidden.
  gui_events::deliver(gui_events::delete_event(dlg->shell->window));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(dlg->shell));
  EXPECT_EQ(text_tool_dialog_get(), dlg);  // kept
  EXPECT_EQ(kesp_image_floating_sel(d->image), nullptr);
}

TEST_F(TextToolTest, DynamicTextMissing) {
  QDisplay* d = open_window(plain(60, 40));
  GtkWidget* dynamic = option_widget(3);
  ASSERT_TRUE(GTK_IS_CHECK_BUTTON(dynamic));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dynamic), TRUE);
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(option_widget(0)));  // Antialiasing
  LogCapture log;
  // The dialog outlives a test: it may be absent, hidden or still showing here. The test therefore
  // compares its state before and after the click and does not demand that it be hidden.
  const bool shown_before = text_tool_dialog_get() && GTK_WIDGET_VISIBLE(text_tool_dialog_get()->shell);
  click(d, 4, 4);
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE,
                           "text_call_runglyph: runGlyph procedure lookup failed"));
  EXPECT_EQ(text_tool_dialog_get() && GTK_WIDGET_VISIBLE(text_tool_dialog_get()->shell),
            shown_before);
  // The tool's options are shared by the tests that follow, so the switch is put back.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dynamic), FALSE);
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(option_widget(0)));
}

// With "Use Dynamic Text" a click runs the plug-in with the run mode
// interactive, the image and its active drawable, and opens no dialog.
TEST_F(TextToolTest, DynamicTextRunsThePlugIn) {
  QDisplay* d = open_window(plain(60, 40));
  TempDir dir;
  const std::string log = dir.file("args");
  // Set before the click starts the plug-in, which finds in it the file to write its arguments to.
  g_setenv("KESP_DYNTEXT_LOG", log.c_str(), TRUE);
  static ProcedureArgDef args[] = {{PDB_INT32, "run_mode", ""}, {PDB_IMAGE, "image", ""},
                                   {PDB_DRAWABLE, "drawable", ""}};
  ProcedureRecord rec = {};
  rec.name = "plug_in_dynamic_text";
  rec.proc_type = PLUGIN;
  rec.num_args = 3;
  rec.args = args;
  rec.exec.filename = const_cast<char*>(KESP_DYNTEXT_PATH);
  // The record is a local registered by its address, so it is unregistered at the end of the test,
  // before it goes out of scope.
  procedural_db_register(&rec);
  GtkWidget* dynamic = option_widget(3);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dynamic), TRUE);
  const bool shown_before = text_tool_dialog_get() && GTK_WIDGET_VISIBLE(text_tool_dialog_get()->shell);
  click(d, 4, 4);
  // The plug-in runs on its own while the main loop turns, so the test polls for its file, at most
  // 500 times.
  for (int i = 0; i < 500 && !g_file_test(log.c_str(), G_FILE_TEST_EXISTS); i++)
    gui_events::settle(10, 5);
  // The file can exist before its contents are written, hence a little more time before reading.
  gui_events::settle(50, 10);
  gchar* text = nullptr;
  ASSERT_TRUE(g_file_get_contents(log.c_str(), &text, nullptr, nullptr));
  // One line with the run mode, 0 for interactive, then the image and drawable IDs, in the order
  // of the declared arguments.
  const std::string expect = "0 " + std::to_string(pdb_image_to_id(d->image)) + " " +
                             std::to_string(drawable_ID(kesp_image_active_drawable(d->image))) + "\n";
  EXPECT_EQ(text, expect);
  g_free(text);
  EXPECT_EQ(text_tool_dialog_get() && GTK_WIDGET_VISIBLE(text_tool_dialog_get()->shell),
            shown_before);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dynamic), FALSE);
  procedural_db_unregister_record(&rec);
  g_unsetenv("KESP_DYNTEXT_LOG");
}

}  // namespace
