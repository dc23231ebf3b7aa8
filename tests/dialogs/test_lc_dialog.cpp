// The layers and channels window and its layers page with real widgets and
// real images: the image menu, Auto, rows following the layer stack after a
// flush, the eye and link toggles driven by synthesized events, thumbnail
// clicks, the controls, the commands and their option dialogs.
#include "bench/support/gui_events.h"
#include "dialogs/dialog_commands.h"
#include "tests/dialogs/lc_fixture.h"

namespace {

using namespace lc_test;


// Both images get a background layer before the window opens. The pages are then expected to
// follow the image passed to open, while the menu lists both images.
TEST_F(LcDialogTest, ImageMenuListsImagesWithThumbnails) {
  KespImage* a = image(200, 100);
  add_layer(a, "bg");
  KespImage* b = image(100, 200);
  add_layer(b, "bg");
  open(a);
  ASSERT_NE(lc_dialog, nullptr);
  EXPECT_EQ(lc_dialog->qimage, a);
  EXPECT_EQ(layersD->qimage, a);
  auto items = menu_items();
  ASSERT_EQ(items.size(), 2u);
  // The newest image first.
  EXPECT_EQ(item_label(items[0]), "Untitled-" + std::to_string(pdb_image_to_id(b)));
  EXPECT_EQ(item_label(items[1]), "Untitled-" + std::to_string(pdb_image_to_id(a)));
  // The menu thumbnail keeps the image's proportions with the longer side at 24, so 200 by 100
  // gives 24 by 12. The item carries the preview widget as object data, and a second key holds the
  // image the preview belongs to.
  auto* thumb = static_cast<GtkWidget*>(gtk_object_get_data(GTK_OBJECT(items[1]), "menu_preview"));
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(GTK_PREVIEW(thumb)->buffer_width, 24);
  EXPECT_EQ(GTK_PREVIEW(thumb)->buffer_height, 12);
  EXPECT_EQ(gtk_object_get_data(GTK_OBJECT(items[0]), "menu_preview_qimage"), b);

  // Choosing the other image in the menu switches the pages.
  gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
  EXPECT_EQ(lc_dialog->qimage, b);
  // On the page the longer side is 64 here, so the image of 100 by 200 gets a box of 32 by 64.
  // Checking the box as well as qimage shows that the sizes were worked out again for the new
  // image.
  EXPECT_EQ(layersD->image_width, 32);
  EXPECT_EQ(layersD->image_height, 64);

  // Renaming relabels the item with the same ID.
  kesp_image_set_filename(a, "/tmp/some dir/picture.tvd");
  // Setting the filename is followed by an explicit list update, and the items are fetched again
  // because the earlier vector may be stale. Only the last path component goes into the label, and
  // the ID suffix keeps labels apart when two images share a filename.
  lc_dialog_update_image_list();
  EXPECT_EQ(item_label(menu_items()[1]), "picture.tvd-" + std::to_string(pdb_image_to_id(a)));
  widget_driver::screenshot("lc_dialog_two_images.png");
}

// With no image the menu still holds one item, "none", and both the window and the layers page
// have a null qimage. The test goes from no image to one and back again, so it covers leaving the
// empty state and also returning to it.
TEST_F(LcDialogTest, WithoutImagesTheWindowIsInsensitiveUntilOneOpens) {
  open(nullptr);
  ASSERT_NE(lc_dialog, nullptr);
  auto items = menu_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(item_label(items[0]), "none");
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(lc_dialog->content_box));
  EXPECT_EQ(layersD->qimage, nullptr);

  KespImage* a = image(50, 50);
  add_layer(a, "bg");
  // The test never tells the window about the new image. The flush alone has to notice it, adopt
  // it as the shown image and build its rows.
  lc_dialog_flush();
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(lc_dialog->content_box));
  EXPECT_EQ(lc_dialog->qimage, a);
  EXPECT_EQ(row_layers(), image_layers(a));

  // Closing the last image empties the pages again.
  close_image(a);
  EXPECT_EQ(lc_dialog->qimage, nullptr);
  EXPECT_EQ(layersD->qimage, nullptr);
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(lc_dialog->content_box));
  EXPECT_EQ(item_label(menu_items()[0]), "none");
}

// The fixture's context_image_ stands for the context, so each step sets it before announcing the
// change with lc_dialog_change_image. The two have to agree, because switching Auto on again has
// no image argument to go by.
TEST_F(LcDialogTest, AutoFollowsTheContextImage) {
  KespImage* a = image(40, 40);
  add_layer(a, "a");
  KespImage* b = image(40, 40);
  add_layer(b, "b");
  open(a);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(lc_dialog->auto_button)));
  context_image_ = b;
  lc_dialog_change_image(b);
  EXPECT_EQ(lc_dialog->qimage, b);

  gtk_button_clicked(GTK_BUTTON(lc_dialog->auto_button));  // off
  EXPECT_FALSE(lc_dialog->follow_context);
  // The context moves to a while the window stays on b. This difference is what makes the last
  // step meaningful: turning Auto on must switch to a without a further lc_dialog_change_image
  // call.
  context_image_ = a;
  lc_dialog_change_image(a);
  EXPECT_EQ(lc_dialog->qimage, b) << "Auto off keeps the image";

  gtk_button_clicked(GTK_BUTTON(lc_dialog->auto_button));  // on: switches at once
  EXPECT_EQ(lc_dialog->qimage, a);
}

