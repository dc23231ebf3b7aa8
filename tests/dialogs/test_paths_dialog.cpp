// The paths page with real widgets and images: rows picked, locked,
// made, duplicated, deleted, copied, pasted and renamed by synthesized
// clicks; the point-mode buttons; previews at each size; and a path
// exported through the file selection, imported into another image, saved
// and loaded with it in the native format.
#include "tests/dialogs/lc_fixture.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>

#include "dialogs/path_file.h"
#include "dialogs/paths.h"
#include "dialogs/paths_dialog.h"
#include "display/qdisplay.h"
#include "files/files_ports.h"
#include "files/tvd.h"
#include "model/ui/model_ui_ports.h"
#include "tests/support/special_files.h"
#include "tests/support/widget_tree.h"
#include "tests/support/write_targets.h"
#include "tools/bezier_select.h"

using namespace lc_test;

namespace {

// An open curve of two anchors and one of a closed ring.
const double kOpen[10] = {10, 10, 40, 5, 70, 30, 90, 60, 60, 70};
const double kClosed[12] = {20, 60, 30, 40, 60, 40, 80, 70, 50, 75, 30, 75};

class PathsDialogTest : public LcDialogTest {
 protected:
  void SetUp() override {
    LcDialogTest::SetUp();
    ModelUiPorts ui{};
    ui.query_string_box = [](const char*, const char*, const char* initial, GtkObject*,
                             const char*, QueryFunc callback, gpointer data) -> GtkWidget* {
      query_initial = initial;
      callback(nullptr, data, g_strdup(query_answer.c_str()));
      return nullptr;
    };
    model_ui_ports_install(ui);
  }
  void TearDown() override {
    for (QDisplay* d : displays_) qdisplay_remove_and_delete(d);
    displays_.clear();
    LcDialogTest::TearDown();
  }
  KespImage* with_paths(int n) {
    KespImage* im = image(100, 80);
    add_layer(im, "L");
    for (int i = 0; i < n; i++) {
      std::string name = "p" + std::to_string(i);
      EXPECT_EQ(paths_set_path_points(im, name.c_str(), 1, i % 2, i % 2 ? 12 : 10,
                                      i % 2 ? kClosed : kOpen),
                1);
    }
    return im;
  }
  void with_display(KespImage* im) { displays_.push_back(qdisplay_new_without_window(im, 0x101)); }
  void show(KespImage* im) {
    open(im);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(lc_dialog->notebook), 2);
    settle(100);
  }
  static GtkCList* clist() { return GTK_CLIST(paths_dialog->paths_list); }
  static PathImageList* list(KespImage* im) {
    return static_cast<PathImageList*>(kesp_image_get_paths(im));
  }
  // A press (and release) on a row's cell, as the server would send it.
  static void press_row(int row, int column, GdkEventType type = GDK_BUTTON_PRESS,
                        guint button = 1) {
    GtkCList* c = clist();
    GdkEvent* e = gdk_event_new(type);
    e->button.window = GDK_WINDOW(g_object_ref(c->clist_window));
    e->button.time = GDK_CURRENT_TIME;
    e->button.button = button;
    e->button.x = column == 0 ? 10 : 60;
    e->button.y = row * (c->row_height + 1) + c->row_height / 2 + c->voffset;
    e->button.device = gdk_device_get_core_pointer();
    gtk_main_do_event(e);
    if (type == GDK_BUTTON_PRESS) {
      e->type = GDK_BUTTON_RELEASE;
      gtk_main_do_event(e);
    }
    gdk_event_free(e);
    pump();
  }
  static std::vector<std::string> names(KespImage* im) {
    std::vector<std::string> out;
    for (GSList* l = list(im) ? list(im)->bz_paths : nullptr; l; l = l->next)
      out.push_back(static_cast<Path*>(l->data)->name->str);
    return out;
  }
  static int loaded_points() {
    BezierSelect* t = bezier_select_tool_curve();
    return t ? t->num_points : -1;
  }
  static bool destroy_handler_left(KespImage* im) {
    return g_signal_handler_find(im, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                 reinterpret_cast<gpointer>(paths_dialog_destroy_cb), nullptr) != 0;
  }

