// The procedure database core: registration and lookup, execution by array
// and by variable arguments, calling errors, pass-through, zeroing, argument
// arrays and image IDs.
#include <glib-object.h>
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "model/parasite.h"
#include "pdb/procedural_db.h"
#include "tests/support/kesp_test.h"

namespace {

// A record built at run time, with its definitions kept alive beside it.
struct TestProc {
  // rec.name points into this string and rec.args and rec.values into the vectors below, so a
  // TestProc has to stay where it was built and outlive its registration; a copy's record would
  // still point into the original.
  std::string name;
  std::vector<ProcedureArgDef> args;
  std::vector<ProcedureArgDef> values;
  ProcedureRecord rec{};

  // The two type lists become full definitions with placeholder names, since these tests look only
  // at the types. The type defaults to INTERNAL, which is run through the marshal.
  TestProc(std::string n, std::vector<PDBArgType> arg_types, std::vector<PDBArgType> value_types,
           MarshalFunc marshal, ProcType type = INTERNAL)
      : name(std::move(n)) {
    // Both vectors must be complete before data() is taken further down, because a later push_back
    // could move their storage and leave the record pointing at freed memory.
    for (PDBArgType t : arg_types) args.push_back({t, "arg", "an argument"});
    for (PDBArgType t : value_types) values.push_back({t, "value", "a value"});
    rec.name = name.c_str();
    rec.blurb = "blurb";
    rec.help = "help";
    rec.author = "author";
    rec.copyright = "copyright";
    rec.date = "2026";
    rec.proc_type = type;
    rec.num_args = static_cast<gint32>(args.size());
    // A procedure without arguments gets a null list beside its zero count, and the same holds for
    // values below.
    rec.args = args.empty() ? nullptr : args.data();
    rec.num_values = static_cast<gint32>(values.size());
    rec.values = values.empty() ? nullptr : values.data();
    rec.exec.marshal = marshal;
  }
};

// What the marshals saw.
struct Calls {
  // Tests compare the whole vector, which checks the number of runs as well as their sequence.
  std::vector<std::string> order;  // which marshal ran, in order
  // Only the addresses are kept, to show that the marshals were handed the caller's own array and
  // not a copy.
  std::vector<Argument*> args_seen;
  gpointer last_pointer = nullptr;  // the echo's last argument, as a pointer
  // The failing, passing and oldest marshals also size their results by this record, so a test
  // must set it before it executes any of them.
  TestProc* echo = nullptr;         // the record the echo marshal answers for
} calls;

// Copies every argument into the value of the same position, deep, so that
// destroying the result frees only the copies.
Argument* echo_marshal(Argument* args) {
  calls.order.push_back("echo");
  calls.args_seen.push_back(args);
  // A marshal receives nothing but the argument array, so the record it answers for has to come
  // from the shared state.
  ProcedureRecord* rec = &calls.echo->rec;
  Argument* r = procedural_db_return_args(rec, TRUE);
  // The last argument is the interesting one: an array comes after its count, and a lone argument
  // is both first and last.
  if (rec->num_args > 0) calls.last_pointer = args[rec->num_args - 1].value.pdb_pointer;
  // Holds the latest PDB_INT32 seen, which is the length of an array that follows it. An array
  // with no count before it would be copied as empty.
  gint32 count = 0;
  for (gint32 i = 0; i < rec->num_args; i++) {
    // Values sit one place later than arguments because element 0 is the status. The record must
    // therefore declare at least as many values as arguments, in the same types, or this would
    // write past the result.
    Argument& out = r[i + 1];
    const Argument& in = args[i];
    switch (in.arg_type) {
      case PDB_INT32:
        count = in.value.pdb_int;
        out.value = in.value;
        break;
      case PDB_STRING:
        out.value.pdb_pointer = g_strdup(static_cast<char*>(in.value.pdb_pointer));
        break;
      case PDB_INT32ARRAY:
      case PDB_FLOATARRAY:
      case PDB_INT16ARRAY:
      case PDB_INT8ARRAY: {
        // Bytes per element: three 16-bit integers take 2 * 3 = 6 bytes, three doubles 8 * 3 = 24.
        gsize size = in.arg_type == PDB_INT32ARRAY   ? 4
                     : in.arg_type == PDB_FLOATARRAY ? 8
                     : in.arg_type == PDB_INT16ARRAY ? 2
                                                     : 1;
        out.value.pdb_pointer = g_memdup2(in.value.pdb_pointer, size * count);
        break;
      }
      case PDB_STRINGARRAY: {
        auto** src = static_cast<char**>(in.value.pdb_pointer);
        // The strings are duplicated as well as the array, since destroying a counted string array
        // frees both.
        char** dst = g_new0(char*, count);
        for (gint32 j = 0; j < count; j++) dst[j] = g_strdup(src[j]);
        out.value.pdb_pointer = dst;
        break;
      }
      case PDB_COLOR:
        // A color is three bytes and has no count in front of it.
        out.value.pdb_pointer = g_memdup2(in.value.pdb_pointer, 3);
        break;
      case PDB_PARASITE:
        out.value.pdb_pointer = parasite_copy(static_cast<KespParasite*>(in.value.pdb_pointer));
        break;
      default:
        // Numbers, IDs and the region own no memory, so copying the value is enough.
        out.value = in.value;
        break;
    }
  }
  return r;
}

// Fails after filling its values with allocated strings, which the database
// must free before it zeroes them.
Argument* failing_marshal(Argument*) {
  calls.order.push_back("failing");
  // FALSE sets the status to PDB_EXECUTION_ERROR, but the values still have their declared types
  // here, so the loop can pick out the strings. It starts at 1 to skip the status.
  Argument* r = procedural_db_return_args(&calls.echo->rec, FALSE);
  for (gint32 i = 1; i <= calls.echo->rec.num_values; i++)
    if (r[i].arg_type == PDB_STRING) r[i].value.pdb_pointer = g_strdup("leftover");
  return r;
}

// Builds a successful result and then overwrites the status, which asks the database to try the
// next older record of the same name. The values stay zero, so a result left over from this
// marshal can be told from the 42 of the oldest one.
Argument* pass_marshal(Argument* args) {
  calls.order.push_back("pass");
  calls.args_seen.push_back(args);
  Argument* r = procedural_db_return_args(&calls.echo->rec, TRUE);
  r[0].value.pdb_int = PDB_PASS_THROUGH;
  return r;
}

Argument* oldest_marshal(Argument* args) {
  calls.order.push_back("oldest");
  calls.args_seen.push_back(args);
  Argument* r = procedural_db_return_args(&calls.echo->rec, TRUE);
  r[1].value.pdb_int = 42;
  return r;
}

// Kept apart from calls.echo, which names the older record in the test where both are in play.
TestProc* self_removing = nullptr;
// Takes its own record out of the database while the database is still running it, then asks for a
// pass-through, so the walk has lost the place from which it would go on.
Argument* self_removing_marshal(Argument*) {
  calls.order.push_back("self_removing");
  procedural_db_unregister_record(&self_removing->rec);
  // Unregistering does not end the record's life: the test still owns it, so its value list can be
  // read here.
  Argument* r = procedural_db_return_args(&self_removing->rec, TRUE);
  r[0].value.pdb_int = PDB_PASS_THROUGH;
  return r;
}

// Each test starts with an empty database and an empty call log, so that expectations on order and
// lookup depend on that test's own registrations.
class PdbCore : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    calls = Calls{};
    procedural_db_init();
  }
  void TearDown() override {
    // The records a test declared as locals are already destroyed when this runs, because the test
    // body has returned by then.
    procedural_db_free();
    KespTest::TearDown();
  }
};

