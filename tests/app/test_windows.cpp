// The shell's windows under the X server: the start-up window with its
// splash, the message box, the query boxes and the first-run installation.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <locale.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_procs.h"
#include "app/install.h"
#include "app/interface.h"
#include "app/ports.h"
#include "app/splash.h"
#include "base/errors.h"
#include "base/flags.h"
#include "base/kesp_dirs.h"
#include "base/startup_status.h"
#include "bench/support/gui_events.h"
#include "files/files_ports.h"
#include "tests/support/kesp_test.h"
#include "tests/support/screenshot.h"
#include "tests/support/special_files.h"
#include "tests/support/widget_tree.h"

namespace {

// Asking for pending events first matters, because gtk_main_iteration blocks when the queue is
// empty. Events that the X server has yet to send are not waited for.
void pump() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// Hidden windows are left out, so a box that is merely hidden counts as closed. Tests compare the
// count before and after a step, and take the last entry as the window just opened. The pointers
// carry no reference: once a window is destroyed its entry must not be used.
std::vector<GtkWidget*> toplevels_of_class(const char* wmclass_name) {
  std::vector<GtkWidget*> found;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (w->wmclass_name && strcmp(w->wmclass_name, wmclass_name) == 0 &&
        GTK_WIDGET_VISIBLE(GTK_WIDGET(w)))
      found.push_back(GTK_WIDGET(w));
  }
  g_list_free(all);
  return found;
}

// Walks the tree depth first and appends to the one vector passed along as the callback data, so
// the texts come out in child order. Labels inside buttons are collected too; a caller that wants
// the message alone has to leave the action area out.
void collect_labels(GtkWidget* w, gpointer data) {
  auto* out = static_cast<std::vector<std::string>*>(data);
  if (GTK_IS_LABEL(w)) out->push_back(gtk_label_get_text(GTK_LABEL(w)));
  if (GTK_IS_CONTAINER(w)) gtk_container_foreach(GTK_CONTAINER(w), collect_labels, data);
}

// Looks at the widget itself first, then depth first through its children, and returns the first
// hit or null. Derived types match as well: a search for GTK_TYPE_ENTRY would also stop at a spin
// button, which is a kind of entry.
GtkWidget* find_widget(GtkWidget* w, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(w, type)) return w;
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(w));
  GtkWidget* hit = nullptr;
  for (GList* l = children; l && !hit; l = l->next) hit = find_widget(GTK_WIDGET(l->data), type);
  g_list_free(children);
  return hit;
}

// The body gets its own row count, so the header can promise more than follows: ppm(200, 80, 40,
// ...) announces 48000 bytes of pixels and writes 24000. An empty comment argument leaves out the
// comment line that the splash reader insists on.
std::string ppm(int w, int h, int rows, unsigned char r, unsigned char g, unsigned char b,
                const char* comment = "# test\n") {
  std::string s = std::string("P6\n") + comment + std::to_string(w) + " " + std::to_string(h) +
                  "\n255\n";
  for (int i = 0; i < w * rows; i++) s += {char(r), char(g), char(b)};
  return s;
}

// Gives each test a data directory and a personal directory of its own below the temporary
// directory, passed to the program through the environment. The data directory is created here;
// the personal one is just named, which is the state of a first run.
class WindowTest : public KespTest {
 protected:
  // gtk_init_check reports a missing display as a test failure, where gtk_init would end the whole
  // process.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
  void SetUp() override {
    KespTest::SetUp();
    data_ = dir_.file("data");
    mkdir(data_.c_str(), 0755);
    g_setenv("KESP_DATADIR", data_.c_str(), TRUE);
    g_setenv("KESP_DIRECTORY", dir_.file("personal").c_str(), TRUE);
    // Has to follow the two g_setenv calls, so that paths remembered from an earlier test are
    // dropped and the new variables are the ones looked up. TearDown does the same after unsetting
    // them.
    kesp_dirs_forget();
    no_interface = no_splash = no_splash_image = FALSE;
  }
  void TearDown() override {
    startup_window_destroy();
    pump();
    g_unsetenv("KESP_DATADIR");
    g_unsetenv("KESP_DIRECTORY");
    kesp_dirs_forget();
    KespTest::TearDown();
  }
  std::string data_;
};

