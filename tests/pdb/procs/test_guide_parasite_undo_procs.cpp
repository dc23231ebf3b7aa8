// The "Guide procedures", "Parasite procedures" and "Undo" groups through
// procedural_db_execute: guide enumeration and deletion with undo, parasites
// bounded by what the caller sent and copied both ways, and undo groups.
#include <string.h>

#include <set>

#include "model/guides.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "model/undo.h"
#include "tests/pdb/procs/procs_test_util.h"

namespace {

using namespace procs_test;

// Drives the guide, parasite and undo procedures by name and checks the status and values that
// come back. Most tests make an image, go on through procedure calls that take its ID, and carry
// returned IDs from one call to the next. The model is used directly where a check needs it:
// undo_pop to step back, undo_group_depth to see open groups, and the parasite functions to build,
// compare and free the caller's own parasite. Value 0 of a reply is the first one after the
// status.
inline Argument PAR(const KespParasite* p) { return P(PDB_PARASITE, p); }

class GuideProcs : public Procs {
 protected:
  // Every guide ID the enumeration visits, in order, up to its final 0.
  std::vector<int> enumerate(gint32 img) {
    std::vector<int> ids;
    gint32 id = 0;
    // Each returned ID is the starting point of the next call. With two guides 4 and 7, for
    // example, 0 could give 4, then 4 gives 7 and 7 gives 0. The limit of ten IDs ends the loop
    // even if the final 0 never comes.
    do {
      Reply r = call("kesp_image_find_next_guide", {IMG(img), I(id)});
      EXPECT_TRUE(r.ok());
      id = r.i(0);
      if (id) ids.push_back(id);
    } while (id != 0 && ids.size() < 10);
    return ids;
  }
};

TEST_F(GuideProcs, AddingChecksThePositionInsideTheImage) {
  // Width and height differ so that a check against the wrong side shows: a horizontal guide is
  // measured against the height of 30, a vertical one against the width of 40. Position 30 is thus
  // refused and 29 accepted for the first, 40 refused and 39 accepted for the second.
  gint32 img = image(40, 30);
  struct Case {
    const char* proc;
    int position;
    gint32 status;
  } cases[] = {
      {"kesp_image_add_hguide", 0, PDB_EXECUTION_ERROR},  {"kesp_image_add_hguide", 30, PDB_EXECUTION_ERROR},
      {"kesp_image_add_hguide", 1, PDB_SUCCESS},          {"kesp_image_add_hguide", 29, PDB_SUCCESS},
      {"kesp_image_add_vguide", 40, PDB_EXECUTION_ERROR}, {"kesp_image_add_vguide", -1, PDB_EXECUTION_ERROR},
      {"kesp_image_add_vguide", 39, PDB_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.proc) + " " + std::to_string(c.position));
    Reply r = call(c.proc, {IMG(img), I(c.position)});
    EXPECT_EQ(r.status(), c.status);
    // A refused position returns no guide to look up.
    if (!r.ok()) continue;
    EXPECT_GT(r.i(0), 0);
    EXPECT_EQ(call("kesp_image_get_guide_position", {IMG(img), I(r.i(0))}).i(0), c.position);
    // Index 15 is the letter just after "kesp_image_add_", so 'h' or 'v' tells which orientation
    // to expect.
    EXPECT_EQ(call("kesp_image_get_guide_orientation", {IMG(img), I(r.i(0))}).i(0),
              c.proc[15] == 'h' ? HORIZONTAL : VERTICAL);
  }
  // Three rows succeed: horizontal at 1 and 29, vertical at 39. The refused rows must not leave a
  // guide behind.
  EXPECT_EQ(enumerate(img).size(), 3u);
}