// Closing is a hide, not a destroy: lc_dialog stays non-null, but it lets go of its image, so a
// hidden window does not hold on to one. Opening it again takes the image passed to
// lc_dialog_create, here b, not the one shown before.
TEST_F(LcDialogTest, CloseHidesAndReopenShowsTheImage) {
  KespImage* a = image(40, 40);
  add_layer(a, "a");
  KespImage* b = image(40, 40);
  add_layer(b, "b");
  open(a);
  gui_events::deliver(gui_events::delete_event(lc_dialog->shell->window));
  pump();
  ASSERT_NE(lc_dialog, nullptr);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(lc_dialog->shell));
  EXPECT_EQ(lc_dialog->qimage, nullptr);
  lc_dialog_create(b);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(lc_dialog->shell));
  EXPECT_EQ(lc_dialog->qimage, b);
}

TEST_F(LcDialogTest, PreviewSizesRebuildOnTheSameImage) {
  KespImage* a = image(400, 200);
  KespLayer* bg = add_layer(a, "Background", 0, 0, RGB_GIMAGE);
  KespLayer* top = add_layer(a, "Small", 100, 100);
  // The small layer starts halfway across the image, is a quarter of its width and has a mask.
  // Rendering therefore has to scale the layer relative to the image and not to the layer's own
  // size.
  KESP_DRAWABLE(top)->offset_x = 200;
  kesp_image_add_layer_mask(a, top, layer_create_mask(top, WHITE_MASK));
  KESP_DRAWABLE(bg)->visible = FALSE;
  open(a);
  struct Size {
    int size;
    const char* name;
    int box_w, box_h;
  } sizes[] = {{0, "none", 21, 21}, {32, "small", 32, 16}, {64, "medium", 64, 32},
               {128, "large", 128, 64}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.name);
    lc_dialog_rebuild(s.size);
    ASSERT_NE(lc_dialog, nullptr);
    // The pixmap and the rendered width are filled in by the expose handler, so the loop must run
    // long enough for the window to be drawn before row->width is read.
    settle(150);
    EXPECT_EQ(lc_dialog->qimage, a);
    EXPECT_EQ(layersD->image_width, s.box_w);
    EXPECT_EQ(layersD->image_height, s.box_h);
    // The row is looked up again in each round, because a pointer from before the rebuild must not
    // be used after it. The preview widget is 4 pixels wider than the image box, which leaves room
    // for the borders.
    LayerRow* row = layer_widget_get_ID(top);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->layer_preview->allocation.width, s.box_w + 4);
    EXPECT_TRUE(mask_shown(row));
    auto* thumb =
        gtk_object_get_data(GTK_OBJECT(menu_items()[0]), "menu_preview");
    EXPECT_EQ(thumb != nullptr, s.size > 0);
    if (s.size > 0) {
      // The layer is 100 wide in an image 400 wide, so it takes a quarter of the box: 8 pixels at
      // size 32, 16 at 64 and 32 at 128.
      EXPECT_EQ(row->width, s.box_w / 4) << "rendered at expose";
      EXPECT_NE(row->layer_pixmap, nullptr);
    }
    widget_driver::screenshot(std::string("layers_page_") + s.name + ".png");
  }
}

