// The size entry with real widgets: the arithmetic of every policy and
// unit, the signals, the bounds in both directions, fields added later, and
// the refusals.
#include <string>
#include <vector>

#include "base/kespunit.h"
#include "tests/widgets/widget_driver.h"
#include "widgets/size_entry.h"
#include "widgets/unit_menu.h"

namespace {

using namespace widget_driver;

// Unscoped enumerators convert to int, so they fit the int policy parameter of make() and the
// columns of the case tables.
enum { NONE = KESP_SIZE_ENTRY_UPDATE_NONE, SIZE = KESP_SIZE_ENTRY_UPDATE_SIZE,
       RES = KESP_SIZE_ENTRY_UPDATE_RESOLUTION };

// Emission counts since signals_ was last set to {}. Comparing the whole struct checks that the
// expected signal came and also that the other two did not.
struct Signals {
  int value = 0, refval = 0, unit = 0;
  bool operator==(const Signals&) const = default;
};

// Lets the test framework print the counts when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Signals& s) {
  return os << "{value " << s.value << ", refval " << s.refval << ", unit " << s.unit << "}";
}

// User units live in a table shared by the whole process, so it is reset before and after each
// test. Otherwise a unit made in one test would shift the numbers and menu positions seen by the
// next.
class SizeEntryTest : public WidgetTest {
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

  // Returns null when the widget refuses its arguments, and then window_ is left alone. The
  // counters run from here on, including during a test's setup calls, which is why tests clear
  // signals_ before the step they measure.
  KespSizeEntry* make(int fields, int unit, gboolean refval, int policy, gboolean pixels = TRUE,
                      gboolean percent = TRUE) {
    GtkWidget* w = kesp_size_entry_new(fields, unit, "%a", pixels, percent, refval, 80, policy);
    if (!w) return nullptr;
    window_ = window_with(w, "size entry");
    for (auto [name, counter] : {std::pair{"value_changed", &signals_.value},
                                 std::pair{"refval_changed", &signals_.refval},
                                 std::pair{"unit_changed", &signals_.unit}})
      g_signal_connect(w, name, G_CALLBACK(+[](GtkWidget*, gpointer n) { ++*static_cast<int*>(n); }),
                       counter);
    return KESP_SIZE_ENTRY(w);
  }

  // The index follows the order of the fields list. kesp_size_entry_add_field puts a new field in
  // front, so an index may mean another field afterwards, while the pointer returned here stays
  // with its field.
  static KespSizeEntryField* field(KespSizeEntry* gse, int i) {
    return static_cast<KespSizeEntryField*>(g_slist_nth_data(gse->fields, guint(i)));
  }
  static int value_digits(KespSizeEntry* gse, int i) {
    return int(gtk_spin_button_get_digits(GTK_SPIN_BUTTON(field(gse, i)->value_spinbutton)));
  }
  // Reads the number from the spin button's adjustment rather than from the entry's stored value,
  // so that tests can compare the two.
  static double shown_value(KespSizeEntry* gse, int i) {
    return gtk_adjustment_get_value(GTK_ADJUSTMENT(field(gse, i)->value_adjustment));
  }

  GtkWidget* window_ = nullptr;
  Signals signals_;
};

// Which cell of the table a child is attached to.
struct Cell {
  guint left, top;
};
// The child properties are written through varargs pointers, so the variables must be guint, the
// type of the table's attach properties.
Cell cell_of(KespSizeEntry* gse, GtkWidget* child) {
  Cell c{};
  gtk_container_child_get(GTK_CONTAINER(gse), child, "left-attach", &c.left, "top-attach", &c.top,
                          nullptr);
  return c;
}

