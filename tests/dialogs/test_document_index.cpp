// The document index on the X server: the list read from "ideas" in a
// private personal directory, the toolbar's Up, Down and Remove, a double
// click, a drop made by the server's own pointer, the files that file
// handling reports, and what is written back.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "dialogs/document_index.h"
#include "files/file_dialogs.h"
#include "files/file_ops.h"
#include "files/files_ports.h"
#include "files/tvd.h"
#include "model/kesp_image.h"
#include "model/image_stacks.h"
#include "model/layer.h"
#include "pdb/plug_in_init.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/internal_procs.h"
#include "tests/display/window_support.h"
#include "tests/support/personal_dir.h"
#include "tests/support/special_files.h"
#include "tests/support/widget_tree.h"
#include "tests/support/x_input.h"
#include "tests/widgets/widget_driver.h"

namespace {

using Names = std::vector<std::string>;
using display_test::ImageWindowTest;

class DocumentIndexTest : public ImageWindowTest {
 protected:
  static void SetUpTestSuite() {
    // The drop is made with the server's pointer: a server no other test uses.
    ASSERT_TRUE(widget_driver::own_x_server());
    ImageWindowTest::SetUpTestSuite();
    // The native format, registered as at start-up, for real opens and saves.
    procedural_db_init();
    internal_procedures_init();
    tvd_init();
    plug_in_add_to_db();
    file_ops_post_init();
  }
  void SetUp() override {
    ImageWindowTest::SetUp();
    // File handling reports what it opened and saved, as the shell wires it.
    FilesPorts ports = {};
    ports.shell.document_add = idea_add;
    files_ports_install(ports);
    personal_ = personal_dir_enter(dir_);
    idea_reset_for_tests();
  }
  void TearDown() override {
    idea_reset_for_tests();
    personal_dir_leave();
    ImageWindowTest::TearDown();
  }
  std::string ideas_file() const { return personal_ + "/ideas"; }
  void open_window() {
    raise_idea_callback(nullptr, nullptr, 0);
    ASSERT_NE(ideas, nullptr);
    widget_driver::settle(100);
  }
  // The toolbar button with this text.
  GtkWidget* tool(const char* text) {
    for (GtkWidget* w : widget_tree::all_widgets(ideas->window))
      if (GTK_IS_TOOL_BUTTON(w) && gtk_tool_button_get_label(GTK_TOOL_BUTTON(w)) == std::string(text))
        return w;
    ADD_FAILURE() << "no button " << text;
    return nullptr;
  }
  void press(const char* text) {
    gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(tool(text)))));
    widget_driver::settle(20);
  }
  // The window's rows, top first.
  Names rows() {
    Names out;
    GtkTreeIter iter;
    GtkTreeModel* model = GTK_TREE_MODEL(ideas->store);
    for (bool ok = gtk_tree_model_get_iter_first(model, &iter); ok;
         ok = gtk_tree_model_iter_next(model, &iter)) {
      char* name = nullptr;
      gtk_tree_model_get(model, &iter, 0, &name, -1);
      out.push_back(name);
      g_free(name);
    }
    return out;
  }
  int selected() {
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(ideas->list)),
                                         nullptr, &iter))
      return -1;
    GtkTreePath* p = gtk_tree_model_get_path(GTK_TREE_MODEL(ideas->store), &iter);
    const int place = gtk_tree_path_get_indices(p)[0];
    gtk_tree_path_free(p);
    return place;
  }
  void select(int place) {
    GtkTreePath* p = gtk_tree_path_new_from_indices(place, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(ideas->list)), p);
    gtk_tree_path_free(p);
  }
  // A double click at the centre of row place, as the list receives it.
  void double_click(int place) {
    GdkRectangle r;
    GtkTreePath* p = gtk_tree_path_new_from_indices(place, -1);
    gtk_tree_view_get_cell_area(GTK_TREE_VIEW(ideas->list), p, nullptr, &r);
    gtk_tree_path_free(p);
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_2BUTTON_PRESS}) {
      GdkEvent* e = gdk_event_new(type);
      e->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(GTK_TREE_VIEW(ideas->list))));
      e->button.button = 1;
      e->button.x = r.x + r.width / 2.0;
      e->button.y = r.y + r.height / 2.0;
      e->button.device = gdk_device_get_core_pointer();
      gtk_widget_event(ideas->list, e);
      gdk_event_free(e);
    }
    widget_driver::settle(20);
  }
  // A one-layer image saved through file handling as path; the image.
  KespImage* saved_image(const std::string& path) {
    KespImage* im = qimage_new(8, 8, RGB);
    KespLayer* layer = layer_new(im, 8, 8, RGB_GIMAGE, "ground", 255, 0);
    kesp_image_add_layer(im, layer, 0);
    EXPECT_TRUE(file_save_image(im, path.c_str(), path.c_str(), RUN_NONINTERACTIVE)) << path;
    return im;
  }
  // How many images have this file name.
  static int images_named(const std::string& path) {
    std::pair<const std::string*, int> find{&path, 0};
    qimage_foreach(
        [](gpointer image, gpointer data) {
          auto* f = static_cast<std::pair<const std::string*, int>*>(data);
          auto* im = static_cast<KespImage*>(image);
          if (im->has_filename && *f->first == im->filename) f->second++;
        },
        &find);
    return find.second;
  }

  std::string personal_;
};

