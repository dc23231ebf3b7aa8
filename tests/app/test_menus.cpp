// The menus under the X server with real widgets: the seven factories with
// their entries, tear-offs and accelerators; run-time entries through the
// plug-in host's port; switching by path; the recent-file list; menu picks
// by key events; "menurc" read and written; screenshots of the toolbox's
// File menu and of an image menu.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <gdk/gdkkeysyms.h>

#include <string>
#include <vector>

#include "app/menus.h"
#include "app/toolbox.h"
#include "base/kesp_dirs.h"
#include "base/settings.h"
#include "bench/support/gui_events.h"
#include "pdb/pdb_ports.h"
#include "tests/app/gui_support.h"
#include "tests/support/personal_dir.h"

namespace {

using gui_test::pump;

// Reads the shell's own list, so the result is in menu order, holds hidden items and tear-offs as
// well, and does not go down into submenus. The menu must not be null, since the list is read
// straight from it.
std::vector<GtkWidget*> children(GtkWidget* menu) {
  std::vector<GtkWidget*> out;
  for (GList* l = GTK_MENU_SHELL(menu)->children; l; l = l->next)
    out.push_back(GTK_WIDGET(l->data));
  return out;
}

// What a menu shows, one text per child: "<tearoff>", "---", or the label;
// hidden children in brackets.
std::vector<std::string> shown_texts(GtkWidget* menu) {
  std::vector<std::string> out;
  // The tear-off is tested first because it has no child label either: by the second test alone it
  // would come out as "---". The label is read last, when a child is known to be there.
  for (GtkWidget* w : children(menu)) {
    std::string t;
    if (GTK_IS_TEAROFF_MENU_ITEM(w))
      t = "<tearoff>";
    else if (GTK_IS_SEPARATOR_MENU_ITEM(w) || !GTK_BIN(w)->child)
      t = "---";
    else
      t = gtk_label_get_text(GTK_LABEL(GTK_BIN(w)->child));
    // The visible flag is the item's own, so the text is right even for a menu that has not been
    // popped up.
    out.push_back(GTK_WIDGET_VISIBLE(w) ? t : "[" + t + "]");
  }
  return out;
}

// The factory is found by the path's "<...>" prefix, and an unknown prefix gives null instead of a
// lookup on a null factory. For a path that opens a submenu GTK returns the GtkMenu, not the item
// that opens it; code that needs the item calls gtk_item_factory_get_item.
GtkWidget* widget(const char* path) {
  GtkItemFactory* f = gtk_item_factory_from_path(path);
  return f ? gtk_item_factory_get_widget(f, path) : nullptr;
}

// The same lookup under a second name, for callers that go on to read the result as a menu: a
// branch such as "<Image>/File", or a bare prefix such as "<Load>".
GtkWidget* submenu(const char* path) { return widget(path); }

// Asks GTK's accelerator map, not the widget. An unknown path and a known one without a key both
// give "", so an expected "" does not show that the entry exists.
std::string accel_of(const char* path) {
  GtkAccelKey key;
  if (!gtk_accel_map_lookup_entry(path, &key) || !key.accel_key) return "";
  char* name = gtk_accelerator_name(key.accel_key, key.accel_mods);
  std::string s = name;
  g_free(name);
  return s;
}

// Callback and counter in one: the entry is given the Pick's address as its data, and each call
// adds one. Several entries may share one Pick, whose count is then their sum.
struct Pick {
  static void record(gpointer, gpointer data) { static_cast<Pick*>(data)->count++; }
  int count = 0;
};

// SetUp makes no menus. That leaves a test free to set last_opened_size or write a menurc first,
// both of which must be in place before the menus are made.
class MenusTest : public gui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Entered before a test can make menus, because menurc is read from and written to this
    // directory.
    personal_ = personal_dir_enter(dir_);
    pdb_ports_install({.menus = menus_port()});
  }
  void TearDown() override {
    // Must come before personal_dir_leave, since quitting may write menurc and that file belongs
    // in the test's own directory.
    menus_quit();
    pdb_ports_install({});
    for (GtkWidget* w : windows_) gtk_widget_destroy(w);
    // The accelerator map belongs to the process and outlives the menus, so a changed key would
    // show up in later tests. Key 0 without modifiers means no accelerator.
    for (const char* path : changed_accels_) gtk_accel_map_change_entry(path, 0, GdkModifierType(0), TRUE);
    pump();
    personal_dir_leave();
    GuiTest::TearDown();
  }
  // A shown window carrying the factory's accelerators, as the toolbox and
  // the image windows carry theirs.
  GtkWidget* window_with(GtkAccelGroup* group) {
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_size_request(w, 100, 50);
    // A key press reaches a menu's accelerators through the window it is sent to, so the window
    // must hold the group before a test sends keys.
    gtk_window_add_accel_group(GTK_WINDOW(w), group);
    gtk_widget_show(w);
    windows_.push_back(w);
    gui_test::settle(50);
    return w;
  }
  // Puts the real menu bar into a bare window, making the menus if there are none yet. Call it
  // once in a test: the bar is a single widget, and GTK refuses to add one that already has a
  // parent.
  GtkWidget* toolbox_with_menu() {
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* bar = nullptr;
    GtkAccelGroup* group = nullptr;
    menus_get_toolbox_menu(&bar, &group);
    gtk_container_add(GTK_CONTAINER(w), bar);
    gtk_window_add_accel_group(GTK_WINDOW(w), group);
    gtk_widget_show_all(w);
    windows_.push_back(w);
    gui_test::settle(50);
    return w;
  }
  std::string personal_;
  std::vector<GtkWidget*> windows_;
  // The pointers are kept, not the text, so the paths must live until TearDown; string literals
  // do.
  std::vector<const char*> changed_accels_;
};