// The rows are compared with the image's own layer list, so the image is the one source of the
// expected order. What counts is the final state at the flush: layers added, moved and removed in
// between need no row updates of their own.
TEST_F(LcDialogTest, RowsFollowTheStackAfterSeveralChangesAndOneFlush) {
  KespImage* a = image(32, 32);
  KespLayer* A = add_layer(a, "A");
  KespLayer* B = add_layer(a, "B");
  KespLayer* C = add_layer(a, "C");
  open(a);
  EXPECT_EQ(row_layers(), image_layers(a));
  // Stack [C, B, A] becomes [A, C, B] plus adds and a removal, one flush.
  kesp_image_raise_layer_to_top(a, A);
  KespLayer* D = add_layer(a, "D", 0, 0, RGBA_GIMAGE, 2);
  kesp_image_remove_layer(a, B);
  KespLayer* E = add_layer(a, "E", 0, 0, RGBA_GIMAGE, 0);
  kesp_image_lower_layer_to_bottom(a, E);
  kesp_image_raise_layer(a, D);
  lc_dialog_flush();
  EXPECT_EQ(row_layers(), image_layers(a));
  EXPECT_EQ(layer_widget_get_ID(B), nullptr);
  for (KespLayer* l : image_layers(a)) {
    LayerRow* row = layer_widget_get_ID(l);
    ASSERT_NE(row, nullptr);
    // The position in layersD->rows must equal the layer's index in the image. This checks the
    // internal list, which could drift from the order seen in the list widget.
    EXPECT_EQ(g_slist_index(layersD->rows, row), kesp_image_get_layer_index(a, l));
  }
  // A reversal of every layer (the top one refuses, with its message).
  LogCapture log;
  // The range is evaluated once, before the first raise, so the loop walks the old order. Four
  // layers [1, 2, 3, 4] raised in turn end as [4, 3, 2, 1], which moves every row at a single
  // flush.
  for (KespLayer* l : image_layers(a)) kesp_image_raise_layer_to_top(a, l);
  lc_dialog_flush();
  EXPECT_EQ(row_layers(), image_layers(a));
  // On the screen too: each row below the one before it.
  settle(100);
  // Starting at -1 lets the first row sit at y 0. From then on each allocation must be strictly
  // greater, so two rows left at the same place would fail as well.
  int y = -1;
  for (KespLayer* l : image_layers(a)) {
    GtkWidget* item = layer_widget_get_ID(l)->list_item;
    EXPECT_GT(item->allocation.y, y) << layer_get_name(l);
    y = item->allocation.y;
  }
  (void)C;
}

TEST_F(LcDialogTest, EyeAndLinkPressDrag) {
  KespImage* a = image(32, 32);
  KespLayer* A = add_layer(a, "A");
  KespLayer* B = add_layer(a, "B");
  KespLayer* C = add_layer(a, "C");
  open(a);
  LayerRow* row = layer_widget_get_ID(B);
  // The synthesized events are sent to the eye's own window, which exists only once the widget is
  // realized, so this is asserted before anything is sent.
  ASSERT_TRUE(GTK_WIDGET_REALIZED(row->eye_area));

  // Press, drag out, release: no change and no redraw of the image.
  int before = flushes;
  // The press changes the layer at once and grabs the pointer, so the leave and the release still
  // reach the eye after the pointer has moved off. Leaving restores the old state. The release
  // ends the grab and flushes only if the visibility differs from before the press.
  send(row->eye_area, GDK_BUTTON_PRESS);
  EXPECT_FALSE(KESP_DRAWABLE(B)->visible) << "the press toggles at once";
  EXPECT_TRUE(gdk_pointer_is_grabbed());
  send(row->eye_area, GDK_LEAVE_NOTIFY);
  EXPECT_TRUE(KESP_DRAWABLE(B)->visible);
  send(row->eye_area, GDK_BUTTON_RELEASE);
  pump();
  EXPECT_FALSE(gdk_pointer_is_grabbed());
  EXPECT_TRUE(KESP_DRAWABLE(B)->visible);
  EXPECT_EQ(flushes, before) << "nothing changed, nothing flushed";

  // A plain click hides the layer and flushes.
  click(row->eye_area);
  EXPECT_FALSE(KESP_DRAWABLE(B)->visible);
  // A click that changes the visibility costs exactly one flush. The counter is compared with the
  // value saved before the cancelled drag, so that drag and this click together add one.
  EXPECT_EQ(flushes, before + 1);
  click(row->eye_area);
  EXPECT_TRUE(KESP_DRAWABLE(B)->visible);

  // Shift: only B visible, then all visible again.
  click(row->eye_area, GDK_SHIFT_MASK);
  EXPECT_FALSE(KESP_DRAWABLE(A)->visible);
  EXPECT_TRUE(KESP_DRAWABLE(B)->visible);
  EXPECT_FALSE(KESP_DRAWABLE(C)->visible);
  click(row->eye_area, GDK_SHIFT_MASK);
  EXPECT_TRUE(KESP_DRAWABLE(A)->visible && KESP_DRAWABLE(B)->visible && KESP_DRAWABLE(C)->visible);

  // The link toggles, and dragging out and back in leaves it toggled.
  before = flushes;
  // The link goes on at the press, off at the leave and on again at the enter, so the release
  // finds it set. Unlike the eye, a lasting change here must not raise the flush count, since
  // links do not alter the picture.
  send(row->link_area, GDK_BUTTON_PRESS);
  send(row->link_area, GDK_LEAVE_NOTIFY);
  send(row->link_area, GDK_ENTER_NOTIFY);
  send(row->link_area, GDK_BUTTON_RELEASE);
  pump();
  EXPECT_TRUE(B->linked);
  EXPECT_EQ(flushes, before) << "linking redraws nothing";

  // The clip strip only grabs the pointer until the release, also with
  // Shift right after a Shift press on an eye.
  click(row->eye_area, GDK_SHIFT_MASK);
  ASSERT_FALSE(KESP_DRAWABLE(A)->visible || KESP_DRAWABLE(C)->visible);
  before = flushes;
  send(row->clip_strip, GDK_BUTTON_PRESS, GDK_SHIFT_MASK);
  EXPECT_TRUE(gdk_pointer_is_grabbed());
  send(row->clip_strip, GDK_BUTTON_RELEASE, GDK_SHIFT_MASK);
  pump();
  EXPECT_FALSE(gdk_pointer_is_grabbed());
  EXPECT_FALSE(KESP_DRAWABLE(A)->visible || KESP_DRAWABLE(C)->visible);
  EXPECT_TRUE(KESP_DRAWABLE(B)->visible && B->linked);
  EXPECT_EQ(flushes, before);
}

