// The gradient editor's window and list operations, and the gradient
// selection dialogs and popups, with real widgets on the test X server and
// real gradient files in a private directory. Buttons are clicked with
// synthesized events; the name queries (the shell's) are answered by a
// stand-in port that records what they were asked.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/settings.h"
#include "pdb/procedural_db.h"
#include "resources/gradient_editor.h"
#include "resources/gradient_select.h"
#include "resources/gradients.h"
#include "widgets/widgets_ports.h"
#include "tests/support/unprivileged.h"
#include "tests/support/widget_tree.h"
#include "tests/widgets/widget_driver.h"

namespace {

using namespace widget_driver;
using widget_tree::all_widgets;
using widget_tree::label_of;

// One call of the popup's callback. The arguments are copied, so they can be checked after the
// call has returned. length counts doubles, four to a sample, so 2 samples give 8.
struct Report {
  std::string name;
  int length;
  std::vector<double> samples;
  int closing;
};
// Global because the marshaller is a plain function that gets nothing but its arguments; SetUp()
// clears these for each test.
std::vector<Report> reports;
bool fail_callback = false;
// When set, the callback asks this popup to send while the first send is still running.
GradientSelect* reenter = nullptr;

// Declared ahead because the record below needs the marshaller, and the marshaller needs the
// record to build its return values.
Argument* callback_marshal(Argument* args);
ProcedureArgDef callback_args[] = {{PDB_STRING, "name", ""},
                                   {PDB_INT32, "length", ""},
                                   {PDB_FLOATARRAY, "samples", ""},
                                   {PDB_INT32, "closing", ""}};
ProcedureRecord callback_proc = {"test_gradient_callback", "", "", "", "", "", INTERNAL,
                                 4, callback_args, 0, nullptr, {callback_marshal}};
Argument* callback_marshal(Argument* a) {
  Report r{static_cast<const char*>(a[0].value.pdb_pointer), a[1].value.pdb_int, {},
           a[3].value.pdb_int};
  const auto* d = static_cast<const double*>(a[2].value.pdb_pointer);
  // Copies length doubles out of the argument, which belongs to the caller.
  r.samples.assign(d, d + r.length);
  // Recorded before the nested send and before the result is chosen, so a failing call is counted
  // as well, and a nested one that got through would show up as an additional report.
  reports.push_back(r);
  if (reenter) gradient_select_run_callback(reenter, FALSE);
  return procedural_db_return_args(&callback_proc, !fail_callback);
}

// The name queries asked of the shell; answered by the test.
struct Query {
  std::string title, initial;
  // Called with the box, data and the text as the third argument. The tests hand over a g_strdup()
  // copy and do not free it afterwards.
  void (*callback)(GtkWidget*, gpointer, gpointer);
  gpointer data;
  GtkWidget* box;
};
std::vector<Query> queries;

// Two segments: red to green over [0, 0.5], green to transparent blue.
const char* kTwoSegments =
    "KESP Gradient\n2\n"
    "0.000000 0.250000 0.500000 1.000000 0.000000 0.000000 1.000000 0.000000 1.000000 0.000000 "
    "1.000000 0 0\n"
    "0.500000 0.750000 1.000000 0.000000 1.000000 0.000000 1.000000 0.000000 0.000000 1.000000 "
    "0.000000 0 0\n";
// The colours are written in short form, unlike the six decimals a save produces. A file that
// still equals this text has therefore not been written again.
const char* kDefault =
    "KESP Gradient\n1\n0.000000 0.500000 1.000000 0 0 0 1 1 1 1 1 0 0\n";

class GradientSelectTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    WidgetsPorts ports = {};
    ports.query.name_box = [](const char* title, const char* message, const char* name,
                              QueryFunc callback, gpointer data) {
      (void)message;
      // A window never shown stands for the box; answering destroys it.
      GtkWidget* box = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      // A null name is stored as an empty string, since std::string cannot be built from a null
      // pointer.
      queries.push_back({title, name ? name : "", callback, data, box});
      return box;
    };
    widgets_ports_install(ports);
    // These globals outlive a test, so whatever an earlier one left in them has to go.
    reports.clear();
    queries.clear();
    fail_callback = false;
    reenter = nullptr;
    procedural_db_init();
    // Registered before any popup exists, because gradient_select_dialogs_check() closes a popup
    // whose callback procedure is not known.
    procedural_db_register(&callback_proc);
    grads_ = dir_.file("gradients");
    mkdir(grads_.c_str(), 0755);
  }
  void TearDown() override {
    // With the procedure gone, the check on the next line closes the popups still open without
    // sending anything. The other order would leave them open.
    procedural_db_unregister("test_gradient_callback");
    gradient_select_dialogs_check();
    // The main dialog is not among the popups, so the check does not reach it; closing hides it.
    if (gradient_select_dialog) gradient_select_close_callback(nullptr, gradient_select_dialog);
    if (gradient_editor) gtk_widget_hide(gradient_editor->window);
    settle(20);
    reload({});  // the list of a later test must not hold this one's files
    gradients_free();
    // The path was allocated with g_strdup(). It is set to null so that neither a later reload()
    // nor a test frees it twice.
    g_free(gradient_path);
    gradient_path = nullptr;
    widgets_ports_install({});
    WidgetTest::TearDown();
  }

  // Writes the named gradient files, reads them as the program does at
  // start-up and makes every open list show them.
  void reload(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, text] : files) ASSERT_TRUE(write_file(grads_ + "/" + name, text));
    if (gradient_editor) {
      // The editor's own pointer into the list has to be dropped too, or it would point to a freed
      // gradient.
      gradient_editor->list_gradient = nullptr;
      gtk_clist_clear(GTK_CLIST(gradient_editor->list));
    }
    gradient_select_clear_all();
    gradients_free();
    g_free(gradient_path);
    gradient_path = g_strdup(grads_.c_str());
    gradients_init(FALSE);
    if (gradient_editor) ed_fill_gradient_list(gradient_editor->gc, gradient_editor->list, nullptr);
    gradient_select_refill_all();
    // Filling the popups again may have made them send; the tests count from zero after a reload.
    reports.clear();
  }

  // The editor is put at the left and popup() puts its window at x 660, so that they stand side by
  // side and a synthesized click meets the window it is meant for.
  GradientEditor* open_editor() {
    gradient_editor_create(TRUE);
    gtk_window_move(GTK_WINDOW(gradient_editor->window), 20, 20);
    settle(80);
    return gradient_editor;
  }

  // Searches the whole widget tree for a button by its visible text. When there is none, it
  // records a failure and returns null.
  static GtkWidget* button_in(GtkWidget* window, const std::string& label) {
    for (GtkWidget* w : all_widgets(window))
      if (GTK_IS_BUTTON(w) && label_of(w) == label) return w;
    ADD_FAILURE() << "no button " << label;
    return nullptr;
  }
  void press(const std::string& label) {
    click(button_in(gradient_editor->window, label));
    settle(20);
  }
  // Answers the last name query with text.
  void answer(const std::string& text) {
    ASSERT_FALSE(queries.empty());
    Query q = queries.back();
    queries.pop_back();
    q.callback(nullptr, q.data, g_strdup(text.c_str()));
    gtk_widget_destroy(q.box);
    settle(20);
  }

  // The window manager's close.
  static void wm_close(GtkWidget* window) {
    GdkEvent* e = gdk_event_new(GDK_DELETE);
    // gdk_event_free() drops a reference to the event's window, so the event needs one of its own.
    e->any.window = GDK_WINDOW(g_object_ref(window->window));
    e->any.send_event = TRUE;
    gtk_main_do_event(e);
    gdk_event_free(e);
    settle(20);
  }

  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (GSList* l = gradients_list; l; l = l->next)
      out.push_back(static_cast<Gradient*>(l->data)->name);
    return out;
  }
  static std::vector<std::string> list_names(GtkWidget* clist) {
    std::vector<std::string> out;
    for (int row = 0; row < GTK_CLIST(clist)->rows; row++) {
      char* text = nullptr;
      // Column 1 holds the name. The text belongs to the list and is therefore copied.
      gtk_clist_get_text(GTK_CLIST(clist), row, 1, &text);
      out.push_back(text ? text : "");
    }
    return out;
  }
  // The list keeps the row numbers themselves in its data pointers. Returns -1 when no row is
  // selected.
  static int selected_row(GtkWidget* clist) {
    GList* sel = GTK_CLIST(clist)->selection;
    return sel ? GPOINTER_TO_INT(sel->data) : -1;
  }
  // Looks the gradient up by name each time, since a reload or refresh may have replaced the
  // objects; null when the name is not in the list.
  static Gradient* find(const std::string& name) {
    for (GSList* l = gradients_list; l; l = l->next)
      if (name == static_cast<Gradient*>(l->data)->name) return static_cast<Gradient*>(l->data);
    return nullptr;
  }
  bool exists(const std::string& name) const {
    return g_file_test((grads_ + "/" + name).c_str(), G_FILE_TEST_EXISTS);
  }

  GradientSelect* popup(const char* initial, int sample_size) {
    GradientSelect* gsp = gradient_select_new("Plug-in gradient", initial);
    // The callback is set after the dialog has been built, so what happens during the build cannot
    // reach it. The string is a g_strdup() copy for the popup to keep.
    gsp->callback_name = g_strdup("test_gradient_callback");
    gsp->sample_size = sample_size;
    // Puts the popup among the active ones, which is where the check, the refills and the sends
    // after an edit look for it.
    gradient_select_active_dialogs = g_slist_prepend(gradient_select_active_dialogs, gsp);
    gtk_window_move(GTK_WINDOW(gsp->shell), 660, 20);
    settle(40);
    return gsp;
  }
  static void select_row(GradientSelect* gsp, int row) {
    // Selects as the user would, through the list's own signal; column -1 means no particular
    // cell.
    gtk_clist_select_row(GTK_CLIST(gsp->clist), row, -1);
    settle(10);
  }

  std::string grads_;
};

