// The unit menu with real widgets: its entries and positions, user units,
// the "More..." dialog, choices made by keys and clicks, and the label
// format.
#include <string>
#include <vector>

#include "base/kespunit.h"
#include "bench/support/gui_events.h"
#include "tests/widgets/widget_driver.h"
#include "widgets/unit_menu.h"

namespace {

using namespace widget_driver;

// The key under which a menu entry carries its unit number. It has to be the same string the
// widget uses, or the lookups below would find nothing.
const char* const kDataKey = "kesp_unit_menu";

// Keeps the window of the current menu and a count of unit_changed emissions over the whole test.
// The unit table is shared by the process, so it is reset on both sides of each test, and the
// first user unit then always gets the same number.
class UnitMenuTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    kesp_units_reset();
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    kesp_units_reset();
    WidgetTest::TearDown();
  }

  // Takes a newly made menu, puts it into a window and starts counting. A test that shows several
  // menus destroys the old window first, as window_ remembers one.
  KespUnitMenu* show(GtkWidget* menu) {
    window_ = window_with(menu, "unit menu");
    g_signal_connect(menu, "unit_changed", G_CALLBACK(+[](GtkWidget*, gpointer count) {
                       ++*static_cast<int*>(count);
                     }),
                     &changes_);
    return KESP_UNIT_MENU(menu);
  }

  GtkWidget* window_ = nullptr;
  int changes_ = 0;
};

GtkWidget* menu_of(KespUnitMenu* gum) { return gtk_option_menu_get_menu(GTK_OPTION_MENU(gum)); }

// Each entry as its unit number, "-" for a separator.
std::vector<std::string> entries(KespUnitMenu* gum) {
  std::vector<std::string> out;
  for (GtkWidget* item : children(menu_of(gum))) {
    // The option menu holds the shown entry's label; pixels carry the
    // number 0, so a separator is an entry without a label.
    const bool shown = item == gtk_menu_get_active(GTK_MENU(menu_of(gum)));
    if (!shown && !gtk_bin_get_child(GTK_BIN(item))) {
      EXPECT_EQ(g_object_get_data(G_OBJECT(item), kDataKey), nullptr) << "separator with data";
      out.push_back("-");
    } else {
      // Missing data and the number 0 look the same after the conversion, so the number alone
      // could not tell pixels from a separator.
      out.push_back(std::to_string(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kDataKey))));
    }
  }
  return out;
}

// Empty for a separator and also for the active entry, whose label sits in the option menu. Use
// shown_label for that one.
std::string item_label(GtkWidget* item) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  return child && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "";
}

// The label the option menu shows (it holds the active entry's label).
std::string shown_label(KespUnitMenu* gum) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(gum));
  return child && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "";
}

// All the texts of the unit are the same, so the menu shows the name under "%a" as well as under
// "%p".
int user_unit(const char* name, double factor, int digits) {
  return kesp_unit_new(name, factor, digits, name, name, name, name);
}