// The picture is handled in two steps: creating the window takes the size from the header and sets
// the mode, and splash_load reads the pixels. The truncated file shows the difference, with mode 1
// from its good header but a failed load. The area grows with the picture and does not shrink
// below 300 x 110, so 200 x 80 keeps that size and 500 x 300 is taken as it is.
TEST_F(WindowTest, StartupWindowSizesFromTheSplashFile) {
  struct Case {
    std::string file;  // empty: no splash file
    int mode, area_w, area_h;
    bool loads;
  } cases[] = {
      {"", 0, 300, 110, false},
      {ppm(200, 80, 80, 10, 200, 30), 1, 300, 110, true},
      {ppm(500, 300, 300, 10, 200, 30), 1, 500, 300, true},
      {ppm(200, 80, 40, 10, 200, 30), 1, 300, 110, false},  // truncated rows
      {ppm(200, 80, 80, 1, 2, 3, ""), 0, 300, 110, false},  // no comment line
  };
  std::string path = data_ + "/kesp1_1_splash.ppm";
  for (const auto& c : cases) {
    // The cases share one path, so the previous picture has to go before a case that expects no
    // file.
    remove(path.c_str());
    if (!c.file.empty()) {
      ASSERT_TRUE(write_file(path, c.file));
    }
    startup_window_create();
    StartupWindowParts parts = startup_window_parts();
    ASSERT_NE(parts.window, nullptr);
    EXPECT_EQ(startup_show_mode, c.mode) << c.area_w;
    EXPECT_EQ(std::make_pair(parts.area_width, parts.area_height),
              std::make_pair(c.area_w, c.area_h));
    EXPECT_EQ(bool(splash_load()), c.loads) << c.area_w << " mode " << c.mode;
    GtkWindow* w = GTK_WINDOW(parts.window);
    EXPECT_STREQ(w->wmclass_name, "kesp_startup");
    EXPECT_STREQ(w->wmclass_class, "Kesp");
    EXPECT_STREQ(gtk_window_get_title(w), "KESP Startup");
    startup_window_destroy();
  }
  // A FIFO, a link to an endless device or a directory in the picture's
  // place: refused at once, the window as without a picture.
  for (const SpecialFile& s : special_files()) {
    SCOPED_TRACE(s.what);
    remove(path.c_str());
    ASSERT_TRUE(s.make(path));
    {
      // Opening a FIFO for reading waits until a writer comes, so the guard has to be alive across
      // both calls that may open the picture. The inner block ends it before the path is removed
      // and reused for the next kind of file.
      const FifoDeadline guard(path);
      startup_window_create();
      EXPECT_FALSE(splash_load());
      EXPECT_FALSE(guard.fired()) << "the splash's reader waited on the FIFO";
    }
    EXPECT_EQ(startup_show_mode, 0);
    startup_window_destroy();
    remove(path.c_str());
  }
  // "--no-splash-image" never looks at the file; "--no-splash" makes no window.
  ASSERT_TRUE(write_file(path, ppm(200, 80, 80, 1, 2, 3)));
  // A good picture is in place at this point, so mode 0 can come from the flag alone and not from
  // a file that failed to load.
  no_splash_image = TRUE;
  startup_window_create();
  EXPECT_EQ(startup_show_mode, 0);
  startup_window_destroy();
  no_splash_image = FALSE;
  no_splash = TRUE;
  startup_window_create();
  EXPECT_FALSE(startup_window_exists());
  no_splash = FALSE;
}

TEST_F(WindowTest, StartupWindowShowsPictureStatusLinesAndProgress) {
  ASSERT_TRUE(write_file(data_ + "/kesp1_1_splash.ppm", ppm(200, 80, 80, 10, 200, 30)));
  startup_window_create();
  StartupWindowParts parts = startup_window_parts();
  ASSERT_TRUE(splash_load());
  startup_show_splash();
  EXPECT_EQ(startup_show_mode, 2);

  startup_update_status("Resource configuration", nullptr, 0.5);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(parts.label1)), "Resource configuration");
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(parts.progress)), 0.5);
  // Fractions outside 0 to 1 leave the bar where it was, at 0.5. The status call for the deep path
  // below uses this, passing -1 to change a label without moving the bar.
  for (double ignored : {-1.0, 1.5}) {
    startup_update_status(nullptr, nullptr, ignored);
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(parts.progress)), 0.5);
  }
  startup_update_status(nullptr, nullptr, 1.0);
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(parts.progress)), 1.0);

  // A deep path loses leading directories until it fits.
  std::string deep;
  // The path comes to 481 characters: ten parts of 11, thirty of 12 and the 11 of "/parasiterc".
  // That is meant to be far more than the label holds, so the shortening has to take place.
  for (int i = 0; i < 40; i++) deep += "/directory" + std::to_string(i);
  deep += "/parasiterc";
  startup_update_status(nullptr, deep.c_str(), -1);
  std::string shown = gtk_label_get_text(GTK_LABEL(parts.label2));
  EXPECT_LE(int(shown.size()), startup_label_max_chars);
  EXPECT_GT(startup_label_max_chars, 10);
  // What is shown must be an unbroken tail of the path: directories may go from the front, but
  // nothing may be cut from the end or replaced in the middle.
  EXPECT_EQ(deep.compare(deep.size() - shown.size(), shown.size(), shown), 0) << shown;
  EXPECT_NE(shown.find("parasiterc"), std::string::npos);

  // The picture is on the screen, centred in the 300 x 110 area.
  pump();
  gdk_window_process_all_updates();
  gdk_flush();
  startup_draw_splash();
  // Reads one pixel back from the window at (150, 55), the middle of the area. A centred 200 x 80
  // picture covers x 50 to 249 and y 15 to 94, so the point lies well inside it. The pending
  // events and updates are worked off before the drawing, as a later repaint could otherwise cover
  // the picture.
  GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, parts.area->window, nullptr, 150, 55, 0,
                                                 0, 1, 1);
  ASSERT_NE(shot, nullptr);
  const guchar* px = gdk_pixbuf_get_pixels(shot);
  EXPECT_EQ(std::vector<int>({px[0], px[1], px[2]}), std::vector<int>({10, 200, 30}));
  g_object_unref(shot);

  startup_window_destroy();
  EXPECT_FALSE(startup_window_exists());
  startup_update_status("after", "after", 0.1);  // does nothing now
}