  static inline std::string query_initial, query_answer;
  std::vector<QDisplay*> displays_;
};

TEST_F(PathsDialogTest, PickingLockingAndTheLoadedFlag) {
  KespImage* im = with_paths(3);
  with_display(im);
  show(im);
  ASSERT_EQ(clist()->rows, 3);
  EXPECT_EQ(paths_dialog->selected_row_num, 0);
  EXPECT_FALSE(paths_dialog->been_selected) << "showing an image loads nothing";

  press_row(1, 1);
  EXPECT_EQ(paths_dialog->selected_row_num, 1);
  EXPECT_EQ(list(im)->last_selected_row, 1);
  EXPECT_TRUE(paths_dialog->been_selected);
  EXPECT_EQ(loaded_points(), 6);

  // The lock column of another row locks it and keeps the selection.
  press_row(2, 0);
  EXPECT_EQ(static_cast<Path*>(g_slist_nth_data(list(im)->bz_paths, 2))->locked, 1);
  EXPECT_EQ(paths_dialog->selected_row_num, 1);
  EXPECT_EQ(GPOINTER_TO_INT(clist()->selection->data), 1);
  EXPECT_EQ(list(im)->last_selected_row, 1);
  press_row(2, 0);
  EXPECT_EQ(static_cast<Path*>(g_slist_nth_data(list(im)->bz_paths, 2))->locked, 0);

  // The loaded selected row again: nothing. After the tool stored a curve
  // or a new tool was made: loaded again.
  bezier_select_reset(bezier_select_tool_curve());
  press_row(1, 1);
  EXPECT_EQ(loaded_points(), 0);
  paths_new_bezier_select_tool();
  press_row(1, 1);
  EXPECT_EQ(loaded_points(), 6);

  // The procedures' current path goes through the row.
  EXPECT_EQ(paths_set_path(im, "p0"), 1);
  EXPECT_EQ(paths_dialog->selected_row_num, 0);
  EXPECT_EQ(loaded_points(), 5);
  widget_driver::screenshot("paths_page.png");
}

TEST_F(PathsDialogTest, NewDuplicateAndDeleteToNoList) {
  KespImage* im = image(100, 80);
  add_layer(im, "L");
  show(im);
  EXPECT_EQ(clist()->rows, 0);
  paths_dialog_new_path_callback(nullptr, nullptr);
  ASSERT_NE(list(im), nullptr);
  ASSERT_EQ(clist()->rows, 1);
  Path* first = static_cast<Path*>(list(im)->bz_paths->data);
  paths_set_path_points(im, first->name->str, 1, 0, 10, kOpen);
  paths_dialog_dup_path_callback(nullptr, nullptr);
  std::vector<std::string> n = names(im);
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0], n[1] + "#1") << "the copy goes before its path";
  EXPECT_EQ(paths_dialog->selected_row_num, 1);
  EXPECT_EQ(list(im)->bz_paths->next->data, first);
  // New Path at the selected row.
  paths_dialog_new_path_callback(nullptr, nullptr);
  EXPECT_EQ(names(im).size(), 3u);
  EXPECT_EQ(list(im)->last_selected_row, 1);
  EXPECT_EQ(paths_dialog->selected_row_num, 1);
  EXPECT_EQ(static_cast<Path*>(g_slist_nth_data(list(im)->bz_paths, 1))->path_details, nullptr);
  ASSERT_TRUE(destroy_handler_left(im));
  for (int i = 0; i < 3; i++) paths_dialog_delete_path_callback(nullptr, nullptr);
  EXPECT_EQ(list(im), nullptr);
  EXPECT_EQ(paths_dialog->current_path_list, nullptr);
  EXPECT_EQ(clist()->rows, 0);
  EXPECT_FALSE(destroy_handler_left(im));
  // Without a list the commands say so and change nothing.
  LogCapture log;
  paths_dialog_copy_path_callback(nullptr, nullptr);
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_CRITICAL, "paths_dialog_copy_path_callback"));
  // New Path makes a new list.
  paths_dialog_new_path_callback(nullptr, nullptr);
  EXPECT_NE(list(im), nullptr);
  EXPECT_TRUE(destroy_handler_left(im));
}