// Records of one name stack up. Lookup and execution use the newest, and unregistering by name
// takes off the newest, so two removals are needed before the name is unknown.
TEST_F(PdbCore, NewerRecordHidesOlderAndUnregisterBringsItBack) {
  TestProc older("t_shadow", {}, {PDB_INT32}, oldest_marshal);
  TestProc newer("t_shadow", {}, {PDB_INT32}, echo_marshal);
  calls.echo = &older;
  procedural_db_register(&older.rec);
  EXPECT_EQ(procedural_db_lookup("t_shadow"), &older.rec);
  procedural_db_register(&newer.rec);
  EXPECT_EQ(procedural_db_lookup("t_shadow"), &newer.rec);

  calls.echo = &newer;
  // The record takes no arguments, so the echo copies nothing; what counts is that its marshal ran
  // and not the older one's.
  Argument* r = procedural_db_execute("t_shadow", nullptr);
  procedural_db_destroy_args(r, 2);
  EXPECT_EQ(calls.order, std::vector<std::string>({"echo"}));

  procedural_db_unregister("t_shadow");
  EXPECT_EQ(procedural_db_lookup("t_shadow"), &older.rec);
  procedural_db_unregister("t_shadow");
  EXPECT_EQ(procedural_db_lookup("t_shadow"), nullptr);
  procedural_db_unregister("t_shadow");  // unknown now: ignored
  procedural_db_unregister(nullptr);
  EXPECT_EQ(procedural_db_lookup(nullptr), nullptr);
}

