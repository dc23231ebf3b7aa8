// The information dialog with real widgets: rows in the order they were
// added, digits of scales and spin buttons, refreshing from the owner's
// values, hiding on the window manager's close, the session port.
#include <string.h>

#include <string>
#include <vector>

#include "base/kespunit.h"
#include "bench/support/gui_events.h"
#include "tests/widgets/widget_driver.h"
#include "widgets/info_dialog.h"
#include "widgets/widgets_ports.h"
#include "widgets/size_entry.h"

namespace {

using namespace widget_driver;

// Builds information dialogs on a real display and checks that their rows, values and callbacks
// follow variables owned by the test. Rows are added with a pointer to the owner's value;
// info_dialog_update() later reads through those pointers, and callbacks report changes back by
// raising counters. The lookup helpers find a row's widgets by their place in the table,
// independent of the dialog's own field list. A dialog stored in dialog_ is freed by TearDown,
// while a test that frees its own keeps it in a local variable.
class InfoDialogTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    kesp_units_reset();
  }
  void TearDown() override {
    // Freeing a dialog calls the record port, so this comes before the ports are emptied.
    // Installing an empty set then keeps one test's port functions from being called in the next
    // test.
    if (dialog_) info_dialog_free(dialog_);
    widgets_ports_install({});
    WidgetTest::TearDown();
  }
  InfoDialog* dialog_ = nullptr;
};

// Shared handler for the entry, spin button and size entry callbacks; the user data must point to
// an int that outlives the widget's signals.
void count(GtkWidget*, gpointer n) { ++*static_cast<int*>(n); }

// The widget in column 1 of row, inside its alignment if there is one.
GtkWidget* value_widget(InfoDialog* d, guint row) {
  // Matches on the attach properties because the order of a table's children need not be the order
  // of its rows. A row without a value widget gives null, which fails the caller's comparison.
  for (GtkWidget* child : children(d->info_table)) {
    guint top = 0, left = 0;
    gtk_container_child_get(GTK_CONTAINER(d->info_table), child, "top-attach", &top,
                            "left-attach", &left, nullptr);
    if (top == row && left == 1)
      return GTK_IS_ALIGNMENT(child) ? gtk_bin_get_child(GTK_BIN(child)) : child;
  }
  return nullptr;
}

// Column 0 is expected to hold a plain label. A missing row gives an empty string.
std::string title_of(InfoDialog* d, guint row) {
  for (GtkWidget* child : children(d->info_table)) {
    guint top = 0, left = 0;
    gtk_container_child_get(GTK_CONTAINER(d->info_table), child, "top-attach", &top,
                            "left-attach", &left, nullptr);
    if (top == row && left == 0) return gtk_label_get_text(GTK_LABEL(child));
  }
  return "";
}