TEST_F(LcDialogTest, MaskThumbnailClicksAndBorders) {
  KespImage* a = image(64, 64);
  KespLayer* A = add_layer(a, "A");
  kesp_image_add_layer_mask(a, A, layer_create_mask(A, WHITE_MASK));
  open(a);
  lc_dialog_flush();
  // The mask thumbnail is only clickable once the row has been laid out and drawn, so the loop
  // runs for a moment after the flush.
  settle(50);
  LayerRow* row = layer_widget_get_ID(A);
  ASSERT_TRUE(mask_shown(row));
  // In edit_target 1 stands for the mask and 0 for the layer. It is the row's own copy of the
  // layer's edit_mask and must agree with it after every click, or the highlight would be drawn
  // around the wrong thumbnail.
  EXPECT_EQ(row->edit_target, 1) << "a new mask is edited";

  click(row->layer_preview);
  EXPECT_FALSE(A->edit_mask);
  EXPECT_EQ(row->edit_target, 0);
  click(row->mask_preview);
  EXPECT_TRUE(A->edit_mask);
  EXPECT_EQ(row->edit_target, 1);

  // The starting value is saved, not assumed, so the test only relies on Control toggling the
  // flag: one click makes it differ and a second brings it back.
  const int apply = A->apply_mask;
  click(row->mask_preview, GDK_CONTROL_MASK);
  EXPECT_NE(A->apply_mask, apply);
  // The click changes the flag at once, but the border colour appears only after a repaint, so the
  // pixel is read after a pause. Pixel (1, 1) belongs to the inner border, which shows the mask's
  // state, and (0, 0) to the outer one, which shows what is being edited.
  settle(50);
  EXPECT_EQ(pixel(row->mask_preview, 1, 1), 0xff0000u) << "inner border red: not applied";
  click(row->mask_preview, GDK_CONTROL_MASK);
  EXPECT_EQ(A->apply_mask, apply);
  click(row->mask_preview, GDK_MOD1_MASK);
  EXPECT_TRUE(A->show_mask);
  EXPECT_EQ(row->show_mask, A->show_mask) << "the flush stored it";
  settle(50);
  EXPECT_EQ(pixel(row->mask_preview, 1, 1), 0x00ff00u) << "inner border green: shown";
  EXPECT_EQ(pixel(row->mask_preview, 0, 0), 0xffffffu) << "edited thumbnail of a selected row";
  widget_driver::screenshot("layers_mask_shown.png");
  click(row->mask_preview, GDK_MOD1_MASK);
  EXPECT_FALSE(A->show_mask);

  // Removing the mask hides its thumbnail at the next flush.
  kesp_image_remove_layer_mask(a, A, DISCARD);
  lc_dialog_flush();
  EXPECT_FALSE(mask_shown(row));
  EXPECT_EQ(row->edit_target, 0);
}