TEST_F(DocumentIndexTest, ListsTheFileAndMovesEntries) {
  ASSERT_TRUE(write_file(ideas_file(), "30 40 320 240\n4 /one\n4 /two\n6 /three\n4 /one\n"));
  open_window();
  EXPECT_EQ(rows(), (Names{"/one", "/two", "/three"}));
  EXPECT_EQ(selected(), 2) << "the last entry ends selected";
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ideas->window)), "Document Index");
  ASSERT_TRUE(widget_driver::screenshot("document_index.png"));

  // Down at the bottom, Up at the top: the texts, the list unchanged.
  press("Down");
  EXPECT_EQ(idea_status_text(), "This file cannot be moved down.");
  select(0);
  press("Up");
  EXPECT_EQ(idea_status_text(), "This file cannot be moved up.");
  press("Down");
  EXPECT_EQ(rows(), (Names{"/two", "/one", "/three"}));
  EXPECT_EQ(selected(), 1);
  // Remove on the last entry selects the new last one.
  select(2);
  press("Remove");
  EXPECT_EQ(rows(), (Names{"/two", "/one"}));
  EXPECT_EQ(selected(), 1);
  press("Remove");
  press("Remove");
  EXPECT_TRUE(rows().empty());
  for (auto [button, text] : {std::pair{"Up", "There's no selection to move up."},
                              {"Down", "There's no selection to move down."},
                              {"Remove", "There's no selection to remove."}}) {
    press(button);
    EXPECT_EQ(idea_status_text(), text);
  }
  // Close saves the empty list with the window's geometry.
  idea_add("/new");
  press("Close");
  EXPECT_EQ(ideas, nullptr);
  IdeaGeometry g{};
  Names names;
  ASSERT_EQ(ideas_read_file(ideas_file().c_str(), &g, &names), IdeaFileRead::complete);
  EXPECT_EQ(names, Names{"/new"});
  EXPECT_GT(g.width, 0);
}

TEST_F(DocumentIndexTest, AddingPutsNewNamesOnTopAndKeepsOldOnes) {
  // With the window closed the names are still recorded.
  idea_add("/a");
  idea_add("/b");
  idea_add("/a");
  open_window();
  EXPECT_EQ(rows(), (Names{"/b", "/a"}));
  idea_add("/c");
  EXPECT_EQ(rows(), (Names{"/c", "/b", "/a"}));
  EXPECT_EQ(selected(), 0);
  select(2);
  idea_add("/b");  // already listed: nothing moves
  EXPECT_EQ(rows(), (Names{"/c", "/b", "/a"}));
  EXPECT_EQ(selected(), 2);
  // The window manager's close saves as well.
  GdkEvent* e = gdk_event_new(GDK_DELETE);
  e->any.window = GDK_WINDOW(g_object_ref(ideas->window->window));
  gtk_main_do_event(e);
  gdk_event_free(e);
  widget_driver::settle(20);
  EXPECT_EQ(ideas, nullptr);
  EXPECT_NE(read_file(ideas_file()).find("2 /c\n2 /b\n2 /a\n"), std::string::npos);
}