TEST_F(InfoDialogTest, RowsRefreshAndCallbacks) {
  dialog_ = info_dialog_new("Crop Information");
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(dialog_->shell));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog_->shell)), "Crop Information");

  // These variables must outlive the dialog's use of them: the rows keep referring to them, and
  // the test changes them in place further down.
  char text[64] = "100 x 80";
  char entry_text[64] = "first";
  double angle = 12.25, zoom = 2.0;
  double origin[2] = {10, 20};
  int entry_calls = 0, spin_calls = 0, size_calls = 0;

  GtkWidget* label = info_dialog_add_label(dialog_, "Size:", text);
  GtkWidget* entry =
      info_dialog_add_entry(dialog_, "Name:", entry_text, G_CALLBACK(count), &entry_calls);
  GtkWidget* scale = info_dialog_add_scale(dialog_, "Angle:", &angle, -180, 180, 1, 15, 1, 2,
                                           nullptr, nullptr);
  GtkWidget* spin = info_dialog_add_spinbutton(dialog_, "Zoom:", &zoom, 0, 16, 1, 2, 0, 1, 3,
                                               G_CALLBACK(count), &spin_calls);
  GtkWidget* size = info_dialog_add_sizeentry(dialog_, "Origin:", origin, 2, UNIT_PIXEL, "%a",
                                              TRUE, TRUE, FALSE, KESP_SIZE_ENTRY_UPDATE_SIZE,
                                              G_CALLBACK(count), &size_calls);
  ASSERT_TRUE(label && entry && scale && spin && size);

  // Rows in the order added; the list holds them newest first.
  EXPECT_EQ(dialog_->nfields, 5);
  EXPECT_EQ(value_widget(dialog_, 0), label);
  EXPECT_EQ(value_widget(dialog_, 1), entry);
  EXPECT_EQ(value_widget(dialog_, 2), scale);
  EXPECT_EQ(value_widget(dialog_, 3), spin);
  EXPECT_EQ(value_widget(dialog_, 4), size);
  EXPECT_EQ(title_of(dialog_, 0), "Size:");
  EXPECT_EQ(title_of(dialog_, 4), "Origin:");
  std::vector<int> types;
  // Table rows count upwards in the order added while the list runs the other way, so the size
  // entry, added last, comes first here.
  for (GSList* l = dialog_->field_list; l; l = l->next)
    types.push_back(static_cast<InfoField*>(l->data)->field_type);
  EXPECT_EQ(types, (std::vector<int>{INFO_SIZEENTRY, INFO_SPINBUTTON, INFO_SCALE, INFO_ENTRY,
                                     INFO_LABEL}));
  EXPECT_EQ(gtk_table_get_col_spacing(GTK_TABLE(dialog_->info_table), 0), 6u);

  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "100 x 80");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "first");
  EXPECT_EQ(gtk_range_get_value(GTK_RANGE(scale)), 12.25);
  EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin)), 2.0);
  EXPECT_EQ(kesp_size_entry_get_refval(KESP_SIZE_ENTRY(size), 0), 10);
  EXPECT_EQ(kesp_size_entry_get_refval(KESP_SIZE_ENTRY(size), 1), 20);
  // Filling in the initial values must not look like an edit to the owner.
  EXPECT_EQ(entry_calls + spin_calls + size_calls, 0);

  info_dialog_popup(dialog_);
  settle(100);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(dialog_->shell));
  EXPECT_TRUE(screenshot("info_dialog.png"));

  // Refreshing: an unchanged label is not touched, changed values are shown.
  int label_notifies = 0;
  // Counts writes to the property, since comparing the text before and after could not reveal that
  // the same text was set again.
  g_signal_connect(label, "notify::label",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer n) { ++*static_cast<int*>(n); }),
                   &label_notifies);
  info_dialog_update(dialog_);
  EXPECT_EQ(label_notifies, 0);
  EXPECT_EQ(entry_calls, 0);
  EXPECT_EQ(spin_calls, 0);
  EXPECT_LE(size_calls, 1);

  strcpy(text, "640 x 480");
  strcpy(entry_text, "second");
  angle = -90;
  zoom = 4;
  origin[0] = 33;
  origin[1] = 44;
  size_calls = 0;
  info_dialog_update(dialog_);
  EXPECT_EQ(label_notifies, 1);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "640 x 480");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "second");
  EXPECT_EQ(gtk_range_get_value(GTK_RANGE(scale)), -90);
  EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin)), 4);
  EXPECT_EQ(kesp_size_entry_get_refval(KESP_SIZE_ENTRY(size), 0), 33);
  EXPECT_EQ(kesp_size_entry_get_refval(KESP_SIZE_ENTRY(size), 1), 44);
  // A refresh that changes a value runs the owner's callback just as an edit would, once for the
  // entry and once for the spin button. The unchanged refresh above ran neither.
  EXPECT_EQ(entry_calls, 1);
  EXPECT_EQ(spin_calls, 1);
  // At most once per refresh, and never for the first field.
  EXPECT_LE(size_calls, 1);

  // Edits reach the owner through the callbacks: type into the entry and
  // into the size entry's first field.
  window_focus(dialog_->shell, true);
  entry_calls = 0;
  gtk_widget_grab_focus(entry);
  // Taking the focus can select the entry's whole text, and typing would then replace it. Moving
  // the cursor to the end drops the selection, so "second" becomes "second!".
  gtk_editable_set_position(GTK_EDITABLE(entry), -1);
  type(entry, "!");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "second!");
  EXPECT_EQ(entry_calls, 1);

  size_calls = 0;
  KespSizeEntryField* f0 =
      static_cast<KespSizeEntryField*>(KESP_SIZE_ENTRY(size)->fields->data);
  gtk_widget_grab_focus(f0->value_spinbutton);
  // With everything selected, the typed 7 replaces the shown 33 instead of being added to it.
  gtk_editable_select_region(GTK_EDITABLE(f0->value_spinbutton), 0, -1);
  type(f0->value_spinbutton, "7");
  // A spin button takes over typed text when it is activated or loses the focus, so Enter is
  // needed before the value is read.
  key(f0->value_spinbutton, GDK_Return);
  EXPECT_EQ(kesp_size_entry_get_refval(KESP_SIZE_ENTRY(size), 0), 7);
  EXPECT_EQ(size_calls, 1);
  EXPECT_EQ(toolkit_complaints(), 0);
}