TEST_F(LcDialogTest, FloatingSelectionChannelAndControls) {
  KespImage* a = image(64, 64);
  KespLayer* A = add_layer(a, "A");
  KespLayer* B = add_layer(a, "B", 0, 0, RGB_GIMAGE);
  open(a);
  // Opacity 50 on the scale gives 127.
  kesp_image_set_active_layer(a, A);
  lc_dialog_flush();
  // The scale runs in percent and the layer stores 0 to 255: 50 * 255 / 100 is 127.5, and the
  // fraction is cut, which gives 127. Setting the adjustment is enough, as its change signal
  // updates the active layer.
  gtk_adjustment_set_value(GTK_ADJUSTMENT(layersD->opacity_adjustment), 50);
  EXPECT_EQ(A->opacity, 127);
  // The mode of a layer without alpha does not change.
  kesp_image_set_active_layer(a, B);
  lc_dialog_flush();
  GtkWidget* menu = gtk_option_menu_get_menu(GTK_OPTION_MENU(layersD->mode_menu));
  // Entry 4 of the menu sets mode 4. Activating the same entry for both layers shows that the
  // missing alpha of B, and not the entry, keeps its mode at 0.
  gtk_menu_item_activate(GTK_MENU_ITEM(widget_driver::children(menu)[4]));
  EXPECT_EQ(B->mode, 0);
  kesp_image_set_active_layer(a, A);
  lc_dialog_flush();
  gtk_menu_item_activate(GTK_MENU_ITEM(widget_driver::children(menu)[4]));
  EXPECT_EQ(A->mode, 4);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(layersD->preserve_trans), TRUE);
  EXPECT_TRUE(A->preserve_trans);

  // Selecting a row makes its layer active.
  LayerRow* rb = layer_widget_get_ID(B);
  // This is the reverse direction of the flushes above: the list selection drives the image. A was
  // active until now, so the check cannot pass by chance.
  gtk_list_select_child(GTK_LIST(layersD->list), rb->list_item);
  EXPECT_EQ(kesp_image_get_active_layer(a), B);

  // A floating selection: only its row is sensitive, labelled as such.
  KespLayer* fs = layer_new(a, 8, 8, RGBA_GIMAGE, "float", 255, 0);
  kesp_drawable_fill(KESP_DRAWABLE(fs), 250, 0, 0, 255);
  floating_sel_attach(fs, KESP_DRAWABLE(A));
  lc_dialog_flush();
  LayerRow* rf = layer_widget_get_ID(fs);
  ASSERT_NE(rf, nullptr);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(rf->label)), "Floating Selection");
  EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(rf->list_item));
  EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(layer_widget_get_ID(A)->list_item));
  EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(rb->list_item));
  settle(50);
  widget_driver::screenshot("layers_floating.png");
  // Delete removes it without anchoring: A keeps its pixels.
  const auto before = pixel_access::read_pixel(KESP_DRAWABLE(A)->tiles, 2, 2);
  layers_dialog_delete_layer_callback(nullptr, nullptr);
  EXPECT_EQ(kesp_image_floating_sel(a), nullptr);
  EXPECT_EQ(pixel_access::read_pixel(KESP_DRAWABLE(A)->tiles, 2, 2), before);
  EXPECT_EQ(layer_widget_get_ID(fs), nullptr);
  EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(rb->list_item));

  // An active channel unselects every row; a layer selects its row again.
  KespChannel* ch = channel_new(a, 64, 64, "ch", 128, nullptr);
  kesp_image_add_channel(a, ch, 0);
  kesp_image_set_active_channel(a, ch);
  lc_dialog_flush();
  EXPECT_EQ(GTK_LIST(layersD->list)->selection, nullptr);
  // The fixture collects the menu paths that were made insensitive. With a channel active there is
  // no active layer, so the commands that need one must be among them.
  EXPECT_NE(std::find(sensitive_off.begin(), sensitive_off.end(), "/Duplicate Layer"),
            sensitive_off.end());
  kesp_image_set_active_layer(a, A);
  lc_dialog_flush();
  ASSERT_NE(GTK_LIST(layersD->list)->selection, nullptr);
  EXPECT_EQ(GTK_LIST(layersD->list)->selection->data, layer_widget_get_ID(A)->list_item);
}

