// Object base, sets, signals and object lists, without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/kesp_list.h"
#include "model/kesp_object.h"
#include "model/kesp_set.h"
#include "model/kesp_signal.h"
#include "tests/support/kesp_test.h"

namespace {

// A member type with one signal of each parameter form.
struct Thing {
  // The parent instance has to stay the first member, because GTK casts the same pointer between
  // Thing, KespObject and GtkObject.
  KespObject object;
  int destroyed;
};
struct ThingClass {
  KespObjectClass parent_class;
};
// Signal ids, in the order void, pointer, int, double, int4. They stay zero until thing_class_init
// runs, so a Thing must have been created before a test emits through them; SetUp takes care of
// that.
guint thing_signals[5];

void thing_class_init(ThingClass* klass) {
  GtkType t = G_TYPE_FROM_CLASS(klass);
  thing_signals[0] = kesp_signal_new("v", GTK_RUN_FIRST, t, 0, kesp_sigtype_void);
  thing_signals[1] = kesp_signal_new("p", GTK_RUN_FIRST, t, 0, kesp_sigtype_pointer);
  thing_signals[2] = kesp_signal_new("i", GTK_RUN_FIRST, t, 0, kesp_sigtype_int);
  thing_signals[3] = kesp_signal_new("d", GTK_RUN_LAST, t, 0, kesp_sigtype_double);
  thing_signals[4] = kesp_signal_new("i4", GtkSignalRunType(0), t, 0, kesp_sigtype_int4);
}

// Registers TestThing on the first call and returns the stored id afterwards, so the type name is
// registered once per process however many tests run.
GtkType thing_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("TestThing");
    info.object_size = sizeof(Thing);
    info.class_size = sizeof(ThingClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(thing_class_init);
    type = gtk_type_unique(KESP_TYPE_OBJECT, &info);
  }
  return type;
}

// A GtkObject starts out floating. Sinking it leaves the caller with one ordinary reference, which
// TearDown or the test itself must drop; the reference holder test counts on that starting value
// of 1.
GtkObject* thing_new() {
  GtkObject* o = GTK_OBJECT(gtk_type_new(thing_get_type()));
  kesp_object_sink(o);
  return o;
}

// Record shared by the callbacks below, since GTK handlers are plain functions with no access to
// the fixture. SetUp clears it, and some tests clear it again midway to look at one step alone.
std::vector<std::string> events;

// Turns a pointer into a letter by its index, so objs[0] is A and objs[2] is C. It compares
// addresses without dereferencing them, so a pointer no longer in the vector simply gives "?".
std::string name_of(gpointer p, const std::vector<GtkObject*>& objs) {
  for (size_t i = 0; i < objs.size(); i++)
    if (objs[i] == p) return std::string(1, char('A' + i));
  return "?";
}

// Points at the running fixture's objs so the callbacks can name objects. It must be set before a
// watched signal fires, because the callbacks dereference it.
std::vector<GtkObject*>* known = nullptr;

// Handles signals sent by a set or list: the emitter is ignored and the member passed as the
// argument is named, giving entries such as "add:B".
void on_set_signal(GtkObject*, gpointer obj, gpointer tag) {
  events.push_back(std::string(static_cast<const char*>(tag)) + ":" + name_of(obj, *known));
}

void on_member_signal(GtkObject* obj, gpointer tag) {
  events.push_back(std::string(static_cast<const char*>(tag)) + ":" + name_of(obj, *known));
}

class ObjectTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    events.clear();
    for (int i = 0; i < 4; i++) objs.push_back(thing_new());
    known = &objs;
  }
  // Releases the test's own references, skipping entries a test set to null after giving up its
  // reference. The warning count is read after these unrefs, so complaints raised while objects
  // die are counted too.
  void TearDown() override {
    for (GtkObject* o : objs)
      if (o) gtk_object_unref(o);
    EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
    KespTest::TearDown();
  }
  KespSet* watched_set(gboolean weak) {
    KespSet* set = kesp_set_new(thing_get_type(), weak);
    gtk_signal_connect(GTK_OBJECT(set), "add", GTK_SIGNAL_FUNC(on_set_signal), (gpointer) "add");
    gtk_signal_connect(GTK_OBJECT(set), "remove", GTK_SIGNAL_FUNC(on_set_signal),
                       (gpointer) "remove");
    gtk_signal_connect(GTK_OBJECT(set), "active_changed", GTK_SIGNAL_FUNC(on_set_signal),
                       (gpointer) "active");
    return set;
  }
  std::vector<GtkObject*> objs;
};