TEST_F(InfoDialogTest, ScaleAndSpinButtonDigits) {
  dialog_ = info_dialog_new("digits");
  double v = 1.0;
  struct Scale {
    int digits;
    bool draws;
    int shown;
  };
  // Six is the least number of digits a drawn value gets: 2 becomes 6, while 8 stays 8. A negative
  // count turns the drawn value off, and the -1 in the last field is then not compared.
  for (Scale c : {Scale{2, true, 6}, Scale{8, true, 8}, Scale{6, true, 6}, Scale{-1, false, -1}}) {
    GtkWidget* s = info_dialog_add_scale(dialog_, "s", &v, 0, 10, 1, 1, 0, c.digits, nullptr,
                                         nullptr);
    EXPECT_EQ(bool(gtk_scale_get_draw_value(GTK_SCALE(s))), c.draws) << c.digits;
    if (c.draws) {
      EXPECT_EQ(gtk_scale_get_digits(GTK_SCALE(s)), c.shown) << c.digits;
    }
  }
  struct Spin {
    int digits, shown;
  };
  // Spin buttons clamp to 0..6 instead: 9 becomes 6, -3 becomes 0 and 4 is kept.
  for (Spin c : {Spin{9, 6}, Spin{-3, 0}, Spin{4, 4}}) {
    GtkWidget* s = info_dialog_add_spinbutton(dialog_, "n", &v, 0, 10, 1, 1, 0, 1, c.digits,
                                              nullptr, nullptr);
    EXPECT_EQ(int(gtk_spin_button_get_digits(GTK_SPIN_BUTTON(s))), c.shown) << c.digits;
    EXPECT_TRUE(gtk_spin_button_get_numeric(GTK_SPIN_BUTTON(s)));
  }
  // Without a value pointer: 0, and never refreshed.
  GtkWidget* s = info_dialog_add_spinbutton(dialog_, "none", nullptr, -5, 5, 1, 1, 0, 1, 0,
                                            nullptr, nullptr);
  // The start value is 0, not the lower limit of -5.
  EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(s)), 0);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), 3);
  info_dialog_update(dialog_);
  EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(s)), 3);
  // The initial value is the double in single precision.
  double third = 1.0 / 3;
  GtkWidget* t = info_dialog_add_spinbutton(dialog_, "third", &third, 0, 1, 0.1, 0.1, 0, 1, 6,
                                            nullptr, nullptr);
  // 1/3 passes through a float and comes back as about 0.33333334, so comparing with the double
  // itself would fail.
  EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(t)), double(float(third)));
}