// ---- popups ----

TEST_F(GradientSelectTest, PopupSendsSampledCopiesAndClosingSend) {
  reload({{"Default", kDefault}, {"Two", kTwoSegments}});
  struct Case {
    // Each sample is four doubles, red, green, blue and opacity, so the expected length is 4 *
    // sample_size: 1 gives 4 and 40 gives 160.
    int sample_size;
    int length;
  } cases[] = {{1, 4}, {2, 8}, {40, 160}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample_size);
    reports.clear();
    GradientSelect* gsp = popup("Default", c.sample_size);
    EXPECT_EQ(gsp->grad, find("Default"));
    EXPECT_TRUE(reports.empty()) << "building a popup sends nothing";
    select_row(gsp, 1);  // "Two"
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].name, "Two");
    EXPECT_EQ(reports[0].length, c.length);
    EXPECT_EQ(reports[0].closing, 0);
    // The first sample at 0.0 is opaque red; the last (when there are two
    // or more) at 1.0 exactly the transparent blue.
    const auto& s = reports[0].samples;
    EXPECT_DOUBLE_EQ(s[0], 1.0);
    EXPECT_DOUBLE_EQ(s[3], 1.0);
    if (c.sample_size > 1) {
      // The last sample starts four doubles before the end. With one sample that would be the
      // first again, which lies at 0.0, hence the condition.
      const double* last = &s[size_t(c.length) - 4];
      EXPECT_DOUBLE_EQ(last[2], 1.0);
      EXPECT_DOUBLE_EQ(last[3], 0.0);
    }
    // The sampling borrows current_gradient and gives it back.
    EXPECT_EQ(current_gradient, find("Default"));
    if (c.sample_size == 40) {
      EXPECT_TRUE(screenshot("gradient_popup.png"));
    }
    // Closing sends the choice once more with closing set to 1, and then takes the popup off the
    // list and destroys its window.
    click(button_in(gsp->shell, "Close"));
    settle(20);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].closing, 1);
    EXPECT_EQ(reports[1].name, "Two");
    EXPECT_EQ(gradient_select_active_dialogs, nullptr);
    EXPECT_EQ(widget_tree::window_of_class("gradselection"), nullptr);
  }
}

