// The New Image dialog: the memory text and its thresholds, what a new
// dialog proposes, the confirmation at the maximum size, the linked
// resolutions, Reset, closing with the confirmation open, and the image it
// makes.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/support/model_port.h"
#include "base/kespunit.h"
#include "base/settings.h"
#include "dialogs/file_new_dialog.h"
#include "display/qdisplay.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/global_edit.h"
#include "model/image_mask.h"
#include "model/model_ports.h"
#include "tests/display/window_support.h"
#include "tests/support/screenshot.h"
#include "widgets/chain_button.h"
#include "widgets/size_entry.h"

using namespace display_test;

namespace {

// Exercises the New Image dialog from the values it proposes to the image it makes, along with the
// size text it shows. The tests open a dialog through the File/New callback, take its record,
// change the adjustments and toggles behind its widgets, click its buttons and read back the
// record or the image list. Remembered values, the cut buffer and max_new_image_size outlive a
// dialog: the fixture clears the first two, and a test that changes the limit puts it back. A
// record lasts only as long as its dialog, so after a successful OK the results come from
// context_display or a newly opened dialog.
TEST(FileNewPrintSize, FormatsAndThresholds) {
  // The cases sit on both sides of each change of format. Plain bytes run to 4095, then two
  // decimals below 10 KB, one below 100 KB, and whole KB up to 1 MB. Decimals are rounded, so
  // 10239 bytes (9.999 KB) reads "10.00 KB", but whole KB are cut off, so 1048575 bytes reads
  // "1023 KB" and not 1024.
  struct Case {
    double bytes;
    const char* text;
  } cases[] = {
      {0, "0 Bytes"},
      {63 * 64, "4032 Bytes"},
      {4095, "4095 Bytes"},
      {4096, "4.00 KB"},             // 64 × 64 gray
      {10239, "10.00 KB"},
      {10240, "10.0 KB"},
      {100 * 100 * 3, "29.3 KB"},
      {102399, "100.0 KB"},
      {102400, "100 KB"},
      {256 * 256 * 3, "192 KB"},
      {256 * 256 * 4, "256 KB"},     // with Transparent fill
      {1048575, "1023 KB"},
      {1048576, "1.00 MB"},
      {1000.0 * 1000 * 3, "2.86 MB"},
      {10485760, "10.0 MB"},
      {2048.0 * 2048 * 4, "16.0 MB"},
      {4000.0 * 4000 * 3, "45.8 MB"},
  };
  for (const Case& c : cases) {
    char* text = file_new_print_size(c.bytes);
    EXPECT_STREQ(text, c.text) << c.bytes;
    // The text is newly allocated and belongs to the caller.
    g_free(text);
  }
}

// Finds toplevels by the class name given to the window manager, hidden ones included. The
// pointers are borrowed: they hold no reference and go stale once a window is destroyed.
std::vector<GtkWidget*> windows_of_class(const char* name) {
  std::vector<GtkWidget*> found;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    // A window need not have a class name, and strcmp must not be given null.
    if (w->wmclass_name && strcmp(w->wmclass_name, name) == 0) found.push_back(GTK_WIDGET(w));
  }
  g_list_free(all);
  return found;
}

// Starts each test with no remembered values and an empty cut buffer, and fails a test that logged
// a warning or a critical message even if its own checks passed.
class FileNewTest : public ImageWindowTest {
 protected:
  void SetUp() override {
    ImageWindowTest::SetUp();
    // Connects the model's cut buffer notice to the dialog code; the test that copies a rectangle
    // and then expects its size in a new dialog relies on it.
    static const ModelDialogsPort port = {.image_new_use_cut_buffer_size =
                                            file_new_reset_current_cut_buffer};
    replace_model_port(&ModelPorts::dialogs, port);
    // Without these two calls a dialog could propose what an earlier test made or copied instead
    // of the settings.
    file_new_forget();
    global_edit_free();
    // Counted after the base fixture's set-up, so images_made() reports only what the test itself
    // adds.
    images_before_ = g_slist_length(image_set->list);
  }
  void TearDown() override {
    for (const std::string& t : log_.texts(G_LOG_LEVEL_CRITICAL)) ADD_FAILURE() << t;
    for (const std::string& t : log_.texts(G_LOG_LEVEL_WARNING)) ADD_FAILURE() << t;
    // The loop walks a copy of the window list, so closing windows on the way does not disturb it.
    // The dialogs go, and their events are handled, before the port and the base fixture are taken
    // down.
    for (GtkWidget* w : windows_of_class("new_image")) close_window(w);
    pump();
    global_edit_free();
    reset_model_port(&ModelPorts::dialogs);
    ImageWindowTest::TearDown();
  }
  // Handles what is already queued and returns at once; it does not wait for events still to come
  // from the server.
  static void pump() {
    while (gtk_events_pending()) gtk_main_iteration();
  }