TEST_F(PdbCore, UnregisteringARecordRemovesExactlyThatOne) {
  // Two plug-ins' temporary procedures of one name: closing the first must
  // leave the second's record registered.
  TestProc first("t_temp", {}, {}, echo_marshal, TEMPORARY);
  TestProc second("t_temp", {}, {}, echo_marshal, TEMPORARY);
  procedural_db_register(&first.rec);
  procedural_db_register(&second.rec);
  // The first record is the hidden, older one. A removal by name would have dropped the second
  // instead, so this only passes if the record's address decides.
  procedural_db_unregister_record(&first.rec);
  EXPECT_EQ(procedural_db_lookup("t_temp"), &second.rec);
  procedural_db_unregister_record(&first.rec);  // no longer there: ignored
  procedural_db_unregister_record(&second.rec);
  EXPECT_EQ(procedural_db_lookup("t_temp"), nullptr);
}

TEST_F(PdbCore, RecordWithoutNameIsRefused) {
  TestProc unnamed("x", {}, {}, echo_marshal);
  // The constructor always sets a name, so it has to be cleared afterwards.
  unnamed.rec.name = nullptr;
  procedural_db_register(&unnamed.rec);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "procedure->name != nullptr"));
  int n = 0;
  // Walks the database to show that the refused record was not stored; the counter travels through
  // the user data pointer because the callback cannot capture it.
  procedural_db_foreach([](const char*, ProcedureRecord*, gpointer d) { ++*static_cast<int*>(d); },
                        &n);
  EXPECT_EQ(n, 0);
}

// The two ways of calling differ here: execution by array returns null, while the variable
// argument form returns a single status element.
TEST_F(PdbCore, UnknownNameGivesNullOrACallingErrorOfOneElement) {
  EXPECT_EQ(procedural_db_execute("t_nowhere", nullptr), nullptr);
  EXPECT_EQ(procedural_db_execute(nullptr, nullptr), nullptr);
  // Starts at an unlikely number to show that the call writes it. The count leaves out the status,
  // so 0 goes with an array of one element.
  int n = 99;
  Argument* r = procedural_db_run_proc("t_nowhere", &n, PDB_INT32, 1, PDB_END);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(r[0].arg_type, PDB_STATUS);
  EXPECT_EQ(r[0].value.pdb_int, PDB_CALLING_ERROR);
  procedural_db_destroy_args(r, 1);
}

// One argument of each type (arrays after their count), echoed back.
struct TypeCase {
  PDBArgType type;
  // True when the type needs a PDB_INT32 count in front of it, which moves the tested argument and
  // its value one place up.
  bool array;
};

// Combining the fixture with the parameter gives each type its own fresh database and log.
class PdbEveryType : public PdbCore, public ::testing::WithParamInterface<TypeCase> {};