TEST_F(GradientSelectTest, InitialNameUnknownTakesCurrentAndVanishedCallbackClosesSilently) {
  reload({{"Default", kDefault}, {"Two", kTwoSegments}});
  GradientSelect* gsp = popup("No such gradient", 10);
  EXPECT_EQ(gsp->grad, current_gradient);
  // Stands for a plug-in that has ended without closing its popup: nobody is left to call, so the
  // popup has to go without a send and without a message.
  procedural_db_unregister("test_gradient_callback");
  log_.clear();
  gradient_select_dialogs_check();
  settle(10);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(gradient_select_active_dialogs, nullptr);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
  // TearDown() unregisters the procedure by name, so it has to be there again.
  procedural_db_register(&callback_proc);
}

TEST_F(GradientSelectTest, NoSendInsideARunningOneAndFailuresAreLogged) {
  reload({{"Default", kDefault}, {"Two", kTwoSegments}});
  GradientSelect* a = popup("Default", 2);
  GradientSelect* b = popup("Default", 2);
  reenter = b;  // the callback makes the other popup send
  // The send of a calls the marshaller, which asks b to send. That nested request has to be
  // dropped, so there is one report and not two.
  select_row(a, 1);
  EXPECT_EQ(reports.size(), 1u);
  reenter = nullptr;
  fail_callback = true;
  log_.clear();
  // The marshaller records the call and then returns failure, which gives the second report and
  // the logged message.
  select_row(b, 1);
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "failed to run gradient callback function"));
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(b->shell)) << "the popup stays open";
}