using Strings = std::vector<std::string>;

TEST_F(ObjectTest, TypesRegisterOnceUnderTheirParents) {
  EXPECT_EQ(kesp_object_get_type(), kesp_object_get_type());
  EXPECT_STREQ(gtk_type_name(KESP_TYPE_OBJECT), "KespObject");
  EXPECT_EQ(gtk_type_parent(KESP_TYPE_OBJECT), GTK_TYPE_OBJECT);
  EXPECT_STREQ(gtk_type_name(kesp_set_get_type()), "KespSet");
  EXPECT_EQ(gtk_type_parent(kesp_set_get_type()), KESP_TYPE_OBJECT);
  EXPECT_STREQ(gtk_type_name(kesp_list_get_type()), "KespList");
  EXPECT_EQ(gtk_type_parent(kesp_list_get_type()), KESP_TYPE_OBJECT);
}

// Handler forms of every signal type, connected before and after.
std::vector<std::string> calls;
void h_void(GtkObject*, gpointer d) { calls.push_back(std::string("void ") + (char*)d); }
void h_ptr(GtkObject*, gpointer p, gpointer d) {
  calls.push_back(std::string("ptr ") + (char*)p + " " + (char*)d);
}
void h_int(GtkObject*, gint i, gpointer d) {
  calls.push_back("int " + std::to_string(i) + " " + (char*)d);
}
void h_double(GtkObject*, gdouble x, gpointer d) {
  calls.push_back("double " + std::to_string(x) + " " + (char*)d);
}
// Adds " no-object" when the emitter is null, so the expected string without that suffix also
// proves that the object arrived.
void h_int4(GtkObject* o, gint a, gint b, gint c, gint e, gpointer d) {
  calls.push_back("int4 " + std::to_string(a) + "," + std::to_string(b) + "," +
                  std::to_string(c) + "," + std::to_string(e) + " " + (char*)d +
                  (o ? "" : " no-object"));
}

TEST_F(ObjectTest, MarshallersDeliverArgumentsInOrderToHandlersBeforeAndAfter) {
  GtkObject* o = objs[0];
  gtk_signal_connect(o, "v", GTK_SIGNAL_FUNC(h_void), (gpointer) "1");
  gtk_signal_connect_after(o, "v", GTK_SIGNAL_FUNC(h_void), (gpointer) "2");
  gtk_signal_connect(o, "p", GTK_SIGNAL_FUNC(h_ptr), (gpointer) "1");
  gtk_signal_connect(o, "i", GTK_SIGNAL_FUNC(h_int), (gpointer) "1");
  // The after handler is connected first here, so "1" before "2" in the result comes from the
  // before and after phases and not from connection order.
  gtk_signal_connect_after(o, "d", GTK_SIGNAL_FUNC(h_double), (gpointer) "2");
  gtk_signal_connect(o, "d", GTK_SIGNAL_FUNC(h_double), (gpointer) "1");
  gtk_signal_connect(o, "i4", GTK_SIGNAL_FUNC(h_int4), (gpointer) "1");
  calls.clear();
  gtk_signal_emit(o, thing_signals[0]);
  gtk_signal_emit(o, thing_signals[1], (gpointer) "x");
  gtk_signal_emit(o, thing_signals[2], -7);
  gtk_signal_emit(o, thing_signals[3], 0.25);
  // The values differ in sign and size: swapped arguments would change the text, and 400000 would
  // not survive being cut to 16 bits.
  gtk_signal_emit(o, thing_signals[4], 1, -2, 3, 400000);
  EXPECT_EQ(calls, (Strings{"void 1", "void 2", "ptr x 1", "int -7 1", "double 0.250000 1",
                            "double 0.250000 2", "int4 1,-2,3,400000 1"}));
}