  // Opens a dialog (action 0: the toolbox's File/New) and returns its record.
  ImageNewDialog* open(guint action = 0) {
    // Several dialogs may be open together, so the new one is recognised as the window that was
    // not there before the callback ran.
    std::vector<GtkWidget*> before = windows_of_class("new_image");
    file_new_cmd_callback(nullptr, nullptr, action);
    pump();
    for (GtkWidget* w : windows_of_class("new_image"))
      if (std::find(before.begin(), before.end(), w) == before.end()) return file_new_dialog_of(w);
    ADD_FAILURE() << "no new dialog";
    // The failure is already recorded; a caller that goes on to use the record has to check for
    // null first.
    return nullptr;
  }
  // The window manager's close.
  static void close_window(GtkWidget* w) {
    gui_events::deliver(gui_events::delete_event(w->window));
  }
  // The size text is the label of the frame around the size fields. A frame without a label
  // returns null, which std::string cannot be built from.
  static std::string title(ImageNewDialog* d) {
    const char* t = gtk_frame_get_label(GTK_FRAME(d->size_frame));
    return t ? t : "";
  }
  // The adjustment holding a field's value in the unit now shown. Field 0 is the width or x, field
  // 1 the height or y. Setting it emits the same signal as an edit by the user, so the dialog's
  // own handlers run.
  static GtkAdjustment* value_of(KespSizeEntry* se, int field) {
    auto* f = static_cast<KespSizeEntryField*>(g_slist_nth_data(se->fields, guint(field)));
    return GTK_ADJUSTMENT(f->value_adjustment);
  }
  // The same field's reference value, which for the size entry is in pixels, so a test can set an
  // exact pixel size whatever unit is shown.
  static GtkAdjustment* pixels_of(KespSizeEntry* se, int field) {
    auto* f = static_cast<KespSizeEntryField*>(g_slist_nth_data(se->fields, guint(field)));
    return GTK_ADJUSTMENT(f->refval_adjustment);
  }
  guint images_made() { return g_slist_length(image_set->list) - images_before_; }

  guint images_before_ = 0;
};

TEST_F(FileNewTest, FirstOpeningProposesTheSettings) {
  ImageNewDialog* d = open();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d->dialog)), "New Image");
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->size_se, 0), 256);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->size_se, 1), 256);
  EXPECT_EQ(kesp_size_entry_get_unit(d->size_se), UNIT_INCH);
  // 256 pixels at 72 per inch are 3.5556 inches; the tolerance allows for a value rounded to two
  // decimals.
  EXPECT_NEAR(kesp_size_entry_get_value(d->size_se, 0), 3.56, 0.005);
  EXPECT_NEAR(gtk_adjustment_get_value(value_of(d->size_se, 1)), 3.56, 0.005);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->resolution_se, 0), 72);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->resolution_se, 1), 72);
  // Equal x and y resolutions start linked; the image with 150 and 75 further down starts
  // unlinked.
  EXPECT_TRUE(kesp_chain_button_get_active(d->couple_resolutions));
  EXPECT_TRUE(GTK_TOGGLE_BUTTON(d->type_w[0])->active);
  EXPECT_TRUE(GTK_TOGGLE_BUTTON(d->fill_type_w[BACKGROUND_FILL])->active);
  // 256 × 256 × 3 bytes are 196608, or 192 KB.
  EXPECT_EQ(title(d), "Image Size: 192 KB");
  // Enter activates the default widget when the focused one does not use the key, so here it leads
  // to Cancel and not to a new image.
  EXPECT_EQ(GTK_WINDOW(d->dialog)->default_widget, d->cancel_button);

  // A picture for a person to look at, in the build tree's "screenshots".
  gtk_window_move(GTK_WINDOW(d->dialog), 0, 0);
  // Twenty rounds of 10 ms give the server time to map and draw the window; a single pump could
  // return before the exposes arrive.
  for (int i = 0; i < 20; i++) {
    pump();
    g_usleep(10000);
  }
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/new-image-dialog.png"));

  // The text follows the type, the fill and the size.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d->fill_type_w[TRANSPARENT_FILL]), TRUE);
  // Transparent fill adds an alpha byte to each pixel: 256 × 256 × 4 is 256 KB.
  EXPECT_EQ(title(d), "Image Size: 256 KB");
  // The second type takes one byte a pixel and White has no alpha, so 63 × 64 pixels give 4032
  // bytes, just under the 4096 where KB begin.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d->type_w[1]), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d->fill_type_w[WHITE_FILL]), TRUE);
  gtk_adjustment_set_value(pixels_of(d->size_se, 0), 63);
  gtk_adjustment_set_value(pixels_of(d->size_se, 1), 64);
  EXPECT_EQ(title(d), "Image Size: 4032 Bytes");
  EXPECT_EQ(d->type, 1);
  EXPECT_EQ(d->fill_type, WHITE_FILL);
}