TEST_F(GradientSelectTest, EditsSendOncePerPopupInAnIdleHandler) {
  reload({{"Default", kDefault}, {"Two", kTwoSegments}});
  GradientEditor* ed = open_editor();
  gradients_set_active_by_name("Two");
  settle(20);
  GradientSelect* a = popup("Two", 3);
  GradientSelect* b = popup("Two", 3);
  // Shows another gradient than the one edited, so it must not send; two reports are expected from
  // three popups.
  GradientSelect* other = popup("Default", 3);
  reports.clear();
  // Three edits before the main loop runs: one send per popup showing it.
  for (int i = 0; i < 3; i++) {
    current_gradient->segments->r0 = 0.1 * i;
    current_gradient->dirty = TRUE;
    // Only notes that a send is due. The handler runs when the main loop is idle and samples the
    // gradient then, so the values of the last edit, 0.1 * 2, are the ones sent.
    ed_refresh(ed, REDRAW_PREVIEW);
  }
  EXPECT_TRUE(reports.empty()) << "sent later, from the idle handler";
  settle(30);
  ASSERT_EQ(reports.size(), 2u);
  for (const Report& r : reports) {
    EXPECT_EQ(r.name, "Two");
    EXPECT_NEAR(r.samples[0], 0.2, 1e-12) << "the latest state";
  }
  // A popup closed with a send still waiting sends only its closing send.
  reports.clear();
  ed_refresh(ed, REDRAW_PREVIEW);
  // The closing send goes out at once and cancels the one waiting for a; b's comes later from the
  // idle handler, which fixes the order of the two reports.
  gradient_select_close_callback(nullptr, a);
  settle(30);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].closing, 1);
  EXPECT_EQ(reports[1].closing, 0);  // b's
  (void)b;
  (void)other;
}