int box_calls = 0;
// Adds the callback data instead of 1, so a total of 1 proves both that the callback ran once and
// that the caller's pointer reached it.
void box_closed(GtkWidget*, gpointer data) { box_calls += GPOINTER_TO_INT(data); }

TEST_F(WindowTest, MessageBoxOneLabelPerLine) {
  size_t before = toplevels_of_class("kesp_message").size();
  // A null message opens no window at all.
  message_box(nullptr, nullptr, nullptr);
  EXPECT_EQ(toplevels_of_class("kesp_message").size(), before);

  log_.clear();
  // The byte 0xff is not valid UTF-8. It has to be shown as U+FFFD, the three bytes ef bf bd in
  // the expected label, and without a warning; the log is cleared just before so that it holds the
  // messages of this call alone.
  message_box("first\n\nthird \xff", box_closed, GINT_TO_POINTER(1));
  EXPECT_EQ(log_.count(GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)), 0);
  auto boxes = toplevels_of_class("kesp_message");
  ASSERT_EQ(boxes.size(), before + 1);
  GtkWidget* box = boxes.back();
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), "KESP Message");
  std::vector<std::string> labels;
  GList* parts = gtk_container_get_children(GTK_CONTAINER(GTK_DIALOG(box)->vbox));
  // The action area is skipped, as the text of its button would otherwise be counted among the
  // message's lines.
  for (GList* l = parts; l; l = l->next)
    if (l->data != GTK_DIALOG(box)->action_area) collect_labels(GTK_WIDGET(l->data), &labels);
  g_list_free(parts);
  EXPECT_EQ(labels, std::vector<std::string>({"first", "", "third \xef\xbf\xbd"}));
  box_calls = 0;
  GtkWidget* ok = find_widget(GTK_DIALOG(box)->action_area, GTK_TYPE_BUTTON);
  gtk_button_clicked(GTK_BUTTON(ok));
  EXPECT_EQ(box_calls, 1);
  EXPECT_EQ(toplevels_of_class("kesp_message").size(), before);
}

// A failure in the file dialogs reaches the user through the shell: in a
// message box that gives the dialog back only once it is closed, or, with
// another message handler, as a message that gives it back at once.
TEST_F(WindowTest, AFileFailureGivesTheDialogBackOnceSeen) {
  // Connects the file dialogs' port to the shell, so that report_failure below runs the shell's
  // own handling. The port and the global message handler are both put back at the end, since they
  // outlive the test.
  install_ports();
  const int saved_handler = message_handler;
  const struct {
    int handler;
    bool box;
  } cases[] = {{MESSAGE_BOX, true}, {CONSOLE, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handler);
    message_handler = c.handler;
    log_.clear();
    const size_t before = toplevels_of_class("kesp_message").size();
    int given_back = 0;
    // The lambda captures nothing and so converts to a plain function pointer; the counter travels
    // as the callback data. With the box it must still be 0 after this call and become 1 on the
    // click, while the console case has it at 1 at once.
    files_ports().shell.report_failure(
        "Open failed", [](gpointer n) { ++*static_cast<int*>(n); }, &given_back);
    auto boxes = toplevels_of_class("kesp_message");
    ASSERT_EQ(boxes.size(), before + (c.box ? 1 : 0));
    EXPECT_EQ(log_.contains(G_LOG_LEVEL_MESSAGE, "Open failed"), !c.box);
    EXPECT_EQ(given_back, c.box ? 0 : 1);
    if (!c.box) continue;
    gtk_button_clicked(GTK_BUTTON(find_widget(GTK_DIALOG(boxes.back())->action_area, GTK_TYPE_BUTTON)));
    EXPECT_EQ(given_back, 1);
  }
  message_handler = saved_handler;
  files_ports_install({});
}

TEST_F(WindowTest, ErrorConsoleCollectsMessages) {
  message_box_install_sink();
  message_handler = ERROR_CONSOLE;
  kesp_message_func("first");  // creates the console
  auto consoles = toplevels_of_class("error_console");
  ASSERT_EQ(consoles.size(), 1u);
  kesp_message_func("second");
  // Hiding keeps the window and its text buffer alive, so the pointer in consoles stays good and
  // the third message is appended to the first two.
  gtk_widget_hide(consoles[0]);
  kesp_message_func("third");  // shows it again
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(consoles[0]));
  GtkWidget* view = find_widget(consoles[0], GTK_TYPE_TEXT_VIEW);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter a, b;
  gtk_text_buffer_get_bounds(buffer, &a, &b);
  char* text = gtk_text_buffer_get_text(buffer, &a, &b, FALSE);
  EXPECT_STREQ(text, "first\nsecond\nthird\n");
  g_free(text);
  // The handler and the two sinks are global, so they are reset here to keep later tests from
  // writing into this console.
  message_handler = CONSOLE;
  kesp_message_set_box_sink(nullptr);
  kesp_message_set_console_sink(nullptr);
}