TEST_F(ObjectTest, ASignalWithoutASignalTypeIsRefusedWithTheCheckMessage) {
  EXPECT_EQ(kesp_signal_new("untyped", GTK_RUN_FIRST, thing_get_type(), 0, nullptr), 0u);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL,
                            "(kesp_signal_new): assertion `signal_type != nullptr' failed."));
}

TEST_F(ObjectTest, SetAddRemoveAndForeachNewestFirst) {
  KespSet* set = watched_set(FALSE);
  EXPECT_TRUE(kesp_set_add(set, objs[0]));
  EXPECT_TRUE(kesp_set_add(set, objs[1]));
  EXPECT_TRUE(kesp_set_add(set, objs[2]));
  EXPECT_FALSE(kesp_set_add(set, objs[1]));  // a second add emits nothing
  Strings order;
  kesp_set_foreach(set, [](gpointer o, gpointer d) {
    static_cast<Strings*>(d)->push_back(name_of(o, *known));
  }, &order);
  EXPECT_EQ(order, (Strings{"C", "B", "A"}));
  EXPECT_TRUE(kesp_set_have(set, objs[1]));
  EXPECT_TRUE(kesp_set_remove(set, objs[1]));
  EXPECT_FALSE(kesp_set_have(set, objs[1]));
  EXPECT_FALSE(kesp_set_remove(set, objs[1]));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "assertion `node' failed."));
  // Both refused calls, the second add and the second remove, leave no entry, so six calls give
  // four events.
  EXPECT_EQ(events, (Strings{"add:A", "add:B", "add:C", "remove:B"}));
  EXPECT_EQ(kesp_set_type(set), thing_get_type());
  gtk_object_unref(GTK_OBJECT(set));
}

TEST_F(ObjectTest, TypedSetRefusesOtherTypesAndNullSet) {
  KespSet* set = kesp_set_new(thing_get_type(), FALSE);
  KespSet* other = kesp_set_new(GTK_TYPE_NONE, FALSE);
  EXPECT_FALSE(kesp_set_add(set, other));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL,
                            "assertion `GTK_CHECK_TYPE (val, set->type)' failed."));
  EXPECT_TRUE(kesp_set_add(other, set));  // untyped takes anything
  EXPECT_FALSE(kesp_set_add(nullptr, objs[0]));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "assertion `set' failed."));
  // Handlers need members of a known type, so an untyped set refuses this with a logged check;
  // kesp_set_add_handler treats the same condition as fatal in the death test below.
  kesp_set_remove_handler(other, 0);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "assertion `set->type != GTK_TYPE_NONE' failed."));
  gtk_object_unref(GTK_OBJECT(other));
  gtk_object_unref(GTK_OBJECT(set));
}

TEST(ObjectDeath, ProgrammingErrorsAreFatal) {
  // The threadsafe style starts the test program afresh for the dying child instead of only
  // forking, which avoids inheriting threads or locks in a half-used state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An untyped weak set is not allowed. The pattern is a regular expression, so the parentheses of
  // the asserted text are escaped.
  EXPECT_DEATH(kesp_set_new(GTK_TYPE_NONE, TRUE),
               "assertion failed: \\(!\\(type == GTK_TYPE_NONE && weak == TRUE\\)\\)");
  EXPECT_DEATH(
      {
        KespSet* set = kesp_set_new(thing_get_type(), FALSE);
        kesp_set_add_handler(set, nullptr, nullptr, nullptr);
      },
      "assertion failed: \\(signame\\)");
  EXPECT_DEATH(
      {
        KespSet* set = kesp_set_new(GTK_TYPE_NONE, FALSE);
        kesp_set_add_handler(set, "v", nullptr, nullptr);
      },
      "assertion failed: \\(set->type != GTK_TYPE_NONE\\)");
}