TEST_F(GradientSelectTest, MainDialogMakesItsChoiceCurrentAndOnlyHides) {
  reload({{"Default", kDefault}, {"Two", kTwoSegments}});
  gradient_dialog_create();
  settle(60);
  GradientSelect* main_dialog = gradient_select_dialog;
  ASSERT_TRUE(main_dialog);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(main_dialog->shell)), "Gradients");
  EXPECT_EQ(list_names(main_dialog->clist), (std::vector<std::string>{"Default", "Two"}));
  EXPECT_TRUE(screenshot("gradient_select_main.png"));
  // Unlike a popup, which leaves current_gradient as it was, the main dialog makes the chosen row
  // the current gradient.
  select_row(main_dialog, 1);
  EXPECT_EQ(current_gradient, find("Two"));
  // The editor, built hidden for the rows, follows.
  ASSERT_TRUE(gradient_editor);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(gradient_editor->window));
  EXPECT_EQ(selected_row(gradient_editor->list), 1);
  click(button_in(main_dialog->shell, "Close"));
  settle(20);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(main_dialog->shell));
  // Closing has only hidden the dialog, so creating it again has to show the same object and not
  // build a second one.
  gradient_dialog_create();
  settle(20);
  EXPECT_EQ(gradient_select_dialog, main_dialog);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(main_dialog->shell));
  // Edit shows the editor with the dialog's gradient current.
  click(button_in(main_dialog->shell, "Edit"));
  settle(40);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(gradient_editor->window));
  EXPECT_EQ(current_gradient, find("Two"));
}

// ---- the editor's list operations ----

TEST_F(GradientSelectTest, NewAndCopyMakeUniqueNamesSavedAsSeparateFiles) {
  reload({{"Default", kDefault}});
  GradientEditor* ed = open_editor();
  GradientSelect* p = popup("Default", 2);
  EXPECT_TRUE(screenshot("gradient_editor.png"));
  press("New gradient");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].title, "New gradient");
  EXPECT_EQ(queries[0].initial, "untitled");
  answer("untitled");
  press("New gradient");
  // The name is already taken by the first new gradient, so a number is added.
  answer("untitled");
  // The popups chose each new gradient as it was inserted.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().name, "untitled#2");
  gradients_set_active_by_name("Default");
  press("Copy gradient");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].initial, "Default copy");
  answer("Default copy");
  // The copy has become the current gradient, so the original has to be chosen again; otherwise
  // this would copy the copy and offer another name.
  gradients_set_active_by_name("Default");
  press("Copy gradient");
  answer("Default copy");
  // New and copied gradients are inserted by name, not appended, and the editor's and the popup's
  // lists must agree with gradients_list row by row.
  const std::vector<std::string> expected = {"Default", "Default copy", "Default copy#2",
                                             "untitled", "untitled#2"};
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(list_names(ed->list), expected);
  EXPECT_EQ(list_names(p->clist), expected);
  EXPECT_STREQ(current_gradient->name, "Default copy#2");
  EXPECT_TRUE(current_gradient->dirty);
  EXPECT_FALSE(exists("untitled")) << "written only at the next save";

  // A copy has the copied segments, not the default ones.
  Gradient* copy = find("Default copy");
  ASSERT_TRUE(copy && copy->segments);
  EXPECT_EQ(copy->segments->next, nullptr);

  press("Save Gradients");
  for (const std::string& n : expected) EXPECT_TRUE(exists(n)) << n;
  // Writes no file; it drops the list and reads back what the save has just put into the
  // directory.
  reload({});
  EXPECT_EQ(names(), expected) << "four new files read back";
}

