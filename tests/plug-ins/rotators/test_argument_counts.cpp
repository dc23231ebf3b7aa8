// A non-interactive run with another argument count than declared, sent by
// a fake editor (the real one refuses such runs itself): a calling error,
// with nothing changed: no blur, no mapping, no undo group.
#include "tests/plug-ins/plug_in_support.h"

namespace {

using plugtest::int_param;

TEST(ArgumentCounts, NonInteractiveRunsWithAnotherCountAreCallingErrors) {
  struct Case {
    const char* program;
    const char* procedure;
    int count;
  } cases[] = {
      {KESP_BLURWAVE_PATH, "plug_in_blurwave", 5},    {KESP_BLURWAVE_PATH, "plug_in_blurwave", 7},
      {KESP_BLURRUN_PATH, "plug_in_blurrun", 5},      {KESP_TINTWARP_PATH, "plug_in_tintwarp", 8},
      {KESP_TINTWARP_PATH, "plug_in_tintwarp", 10},   {KESP_ROTATORS_PATH, "plug_in_layer_rot90", 4},
      {KESP_ROTATORS_PATH, "plug_in_image_rot270", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.procedure << " with " << c.count);
    std::vector<PlugInParam> params = {int_param(PDB_INT32, 1), int_param(PDB_IMAGE, 1),
                                       int_param(PDB_DRAWABLE, 2)};
    while (int(params.size()) < c.count) params.push_back(int_param(PDB_INT32, 1));
    std::vector<std::string> calls;
    EXPECT_EQ(plugtest::run_procedure(c.program, c.procedure, params, &calls), PDB_CALLING_ERROR);
    for (const std::string& call : calls) {
      EXPECT_NE(call, "kesp_undo_push_group_start");
      EXPECT_NE(call, "kesp_drawable_merge_shadow");
      EXPECT_NE(call, "kesp_procedural_db_set_data");
      EXPECT_EQ(call.rfind("message", 0), std::string::npos) << "no tiles";
    }
  }
}

}  // namespace