TEST_F(FileNewTest, OkMakesACleanImageWithOneLayerAndAnActiveDisplay) {
  ImageNewDialog* d = open();
  ASSERT_NE(d, nullptr);
  gtk_adjustment_set_value(pixels_of(d->size_se, 0), 40);
  gtk_adjustment_set_value(pixels_of(d->size_se, 1), 30);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d->fill_type_w[TRANSPARENT_FILL]), TRUE);
  // 40 × 30 × 4 is 4800 bytes, far below the limit, so the image is made without a confirmation.
  gtk_button_clicked(GTK_BUTTON(d->ok_button));
  pump();
  EXPECT_TRUE(windows_of_class("new_image").empty());
  ASSERT_EQ(images_made(), 1u);
  ASSERT_NE(context_display, nullptr);
  // The dialog's record is gone by now, so the new image is reached through the display that
  // became the active one.
  KespImage* image = context_display->image;
  EXPECT_EQ(image->width, 40);
  EXPECT_EQ(image->height, 30);
  EXPECT_EQ(image->base_type, RGB);
  ASSERT_EQ(g_slist_length(image->layers), 1u);
  auto* layer = static_cast<KespDrawable*>(image->layers->data);
  EXPECT_STREQ(layer->name, "Background");
  // The base type stays RGB; the transparent fill shows only in the layer's type, which carries
  // alpha.
  EXPECT_EQ(layer->type, RGBA_GIMAGE);
  // Making the layer must leave no undo step and no dirty count, while undo is switched on for the
  // edits that follow.
  EXPECT_EQ(image->undo_stack, nullptr);
  EXPECT_EQ(image->redo_stack, nullptr);
  EXPECT_TRUE(image->undo_on);
  EXPECT_EQ(image->dirty, 0);
  ASSERT_NE(context_display, nullptr);
  EXPECT_EQ(context_display->image, image);
  EXPECT_EQ(context_display->scale, 0x101);

  // The next dialog proposes what was made.
  d = open();
  // The values were kept apart from the first dialog's record, which went away with its window.
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->size_se, 0), 40);
  EXPECT_TRUE(GTK_TOGGLE_BUTTON(d->fill_type_w[TRANSPARENT_FILL])->active);
}