TEST_F(DocumentIndexTest, SavedFilesAreListedAndADoubleClickOpensOnlyClosedOnes) {
  const std::string kept = dir_.file("kept.tvd"), closed = dir_.file("closed.tvd");
  KespImage* kept_image = saved_image(kept);
  qimage_delete(saved_image(closed));
  open_window();
  EXPECT_EQ(rows(), (Names{closed, kept})) << "each save goes on top";
  double_click(1);
  EXPECT_EQ(images_named(kept), 1) << "an open image's file is not opened again";
  double_click(0);
  EXPECT_EQ(images_named(closed), 1) << "a closed one is opened";
  EXPECT_EQ(selected(), 0) << "the list's own selection goes on";
  EXPECT_EQ(rows(), (Names{closed, kept})) << "opening a listed file moves nothing";
  qimage_delete(kept_image);
}

// A drag from a source window of our own onto the list, with the server's
// pointer: the toolkit's whole drop protocol runs.
TEST_F(DocumentIndexTest, DroppedFilesAreOpened) {
  const std::string file = dir_.file("a b.tvd");
  KespImage* open_image = saved_image(file);
  idea_reset_for_tests();
  open_window();
  // The blank as %20; a comment; a remote address.
  char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  std::string uri_text = std::string(uri) + "\r\n# c\r\nhttp://far/x\r\n";
  g_free(uri);
  GtkWidget* source_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* source = gtk_button_new_with_label("drag me");
  gtk_container_add(GTK_CONTAINER(source_window), source);
  static const GtkTargetEntry uri_list[] = {{const_cast<char*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(source, "drag_data_get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint,
                                  guint, gpointer uri) {
                     const std::string text = *static_cast<std::string*>(uri);
                     gtk_selection_data_set(data, gdk_atom_intern("text/uri-list", FALSE), 8,
                                            reinterpret_cast<const guchar*>(text.data()),
                                            int(text.size()));
                   }),
                   &uri_text);
  gtk_window_move(GTK_WINDOW(ideas->window), 400, 300);
  gtk_window_move(GTK_WINDOW(source_window), 20, 20);
  gtk_widget_show_all(source_window);
  widget_driver::settle(200);
  log_.clear();

  x_input::move_pointer(source->window, source->allocation.x + 10, source->allocation.y + 10);
  widget_driver::settle(30);
  x_input::button(1, true);
  widget_driver::settle(30);
  GdkWindow* target = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(ideas->list));
  for (int step = 0; step < 12; step++) {
    x_input::move_pointer(source->window, source->allocation.x + 10 + step * 4,
                          source->allocation.y + 10 + step * 4);
    widget_driver::settle(20);
  }
  for (int step = 0; step < 4; step++) {
    x_input::move_pointer(target, 20 + step, 20 + step);
    widget_driver::settle(50);
  }
  x_input::button(1, false);
  widget_driver::settle(300);

  // A drop opens even a file that is open already, and lists it.
  EXPECT_EQ(images_named(file), 2);
  EXPECT_EQ(rows(), Names{file});
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE), Names{"Not a local file: http://far/x"});
  gtk_widget_destroy(source_window);
  qimage_delete(open_image);
}

TEST_F(DocumentIndexTest, AFileNotReadCompletelyIsNotWrittenOver) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a corrupt length", "0 0 100 100\n4 /one\n-7 /two\n4 /six\n"},
      {"a length past the cap", "0 0 100 100\n4 /one\n99999 x\n"},
  };
  for (const Case& c : cases) {
    idea_reset_for_tests();
    ASSERT_TRUE(write_file(ideas_file(), c.bytes));
    idea_add("/added");
    EXPECT_EQ(idea_list_read_state(), IdeaFileRead::partial) << c.what;
    EXPECT_EQ(idea_list_names(), (Names{"/added", "/one"})) << c.what;
    log_.clear();
    close_idea_window();
    EXPECT_EQ(read_file(ideas_file()), c.bytes) << c.what;
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "could not be read completely")) << c.what;
  }
  // Unreadable (a directory in its place) likewise; missing is written.
  idea_reset_for_tests();
  ASSERT_EQ(unlink(ideas_file().c_str()), 0);
  idea_add("/first");
  close_idea_window();
  EXPECT_EQ(read_file(ideas_file()), "0 0 0 0\n6 /first\n");
  idea_reset_for_tests();
  ASSERT_EQ(unlink(ideas_file().c_str()), 0);
  ASSERT_EQ(mkdir(ideas_file().c_str(), 0700), 0);
  idea_add("/x");
  EXPECT_EQ(idea_list_read_state(), IdeaFileRead::unreadable);
  close_idea_window();
  EXPECT_TRUE(g_file_test(ideas_file().c_str(), G_FILE_TEST_IS_DIR));
}

