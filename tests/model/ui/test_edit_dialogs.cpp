// The edit-buffer and offset dialogs on the X server, driven by their
// buttons: Copy Named through the query box, Paste Named Buffer (paste,
// delete across two open dialogs, cancel, window-manager close) and Offset.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/interface.h"
#include "bench/support/gui_events.h"
#include "model/channel_ops_offset.h"
#include "model/global_edit.h"
#include "model/named_buffers.h"
#include "widgets/widgets_ports.h"
#include "model/ui/named_buffers_ui.h"
#include "model/ui/offset_dialog.h"
#include "tests/model/image_fixture.h"
#include "tests/support/fake_display.h"
#include "tests/support/widget_tree.h"

namespace {

using namespace image_test;

// Opens the dialogs through the model's entry points, presses their real buttons, then checks
// windows, named buffers and layer pixels. pump() runs the GTK main loop until no event is
// pending; the tests call it after opening a dialog or clicking, so that windows have come or gone
// before toplevels() counts them. button(), find() and toplevels() reach widgets by label,
// predicate or window class, which also works where a test holds no dialog struct. The Dialogs
// fixture supplies an image with one layer, an active display and a palette, and closes whatever a
// test leaves open.
void pump() {
  while (gtk_events_pending()) gtk_main_iteration();
}

using widget_tree::all_widgets;
using widget_tree::label_of;

// Returns the first button in tree order with exactly this label, or nullptr, which the offset
// test uses to show that a choice is absent. Toggle, check and radio buttons derive from
// GtkButton, so they are found too.
GtkWidget* button(GtkWidget* top, const std::string& label) {
  for (GtkWidget* w : all_widgets(top))
    if (GTK_IS_BUTTON(w) && label_of(w) == label) return w;
  return nullptr;
}

template <typename Pred>
std::vector<GtkWidget*> find(GtkWidget* top, Pred pred) {
  std::vector<GtkWidget*> out;
  for (GtkWidget* w : all_widgets(top))
    if (pred(w)) out.push_back(w);
  return out;
}

// Hidden windows are left out, and a window without a class name is skipped before a std::string
// could be built from null. The result holds borrowed pointers in a separate vector, so TearDown
// can destroy the windows while walking it.
std::vector<GtkWidget*> toplevels(const char* wmclass) {
  std::vector<GtkWidget*> out;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (w->wmclass_name && std::string(w->wmclass_name) == wmclass &&
        GTK_WIDGET_VISIBLE(GTK_WIDGET(w)))
      out.push_back(GTK_WIDGET(w));
  }
  // Only the list cells are the caller's to free; the windows in them are not.
  g_list_free(all);
  return out;
}

// Reads the rows from the list widget itself, in display order, so a list that was not rebuilt
// shows up as stale labels.
std::vector<std::string> list_labels(PasteNamedDialog* pn) {
  std::vector<std::string> out;
  for (GList* l = GTK_LIST(pn->list)->children; l; l = l->next) out.push_back(label_of(GTK_WIDGET(l->data)));
  return out;
}