TEST_F(LcDialogTest, CommandsAndButtons) {
  KespImage* a = image(64, 64);
  KespLayer* bg = add_layer(a, "bg", 0, 0, RGB_GIMAGE);
  open(a);

  // New Layer remembers the name and fill type.
  GtkWidget* d = layers_dialog_new_layer_query(a);
  ASSERT_NE(d, nullptr);
  GtkWidget* entry = gtk_test_find_widget(d, "Layer Name:", GTK_TYPE_ENTRY);
  ASSERT_NE(entry, nullptr);
  gtk_entry_set_text(GTK_ENTRY(entry), "Ink");
  GtkWidget* white = gtk_test_find_widget(d, "White", GTK_TYPE_RADIO_BUTTON);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(white), TRUE);
  GtkWidget* ok = gtk_test_find_widget(d, "OK", GTK_TYPE_BUTTON);
  gtk_button_clicked(GTK_BUTTON(ok));
  pump();
  ASSERT_EQ(g_slist_length(a->layers), 2u);
  KespLayer* ink = kesp_image_get_active_layer(a);
  EXPECT_STREQ(layer_get_name(ink), "Ink");
  EXPECT_EQ(layers_dialog_last_fill_type(), WHITE_FILL);
  EXPECT_EQ(row_layers(), image_layers(a));
  d = layers_dialog_new_layer_query(a);
  entry = gtk_test_find_widget(d, "Layer Name:", GTK_TYPE_ENTRY);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "Ink");
  EXPECT_TRUE(gtk_toggle_button_get_active(
      GTK_TOGGLE_BUTTON(gtk_test_find_widget(d, "White", GTK_TYPE_RADIO_BUTTON))));
  // The second dialog is only inspected and then destroyed without OK, so the image still has two
  // layers when the duplicate is made.
  gtk_widget_destroy(d);

  // Duplicate of a layer without alpha: a copy with alpha, undone in one step.
  kesp_image_set_active_layer(a, bg);
  layers_dialog_duplicate_layer_callback(nullptr, nullptr);
  ASSERT_EQ(g_slist_length(a->layers), 3u);
  KespLayer* copy = kesp_image_get_active_layer(a);
  EXPECT_TRUE(layer_has_alpha(copy));
  // Index 0 is the top of the stack, so an index one lower than that of bg means the copy sits
  // directly above its source.
  EXPECT_EQ(kesp_image_get_layer_index(a, copy) + 1, kesp_image_get_layer_index(a, bg));
  ASSERT_TRUE(undo_pop(a));
  // The undo is called on the image directly and not through a dialog command, so the test has to
  // flush before it compares the rows.
  lc_dialog_flush();
  EXPECT_EQ(g_slist_length(a->layers), 2u);
  EXPECT_EQ(row_layers(), image_layers(a));

  // Shift on the Raise button moves to the top; the buttons follow the rules.
  KespLayer* mid = add_layer(a, "mid", 0, 0, RGBA_GIMAGE, 2);
  kesp_image_set_active_layer(a, mid);
  lc_dialog_flush();
  std::vector<GtkWidget*> buttons;
  GtkWidget* box = nullptr;
  // The button box has no field of its own, so it is found as the horizontal box in the page that
  // is neither the mode row nor the opacity row. The count of six guards the fixed indexes used
  // below.
  for (GtkWidget* w : widget_driver::children(layersD->vbox))
    if (GTK_IS_HBOX(w) && w != layersD->mode_row && w != layersD->opacity_row) box = w;
  ASSERT_NE(box, nullptr);
  buttons = widget_driver::children(box);
  ASSERT_EQ(buttons.size(), 6u);
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(buttons[1])) << "raise";
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(buttons[2])) << "lower onto a layer without alpha";
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(buttons[4])) << "anchor without floating selection";
  // gtk_button_clicked carries no modifier state, so a press with Shift is delivered first for the
  // button to remember, and the click then acts on it. The window needs its own reference because
  // gdk_event_free drops one.
  GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
  e->button.window = GDK_WINDOW(g_object_ref(GTK_BUTTON(buttons[1])->event_window));
  e->button.state = GDK_SHIFT_MASK;
  e->button.button = 1;
  gtk_widget_event(buttons[1], e);
  gdk_event_free(e);
  gtk_button_clicked(GTK_BUTTON(buttons[1]));
  pump();
  EXPECT_EQ(kesp_image_get_layer_index(a, mid), 0);
  EXPECT_EQ(row_layers(), image_layers(a));

  // Scale and resize the layer, each one undo group of its own type.
  auto top_group_type = [&] {
    for (GSList* l = a->undo_stack; l; l = l->next)
      if (l->data) return static_cast<KespUndo*>(l->data)->type;
    return -1;
  };
  d = layers_dialog_scale_layer_query(a, mid);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Scale Layer");
  // Drive the dialog's OK after a typed width through its size entry.
  GtkWidget* okb = gtk_test_find_widget(d, "OK", GTK_TYPE_BUTTON);
  ASSERT_NE(okb, nullptr);
  GtkWidget* se = nullptr;
  std::vector<GtkWidget*> stack{d};
  // The size entry is not exposed, so the widget tree is searched without recursion. The one whose
  // unit menu offers percent is the wanted one, and once se is set later matches are ignored.
  while (!stack.empty()) {
    GtkWidget* w = stack.back();
    stack.pop_back();
    if (KESP_IS_SIZE_ENTRY(w) && !se && KESP_SIZE_ENTRY(w)->menu_show_percent) se = w;
    if (GTK_IS_CONTAINER(w))
      for (GtkWidget* c : widget_driver::children(w)) stack.push_back(c);
  }
  ASSERT_NE(se, nullptr);
  kesp_size_entry_set_value(KESP_SIZE_ENTRY(se), 0, 32);  // linked: 32 x 32
  gtk_button_clicked(GTK_BUTTON(okb));
  pump();
  EXPECT_EQ(KESP_DRAWABLE(mid)->width, 32);
  EXPECT_EQ(KESP_DRAWABLE(mid)->height, 32);
  // A count of 0 shows that the dialog closed the undo group it opened. An open group would
  // swallow the changes that follow, and the single undo below would not restore the width.
  EXPECT_EQ(a->pushing_undo_group, 0);
  EXPECT_EQ(top_group_type(), UNDO_GROUP_LAYER_SCALE);
  ASSERT_TRUE(undo_pop(a));
  EXPECT_EQ(KESP_DRAWABLE(mid)->width, 64) << "scaling undone in one step";

  d = layers_dialog_resize_layer_query(a, mid);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Resize Layer");
  se = nullptr;
  stack = {d};
  while (!stack.empty()) {
    GtkWidget* w = stack.back();
    stack.pop_back();
    if (KESP_IS_SIZE_ENTRY(w) && !se && KESP_SIZE_ENTRY(w)->menu_show_percent) se = w;
    if (GTK_IS_CONTAINER(w))
      for (GtkWidget* c : widget_driver::children(w)) stack.push_back(c);
  }
  ASSERT_NE(se, nullptr);
  kesp_size_entry_set_value(KESP_SIZE_ENTRY(se), 0, 100);
  gtk_button_clicked(GTK_BUTTON(gtk_test_find_widget(d, "OK", GTK_TYPE_BUTTON)));
  pump();
  EXPECT_EQ(KESP_DRAWABLE(mid)->width, 100);
  EXPECT_EQ(KESP_DRAWABLE(mid)->height, 100) << "linked";
  EXPECT_EQ(top_group_type(), UNDO_GROUP_LAYER_RESIZE);
  ASSERT_TRUE(undo_pop(a));
  EXPECT_EQ(KESP_DRAWABLE(mid)->width, 64) << "resizing undone in one step";
  lc_dialog_flush();

  // Masks: add, then apply through their dialogs.
  layers_dialog_add_layer_mask_callback(nullptr, nullptr);
  pump();
  GtkWidget* mask_dialog = nullptr;
  // The callback returns no dialog, so it is looked up by its title among the toplevel windows. It
  // acts on the active layer, which is still mid.
  for (GList* l = gtk_window_list_toplevels(); l; l = l->next)
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Add Mask Options") == 0)
      mask_dialog = GTK_WIDGET(l->data);
  ASSERT_NE(mask_dialog, nullptr);
  gtk_button_clicked(GTK_BUTTON(gtk_test_find_widget(mask_dialog, "OK", GTK_TYPE_BUTTON)));
  pump();
  ASSERT_NE(mid->mask, nullptr);
  EXPECT_TRUE(mask_shown(layer_widget_get_ID(mid)));
  GtkWidget* apply = layers_dialog_apply_mask_query(mid);
  gtk_button_clicked(GTK_BUTTON(gtk_test_find_widget(apply, "Apply", GTK_TYPE_BUTTON)));
  pump();
  EXPECT_EQ(mid->mask, nullptr);

  // Merge down, merge visible, flatten.
  const guint n = g_slist_length(a->layers);
  layers_dialog_merge_down_callback(nullptr, nullptr);
  EXPECT_EQ(g_slist_length(a->layers), n - 1);
  add_layer(a, "again");
  lc_dialog_flush();
  GtkWidget* merge = layers_dialog_layer_merge_query(a, TRUE);
  gtk_button_clicked(GTK_BUTTON(gtk_test_find_widget(merge, "OK", GTK_TYPE_BUTTON)));
  pump();
  EXPECT_EQ(g_slist_length(a->layers), 1u);
  add_layer(a, "last");
  layers_dialog_flatten_image_callback(nullptr, nullptr);
  EXPECT_EQ(g_slist_length(a->layers), 1u);
  EXPECT_FALSE(layer_has_alpha(kesp_image_get_active_layer(a)));
  EXPECT_EQ(row_layers(), image_layers(a));
  // Add alpha, and alpha then unavailable to add again.
  layers_dialog_add_alpha_channel_callback(nullptr, nullptr);
  EXPECT_TRUE(layer_has_alpha(kesp_image_get_active_layer(a)));
  EXPECT_NE(std::find(sensitive_off.begin(), sensitive_off.end(), "/Add Alpha Channel"),
            sensitive_off.end());
}

