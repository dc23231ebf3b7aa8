// Undo groups opened by a plug-in through the undo procedures: the host
// closes those it left open, whether it returned or died, and only those.
#include "bench/support/plug_in_test_host.h"
#include "model/undo.h"
#include "pdb/procs/edit_cmds.h"
#include "pdb/procs/floating_sel_cmds.h"
#include "pdb/procs/undo_cmds.h"
#include "tests/support/kesp_test.h"

namespace {

class PlugInUndo : public KespTest {
 protected:
  static void SetUpTestSuite() {
    testhost::init();
    undo_procedures_register();
    static PlugInDef* def = testhost::query(KESP_EDITPLUG_PATH);
    for (GSList* l = def->proc_defs; l; l = l->next)
      procedural_db_register(&static_cast<PlugInProcDef*>(l->data)->db_info);
  }
  void TearDown() override {
    plug_in_kill();
    KespTest::TearDown();
  }
  // Runs the plug-in's group opener in the given way; its status.
  int run(KespImage* image, int how) {
    int n = 0;
    Argument* r = procedural_db_run_proc("plug_in_test_undo_groups", &n, PDB_INT32, 1, PDB_IMAGE,
                                         pdb_image_to_id(image), PDB_INT32, how, PDB_END);
    int status = r ? r[0].value.pdb_int : -1;
    procedural_db_destroy_args(r, n + 1);
    return status;
  }
};

TEST_F(PlugInUndo, GroupsLeftOpenAreClosedWhenThePlugInEnds) {
  KespDrawable* d = testhost::make_drawable(16, 16, 1, [](int, int, int) { return 0; });
  KespImage* image = kesp_drawable_qimage(d);
  struct Case {
    const char* what;
    int how;
    int status;
  } cases[] = {
      {"returned with both open", 0, PDB_SUCCESS},
      {"died with both open", 1, PDB_EXECUTION_ERROR},
      {"closed both itself", 2, PDB_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(image, c.how), c.status);
    EXPECT_EQ(undo_group_depth(image), 0);
  }
  // A group the caller holds open stays open: only the plug-in's own close.
  ASSERT_TRUE(undo_push_group_start(image, UNDO_GROUP_MISC));
  for (int how : {0, 1}) {
    run(image, how);
    EXPECT_EQ(undo_group_depth(image), 1) << how;
  }
  EXPECT_TRUE(undo_push_group_end(image));
}

}  // namespace
