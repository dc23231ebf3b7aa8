// The Load Image and Save Image dialogs under the X server, driven through
// their own buttons, entries and type menus with synthesized pointer and
// key events, on an X server of the program's own: Open, Save, Save as, the overwrite question, failing saves,
// names resolved in the dialog's directory, Revert in every view, and a
// Save dialog whose image has closed.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>

#include "bench/support/model_port.h"
#include "base/file_write.h"
#include "base/settings.h"
#include "bench/support/gui_events.h"
#include "display/display_ports.h"
#include "display/qdisplay.h"
#include "display/qdisplay_ops.h"
#include "files/file_dialogs.h"
#include "files/files_ports.h"
#include "files/file_ops.h"
#include "files/thumbnail.h"
#include "files/tvd.h"
#include "model/drawable.h"
#include "model/layer.h"
#include "model/undo.h"
#include "pdb/plug_in_def.h"
#include "pdb/plug_in_init.h"
#include "tests/app/gui_support.h"
#include "tests/display/window_support.h"
#include "tests/files/tvd_test_util.h"
#include "tests/pdb/procs/procs_test_util.h"
#include "tests/widgets/widget_driver.h"

namespace {

// ---- a second save handler, "CPY", for RGB images only, that writes a
// fixed text and records its calls

std::vector<std::string> cpy_saves;

// Takes the path from args[3], which is "filename" in cpy_save_args; the raw name in args[4] is
// not looked at. The record is declared extern inside the function because the record itself needs
// this function's address, so one of the two has to be named before it is defined.
Argument* cpy_save_marshal(Argument* args) {
  const char* filename = static_cast<const char*>(args[3].value.pdb_pointer);
  cpy_saves.push_back(filename);
  int err = kesp_file_write_contents(filename, "cpy", 3, 0644);
  extern ProcedureRecord cpy_save_proc;
  return procedural_db_return_args(&cpy_save_proc, err == 0);
}
ProcedureArgDef cpy_save_args[] = {
    {PDB_INT32, "run_mode", ""}, {PDB_IMAGE, "image", ""}, {PDB_DRAWABLE, "drawable", ""},
    {PDB_STRING, "filename", ""}, {PDB_STRING, "raw_filename", ""}};
// Declares five arguments and no return values, so a call answers with its status alone. The count
// has to agree with cpy_save_args, since the marshal indexes into the array by position.
ProcedureRecord cpy_save_proc = {"test_cpy_save", "", "", "", "", "", INTERNAL, 5, cpy_save_args,
                                 0, nullptr, {cpy_save_marshal}};

// Builds the definition at the first call and returns the same pointer from then on. The tests
// depend on that: they compare a menu entry's handler with cpy_def() by address.
PlugInProcDef* cpy_def() {
  static PlugInProcDef* def = [] {
    // Zeroed memory, so every field not set below stays null or 0.
    auto* d = g_new0(PlugInProcDef, 1);
    d->db_info = cpy_save_proc;
    // The struct copy above brought along the record's pointer to a string literal; the definition
    // gets a heap copy of the name instead.
    d->db_info.name = g_strdup("test_cpy_save");
    d->menu_path = g_strdup("<Save>/CPY");
    d->image_types = g_strdup("RGB*");
    // The parsed form has to be set along with the text. The "RGB*" here is why the CPY entry is
    // insensitive for the indexed image in the last test.
    d->image_types_val = plug_in_image_types_parse(d->image_types);
    d->internal = TRUE;
    return d;
  }();
  return def;
}

// A load handler for names beginning "test:", which records the file name
// it is given and fails.
std::vector<std::string> prefix_loads;
// Takes the name from args[1], one of three arguments here and not five as in a save handler.
// Answering FALSE means no image comes back, so the caller takes its "Open failed" path.
Argument* prefix_load_marshal(Argument* args) {
  prefix_loads.push_back(static_cast<const char*>(args[1].value.pdb_pointer));
  extern ProcedureRecord prefix_load_proc;
  return procedural_db_return_args(&prefix_load_proc, FALSE);
}
ProcedureArgDef prefix_load_args[] = {
    {PDB_INT32, "run_mode", ""}, {PDB_STRING, "filename", ""}, {PDB_STRING, "raw_filename", ""}};
ProcedureArgDef prefix_load_values[] = {{PDB_IMAGE, "image", ""}};
// Unlike the save record, this one declares a return value, the loaded image.
ProcedureRecord prefix_load_proc = {"test_prefix_load", "", "", "", "", "", INTERNAL, 3,
                                    prefix_load_args, 1, prefix_load_values, {prefix_load_marshal}};
// Shares its pointer between calls like cpy_def(). The menu path and image types stay null, as a
// load handler chosen by prefix needs neither here.
PlugInProcDef* prefix_def() {
  static PlugInProcDef* def = [] {
    auto* d = g_new0(PlugInProcDef, 1);
    d->db_info = prefix_load_proc;
    d->db_info.name = g_strdup("test_prefix_load");
    d->internal = TRUE;
    return d;
  }();
  return def;
}

// ---- synthesized pointer events

// Pointer in, press and release over a widget, as the server would send
// them: a button's "clicked", a menu item's activation.
void click(GtkWidget* w) {
  // A fatal assertion leaves only this helper, not the test that called it, so a test goes on
  // after a failed click and its later checks fail too.
  ASSERT_TRUE(gtk_widget_get_mapped(w));
  // A GTK button takes its pointer events on an input window of its own, while w->window is the
  // window it draws on. Events sent to the latter would not reach the button as clicks.
  GdkWindow* window = GTK_IS_BUTTON(w) ? GTK_BUTTON(w)->event_window : w->window;
  int x = w->allocation.width / 2, y = w->allocation.height / 2;
  // A widget without a window draws on its parent's, so its middle has to be shifted by its place
  // there. With an allocation at x 10 and width 80, the event goes to x 50; for a button, whose
  // event window starts at its own corner, it stays 40.
  if (!GTK_IS_BUTTON(w) && !gtk_widget_get_has_window(w)) {
    x += w->allocation.x;
    y += w->allocation.y;
  }
  // The enter event has to come first: a GTK button emits "clicked" on release only if it believes
  // the pointer is inside it.
  gui_events::deliver(
      gui_events::crossing_event(GDK_ENTER_NOTIFY, window, x, y, GDK_NOTIFY_NONLINEAR));
  gui_events::deliver(gui_events::button_event(GDK_BUTTON_PRESS, window, x, y, 1, 0));
  gui_test::pump();
  // An event's state describes the buttons as they were just before it, so the release carries the
  // button 1 mask and the press above carries 0.
  gui_events::deliver(gui_events::button_event(GDK_BUTTON_RELEASE, window, x, y, 1, GDK_BUTTON1_MASK));
  gui_test::pump();
}

// Chooses the option menu's entry of that label: the menu pops up at a
// click, the entry is selected and Return is pressed in the menu.
void choose(GtkWidget* option_menu, const char* label) {
  // The menu must be up before its labels are searched. While it is down, GTK's option menu keeps
  // the current entry's label in its own button, and that entry has no child to compare.
  click(option_menu);
  gui_test::settle(50);
  GtkWidget* menu = gtk_option_menu_get_menu(GTK_OPTION_MENU(option_menu));
  GtkWidget* item = nullptr;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = items; l; l = l->next) {
    // The child can be null or something other than a label, as in a separator, so both are
    // checked before the text is read.
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    if (child && GTK_IS_LABEL(child) && strcmp(gtk_label_get_text(GTK_LABEL(child)), label) == 0)
      item = GTK_WIDGET(l->data);
  }
  // Frees the list only; the entries belong to the menu, and item stays valid.
  g_list_free(items);
  ASSERT_NE(item, nullptr) << label;
  ASSERT_TRUE(gtk_widget_get_mapped(item)) << label;
  gtk_menu_shell_select_item(GTK_MENU_SHELL(menu), item);
  gui_test::key_press(menu, GDK_Return, 0);
  gui_test::settle(50);
  // A menu still mapped here would mean that Return activated nothing and the popup still holds
  // its grab, which would swallow the next click.
  ASSERT_FALSE(gtk_widget_get_mapped(menu)) << label;
}