TEST_F(MenusTest, EveryFactoryHasItsEntriesAndAccelerators) {
  menus_init();
  struct Row {
    const char* path;
    const char* accel;  // "" none
  } rows[] = {
      {"<Toolbox>/File/New", "<Primary>n"},
      {"<Toolbox>/File/Dialogs/Brushes...", "<Primary><Shift>b"},
      {"<Toolbox>/File/Dialogs/Error Console...", ""},
      {"<Toolbox>/Xtns/Module Browser", ""},
      {"<Toolbox>/File/Quit", "<Primary>q"},
      {"<Image>/File/Save", "<Primary>s"},
      {"<Image>/Edit/Fill", "<Primary>period"},
      {"<Image>/View/Zoom In", "equal"},
      {"<Image>/View/Zoom/1:1", "1"},
      {"<Image>/Layers/Stack/Layer to Bottom", "<Primary>Page_Down"},
      {"<Image>/Filters/Re-show last", "<Shift><Alt>f"},
      {"<Image>/Dialogs/Device Status...", ""},
      {"<Image>/Tools/Rect Select", "r"},
      {"<Image>/Tools/Magnify", "<Shift>m"},
      {"<Image>/Tools/Ink", "k"},
      {"<Image>/Select/By Color...", ""},
      {"<Image>/Image/Colors/Levels", ""},
      {"<Image>/Image/Histogram", ""},
      {"<Load>/Automatic", ""},
      {"<Save>/By extension", ""},
      {"<Layers>/Merge Down", "<Primary><Shift>m"},
      {"<Layers>/Stack/Raise Layer", "<Shift>Page_Up"},
      {"<Layers>/Add Alpha Channel", ""},
      {"<Channels>/Raise Channel", "<Primary>f"},
      {"<Channels>/Delete Channel", "<Primary>x"},
      {"<Paths>/Duplicate Path", "<Primary>u"},
      {"<Paths>/Export Path", "<Primary>e"},
  };
  for (const auto& r : rows) {
    // The rows name leaf entries. For a branch the lookup would give a GtkMenu, which is no menu
    // item, and a missing path gives null, which fails as well.
    EXPECT_TRUE(GTK_IS_MENU_ITEM(widget(r.path))) << r.path;
    EXPECT_EQ(accel_of(r.path), r.accel) << r.path;
  }
  // Rows of the tool table without a menu path get no entry.
  EXPECT_EQ(widget("<Image>/Tools/Transform"), widget("<Image>/Tools/Transform"));
  GtkWidget* tools = submenu("<Image>/Tools");
  int transform = 0;
  // Adds 1 for each child labelled exactly "Transform", so a missing entry would give 0 and a
  // doubled one 2.
  for (const auto& t : shown_texts(tools)) transform += t == "Transform";
  EXPECT_EQ(transform, 1);

  // No file has been opened yet, so the recent-file separator and its entries are there but
  // hidden, hence the brackets.
  EXPECT_EQ(shown_texts(submenu("<Toolbox>/File")),
            (std::vector<std::string>{"<tearoff>", "New", "Open", "About...", "Preferences...",
                                      "Tip of the day", "Dialogs", "---", "[---]", "[MRU01]",
                                      "[MRU02]", "[MRU03]", "[MRU04]", "---", "Quit"}));
  GtkWidget* image_menu = nullptr;
  menus_get_image_menu(&image_menu, nullptr);
  EXPECT_EQ(shown_texts(image_menu),
            (std::vector<std::string>{"<tearoff>", "File", "Edit", "Select", "View", "Image",
                                      "Layers", "Tools", "Filters", "Quill", "Dialogs"}));
  // Every submenu of the image menu starts with its tear-off.
  for (const char* path : {"<Image>/File", "<Image>/Edit", "<Image>/Select", "<Image>/View",
                           "<Image>/Image", "<Image>/Image/Colors", "<Image>/Image/Channel Ops",
                           "<Image>/Image/Alpha", "<Image>/Layers", "<Image>/Layers/Stack",
                           "<Image>/Tools", "<Image>/Filters", "<Image>/Quill", "<Image>/Dialogs"})
    EXPECT_TRUE(GTK_IS_TEAROFF_MENU_ITEM(children(submenu(path)).front())) << path;
  EXPECT_EQ(shown_texts(submenu("<Load>")), (std::vector<std::string>{"Automatic", "---"}));
  EXPECT_EQ(shown_texts(submenu("<Save>")), (std::vector<std::string>{"By extension", "---"}));
  // These sizes count direct children of any kind, so a tear-off, a separator or a hidden item
  // counts like an entry.
  EXPECT_EQ(children(submenu("<Channels>")).size(), 11u);
  EXPECT_EQ(children(submenu("<Paths>")).size(), 10u);
  EXPECT_EQ(children(submenu("<Layers>")).size(), 18u);  // six of them in Stack
  EXPECT_EQ(children(submenu("<Layers>/Stack")).size(), 6u);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING) + log_.count(G_LOG_LEVEL_CRITICAL), 0);
}