// Pixels or percent alone put one entry and a separator before the inches, a shift of 2. Both
// together share one separator, a shift of 3. A user unit comes after the four built-in units and
// another separator, so it is 5 places after the inches.
TEST_F(UnitMenuTest, EntriesAndPositionsForTheFourFlagCombinations) {
  const int user = user_unit("furlong", 0.0001262626, 4);
  struct Case {
    gboolean pixels, percent;
    std::vector<std::string> entries;  // made for inches, with "More..."
    // The user position is where "More..." stands before a user unit is shown. The new entry and
    // its separator push "More..." further down.
    int inch, mm, user;                // positions
  };
  const Case cases[] = {
      {FALSE, FALSE, {"1", "2", "3", "4", "-", "65537"}, 0, 1, 5},
      {TRUE, FALSE, {"0", "-", "1", "2", "3", "4", "-", "65537"}, 2, 3, 7},
      {FALSE, TRUE, {"65536", "-", "1", "2", "3", "4", "-", "65537"}, 2, 3, 7},
      {TRUE, TRUE, {"0", "65536", "-", "1", "2", "3", "4", "-", "65537"}, 3, 4, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pixels " << c.pixels << " percent " << c.percent);
    KespUnitMenu* gum =
        show(kesp_unit_menu_new("%a", UNIT_INCH, c.pixels, c.percent, TRUE));
    EXPECT_EQ(entries(gum), c.entries);
    EXPECT_EQ(kesp_unit_menu_position(UNIT_INCH, c.pixels, c.percent), c.inch);
    EXPECT_EQ(kesp_unit_menu_position(UNIT_MM, c.pixels, c.percent), c.mm);
    EXPECT_EQ(kesp_unit_menu_position(user, c.pixels, c.percent), c.user);
    EXPECT_EQ(gtk_option_menu_get_history(GTK_OPTION_MENU(gum)), c.inch);
    EXPECT_EQ(shown_label(gum), "in");

    kesp_unit_menu_set_unit(gum, UNIT_MM);
    EXPECT_EQ(gtk_option_menu_get_history(GTK_OPTION_MENU(gum)), c.mm);
    EXPECT_EQ(shown_label(gum), "mm");
    // The user unit has no entry yet, so setting it has to create one as well as select it.
    kesp_unit_menu_set_unit(gum, user);
    EXPECT_EQ(gtk_option_menu_get_history(GTK_OPTION_MENU(gum)), c.user);
    EXPECT_EQ(shown_label(gum), "furlong");
    EXPECT_EQ(kesp_unit_menu_get_unit(gum), user);
    EXPECT_EQ(changes_, 0) << "set_unit emits nothing";
    gtk_widget_destroy(window_);
    window_ = nullptr;
  }
  EXPECT_EQ(toolkit_complaints(), 0);
}

// The last argument asks for no "More...", but a user unit brings it along.
TEST_F(UnitMenuTest, AMenuForAUserUnitGetsMoreAndShowsTheUnit) {
  const int user = user_unit("cubit", 2.0, 1);
  KespUnitMenu* gum = show(kesp_unit_menu_new("%a", user, FALSE, FALSE, FALSE));
  EXPECT_EQ(entries(gum), (std::vector<std::string>{"1", "2", "3", "4", "-", std::to_string(user),
                                                    "-", "65537"}));
  // Four built-in units and a separator come first, so the user unit is at index 5.
  EXPECT_EQ(gtk_option_menu_get_history(GTK_OPTION_MENU(gum)), 5);
  EXPECT_EQ(item_label(children(menu_of(gum)).back()), "More...");
}

// The menu has room for one user unit at a time: setting aa, bb, cc and bb again must leave a
// single entry for bb.
TEST_F(UnitMenuTest, UserUnitsReplaceEachOtherWithAndWithoutMore) {
  const int a = user_unit("aa", 2.0, 1), b = user_unit("bb", 3.0, 1), c = user_unit("cc", 4.0, 1);
  for (gboolean more : {gboolean(TRUE), gboolean(FALSE)}) {
    SCOPED_TRACE(more ? "with More" : "without More");
    KespUnitMenu* gum = show(kesp_unit_menu_new("%a", UNIT_INCH, TRUE, FALSE, more));
    for (int u : {a, b, c, b}) kesp_unit_menu_set_unit(gum, u);
    std::vector<std::string> expected = {"0", "-", "1", "2", "3", "4", "-", std::to_string(b)};
    // With "More..." the user entry goes before it, and a separator is put between the two.
    if (more) expected.insert(expected.end(), {"-", "65537"});
    EXPECT_EQ(entries(gum), expected);
    EXPECT_EQ(shown_label(gum), "bb");

    // Back to a built-in unit: the user entry stays.
    kesp_unit_menu_set_unit(gum, UNIT_POINT);
    EXPECT_EQ(entries(gum), expected);
    EXPECT_EQ(shown_label(gum), "pt");
    EXPECT_EQ(changes_, 0);
    gtk_widget_destroy(window_);
    window_ = nullptr;
  }
  EXPECT_EQ(toolkit_complaints(), 0);
}

// With pixels and percent the order is pixels, percent, separator, inches, millimeters, so index 1
// is percent and index 4 is millimeters. Choosing the unit already shown emits nothing.
TEST_F(UnitMenuTest, ChoosingByKeysEmitsOnlyForAnotherUnit) {
  KespUnitMenu* gum = show(kesp_unit_menu_new("%p", UNIT_INCH, TRUE, TRUE, TRUE));
  choose_by_keys(GTK_WIDGET(gum), 4);  // millimeters
  EXPECT_EQ(kesp_unit_menu_get_unit(gum), UNIT_MM);
  EXPECT_EQ(shown_label(gum), "millimeters");
  EXPECT_EQ(changes_, 1);

  choose_by_keys(GTK_WIDGET(gum), 4);  // the same unit again
  EXPECT_EQ(changes_, 1);
  choose_by_keys(GTK_WIDGET(gum), 1);  // percent
  EXPECT_EQ(kesp_unit_menu_get_unit(gum), UNIT_PERCENT);
  EXPECT_EQ(changes_, 2);

  kesp_unit_menu_set_unit(gum, UNIT_PICA);
  // Setting the unit from code leaves the count at the two choices made by keys.
  EXPECT_EQ(changes_, 2);
  EXPECT_EQ(toolkit_complaints(), 0);
}

TEST_F(UnitMenuTest, AClickOpensTheMenuOverTheShownEntry) {
  KespUnitMenu* gum = show(kesp_unit_menu_new("%a", UNIT_POINT, TRUE, TRUE, TRUE));
  click(GTK_WIDGET(gum));
  settle(50);
  GtkWidget* menu = menu_of(gum);
  ASSERT_TRUE(GTK_WIDGET_MAPPED(menu));
  EXPECT_TRUE(screenshot("unit_menu_open.png"));
  // Escape goes to the open menu, not to the option menu, and closes it without a choice.
  key(menu, GDK_Escape);
  settle(30);
  EXPECT_FALSE(GTK_WIDGET_MAPPED(menu));
  EXPECT_EQ(kesp_unit_menu_get_unit(gum), UNIT_POINT);
  EXPECT_EQ(changes_, 0);
}

// Pointers into the open selection dialog, without references of their own. They are of no use
// once the dialog has closed, so a test fetches them again after each opening.
struct Dialog {
  GtkWidget* window;
  GtkCList* list;
  GtkWidget* select;
  GtkWidget* close;
};

Dialog dialog_of(KespUnitMenu* gum) {
  Dialog d{gum->selection, gum->clist ? GTK_CLIST(gum->clist) : nullptr, nullptr, nullptr};
  // Without an open dialog the members stay null, and callers check window before they use the
  // rest.
  if (!d.window) return d;
  // The action area holds one box with Select and then Close. at() throws if that layout changes,
  // so the test fails instead of reading past the end.
  GtkWidget* box = children(GTK_DIALOG(d.window)->action_area).at(0);
  auto buttons = children(box);
  d.select = buttons.at(0);
  d.close = buttons.at(1);
  return d;
}

// The text belongs to the list and must not be freed. If the cell has no text, the pointer stays
// null and the result is empty.
std::string cell(GtkCList* list, int row, int column) {
  gchar* text = nullptr;
  gtk_clist_get_text(list, row, column, &text);
  return text ? text : "";
}

// "More..." is a command rather than a unit. Choosing it opens the dialog, puts the option menu
// back on the shown unit and emits nothing.
TEST_F(UnitMenuTest, MoreOpensTheUnitSelectionAndKeepsTheShownUnit) {
  const int a = user_unit("aa", 2.5, 1), b = user_unit("bb", 3.0, 2);
  KespUnitMenu* gum = show(kesp_unit_menu_new("%p", UNIT_INCH, FALSE, FALSE, TRUE));
  // "More..." is the last entry, so its index is one less than the number of entries.
  const int more = int(children(menu_of(gum)).size()) - 1;
  choose_by_keys(GTK_WIDGET(gum), more);
  settle(60);
  Dialog d = dialog_of(gum);
  ASSERT_TRUE(d.window);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(d.window));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d.window)), "Unit Selection");
  EXPECT_EQ(shown_label(gum), "inches") << "the option menu never stays on More...";
  EXPECT_EQ(gtk_option_menu_get_history(GTK_OPTION_MENU(gum)), 0);
  EXPECT_EQ(kesp_unit_menu_get_unit(gum), UNIT_INCH);
  EXPECT_EQ(changes_, 0);

  // The list holds the two user units and none of the built-in ones.
  ASSERT_EQ(d.list->rows, 2);
  EXPECT_EQ(cell(d.list, 0, 0), "aa");
  EXPECT_EQ(cell(d.list, 0, 1), "(2.500000)");
  EXPECT_EQ(cell(d.list, 1, 1), "(3.000000)");
  // The row carries the unit number, which is how Select gets from a row to a unit.
  EXPECT_EQ(GPOINTER_TO_INT(gtk_clist_get_row_data(d.list, 1)), b);
  EXPECT_EQ(gtk_clist_get_column_title(d.list, 0), std::string("Unit "));
  EXPECT_EQ(GTK_WINDOW(d.window)->default_widget, d.close);
  // The toolkit's browse list selects its first row as soon as it has one.
  ASSERT_TRUE(d.list->selection);
  EXPECT_EQ(GPOINTER_TO_INT(d.list->selection->data), 0);
  EXPECT_TRUE(screenshot("unit_selection.png"));

  // More again while it is open: the same dialog, nothing else.
  choose_by_keys(GTK_WIDGET(gum), more);
  EXPECT_EQ(gum->selection, d.window);
  EXPECT_EQ(changes_, 0);

  // Moves the selection from row 0 to row 1, so that Select has to take bb and not the default aa.
  gtk_clist_select_row(d.list, 1, 0);
  click(d.select);
  EXPECT_EQ(gum->selection, nullptr);
  EXPECT_EQ(kesp_unit_menu_get_unit(gum), b);
  EXPECT_EQ(shown_label(gum), "bb");
  EXPECT_EQ(changes_, 1);
  (void)a;
  EXPECT_EQ(toolkit_complaints(), 0);
}

