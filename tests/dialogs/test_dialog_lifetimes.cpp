// Option dialogs and the resize dialog hold their layer or image weakly:
// each closes as Cancel when its object dies, and the window keeps one
// handler and one pending thumbnail refresh per image. Built in the
// sanitizer tree as well, where it is run by hand under the X server.
#include "dialogs/resize.h"
#include "tests/dialogs/lc_fixture.h"

namespace {

using namespace lc_test;

TEST_F(LcDialogTest, OptionDialogsCloseWhenTheirObjectDies) {
  KespImage* a = image(32, 32);
  KespLayer* A = add_layer(a, "A");
  add_layer(a, "B");
  open(a);
  LayerRow* row = layer_widget_get_ID(A);
  std::vector<GtkWidget*> dialogs = {
      layers_dialog_new_layer_query(a),      layers_dialog_edit_layer_query(row),
      layers_dialog_add_mask_query(A),       layers_dialog_scale_layer_query(a, A),
      layers_dialog_resize_layer_query(a, A), layers_dialog_layer_merge_query(a, TRUE),
  };
  kesp_image_add_layer_mask(a, A, layer_create_mask(A, WHITE_MASK));
  dialogs.push_back(layers_dialog_apply_mask_query(A));
  for (GtkWidget*& d : dialogs) {
    ASSERT_NE(d, nullptr);
    g_signal_connect(d, "destroy", G_CALLBACK(gtk_widget_destroyed), &d);
  }
  close_image(a);
  for (size_t i = 0; i < dialogs.size(); i++) EXPECT_EQ(dialogs[i], nullptr) << "dialog " << i;
  EXPECT_EQ(lc_dialog->qimage, nullptr);
  EXPECT_EQ(layersD->qimage, nullptr);

  // One "destroy" handler per image however often the window switches.
  KespImage* b = image(16, 16);
  add_layer(b, "x");
  KespImage* c = image(16, 16);
  add_layer(c, "y");
  auto destroy_handlers = [](KespImage* im) {
    const guint id = g_signal_lookup("destroy", GTK_TYPE_OBJECT);
    std::vector<gulong> found;
    for (gulong h; (h = g_signal_handler_find(
                        im, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED), id,
                        0, nullptr, nullptr, nullptr)) != 0;) {
      g_signal_handler_block(im, h);
      found.push_back(h);
    }
    for (gulong h : found) g_signal_handler_unblock(im, h);
    return found.size();
  };
  lc_dialog_update(b);
  lc_dialog_update(c);
  const size_t once = destroy_handlers(b);
  for (int i = 0; i < 5; i++) {
    lc_dialog_update(b);
    lc_dialog_update(c);
  }
  EXPECT_EQ(destroy_handlers(b), once);
  // One pending menu-thumbnail refresh per image.
  for (int i = 0; i < 50; i++) lc_dialog_menu_preview_dirty(b);
  EXPECT_NE(gtk_object_get_data(GTK_OBJECT(b), "lc_dialog_preview_pending"), nullptr);
  pump();
  EXPECT_EQ(gtk_object_get_data(GTK_OBJECT(b), "lc_dialog_preview_pending"), nullptr);
}

TEST_F(LcDialogTest, ResizeDialogOfALayerThatDiesWithItsImage) {
  KespImage* a = image(32, 32);
  KespLayer* A = add_layer(a, "A");
  open(a);
  GtkWidget* scale = layers_dialog_scale_layer_query(a, A);
  GtkWidget* resize = layers_dialog_resize_layer_query(a, A);
  g_signal_connect(scale, "destroy", G_CALLBACK(gtk_widget_destroyed), &scale);
  g_signal_connect(resize, "destroy", G_CALLBACK(gtk_widget_destroyed), &resize);
  // The layer removed: both close.
  kesp_image_remove_layer(a, A);
  EXPECT_EQ(scale, nullptr);
  EXPECT_EQ(resize, nullptr);
  KespLayer* B = add_layer(a, "B");
  scale = layers_dialog_scale_layer_query(a, B);
  g_signal_connect(scale, "destroy", G_CALLBACK(gtk_widget_destroyed), &scale);
  close_image(a);
  EXPECT_EQ(scale, nullptr);
}

TEST_F(LcDialogTest, RowsOfALayerThatDiedAreDrawnSafelyUntilTheFlush) {
  KespImage* a = image(32, 32);
  KespLayer* A = add_layer(a, "A");
  add_layer(a, "B");
  open(a);
  LayerRow* row = layer_widget_get_ID(A);
  gpointer alive = A;
  g_object_add_weak_pointer(G_OBJECT(A), &alive);
  kesp_image_remove_layer(a, A);
  undo_free(a);  // the removal's record let go of it
  EXPECT_NE(alive, nullptr) << "held by its row";
  gtk_widget_queue_draw(layersD->list);
  settle(50);  // exposes before any flush
  EXPECT_EQ(layer_widget_get_ID(A), row);
  EXPECT_NE(alive, nullptr);
  lc_dialog_flush();
  EXPECT_EQ(alive, nullptr) << "let go by the flush that removed the row";
  EXPECT_EQ(row_layers(), image_layers(a));
}

}  // namespace