// Under the size policy refval is value / factor * resolution: 12.7 mm / 25.4 * 72 = 36. Percent
// runs between the bounds instead, so 150 in 100..300 is 25. Under the resolution policy refval is
// value * factor: 10 per mm is 254 per inch. Under the policy none the two numbers are
// independent, and setting one leaves the other at 0.
TEST_F(SizeEntryTest, ArithmeticOfEveryPolicyAndUnit) {
  // Three cubits make an inch, so 36 pixels at 72 dpi are 1.5 cubits, and 4 per cubit are 12 per
  // inch.
  const int user = kesp_unit_new("cubit", 3.0, 3, "cb", "cb", "cubit", "cubits");
  enum Action { SET_VALUE, SET_REFVAL };
  struct Case {
    const char* what;
    int policy, unit;
    double resolution;  // 0: leave
    double lower, upper;
    Action action;
    double input;
    double value, refval;
    int digits;
  };
  // The digits depend on the policy as well as on the unit: millimeters show 2 under size, 4 under
  // resolution and 3 under none.
  const Case cases[] = {
      {"size, inches at 72 dpi", SIZE, UNIT_INCH, 72, 0, 100, SET_VALUE, 2.0, 2.0, 144, 3},
      {"size, inches at 72 dpi, refval", SIZE, UNIT_INCH, 72, 0, 100, SET_REFVAL, 36, 0.5, 36, 3},
      {"size, millimeters at 72 dpi", SIZE, UNIT_MM, 72, 0, 100, SET_REFVAL, 36, 12.7, 36, 2},
      {"size, points at 144 dpi", SIZE, UNIT_POINT, 144, 0, 100, SET_VALUE, 72, 72, 144, 1},
      {"size, picas at 300 dpi", SIZE, UNIT_PICA, 300, 0, 100, SET_REFVAL, 150, 3, 150, 2},
      {"size, a user unit", SIZE, user, 72, 0, 100, SET_REFVAL, 36, 1.5, 36, 4},
      {"size, pixels", SIZE, UNIT_PIXEL, 72, 0, 100, SET_VALUE, 17, 17, 17, 0},
      {"size, percent of 0..200", SIZE, UNIT_PERCENT, 0, 0, 200, SET_VALUE, 50, 50, 100, 2},
      {"size, percent of 100..300", SIZE, UNIT_PERCENT, 0, 100, 300, SET_REFVAL, 150, 25, 150, 2},
      {"resolution, inches", RES, UNIT_INCH, 0, 0, 100, SET_VALUE, 300, 300, 300, 3},
      {"resolution, millimeters", RES, UNIT_MM, 0, 0, 100, SET_VALUE, 10, 10, 254, 4},
      {"resolution, points", RES, UNIT_POINT, 0, 0, 100, SET_REFVAL, 144, 2, 144, 5},
      {"resolution, a user unit", RES, user, 0, 0, 100, SET_VALUE, 4, 4, 12, 3},
      {"none", NONE, UNIT_MM, 72, 0, 100, SET_VALUE, 5, 5, 0, 3},
      {"none, refval", NONE, UNIT_MM, 72, 0, 100, SET_REFVAL, 5, 0, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made in inches (the resolution policy has no pixels) and switched, so
    // that the digits follow the rule for unit changes.
    KespSizeEntry* gse = make(1, UNIT_INCH, FALSE, c.policy);
    ASSERT_TRUE(gse);
    // Resolution, size and unit are set before the input because the number is read in the terms
    // they define.
    if (c.resolution > 0) kesp_size_entry_set_resolution(gse, 0, c.resolution, FALSE);
    // These bounds are what 0 and 100 percent stand for. The other units do not use them in the
    // conversion.
    kesp_size_entry_set_size(gse, 0, c.lower, c.upper);
    if (c.unit != UNIT_INCH) kesp_size_entry_set_unit(gse, c.unit);
    if (c.action == SET_VALUE)
      kesp_size_entry_set_value(gse, 0, c.input);
    else
      kesp_size_entry_set_refval(gse, 0, c.input);
    // The conversions may differ in the last bits, hence the tolerant comparison. The shown number
    // must equal the stored one exactly.
    EXPECT_DOUBLE_EQ(kesp_size_entry_get_value(gse, 0), c.value);
    EXPECT_DOUBLE_EQ(kesp_size_entry_get_refval(gse, 0), c.refval);
    EXPECT_EQ(shown_value(gse, 0), kesp_size_entry_get_value(gse, 0)) << "shown as stored";
    EXPECT_EQ(value_digits(gse, 0), c.digits);
    gtk_widget_destroy(window_);
    window_ = nullptr;
  }
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 0);
  EXPECT_EQ(toolkit_complaints(), 0);
}