// The layer is RGB without alpha, filled with 5, 6, 7, while the background colour is 90, 91, 92:
// a pixel's value alone tells whether it came from the layer or from a background fill.
class Dialogs : public ImageTest {
 protected:
  static void SetUpTestSuite() {
    ImageTest::SetUpTestSuite();
    int argc = 0;
    ASSERT_TRUE(gtk_init_check(&argc, nullptr)) << "needs an X display";
    // Makes the decimal point a dot whatever the machine's locale, as in the "-3.9" that the
    // offset test types.
    setlocale(LC_NUMERIC, "C");
  }
  void SetUp() override {
    ImageTest::SetUp();
    im_ = image(64, 48);
    layer_ = layer_new(im_, 64, 48, RGB_GIMAGE, "Background", 255, 0);
    kesp_image_add_layer(im_, layer_, -1);
    fill_rect(KESP_DRAWABLE(layer_), 0, 0, 64, 48, {5, 6, 7});
    gdisp_ = {3, im_};
    kesp_service_set_active_display(gdisp_.display());
    const guchar fg[3] = {0, 0, 0}, bg[3] = {90, 91, 92};
    kesp_service_set_palette(fg, bg);
  }
  // A failed ASSERT can leave dialogs open, so they are closed here by window class. They go, and
  // their pending events are drained, before the named buffers and the images are freed, so that
  // no dialog outlives what it was opened on.
  void TearDown() override {
    kesp_service_set_active_display(nullptr);
    widgets_ports_install({});
    for (auto* cls : {"paste_named_buffer", "offset", "query_box"})
      for (GtkWidget* w : toplevels(cls)) gtk_widget_destroy(w);
    pump();
    named_buffers_free();
    global_edit_free();
    ImageTest::TearDown();
  }
  // Registers an opaque RGBA buffer and then destroys the tile manager it was made from, so the
  // registered entry must not need that manager any more. The tests give each buffer its own
  // width, which later identifies what was pasted.
  void add_buffer(const char* name, int w, int h) {
    TileManager* t = tile_manager_new(w, h, 4);
    fill_rect(t, 0, 0, w, h, {1, 2, 3, 255});
    named_buffer_new(t, name);
    tile_manager_destroy(t);
  }
  KespImage* im_;
  KespLayer* layer_;
  FakeDisplay gdisp_;
};

TEST_F(Dialogs, CopyNamedStoresTheBufferUnderTheEnteredName) {
  // The shell's own query box, installed as the shell does.
  WidgetsPorts shell = {};
  shell.query.string_box = query_string_box;
  widgets_ports_install(shell);
  // Selects columns 4 to 11 and rows 4 to 9. The stored buffer must therefore be 8 wide, and pixel
  // (5, 5), checked further down, lies inside the area that a cut would have changed.
  channel_combine_rect(im_->selection_mask, ADD, 4, 4, 8, 6);
  named_edit_copy(gdisp_.display());
  pump();
  auto boxes = toplevels("query_box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(boxes[0])), "Copy Named");
  auto entries = find(boxes[0], [](GtkWidget* w) { return GTK_IS_ENTRY(w); });
  ASSERT_EQ(entries.size(), 1u);
  gtk_entry_set_text(GTK_ENTRY(entries[0]), "piece");
  gtk_button_clicked(GTK_BUTTON(button(boxes[0], "OK")));
  pump();
  ASSERT_EQ(g_slist_length(named_buffers_list()), 1u);
  auto* nb = static_cast<NamedBuffer*>(named_buffers_list()->data);
  EXPECT_STREQ(nb->name, "piece");
  EXPECT_EQ(tile_manager_width(nb->buf), 8);
  // The layer has three bytes a pixel, the buffer four: the copy gains an opaque alpha.
  EXPECT_EQ(get(nb->buf, 0, 0), (Bytes{5, 6, 7, 255}));
  EXPECT_EQ(get(KESP_DRAWABLE(layer_), 5, 5), (Bytes{5, 6, 7}));  // copied, not cut
  EXPECT_TRUE(toplevels("query_box").empty());

  // Cut Named of a window closed before OK touches nothing.
  named_edit_cut(gdisp_.display());
  pump();
  boxes = toplevels("query_box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(boxes[0])), "Cut Named");
  // The display goes away between opening the box and pressing OK, so the OK handler has to cope
  // with a target that is no longer active. The selection still stands, so a cut that went ahead
  // would change pixel (5, 5) and add a second buffer.
  kesp_service_set_active_display(nullptr);  // the window went away
  gtk_button_clicked(GTK_BUTTON(button(boxes[0], "OK")));
  pump();
  EXPECT_EQ(g_slist_length(named_buffers_list()), 1u);
  EXPECT_EQ(get(KESP_DRAWABLE(layer_), 5, 5), (Bytes{5, 6, 7}));
}

TEST_F(Dialogs, PasteNamedBufferPastesTheSelectedBuffer) {
  add_buffer("small", 4, 2);
  add_buffer("big", 10, 8);
  channel_combine_rect(im_->selection_mask, ADD, 0, 0, 20, 20);
  named_edit_paste(gdisp_.display());
  pump();
  auto shells = toplevels("paste_named_buffer");
  ASSERT_EQ(shells.size(), 1u);
  GtkWidget* shell = shells[0];
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shell)), "Paste Named Buffer");
  EXPECT_STREQ(GTK_WINDOW(shell)->wmclass_class, "Kesp");
  PasteNamedDialog* pn = nullptr;
  // named_edit_paste is called without taking a dialog struct from it, so the list is looked up in
  // the widget tree.
  GtkWidget* list = find(shell, [](GtkWidget* w) { return GTK_IS_LIST(w); }).at(0);
  ASSERT_TRUE(list);
  for (GtkWidget* b : {button(shell, "Paste"), button(shell, "Delete"), button(shell, "Cancel")})
    ASSERT_TRUE(b);
  EXPECT_TRUE(GTK_WIDGET_HAS_DEFAULT(button(shell, "Paste")));
  GtkWidget* replace = button(shell, "Replace Current Selection");
  ASSERT_TRUE(replace);
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(replace)));

  std::vector<std::string> labels;
  for (GList* l = GTK_LIST(list)->children; l; l = l->next) labels.push_back(label_of(GTK_WIDGET(l->data)));
  // Rows follow the order in which the buffers were added, which makes index 1 below the "big"
  // one.
  EXPECT_EQ(labels, (std::vector<std::string>{"small", "big"}));
  (void)pn;

  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(replace), TRUE);  // paste into off
  gtk_list_select_item(GTK_LIST(list), 1);
  gtk_button_clicked(GTK_BUTTON(button(shell, "Paste")));
  pump();
  EXPECT_TRUE(toplevels("paste_named_buffer").empty());
  ASSERT_TRUE(im_->floating_sel);
  EXPECT_EQ(KESP_DRAWABLE(im_->floating_sel)->width, 10);
  // The paste is centred on the selection: columns 0 to 19 have their centre at 10, and half of
  // the buffer's width of 10 is 5, so it starts at 5.
  EXPECT_EQ(KESP_DRAWABLE(im_->floating_sel)->offset_x, 10 - 5);
  EXPECT_TRUE(qimage_mask_is_empty(im_));  // replaced, not pasted into
}