TEST_F(ObjectTest, HandlersReachPresentAndFutureMembersAndSlotsAreReused) {
  KespSet* set = kesp_set_new(thing_get_type(), FALSE);
  kesp_set_add(set, objs[0]);
  int h0 = kesp_set_add_handler(set, "v", GTK_SIGNAL_FUNC(on_member_signal), (gpointer) "h0");
  int h1 = kesp_set_add_handler(set, "v", GTK_SIGNAL_FUNC(on_member_signal), (gpointer) "h1");
  EXPECT_EQ(h0, 0);
  EXPECT_EQ(h1, 1);
  kesp_set_add(set, objs[1]);
  for (int i = 0; i < 2; i++) gtk_signal_emit(objs[i], thing_signals[0]);
  EXPECT_EQ(events, (Strings{"h0:A", "h1:A", "h0:B", "h1:B"}));

  kesp_set_remove_handler(set, h0);
  int h2 = kesp_set_add_handler(set, "v", GTK_SIGNAL_FUNC(on_member_signal), (gpointer) "h2");
  EXPECT_EQ(h2, 0);  // lowest free slot
  // C joins when slot 0 already holds h2, and a new member is connected in slot order, so it hears
  // h2 before h1. A and B had h1 first and got h2 later.
  kesp_set_add(set, objs[2]);
  events.clear();
  for (int i = 0; i < 3; i++) gtk_signal_emit(objs[i], thing_signals[0]);
  // exactly one connection per slot and member; h2 was connected after h1
  EXPECT_EQ(events, (Strings{"h1:A", "h2:A", "h1:B", "h2:B", "h2:C", "h1:C"}));

  // A removed member keeps none of the set's handlers.
  kesp_set_remove(set, objs[1]);
  events.clear();
  gtk_signal_emit(objs[1], thing_signals[0]);
  EXPECT_TRUE(events.empty());
  // Destroying the set disconnects every member silently.
  gtk_object_unref(GTK_OBJECT(set));
  gtk_signal_emit(objs[0], thing_signals[0]);
  EXPECT_TRUE(events.empty());
}

TEST_F(ObjectTest, WeakSetDropsDestroyedMemberAndClearsActive) {
  KespSet* set = watched_set(TRUE);
  kesp_set_add(set, objs[0]);
  kesp_set_add(set, objs[1]);
  kesp_set_add_handler(set, "v", GTK_SIGNAL_FUNC(on_member_signal), (gpointer) "h");
  kesp_set_set_active(set, objs[1]);
  kesp_set_set_active(set, objs[1]);  // already active: no signal
  kesp_set_set_active(set, objs[3]);  // not a member: nothing
  EXPECT_EQ(kesp_set_get_active(set), objs[1]);
  // Destroying only runs the object's destroy step; the test still holds a reference, so the
  // pointer stays valid for the checks that follow.
  gtk_object_destroy(objs[1]);
  // Three set_active calls give one active entry. Losing the active member resets it to null
  // without a further active_changed, which would have shown up as a fifth entry, "active:?".
  EXPECT_EQ(events, (Strings{"add:A", "add:B", "active:B", "remove:B"}));
  EXPECT_FALSE(kesp_set_have(set, objs[1]));
  EXPECT_EQ(kesp_set_get_active(set), nullptr);
  // Destroying again (as the last unref does) removes nothing more.
  gtk_object_destroy(objs[1]);
  EXPECT_EQ(events.size(), 4u);
  gtk_object_unref(GTK_OBJECT(set));
  // The set is gone; destroying a former member must not reach it.
  gtk_object_destroy(objs[0]);
}