// A file that ends inside its first line or its last name holds nothing more
// that could be read: the session's names are recorded, and a cut name is
// not written back as if it were one.
TEST_F(DocumentIndexTest, ACutFileRecordsTheSessionWithoutTheCutName) {
  struct Case {
    const char* what;
    std::string bytes, written;
  } cases[] = {
      {"whole", "0 0 100 100\n4 /one\n", "0 0 100 100\n6 /added\n4 /one\n"},
      {"cut inside its last name", "0 0 100 100\n4 /one\n10 /tw",
       "0 0 100 100\n6 /added\n4 /one\n"},
      {"cut inside the last length", "0 0 100 100\n4 /one\n1", "0 0 100 100\n6 /added\n4 /one\n"},
      {"cut inside its geometry line", "10 20 3", "0 0 0 0\n6 /added\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    idea_reset_for_tests();
    ASSERT_TRUE(write_file(ideas_file(), c.bytes));
    idea_add("/added");
    EXPECT_EQ(idea_list_read_state(), IdeaFileRead::complete);
    log_.clear();
    close_idea_window();
    EXPECT_EQ(read_file(ideas_file()), c.written);
    EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
  }
}

// "ideas" and the recent-files list read from it, with a FIFO, a link to an
// endless device or a directory in its place: both readers end at once with
// their message, the index is not written over it, and the start-up gets no
// recent files.
TEST_F(DocumentIndexTest, SpecialFilesInPlaceOfTheIndexAreRefused) {
  for (const SpecialFile& s : special_files()) {
    SCOPED_TRACE(s.what);
    idea_reset_for_tests();
    unlink(ideas_file().c_str());
    rmdir(ideas_file().c_str());
    ASSERT_TRUE(s.make(ideas_file()));
    const ChildRun run = run_in_child([&] {
      log_.clear();
      int x, y, w, h;
      FILE* fp = idea_manager_parse_init(&x, &y, &w, &h);
      std::string out = fp ? "recent files opened\n" : "";
      if (fp) fclose(fp);
      idea_add("/added");
      out += "read " + std::to_string(int(idea_list_read_state())) + "\n";
      close_idea_window();
      for (const std::string& m : log_.texts(G_LOG_LEVEL_MESSAGE)) out += m + "\n";
      return out;
    });
    ASSERT_TRUE(run.ended) << "a reader did not end";
    const std::string reason = s.reason();
    EXPECT_EQ(run.value, "read " + std::to_string(int(IdeaFileRead::unreadable)) +
                             "\nThe recent files could not be read from \"" + ideas_file() +
                             "\": " + reason + "\nThe document index \"" + ideas_file() +
                             "\" could not be read: " + reason +
                             "\nThe document index was not saved: \"ideas\" could not be read "
                             "completely.\n");
    struct stat st;
    ASSERT_EQ(lstat(ideas_file().c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
  }
}

TEST_F(DocumentIndexTest, AnOffScreenGeometryIsBroughtBack) {
  ASSERT_TRUE(write_file(ideas_file(), "5000 -300 50000 200\n2 /a\n"));
  open_window();
  gint x, y;
  gdk_window_get_origin(ideas->window->window, &x, &y);
  EXPECT_GE(x, 0);
  EXPECT_LT(x, 1024);
  EXPECT_GE(y, 0);
  EXPECT_LE(ideas->window->allocation.width, 1024);
}

TEST_F(DocumentIndexTest, StartUpReadsTheRecentFiles) {
  ASSERT_TRUE(write_file(ideas_file(), "1 2 3 4\n2 /a\n2 /b\n2 /c\n"));
  int x, y, w, h;
  FILE* fp = idea_manager_parse_init(&x, &y, &w, &h);
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{1, 2, 3, 4}));
  Names names;
  while (char* name = idea_manager_parse_line(fp)) {
    names.push_back(name);
    g_free(name);
  }
  fclose(fp);
  EXPECT_EQ(names, (Names{"/a", "/b", "/c"}));
  ASSERT_EQ(unlink(ideas_file().c_str()), 0);
  EXPECT_EQ(idea_manager_parse_init(&x, &y, &w, &h), nullptr);
}

}  // namespace