TEST_F(Dialogs, DeleteInOneDialogRebuildsEveryOpenList) {
  add_buffer("a", 2, 2);
  add_buffer("b", 3, 3);
  PasteNamedDialog* one = paste_named_buffer_dialog(gdisp_.display());
  PasteNamedDialog* two = paste_named_buffer_dialog(gdisp_.display());
  pump();
  // Pasting into the selection is the starting state, the reverse of the "Replace Current
  // Selection" toggle, which starts off.
  EXPECT_TRUE(two->paste_into);
  // Both dialogs have "a" selected when it is deleted, so the second one loses its selected row
  // through a click it never received.
  gtk_list_select_item(GTK_LIST(two->list), 0);  // "a" chosen in the second
  gtk_list_select_item(GTK_LIST(one->list), 0);
  gtk_button_clicked(GTK_BUTTON(button(one->shell, "Delete")));
  pump();
  EXPECT_EQ(list_labels(one), std::vector<std::string>{"b"});
  EXPECT_EQ(list_labels(two), std::vector<std::string>{"b"});
  EXPECT_EQ(g_slist_length(named_buffers_list()), 1u);
  EXPECT_EQ(toplevels("paste_named_buffer").size(), 2u);  // Delete keeps it open

  // Pasting in the other dialog can only paste what is still there.
  gtk_list_select_item(GTK_LIST(two->list), 0);
  // Index 0 is now "b". The width of 3 checked below proves it, since the deleted "a" would have
  // pasted 2 columns.
  gtk_button_clicked(GTK_BUTTON(button(two->shell, "Paste")));
  pump();
  ASSERT_TRUE(im_->floating_sel);
  EXPECT_EQ(KESP_DRAWABLE(im_->floating_sel)->width, 3);

  // Paste closed only its own dialog; the first is still open, and its Cancel must bring the count
  // to zero.
  gtk_button_clicked(GTK_BUTTON(button(one->shell, "Cancel")));
  pump();
  EXPECT_TRUE(toplevels("paste_named_buffer").empty());
}