TEST_F(LcDialogTest, MenuRowsRunTheirCommands) {
  KespImage* a = image(32, 32);
  KespLayer* bg = add_layer(a, "bg", 0, 0, RGB_GIMAGE);
  KespLayer* mid = add_layer(a, "mid");
  KespLayer* top = add_layer(a, "top");
  open(a);
  // The third argument is the number of the menu row. The stack is [top, mid, bg] with top active,
  // so the next layer is mid.
  layers_dialog_menu_command(nullptr, nullptr, 2);  // next layer
  EXPECT_EQ(kesp_image_get_active_layer(a), mid);
  layers_dialog_menu_command(nullptr, nullptr, 10);  // a separator: nothing
  // A number past the end of the menu must be ignored just like a separator, leaving mid active
  // for the step after it.
  layers_dialog_menu_command(nullptr, nullptr, 99);
  EXPECT_EQ(kesp_image_get_active_layer(a), mid);
  layers_dialog_menu_command(nullptr, nullptr, 5);  // layer to top
  EXPECT_EQ(kesp_image_get_layer_index(a, mid), 0);
  EXPECT_EQ(row_layers(), image_layers(a));
  layers_dialog_menu_command(nullptr, nullptr, 1);  // previous: none above
  EXPECT_EQ(kesp_image_get_active_layer(a), mid);
  kesp_image_set_active_layer(a, bg);
  layers_dialog_menu_command(nullptr, nullptr, 22);  // add alpha channel
  EXPECT_TRUE(layer_has_alpha(bg));
  layers_dialog_menu_command(nullptr, nullptr, 9);  // delete
  // The lookup gives -1 for a layer that is no longer in the stack. It only compares the pointer
  // with the stack's entries.
  EXPECT_EQ(kesp_image_get_layer_index(a, bg), -1);
  EXPECT_EQ(row_layers(), image_layers(a));
  (void)top;
}