TEST_F(GuideProcs, EnumerationEndsAtZeroAndSkipsDeletedGuides) {
  gint32 img = image(40, 30);
  EXPECT_TRUE(enumerate(img).empty());
  // An unknown starting ID is accepted only because the image has no guides; the same kind of ID
  // fails at the end of this test, when two guides exist.
  EXPECT_EQ(call("kesp_image_find_next_guide", {IMG(img), I(12345)}).status(), PDB_SUCCESS)
      << "no guides at all: 0";
  gint32 a = call("kesp_image_add_hguide", {IMG(img), I(5)}).i(0);
  gint32 b = call("kesp_image_add_vguide", {IMG(img), I(6)}).i(0);
  gint32 c = call("kesp_image_add_hguide", {IMG(img), I(7)}).i(0);
  std::vector<int> all = enumerate(img);
  // Compared as sets, so the test does not depend on the order in which guides are visited.
  EXPECT_EQ(std::set<int>(all.begin(), all.end()), (std::set<int>{a, b, c}));
  EXPECT_TRUE(call("kesp_image_delete_guide", {IMG(img), I(b)}).ok());
  all = enumerate(img);
  EXPECT_EQ(std::set<int>(all.begin(), all.end()), (std::set<int>{a, c}));
  // A deleted guide no longer serves as a starting point, although its neighbours are still there.
  EXPECT_EQ(call("kesp_image_find_next_guide", {IMG(img), I(b)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_image_find_next_guide", {IMG(img), I(99999)}).status(), PDB_EXECUTION_ERROR);
}

TEST_F(GuideProcs, DeletingTwiceThenUndoing) {
  gint32 img = image(40, 30);
  gint32 g = call("kesp_image_add_vguide", {IMG(img), I(17)}).i(0);
  EXPECT_TRUE(call("kesp_image_delete_guide", {IMG(img), I(g)}).ok());
  EXPECT_EQ(call("kesp_image_delete_guide", {IMG(img), I(g)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_image_get_guide_position", {IMG(img), I(g)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_image_get_guide_orientation", {IMG(img), I(g)}).status(),
            PDB_EXECUTION_ERROR);
  // One pop has to bring the guide back, so the refused second deletion must not have pushed an
  // undo step of its own.
  ASSERT_TRUE(undo_pop(pdb_id_to_image(img)));
  // The guide returns under its old ID as well as at its old position, so IDs held by a caller
  // work again after the undo.
  EXPECT_EQ(call("kesp_image_get_guide_position", {IMG(img), I(g)}).i(0), 17);
  EXPECT_EQ(enumerate(img), (std::vector<int>{g}));
}

class ParasiteProcs : public Procs {
 protected:
  void SetUp() override {
    Procs::SetUp();
    // The application-wide parasite list must exist before a parasite can be attached to it; a
    // list that is already there is kept.
    if (!kesp_global_parasites()) kesp_init_parasites();
  }
};

// The size is bounded by the data string the caller sent, its NUL
// included; a NULL name makes no parasite.
TEST_F(ParasiteProcs, NewChecksTheSizeAgainstTheData) {
  // "abc" takes 4 bytes with its NUL, so size 4 is the largest accepted and 5 is refused. Missing
  // data is acceptable only with size 0.
  struct Case {
    const char* what;
    const char* name;
    int size;
    const char* data;
    gint32 status;
  } cases[] = {
      {"size -1", "p", -1, "abc", PDB_EXECUTION_ERROR},
      {"size 4 without data", "p", 4, nullptr, PDB_EXECUTION_ERROR},
      {"size 0 without data", "p", 0, nullptr, PDB_SUCCESS},
      {"the string with its NUL", "p", 4, "abc", PDB_SUCCESS},
      {"one past the NUL", "p", 5, "abc", PDB_EXECUTION_ERROR},
      {"far past the string", "p", 1 << 20, "abc", PDB_EXECUTION_ERROR},
      {"a NULL name", nullptr, 3, "abc", PDB_EXECUTION_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = call("kesp_parasite_new", {S(c.name), I(0x101), I(c.size), S(c.data)});
    EXPECT_EQ(r.status(), c.status);
    if (!r.ok()) continue;
    auto* p = static_cast<KespParasite*>(r.value(0).value.pdb_pointer);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->size, guint32(c.size));
    // The call passes 0x101; masked to its low 8 bits that leaves 0x01.
    EXPECT_EQ(p->flags, 1u) << "the low 8 bits";
    // The accepted size 0 row has null data, which must not be handed to memcmp.
    if (c.size) EXPECT_EQ(memcmp(p->data, c.data, size_t(c.size)), 0);
  }
}

// Each owner: attach, find (a copy), list, detach; the caller keeps what it
// passed, and a parasite without a name is refused everywhere.
TEST_F(ParasiteProcs, AttachFindListAndDetachOnEveryOwner) {
  gint32 img = image(8, 8);
  gint32 lay = layer(img, 8, 8);
  KespParasite* p = parasite_new("kesp-test-p", 0, 3, "xyz");
  KespParasite nameless = {nullptr, 0, 0, nullptr};
  // Has a name but claims 5 bytes with no data behind them, so it is refused for a different
  // reason than the nameless one.
  KespParasite sizeless = {const_cast<char*>("n"), 0, 5, nullptr};
  struct Owner {
    const char* what;
    // Goes in front of the procedure's own arguments; the application needs no argument to name
    // it.
    std::vector<Argument> owner;
    std::string prefix;  // of the procedure names
  } owners[] = {
      {"application", {}, "kesp_"},
      {"drawable", {DRW(lay)}, "kesp_drawable_"},
      {"image", {IMG(img)}, "kesp_image_"},
  };
  for (const Owner& o : owners) {
    SCOPED_TRACE(o.what);
    auto run = [&](const std::string& suffix, std::vector<Argument> extra) {
      std::vector<Argument> a = o.owner;
      a.insert(a.end(), extra.begin(), extra.end());
      // Listing the application's parasites takes no arguments. The dummy keeps a.data() pointing
      // at a real element.
      if (a.empty()) a.push_back(I(0));
      std::string name = o.prefix + suffix;
      if (o.prefix == "kesp_" && suffix == "parasite_list") name = "kesp_parasite_list";
      ProcedureRecord* rec = procedural_db_lookup(name.c_str());
      EXPECT_NE(rec, nullptr) << name;
      // num_values leaves out the status, which takes one more slot at the front of the result.
      return Reply(procedural_db_execute(name.c_str(), a.data()), rec ? rec->num_values + 1 : 0);
    };
    EXPECT_EQ(run("attach_parasite", {PAR(&nameless)}).status(), PDB_EXECUTION_ERROR);
    EXPECT_EQ(run("attach_parasite", {PAR(&sizeless)}).status(), PDB_EXECUTION_ERROR);
    EXPECT_EQ(run("attach_parasite", {PAR(nullptr)}).status(), PDB_EXECUTION_ERROR);
    // Nothing is attached yet, so a success here would mean a parasite left from an earlier owner
    // or test.
    EXPECT_EQ(run("find_parasite", {S("kesp-test-p")}).status(), PDB_EXECUTION_ERROR);
    ASSERT_TRUE(run("attach_parasite", {PAR(p)}).ok());
    EXPECT_STREQ(p->name, "kesp-test-p") << "the caller's parasite stays as it was";
    Reply found = run("find_parasite", {S("kesp-test-p")});
    ASSERT_TRUE(found.ok());
    auto* copy = static_cast<KespParasite*>(found.value(0).value.pdb_pointer);
    ASSERT_NE(copy, p);
    EXPECT_TRUE(parasite_compare(copy, p));
    // Changes the returned copy only; the second find must still read 'x', which shows that the
    // owner's data is not shared with callers.
    static_cast<char*>(copy->data)[0] = 'Q';
    Reply again = run("find_parasite", {S("kesp-test-p")});
    EXPECT_EQ(static_cast<char*>(static_cast<KespParasite*>(again.value(0).value.pdb_pointer)->data)[0], 'x');
    EXPECT_EQ(run("find_parasite", {S(nullptr)}).status(), PDB_EXECUTION_ERROR);

    Reply list = run("parasite_list", {});
    ASSERT_TRUE(list.ok());
    auto** names = static_cast<char**>(list.value(1).value.pdb_pointer);
    bool listed = false;
    // Value 0 is the count and value 1 the array. Looking for the one name lets the owner hold
    // other parasites too.
    for (int i = 0; i < list.i(0); i++) listed = listed || strcmp(names[i], "kesp-test-p") == 0;
    EXPECT_TRUE(listed);
    EXPECT_TRUE(run("detach_parasite", {S("kesp-test-p")}).ok());
    EXPECT_TRUE(run("detach_parasite", {S("kesp-test-p")}).ok()) << "absent: still a success";
    EXPECT_EQ(run("detach_parasite", {S(nullptr)}).status(), PDB_EXECUTION_ERROR);
    EXPECT_EQ(run("find_parasite", {S("kesp-test-p")}).status(), PDB_EXECUTION_ERROR);
  }
  // No parasites: a count of 0 and no array.
  Reply none = call("kesp_drawable_parasite_list", {DRW(lay)});
  // Relies on the loop having detached the drawable's only parasite.
  EXPECT_EQ(none.i(0), 0);
  EXPECT_EQ(none.value(1).value.pdb_pointer, nullptr);
  // The same parasite was lent to each owner in turn, so it is freed once, after the last use.
  parasite_free(p);
}

class UndoProcs : public Procs {};

TEST_F(UndoProcs, NestedGroupsAroundThreeChangesAreOneStep) {
  gint32 img = image(32, 32);
  gint32 lay = layer(img, 8, 8);
  KespImage* im = pdb_id_to_image(img);
  ASSERT_TRUE(call("kesp_undo_push_group_start", {IMG(img)}).ok());
  ASSERT_TRUE(call("kesp_undo_push_group_start", {IMG(img)}).ok());
  // Three moves by (1, 2) bring the layer to (3, 6), so undoing just one of them would leave (2,
  // 4).
  for (int i = 1; i <= 3; i++) ASSERT_TRUE(call("kesp_layer_translate", {LAY(lay), I(1), I(2)}).ok());
  ASSERT_TRUE(call("kesp_undo_push_group_end", {IMG(img)}).ok());
  // The inner end only lowers the depth from 2 to 1; the group stays open until the outer end.
  EXPECT_EQ(undo_group_depth(im), 1);
  ASSERT_TRUE(call("kesp_undo_push_group_end", {IMG(img)}).ok());
  EXPECT_EQ(undo_group_depth(im), 0);
  // A single pop takes back all three moves, which shows that the nested groups became one step.
  ASSERT_TRUE(undo_pop(im));
  Reply off = call("kesp_drawable_offsets", {DRW(lay)});
  EXPECT_EQ(std::make_pair(off.i(0), off.i(1)), std::make_pair(0, 0));
  EXPECT_EQ(call("kesp_image_get_layers", {IMG(img)}).i(0), 1) << "only the moves were undone";
  // An end without a start changes nothing and still succeeds.
  EXPECT_TRUE(call("kesp_undo_push_group_end", {IMG(img)}).ok());
  EXPECT_EQ(undo_group_depth(im), 0);
  EXPECT_EQ(call("kesp_undo_push_group_start", {IMG(-9)}).status(), PDB_EXECUTION_ERROR);
}

}  // namespace