TEST_F(UnitMenuTest, SelectWithoutARowDoesNothing) {
  // No user units: the list is empty.
  KespUnitMenu* gum = show(kesp_unit_menu_new("%a", UNIT_MM, FALSE, FALSE, TRUE));
  // Four built-in units and a separator put "More..." at index 5.
  choose_by_keys(GTK_WIDGET(gum), 5);
  Dialog d = dialog_of(gum);
  ASSERT_TRUE(d.window);
  EXPECT_EQ(d.list->rows, 0);
  click(d.select);
  // The dialog stays open, so the user can still choose or close it.
  EXPECT_EQ(gum->selection, d.window);
  EXPECT_EQ(kesp_unit_menu_get_unit(gum), UNIT_MM);
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(toolkit_complaints(), 0);
}

// Choosing the shown unit in the menu emits nothing, but Select in the dialog emits once even if
// the unit stays the same.
TEST_F(UnitMenuTest, SelectOnTheShownUnitStillEmitsOnce) {
  const int a = user_unit("aa", 2.5, 1);
  KespUnitMenu* gum = show(kesp_unit_menu_new("%a", a, FALSE, FALSE, FALSE));
  // The user entry at 5 and a separator at 6 come before it.
  choose_by_keys(GTK_WIDGET(gum), 7);  // More...
  settle(60);
  Dialog d = dialog_of(gum);
  ASSERT_TRUE(d.window);
  // The current user unit's row is selected already.
  ASSERT_TRUE(d.list->selection);
  EXPECT_EQ(GPOINTER_TO_INT(d.list->selection->data), 0);
  click(d.select);
  EXPECT_EQ(gum->selection, nullptr);
  EXPECT_EQ(kesp_unit_menu_get_unit(gum), a);
  EXPECT_EQ(changes_, 1);
}