// Finds a window by its exact title, or returns null, which tests use to show that a question box
// has gone. Hidden windows do not count, and a window without a title is passed over before strcmp
// sees a null. If several match, the last in GTK's list wins.
GtkWidget* toplevel_titled(const char* title) {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (gtk_widget_get_visible(GTK_WIDGET(l->data)) && gtk_window_get_title(GTK_WINDOW(l->data)) &&
        strcmp(gtk_window_get_title(GTK_WINDOW(l->data)), title) == 0)
      found = GTK_WIDGET(l->data);
  g_list_free(all);
  return found;
}

// Takes a picture for people to look at; it checks nothing, so a test's outcome does not hang on
// the pixels.
void look(const char* name) {
  gui_test::settle(200);
  gui_test::screenshot(gui_test::screenshot_dir() + "/" + name + ".png");
}

// ---- the shell as the dialogs see it

QDisplay* context = nullptr;
// Filled by the shell's first callback below. An empty list after a save shows that the shell was
// not told of a file.
std::vector<std::string> documents;

// Both callbacks work on the context variable, so a test chooses the active display by assigning
// to it, and the dialogs act on that display's image.
const DisplayPorts display_shell = {
    [] { return context; },
    [](QDisplay* d) { context = d; },
};
const FileShellPort file_shell = {
    [](const char* filename) { documents.push_back(filename); },
    [](QDisplay* d) {
      // Takes a new display only when none is active, so opening a file during a test does not
      // move the context away from the image the test set up.
      if (!context) context = d;
    },
    [](KespImage* old_image, KespImage* new_image) {
      // Walks a copy, so that whatever the replacement does to the live list cannot upset the
      // loop. Displays on other images are left as they are.
      GSList* views = g_slist_copy(qdisplay_list());
      for (GSList* l = views; l; l = l->next)
        if (static_cast<QDisplay*>(l->data)->image == old_image)
          qdisplay_replace_image(static_cast<QDisplay*>(l->data), new_image);
      g_slist_free(views);
    },
    nullptr,
};

