// The user context: signals with their arguments and order, resolving through
// parents, defining and undefining, templates, object arguments, the checks
// on none, and the context manager following displays and the image set.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/model_port.h"
#include "app/context_manager.h"
#include "app/kesp_context.h"
#include "model/kesp_image.h"
#include "model/model_ports.h"
#include "tests/support/kesp_test.h"
#include "tests/support/fake_display.h"

namespace {

// Every signal of the watched contexts as "<context> <signal> <argument>".
struct SignalLog {
  // The handlers append in the order of emission, so comparing whole lists checks the order of the
  // signals as well as their arguments.
  std::vector<std::string> lines;
  // The handler ids are kept per context so that a test can disconnect the log from a context the
  // fixture does not own.
  std::vector<std::pair<KespContext*, std::vector<gulong>>> connected;

  static std::string name_of(GtkObject* o) { return KESP_CONTEXT(o)->name; }
  // GTK passes the emitting object first and the connected data, here the log, last. The number is
  // printed with six decimals: 0.5 becomes 0.500000.
  static void on_opacity(GtkObject* o, gdouble v, gpointer d) {
    static_cast<SignalLog*>(d)->lines.push_back(name_of(o) + " opacity " + std::to_string(v));
  }
  static void on_mode(GtkObject* o, gint v, gpointer d) {
    static_cast<SignalLog*>(d)->lines.push_back(name_of(o) + " mode " + std::to_string(v));
  }
  static void on_image(GtkObject* o, gpointer v, gpointer d) {
    auto* log = static_cast<SignalLog*>(d);
    log->lines.push_back(name_of(o) + " image " + log->label(v));
  }
  static void on_display(GtkObject* o, gpointer v, gpointer d) {
    auto* log = static_cast<SignalLog*>(d);
    log->lines.push_back(name_of(o) + " display " + log->label(v));
  }

  // Gives images and displays readable names. The pointers are only compared and never followed,
  // so a label still works after its object is gone.
  std::vector<std::pair<gpointer, std::string>> labels;
  std::string label(gpointer p) const {
    if (!p) return "none";
    for (const auto& [ptr, text] : labels)
      if (ptr == p) return text;
    // A pointer that nobody labelled shows up as a question mark in the failed comparison.
    return "?";
  }

