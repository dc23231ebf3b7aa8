// The procedure-details extension's list, tree and sort logic.
#include <gtest/gtest.h>

#include <algorithm>

#include "plug-ins/procinfo/procinfo_model.h"

namespace {

// Branches made, as "parent component > component" lines.
struct TreeRecorder {
  std::vector<std::string> made;
  // Stands in for the tree widget. The parent is the pointer an earlier call returned for the
  // level above, or null at the top, so the recorded lines also show that each branch was hung
  // below the right one.
  static void* make(void* parent, const std::string& component, void* data) {
    auto* r = static_cast<TreeRecorder*>(data);
    const std::string under = parent ? *static_cast<std::string*>(parent) : std::string("(top)");
    r->made.push_back(under + " > " + component);
    // The new string serves as the branch's handle. It is kept in the by_path map, and the test
    // deletes it from there at the end.
    return new std::string(component);
  }
};

TEST(ProcinfoTree, MenuPathsGiveBranchesOnceAndLeavesOnlyWithASlash) {
  TreeRecorder rec;
  ProcinfoBranches branches;
  branches.make_branch = TreeRecorder::make;
  branches.data = &rec;
  // The cases share one set of branches, so their order matters. The first path makes three
  // branches, the second finds them all and makes none, and the third adds only "Colors" below the
  // existing "Filters".
  struct Case {
    const char* path;
    const char* list_name;
    const char* leaf_parent;  // nullptr: no leaf
    std::vector<std::string> new_branches;
  } cases[] = {
      {"<Image>/Filters/Blur/Gaussian Blur (IIR)",
       "Gaussian Blur (IIR)",
       "Blur",
       {"(top) > <Image>", "<Image> > Filters", "Filters > Blur"}},
      {"<Image>/Filters/Blur/Gaussian Blur (RLE)", "Gaussian Blur (RLE)", "Blur", {}},
      {"<Image>/Filters/Colors/Map", "Map", "Colors", {"Filters > Colors"}},
      {"<Toolbox>/Xtns", "Xtns", "<Toolbox>", {"(top) > <Toolbox>"}},
      {"NoSlashAtAll", "NoSlashAtAll", nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const size_t before = rec.made.size();
    EXPECT_EQ(procinfo_list_name(c.path), c.list_name);
    // Looking up the leaf's parent also makes the branches missing on the way, and the recorder
    // notes them. A path without a slash has no parent, gives null and makes nothing.
    auto* parent = static_cast<std::string*>(procinfo_leaf_parent(&branches, c.path));
    if (c.leaf_parent) {
      ASSERT_NE(parent, nullptr);
      EXPECT_EQ(*parent, c.leaf_parent);
    } else {
      EXPECT_EQ(parent, nullptr);
    }
    // Compares only what this case added, from the count taken before the look-up.
    EXPECT_EQ(std::vector<std::string>(rec.made.begin() + long(before), rec.made.end()),
              c.new_branches);
  }
  for (auto& kv : branches.by_path) delete static_cast<std::string*>(kv.second);
}

TEST(ProcinfoDetails, MenuPathJoinsItsComponentsWithArrows) {
  EXPECT_EQ(procinfo_menu_path_arrows("<Image>/Filters/Blur/Gaussian Blur (IIR)"),
            "<Image>->Filters->Blur->Gaussian Blur (IIR)");
  EXPECT_EQ(procinfo_menu_path_arrows("NoSlash"), "NoSlash");
  EXPECT_STREQ(procinfo_type_name(1), "KESP Plug-In");
  EXPECT_STREQ(procinfo_type_name(3), "Temporary Procedure");
  // Numbers outside the known types give an empty text and not a null pointer, so the result can
  // be shown as it is.
  EXPECT_STREQ(procinfo_type_name(4), "");
  EXPECT_STREQ(procinfo_type_name(-1), "");
}

TEST(ProcinfoDetails, DateTextIsEmptyForAnUnknownTime) {
  // Zero stands for a time that is not known, not for the start of 1970.
  EXPECT_EQ(procinfo_date_text(0), "");
  const std::string text = procinfo_date_text(946684800);  // 2000
  EXPECT_FALSE(text.empty());
  EXPECT_LE(text.size(), 50u);
  EXPECT_NE(text.find("2000"), std::string::npos) << text;
}

// Takes the rows by value, so each sort starts from the same unsorted order. Descending turns the
// comparison round instead of reversing the finished list, so rows that compare equal keep their
// order either way.
std::vector<std::string> sorted_names(std::vector<PluginInfoRecord> rows, const ProcinfoSort& s) {
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    const int c = procinfo_compare(a, b, s.column);
    return s.descending ? c > 0 : c < 0;
  });
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.name);
  return out;
}

TEST(ProcinfoSortOrder, ASecondClickReversesAnotherColumnStartsAscending) {
  // Name, menu path and time agree on one ascending order: new, old, unknown by name, A, B, C by
  // path, and 300, 100, 0 by time with the newest first. The expected lists therefore show the
  // direction of the sort.
  std::vector<PluginInfoRecord> rows(3);
  rows[0].name = "old";
  rows[0].menu_path = "<Image>/B";
  rows[0].install_time = 100;
  rows[1].name = "unknown";
  rows[1].menu_path = "<Image>/C";
  rows[1].install_time = 0;
  rows[2].name = "new";
  rows[2].menu_path = "<Image>/A";
  rows[2].install_time = 300;
  ProcinfoSort sort;
  EXPECT_EQ(sorted_names(rows, sort), (std::vector<std::string>{"new", "old", "unknown"}));
  // The time column counts newer as smaller, so ascending starts with 300 and the unknown time 0
  // comes last.
  procinfo_click_column(&sort, 1);  // newer first
  EXPECT_EQ(sorted_names(rows, sort), (std::vector<std::string>{"new", "old", "unknown"}));
  // The same column again only flips the direction, which brings the unknown time to the front.
  procinfo_click_column(&sort, 1);
  EXPECT_EQ(sorted_names(rows, sort), (std::vector<std::string>{"unknown", "old", "new"}));
  // The sort was descending before this click; changing the column has to reset that and not carry
  // it over.
  procinfo_click_column(&sort, 0);
  EXPECT_FALSE(sort.descending);
  EXPECT_EQ(sorted_names(rows, sort), (std::vector<std::string>{"new", "old", "unknown"}));
  procinfo_click_column(&sort, 0);
  EXPECT_EQ(sorted_names(rows, sort), (std::vector<std::string>{"unknown", "old", "new"}));
}

}  // namespace