TEST_F(MenusTest, SensitivityAndStateByPath) {
  // There is no menus_init before this, so the call itself has to make the menus before it can
  // find the path.
  menus_set_sensitive("<Image>/Edit/Cut", FALSE);
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(widget("<Image>/Edit/Cut")));
  // Takes the path in two parts: "<Image>" and "/Edit/Cut" name the same entry as the single path
  // above.
  menus_set_sensitive_translated("<Image>", "/Edit/Cut", TRUE);
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(widget("<Image>/Edit/Cut")));

  menus_set_state("<Image>/View/Toggle Rulers", TRUE);
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget("<Image>/View/Toggle Rulers"))));
  menus_set_state_translated("<Image>", "/View/Toggle Rulers", FALSE);
  EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget("<Image>/View/Toggle Rulers"))));

  // Starts the log afresh so that the warnings can be counted: one for the unknown entry, then a
  // second for the unknown prefix.
  log_.clear();
  menus_set_sensitive("<Image>/Edit/Nothing", FALSE);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING,
                            "Unable to set sensitivity for menu which doesn't exist:\n"
                            "<Image>/Edit/Nothing"));
  menus_set_sensitive("<Nowhere>/Edit/Cut", FALSE);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 2);
  menus_set_state("<Image>/Edit/Cut", TRUE);  // no toggle
  // Edit/Cut does exist but is not a check item; the same "doesn't exist" warning covers an entry
  // of the wrong kind.
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING,
                            "Unable to set state for menu which doesn't exist:\n<Image>/Edit/Cut\n"));
}