// A unit switch must compute the value from the reference value and leave the latter untouched. If
// it were rebuilt from the converted value, rounding could creep in, so 18 switches are checked
// with exact comparison.
TEST_F(SizeEntryTest, TheReferenceValueStaysExactAcrossUnitSwitches) {
  const int user = kesp_unit_new("cubit", 3.0, 3, "cb", "cb", "cubit", "cubits");
  KespSizeEntry* gse = make(2, UNIT_INCH, TRUE, SIZE);
  kesp_size_entry_set_resolution(gse, 0, 72, TRUE);
  // The second field has a resolution and a reference value that do not divide evenly, so a round
  // trip through the few shown digits would change it.
  kesp_size_entry_set_resolution(gse, 1, 97.3, TRUE);
  kesp_size_entry_set_refval(gse, 0, 36);
  kesp_size_entry_set_refval(gse, 1, 1234.5678);
  signals_ = {};
  for (int round = 0; round < 3; round++)
    for (int unit : {int(UNIT_MM), int(UNIT_POINT), int(UNIT_PICA), user, int(UNIT_PERCENT),
                     int(UNIT_INCH)}) {
      kesp_size_entry_set_unit(gse, unit);
      EXPECT_EQ(kesp_size_entry_get_refval(gse, 0), 36.0) << unit;
      EXPECT_EQ(kesp_size_entry_get_refval(gse, 1), 1234.5678) << unit;
    }
  // 36 pixels at 72 dpi are half an inch, which is 12.7 mm.
  kesp_size_entry_set_unit(gse, UNIT_MM);
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_value(gse, 0), 12.7);
  EXPECT_EQ(value_digits(gse, 0), 2);
  EXPECT_EQ(signals_, Signals{}) << "set_unit emits nothing";
}

// A setter announces the side it was called for, although both sides change: 2.0 inches also moves
// the reference value to 144, but refval_changed stays silent.
TEST_F(SizeEntryTest, SignalsOncePerChange) {
  KespSizeEntry* gse = make(1, UNIT_INCH, TRUE, SIZE);
  kesp_size_entry_set_resolution(gse, 0, 72, FALSE);
  signals_ = {};
  struct Step {
    const char* what;
    void (*act)(KespSizeEntry*);
    Signals expected;
  };
  // The steps run in order on one entry, and the repeated ones rely on the step before them having
  // stored the same number.
  const Step steps[] = {
      {"set_value", [](KespSizeEntry* g) { kesp_size_entry_set_value(g, 0, 2.0); }, {1, 0, 0}},
      {"the same value", [](KespSizeEntry* g) { kesp_size_entry_set_value(g, 0, 2.0); }, {}},
      {"set_refval", [](KespSizeEntry* g) { kesp_size_entry_set_refval(g, 0, 72); }, {0, 1, 0}},
      {"the same refval", [](KespSizeEntry* g) { kesp_size_entry_set_refval(g, 0, 72); }, {}},
      {"set_unit", [](KespSizeEntry* g) { kesp_size_entry_set_unit(g, UNIT_MM); }, {}},
      {"above the maximum",
       [](KespSizeEntry* g) { kesp_size_entry_set_value(g, 0, 1e9); }, {1, 0, 0}},
  };
  for (const Step& s : steps) {
    signals_ = {};
    s.act(gse);
    EXPECT_EQ(signals_, s.expected) << s.what;
  }
  // 500000 pixels at 72 dpi, in millimeters.
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_value(gse, 0), 500000 * 25.4 / 72);
  // The request for 1e9 mm was cut to the upper bound. It still changed the value, so it counted
  // as one value_changed.
  EXPECT_EQ(kesp_size_entry_get_refval(gse, 0), 500000);
  EXPECT_EQ(shown_value(gse, 0), kesp_size_entry_get_value(gse, 0));
}