TEST_F(FileNewTest, ConfirmationAboveTheMaximumOnly) {
  // The limit is program-wide, so the old value is put back at the end for the tests that follow.
  const size_t saved = max_new_image_size;
  // 256 × 256 RGB is 196608 bytes: at the maximum it is made at once.
  max_new_image_size = 196608;
  ImageNewDialog* d = open();
  gtk_button_clicked(GTK_BUTTON(d->ok_button));
  pump();
  EXPECT_TRUE(windows_of_class("confirm_size").empty());
  EXPECT_EQ(images_made(), 1u);

  // One byte less asks first; Cancel goes back with everything kept.
  max_new_image_size = 196607;
  d = open();
  gtk_button_clicked(GTK_BUTTON(d->ok_button));
  pump();
  ASSERT_EQ(windows_of_class("confirm_size").size(), 1u);
  // The dialog stays visible but insensitive while the question is open, so OK cannot be clicked
  // in it a second time.
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(d->dialog));
  EXPECT_EQ(images_made(), 1u);
  // The confirmation's buttons are reached through the same record, which therefore has to stay
  // alive until the question is answered.
  gtk_button_clicked(GTK_BUTTON(d->confirm_cancel_button));
  pump();
  EXPECT_TRUE(windows_of_class("confirm_size").empty());
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(d->dialog));
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->size_se, 0), 256);
  // OK in the confirmation makes it.
  gtk_button_clicked(GTK_BUTTON(d->ok_button));
  pump();
  gtk_button_clicked(GTK_BUTTON(d->confirm_ok_button));
  pump();
  EXPECT_TRUE(windows_of_class("confirm_size").empty());
  EXPECT_TRUE(windows_of_class("new_image").empty());
  // One image from the size at the maximum and one after the confirmation; the cancelled attempt
  // added none.
  EXPECT_EQ(images_made(), 2u);
  max_new_image_size = saved;
}

TEST_F(FileNewTest, ConfirmationTextNamesBothSizes) {
  ImageNewDialog* d = open();
  // 4000 × 4000 × 3 is 48000000 bytes, or 45.8 MB. That is above the 32 MB limit in force, so OK
  // asks first.
  gtk_adjustment_set_value(pixels_of(d->size_se, 0), 4000);
  gtk_adjustment_set_value(pixels_of(d->size_se, 1), 4000);
  gtk_button_clicked(GTK_BUTTON(d->ok_button));
  pump();
  // Checked before the text is read, because the label is there only once the confirmation has
  // been built.
  ASSERT_NE(d->confirm_label, nullptr);
  std::string text = gtk_label_get_text(GTK_LABEL(d->confirm_label));
  EXPECT_NE(text.find("has an initial size of 45.8 MB."), std::string::npos) << text;
  EXPECT_NE(text.find("(currently 32.0 MB)"), std::string::npos) << text;
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d->confirm_dialog)), "Confirm Image Size");
}

// A window-manager close of the New Image dialog while its confirmation is
// open (the insensitive dialog still gets it) destroys both, and nothing is
// made from the freed record.
TEST_F(FileNewTest, ClosingTheDialogTakesTheConfirmationWithIt) {
  const size_t saved = max_new_image_size;
  // With a limit of one byte even the proposed size needs a confirmation.
  max_new_image_size = 1;
  ImageNewDialog* d = open();
  gtk_button_clicked(GTK_BUTTON(d->ok_button));
  pump();
  ASSERT_EQ(windows_of_class("confirm_size").size(), 1u);
  // The record is freed along with the dialog, so from here on only the window lists and the image
  // count are looked at.
  close_window(d->dialog);
  pump();
  EXPECT_TRUE(windows_of_class("new_image").empty());
  EXPECT_TRUE(windows_of_class("confirm_size").empty());
  EXPECT_EQ(images_made(), 0u);
  max_new_image_size = saved;
}

// With the chain linked each edited resolution is kept and copied to the
// other, whichever of the two the user edits first.
TEST_F(FileNewTest, LinkedResolutionsFollowTheEditedOne) {
  ImageNewDialog* d = open();
  // Inches at 72: 256 pixels are 3.56 inches.
  gtk_adjustment_set_value(value_of(d->resolution_se, 1), 144);  // y first
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->resolution_se, 1), 144);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->resolution_se, 0), 144);
  // The size in inches stays; the pixels follow.
  EXPECT_NEAR(kesp_size_entry_get_value(d->size_se, 1), 3.56, 0.005);
  // 256 / 72 × 144 is 512. Starting from the rounded 3.56 inches it would be 512.64, which the
  // tolerance of 1 also accepts.
  EXPECT_NEAR(kesp_size_entry_get_refval(d->size_se, 1), 512, 1);
  EXPECT_NEAR(kesp_size_entry_get_refval(d->size_se, 0), 512, 1);

  gtk_adjustment_set_value(value_of(d->resolution_se, 0), 100);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->resolution_se, 1), 100);

  // A second dialog keeps its own last values: its first y edit stays too.
  ImageNewDialog* other = open();
  // This dialog starts at 72 × 72 while the first one stands at 100. If the two shared their last
  // values, the unchanged x would look edited here and overwrite the 300.
  gtk_adjustment_set_value(value_of(other->resolution_se, 1), 300);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(other->resolution_se, 1), 300);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(other->resolution_se, 0), 300);

  // Unlinked, they change on their own.
  kesp_chain_button_set_active(d->couple_resolutions, FALSE);
  // The x value stays at the 100 set while the chain was still linked.
  gtk_adjustment_set_value(value_of(d->resolution_se, 1), 50);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->resolution_se, 0), 100);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->resolution_se, 1), 50);
}