// The X connection and the handler registrations are made once and shared by all tests; the ports,
// the recorded calls and the open windows are renewed around each test.
class FileDialogs : public procs_test::Procs {
 protected:
  // GoogleTest can call this again in one process, for instance when tests are repeated, so two
  // static flags guard the parts that must happen once. The lines between them run at every call.
  static void SetUpTestSuite() {
    Procs::SetUpTestSuite();
    // The type menus need the server's grabs, which other programs' tests
    // on a shared server take too.
    static bool opened = false;
    if (!opened) {
      // The server has to be running before gtk_init_check() connects. The flag is set only after
      // both succeed, so a failed start is tried again at the next call.
      ASSERT_TRUE(widget_driver::own_x_server()) << "could not start Xvfb";
      ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
      opened = true;
    }
    display_test::display_setup();
    replace_model_port(&ModelPorts::display, qdisplays_model_port());
    qdisplays_follow_images();
    static bool native = false;
    if (native) return;
    native = true;
    // Definitions go in before the handlers are registered, because registering a name without a
    // known definition fails.
    tvd_init();
    plug_in_add_internal(cpy_def());
    plug_in_add_internal(prefix_def());
    plug_in_add_to_db();
    procedural_db_register(&cpy_save_proc);
    // The extension "cpy" given here is what the type menu writes into the name: choosing CPY
    // turns "pic.tvd" into "pic.cpy".
    ASSERT_TRUE(file_register_save_handler("test_cpy_save", "cpy", ""));
    procedural_db_register(&prefix_load_proc);
    // With an empty extension list and no magics, the prefix "test:" is the only way this handler
    // can be chosen.
    ASSERT_TRUE(file_register_magic_load_handler("test_prefix_load", "", "test:", nullptr));
    file_ops_post_init();
  }
  void SetUp() override {
    Procs::SetUp();
    display_ports_install(display_shell);
    // Installs the recording shell but carries over the paths already set, since a member left out
    // of the initializer would be reset to its default.
    files_ports_install({.shell = file_shell, .paths = files_ports().paths});
    documents.clear();
    cpy_saves.clear();
    // A global, so it is set for each test; the first test reads back the thumbnail that a save
    // writes.
    thumbnail_mode = 1;
  }
  // The order matters: the dialogs are reset while the displays still exist, and context is
  // cleared before the displays are deleted, so it does not point at a freed one. The shell is
  // taken out after the pump, so events handled there still find it.
  void TearDown() override {
    file_dialogs_reset();
    context = nullptr;
    qdisplays_delete();
    gui_test::pump();
    files_ports_install({.paths = files_ports().paths});
    Procs::TearDown();
  }