TEST_F(GradientSelectTest, RenameWritesTheNewFileBeforeDeletingTheOld) {
  reload({{"a", kDefault}, {"b", kTwoSegments}, {"c", kDefault}});
  GradientEditor* ed = open_editor();
  GradientSelect* p = popup("b", 2);
  gradients_set_active_by_name("b");
  press("Rename Gradient");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].title, "Rename gradient");
  EXPECT_EQ(queries[0].initial, "b") << "the user's name, as it is";
  answer("z");
  // The gradient is renamed where it stands: z stays between a and c instead of being sorted to
  // the end.
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "z", "c"})) << "keeps its place";
  EXPECT_EQ(list_names(ed->list), names());
  EXPECT_EQ(list_names(p->clist), names());
  EXPECT_FALSE(exists("b"));
  ASSERT_TRUE(exists("z"));
  // The new file has the very bytes of the old one, which works because kTwoSegments is spelled
  // with the six decimals that a save writes.
  EXPECT_EQ(read_file(grads_ + "/z"), kTwoSegments);

  // Onto a name in use: made unique, the other file untouched.
  press("Rename Gradient");
  answer("a");
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "a#2", "c"}));
  // A rewritten file would have six decimals throughout, so the short form shows that a was not
  // touched.
  EXPECT_EQ(read_file(grads_ + "/a"), kDefault);
  EXPECT_TRUE(exists("a#2"));
  EXPECT_FALSE(exists("z"));

  // A query that hands over no text changes nothing.
  log_.clear();
  press("Rename Gradient");
  // Done by hand because answer() always passes a text.
  queries.back().callback(nullptr, queries.back().data, nullptr);
  gtk_widget_destroy(queries.back().box);
  queries.pop_back();
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "oops, received NULL in call_data"));
  EXPECT_STREQ(current_gradient->name, "a#2");

  // A name that cannot be a file name is refused.
  log_.clear();
  press("Rename Gradient");
  // The name also becomes the file name, and this one would lead out of the gradient directory.
  answer("../escape");
  EXPECT_STREQ(current_gradient->name, "a#2");
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "can not be the name of a gradient"));

  // The rename of a gradient deleted while its query was open changes nothing.
  press("Rename Gradient");
  // Takes the query over without answering it, so that it stays open while its gradient is
  // deleted.
  Query pending = queries.back();
  queries.pop_back();
  press("Delete gradient");
  click(button_in(ed->delete_dialog, "Delete"));
  settle(20);
  log_.clear();
  // The gradient the query was opened for is no longer in the list. The callback has to find that
  // out, report it and leave a and c as they are.
  pending.callback(nullptr, pending.data, g_strdup("late"));
  gtk_widget_destroy(pending.box);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "can't find gradient to rename"));
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "c"}));
}

TEST_F(GradientSelectTest, FailedRenameWriteKeepsTheOldFileAndName) {
  reload({{"b", kTwoSegments}});
  open_editor();
  // The first directory cannot be created in: the new file cannot be written.
  g_free(gradient_path);
  // The new file goes to the first directory of the path, which does not exist. The old file in
  // the second one must then be kept, since it is the only copy on disk.
  gradient_path = g_strdup((dir_.file("missing") + ";" + grads_).c_str());
  press("Rename Gradient");
  log_.clear();
  answer("z");
  EXPECT_STREQ(current_gradient->name, "b");
  EXPECT_EQ(read_file(grads_ + "/b"), kTwoSegments);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "keeps its name"));
}

TEST_F(GradientSelectTest, RefreshKeepsUnsavedGradientsAndSendsTheCurrentOne) {
  reload({{"Default", kDefault}, {"Two", kTwoSegments}});
  GradientEditor* ed = open_editor();
  GradientSelect* p = popup("Two", 2);
  // Without a "gradient-path" a new gradient has no file to go to.
  g_free(gradient_path);
  gradient_path = nullptr;
  press("New gradient");
  answer("fresh");
  ASSERT_STREQ(current_gradient->name, "fresh");
  // With no directory to write to, the gradient exists in memory only, so a refresh that just read
  // the files again would lose it.
  EXPECT_EQ(current_gradient->filename, nullptr);
  reports.clear();
  log_.clear();
  press("Refresh gradients");
  EXPECT_TRUE(find("fresh")) << "an unsaved gradient survives the refresh";
  EXPECT_TRUE(find("fresh")->dirty);
  // Compared with names() and not with fixed names: what matters is that both lists follow the
  // refreshed one, whatever it holds.
  EXPECT_EQ(list_names(ed->list), names());
  EXPECT_EQ(list_names(p->clist), names());
  // Every popup takes the current gradient and sends it.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].name, std::string(current_gradient->name));
  EXPECT_EQ(p->grad, current_gradient);
}