TEST_F(PathsDialogTest, TheShownImageGoing) {
  // With paths and without: the page forgets the image and its rows.
  for (int n : {2, 0}) {
    KespImage* im = with_paths(n);
    show(im);
    ASSERT_EQ(clist()->rows, n);
    close_image(im);
    EXPECT_EQ(paths_dialog->gimage, nullptr) << n;
    EXPECT_EQ(paths_dialog->current_path_list, nullptr) << n;
    EXPECT_EQ(clist()->rows, 0) << n;
    paths_dialog_flush();
    lc_dialog_free();
  }
}

TEST_F(PathsDialogTest, CopyAndPasteIntoEmptyAndNonEmptyPaths) {
  KespImage* im = with_paths(2);
  with_display(im);
  show(im);
  // Five points are too few to copy.
  press_row(0, 1);
  paths_dialog_copy_path_callback(nullptr, nullptr);
  EXPECT_EQ(paths_dialog_copied_path(), nullptr);
  press_row(1, 1);
  paths_dialog_copy_path_callback(nullptr, nullptr);
  ASSERT_NE(paths_dialog_copied_path(), nullptr);
  // Into a new, empty path: the copy's points, closed.
  paths_dialog_new_path_callback(nullptr, nullptr);
  Path* empty = static_cast<Path*>(g_slist_nth_data(list(im)->bz_paths, 1));
  ASSERT_EQ(empty->path_details, nullptr);
  paths_dialog_paste_path_callback(nullptr, nullptr);
  EXPECT_EQ(paths_dialog_copied_path(), nullptr);
  EXPECT_EQ(g_slist_length(empty->path_details), 6u);
  EXPECT_EQ(empty->closed, 1);
  EXPECT_EQ(loaded_points(), 6);
  // Copy the closed one again and paste it in front of the open path:
  // the open path's first point begins a further curve.
  paths_dialog_copy_path_callback(nullptr, nullptr);
  press_row(0, 1);
  Path* open_path = static_cast<Path*>(list(im)->bz_paths->data);
  paths_dialog_paste_path_callback(nullptr, nullptr);
  ASSERT_EQ(g_slist_length(open_path->path_details), 11u);
  EXPECT_EQ(static_cast<PathPoint*>(g_slist_nth_data(open_path->path_details, 6))->type,
            BEZIER_CURVE_START);
  EXPECT_EQ(open_path->closed, 0);
  // The pasted path converts and draws as two curves.
  EXPECT_EQ(loaded_points(), 11);
  widget_driver::screenshot("paths_pasted.png");
}

TEST_F(PathsDialogTest, RenameThroughTheQueryBoxKeepsDuplicates) {
  KespImage* im = with_paths(2);
  show(im);
  press_row(1, 1);
  query_answer = "p0";
  // A double click on the selected row's name.
  press_row(1, 1, GDK_BUTTON_PRESS);
  press_row(1, 1, GDK_2BUTTON_PRESS);
  EXPECT_EQ(query_initial, "p1");
  // As the user typed it: two paths are now named alike.
  EXPECT_EQ(names(im), (std::vector<std::string>{"p0", "p0"}));
  EXPECT_EQ(paths_set_path(im, "p0"), 1);
  EXPECT_EQ(list(im)->last_selected_row, 0) << "the first match counts";
}