TEST_F(SizeEntryTest, TypingAndChoosingAUnitInTheMenu) {
  KespSizeEntry* gse = make(1, UNIT_INCH, TRUE, SIZE);
  kesp_size_entry_set_resolution(gse, 0, 100, FALSE);
  signals_ = {};

  // Type 1.5 inches into the value field and press Enter.
  GtkWidget* spin = field(gse, 0)->value_spinbutton;
  gtk_widget_grab_focus(spin);
  // Selecting the whole text makes the typed digits replace the old number instead of being
  // inserted into it.
  gtk_editable_select_region(GTK_EDITABLE(spin), 0, -1);
  type(spin, "1.5");
  key(spin, GDK_Return);
  EXPECT_EQ(kesp_size_entry_get_value(gse, 0), 1.5);
  // 1.5 inches at 100 dpi are 150 pixels. The reference field follows without a signal of its own.
  EXPECT_EQ(kesp_size_entry_get_refval(gse, 0), 150);
  EXPECT_EQ(signals_, (Signals{1, 0, 0}));

  // The reference field: 254 pixels.
  signals_ = {};
  GtkWidget* ref = field(gse, 0)->refval_spinbutton;
  gtk_widget_grab_focus(ref);
  gtk_editable_select_region(GTK_EDITABLE(ref), 0, -1);
  type(ref, "254");
  key(ref, GDK_Tab);  // leaving the field takes the number too
  EXPECT_EQ(kesp_size_entry_get_refval(gse, 0), 254);
  // 254 pixels / 100 dpi = 2.54 inches.
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_value(gse, 0), 2.54);
  EXPECT_EQ(signals_, (Signals{0, 1, 0}));

  // Millimeters from the menu (reference values shown: no pixels entry).
  signals_ = {};
  KespUnitMenu* menu = KESP_UNIT_MENU(gse->unitmenu);
  EXPECT_FALSE(menu->show_pixels);
  // The flags must match those of the menu in use. Without pixels but with percent, the entries
  // begin percent, separator, inches, millimeters, so the position is 3.
  choose_by_keys(gse->unitmenu, kesp_unit_menu_position(UNIT_MM, FALSE, TRUE));
  EXPECT_EQ(kesp_size_entry_get_unit(gse), UNIT_MM);
  // 254 / 100 * 25.4 = 64.516. The reference value is kept and the value is converted.
  EXPECT_DOUBLE_EQ(kesp_size_entry_get_value(gse, 0), 64.516);
  EXPECT_EQ(kesp_size_entry_get_refval(gse, 0), 254);
  // A choice made in the menu emits unit_changed, unlike a call to kesp_size_entry_set_unit.
  EXPECT_EQ(signals_, (Signals{0, 0, 1}));

  signals_ = {};
  choose_by_keys(gse->unitmenu, kesp_unit_menu_position(UNIT_MM, FALSE, TRUE));
  EXPECT_EQ(signals_, Signals{}) << "the same unit again";

  gtk_widget_set_size_request(window_, 360, -1);
  kesp_size_entry_attach_label(gse, "Width", 1, 0, 1.0);
  kesp_size_entry_attach_label(gse, "Pixels", 1, 2, 0.0);
  settle(100);
  EXPECT_TRUE(screenshot("size_entry.png"));
  EXPECT_EQ(toolkit_complaints(), 0);
}