TEST_F(InfoDialogTest, TheWindowManagersCloseHidesAndPopupShowsAgain) {
  dialog_ = info_dialog_new("close me");
  char text[] = "kept";
  GtkWidget* label = info_dialog_add_label(dialog_, "Row:", text);
  info_dialog_popup(dialog_);
  settle(80);
  GtkWidget* shell = dialog_->shell;
  // The event needs the shell's GdkWindow, which exists once the dialog has been shown. GTK
  // destroys a window whose delete event goes unhandled, so the unchanged, hidden shell shows that
  // the dialog handles it.
  gui_events::deliver(gui_events::delete_event(shell->window));
  pump();
  EXPECT_EQ(dialog_->shell, shell) << "not destroyed";
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(shell));
  info_dialog_popup(dialog_);
  settle(50);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(shell));
  EXPECT_TRUE(GTK_WIDGET_MAPPED(label));
  info_dialog_popdown(dialog_);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(shell));
  // Both calls accept null quietly; the complaint count below covers them too.
  info_dialog_popup(nullptr);
  info_dialog_popdown(nullptr);
  EXPECT_EQ(toolkit_complaints(), 0);
}

// The shell's geometry functions as the port sees them.
std::vector<std::string> geometry_calls;
// Writes to a file-level list so that the port lambdas need no captures.
void restore(GtkWidget* window) {
  geometry_calls.push_back(std::string("restore ") + gtk_window_get_title(GTK_WINDOW(window)));
}
void record(GtkWidget* window) {
  geometry_calls.push_back(std::string("record ") + gtk_window_get_title(GTK_WINDOW(window)));
}

TEST_F(InfoDialogTest, TheSessionPortPlacesAndRecordsTheWindow) {
  InfoDialog* plain = info_dialog_new("plain");
  info_dialog_free(plain);  // nothing installed: nothing called

  geometry_calls.clear();
  // Starts from the installed set and replaces only the two geometry functions, leaving the other
  // ports as they were.
  WidgetsPorts ports = widgets_ports();
  ports.places.restore = [](GtkWidget* window, WindowPlace place) {
    if (place == WINDOW_PLACE_INFO_DIALOG) restore(window);
  };
  ports.places.record = [](GtkWidget* window, WindowPlace place, int, int) {
    if (place == WINDOW_PLACE_INFO_DIALOG) record(window);
  };
  widgets_ports_install(ports);
  InfoDialog* d = info_dialog_new("placed");
  info_dialog_free(d);
  // The titles also fix the timing: restore runs once the title is set, and record while the shell
  // still exists.
  EXPECT_EQ(geometry_calls, (std::vector<std::string>{"restore placed", "record placed"}));
}

TEST_F(InfoDialogTest, FailedChecksNameTheModule) {
  double v = 0;
  char text[] = "x";
  info_dialog_add_label(nullptr, "t", text);
  info_dialog_add_spinbutton(nullptr, "t", &v, 0, 1, 1, 1, 0, 1, 0, nullptr, nullptr);
  info_dialog_free(nullptr);
  const auto texts = log_.texts(G_LOG_LEVEL_CRITICAL);
  // Stops the test here on a wrong count, as the checks below index into the list.
  ASSERT_EQ(texts.size(), 3u);
  // Compares only the start and the end of the message, so the line number between them may change
  // freely.
  EXPECT_EQ(texts[0].rfind("file info_dialog: line ", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("(info_dialog_add_label): assertion `idialog != NULL' failed."),
            std::string::npos)
      << texts[0];
  EXPECT_NE(texts[2].find("(info_dialog_free)"), std::string::npos);

  // An unknown field type is skipped with a warning.
  dialog_ = info_dialog_new("unknown");
  info_dialog_add_label(dialog_, "t", text);
  // The new dialog has a single row, so the list's head is that label's field. The value 9 matches
  // no known type, and the update must warn and carry on.
  static_cast<InfoField*>(dialog_->field_list->data)->field_type = 9;
  info_dialog_update(dialog_);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "Unknown info_dialog field type."));
}

}  // namespace
