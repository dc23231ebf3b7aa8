// The file selection entry with real widgets: names typed and normalised,
// the existence pictures, focus changes, and the browse dialog.
#include <string>
#include <vector>

#include <glib/gstdio.h>

#include "bench/support/gui_events.h"
#include "tests/widgets/widget_driver.h"
#include "widgets/file_selection.h"

namespace {

using namespace widget_driver;

class FileSelectionTest : public WidgetTest {
 protected:
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    WidgetTest::TearDown();
  }

  // A file selection beside a second entry to move the focus to.
  KespFileSelection* make(const char* name, gboolean dir_only, gboolean check) {
    GtkWidget* gfs = kesp_file_selection_new("Choose a directory", name, dir_only, check);
    g_signal_connect(gfs, "filename_changed", G_CALLBACK(+[](GtkWidget*, gpointer n) {
                       ++*static_cast<int*>(n);
                     }),
                     &changes_);
    other_ = gtk_entry_new();
    GtkWidget* box = gtk_vbox_new(FALSE, 4);
    gtk_box_pack_start(GTK_BOX(box), gfs, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), other_, FALSE, FALSE, 0);
    gtk_widget_set_size_request(box, 320, -1);
    window_ = window_with(box, "file selection");
    return KESP_FILE_SELECTION(gfs);
  }

  // The picture the existence check shows: "tick", "cross" or "none".
  static std::string picture(KespFileSelection* gfs) {
    if (!gfs->file_exists) return "none";
    GdkPixmap* pixmap = nullptr;
    gtk_pixmap_get(GTK_PIXMAP(gfs->file_exists), &pixmap, nullptr);
    if (pixmap == gfs->yes_pixmap) return "tick";
    if (pixmap == gfs->no_pixmap) return "cross";
    return "?";
  }

  static std::string text(KespFileSelection* gfs) {
    return gtk_entry_get_text(GTK_ENTRY(gfs->entry));
  }

  // Replaces the entry's text by typing and presses Enter.
  void enter(KespFileSelection* gfs, const std::string& typed) {
    gtk_widget_grab_focus(gfs->entry);
    gtk_editable_delete_text(GTK_EDITABLE(gfs->entry), 0, -1);
    type(gfs->entry, typed);
    key(gfs->entry, GDK_Return);
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* other_ = nullptr;
  int changes_ = 0;
};

TEST_F(FileSelectionTest, NormalisedNames) {
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {{"  /tmp/a//  ", "/tmp/a"}, {"/", "/"},       {"///", "/"},
               {"\t/usr/lib/\n", "/usr/lib"}, {"", ""},     {"  ", ""},
               {"rel/dir/", "rel/dir"},     {"a b/ ", "a b"}};
  for (const auto& c : cases) {
    char* n = kesp_file_selection_normalize(c.typed);
    EXPECT_STREQ(n, c.shown) << '"' << c.typed << '"';
    g_free(n);
  }

  KespFileSelection* gfs = make("", TRUE, TRUE);
  changes_ = 0;
  enter(gfs, "  " + dir_.path() + "//  ");
  EXPECT_EQ(text(gfs), dir_.path());
  char* name = kesp_file_selection_get_filename(GTK_WIDGET(gfs));
  EXPECT_EQ(std::string(name), dir_.path());
  g_free(name);
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(gfs->entry)), int(dir_.path().size()));
  EXPECT_EQ(toolkit_complaints(), 0);
}

TEST_F(FileSelectionTest, ExistencePictures) {
  const std::string file = dir_.file("plain.txt");
  ASSERT_TRUE(write_file(file, "x"));
  const std::string missing = dir_.file("missing");
  struct Case {
    gboolean dir_only;
    std::string name, shows;
  };
  const Case cases[] = {{TRUE, dir_.path(), "tick"}, {TRUE, file, "cross"},
                        {TRUE, missing, "cross"},    {FALSE, dir_.path(), "cross"},
                        {FALSE, file, "tick"},       {FALSE, missing, "cross"}};
  for (const Case& c : cases) {
    KespFileSelection* gfs = make(c.name.c_str(), c.dir_only, TRUE);
    EXPECT_EQ(picture(gfs), c.shows) << c.name << (c.dir_only ? " (directories)" : " (files)");
    EXPECT_EQ(children(GTK_WIDGET(gfs)).front(), gfs->file_exists) << "leftmost";
    gtk_widget_destroy(window_);
    window_ = nullptr;
  }

  // Typing another name updates the picture; a missing name is still
  // accepted and announced.
  KespFileSelection* gfs = make(missing.c_str(), FALSE, TRUE);
  changes_ = 0;
  enter(gfs, file);
  EXPECT_EQ(picture(gfs), "tick");
  enter(gfs, missing);
  EXPECT_EQ(picture(gfs), "cross");
  EXPECT_EQ(text(gfs), missing);
  EXPECT_EQ(changes_, 2);
  settle(50);
  EXPECT_TRUE(screenshot("file_selection.png"));
  gtk_widget_destroy(window_);

  // Without the check no picture is ever made.
  gfs = make(file.c_str(), FALSE, FALSE);
  EXPECT_EQ(picture(gfs), "none");
  EXPECT_EQ(children(GTK_WIDGET(gfs)).size(), 2u);
}