// Sends the same data through both calling forms and checks both results with one function, so the
// forms cannot drift apart.
TEST_P(PdbEveryType, ByArrayAndByVariableArguments) {
  const TypeCase tc = GetParam();
  std::vector<PDBArgType> types;
  if (tc.array) types.push_back(PDB_INT32);
  types.push_back(tc.type);
  // The same list serves as arguments and values, as the echo marshal requires.
  TestProc echo("t_echo", types, types, echo_marshal);
  calls.echo = &echo;
  procedural_db_register(&echo.rec);

  // The samples are chosen to show lost width or a copy that stops early: 2147483647 needs all 32
  // bits, 300 does not fit in a byte, 200 and 255 exceed a signed byte, and an empty string sits
  // in the middle of the string array.
  gint32 ints[3] = {-7, 0, 2147483647};
  gint16 shorts[3] = {-2, 300, 7};
  guint8 bytes[3] = {1, 200, 255};
  double doubles[3] = {0.5, -1e300, 3.25};
  char s0[] = "alpha", s1[] = "", s2[] = "gamma";
  char* strings[3] = {s0, s1, s2};
  guint8 color[3] = {10, 20, 30};
  char text[] = "some text";
  KespParasite* parasite = parasite_new("test-parasite", 1, 3, "abc");

  Argument args[2] = {};
  // The argument under test, at index 1 when a count comes first and at index 0 otherwise.
  Argument& a = args[tc.array ? 1 : 0];
  if (tc.array) {
    args[0].arg_type = PDB_INT32;
    // Must match the length of every sample array above.
    args[0].value.pdb_int = 3;
  }
  a.arg_type = tc.type;
  switch (tc.type) {
    case PDB_FLOAT: a.value.pdb_float = 2.5; break;
    case PDB_STRING: a.value.pdb_pointer = text; break;
    case PDB_INT32ARRAY: a.value.pdb_pointer = ints; break;
    case PDB_INT16ARRAY: a.value.pdb_pointer = shorts; break;
    case PDB_INT8ARRAY: a.value.pdb_pointer = bytes; break;
    case PDB_FLOATARRAY: a.value.pdb_pointer = doubles; break;
    case PDB_STRINGARRAY: a.value.pdb_pointer = strings; break;
    case PDB_COLOR: a.value.pdb_pointer = color; break;
    case PDB_PARASITE: a.value.pdb_pointer = parasite; break;
    case PDB_REGION: break;
    // Covers the integer types and the ID types alike. The echo never resolves an ID, so no such
    // object needs to exist, and -123456 would not survive being cut to 16 or 8 bits.
    default: a.value.pdb_int = -123456; break;
  }

  // A failed ASSERT leaves only this function, not the test. The value is at index 1, or at index
  // 2 for an array, after the status and the echoed count.
  auto check = [&](Argument* r) {
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0].value.pdb_int, PDB_SUCCESS);
    const Argument& v = r[tc.array ? 2 : 1];
    EXPECT_EQ(v.arg_type, tc.type);
    switch (tc.type) {
      case PDB_FLOAT: EXPECT_EQ(v.value.pdb_float, 2.5); break;
      case PDB_STRING: EXPECT_STREQ(static_cast<char*>(v.value.pdb_pointer), text); break;
      // The samples are captured by reference and keep their array type, so sizeof gives the full
      // size, 12 bytes here.
      case PDB_INT32ARRAY: EXPECT_EQ(memcmp(v.value.pdb_pointer, ints, sizeof ints), 0); break;
      case PDB_INT16ARRAY: EXPECT_EQ(memcmp(v.value.pdb_pointer, shorts, sizeof shorts), 0); break;
      case PDB_INT8ARRAY: EXPECT_EQ(memcmp(v.value.pdb_pointer, bytes, sizeof bytes), 0); break;
      case PDB_FLOATARRAY: EXPECT_EQ(memcmp(v.value.pdb_pointer, doubles, sizeof doubles), 0); break;
      case PDB_STRINGARRAY: {
        auto** got = static_cast<char**>(v.value.pdb_pointer);
        for (int j = 0; j < 3; j++) EXPECT_STREQ(got[j], strings[j]);
        break;
      }
      case PDB_COLOR: EXPECT_EQ(memcmp(v.value.pdb_pointer, color, 3), 0); break;
      case PDB_PARASITE:
        // Compared by content, since the result holds a copy at another address.
        EXPECT_TRUE(parasite_compare(static_cast<KespParasite*>(v.value.pdb_pointer), parasite));
        break;
      case PDB_REGION: break;
      default: EXPECT_EQ(v.value.pdb_int, -123456); break;
    }
  };

  Argument* r = procedural_db_execute("t_echo", args);
  check(r);
  procedural_db_destroy_args(r, echo.rec.num_values + 1);

  int n = -1;
  // Variable arguments are not converted to a declared type, so each group must be passed as
  // exactly what the callee reads: a double, a pointer, an int, or nothing at all for a region.
  switch (tc.type) {
    case PDB_FLOAT:
      r = procedural_db_run_proc("t_echo", &n, PDB_FLOAT, 2.5, PDB_END);
      break;
    case PDB_REGION:
      r = procedural_db_run_proc("t_echo", &n, PDB_REGION, PDB_END);
      break;
    case PDB_STRING:
    case PDB_COLOR:
    case PDB_PARASITE:
      r = procedural_db_run_proc("t_echo", &n, tc.type, a.value.pdb_pointer, PDB_END);
      break;
    default:
      // The count goes in as a type and value pair of its own before the array's pair.
      if (tc.array)
        r = procedural_db_run_proc("t_echo", &n, PDB_INT32, 3, tc.type, a.value.pdb_pointer, PDB_END);
      else
        r = procedural_db_run_proc("t_echo", &n, tc.type, -123456, PDB_END);
  }
  EXPECT_EQ(n, echo.rec.num_values);
  check(r);
  // Pointers reach the marshal whole (no truncation to 32 bits).
  if (tc.array || tc.type == PDB_STRING || tc.type == PDB_COLOR || tc.type == PDB_PARASITE) {
    EXPECT_EQ(calls.last_pointer, a.value.pdb_pointer);
  }
  procedural_db_destroy_args(r, n + 1);  // frees the parasite's copy too
  // Freed last because both checks compare against it.
  parasite_free(parasite);
  // Calling errors are logged at this level, so a silent log shows that neither form found a
  // mismatch.
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
}