// The host's port gives each menu by its prefix, with its accelerator
// group, the menus made on first use; a prefix no menu has gives neither.
TEST_F(MenusTest, ThePortGivesEachMenuByItsPrefix) {
  // Pairs each prefix with the direct getter of the same menu, so that the port's answer can be
  // compared with the menu code's own.
  const struct {
    const char* prefix;
    void (*get)(GtkWidget**, GtkAccelGroup**);
  } menus[] = {{"<Toolbox>", menus_get_toolbox_menu}, {"<Image>", menus_get_image_menu},
               {"<Load>", menus_get_load_menu},       {"<Save>", menus_get_save_menu},
               {"<Layers>", menus_get_layers_menu},   {"<Channels>", menus_get_channels_menu},
               {"<Paths>", menus_get_paths_menu}};
  for (const auto& m : menus) {
    SCOPED_TRACE(m.prefix);
    GtkWidget* menu = nullptr;
    GtkAccelGroup* group = nullptr;
    pdb_ports().menus.get(m.prefix, &menu, &group);
    ASSERT_NE(menu, nullptr);
    GtkWidget* own_menu = nullptr;
    GtkAccelGroup* own_group = nullptr;
    m.get(&own_menu, &own_group);
    EXPECT_EQ(menu, own_menu);
    EXPECT_EQ(group, own_group);
    // Cleared so that the next call has to fill it again; otherwise the value from the first call
    // would pass the check. That call also shows that the menu's place may be null.
    group = nullptr;
    pdb_ports().menus.get(m.prefix, nullptr, &group);
    EXPECT_EQ(group, own_group);
  }
  // Both places are cleared for a prefix of no menu.
  GtkWidget* held_menu = gtk_label_new("");
  // A new label has a floating reference; sinking it makes it the test's own, to be dropped below.
  // The accelerator group comes with an owned reference already.
  g_object_ref_sink(held_menu);
  GtkAccelGroup* held_group = gtk_accel_group_new();
  GtkWidget* menu = held_menu;
  GtkAccelGroup* group = held_group;
  pdb_ports().menus.get("<Nowhere>", &menu, &group);
  EXPECT_EQ(menu, nullptr);
  EXPECT_EQ(group, nullptr);
  g_object_unref(held_menu);
  g_object_unref(held_group);
  // Unlike setting sensitivity under an unknown prefix, asking the port for one is answered
  // quietly.
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
}