// What the query callbacks below write down. One record can serve several boxes in a row, its call
// count rising by one with each answer; a unit of -1 means that none has been reported.
struct Received {
  int calls = 0;
  std::string text;
  double number = 0;
  int unit = -1;
};

// The value is handed over for good: the callback copies it and must free it. The same holds for
// the number callbacks below, which get a pointer to an allocated gint32 or double and not the
// number itself.
void got_string(GtkWidget*, gpointer data, gpointer value) {
  auto* r = static_cast<Received*>(data);
  r->calls++;
  r->text = static_cast<char*>(value);
  g_free(value);
}
void got_int(GtkWidget*, gpointer data, gpointer value) {
  auto* r = static_cast<Received*>(data);
  r->calls++;
  r->number = *static_cast<gint32*>(value);
  g_free(value);
}
void got_double(GtkWidget* ok, gpointer data, gpointer value) {
  auto* r = static_cast<Received*>(data);
  r->calls++;
  r->number = *static_cast<double*>(value);
  // The unit is not part of the value but hangs on the OK widget as object data, so it has to be
  // read here, while the callback still has that widget.
  r->unit = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(ok), "size_query_unit"));
  g_free(value);
}

// The first button of the action area.
GtkWidget* ok_button(GtkWidget* dialog) {
  return find_widget(GTK_DIALOG(dialog)->action_area, GTK_TYPE_BUTTON);
}

// The four boxes share one record, so the calls must read 1, 2, 3, 4; a box that answered twice,
// or not at all, would show up in the next count.
TEST_F(WindowTest, QueryBoxesHandOverANewValue) {
  Received r;
  GtkWidget* q = query_string_box("Name", "A name:", "initial", nullptr, nullptr, got_string, &r);
  EXPECT_STREQ(GTK_WINDOW(q)->wmclass_name, "query_box");
  GtkWidget* entry = find_widget(GTK_DIALOG(q)->vbox, GTK_TYPE_ENTRY);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "initial");
  gtk_entry_set_text(GTK_ENTRY(entry), "typed");
  gtk_button_clicked(GTK_BUTTON(ok_button(q)));
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.text, "typed");

  q = query_int_box("N", "A number:", 5, 0, 10, nullptr, nullptr, got_int, &r);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(find_widget(GTK_DIALOG(q)->vbox, GTK_TYPE_SPIN_BUTTON)), 7);
  gtk_button_clicked(GTK_BUTTON(ok_button(q)));
  EXPECT_EQ(r.calls, 2);
  EXPECT_EQ(r.number, 7);

  // Millimetres at 72 pixels per inch: 25.4 mm are 72 pixels.
  q = query_size_box("Border", "Border by:", 10, 0, 1000, 2, 2, 72.0, FALSE, nullptr, nullptr,
                     got_double, &r);
  // The entry is in the unit shown, the answer in pixels: 25.4 mm / 25.4 x 72 = 72.
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(find_widget(GTK_DIALOG(q)->vbox, GTK_TYPE_SPIN_BUTTON)),
                            25.4);
  gtk_button_clicked(GTK_BUTTON(ok_button(q)));
  EXPECT_EQ(r.calls, 3);
  EXPECT_NEAR(r.number, 72.0, 1e-9);
  EXPECT_EQ(r.unit, 2);

  // Dot for dot shows pixels, and the answer says so.
  q = query_size_box("Border", "Border by:", 10, 0, 1000, 0, 2, 72.0, TRUE, nullptr, nullptr,
                     got_double, &r);
  GtkSpinButton* pixels =
      GTK_SPIN_BUTTON(find_widget(GTK_DIALOG(q)->vbox, GTK_TYPE_SPIN_BUTTON));
  // The starting value 10 is shown unconverted, although the box was given a resolution and a unit
  // of 2; the 12 set next comes back as 12 with unit 0.
  EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(pixels), 10.0);
  gtk_spin_button_set_value(pixels, 12);
  gtk_button_clicked(GTK_BUTTON(ok_button(q)));
  EXPECT_EQ(r.calls, 4);
  EXPECT_NEAR(r.number, 12.0, 1e-9);
  EXPECT_EQ(r.unit, 0);
}

TEST_F(WindowTest, QueryBoxClosesWithItsObjectWithoutCallback) {
  Received r;
  // An adjustment stands in for the image here, as what the box needs is an object with a
  // "destroy" signal. It starts with a floating reference, which g_object_ref_sink makes the
  // test's own; this keeps the object valid between gtk_object_destroy and the last unref.
  GtkObject* image = gtk_adjustment_new(0, 0, 1, 1, 1, 0);
  g_object_ref_sink(image);
  size_t before = toplevels_of_class("query_box").size();
  query_string_box("Name", "A name:", nullptr, image, "destroy", got_string, &r);
  EXPECT_EQ(toplevels_of_class("query_box").size(), before + 1);
  gtk_object_destroy(image);
  g_object_unref(image);
  EXPECT_EQ(toplevels_of_class("query_box").size(), before);
  EXPECT_EQ(r.calls, 0);
}