// One case per type, with the flag set for exactly the five array types.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, PdbEveryType,
    ::testing::Values(TypeCase{PDB_INT32, false}, TypeCase{PDB_INT16, false},
                      TypeCase{PDB_INT8, false}, TypeCase{PDB_FLOAT, false},
                      TypeCase{PDB_STRING, false}, TypeCase{PDB_INT32ARRAY, true},
                      TypeCase{PDB_INT16ARRAY, true}, TypeCase{PDB_INT8ARRAY, true},
                      TypeCase{PDB_FLOATARRAY, true}, TypeCase{PDB_STRINGARRAY, true},
                      TypeCase{PDB_COLOR, false}, TypeCase{PDB_REGION, false},
                      TypeCase{PDB_DISPLAY, false}, TypeCase{PDB_IMAGE, false},
                      TypeCase{PDB_LAYER, false}, TypeCase{PDB_CHANNEL, false},
                      TypeCase{PDB_DRAWABLE, false}, TypeCase{PDB_SELECTION, false},
                      TypeCase{PDB_BOUNDARY, false}, TypeCase{PDB_PATH, false},
                      TypeCase{PDB_PARASITE, false}, TypeCase{PDB_STATUS, false}),
    [](const ::testing::TestParamInfo<TypeCase>& info) {
      // The type name becomes part of the test name, which may hold only letters, digits and
      // underscores. A type the database does not know would give a name with spaces and
      // parentheses, which is not allowed.
      return std::string(procedural_db_type_name(info.param.type));
    });

// If a value were read after PDB_REGION, the word PDB_INT32 would be swallowed and 7 taken for the
// next type. Getting 7 back as the second value shows that the reading stayed in step.
TEST_F(PdbCore, RegionTakesOnlyItsTypeWord) {
  TestProc echo("t_region", {PDB_REGION, PDB_INT32}, {PDB_REGION, PDB_INT32}, echo_marshal);
  calls.echo = &echo;
  procedural_db_register(&echo.rec);
  int n = 0;
  Argument* r = procedural_db_run_proc("t_region", &n, PDB_REGION, PDB_INT32, 7, PDB_END);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].value.pdb_int, PDB_SUCCESS);
  EXPECT_EQ(r[2].value.pdb_int, 7);
  procedural_db_destroy_args(r, n + 1);
}