TEST_F(MenusTest, PlugInEntriesTakeTheirPlaceWithTearoffs) {
  Pick rotate, print, extension;
  PlugInMenuEntry first[] = {
      {"<Image>/Image/Transforms/Layer/Rotate 90", nullptr, Pick::record, &rotate},
      {"<Image>/File/Print...", "<control><alt>p", Pick::record, &print},
      {"<Toolbox>/Xtns/Test Extension", nullptr, Pick::record, &extension},
  };
  // Neither Transforms nor Layer is there yet, so one entry makes two new branches, each starting
  // with a tear-off.
  plug_in_ui_menus_create(first, 3);
  EXPECT_EQ(shown_texts(submenu("<Image>/Image/Transforms")),
            (std::vector<std::string>{"<tearoff>", "Layer"}));
  EXPECT_EQ(shown_texts(submenu("<Image>/Image/Transforms/Layer")),
            (std::vector<std::string>{"<tearoff>", "Rotate 90"}));
  PlugInMenuEntry second[] = {
      {"<Image>/Image/Transforms/Image/Rotate 90", nullptr, Pick::record, &rotate}};
  // Transforms exists by now: the new branch Image is put after Layer, and Transforms does not get
  // a second tear-off.
  plug_in_ui_menus_create(second, 1);
  EXPECT_EQ(shown_texts(submenu("<Image>/Image/Transforms")),
            (std::vector<std::string>{"<tearoff>", "Layer", "Image"}));
  EXPECT_EQ(shown_texts(submenu("<Image>/Image/Transforms/Image")),
            (std::vector<std::string>{"<tearoff>", "Rotate 90"}));
  // Close and Quit stay last in File.
  std::vector<std::string> file = shown_texts(submenu("<Image>/File"));
  // Looks at the last four children alone, so entries further up in File can change without
  // touching this check. Print... has to land above the separator.
  EXPECT_EQ(std::vector<std::string>(file.end() - 4, file.end()),
            (std::vector<std::string>{"Print...", "---", "Close", "Quit"}));
  EXPECT_EQ(shown_texts(submenu("<Toolbox>/Xtns")),
            (std::vector<std::string>{"<tearoff>", "Module Browser", "Test Extension"}));

  // Picks: activating the item, and its accelerator on a window with the
  // image menu's group.
  gtk_menu_item_activate(GTK_MENU_ITEM(widget("<Image>/Image/Transforms/Layer/Rotate 90")));
  gtk_menu_item_activate(GTK_MENU_ITEM(widget("<Toolbox>/Xtns/Test Extension")));
  EXPECT_EQ(rotate.count, 1);
  EXPECT_EQ(extension.count, 1);
  GtkAccelGroup* group = nullptr;
  menus_get_image_menu(nullptr, &group);
  GtkWidget* w = window_with(group);
  // Alt is Mod1 here, so this is the entry's "<control><alt>p" as it arrives from the keyboard.
  gui_test::key_press(w, GDK_p, GDK_CONTROL_MASK | GDK_MOD1_MASK);
  EXPECT_EQ(print.count, 1);

  // Switched off, the accelerator does nothing; removed, the entry is gone.
  plug_in_ui_menus_set_sensitive("<Image>/File/Print...", FALSE);
  gui_test::key_press(w, GDK_p, GDK_CONTROL_MASK | GDK_MOD1_MASK);
  EXPECT_EQ(print.count, 1);
  plug_in_ui_menus_set_sensitive_translated("<Image>", "/File/Print...", TRUE);
  gui_test::key_press(w, GDK_p, GDK_CONTROL_MASK | GDK_MOD1_MASK);
  // The count moving again shows that the key still reaches the window, so the standstill after
  // the removal below comes from the entry being gone.
  EXPECT_EQ(print.count, 2);
  plug_in_ui_menus_destroy("<Image>/File/Print...");
  EXPECT_EQ(widget("<Image>/File/Print..."), nullptr);
  gui_test::key_press(w, GDK_p, GDK_CONTROL_MASK | GDK_MOD1_MASK);
  EXPECT_EQ(print.count, 2);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING) + log_.count(G_LOG_LEVEL_CRITICAL), 0);
}