// A message catalogue of one translation, in the binary form gettext reads.
std::string catalogue(const std::string& original, const std::string& translation) {
  // The translation of the empty string is the catalogue's header, and it tells gettext the
  // character set. The empty original has to come first because the originals must be sorted for
  // gettext's search.
  const std::string header = "Content-Type: text/plain; charset=UTF-8\n";
  const std::vector<std::string> originals = {"", original}, translations = {header, translation};
  auto word = [](std::string* out, uint32_t v) { out->append(reinterpret_cast<const char*>(&v), 4); };
  // The layout for two strings: 28 bytes of header, the originals' table at 28, the translations'
  // table at 44 and the texts from 60. Each table entry takes 8 bytes, a length and an offset.
  const uint32_t n = 2, tables = 28, strings = tables + n * 16;
  std::string head, table_o, table_t, text;
  for (const auto* list : {&originals, &translations})
    for (const std::string& str : *list) {
      // The length leaves out the closing zero byte, but the text stores it. For "Default" the
      // entry is length 7 at offset 61, after the lone zero byte of the empty string at 60; the
      // header text follows at 69.
      word(list == &originals ? &table_o : &table_t, uint32_t(str.size()));
      word(list == &originals ? &table_o : &table_t, strings + uint32_t(text.size()));
      text += str + '\0';
    }
  // The two zeros at the end say that there is no hash table, so gettext searches the sorted
  // originals. The words are in the machine's own byte order, which gettext tells from the magic
  // number in front.
  for (uint32_t v : {0x950412deu, 0u, n, tables, tables + n * 8, 0u, 0u}) word(&head, v);
  return head + table_o + table_t + text;
}

TEST_F(WindowTest, NameQueriesShowTheNameUntranslated) {
  // A user's gradient or palette named "Default" under a locale that
  // translates the word "Default": a rename must not offer the translation.
  const std::string dir = dir_.file("locale");
  ASSERT_EQ(g_mkdir_with_parents((dir + "/de/LC_MESSAGES").c_str(), 0755), 0);
  ASSERT_TRUE(write_file(dir + "/de/LC_MESSAGES/kesp.mo", catalogue("Default", "Vorgabe")));
  // Both old values are copied into strings at once, because the returned pointers belong to the C
  // library and may not survive the changes that follow.
  const std::string old_dir = bindtextdomain("kesp", nullptr);
  const std::string old_locale = setlocale(LC_MESSAGES, nullptr);
  bindtextdomain("kesp", dir.c_str());
  g_setenv("LANGUAGE", "de", TRUE);
  // LANGUAGE picks the catalogue, but gettext ignores it under the C locale, so a real locale has
  // to be set as well. Where it is not installed the test undoes its changes first and then skips.
  if (!setlocale(LC_MESSAGES, "de_DE.utf8")) {
    bindtextdomain("kesp", old_dir.c_str());
    g_unsetenv("LANGUAGE");
    GTEST_SKIP() << "no de_DE.utf8 locale";
  }
  Received r;
  GtkWidget* literal = query_string_box("T", "M", "Default", nullptr, nullptr, got_string, &r);
  GtkWidget* name = query_name_box("T", "M", "Default", nullptr, nullptr, got_string, &r);
  // The shown texts are copied while the locale is in force, and the locale is restored before
  // anything is judged. The literal box is the control: if it did not say "Vorgabe", an
  // untranslated name box would prove nothing.
  const std::string shown_literal =
      gtk_entry_get_text(GTK_ENTRY(find_widget(GTK_DIALOG(literal)->vbox, GTK_TYPE_ENTRY)));
  const std::string shown_name =
      gtk_entry_get_text(GTK_ENTRY(find_widget(GTK_DIALOG(name)->vbox, GTK_TYPE_ENTRY)));
  setlocale(LC_MESSAGES, old_locale.c_str());
  g_unsetenv("LANGUAGE");
  bindtextdomain("kesp", old_dir.c_str());
  EXPECT_EQ(shown_literal, "Vorgabe") << "the catalogue is in use";
  EXPECT_EQ(shown_name, "Default");
  gtk_button_clicked(GTK_BUTTON(ok_button(name)));
  EXPECT_EQ(r.text, "Default");
  gtk_widget_destroy(literal);
}