  // A dirty RGB image of one opaque layer, in a window that is the active
  // display.
  KespImage* shown_image(int w = 64, int h = 48, guchar red = 200) {
    KespImage* im = qimage_new(w, h, RGB);
    KespLayer* layer = layer_new(im, w, h, RGB_GIMAGE, "Background", 255, 0);
    kesp_image_add_layer(im, layer, 0);
    image_test::fill_rect(KESP_DRAWABLE(layer), 0, 0, w, h, {red, 40, 90});
    // Marked dirty after the drawing, because Save does nothing on a clean image.
    kesp_image_dirty(im);
    context = qdisplay_new(im, 0x101);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_NE(context, nullptr);
    return im;
  }
  // Looked up at each use instead of being kept, so no test holds on to a window across
  // file_dialogs_reset().
  GtkFileSelection* save_dialog() { return GTK_FILE_SELECTION(file_save_dialog_window()); }
  GtkFileSelection* load_dialog() { return GTK_FILE_SELECTION(file_load_dialog_window()); }
  // Moves the dialog into the test's directory and types the name.
  void type_name(GtkFileSelection* fs, const std::string& name, const std::string& dir = "") {
    // The trailing slash makes GtkFileSelection take the whole path as a directory. Without it,
    // "/tmp/t" would mean the file "t" in "/tmp". An empty dir stands for the test's own
    // directory.
    gtk_file_selection_set_filename(fs, ((dir.empty() ? dir_.path() : dir) + "/").c_str());
    gui_test::settle(50);
    // The name goes straight into the entry, so "test:thing" or an odd extension stays exactly as
    // a user would have typed it.
    gtk_entry_set_text(GTK_ENTRY(fs->selection_entry), name.c_str());
  }
  // Tests read this together with sensitive(): hidden but sensitive after a save that worked,
  // visible and insensitive while the overwrite question is up, visible and sensitive after a
  // failure or a No.
  bool visible(GtkFileSelection* fs) { return gtk_widget_get_visible(GTK_WIDGET(fs)); }
  bool sensitive(GtkFileSelection* fs) { return gtk_widget_is_sensitive(GTK_WIDGET(fs)); }
  // Opens the dialog and types the name but does not press OK. The image parameter is unused,
  // since the dialog takes the active display's image. The result is the full path a save should
  // write.
  std::string save_dialog_as(KespImage*, const std::string& name) {
    file_save_as_callback(nullptr, nullptr, 0);
    gui_test::settle(50);
    type_name(save_dialog(), name);
    return dir_.file(name);
  }
};