TEST_F(FileSelectionTest, LeavingTheEntryAnnouncesAndHandsTheEventOn) {
  KespFileSelection* gfs = make("/tmp", TRUE, TRUE);
  int entry_saw_focus_out = 0;
  // Runs only when the earlier handlers let the event go on to the entry's
  // own handler.
  g_signal_connect_after(gfs->entry, "focus_out_event",
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer n) -> gboolean {
                           ++*static_cast<int*>(n);
                           return FALSE;
                         }),
                         &entry_saw_focus_out);
  gtk_widget_grab_focus(gfs->entry);
  changes_ = 0;
  key(gfs->entry, GDK_Tab);  // nothing typed
  EXPECT_FALSE(GTK_WIDGET_HAS_FOCUS(gfs->entry));
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(entry_saw_focus_out, 1);

  // A click into the other entry moves the focus as well.
  gtk_widget_grab_focus(gfs->entry);
  changes_ = 0;
  gtk_widget_grab_focus(other_);
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(entry_saw_focus_out, 2);
  EXPECT_EQ(toolkit_complaints(), 0);
}

TEST_F(FileSelectionTest, TheBrowseDialogIsMadeOnceAndStaysOpenOnSelect) {
  ASSERT_EQ(g_mkdir(dir_.file("sub").c_str(), 0755), 0);
  KespFileSelection* gfs = make(dir_.path().c_str(), TRUE, TRUE);
  EXPECT_EQ(gfs->file_selection, nullptr);
  click(gfs->browse_button);
  settle(100);
  GtkWidget* dialog = gfs->file_selection;
  ASSERT_TRUE(dialog);
  GtkFileSelection* fs = GTK_FILE_SELECTION(dialog);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(dialog));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Choose a directory");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(fs->ok_button)), "Select");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(fs->cancel_button)), "Close");
  // Directories only: no file list, no delete button.
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(fs->fileop_del_file));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(fs->file_list->parent));
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(fs->dir_list));

  // Select: the dialog's name goes into the entry and is announced; the
  // dialog stays open.
  changes_ = 0;
  const std::string sub = dir_.file("sub");
  gtk_file_selection_set_filename(fs, (sub + "/").c_str());
  click(fs->ok_button);
  EXPECT_EQ(text(gfs), sub);
  EXPECT_EQ(changes_, 1);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(dialog));
  EXPECT_EQ(picture(gfs), "tick");

  // Close hides; the next browse shows the same dialog with the entry's text.
  click(fs->cancel_button);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(dialog));
  enter(gfs, dir_.path());
  click(gfs->browse_button);
  settle(50);
  EXPECT_EQ(gfs->file_selection, dialog);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(dialog));
  std::string in_dialog = gtk_file_selection_get_filename(fs);
  EXPECT_EQ(in_dialog.rfind(dir_.path(), 0), 0u) << in_dialog;

  // The close box hides it too.
  gui_events::deliver(gui_events::delete_event(dialog->window));
  pump();
  EXPECT_EQ(gfs->file_selection, dialog);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(dialog));

  // Destroying the widget destroys its dialog.
  g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
  gtk_widget_destroy(window_);
  window_ = nullptr;
  EXPECT_EQ(dialog, nullptr);
  EXPECT_EQ(toolkit_complaints(), 0);
}

TEST_F(FileSelectionTest, AFileDialogAndFailedChecks) {
  KespFileSelection* gfs = make("/etc/hostname", FALSE, FALSE);
  click(gfs->browse_button);
  settle(50);
  ASSERT_TRUE(gfs->file_selection);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(gfs->file_selection)), "Select File");
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(GTK_FILE_SELECTION(gfs->file_selection)->file_list));

  char* empty = kesp_file_selection_get_filename(nullptr);
  EXPECT_STREQ(empty, "");
  g_free(empty);
  kesp_file_selection_set_filename(other_, "x");
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 2);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(other_)), "");
}

}  // namespace