// Both ways of backing out are tried, the second button and the window manager's close. Either
// must remove the dialog without the exit having been carried out.
TEST_F(WindowTest, QuitQuestionNoAndCloseKeepTheProgramRunning) {
  for (bool close_window : {false, true}) {
    size_t before = toplevels_of_class("really_quit").size();
    really_quit_dialog_show();
    auto dialogs = toplevels_of_class("really_quit");
    ASSERT_EQ(dialogs.size(), before + 1);
    GtkWidget* d = dialogs.back();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Really Quit?");
    std::vector<std::string> labels;
    collect_labels(d, &labels);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Some files unsaved.\n\nQuit the KESP?"),
              labels.end());
    EXPECT_NE(find_widget(d, GTK_TYPE_PIXMAP), nullptr);  // the picture loaded
    if (close_window) {
      gui_events::deliver(gui_events::delete_event(d->window));
    } else {
      GList* buttons = gtk_container_get_children(GTK_CONTAINER(GTK_DIALOG(d)->action_area));
      ASSERT_EQ(g_list_length(buttons), 2u);
      gtk_button_clicked(GTK_BUTTON(g_list_nth_data(buttons, 1)));  // "No"
      g_list_free(buttons);
    }
    EXPECT_EQ(toplevels_of_class("really_quit").size(), before) << close_window;
    EXPECT_FALSE(app_exit_finish_done());
  }
}

int continued = 0;
// Serves as the step that goes on with the start-up. Its count tells whether, and how often, the
// installation let the program continue.
void count_continue() { continued++; }

// Adds to the window fixture a personal directory that does not exist yet, and helpers to put a
// script in place, run it to its end and leave the log window. The counter of continued starts is
// reset for each test.
class InstallTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A personal directory whose name a shell would take apart.
    personal_ = dir_.file("my dir $(touch pwned) 'q' \"d\"");
    g_setenv("KESP_DIRECTORY", personal_.c_str(), TRUE);
    kesp_dirs_forget();
    continued = 0;
  }
  void install_script(const std::string& text, mode_t mode) {
    std::string path = data_ + "/user_install";
    // A failed assertion here returns from this helper alone; the test that called it goes on,
    // with the failure recorded.
    ASSERT_TRUE(write_file(path, text));
    chmod(path.c_str(), mode);
  }
  std::string run_log() {
    installation_log_run(count_continue);
    // Polls without blocking, at most 2000 rounds with a pause of 1 ms each, so a script that
    // hangs fails the test after a few seconds instead of stopping it for good. The main loop has
    // to turn in between for the log to be filled and the end noticed.
    for (int i = 0; i < 2000 && !installation_log_finished(nullptr); i++) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    EXPECT_TRUE(installation_log_finished(nullptr));
    char* text = installation_log_text();
    std::string s = text ? text : "";
    g_free(text);
    return s;
  }
  // Leaves the log window as a user would, and checks that it is gone. Whether the start-up went
  // on is left to the caller, which looks at the count.
  void press_continue() {
    GtkWidget* b = install_windows().continue_button;
    ASSERT_NE(b, nullptr);
    gtk_button_clicked(GTK_BUTTON(b));
    EXPECT_EQ(install_windows().log, nullptr);
  }
  std::string personal_;
};

TEST_F(InstallTest, DialogThenShippedScriptCreatesThePersonalDirectory) {
  std::string shipped = read_file(kesp_test_source_dir() + "/data/user_install");
  install_script(shipped, 0755);
  ASSERT_TRUE(write_file(data_ + "/kesprc_user", "# template\n"));

  install_verify(count_continue);
  InstallWindows w = install_windows();
  ASSERT_NE(w.dialog, nullptr);
  EXPECT_STREQ(GTK_WINDOW(w.dialog)->wmclass_name, "kesp_installation");
  EXPECT_EQ(continued, 0);
  // Closing through the window manager leaves it open.
  gui_events::deliver(gui_events::delete_event(w.dialog->window));
  EXPECT_NE(install_windows().dialog, nullptr);

  // The button starts the script itself, so this test waits with a loop of its own; run_log would
  // start a second run.
  gtk_button_clicked(GTK_BUTTON(w.install_button));
  EXPECT_EQ(install_windows().dialog, nullptr);
  for (int i = 0; i < 2000 && !installation_log_finished(nullptr); i++) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  gboolean ok = FALSE;
  ASSERT_TRUE(installation_log_finished(&ok));
  char* text = installation_log_text();
  std::string log = text;
  g_free(text);
  EXPECT_TRUE(ok) << log;
  EXPECT_NE(log.find("User Installation Log"), std::string::npos);
  EXPECT_NE(log.find("Installation successful!"), std::string::npos) << log;
  EXPECT_NE(log.find("mkdir " + personal_ + "/tmp"), std::string::npos) << log;
  for (const char* entry : {"kesprc", "unitrc", "brushes", "gradients", "pathdraw", "sunbursts",
                            "mandelscope", "palettes", "patterns", "plug-ins", "modules",
                            "scripts", "tmp"})
    EXPECT_TRUE(g_file_test((personal_ + "/" + entry).c_str(), G_FILE_TEST_EXISTS)) << entry;
  EXPECT_EQ(read_file(personal_ + "/kesprc"), "# template\n");
  EXPECT_FALSE(g_file_test(dir_.file("pwned").c_str(), G_FILE_TEST_EXISTS));
  press_continue();
  EXPECT_EQ(continued, 1);
}