TEST_F(PathsDialogTest, PointModeButtons) {
  KespImage* im = with_paths(1);
  show(im);
  std::vector<GtkWidget*> radios;
  for (GtkWidget* w : widget_tree::all_widgets(paths_dialog->vbox))
    if (GTK_IS_RADIO_BUTTON(w)) radios.push_back(w);
  ASSERT_EQ(radios.size(), 4u);
  const int modes[4] = {BEZ_MODE_NEW_POINT, BEZ_MODE_ADD_POINT, BEZ_MODE_DELETE_POINT,
                        BEZ_MODE_EDIT_POINT};
  for (int i : {3, 1, 2, 0}) {
    ASSERT_TRUE(GTK_WIDGET_IS_SENSITIVE(radios[i]));
    widget_driver::click(radios[i]);
    EXPECT_EQ(bezier_select_get_mode(), modes[i]) << i;
  }
}

TEST_F(PathsDialogTest, PreviewsAtEachSize) {
  for (int size : {0, 32, 64, 128}) {
    preview_size = size;
    KespImage* im = with_paths(2);
    show(im);
    ASSERT_EQ(clist()->rows, 2);
    if (size) {
      EXPECT_EQ(paths_dialog->image_width, size);
      EXPECT_EQ(paths_dialog->image_height, size * 80 / 100);
      EXPECT_EQ(clist()->row_height, paths_dialog->image_height + 6);
    } else {
      EXPECT_EQ(paths_dialog->image_width, 21);
    }
    settle(50);
    widget_driver::screenshot("paths_preview_" + std::to_string(size) + ".png");
    lc_dialog_free();
    close_image(im);
  }
}

TEST_F(PathsDialogTest, ExportImportAndTheNativeFormat) {
  TempDir dir;
  KespImage* a = with_paths(2);
  show(a);
  press_row(1, 1);
  Path* src = static_cast<Path*>(list(a)->bz_paths->next->data);
  g_string_assign(src->name, "a closed one");
  // Export through the file selection.
  path_store_callback(nullptr, nullptr);
  GtkWidget* fs = paths_dialog->file_dialog;
  ASSERT_TRUE(fs && GTK_WIDGET_VISIBLE(fs));
  const std::string file = dir.file("one.path");
  gtk_file_selection_set_filename(GTK_FILE_SELECTION(fs), file.c_str());
  gtk_button_clicked(GTK_BUTTON(GTK_FILE_SELECTION(fs)->ok_button));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(fs));
  // A file that cannot be written keeps the selection open.
  LogCapture log;
  path_store_callback(nullptr, nullptr);
  gtk_file_selection_set_filename(GTK_FILE_SELECTION(fs), "/dev/full");
  gtk_button_clicked(GTK_BUTTON(GTK_FILE_SELECTION(fs)->ok_button));
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(fs));
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, "/dev/full"));
  gtk_widget_hide(fs);

  // Import into another image, three times at row 0: the newest on top.
  KespImage* b = with_paths(1);
  lc_dialog_free();
  show(b);
  for (int i = 0; i < 2; i++) {
    path_load_callback(nullptr, nullptr);
    fs = paths_dialog->file_dialog;
    gtk_file_selection_set_filename(GTK_FILE_SELECTION(fs), file.c_str());
    gtk_button_clicked(GTK_BUTTON(GTK_FILE_SELECTION(fs)->ok_button));
  }
  EXPECT_EQ(names(b), (std::vector<std::string>{"a closed one", "a closed one", "p0"}));
  Path* got = static_cast<Path*>(list(b)->bz_paths->data);
  EXPECT_EQ(got->closed, 1);
  EXPECT_EQ(g_slist_length(got->path_details), 6u);
  EXPECT_NE(got->tattoo, 0);
  got->locked = 1;
  list(b)->last_selected_row = 2;

  // Saved and loaded with the image in the native format.
  FilesPorts ports = files_ports();
  ports.paths = {paths_file_record, paths_set_file_record};
  files_ports_install(ports);
  TvdPaths before;
  ASSERT_TRUE(paths_file_record(b, &before));
  const std::string tvd = dir.file("b.tvd");
  ASSERT_TRUE(tvd_save_image(b, tvd.c_str()));
  KespImage* c = tvd_load_image(tvd.c_str());
  ASSERT_NE(c, nullptr);
  TvdPaths after;
  ASSERT_TRUE(paths_file_record(c, &after));
  EXPECT_EQ(after.last_selected_row, 2u);
  ASSERT_EQ(after.paths.size(), 3u);
  EXPECT_EQ(after.paths[0].locked, 1u);
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(after.paths[i].name, before.paths[i].name);
    EXPECT_EQ(after.paths[i].tattoo, before.paths[i].tattoo);
    EXPECT_EQ(after.paths[i].points, before.paths[i].points);
  }
  // The page shows them.
  lc_dialog_free();
  images_.push_back(c);
  c->ref_count++;
  show(c);
  EXPECT_EQ(clist()->rows, 3);
  EXPECT_EQ(paths_dialog->selected_row_num, 2);
  widget_driver::screenshot("paths_loaded_tvd.png");
}