TEST_F(GradientSelectTest, DeleteAsksAndActsOnlyOnItsGradient) {
  reload({{"a", kDefault}, {"b", kTwoSegments}, {"c", kDefault}});
  GradientEditor* ed = open_editor();
  GradientSelect* p = popup("b", 2);
  gradients_set_active_by_name("b");
  press("Delete gradient");
  ASSERT_TRUE(ed->delete_dialog);
  // The editor does not react while the question is open, so its list cannot be changed behind the
  // dialog by a click.
  EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(ed->window));
  settle(40);
  EXPECT_TRUE(screenshot("gradient_delete.png"));
  std::vector<std::string> lines;
  for (GtkWidget* w : all_widgets(ed->delete_dialog))
    if (GTK_IS_LABEL(w)) lines.push_back(label_of(w));
  // The name stands in a label of its own, in quotes, so the labels are collected and searched for
  // that line.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\"b\" from the list and from disk?"),
            lines.end());

  // Cancel: nothing changes.
  click(button_in(ed->delete_dialog, "Cancel"));
  settle(20);
  EXPECT_EQ(ed->delete_dialog, nullptr);
  EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(ed->window));
  EXPECT_EQ(names().size(), 3u);

  // So does the window manager's close.
  press("Delete gradient");
  ASSERT_TRUE(ed->delete_dialog);
  wm_close(ed->delete_dialog);
  EXPECT_EQ(ed->delete_dialog, nullptr);
  EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(ed->window));
  EXPECT_EQ(names().size(), 3u);

  // Another gradient made current while the question is open cancels it.
  press("Delete gradient");
  ASSERT_TRUE(ed->delete_dialog);
  // The question was about b. Leaving it open would let a click on Delete act while another
  // gradient is current, so the change closes it and gives the editor back.
  gradients_set_active_by_name("c");
  settle(20);
  EXPECT_EQ(ed->delete_dialog, nullptr);
  EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(ed->window));
  EXPECT_EQ(names().size(), 3u);
  EXPECT_TRUE(exists("b"));

  // Delete: the file goes, the one that followed becomes current, and the
  // popup that showed it takes the current gradient.
  gradients_set_active_by_name("b");
  press("Delete gradient");
  reports.clear();
  click(button_in(ed->delete_dialog, "Delete"));
  settle(20);
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(exists("b"));
  EXPECT_STREQ(current_gradient->name, "c");
  EXPECT_EQ(list_names(ed->list), names());
  EXPECT_EQ(list_names(p->clist), names());
  EXPECT_EQ(p->grad, current_gradient);
  reports.clear();
  // The closing send reads the popup's gradient. That it says c shows that the popup no longer
  // refers to the deleted b.
  gradient_select_close_callback(nullptr, p);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].name, "c");

  // The last row: the one before it becomes current.
  press("Delete gradient");
  // c is now the last row and has no follower, so the choice falls back to a.
  click(button_in(ed->delete_dialog, "Delete"));
  settle(20);
  EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
  EXPECT_STREQ(current_gradient->name, "a");
  // One gradient left: no question at all.
  press("Delete gradient");
  EXPECT_EQ(ed->delete_dialog, nullptr);
  EXPECT_EQ(num_gradients, 1);
}

// ---- the POV-Ray export ----

const char* kDefaultPov =
    "/* color_map file created by the KESP */\n"
    "/* https://kesp.example.org/          */\n"
    "color_map {\n"
    "\t[0.000000 color rgbt <0.000000, 0.000000, 0.000000, 0.000000>]\n"
    "\t[0.500000 color rgbt <0.500000, 0.500000, 0.500000, 0.000000>]\n"
    "\t[1.000000 color rgbt <1.000000, 1.000000, 1.000000, 0.000000>]\n"
    "} /* color_map */\n";