// Follows one image through its whole course: first save with a chosen type, Save while clean,
// Save while dirty, then opening the file as a second image.
TEST_F(FileDialogs, SaveAsWithTheTypeMenuThenSaveOpenAndThumbnail) {
  KespImage* im = shown_image();
  // Save on a dirty image without a name: the Save dialog.
  file_save_callback(nullptr, nullptr, 0);
  gui_test::settle(50);
  ASSERT_NE(save_dialog(), nullptr);
  EXPECT_TRUE(visible(save_dialog()));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(save_dialog())), "Save Image");
  type_name(save_dialog(), "photo.jpeg");
  // Choosing a type does two things, both checked below: it rewrites the extension in the entry,
  // "photo.jpeg" to "photo.tvd", and it fixes the handler the save will use.
  choose(file_save_type_option_menu(), "TVD");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(save_dialog()->selection_entry)), "photo.tvd");
  EXPECT_EQ(file_chosen_save_handler(), tvd_save_handler_def());
  look("save_dialog");
  click(save_dialog()->ok_button);

  const std::string path = dir_.file("photo.tvd");
  EXPECT_FALSE(visible(save_dialog()));
  // The dialog is hidden, not left disabled, so it can be used again at the next Save as.
  EXPECT_TRUE(sensitive(save_dialog()));
  EXPECT_EQ(im->dirty, 0);
  EXPECT_STREQ(kesp_image_filename(im), path.c_str());
  EXPECT_EQ(documents, std::vector<std::string>{path});
  EXPECT_EQ(read_file(path).substr(0, 13), "kesp tvd file");
  int tw, th;
  char* info = nullptr;
  // The thumbnail lies in .xvpics beside the image, under the image's own file name. At 64x48 the
  // image is small enough to be stored at full size.
  guchar* thumb = thumbnail_read(dir_.file(".xvpics/photo.tvd").c_str(), &tw, &th, &info);
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(tw, 64);
  EXPECT_EQ(th, 48);
  // Compares only the first 11 characters, up to and including the bracket.
  EXPECT_EQ(std::string(info).substr(0, 11), "64x48 RGB (");
  g_free(thumb);
  g_free(info);

  // Save on the clean image does nothing.
  ASSERT_TRUE(write_file(path, "untouched"));
  file_save_callback(nullptr, nullptr, 0);
  // The file was overwritten with a marker first, so a needless save would show even if it wrote
  // the same image again.
  EXPECT_EQ(read_file(path), "untouched");
  EXPECT_EQ(documents.size(), 1u);
  // Dirty again, Save writes the named file at once.
  kesp_image_dirty(im);
  // The image has a file name by now, so no dialog is needed and the marker is replaced by a real
  // file.
  file_save_callback(nullptr, nullptr, 0);
  EXPECT_EQ(read_file(path).substr(0, 13), "kesp tvd file");
  EXPECT_EQ(im->dirty, 0);

  // Open it: a new window on a clean image with empty undo.
  file_open_callback(nullptr, nullptr, 0);
  gui_test::settle(50);
  ASSERT_NE(load_dialog(), nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(load_dialog())), "Load Image");
  type_name(load_dialog(), "photo.tvd");
  // Selecting the row shows the thumbnail.
  GtkTreeView* list = GTK_TREE_VIEW(load_dialog()->file_list);
  GtkTreeModel* model = gtk_tree_view_get_model(list);
  GtkTreeIter it;
  bool selected = false;
  for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok;
       ok = gtk_tree_model_iter_next(model, &it)) {
    char* text = nullptr;
    gtk_tree_model_get(model, &it, 0, &text, -1);
    if (text && strcmp(text, "photo.tvd") == 0) {
      // Selects through the tree view's selection, as a click on the row would, so the dialog's
      // own handler for a changed selection runs.
      gtk_tree_selection_select_iter(gtk_tree_view_get_selection(list), &it);
      selected = true;
    }
    // gtk_tree_model_get() returns a copy of the string, which has to be freed for each row.
    g_free(text);
  }
  ASSERT_TRUE(selected);
  look("load_dialog");
  guint before = g_slist_length(qdisplay_list());
  click(load_dialog()->ok_button);
  EXPECT_FALSE(visible(load_dialog()));
  ASSERT_EQ(g_slist_length(qdisplay_list()), before + 1);
  auto* opened = static_cast<QDisplay*>(qdisplay_list()->data);
  // Makes no assumption on which end of the list a new display joins: if the head shows the old
  // image, the other of the two displays is taken.
  if (opened->image == im) opened = static_cast<QDisplay*>(g_slist_last(qdisplay_list())->data);
  ASSERT_NE(opened->image, im);
  EXPECT_EQ(opened->image->width, 64);
  EXPECT_EQ(opened->image->dirty, 0);
  EXPECT_EQ(opened->image->undo_stack, nullptr);
  EXPECT_EQ(documents.back(), path);
}

