// Plug-in records are run through the run function the plug-in host
// installs: a recording one stands in for it here (no real host runs).
#include <gtest/gtest.h>

#include <vector>

#include "pdb/procedural_db.h"
#include "tests/support/kesp_test.h"

namespace {

// What the runner was given in one call. The pointers are compared by address, to show that the
// record and arguments arrive uncopied.
struct HostCall {
  ProcedureRecord* rec;
  Argument* args;
  int argc, synchronous, destroy_values, gdisp_ID;
};
std::vector<HostCall> host_calls;
// When false, the runner returns null, like a host that could not start the program.
bool host_gives_array = true;

ProcedureArgDef in_defs[] = {{PDB_INT32, "run_mode", ""}, {PDB_IMAGE, "image", ""}};
ProcedureArgDef out_defs[] = {{PDB_STRING, "text", ""}};

// Logs the call before it decides what to return, so a run that yields no array is still counted.
// The string is allocated because destroying the result frees it.
Argument* recording_run(ProcedureRecord* rec, Argument* args, int argc, int synchronous,
                      int destroy_values, int gdisp_ID) {
  host_calls.push_back({rec, args, argc, synchronous, destroy_values, gdisp_ID});
  if (!host_gives_array) return nullptr;
  Argument* r = procedural_db_return_args(rec, TRUE);
  r[1].value.pdb_pointer = g_strdup("from the plug-in");
  return r;
}

class PdbDispatch : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    host_calls.clear();
    host_gives_array = true;
    procedural_db_set_plug_in_runner(recording_run);
  }
  void TearDown() override {
    // The runner is shared by the whole process, so it is taken out again to keep it from
    // answering in later tests.
    procedural_db_set_plug_in_runner(nullptr);
    procedural_db_free();
    KespTest::TearDown();
  }
};

TEST_F(PdbDispatch, PluginRecordsRunSynchronouslyThroughTheHost) {
  char program[] = "/plug-ins/x";
  for (ProcType type : {PLUGIN, EXTENSION, TEMPORARY}) {
    SCOPED_TRACE(type);
    host_calls.clear();
    // The record is a local of the loop body, so it must be unregistered at the end of each pass,
    // before it goes away.
    ProcedureRecord rec = {"t_remote", "", "", "", "", "", type, 2, in_defs, 1, out_defs, {}};
    rec.exec.filename = program;
    procedural_db_register(&rec);
    Argument args[2] = {{PDB_INT32, {}}, {PDB_IMAGE, {}}};
    Argument* r = procedural_db_execute("t_remote", args);
    ASSERT_EQ(host_calls.size(), 1u);
    EXPECT_EQ(host_calls[0].rec, &rec);
    EXPECT_EQ(host_calls[0].args, args);
    EXPECT_EQ(host_calls[0].argc, 2);
    EXPECT_EQ(host_calls[0].synchronous, TRUE);
    EXPECT_EQ(host_calls[0].destroy_values, FALSE);
    EXPECT_EQ(host_calls[0].gdisp_ID, -1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0].value.pdb_int, PDB_SUCCESS);
    EXPECT_STREQ(static_cast<char*>(r[1].value.pdb_pointer), "from the plug-in");
    procedural_db_destroy_args(r, 2);
    procedural_db_unregister_record(&rec);
  }
}

// A host that could not start the program, and a program with no host at
// all, both give an execution error with zeroed values.
TEST_F(PdbDispatch, AHostWithoutAnArrayIsAnExecutionError) {
  // The order matters: the second pass removes the runner, and nothing in the loop puts it back.
  for (bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "host without an array" : "no host installed");
    host_calls.clear();
    host_gives_array = false;
    if (!installed) procedural_db_set_plug_in_runner(nullptr);
    ProcedureRecord rec = {"t_unstartable", "", "", "", "", "", PLUGIN, 0, nullptr, 1, out_defs, {}};
    procedural_db_register(&rec);
    int n = 0;
    Argument* r = procedural_db_run_proc("t_unstartable", &n, PDB_END);
    ASSERT_NE(r, nullptr);
    // The count still covers the declared value although the run failed, so n + 1 = 2 elements are
    // destroyed below.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(r[0].value.pdb_int, PDB_EXECUTION_ERROR);
    EXPECT_EQ(r[1].arg_type, PDB_INT32);
    EXPECT_EQ(r[1].value.pdb_pointer, nullptr);
    // Tells the two causes apart, since their results look the same: an installed host was asked
    // once, a missing one not at all.
    EXPECT_EQ(host_calls.size(), installed ? 1u : 0u);
    procedural_db_destroy_args(r, n + 1);
    procedural_db_unregister_record(&rec);
  }
}

}  // namespace