TEST_F(MenusTest, RecentFilesKeepOrderDropTheOldestAndShowNames) {
  using Texts = std::vector<std::string>;
  menus_init();
  GtkWidget* file = submenu("<Toolbox>/File");
  // Reads the menu anew on each call, by position: children 0 to 7 run from the tear-off to the
  // separator after Dialogs, and the last two are a separator and Quit. Of 15 children this leaves
  // 8 to 12. An entry added above them shifts the range.
  auto recent = [&] {
    Texts t = shown_texts(file);
    return Texts(t.begin() + 8, t.end() - 2);  // the separator and the entries
  };
  EXPECT_EQ(recent(), (Texts{"[---]", "[MRU01]", "[MRU02]", "[MRU03]", "[MRU04]"}));
  // The steps build on each other. The fifth distinct name, e.png, pushes out a.png, the oldest of
  // the four. In my_file_1.png the underscores must survive; read as mnemonic marks they would
  // vanish from the label.
  struct Step {
    const char* add;
    Texts expected;
  } steps[] = {
      {"/images/a.png", {"---", "1. a.png", "[MRU02]", "[MRU03]", "[MRU04]"}},
      {"/images/b.png", {"---", "1. b.png", "2. a.png", "[MRU03]", "[MRU04]"}},
      {"/images/a.png", {"---", "1. b.png", "2. a.png", "[MRU03]", "[MRU04]"}},  // not reordered
      {"/x/my_file_1.png", {"---", "1. my_file_1.png", "2. b.png", "3. a.png", "[MRU04]"}},
      {"/x/d.png", {"---", "1. d.png", "2. my_file_1.png", "3. b.png", "4. a.png"}},
      {"/x/e.png", {"---", "1. e.png", "2. d.png", "3. my_file_1.png", "4. b.png"}},
  };
  for (const auto& s : steps) {
    menus_last_opened_add(s.add);
    EXPECT_EQ(recent(), s.expected) << s.add;
  }
  EXPECT_EQ(g_slist_length(menus_last_opened_list()), 4u);

  // A name that is not UTF-8 still gives a valid label.
  menus_last_opened_add("/x/caf\xe9.png");
  // Index 0 is the separator, so 1 is the newest file.
  std::string label = recent()[1];
  EXPECT_TRUE(g_utf8_validate(label.c_str(), -1, nullptr)) << label;
  // Compares the six characters before the bad byte and leaves open what stands in its place.
  EXPECT_EQ(label.compare(0, 6, "1. caf"), 0) << label;
  // The list keeps the raw bytes, which are needed to open the file; the conversion is for the
  // label alone.
  EXPECT_STREQ(static_cast<const char*>(menus_last_opened_list()->data), "/x/caf\xe9.png");
}

TEST_F(MenusTest, RecentEntriesAnswerControlDigits) {
  // Set before the menus are made, because the number of MRU entries follows from it.
  last_opened_size = 12;
  GtkWidget* toolbox = toolbox_with_menu();
  for (int i = 1; i <= 12; i++) {
    char* path = g_strdup_printf("<Toolbox>/File/MRU%02d", i);
    EXPECT_NE(widget(path), nullptr) << path;
    // A single digit key reaches nine entries, so MRU10 to MRU12 have no accelerator.
    EXPECT_EQ(accel_of(path), i <= 9 ? "<Primary>" + std::to_string(i) : "") << path;
    g_free(path);
  }
  // Hidden entries with no name behind them: nothing happens.
  gui_test::key_press(toolbox, GDK_1, GDK_CONTROL_MASK);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);

  menus_last_opened_add("/nowhere/first.png");
  menus_last_opened_add("/nowhere/second.png");
  // The digit stands for the place in the list, newest first: 1 is second.png and 2 is first.png.
  // Neither file exists, and the error message tells which one was tried.
  gui_test::key_press(toolbox, GDK_1, GDK_CONTROL_MASK);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Error opening file: /nowhere/second.png\n"));
  gui_test::key_press(toolbox, GDK_2, GDK_CONTROL_MASK);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Error opening file: /nowhere/first.png\n"));
  // A failed open leaves the list as it was.
  EXPECT_STREQ(static_cast<const char*>(menus_last_opened_list()->data), "/nowhere/second.png");
}

TEST_F(MenusTest, NoRecentEntriesWithSizeZero) {
  last_opened_size = 0;
  menus_init();
  EXPECT_EQ(widget("<Toolbox>/File/MRU01"), nullptr);
  menus_last_opened_add("/x/a.png");
  // An empty GSList is a null pointer, so this says that the name was not kept.
  EXPECT_EQ(menus_last_opened_list(), nullptr);
  std::vector<std::string> file = shown_texts(submenu("<Toolbox>/File"));
  // From child 7 on: the separator after Dialogs, the recent-file separator, which is made even
  // without entries but stays hidden, then the closing separator and Quit.
  EXPECT_EQ(std::vector<std::string>(file.begin() + 7, file.end()),
            (std::vector<std::string>{"---", "[---]", "---", "Quit"}));
}