// Bounds set on one side are converted to the other, and the current numbers are clamped into them
// at once.
TEST_F(SizeEntryTest, BoundsAreDerivedBothWays) {
  KespSizeEntry* gse = make(1, UNIT_INCH, TRUE, SIZE);
  kesp_size_entry_set_resolution(gse, 0, 72, FALSE);
  KespSizeEntryField* f = field(gse, 0);

  // At 72 dpi, 1..10 inches become 72..720 pixels. The value was below 1 and is raised to it,
  // taking the reference value to 72.
  kesp_size_entry_set_value_boundaries(gse, 0, 1, 10);
  EXPECT_EQ(f->min_refval, 72);
  EXPECT_EQ(f->max_refval, 720);
  EXPECT_EQ(kesp_size_entry_get_value(gse, 0), 1) << "the value was re-clamped";
  EXPECT_EQ(kesp_size_entry_get_refval(gse, 0), 72);

  // 36..144 pixels become 0.5..2 inches. The adjustments get the same limits, so the spin buttons
  // stop at them as well.
  kesp_size_entry_set_refval_boundaries(gse, 0, 36, 144);
  EXPECT_EQ(f->min_value, 0.5);
  EXPECT_EQ(f->max_value, 2);
  EXPECT_EQ(GTK_ADJUSTMENT(f->value_adjustment)->upper, 2);
  EXPECT_EQ(GTK_ADJUSTMENT(f->refval_adjustment)->upper, 144);
  // 5 inches lie above the new maximum of 2, so the entry holds 2 inches and 144 pixels.
  kesp_size_entry_set_value(gse, 0, 5);
  EXPECT_EQ(kesp_size_entry_get_value(gse, 0), 2);
  EXPECT_EQ(kesp_size_entry_get_refval(gse, 0), 144);
  // The counter must be back at zero once the setters have returned.
  EXPECT_EQ(f->stop_recursion, 0);

  // The bounds follow a unit switch: 36..144 pixels are 12.7..50.8 mm.
  kesp_size_entry_set_unit(gse, UNIT_MM);
  EXPECT_DOUBLE_EQ(f->min_value, 12.7);
  EXPECT_DOUBLE_EQ(f->max_value, 50.8);
  // And the resolution policy: value per unit, refval per inch.
  gtk_widget_destroy(window_);
  gse = make(1, UNIT_MM, TRUE, RES);
  // 1 per millimeter is 25.4 per inch, and 100 per millimeter is 2540 per inch.
  kesp_size_entry_set_value_boundaries(gse, 0, 1, 100);
  EXPECT_DOUBLE_EQ(field(gse, 0)->min_refval, 25.4);
  EXPECT_DOUBLE_EQ(field(gse, 0)->max_refval, 2540);
}

// The last argument of kesp_size_entry_set_resolution picks what stays. With TRUE the 144 pixels
// stay, and going from 72 to 144 dpi halves 2 inches to 1. With FALSE the 1 inch stays, and 288
// dpi makes it 288 pixels.
TEST_F(SizeEntryTest, ResolutionKeepsTheSizeOrTheValue) {
  KespSizeEntry* gse = make(1, UNIT_INCH, FALSE, SIZE);
  kesp_size_entry_set_resolution(gse, 0, 72, FALSE);
  kesp_size_entry_set_value(gse, 0, 2);
  kesp_size_entry_set_resolution(gse, 0, 144, TRUE);
  EXPECT_EQ(kesp_size_entry_get_refval(gse, 0), 144) << "keep size";
  EXPECT_EQ(kesp_size_entry_get_value(gse, 0), 1);
  kesp_size_entry_set_resolution(gse, 0, 288, FALSE);
  EXPECT_EQ(kesp_size_entry_get_value(gse, 0), 1) << "keep the value";
  EXPECT_EQ(kesp_size_entry_get_refval(gse, 0), 288);
}