TEST_F(PdbCore, WrongTypeOrTooFewArgumentsIsACallingErrorAndNothingRuns) {
  // The first value is declared as a string, so finding PDB_INT32 there below shows that a failed
  // call changes the types of its values.
  TestProc echo("t_strict", {PDB_INT32, PDB_STRING}, {PDB_STRING, PDB_INT32}, echo_marshal);
  calls.echo = &echo;
  procedural_db_register(&echo.rec);

  char text[] = "x";
  // The first element is right and the second wrong, so a check that stopped after the first
  // argument would miss it.
  Argument wrong[2] = {{PDB_INT32, {}}, {PDB_FLOAT, {}}};
  Argument right[2] = {{PDB_INT32, {}}, {PDB_STRING, {}}};
  right[1].value.pdb_pointer = text;
  struct Case {
    const char* what;
    Argument* args;
    int nargs;
  } cases[] = {{"mismatched type", wrong, -1},
               {"one argument of two", right, 1},
               {"no arguments", nullptr, 0},
               {"no array at all", nullptr, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so that a message from an earlier one cannot satisfy the check.
    log_.clear();
    Argument* r = procedural_db_execute_n("t_strict", c.args, c.nargs);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0].arg_type, PDB_STATUS);
    EXPECT_EQ(r[0].value.pdb_int, PDB_CALLING_ERROR);
    // The array keeps its full length of three on failure. Each value becomes a zero PDB_INT32,
    // which leaves nothing for the destroy call to free as a pointer.
    for (int i = 1; i <= 2; i++) {
      EXPECT_EQ(r[i].arg_type, PDB_INT32);
      EXPECT_EQ(r[i].value.pdb_pointer, nullptr);
    }
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "PDB calling error t_strict"));
    procedural_db_destroy_args(r, 3);
  }
  EXPECT_TRUE(calls.order.empty());
}

// A mismatch met while reading variable arguments gives null, unlike the error array that
// execution by array returns.
TEST_F(PdbCore, RunProcMismatchAndMissingPairNameBothTypes) {
  TestProc echo("t_pairs", {PDB_INT32, PDB_FLOAT}, {}, echo_marshal);
  calls.echo = &echo;
  procedural_db_register(&echo.rec);
  int n = -1;
  // The list ends where the second pair should start, so PDB_END itself is read as a type and
  // reported by its number.
  EXPECT_EQ(procedural_db_run_proc("t_pairs", &n, PDB_INT32, 1, PDB_END), nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                            "Incorrect arguments passed to procedural_db_run_proc:\n"
                            "Argument 2 to 't_pairs' should be a PDB_FLOAT, but got passed a "
                            "(PDB type 22 unknown)"));
  log_.clear();
  // The message counts arguments from 1 and names the first pair that does not fit.
  EXPECT_EQ(procedural_db_run_proc("t_pairs", &n, PDB_STRING, "x", PDB_END), nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                            "Argument 1 to 't_pairs' should be a PDB_INT32, but got passed a "
                            "PDB_STRING"));
  EXPECT_TRUE(calls.order.empty());
}

// The marshal fills the first and third values with strings, and the float between them stays
// zero. All three must come back as zero integers, whatever they held.
TEST_F(PdbCore, FailureZeroesAndFreesEveryValue) {
  TestProc failing("t_fail", {}, {PDB_STRING, PDB_FLOAT, PDB_STRING}, failing_marshal);
  calls.echo = &failing;
  procedural_db_register(&failing.rec);
  Argument* r = procedural_db_execute("t_fail", nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].value.pdb_int, PDB_EXECUTION_ERROR);
  for (int i = 1; i <= 3; i++) {
    EXPECT_EQ(r[i].arg_type, PDB_INT32);
    EXPECT_EQ(r[i].value.pdb_pointer, nullptr);
  }
  procedural_db_destroy_args(r, 4);  // the leak checker sees the strings freed
}

