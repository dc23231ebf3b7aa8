// The shell's listeners as install_ports connects them, in the order the
// image's own handlers fix: a new image reaches the palette import dialog
// only once the procedure database has given it its ID, and an image going
// away reaches the toolbox while the image set still counts it, so that
// the last one brings back a toolbox that Tab hid.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/dialog_handler.h"
#include "app/ports.h"
#include "model/kesp_image.h"
#include "pdb/procedural_db.h"
#include "resources/palette_import_dialog.h"
#include "tests/app/gui_support.h"

namespace {

class ShellListeners : public gui_test::GuiTest {
 protected:
  static void SetUpTestSuite() {
    GuiTest::SetUpTestSuite();
    install_ports();  // makes the image set
    procedural_db_init();
  }
  void TearDown() override {
    palette_import_close();
    for (KespImage* im : images_) gtk_object_unref(GTK_OBJECT(im));
    images_.clear();
    gui_test::pump();
    GuiTest::TearDown();
  }
  KespImage* image() {
    KespImage* im = qimage_new(8, 8, RGB);  // its one reference is the test's
    images_.push_back(im);
    return im;
  }
  void close(KespImage* im) {
    std::erase(images_, im);
    gtk_object_unref(GTK_OBJECT(im));
  }
  std::vector<KespImage*> images_;
};

// The labels of the palette import dialog's image menu (the chosen item's
// label shows inside the option menu itself).
std::vector<std::string> import_labels() {
  std::vector<std::string> labels;
  GList* items = gtk_container_get_children(GTK_CONTAINER(palette_import_dialog->image_menu_menu));
  for (GList* l = items; l; l = l->next) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(l->data));
    if (!label) label = gtk_bin_get_child(GTK_BIN(palette_import_dialog->image_menu));
    labels.push_back(GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "");
  }
  g_list_free(items);
  return labels;
}

TEST_F(ShellListeners, ANewImageReachesThePaletteImportWithItsID) {
  KespImage* first = image();
  palette_import_open(nullptr);
  palette_import_set_source(1);  // the open images
  ASSERT_NE(palette_import_dialog->image_menu_menu, nullptr);
  KespImage* second = image();
  std::vector<std::string> labels = import_labels();
  std::sort(labels.begin(), labels.end());
  std::vector<std::string> expected = {"Untitled-" + std::to_string(pdb_image_to_id(first)),
                                       "Untitled-" + std::to_string(pdb_image_to_id(second))};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(labels, expected);
}

TEST_F(ShellListeners, TheLastImageGoingBringsBackTheToolboxTabHid) {
  GtkWidget* toolbox = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(toolbox);
  dialog_register_toolbox(toolbox);
  while (dialog_toggle_state() != 0) dialog_toggle_all();
  KespImage* first = image();
  KespImage* last = image();
  dialog_toggle_all();  // Tab: everything hides
  gui_test::pump();
  ASSERT_FALSE(GTK_WIDGET_VISIBLE(toolbox));
  close(first);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(toolbox)) << "an image is left";
  close(last);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(toolbox));
  while (dialog_toggle_state() != 0) dialog_toggle_all();
  gtk_widget_destroy(toolbox);
}

}  // namespace