// Goes through the overwrite question twice for the same path, first answering No, then Yes with a
// type that contradicts the extension.
TEST_F(FileDialogs, OverwriteNoKeepsTheFileAndYesUsesTheChosenType) {
  KespImage* im = shown_image();
  const std::string path = dir_.file("pic.tvd");
  ASSERT_TRUE(write_file(path, "the old file"));
  save_dialog_as(im, "pic.tvd");
  click(save_dialog()->ok_button);
  GtkWidget* box = toplevel_titled("File Exists!");
  ASSERT_NE(box, nullptr);
  // With the dialog disabled, OK cannot be pressed a second time while the question waits for its
  // answer.
  EXPECT_FALSE(sensitive(save_dialog()));
  look("overwrite_query");
  // The box stores its buttons as object data under "no" and "yes", which spares the test a search
  // through its children.
  click(GTK_WIDGET(g_object_get_data(G_OBJECT(box), "no")));
  EXPECT_EQ(toplevel_titled("File Exists!"), nullptr);
  EXPECT_EQ(read_file(path), "the old file");
  EXPECT_TRUE(visible(save_dialog()));
  EXPECT_TRUE(sensitive(save_dialog()));
  EXPECT_NE(im->dirty, 0);

  // The CPY type, then the name typed back: Yes saves as CPY, not by the
  // extension.
  choose(file_save_type_option_menu(), "CPY");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(save_dialog()->selection_entry)), "pic.cpy");
  // Changing the text does not undo the choice of type. The old name also exists on disk, so the
  // question comes up again; "pic.cpy" would have been written without one.
  gtk_entry_set_text(GTK_ENTRY(save_dialog()->selection_entry), "pic.tvd");
  click(save_dialog()->ok_button);
  box = toplevel_titled("File Exists!");
  ASSERT_NE(box, nullptr);
  click(GTK_WIDGET(g_object_get_data(G_OBJECT(box), "yes")));
  // One entry means that the handler ran once, and that it was given the full path and not the
  // name typed.
  EXPECT_EQ(cpy_saves, std::vector<std::string>{path});
  EXPECT_EQ(read_file(path), "cpy");
  EXPECT_FALSE(visible(save_dialog()));
  EXPECT_EQ(im->dirty, 0);
}