// Each way of closing must set selection back to null. Otherwise "More..." would take the dialog
// for open and not make a new one.
TEST_F(UnitMenuTest, TheDialogClosesByCloseByItsCloseBoxAndByAChoiceInTheMenu) {
  user_unit("aa", 2.5, 1);
  KespUnitMenu* gum = show(kesp_unit_menu_new("%a", UNIT_INCH, TRUE, FALSE, TRUE));
  // Computed once, which is enough as long as no user unit is taken: neither opening the dialog
  // nor choosing a built-in unit adds an entry.
  const int more = int(children(menu_of(gum)).size()) - 1;

  choose_by_keys(GTK_WIDGET(gum), more);
  click(dialog_of(gum).close);
  EXPECT_EQ(gum->selection, nullptr);

  choose_by_keys(GTK_WIDGET(gum), more);
  GtkWidget* window = gum->selection;
  ASSERT_TRUE(window);
  // Sends the event a window manager would send for the close box. pump() lets it be handled
  // before the check.
  gui_events::deliver(gui_events::delete_event(window->window));
  pump();
  EXPECT_EQ(gum->selection, nullptr);

  choose_by_keys(GTK_WIDGET(gum), more);
  ASSERT_TRUE(gum->selection);
  choose_by_keys(GTK_WIDGET(gum), 3);  // millimeters
  EXPECT_EQ(gum->selection, nullptr);
  EXPECT_EQ(kesp_unit_menu_get_unit(gum), UNIT_MM);
  // The one emission is for the millimeters. Closing the dialog twice without a choice added none.
  EXPECT_EQ(changes_, 1);

  // Destroying the menu closes an open dialog with it.
  choose_by_keys(GTK_WIDGET(gum), more);
  ASSERT_TRUE(gum->selection);
  GtkWidget* dialog = gum->selection;
  // GObject sets the variable to null when the dialog is disposed of. This shows that it is gone,
  // without touching a pointer that may be stale.
  g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
  gtk_widget_destroy(window_);
  window_ = nullptr;
  EXPECT_EQ(dialog, nullptr);
  EXPECT_EQ(toolkit_complaints(), 0);
}