// Import of a FIFO, a link to an endless device or a directory: refused at
// once with the page's message, nothing imported, the selection left open
// for another name.
TEST_F(PathsDialogTest, ImportOfSpecialFilesIsRefusedAtOnce) {
  TempDir dir;
  KespImage* im = with_paths(1);
  show(im);
  for (const SpecialFile& s : special_files()) {
    SCOPED_TRACE(s.what);
    const std::string name = dir.file(std::string("import ") + s.what);
    ASSERT_TRUE(s.make(name));
    LogCapture log;
    path_load_callback(nullptr, nullptr);
    GtkWidget* fs = paths_dialog->file_dialog;
    gtk_file_selection_set_filename(GTK_FILE_SELECTION(fs), name.c_str());
    {
      const FifoDeadline guard(name);
      gtk_button_clicked(GTK_BUTTON(GTK_FILE_SELECTION(fs)->ok_button));
      EXPECT_FALSE(guard.fired()) << "the import waited on the FIFO";
    }
    EXPECT_EQ(log.texts(G_LOG_LEVEL_MESSAGE), std::vector<std::string>{"Unable to open file " + name});
    EXPECT_EQ(names(im), std::vector<std::string>{"p0"});
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(fs));
    gtk_widget_hide(fs);
  }
}

// An export onto a name it may not replace (a FIFO, a device node) is
// refused at once with its message, leaving the name as it was, and the
// selection stays open for another name; one that fails after the open (a
// disk that fills up: a file-size limit here) keeps the old file; a link is
// written through and stays a link.
TEST_F(PathsDialogTest, ExportsReplaceOnlyWhatTheyMay) {
  TempDir dir;
  KespImage* a = with_paths(1);
  show(a);
  press_row(0, 1);
  auto store = [&](const std::string& file) {
    path_store_callback(nullptr, nullptr);
    GtkWidget* fs = paths_dialog->file_dialog;
    gtk_file_selection_set_filename(GTK_FILE_SELECTION(fs), file.c_str());
    gtk_button_clicked(GTK_BUTTON(GTK_FILE_SELECTION(fs)->ok_button));
    const bool still_open = GTK_WIDGET_VISIBLE(fs);
    gtk_widget_hide(fs);
    return still_open;
  };
  LogCapture log;
  struct stat st;
  const std::string fifo = dir.file("fifo"), node = dir.file("node");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(store(fifo));
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, "open failed on " + fifo));
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  if (geteuid() == 0) {
    ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    EXPECT_TRUE(store(node));
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, "open failed on " + node));
    ASSERT_EQ(lstat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }

  const std::string old = dir.file("old.path");
  ASSERT_TRUE(write_file(old, "old contents"));
  void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit limit = {4, saved.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
  const bool refused = store(old);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, "write failed on " + old));
  EXPECT_EQ(read_file(old), "old contents");

  ASSERT_EQ(symlink("old.path", dir.file("link.path").c_str()), 0);
  EXPECT_FALSE(store(dir.file("link.path")));
  ASSERT_EQ(lstat(dir.file("link.path").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(old).rfind("Name: p0\n", 0), 0u) << read_file(old);
  EXPECT_EQ(dir_entries(dir.path()),
            (std::vector<std::string>{"fifo", "link.path", "node", "old.path"}));
}

}  // namespace