TEST_F(FileNewTest, ResetRestoresTheSettings) {
  ImageNewDialog* d = open();
  // Every group of controls is moved off its setting before Reset: chain, resolution, size, unit,
  // type and fill. The chain is opened first so that the resolution edit touches x alone.
  kesp_chain_button_set_active(d->couple_resolutions, FALSE);
  gtk_adjustment_set_value(value_of(d->resolution_se, 0), 150);
  gtk_adjustment_set_value(pixels_of(d->size_se, 0), 10);
  kesp_size_entry_set_unit(d->size_se, UNIT_MM);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d->type_w[1]), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d->fill_type_w[WHITE_FILL]), TRUE);
  gtk_button_clicked(GTK_BUTTON(d->reset_button));
  // The click runs its handlers before it returns and Reset leaves the dialog open, so the record
  // can be read without a pump.
  EXPECT_TRUE(kesp_chain_button_get_active(d->couple_resolutions));
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->resolution_se, 0), 72);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->size_se, 0), 256);
  EXPECT_EQ(kesp_size_entry_get_unit(d->size_se), UNIT_INCH);
  EXPECT_TRUE(GTK_TOGGLE_BUTTON(d->type_w[0])->active);
  EXPECT_TRUE(GTK_TOGGLE_BUTTON(d->fill_type_w[BACKGROUND_FILL])->active);
  EXPECT_EQ(title(d), "Image Size: 192 KB");
}

TEST_F(FileNewTest, WhatANewDialogProposes) {
  // From an image window: the active display's image, indexed as RGB.
  KespImage* indexed = qimage_new(33, 22, INDEXED);
  // Two different resolutions, so that the dialog has to open with its chain unlinked.
  kesp_image_set_resolution(indexed, 150, 75);
  kesp_image_set_unit(indexed, UNIT_MM);
  // Made the active display by hand, because File/New from an image window takes its proposal from
  // there.
  context_display = qdisplay_new_without_window(indexed, 0x101);
  ImageNewDialog* d = open(1);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->size_se, 0), 33);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->size_se, 1), 22);
  EXPECT_EQ(kesp_size_entry_get_unit(d->size_se), UNIT_MM);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->resolution_se, 1), 75);
  EXPECT_FALSE(kesp_chain_button_get_active(d->couple_resolutions));
  EXPECT_EQ(d->type, RGB);
  // From the toolbox: the remembered values.
  d = open(0);
  // The indexed image is still on the active display, but the toolbox entry does not look at it.
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->size_se, 0), 256);

  // After a copy, the cut buffer's size, until an image is made.
  KespImage* source = patterned_image(60, 50);
  // The mask is cleared first, so the rectangle at 5, 5, which is 17 wide and 9 high, is the whole
  // selection and decides the size of the copy.
  qimage_mask_none(source);
  channel_combine_rect(kesp_image_get_mask(source), 2, 5, 5, 17, 9);
  ASSERT_NE(edit_copy(source, kesp_image_active_drawable(source)), nullptr);
  // The cut buffer wins for both ways of opening: over the remembered 256 × 256 and over the
  // active image's 33 × 22.
  for (guint action : {0u, 1u}) {
    d = open(action);
    EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->size_se, 0), 17) << action;
    EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->size_se, 1), 9) << action;
  }
  // Only the width is changed, to differ from the cut buffer's 17. The next dialog's 20 × 9 can
  // then come only from the image made, which shows that the cut buffer no longer decides.
  gtk_adjustment_set_value(pixels_of(d->size_se, 0), 20);
  gtk_button_clicked(GTK_BUTTON(d->ok_button));
  pump();
  d = open(0);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->size_se, 0), 20);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(d->size_se, 1), 9);
}

}  // namespace