// In these layouts each field takes one column, and showing the reference values takes one more
// row. The unit menu stands in column fields + 2, level with the value fields: row 1 without
// reference values, row 2 with them.
TEST_F(SizeEntryTest, LayoutMenusAndAddedFields) {
  KespSizeEntry* gse = make(0, UNIT_INCH, FALSE, SIZE);
  EXPECT_EQ(GTK_TABLE(gse)->nrows, 3u);
  EXPECT_EQ(GTK_TABLE(gse)->ncols, 4u);
  EXPECT_EQ(cell_of(gse, gse->unitmenu).left, 2u);
  EXPECT_EQ(cell_of(gse, gse->unitmenu).top, 1u);
  kesp_size_entry_grab_focus(gse);  // no fields: nothing
  gtk_widget_destroy(window_);

  gse = make(2, UNIT_INCH, TRUE, SIZE);
  EXPECT_EQ(GTK_TABLE(gse)->nrows, 4u);
  EXPECT_EQ(GTK_TABLE(gse)->ncols, 6u);
  // Field i stands in column i + 1, its reference value in row 1 and its value below in row 2.
  EXPECT_EQ(cell_of(gse, field(gse, 1)->value_spinbutton).left, 2u);
  EXPECT_EQ(cell_of(gse, field(gse, 1)->value_spinbutton).top, 2u);
  EXPECT_EQ(cell_of(gse, field(gse, 1)->refval_spinbutton).top, 1u);
  EXPECT_EQ(cell_of(gse, gse->unitmenu).left, 4u);
  EXPECT_EQ(cell_of(gse, gse->unitmenu).top, 2u);
  EXPECT_FALSE(gse->menu_show_pixels) << "reference values shown";
  EXPECT_TRUE(gse->menu_show_percent);
  kesp_size_entry_grab_focus(gse);
  // With reference values shown, the focus goes to the reference field of field 0, not to its
  // value field.
  EXPECT_TRUE(GTK_WIDGET_HAS_FOCUS(field(gse, 0)->refval_spinbutton));
  gtk_widget_destroy(window_);

  // make() asks for pixels and percent here, but the resolution policy turns both off.
  gse = make(1, UNIT_INCH, FALSE, RES);
  EXPECT_FALSE(gse->menu_show_pixels);
  EXPECT_FALSE(gse->menu_show_percent);
  EXPECT_EQ(field(gse, 0)->refval_digits, 3);
  gtk_widget_destroy(window_);

  // A field added to an entry of one field becomes field 0.
  gse = make(1, UNIT_PIXEL, FALSE, SIZE);
  // Kept to show below that the old field moves to index 1 when another one is added.
  KespSizeEntryField* first = field(gse, 0);
  EXPECT_EQ(value_digits(gse, 0), 0) << "pixels: the reference digits";
  GtkWidget* spin = gtk_spin_button_new(
      GTK_ADJUSTMENT(gtk_adjustment_new(0, 0, 1000, 1, 10, 0)), 1, 5);
  // Takes a reference owned by the test. Without it the entry would hold the only one, and
  // destroying the window would free the spin button that is still used afterwards.
  g_object_ref_sink(spin);
  kesp_size_entry_add_field(gse, GTK_SPIN_BUTTON(spin), nullptr);
  EXPECT_EQ(gse->number_of_fields, 2);
  EXPECT_EQ(field(gse, 1), first);
  EXPECT_EQ(field(gse, 0)->value_spinbutton, spin);
  // The spin button was made with 5 digits. Joining an entry that shows pixels sets it to 0.
  EXPECT_EQ(value_digits(gse, 0), 0);
  kesp_size_entry_set_resolution(gse, 0, 72, FALSE);
  signals_ = {};
  // Changes the number through the spin button itself, to show that the entry listens to a field
  // it did not create. In pixels the value and the reference value are equal.
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 33);
  EXPECT_EQ(kesp_size_entry_get_refval(gse, 0), 33);
  EXPECT_EQ(signals_, (Signals{1, 0, 0}));
  // The caller's spin button outlives the entry: it calls nothing freed.
  gtk_widget_destroy(window_);
  window_ = nullptr;
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 44);
  // Drops the test's own reference, after the window has already let go of its one.
  g_object_unref(spin);
  EXPECT_EQ(toolkit_complaints(), 0);
}