TEST_F(InstallTest, LongLogLinesWrapWithinTheWindow) {
  const std::string long_line(300, 'x');
  install_script("#!/bin/sh\necho short\necho " + long_line + "\n", 0755);
  run_log();
  GtkWidget* view = nullptr;
  // Takes the last text view found in the log window. The window is then shown and given time to
  // settle, since line heights mean nothing before the text is laid out.
  for (GtkWidget* w : widget_tree::all_widgets(install_windows().log))
    if (GTK_IS_TEXT_VIEW(w)) view = w;
  ASSERT_NE(view, nullptr);
  gtk_widget_show(install_windows().log);
  gui_events::settle(200, 10);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  // Finds the text in the buffer and returns the height of the whole line it stands in. A wrapped
  // line is still one line to the buffer, so its height grows with the rows it takes on the
  // screen.
  auto line_height = [&](const char* text) {
    GtkTextIter start, end;
    gtk_text_buffer_get_start_iter(buffer, &start);
    EXPECT_TRUE(gtk_text_iter_forward_search(&start, text, GtkTextSearchFlags(0), &start, &end,
                                             nullptr));
    int y, height;
    gtk_text_view_get_line_yrange(GTK_TEXT_VIEW(view), &start, &y, &height);
    return height;
  };
  // 300 characters do not fit the log's width: the line takes several rows
  // instead of running out of the window.
  EXPECT_GE(line_height(long_line.c_str()), 3 * line_height("short"));
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/installation-log-long-line.png"));
  press_continue();
}

TEST_F(InstallTest, ArgumentsArriveVerbatim) {
  std::string record = dir_.file("args");
  // The script writes its two arguments to a file, one per line, so quotes, spaces or the $( ) of
  // the personal directory's name would show any damage. It then makes that directory, as a run
  // without it counts as failed.
  install_script("printf '%s\\n' \"$1\" \"$2\" > '" + record + "'\nmkdir \"$2\"\n", 0755);
  std::string log = run_log();
  EXPECT_EQ(read_file(record), data_ + "\n" + personal_ + "\n");
  EXPECT_NE(log.find("Installation successful!"), std::string::npos) << log;
}