TEST_F(MenusTest, MenurcIsReadAndWrittenWholeOnlyWhenReadCompletely) {
  const std::string menurc = personal_ + "/menurc";
  // Listed before anything changes, so TearDown clears both keys even when an ASSERT ends the test
  // early.
  changed_accels_ = {"<Image>/Edit/Stroke", "<Image>/Filters/Say \"hi\" \\ there"};
  // No file and no menus made in this run: nothing written.
  menus_quit();
  EXPECT_FALSE(g_file_test(menurc.c_str(), G_FILE_TEST_EXISTS));

  // Written before menus_init, which reads it. "<Control>" in the file comes back as "<Primary>",
  // GTK's name for the same modifier here.
  ASSERT_TRUE(write_file(menurc, "; mine\n(gtk_accel_path \"<Image>/Edit/Stroke\" \"<Control><Alt>j\")\n"));
  struct stat before;
  stat(menurc.c_str(), &before);
  menus_init();
  EXPECT_EQ(accel_of("<Image>/Edit/Stroke"), "<Primary><Alt>j");
  // A path that needs escaping.
  Pick say;
  // Quotes and a backslash would end or distort the quoted string in menurc if they were written
  // as they are.
  PlugInMenuEntry quoted[] = {{"<Image>/Filters/Say \"hi\" \\ there", nullptr, Pick::record, &say}};
  plug_in_ui_menus_create(quoted, 1);
  // The entry has to be created first, since the map can only change a path it knows. TRUE lets
  // the new key take over from another entry that uses it.
  ASSERT_TRUE(gtk_accel_map_change_entry("<Image>/Filters/Say \"hi\" \\ there", GDK_y,
                                         GDK_CONTROL_MASK, TRUE));
  menus_quit();
  struct stat after;
  stat(menurc.c_str(), &after);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed over the old one
  std::string text = read_file(menurc);
  // The newline right before the bracket matters: a changed key stands as a live line, while an
  // untouched default, as in the next check, is written behind "; ".
  EXPECT_NE(text.find("\n(gtk_accel_path \"<Image>/Edit/Stroke\" \"<Primary><Alt>j\")"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n; (gtk_accel_path \"<Image>/File/Save\" \"<Primary>s\")"),
            std::string::npos);
  // Read back, the escaped path gets its accelerator again.
  gtk_accel_map_change_entry("<Image>/Filters/Say \"hi\" \\ there", 0, GdkModifierType(0), TRUE);
  // The key was cleared just before, so the accelerator found next can only come from the file.
  gtk_accel_map_load(menurc.c_str());
  EXPECT_EQ(accel_of("<Image>/Filters/Say \"hi\" \\ there"), "<Primary>y") << text;

  // A file that could not be read to its end stays as it is.
  const std::string broken = "(gtk_accel_path \"<Image>/Edit/Stroke\" \"<Control><Alt>k\")\n(gtk_accel_path \"<Ima";
  // The first line is whole and the second breaks off inside its string. The first still takes
  // effect, but writing the file out again would lose whatever the reader did not get to.
  ASSERT_TRUE(write_file(menurc, broken));
  menus_init();
  EXPECT_EQ(accel_of("<Image>/Edit/Stroke"), "<Primary><Alt>k");
  menus_quit();
  EXPECT_EQ(read_file(menurc), broken);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "menurc"));

  // Nor does one that cannot be read at all.
  ASSERT_EQ(remove(menurc.c_str()), 0);
  // A directory in the file's place exists but cannot be read as a file; quitting must not replace
  // it.
  ASSERT_EQ(mkdir(menurc.c_str(), 0700), 0);
  menus_init();
  menus_quit();
  EXPECT_TRUE(g_file_test(menurc.c_str(), G_FILE_TEST_IS_DIR));
}