// A refused constructor returns null, and a refused setter leaves the entry as it was. The
// refusals are told apart by the text of the failed precondition in the log.
TEST_F(SizeEntryTest, Refusals) {
  EXPECT_EQ(kesp_size_entry_new(17, UNIT_INCH, "%a", TRUE, TRUE, FALSE, 80, SIZE), nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL,
                            "assertion `(number_of_fields >= 0) && (number_of_fields <= 16)'"));
  // Units the menu cannot show (the resolution policy would divide by the
  // pixel's factor 0).
  struct Case {
    int unit;
    gboolean refval;
    int policy;
  };
  // The first two fail because the resolution policy offers neither unit. In the third, showing
  // the reference values takes pixels out of the menu although pixels were asked for.
  for (Case c : {Case{UNIT_PIXEL, FALSE, RES}, Case{UNIT_PERCENT, FALSE, RES},
                 Case{UNIT_PIXEL, TRUE, SIZE}}) {
    log_.clear();
    EXPECT_EQ(kesp_size_entry_new(1, c.unit, "%a", TRUE, TRUE, c.refval, 80, c.policy), nullptr)
        << c.unit;
    EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 1);
  }
  log_.clear();
  // Percent is a valid unit under the size policy, but here the percent flag is FALSE.
  EXPECT_EQ(kesp_size_entry_new(1, UNIT_PERCENT, "%a", TRUE, FALSE, FALSE, 80, SIZE), nullptr);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 1);

  // The resolution policy is used so that both the pixel and the percent call below are refused.
  KespSizeEntry* gse = make(1, UNIT_INCH, FALSE, RES);
  // The texts are the asserted expressions as written in the widget's source, so rewording a
  // precondition or renaming a parameter there means changing them here.
  const struct {
    void (*act)(KespSizeEntry*);
    const char* text;
  } calls[] = {
      {[](KespSizeEntry* g) { kesp_size_entry_set_unit(g, UNIT_PIXEL); },
       "gse->menu_show_pixels || (unit != UNIT_PIXEL)"},
      {[](KespSizeEntry* g) { kesp_size_entry_set_unit(g, UNIT_PERCENT); },
       "gse->menu_show_percent || (unit != UNIT_PERCENT)"},
      {[](KespSizeEntry* g) { kesp_size_entry_set_resolution(g, 0, 0.0, TRUE); },
       "resolution > 0.0"},
      {[](KespSizeEntry* g) { kesp_size_entry_set_value_boundaries(g, 0, 5, 1); },
       "lower <= upper"},
      {[](KespSizeEntry* g) { kesp_size_entry_set_refval_digits(g, 0, 7); },
       "(digits >= 0) && (digits <= 6)"},
      {[](KespSizeEntry* g) { kesp_size_entry_set_value(g, 1, 5); },
       "(field >= 0) && (field < gse->number_of_fields)"},
  };
  for (const auto& c : calls) {
    log_.clear();
    c.act(gse);
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, std::string("`") + c.text + "'")) << c.text;
  }
  EXPECT_EQ(kesp_size_entry_get_unit(gse), UNIT_INCH);
  // A bad index makes the getters return fixed numbers, 1.0 for the reference value and 0.0 for
  // the value. A null entry reports inches.
  EXPECT_EQ(kesp_size_entry_get_refval(gse, 3), 1.0);
  EXPECT_EQ(kesp_size_entry_get_value(gse, -1), 0.0);
  EXPECT_EQ(kesp_size_entry_get_unit(nullptr), UNIT_INCH);
}

}  // namespace