TEST_F(LcDialogTest, LayersMenuPopsUpAndItsKeysWorkOnlyOnTheLayersPage) {
  KespImage* a = image(32, 32);
  KespLayer* A = add_layer(a, "A");
  open(a);
  // The groups are read anew at each call, since changing the page alters them. The returned list
  // belongs to GTK and must not be freed here.
  auto attached = [] {
    GSList* groups = gtk_accel_groups_from_object(G_OBJECT(lc_dialog->shell));
    return g_slist_find(groups, layers_accels_) != nullptr;
  };
  EXPECT_TRUE(attached());
  gtk_notebook_set_current_page(GTK_NOTEBOOK(lc_dialog->notebook), 1);
  pump();
  EXPECT_FALSE(attached()) << "detached while the Channels page is shown";
  gtk_notebook_set_current_page(GTK_NOTEBOOK(lc_dialog->notebook), 0);
  pump();
  EXPECT_TRUE(attached());

  // Button 3 on a row's eye pops the menu up without toggling the eye.
  LayerRow* row = layer_widget_get_ID(A);
  // The last argument is the button number. Button 3 must take the menu path before the toggle,
  // since an eye press normally changes the layer at once.
  send(row->eye_area, GDK_BUTTON_PRESS, 0, 3);
  settle(50);
  EXPECT_TRUE(GTK_WIDGET_MAPPED(layers_menu_));
  EXPECT_TRUE(KESP_DRAWABLE(A)->visible);
  // An open menu holds a grab, so it is closed before the fixture takes the window down.
  gtk_menu_popdown(GTK_MENU(layers_menu_));
  pump();
}

TEST_F(LcDialogTest, DoubleClickRenamesAndTurnsAFloatingSelectionIntoALayer) {
  KespImage* a = image(32, 32);
  KespLayer* A = add_layer(a, "A");
  open(a);
  LayerRow* row = layer_widget_get_ID(A);
  // The double click goes through gtk_main_do_event, which finds the widget from the event's
  // window, so it takes the same route as a real one. The added reference balances the one
  // released by gdk_event_free.
  GdkEvent* e = gdk_event_new(GDK_2BUTTON_PRESS);
  e->button.window = GDK_WINDOW(g_object_ref(row->list_item->window));
  e->button.button = 1;
  e->button.time = GDK_CURRENT_TIME;
  gtk_main_do_event(e);
  gdk_event_free(e);
  pump();
  GtkWidget* d = nullptr;
  for (GList* l = gtk_window_list_toplevels(); l; l = l->next)
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Edit Layer Attributes") == 0)
      d = GTK_WIDGET(l->data);
  ASSERT_NE(d, nullptr) << "the double click opened the dialog";
  // The label here differs from the one in the New Layer dialog in its small n and its trailing
  // blank, and the search needs the text as written.
  GtkWidget* entry = gtk_test_find_widget(d, "Layer name: ", GTK_TYPE_ENTRY);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "A");
  gtk_entry_set_text(GTK_ENTRY(entry), "Renamed");
  gtk_button_clicked(GTK_BUTTON(gtk_test_find_widget(d, "OK", GTK_TYPE_BUTTON)));
  pump();
  EXPECT_STREQ(layer_get_name(A), "Renamed");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(row->label)), "Renamed");
  EXPECT_GT(a->dirty, 0);

  KespLayer* fs = layer_new(a, 8, 8, RGBA_GIMAGE, "float", 255, 0);
  floating_sel_attach(fs, KESP_DRAWABLE(A));
  lc_dialog_flush();
  // The query takes the row, not the layer. For a floating selection the entry offers the label
  // shown in the row and not the layer's own name, "float".
  d = layers_dialog_edit_layer_query(layer_widget_get_ID(fs));
  entry = gtk_test_find_widget(d, "Layer name: ", GTK_TYPE_ENTRY);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "Floating Selection");
  gtk_entry_set_text(GTK_ENTRY(entry), "Pasted");
  gtk_button_clicked(GTK_BUTTON(gtk_test_find_widget(d, "OK", GTK_TYPE_BUTTON)));
  pump();
  // Confirming a name turns the float into a normal layer: the image has no floating selection any
  // more, while the same layer pointer stays valid and its row shows the new name.
  EXPECT_EQ(kesp_image_floating_sel(a), nullptr);
  EXPECT_STREQ(layer_get_name(fs), "Pasted");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(layer_widget_get_ID(fs)->label)), "Pasted");
}

}  // namespace