TEST_F(Dialogs, WindowManagerCloseFreesThePasteDialog) {
  add_buffer("x", 2, 2);
  PasteNamedDialog* pn = paste_named_buffer_dialog(gdisp_.display());
  pump();
  // Sends the delete event that a window manager's close button would cause. It needs the shell's
  // GdkWindow, which exists once the shell is realized, and pn is not used after it.
  gui_events::deliver(gui_events::delete_event(pn->shell->window));
  pump();
  EXPECT_TRUE(toplevels("paste_named_buffer").empty());
  EXPECT_EQ(im_->floating_sel, nullptr);
}

TEST_F(Dialogs, OffsetDialogWithoutAlphaOffersBackgroundOnly) {
  OffsetDialog* od = channel_ops_offset_dialog(im_);
  ASSERT_TRUE(od);
  pump();
  auto shells = toplevels("offset");
  ASSERT_EQ(shells.size(), 1u);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(od->dlg)), "Offset");
  EXPECT_TRUE(button(od->dlg, "Background"));
  // The layer has no alpha channel, so there is nothing transparent to fill with and the button is
  // not built at all.
  EXPECT_FALSE(button(od->dlg, "Transparent"));
  EXPECT_FALSE(od->transparent);
  EXPECT_TRUE(od->wrap_around);
  // Wrapping around vacates no pixels, so the fill choices stay greyed out until the toggle is
  // switched off.
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(od->fill_options));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(od->off_x_entry)), "0");

  GtkWidget* wrap = button(od->dlg, "Wrap-Around");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(wrap), FALSE);
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(od->fill_options));
  gtk_button_clicked(GTK_BUTTON(button(od->dlg, "Offset by (x/2),(y/2)")));
  // Half of the 64 × 48 image: 32 and 24.
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(od->off_x_entry)), "32");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(od->off_y_entry)), "24");
  gtk_entry_set_text(GTK_ENTRY(od->off_y_entry), "-3.9");  // truncated toward zero
  gtk_button_clicked(GTK_BUTTON(button(od->dlg, "OK")));
  pump();
  EXPECT_TRUE(toplevels("offset").empty());
  KespDrawable* d = KESP_DRAWABLE(layer_);
  // With x = 32, columns 0 to 31 are vacated and column 32 shows the old column 0. With y = -3,
  // rows 3 to 47 move up to 0 to 44 and rows 45 to 47 are vacated. Rounding -3.9 to -4 would have
  // left row 44 to the background as well.
  EXPECT_EQ(get(d, 31, 10), (Bytes{90, 91, 92}));  // vacated: background
  EXPECT_EQ(get(d, 32, 10), (Bytes{5, 6, 7}));
  EXPECT_EQ(get(d, 40, 44), (Bytes{5, 6, 7}));
  EXPECT_EQ(get(d, 40, 45), (Bytes{90, 91, 92}));
}

TEST_F(Dialogs, OffsetDialogWithAlphaStartsTransparentAndClosesWithItsImage) {
  KespImage* im = image(20, 20);
  KespLayer* l = layer_new(im, 20, 20, RGBA_GIMAGE, "A", 255, 0);
  kesp_image_add_layer(im, l, -1);
  OffsetDialog* od = channel_ops_offset_dialog(im);
  ASSERT_TRUE(od);
  GtkWidget* tr = button(od->dlg, "Transparent");
  ASSERT_TRUE(tr);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(tr)));
  EXPECT_TRUE(od->transparent);
  // The two choices exclude each other: switching Background on must also clear the dialog's
  // transparent flag.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button(od->dlg, "Background")), TRUE);
  EXPECT_FALSE(od->transparent);
  EXPECT_TRUE(od->background);
  pump();
  // od must not be used after this, as its dialog closes with the image; the variable is assigned
  // afresh below.
  release(im);  // the image goes; its dialog goes with it
  pump();
  EXPECT_TRUE(toplevels("offset").empty());

  od = channel_ops_offset_dialog(im_);
  gtk_button_clicked(GTK_BUTTON(button(od->dlg, "Cancel")));
  pump();
  EXPECT_TRUE(toplevels("offset").empty());
}

}  // namespace