TEST_F(PdbCore, PassThroughWalksOlderRecordsWithTheSameArguments) {
  TestProc oldest("t_chain", {PDB_INT32}, {PDB_INT32}, oldest_marshal);
  TestProc middle("t_chain", {PDB_INT32}, {PDB_INT32}, pass_marshal);
  TestProc newest("t_chain", {PDB_INT32}, {PDB_INT32}, pass_marshal);
  // One record can serve all three marshals because the three share the same signature.
  calls.echo = &oldest;
  procedural_db_register(&oldest.rec);
  procedural_db_register(&middle.rec);
  procedural_db_register(&newest.rec);
  Argument args[1] = {{PDB_INT32, {}}};
  Argument* r = procedural_db_execute("t_chain", args);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(calls.order, std::vector<std::string>({"pass", "pass", "oldest"}));
  // Every record in the chain must get the caller's own array, so a marshal that changed its
  // arguments would change them for the older ones too.
  for (Argument* seen : calls.args_seen) EXPECT_EQ(seen, args);
  EXPECT_EQ(r[0].value.pdb_int, PDB_SUCCESS);
  EXPECT_EQ(r[1].value.pdb_int, 42);
  procedural_db_destroy_args(r, 2);

  // A pass-through from the oldest record is returned as it is.
  procedural_db_unregister_record(&oldest.rec);
  // With the oldest record gone, the walk has nowhere left to go after the middle one, so that
  // record's pass-through status and zero value reach the caller.
  calls.order.clear();
  r = procedural_db_execute("t_chain", args);
  EXPECT_EQ(calls.order, std::vector<std::string>({"pass", "pass"}));
  EXPECT_EQ(r[0].value.pdb_int, PDB_PASS_THROUGH);
  EXPECT_EQ(r[1].value.pdb_int, 0);
  procedural_db_destroy_args(r, 2);
}

// Once the running record has left the database there is no place to continue from, so the older
// record must not run even though it is still registered.
TEST_F(PdbCore, PassThroughFromARecordThatLeftDuringItsRunEndsTheWalk) {
  TestProc older("t_leaving", {}, {PDB_INT32}, oldest_marshal);
  TestProc leaving("t_leaving", {}, {PDB_INT32}, self_removing_marshal);
  self_removing = &leaving;
  // The older marshal is not expected to run. Should it do so, this gives it a valid record, and
  // the test fails on the order instead of crashing.
  calls.echo = &older;
  procedural_db_register(&older.rec);
  procedural_db_register(&leaving.rec);
  Argument* r = procedural_db_execute("t_leaving", nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(calls.order, std::vector<std::string>({"self_removing"}));
  EXPECT_EQ(r[0].value.pdb_int, PDB_PASS_THROUGH);
  procedural_db_destroy_args(r, 2);
  EXPECT_EQ(procedural_db_lookup("t_leaving"), &older.rec);
}

// The record is never registered, as only its value list is needed. Even with a failure status the
// values keep their declared types here; it is execution that turns them into zero integers.
TEST_F(PdbCore, ReturnArgsAreTypedAndZero) {
  TestProc p("t_ret", {}, {PDB_STRING, PDB_FLOAT, PDB_IMAGE, PDB_STRINGARRAY}, echo_marshal);
  for (int success : {1, 0}) {
    Argument* r = procedural_db_return_args(&p.rec, success);
    EXPECT_EQ(r[0].arg_type, PDB_STATUS);
    EXPECT_EQ(r[0].value.pdb_int, success ? PDB_SUCCESS : PDB_EXECUTION_ERROR);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(r[i + 1].arg_type, p.values[i].arg_type);
      EXPECT_EQ(r[i + 1].value.pdb_pointer, nullptr);
    }
    procedural_db_destroy_args(r, 5);  // zero values free nothing
  }
}

TEST_F(PdbCore, DestroyFreesStringArraysByThePrecedingCount) {
  // Counted: three strings and the array are freed (the leak checker and
  // the address checker see any difference).
  Argument* a = g_new0(Argument, 3);
  a[0].arg_type = PDB_STATUS;
  // The integer directly before the string array is what tells the destroy call how many strings
  // to free.
  a[1].arg_type = PDB_INT32;
  a[1].value.pdb_int = 3;
  a[2].arg_type = PDB_STRINGARRAY;
  char** strings = g_new(char*, 3);
  for (int i = 0; i < 3; i++) strings[i] = g_strdup_printf("s%d", i);
  a[2].value.pdb_pointer = strings;
  procedural_db_destroy_args(a, 3);

  // Uncounted: only the array is freed; the strings stay the test's.
  char* kept = g_strdup("kept");
  Argument* b = g_new0(Argument, 2);
  b[0].arg_type = PDB_STATUS;
  // The element before this one is the status and not a PDB_INT32, so there is no count to go by.
  b[1].arg_type = PDB_STRINGARRAY;
  char** one = g_new(char*, 1);
  one[0] = kept;
  b[1].value.pdb_pointer = one;
  procedural_db_destroy_args(b, 2);
  // Reading the string after the destroy call, and then freeing it, would be caught by the address
  // checker had it been freed already.
  EXPECT_STREQ(kept, "kept");
  g_free(kept);

  // A null array is ignored, whatever count comes with it.
  procedural_db_destroy_args(nullptr, 4);
}