  // Connects the four signals with the log itself as their data, so the log must stay at its
  // address for as long as the context can emit.
  void watch(KespContext* c) {
    GtkObject* o = GTK_OBJECT(c);
    connected.push_back(
        {c,
         {gtk_signal_connect(o, "opacity_changed", GTK_SIGNAL_FUNC(on_opacity), this),
          gtk_signal_connect(o, "paint_mode_changed", GTK_SIGNAL_FUNC(on_mode), this),
          gtk_signal_connect(o, "image_changed", GTK_SIGNAL_FUNC(on_image), this),
          gtk_signal_connect(o, "display_changed", GTK_SIGNAL_FUNC(on_display), this)}});
  }
  // Hands over the lines and leaves the list empty, so each check sees only what was signalled
  // since the one before.
  std::vector<std::string> take() { return std::exchange(lines, {}); }
};

using Lines = std::vector<std::string>;

// Holds two images and three displays on fakes. The first and third display show the same image
// and the second shows the other, so a test can change the display with or without changing the
// image. Contexts made through make are watched from birth and released at the end.
class ContextTest : public KespTest {
 protected:
  static void SetUpTestSuite() {
    // The image set is a global shared by the suites, so it is made only if none has done so yet.
    if (!image_set) image_set_init();
  }
  void SetUp() override {
    KespTest::SetUp();
    // With this port in place the contexts can learn a display's image from a plain FakeDisplay,
    // without any window.
    fake_display_port_install();
    a_ = qimage_new(4, 4, RGB);
    b_ = qimage_new(4, 4, RGB);
    // Takes the reference that qimage_delete gives back when the test is over.
    a_->ref_count++;
    b_->ref_count++;
    d1_ = {1, a_};
    d2_ = {2, b_};
    d3_ = {3, a_};
    log_signals_.labels = {{a_, "A"}, {b_, "B"}, {d1_.display(), "d1"}, {d2_.display(), "d2"}, {d3_.display(), "d3"}};
  }
  void TearDown() override {
    // The contexts go before the images they may point to, so that no image is deleted under a
    // context still in use.
    for (KespContext* c : made_) gtk_object_unref(GTK_OBJECT(c));
    // Null means that the test has already deleted the image itself.
    if (a_) qimage_delete(a_);
    if (b_) qimage_delete(b_);
    // The current context is global and would otherwise be left pointing at one released above.
    kesp_context_set_current(nullptr);
    reset_model_port(&ModelPorts::display);
    KespTest::TearDown();
  }
  // The fixture keeps the context and drops its reference in TearDown. Watching starts after
  // construction, so nothing emitted while the context is being built is logged.
  KespContext* make(const char* name, KespContext* tmpl = nullptr, KespContext* parent = nullptr) {
    KespContext* c = kesp_context_new(name, tmpl, parent);
    made_.push_back(c);
    log_signals_.watch(c);
    return c;
  }
  KespImage* a_ = nullptr;
  KespImage* b_ = nullptr;
  FakeDisplay d1_{}, d2_{}, d3_{};
  SignalLog log_signals_;
  std::vector<KespContext*> made_;
};

TEST_F(ContextTest, NewContextStartsWithItsDefaults) {
  KespContext* c = make(nullptr);
  EXPECT_STREQ(kesp_context_get_name(c), "Unnamed");
  EXPECT_EQ(kesp_context_get_parent(c), nullptr);
  EXPECT_EQ(kesp_context_get_opacity(c), 1.0);
  EXPECT_EQ(kesp_context_get_paint_mode(c), 0);
  EXPECT_EQ(kesp_context_get_image(c), nullptr);
  EXPECT_EQ(kesp_context_get_display(c), nullptr);
  // A new context holds its own opacity and paint mode, while image and display are left to a
  // parent if it gets one.
  EXPECT_TRUE(kesp_context_opacity_defined(c));
  EXPECT_TRUE(kesp_context_paint_mode_defined(c));
  EXPECT_FALSE(kesp_context_image_defined(c));
  EXPECT_FALSE(kesp_context_display_defined(c));
  EXPECT_STREQ(gtk_type_name(GTK_OBJECT_TYPE(c)), "KespContext");
  EXPECT_STREQ(kesp_context_get_name(make("Mine")), "Mine");
}

// Each step is applied to the context "C" and must emit exactly the lines.
TEST_F(ContextTest, SettersSignalInOrderAndOnlyOnAChange) {
  // The steps share this context and each builds on the state left by the one before, so they
  // cannot be reordered. Opacity and paint mode signal even when the value is repeated; image and
  // display signal only on a change.
  KespContext* c = make("C");
  struct Step {
    const char* what;
    std::function<void()> act;
    Lines expected;
  } steps[] = {
      {"opacity", [&] { kesp_context_set_opacity(c, 0.5); }, {"C opacity 0.500000"}},
      {"same opacity", [&] { kesp_context_set_opacity(c, 0.5); }, {"C opacity 0.500000"}},
      {"mode", [&] { kesp_context_set_paint_mode(c, 3); }, {"C mode 3"}},
      {"same mode", [&] { kesp_context_set_paint_mode(c, 3); }, {"C mode 3"}},
      {"image", [&] { kesp_context_set_image(c, a_); }, {"C image A"}},
      {"same image", [&] { kesp_context_set_image(c, a_); }, {}},
      {"display of another image", [&] { kesp_context_set_display(c, d2_.display()); },
       {"C image B", "C display d2"}},
      {"same display", [&] { kesp_context_set_display(c, d2_.display()); }, {}},
      {"display of the same image", [&] { kesp_context_set_display(c, d3_.display()); },
       {"C image A", "C display d3"}},
      {"another display of that image", [&] { kesp_context_set_display(c, d1_.display()); },
       {"C display d1"}},
      {"no display keeps the image", [&] { kesp_context_set_display(c, nullptr); },
       {"C display none"}},
      {"image to none", [&] { kesp_context_set_image(c, nullptr); }, {"C image none"}},
  };
  for (auto& s : steps) {
    // A display brings its image along and the image signals first: going to d2 gives B and then
    // d2. From d3 to d1 the image stays A, so only the display line appears.
    s.act();
    EXPECT_EQ(log_signals_.take(), s.expected) << s.what;
  }
  // The display was already none before the last step, which is why clearing the image produced a
  // single line.
  EXPECT_EQ(kesp_context_get_display(c), nullptr);
  EXPECT_EQ(kesp_context_get_opacity(c), 0.5);
  EXPECT_EQ(kesp_context_get_paint_mode(c), 3);
}

TEST_F(ContextTest, NoneMeansTheCurrentContext) {
  KespContext* c = make("Current");
  // From here a null context stands for this one, in the setters and in the getters alike.
  kesp_context_set_current(c);
  kesp_context_set_opacity(nullptr, 0.25);
  kesp_context_set_display(nullptr, d2_.display());
  EXPECT_EQ(log_signals_.take(),
            (Lines{"Current opacity 0.250000", "Current image B", "Current display d2"}));
  EXPECT_EQ(kesp_context_get_opacity(nullptr), 0.25);
  EXPECT_EQ(kesp_context_get_image(nullptr), b_);
  EXPECT_STREQ(kesp_context_get_name(nullptr), "Current");
}

TEST_F(ContextTest, ChildReadsAndWritesThroughItsParent) {
  KespContext* parent = make("P");
  KespContext* child = make("K", nullptr, parent);
  // A new context defines its opacity, so it has to be undefined by hand to inherit; the image is
  // undefined from the start.
  kesp_context_define_opacity(child, FALSE);
  kesp_context_set_image(parent, a_);
  // Throws away the signals of the preparation above.
  log_signals_.take();

  // Undefined image and opacity: the parent holds them and signals.
  EXPECT_EQ(kesp_context_get_image(child), a_);
  kesp_context_set_image(child, b_);
  kesp_context_set_opacity(child, 0.75);
  EXPECT_EQ(log_signals_.take(), (Lines{"P image B", "P opacity 0.750000"}));
  EXPECT_EQ(kesp_context_get_image(parent), b_);
  // The field is read directly, past the getter that would resolve it: the write went to the
  // parent alone.
  EXPECT_EQ(child->image, nullptr);

  // A display set on the child: stored on the parent, its image too.
  kesp_context_set_display(child, d1_.display());
  EXPECT_EQ(log_signals_.take(), (Lines{"P image A", "P display d1"}));

  // Defined paint mode stays on the child.
  kesp_context_set_paint_mode(child, 7);
  EXPECT_EQ(log_signals_.take(), Lines{"K mode 7"});
  // The child's 7 must not leak upwards, so the parent still has its default.
  EXPECT_EQ(kesp_context_get_paint_mode(parent), 0);

  // Defining copies the inherited value and signals nothing; undefining
  // shows the parent's value again at once.
  kesp_context_define_image(child, TRUE);
  EXPECT_TRUE(kesp_context_image_defined(child));
  // Looks at the child's own field to see that the inherited image was really copied down.
  EXPECT_EQ(child->image, a_);
  kesp_context_set_image(parent, b_);
  log_signals_.take();
  // The parent has moved on to B, but a defined child answers from its copy.
  EXPECT_EQ(kesp_context_get_image(child), a_);
  kesp_context_define_image(child, FALSE);
  // Undefining hides the copy without erasing it: the child's field still holds A, which comes
  // back below once the parent is removed.
  EXPECT_EQ(kesp_context_get_image(child), b_);
  EXPECT_TRUE(log_signals_.take().empty());

  // A context without parent holds its attributes whatever its flag says.
  kesp_context_set_parent(child, nullptr);
  EXPECT_EQ(kesp_context_get_image(child), a_);
  // The opacity is still marked undefined, yet with no parent to pass it to, the child stores the
  // value and signals it under its own name.
  kesp_context_set_opacity(child, 0.1);
  EXPECT_EQ(log_signals_.take(), Lines{"K opacity 0.100000"});
}

TEST_F(ContextTest, TemplateGivesResolvedValuesAndItsOwnFlags) {
  KespContext* parent = make("P");
  kesp_context_set_opacity(parent, 0.3);
  kesp_context_set_image(parent, a_);
  KespContext* tmpl = make("T", nullptr, parent);
  // The template now inherits its opacity of 0.3 and its image A, and holds only the paint mode
  // itself.
  kesp_context_define_opacity(tmpl, FALSE);
  kesp_context_set_paint_mode(tmpl, 5);

  // Values are read through the template's parent, but that parent is not passed on. The flags are
  // taken as they stand, so opacity and image remain undefined in the copy although it carries
  // their values.
  KespContext* copy = make("Copy", tmpl, nullptr);
  EXPECT_EQ(copy->parent, nullptr);
  EXPECT_FALSE(kesp_context_opacity_defined(copy));
  EXPECT_TRUE(kesp_context_paint_mode_defined(copy));
  EXPECT_FALSE(kesp_context_image_defined(copy));
  // With no parent of its own it answers the inherited values as its own.
  EXPECT_EQ(kesp_context_get_opacity(copy), 0.3);
  EXPECT_EQ(kesp_context_get_paint_mode(copy), 5);
  EXPECT_EQ(kesp_context_get_image(copy), a_);
}

TEST_F(ContextTest, ObjectArgumentsCallTheSettersAndGetters) {
  KespContext* c = make("C");
  // The arguments are applied in the order given, and setting the display sets image B on the way.
  // The values pass through a variable argument list, so the opacity must be a double literal, and
  // the null ends the list.
  g_object_set(G_OBJECT(c), "KespContext::opacity", 0.4, "KespContext::paint_mode", 2,
               "KespContext::display", d2_.display(), nullptr);
  EXPECT_EQ(log_signals_.take(),
            (Lines{"C opacity 0.400000", "C mode 2", "C image B", "C display d2"}));
  double opacity = 0;
  int mode = 0;
  gpointer image = nullptr, display = nullptr;
  g_object_get(G_OBJECT(c), "KespContext::opacity", &opacity, "KespContext::paint_mode", &mode,
               "KespContext::image", &image, "KespContext::display", &display, nullptr);
  // An exact comparison works because the value stays a double all the way; passing through a
  // float would alter 0.4.
  EXPECT_EQ(opacity, 0.4);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(image, b_);
  EXPECT_EQ(display, d2_.display());
}

TEST_F(ContextTest, ChecksOnNoneGiveTheStandardTextsAndNeutralAnswers) {
  // Without a current context a null argument has nothing to resolve to, so the checks themselves
  // are reached.
  kesp_context_set_current(nullptr);
  // Answers an empty string when the message was logged and otherwise the wanted text, so that a
  // failure prints what was missing.
  auto critical_for = [&](const char* function, const char* expr) {
    std::string want = std::string("(") + function + "): assertion `" + expr + "' failed.";
    bool found = log_.contains(G_LOG_LEVEL_CRITICAL, want);
    // Cleared at each lookup, so a message from an earlier call cannot satisfy a later check.
    log_.clear();
    return found ? std::string() : want + " missing";
  };
  // A refused getter answers with a neutral value: full opacity, mode 0, or null for image and
  // name.
  EXPECT_EQ(kesp_context_get_opacity(nullptr), 1.0);
  EXPECT_EQ(critical_for("kesp_context_get_opacity", "(context) != NULL"), "");
  EXPECT_EQ(kesp_context_get_paint_mode(nullptr), 0);
  EXPECT_EQ(critical_for("kesp_context_get_paint_mode", "(context) != NULL"), "");
  EXPECT_EQ(kesp_context_get_image(nullptr), nullptr);
  EXPECT_EQ(critical_for("kesp_context_get_image", "(context) != NULL"), "");
  EXPECT_FALSE(kesp_context_display_defined(nullptr));
  EXPECT_EQ(critical_for("kesp_context_display_defined", "(context) != NULL"), "");
  kesp_context_set_display(nullptr, d1_.display());
  EXPECT_EQ(critical_for("kesp_context_set_display", "(context) != NULL"), "");
  EXPECT_EQ(kesp_context_get_name(nullptr), nullptr);
  EXPECT_EQ(critical_for("kesp_context_get_name", "(context) != NULL"), "");

  // Something that is no context.
  KespImage* not_a_context = a_;
  // The plain cast keeps the macro's own type check out of the way. An image is used and not a
  // wild address, because the check in the called function has to read the memory it is given.
  auto* fake = reinterpret_cast<KespContext*>(not_a_context);
  EXPECT_EQ(kesp_context_get_opacity(fake), 1.0);
  EXPECT_EQ(critical_for("kesp_context_get_opacity", "KESP_IS_CONTEXT (context)"), "");
  kesp_context_set_image(fake, b_);
  EXPECT_EQ(critical_for("kesp_context_set_image", "KESP_IS_CONTEXT (context)"), "");
  EXPECT_EQ(kesp_context_new("x", fake, nullptr), nullptr);
  EXPECT_EQ(critical_for("kesp_context_new", "!template || KESP_IS_CONTEXT (template)"), "");
  EXPECT_EQ(kesp_context_new("x", nullptr, fake), nullptr);
  EXPECT_EQ(critical_for("kesp_context_new", "!parent || KESP_IS_CONTEXT (parent)"), "");
  KespContext* c = make("C");
  kesp_context_set_parent(c, fake);
  EXPECT_EQ(critical_for("kesp_context_set_parent", "!parent || KESP_IS_CONTEXT (parent)"), "");
  // The refused parent was not stored, and the context stays without one.
  EXPECT_EQ(kesp_context_get_parent(c), nullptr);
  // None of the refused calls may have signalled on the real context either.
  EXPECT_TRUE(log_signals_.take().empty());
}

TEST_F(ContextTest, ManagerMakesUserContextThatFollowsTheImageSet) {
  // Creates the user context and makes it the current one, so a null context now means the user's.
  context_manager_init();
  KespContext* user = kesp_context_get_user();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(kesp_context_get_current(), user);
  EXPECT_STREQ(kesp_context_get_name(user), "User");
  EXPECT_STREQ(kesp_context_get_name(kesp_context_get_default()), "Default");
  EXPECT_STREQ(kesp_context_get_name(kesp_context_get_standard()), "Standard");
  EXPECT_EQ(kesp_context_get_standard(), kesp_context_get_standard());
  EXPECT_EQ(kesp_context_get_parent(user), nullptr);

  // This context belongs to the manager and not to made_, so the log is connected here and has to
  // be disconnected by hand further down.
  log_signals_.watch(user);
  kesp_context_set_display(user, d2_.display());
  EXPECT_EQ(log_signals_.take(), (Lines{"User image B", "User display d2"}));

  // Another image leaving the set changes nothing; the user's image does.
  qimage_delete(a_);
  // Keeps TearDown from deleting the image a second time.
  a_ = nullptr;
  EXPECT_TRUE(log_signals_.take().empty());
  EXPECT_EQ(kesp_context_get_image(user), b_);
  qimage_delete(b_);
  b_ = nullptr;
  // Only the image is reported; the loss of the image signals no change of display.
  EXPECT_EQ(log_signals_.take(), Lines{"User image none"});

  // Done before the manager lets the context go, so that its release cannot write into the log.
  for (auto& [ctx, ids] : log_signals_.connected)
    if (ctx == user)
      for (gulong id : ids) gtk_signal_disconnect(GTK_OBJECT(user), id);
  context_manager_free();
  EXPECT_EQ(kesp_context_get_user(), nullptr);
  EXPECT_EQ(kesp_context_get_current(), nullptr);
  EXPECT_EQ(kesp_context_get_default(), nullptr);

  // The released context is no longer reached from the image set.
  KespImage* later = qimage_new(2, 2, RGB);
  // A handler left connected to the image set would be called for the released context when this
  // image is deleted; the absence of criticals shows that none is.
  later->ref_count++;
  qimage_delete(later);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 0);
  context_manager_free();  // a second free does nothing
}

}  // namespace