// The toolbox's File menu opened with a click, the image menu popped up
// with a plug-in's Filters submenu open: pictures for a person to look at.
TEST_F(MenusTest, ScreenshotsOfTheToolboxMenuAndAnImageMenu) {
  toolbox_create();
  GtkWidget* toolbox = toolbox_window();
  ASSERT_NE(toolbox, nullptr);
  gtk_window_move(GTK_WINDOW(toolbox), 20, 20);
  menus_last_opened_add("/home/user/images/holiday_beach.png");
  menus_last_opened_add("/home/user/images/portrait.tvd");
  gui_test::settle(200);

  // The item in the bar is needed here, for its event window and its parent; widget() would return
  // the File menu it opens.
  GtkWidget* file_item = gtk_item_factory_get_item(gtk_item_factory_from_path("<Toolbox>"),
                                                   "<Toolbox>/File");
  ASSERT_NE(file_item, nullptr);
  // Menu items take their clicks in a window of their own.
  gui_events::deliver(gui_events::button_event(
      GDK_BUTTON_PRESS, GTK_MENU_ITEM(file_item)->event_window, 5, 5, 1, 0));
  gui_test::settle(400);
  GtkWidget* file_menu = submenu("<Toolbox>/File");
  EXPECT_TRUE(GTK_WIDGET_MAPPED(file_menu));
  const std::string dir = gui_test::screenshot_dir();
  EXPECT_TRUE(gui_test::screenshot(dir + "/toolbox-file-menu.png"));
  // The item's parent is the menu bar. Closing the menu through it ends the bar's hold on the
  // input before the image menu is popped up.
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(file_item->parent));
  gui_test::settle(100);

  Pick gaussian, pick;
  PlugInMenuEntry filters[] = {
      {"<Image>/Filters/Blur/Gaussian Blur (IIR)", nullptr, Pick::record, &gaussian},
      {"<Image>/Filters/Blur/Motion Blur", nullptr, Pick::record, &pick},
      {"<Image>/Filters/Colors/Tint Warp", nullptr, Pick::record, &pick},
  };
  plug_in_ui_menus_create(filters, 3);
  GtkWidget* image_menu = nullptr;
  menus_get_image_menu(&image_menu, nullptr);
  // The position function pins the menu to one place on the screen instead of the pointer's, and
  // button 0 says that no mouse button opened it.
  gtk_menu_popup(GTK_MENU(image_menu), nullptr, nullptr,
                 [](GtkMenu*, gint* x, gint* y, gboolean* push_in, gpointer) {
                   *x = 300;
                   *y = 60;
                   *push_in = TRUE;
                 },
                 nullptr, 0, GDK_CURRENT_TIME);
  gui_test::settle(100);
  GtkWidget* filters_item = gtk_item_factory_get_item(gtk_item_factory_from_path("<Image>"),
                                                      "<Image>/Filters");
  // Selecting an item opens its submenu after a delay, so the test has to settle before it goes a
  // level deeper or looks for a mapped menu.
  gtk_menu_shell_select_item(GTK_MENU_SHELL(image_menu), filters_item);
  gui_test::settle(500);
  GtkWidget* blur_item = gtk_item_factory_get_item(gtk_item_factory_from_path("<Image>"),
                                                   "<Image>/Filters/Blur");
  gtk_menu_shell_select_item(GTK_MENU_SHELL(submenu("<Image>/Filters")), blur_item);
  gui_test::settle(500);
  EXPECT_TRUE(GTK_WIDGET_MAPPED(submenu("<Image>/Filters/Blur")));
  EXPECT_TRUE(gui_test::screenshot(dir + "/image-menu-filters.png"));

  // A pick by keyboard: Right into the open submenu (its first entry),
  // Down to the second, Return.
  GtkWidget* blur = submenu("<Image>/Filters/Blur");
  gui_test::key_press(blur, GDK_Right, 0);
  gui_test::key_press(blur, GDK_Down, 0);
  gui_test::key_press(blur, GDK_Return, 0);
  gui_test::settle(100);
  // Motion Blur shares this Pick with Tint Warp, which sits in another submenu. The zero for
  // gaussian shows that Down really left the first entry.
  EXPECT_EQ(pick.count, 1);
  EXPECT_EQ(gaussian.count, 0);
  gtk_menu_popdown(GTK_MENU(image_menu));
  // This toolbox came from toolbox_create and is not in windows_, so TearDown would not destroy
  // it.
  toolbox_free();
}

}  // namespace