TEST_F(GradientSelectTest, PovExportOfTheDefaultGradient) {
  reload({{"Default", kDefault}});
  GradientEditor* ed = open_editor();
  const std::string out = dir_.file("default.pov");
  press("Save as POV-Ray");
  ASSERT_TRUE(ed->pov_dialog);
  EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(ed->window));
  gtk_file_selection_set_filename(GTK_FILE_SELECTION(ed->pov_dialog), out.c_str());
  // The file dialog's OK button is clicked through its own field rather than looked up by label.
  click(GTK_FILE_SELECTION(ed->pov_dialog)->ok_button);
  settle(20);
  EXPECT_EQ(ed->pov_dialog, nullptr);
  EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(ed->window));
  // The one segment gives three entries: its start, its midpoint with the grey 0.5, and its end.
  // The fourth number of rgbt is transparency, the reverse of opacity, so an opaque colour has 0
  // there.
  EXPECT_EQ(read_file(out), kDefaultPov);
  // Closed by the window manager: nothing written, the editor usable.
  press("Save as POV-Ray");
  ASSERT_TRUE(ed->pov_dialog);
  wm_close(ed->pov_dialog);
  EXPECT_EQ(ed->pov_dialog, nullptr);
  EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(ed->window));
  // Both header lines are 40 characters long, so their closing marks stand below each other.
  for (const char* line : {"/* color_map file created by the KESP */",
                           "/* https://kesp.example.org/          */"})
    EXPECT_EQ(strlen(line), 40u);
}

TEST_F(GradientSelectTest, FailedPovWriteIsReportedAndLeavesNoTruncatedFile) {
  reload({{"Default", kDefault}});
  // A directory the writer may not create in, holding an older export.
  const std::string locked = dir_.file("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  ASSERT_TRUE(write_file(locked + "/old.pov", "older export\n"));
  // The directory can be read but no file can be created in it, which makes the export fail while
  // the older file is there to be damaged.
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  Gradient* grad = current_gradient;
  // Permissions do not bind root, so the write runs in a process without privileges. A failed
  // expectation there would not reach this test, so the result comes back as the exit status: 0
  // when the write failed.
  const int status = kesp_run_unprivileged([&] {
    return ed_save_pov(grad, (locked + "/old.pov").c_str()) ? 1 : 0;
  });
  // Put back before the assertions, which may leave the test, so that the directory can be cleaned
  // up in any case.
  chmod(locked.c_str(), 0755);
  // The exit status means something only if the process ended by itself; one killed by a signal
  // must not pass for a refused write.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must fail";
  EXPECT_EQ(read_file(locked + "/old.pov"), "older export\n");
  // A directory that is not there: the message, and no file.
  log_.clear();
  const std::string missing = dir_.file("missing/out.pov");
  EXPECT_FALSE(ed_save_pov(grad, missing.c_str()));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "could not open"));
  EXPECT_FALSE(g_file_test(missing.c_str(), G_FILE_TEST_EXISTS));
}

// ---- list pixmaps ----

TEST_F(GradientSelectTest, ListPixmapOfATransparentGradientShowsTheChecks) {
  // This gradient is not put into gradients_list, so the test has to free it itself at the end.
  Gradient* grad = grad_create_default_gradient();
  grad->segments->a0 = grad->segments->a1 = 0.0;
  std::vector<guchar> rgb(48 * 16 * 3);
  Gradient* before = current_gradient;
  // Renders 48 by 16 pixels of three bytes each. Rendering must leave current_gradient as it found
  // it.
  ed_render_gradient_rgb(grad, rgb.data(), 48, 16, 0.0, 1.0);
  EXPECT_EQ(current_gradient, before);
  // The thirds are cut to whole bytes, which gives the same shades as the preview rows, 85 and
  // 170.
  const guchar dark = guchar(255.0 * (1.0 / 3.0)), light = guchar(255.0 * (2.0 / 3.0));
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 48; x++) {
      // The checks are 4 pixels wide and high: (4, 0) gives 1 + 0, odd and light, while (4, 4)
      // gives 1 + 1, even and dark. At opacity 0 nothing of the gradient's own colour may show.
      const bool odd = ((x / 4) + (y / 4)) & 1;
      ASSERT_EQ(rgb[size_t(y * 48 + x) * 3], odd ? light : dark) << x << "," << y;
    }
  grad_free_gradient(grad);
}

}  // namespace