// A refused constructor returns null, and a refused kesp_unit_menu_set_unit keeps the old unit.
TEST_F(UnitMenuTest, RefusedUnits) {
  struct Case {
    int unit;
    gboolean pixels, percent;
  };
  // Without user units the numbers run from 0 to 4, so 7 and -1 are no units. Pixels and percent
  // are refused when their flag is off, and the number of "More..." is an entry but not a unit.
  const Case refused[] = {{7, TRUE, TRUE}, {-1, TRUE, TRUE}, {UNIT_PIXEL, FALSE, TRUE},
                          {UNIT_PERCENT, TRUE, FALSE}, {KESP_UNIT_MENU_MORE, TRUE, TRUE}};
  for (const Case& c : refused) {
    log_.clear();
    EXPECT_EQ(kesp_unit_menu_new("%a", c.unit, c.pixels, c.percent, TRUE), nullptr) << c.unit;
    EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 1) << c.unit;
  }
  log_.clear();
  kesp_unit_menu_new("%a", 7, TRUE, TRUE, TRUE);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL,
                            "assertion `(unit >= UNIT_PIXEL) && (unit < "
                            "kesp_unit_get_number_of_units ()) || (unit == UNIT_PERCENT)' failed."));

  KespUnitMenu* gum = show(kesp_unit_menu_new("%a", UNIT_MM, FALSE, FALSE, FALSE));
  // 5 would be the first user unit, but none has been made.
  for (int unit : {int(UNIT_PIXEL), int(UNIT_PERCENT), 5}) {
    log_.clear();
    kesp_unit_menu_set_unit(gum, unit);
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "|| ((unit == UNIT_PERCENT) && "
                                                    "gum->show_percent)' failed."))
        << unit;
    EXPECT_EQ(kesp_unit_menu_get_unit(gum), UNIT_MM);
  }
  log_.clear();
  // A null menu logs one critical message and reports inches.
  EXPECT_EQ(kesp_unit_menu_get_unit(nullptr), UNIT_INCH);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 1);
}

// The cases cover each text of a unit, its factor and the literal percent sign. An unknown
// sequence yields nothing and a warning, while a format that ends in a lone percent sign keeps the
// text before it.
TEST_F(UnitMenuTest, LabelFormats) {
  // A plural of 20 characters.
  const int user = kesp_unit_new("long", 2.0, 1, "L", "lg", "long unit", "long units long units");
  const std::string fifty(50, 'x');
  struct Case {
    const char* format;
    int unit;
    std::string label;
    const char* warning;  // a fragment, or null
  };
  const Case cases[] = {
      {"%a%%", UNIT_MM, "mm%", nullptr},
      {"%y", UNIT_INCH, "''", nullptr},
      {"%p", UNIT_INCH, "inches", nullptr},
      {"%s", UNIT_PICA, "pica", nullptr},
      {"(%f)", UNIT_MM, "(25.400000)", nullptr},
      {"%a", UNIT_PERCENT, "%", nullptr},
      {"%a", UNIT_PIXEL, "px", nullptr},
      {"%y [%a]", user, "L [lg]", nullptr},
      {"%x", UNIT_MM, "", "unknownformat sequence '%x'"},
      {"in %", UNIT_MM, "in ", "ended within %-sequence"},
      // Cut at 63 inside the substitution: 50 + 13 of the plural.
      {nullptr, user, fifty + "long units lo", nullptr},
      {nullptr, UNIT_MM, std::string(63, 'y'), nullptr},
  };
  // Fifty plain characters leave room for 13 more, so the cut falls within the substituted plural
  // and not in the format's own text.
  const std::string long_format = fifty + "%p";
  // Eighty plain characters show that the limit of 63 also holds when nothing is substituted.
  const std::string plain_format(80, 'y');
  for (const Case& c : cases) {
    // A null format marks the two long cases, and the unit decides which of the two strings is
    // used.
    const char* format = c.format ? c.format
                                  : (c.unit == user ? long_format.c_str() : plain_format.c_str());
    log_.clear();
    EXPECT_EQ(kesp_unit_menu_format_label(format, c.unit), c.label) << format;
    if (c.warning)
      EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, c.warning)) << format;
    else
      EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0) << format;
  }
  EXPECT_EQ(std::string(kesp_unit_menu_format_label(long_format.c_str(), user)).size(), 63u);
}

}  // namespace