TEST_F(ObjectTest, StrongListHoldsReferencesAndDestroyEmitsRemoveNewestFirst) {
  KespList* list = kesp_list_new(thing_get_type(), FALSE);
  gtk_signal_connect(GTK_OBJECT(list), "add", GTK_SIGNAL_FUNC(on_set_signal), (gpointer) "add");
  gtk_signal_connect(GTK_OBJECT(list), "remove", GTK_SIGNAL_FUNC(on_set_signal),
                     (gpointer) "remove");
  bool finalized = false;
  g_object_weak_ref(G_OBJECT(objs[0]), [](gpointer d, GObject*) { *static_cast<bool*>(d) = true; },
                    &finalized);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(kesp_list_add(list, objs[i]));
  EXPECT_FALSE(kesp_list_add(list, objs[0]));
  EXPECT_FALSE(kesp_list_add(list, list));  // wrong type
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL,
                            "assertion `GTK_CHECK_TYPE(val, list->type)' failed."));
  Strings order;
  kesp_list_foreach(list, [](gpointer o, gpointer d) {
    static_cast<Strings*>(d)->push_back(name_of(o, *known));
  }, &order);
  EXPECT_EQ(order, (Strings{"C", "B", "A"}));
  gtk_object_unref(objs[0]);  // the list keeps it alive
  EXPECT_FALSE(finalized);
  EXPECT_TRUE(kesp_list_have(list, objs[0]));
  GtkObject* a = objs[0];
  // The test no longer owns A, so the entry is cleared to keep TearDown from dropping a second
  // reference. This also removes A from the lookup in name_of.
  objs[0] = nullptr;
  gtk_object_unref(GTK_OBJECT(list));
  EXPECT_TRUE(finalized);
  // The last entry is A: its address is no longer in objs, so it shows as "?" while C and B keep
  // their letters.
  EXPECT_EQ(events, (Strings{"add:A", "add:B", "add:C", "remove:C", "remove:B", "remove:?"}));
  (void)a;
}

TEST_F(ObjectTest, WeakListDropsDestroyedMember) {
  KespList* list = kesp_list_new(thing_get_type(), TRUE);
  gtk_signal_connect(GTK_OBJECT(list), "remove", GTK_SIGNAL_FUNC(on_set_signal),
                     (gpointer) "remove");
  kesp_list_add(list, objs[0]);
  kesp_list_add(list, objs[1]);
  gtk_object_destroy(objs[0]);
  EXPECT_FALSE(kesp_list_have(list, objs[0]));
  EXPECT_EQ(events, (Strings{"remove:A"}));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(kesp_list_remove(list, objs[0]));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kesp_list_remove: can't find val\n");
  EXPECT_TRUE(kesp_list_remove(list, objs[1]));
  // No watch is left behind on the removed member.
  gtk_object_destroy(objs[1]);
  EXPECT_EQ(events, (Strings{"remove:A", "remove:B"}));
  gtk_object_unref(GTK_OBJECT(list));
}

}  // namespace

namespace {

// n points to the caller's counter, which must outlive the object it is connected to.
void count_destroy(GtkObject*, gpointer n) { ++*static_cast<int*>(n); }

TEST_F(ObjectTest, ReferenceHolderDropsExactlyTheReferenceItHolds) {
  int destroyed = 0;
  {
    // A new, still-floating object is adopted and finalized without the
    // toolkit's floating-finalize complaint (TearDown checks for warnings).
    GtkObject* fresh = GTK_OBJECT(gtk_type_new(thing_get_type()));
    // Connected while the object is still floating, so the counter sees the destroy that the
    // holder's last unref causes.
    gtk_signal_connect(fresh, "destroy", GTK_SIGNAL_FUNC(count_destroy), &destroyed);
    auto held = KespRef<GtkObject>::adopt(fresh);
    EXPECT_EQ(held.get(), fresh);
  }
  EXPECT_EQ(destroyed, 1);

  GtkObject* shared = objs[0];
  {
    auto a = KespRef<GtkObject>::ref(shared);
    EXPECT_EQ(G_OBJECT(shared)->ref_count, 2u);
    KespRef<GtkObject> b = std::move(a);  // moved, not copied: still one extra reference
    EXPECT_FALSE(a);
    EXPECT_EQ(G_OBJECT(shared)->ref_count, 2u);
    // The temporary takes its own reference before b gives up the old one, so the count ends at 2
    // and the object survives the change.
    b = KespRef<GtkObject>::ref(shared);  // assigning drops the old one first
    EXPECT_EQ(G_OBJECT(shared)->ref_count, 2u);
  }
  EXPECT_EQ(G_OBJECT(shared)->ref_count, 1u);

  auto c = KespRef<GtkObject>::ref(shared);
  // release empties c without lowering the count, so the reference must be dropped by hand; that
  // brings the count back to the 1 that TearDown releases.
  GtkObject* given = c.release();  // the caller owns it now
  EXPECT_FALSE(c);
  EXPECT_EQ(G_OBJECT(shared)->ref_count, 2u);
  gtk_object_unref(given);
}

}  // namespace