// Runs three saves that fail for different reasons and expects the same state after each: dialog
// open and enabled, image dirty and unnamed, nothing reported to the shell.
TEST_F(FileDialogs, FailedSavesLeaveTheDialogUsableTheImageDirtyAndTheOldFile) {
  KespImage* im = shown_image(300, 300);
  // Noise, so that the file is larger than the disk allows.
  {
    // 300 x 300 pixels of 3 bytes are 270000 bytes, and random bytes hardly compress, so the file
    // is sure to pass the 4096 byte limit. The fixed seed gives the same pixels at each run.
    GRand* rand = g_rand_new_with_seed(7);
    for (int y = 0; y < 300; y++)
      for (int x = 0; x < 300; x++)
        image_test::put(KESP_DRAWABLE(im->active_layer), x, y,
                        {guchar(g_rand_int(rand)), guchar(g_rand_int(rand)), guchar(g_rand_int(rand))});
    g_rand_free(rand);
  }
  const std::string old_path = dir_.file("keep.tvd");
  ASSERT_TRUE(write_file(old_path, "the old file"));
  ASSERT_EQ(mkfifo(dir_.file("pipe").c_str(), 0600), 0);

  struct Case {
    const char* what;
    std::string dir, name;
    bool limit;
    const char* message;
  } cases[] = {
      {"the disk fills up", dir_.path(), "big.tvd", true, "Save failed: big.tvd"},
      {"a directory nobody may write", geteuid() == 0 ? "/proc/self" : dir_.file("ro"), "x.tvd",
       false, "Save failed: x.tvd"},
      {"a named pipe", dir_.path(), "pipe", false, "pipe is an irregular file (named pipe)"},
  };
  // Root may write whatever the mode bits say, so a read-only directory would not stop it; the
  // table uses /proc/self for root, where no file can be created.
  if (geteuid() != 0) {
    mkdir(dir_.file("ro").c_str(), 0555);
  }
  for (const Case& c : cases) {
    // Emptied for each case, so that a message left from the case before cannot satisfy the check.
    log_.clear();
    file_save_as_callback(nullptr, nullptr, 0);
    gui_test::settle(30);
    type_name(save_dialog(), c.name, c.dir);
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error the save code can report.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    if (c.limit) {
      struct rlimit small = old_limit;
      // Only the soft limit is lowered; with the hard limit untouched, an ordinary user may raise
      // it again afterwards.
      small.rlim_cur = 4096;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    click(save_dialog()->ok_button);
    // Put back before any check runs, so the limit covers nothing but the save itself.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, c.message)) << c.what;
    EXPECT_TRUE(visible(save_dialog())) << c.what;
    EXPECT_TRUE(sensitive(save_dialog())) << c.what;
    EXPECT_NE(im->dirty, 0) << c.what;
    // If a failed save set the name, the next plain Save would write to that path without asking.
    EXPECT_FALSE(im->has_filename) << c.what;
    EXPECT_TRUE(documents.empty()) << c.what;
  }
  // The save that ran out of room must not leave a truncated file under the final name.
  EXPECT_FALSE(g_file_test(dir_.file("big.tvd").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(read_file(old_path), "the old file");
  chmod(dir_.file("ro").c_str(), 0755);
}

TEST_F(FileDialogs, NamesAreResolvedInTheDialogsDirectoryNotTheWorkingOne) {
  // The working directory holds a b.tvd; the dialog's directory does not.
  TempDir elsewhere;
  KespImage* im = shown_image();
  ASSERT_TRUE(tvd_save_image(im, elsewhere.file("b.tvd").c_str()));
  char* cwd = g_get_current_dir();
  // The working directory belongs to the whole process, so the old one is saved above and restored
  // at the end.
  ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
  guint before = g_slist_length(qdisplay_list());
  file_open_callback(nullptr, nullptr, 0);
  gui_test::settle(30);
  type_name(load_dialog(), "b.tvd");
  click(load_dialog()->ok_button);
  // Had the name been resolved against the working directory, b.tvd would have opened there; the
  // message shows that it was looked for in the dialog's directory.
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Open failed: b.tvd"));
  EXPECT_EQ(g_slist_length(qdisplay_list()), before);
  EXPECT_TRUE(visible(load_dialog()));
  EXPECT_TRUE(sensitive(load_dialog()));

  // The magic is read from the full path: a TVD file named .png opens from
  // the dialog's directory while the working directory has another file of
  // that name.
  ASSERT_TRUE(tvd_save_image(im, dir_.file("real.png").c_str()));
  // The two files of one name differ in content, so only reading the magic from the dialog's
  // directory can recognise the format.
  ASSERT_TRUE(write_file(elsewhere.file("real.png"), "not an image"));
  type_name(load_dialog(), "real.png");
  click(load_dialog()->ok_button);
  // One more than at the start, which also confirms that the failed open added no display.
  EXPECT_EQ(g_slist_length(qdisplay_list()), before + 1);
  EXPECT_FALSE(visible(load_dialog()));

  // A name a handler's prefix claims reaches it as typed.
  prefix_loads.clear();
  file_open_callback(nullptr, nullptr, 0);
  gui_test::settle(30);
  type_name(load_dialog(), "test:thing");
  click(load_dialog()->ok_button);
  // The name arrives without the dialog's directory in front, unlike the ordinary names above.
  EXPECT_EQ(prefix_loads, std::vector<std::string>{"test:thing"});
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Open failed: test:thing"));
  ASSERT_EQ(chdir(cwd), 0);
  g_free(cwd);
}

// Saves an image with two views, changes it, and reverts; both views must end up on one newly
// loaded image.
TEST_F(FileDialogs, RevertShowsTheReloadedImageInEveryViewCleanWithoutUndo) {
  KespImage* im = shown_image(40, 30, 10);
  const std::string path = dir_.file("r.tvd");
  ASSERT_TRUE(file_save_image(im, path.c_str(), "r.tvd", RUN_INTERACTIVE));
  QDisplay* first = context;
  QDisplay* second = qdisplay_new(im, 0x101);
  ASSERT_NE(second, nullptr);
  // A change after the save, with undo.
  kesp_image_enable_undo(im);
  // Paints over the saved colour, so the {10, 40, 90} read back below can only have come from the
  // file.
  image_test::fill_rect(KESP_DRAWABLE(im->active_layer), 0, 0, 40, 30, {250, 250, 250});
  kesp_image_dirty(im);

  file_revert_callback(nullptr, nullptr, 0);
  KespImage* fresh = first->image;
  // The shell's callback had both images in hand at once, so their addresses cannot coincide. From
  // here on im is used only as an address to compare, as the image itself is gone.
  EXPECT_NE(fresh, im);
  EXPECT_EQ(second->image, fresh);
  EXPECT_FALSE(image_set && kesp_set_have(image_set, im));  // the old image went with its views
  EXPECT_EQ(fresh->dirty, 0);
  EXPECT_EQ(fresh->undo_stack, nullptr);
  EXPECT_EQ(fresh->redo_stack, nullptr);
  EXPECT_EQ(image_test::get(KESP_DRAWABLE(fresh->active_layer), 5, 5),
            (image_test::Bytes{10, 40, 90}));
  display_test::settle_display(first);

  // Without a name there is nothing to revert to.
  log_.clear();
  shown_image();
  file_revert_callback(nullptr, nullptr, 0);
  // The new image became the context without ever being saved, so the revert stops at the absent
  // file name.
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Can't revert. No filename associated with this image"));
}

TEST_F(FileDialogs, ASaveDialogWhoseImageClosedNeverTouchesIt) {
  KespImage* im = shown_image();
  const std::string path = dir_.file("gone.tvd");
  ASSERT_TRUE(write_file(path, "the old file"));
  save_dialog_as(im, "gone.tvd");
  click(save_dialog()->ok_button);  // the question is up
  GtkWidget* box = toplevel_titled("File Exists!");
  ASSERT_NE(box, nullptr);
  qdisplay_close_window(context, TRUE);  // the last view goes, and its image with it
  gui_test::pump();
  // The display has been closed, so the pointer is dropped before the shell can hand it to the
  // dialog's code.
  context = nullptr;
  // The rest of the test means something only if the image is really gone, so this is asserted
  // first.
  ASSERT_FALSE(kesp_set_have(image_set, im));
  click(GTK_WIDGET(g_object_get_data(G_OBJECT(box), "yes")));
  EXPECT_EQ(read_file(path), "the old file");
  // The Yes saves nothing, yet it must still end the question and enable the dialog again.
  EXPECT_TRUE(sensitive(save_dialog()));
  // OK with a new name does nothing either.
  gtk_entry_set_text(GTK_ENTRY(save_dialog()->selection_entry), "new.tvd");
  click(save_dialog()->ok_button);
  // A fresh name raises no question, so this takes the direct path from OK to the save, which must
  // notice the closed image as well.
  EXPECT_FALSE(g_file_test(dir_.file("new.tvd").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(FileDialogs, TheSaveMenuFollowsTheImageTypeAndExtensionsAreReplaced) {
  KespImage* im = qimage_new(8, 8, INDEXED);
  KespLayer* layer = layer_new(im, 8, 8, INDEXED_GIMAGE, "i", 255, 0);
  kesp_image_add_layer(im, layer, 0);
  context = qdisplay_new(im, 0x101);
  file_save_as_callback(nullptr, nullptr, 0);
  gui_test::settle(30);
  GtkWidget* menu = gtk_option_menu_get_menu(GTK_OPTION_MENU(file_save_type_option_menu()));
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = items; l; l = l->next) {
    // Each entry carries its handler's definition as object data; an entry holding neither of the
    // two definitions is passed over.
    auto* def = static_cast<PlugInProcDef*>(g_object_get_data(G_OBJECT(l->data), "handler"));
    if (def == cpy_def()) EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(l->data)));
    if (def == tvd_save_handler_def()) EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(l->data)));
  }
  g_list_free(items);

  struct Case {
    const char* before;
    const char* after;
  } cases[] = {{"photo.jpeg", "photo.tvd"}, {".profile", ".profile"}, {"", ""},
               {"photo", "photo.tvd"},      {"a.b.c", "a.b.tvd"}};
  for (const Case& c : cases) {
    gtk_entry_set_text(GTK_ENTRY(save_dialog()->selection_entry), c.before);
    // Called directly, so the naming rule is tested without the menu. Only the part after the last
    // dot is replaced, a leading dot as in ".profile" does not start an extension, a name without
    // one gains it, and an empty name stays empty.
    file_name_set_extension(tvd_save_handler_def(), GTK_WIDGET(save_dialog()));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(save_dialog()->selection_entry)), c.after) << c.before;
  }
  // "By extension" chooses none again.
  choose(file_save_type_option_menu(), "By extension");
  // Null means that no type is fixed, so the handler is looked up from the name.
  EXPECT_EQ(file_chosen_save_handler(), nullptr);
}

}  // namespace