TEST_F(PdbCore, TypeNames) {
  EXPECT_STREQ(procedural_db_type_name(PDB_INT32), "PDB_INT32");
  EXPECT_STREQ(procedural_db_type_name(PDB_COLOR), "PDB_COLOR");
  EXPECT_STREQ(procedural_db_type_name(PDB_STATUS), "PDB_STATUS");
  // The name of an unknown type is allocated for the caller, so it is freed here, while the known
  // names above are not.
  for (gint32 unknown : {22, -1, 1000}) {
    char* name = const_cast<char*>(procedural_db_type_name(unknown));
    EXPECT_EQ(std::string(name), "(PDB type " + std::to_string(unknown) + " unknown)");
    g_free(name);
  }
}

// No runner is installed in this fixture, so these records cannot run. The value 7 is cast in to
// cover a type other than the named ones.
TEST_F(PdbCore, PluginRecordsWithoutAHostFailWithTheirFullArray) {
  for (ProcType type : {PLUGIN, EXTENSION, TEMPORARY, static_cast<ProcType>(7)}) {
    TestProc p("t_plug", {PDB_INT32}, {PDB_STRING, PDB_INT32}, nullptr, type);
    p.rec.exec.filename = nullptr;
    procedural_db_register(&p.rec);
    Argument args[1] = {{PDB_INT32, {}}};
    Argument* r = procedural_db_execute("t_plug", args);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0].value.pdb_int, PDB_EXECUTION_ERROR);
    EXPECT_EQ(r[1].arg_type, PDB_INT32);
    EXPECT_EQ(r[2].value.pdb_int, 0);
    procedural_db_destroy_args(r, 3);
    // The database keeps a pointer to the record, which is destroyed at the end of each pass, so
    // it has to be taken out first.
    procedural_db_unregister_record(&p.rec);
  }
}

// Image IDs, on plain objects standing for images.
TEST_F(PdbCore, ImageIdsAreGivenInOrderAndNeverReused) {
  GObject* a = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
  GObject* b = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
  GObject* c = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
  // The casts hold only as long as the ID functions use nothing of an image beyond what a plain
  // object has.
  auto* ia = reinterpret_cast<KespImage*>(a);
  auto* ib = reinterpret_cast<KespImage*>(b);
  auto* ic = reinterpret_cast<KespImage*>(c);

  EXPECT_EQ(pdb_image_to_id(ia), -1);
  EXPECT_EQ(pdb_image_to_id(nullptr), -1);
  pdb_image_added(ia);
  pdb_image_added(ib);
  gint32 id_a = pdb_image_to_id(ia);
  gint32 id_b = pdb_image_to_id(ib);
  EXPECT_GE(id_a, 0);
  // IDs are consecutive, but the first one is not assumed to be 0, since images added earlier may
  // have used up numbers.
  EXPECT_EQ(id_b, id_a + 1);
  EXPECT_EQ(pdb_id_to_image(id_a), ia);
  EXPECT_EQ(pdb_id_to_image(id_b), ib);
  pdb_image_added(ia);  // already known: keeps its ID
  EXPECT_EQ(pdb_image_to_id(ia), id_a);

  pdb_image_removed(ia);
  EXPECT_EQ(pdb_image_to_id(ia), -1);
  EXPECT_EQ(pdb_id_to_image(id_a), nullptr);  // stale ID refused
  pdb_image_added(ic);
  // The freed ID is not given out again: if the first two images had 5 and 6, this one gets 7
  // although 5 is no longer in use.
  EXPECT_EQ(pdb_image_to_id(ic), id_b + 1);
  EXPECT_EQ(pdb_id_to_image(-1), nullptr);
  EXPECT_EQ(pdb_id_to_image(id_b + 100), nullptr);

  // Both go before their objects are released, so that no ID is left leading to a dead object.
  pdb_image_removed(ib);
  pdb_image_removed(ic);
  g_object_unref(a);
  g_object_unref(b);
  g_object_unref(c);
}

}  // namespace