TEST_F(InstallTest, FailuresAreReportedAndContinueStillStarts) {
  struct Case {
    const char* script;  // nullptr: no script
    mode_t mode;
    const char* reason;
  } cases[] = {
      {nullptr, 0, " does not exist.  Cannot install."},
      {"mkdir \"$2\"\n", 0644, " has invalid permissions.\nCannot install."},
      {"echo about to fail\nexit 1\n", 0755, "about to fail"},
      {"echo created nothing\n", 0755, "created nothing"},  // status 0, no directory
      {"mkdir \"$2\"; echo oops >&2; exit 3\n", 0755, "oops"},
      // Bytes that are not UTF-8 are shown replaced, not dropped with the line.
      {"printf 'bad \\377 byte\\n'; exit 1\n", 0755, "bad \xef\xbf\xbd byte"},
  };
  for (const auto& c : cases) {
    // Clears what the case before may have left, so that each starts with neither script nor
    // personal directory. A null script then stays missing.
    remove((data_ + "/user_install").c_str());
    rmdir(personal_.c_str());
    if (c.script) install_script(c.script, c.mode);
    continued = 0;
    std::string log = run_log();
    // Starts as TRUE, the opposite of what is expected, so that a result that was never written
    // cannot pass for a failure.
    gboolean ok = TRUE;
    installation_log_finished(&ok);
    EXPECT_FALSE(ok) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_NE(log.find("Installation failed.  Contact system administrator."), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Installation successful!"), std::string::npos) << log;
    // What a failed script made is gone: the next start installs again.
    EXPECT_FALSE(g_file_test(personal_.c_str(), G_FILE_TEST_EXISTS)) << c.reason;
    press_continue();
    EXPECT_EQ(continued, 1);
  }
}

// The shipped script on a disk that fills up (a file-size limit that the
// script's copies run into): the half-made personal directory is removed,
// and the next start offers the installation again.
TEST_F(InstallTest, AFullDiskLeavesNoHalfInstallation) {
  install_script(read_file(kesp_test_source_dir() + "/data/user_install"), 0755);
  ASSERT_TRUE(write_file(data_ + "/kesprc_user", "# a template longer than the limit\n"));
  // An ignored signal stays ignored across exec. The script's copies therefore get a write error
  // at the limit, as on a full disk, instead of being killed by the signal.
  void (*old)(int) = signal(SIGXFSZ, SIG_IGN);  // inherited by the script
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // Four bytes is less than the template written above, so its copy must fail. The soft limit
  // alone is lowered, which lets the test raise it again. It binds this process too, so it is
  // lifted before the results are checked.
  struct rlimit limit = {4, saved.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string log = run_log();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old);
  gboolean ok = TRUE;
  installation_log_finished(&ok);
  EXPECT_FALSE(ok) << log;
  EXPECT_NE(log.find("mkdir " + personal_ + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Installation failed."), std::string::npos) << log;
  EXPECT_FALSE(g_file_test(personal_.c_str(), G_FILE_TEST_EXISTS));
  press_continue();
  // Asks as the next start would. The dialog must appear again, and the count stays at 1 because
  // the start-up waits for an answer; the ignore button then closes the dialog.
  install_verify(count_continue);
  EXPECT_NE(install_windows().dialog, nullptr);
  EXPECT_EQ(continued, 1);
  gtk_button_clicked(GTK_BUTTON(install_windows().ignore_button));
}

// The shipped script killed half-way, while it copies a file (a copy that
// marks that it has started and then waits, the mark observed by polling):
// by SIGKILL or SIGTERM it leaves no personal directory, and by SIGTERM no
// temporary one either. The next installation removes what a killed one
// left beside the personal directory and installs it whole.
TEST_F(InstallTest, AKilledInstallationLeavesNoHalfMadePersonalDirectory) {
  const std::string shipped = read_file(kesp_test_source_dir() + "/data/user_install");
  ASSERT_TRUE(write_file(data_ + "/kesprc_user", "# template\n"));
  const std::string bin = dir_.file("bin"), mark = dir_.file("mark");
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  // Takes the place of cp in the script's PATH. It creates the mark file and then becomes a long
  // sleep, which holds the script in the middle of its copy until the signal comes.
  ASSERT_TRUE(write_file(bin + "/cp", "#!/bin/sh\n: > \"$KESP_TEST_MARK\"\nexec sleep 600\n"));
  ASSERT_EQ(chmod((bin + "/cp").c_str(), 0700), 0);
  // The start of the temporary directory's name: a dot, the last part of the personal path and a
  // fixed tail. The lambda below counts the entries with that start next to the personal
  // directory.
  const std::string temporary = "." + personal_.substr(personal_.rfind('/') + 1) + ".kesp-tmp-";
  auto temporaries = [&] {
    std::vector<std::string> found;
    for (const std::string& n : dir_entries(dir_.path()))
      if (n.rfind(temporary, 0) == 0) found.push_back(n);
    return found;
  };
  // SIGKILL comes second so that what it leaves behind is still there for the installation after
  // the loop, which has to remove it.
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig);
    unlink(mark.c_str());
    const pid_t script = fork();
    if (script == 0) {
      // Puts the script in a process group of its own, so that the signal sent to -script below
      // reaches the script and its waiting copy but not the test.
      setpgid(0, 0);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
      setenv("KESP_TEST_MARK", mark.c_str(), 1);
      // With "sh -c" the first word after the text becomes $0, so "user_install" stands there and
      // the two directories arrive as $1 and $2.
      execl("/bin/sh", "sh", "-c", shipped.c_str(), "user_install", data_.c_str(), personal_.c_str(),
            (char*)nullptr);
      _exit(127);
    }
    ASSERT_GT(script, 0);
    bool marked = false;
    // Ends either when the mark appears or when the script is found to have ended; in the second
    // case marked stays false and the assertion below reports it. Once the mark is there the group
    // exists as well, because the child sets it before it runs the script.
    while (!(marked = g_file_test(mark.c_str(), G_FILE_TEST_EXISTS)) &&
           waitpid(script, nullptr, WNOHANG) == 0)
      g_usleep(1000);
    ASSERT_TRUE(marked) << "the script ended before its copy";
    ASSERT_EQ(kill(-script, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(script, &status, 0), script);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(g_file_test(personal_.c_str(), G_FILE_TEST_EXISTS));
    // A script can catch SIGTERM and clean up after itself, but nothing can catch SIGKILL, so that
    // round leaves one temporary directory.
    EXPECT_EQ(temporaries().size(), sig == SIGKILL ? 1u : 0u);
  }

  install_script(shipped, 0755);
  // Runs with the real cp, as PATH was changed in the forked children and not in this process.
  const std::string log = run_log();
  gboolean ok = FALSE;
  installation_log_finished(&ok);
  EXPECT_TRUE(ok) << log;
  EXPECT_EQ(read_file(personal_ + "/kesprc"), "# template\n");
  EXPECT_TRUE(temporaries().empty());
  press_continue();
}

TEST_F(InstallTest, IgnoreStartsWithoutInstalling) {
  install_verify(count_continue);
  ASSERT_NE(install_windows().dialog, nullptr);
  gtk_button_clicked(GTK_BUTTON(install_windows().ignore_button));
  EXPECT_EQ(install_windows().dialog, nullptr);
  EXPECT_EQ(continued, 1);
  EXPECT_FALSE(g_file_test(personal_.c_str(), G_FILE_TEST_EXISTS));
  // A plain file of that name counts as installed.
  ASSERT_TRUE(write_file(personal_, ""));
  // With something already at the path no dialog opens, and install_verify calls the callback
  // itself, which takes the count from 1 to 2.
  install_verify(count_continue);
  EXPECT_EQ(install_windows().dialog, nullptr);
  EXPECT_EQ(continued, 2);
  remove(personal_.c_str());
}

}  // namespace
