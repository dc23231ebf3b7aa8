// The procedure-database browser's search patterns, list order, details
// rows and the record of the procedure shown.
#include <gtest/gtest.h>
#include <string.h>

#include "pdb/wire/pdb_types.h"
#include "plug-ins/procview/core/procview_model.h"

namespace {

TEST(ProcviewSearchPatterns, NameSeparatorsMatchEitherAndTheRestStaysARegularExpression) {
  // The search takes seven patterns, the name first and the blurb second; a field that is not
  // searched gets ".*". In a name both "-" and "_" become "[-_]", so "plug_in" and "plug-in" find
  // the same procedures, while the other characters keep their regular expression meaning. Blurb
  // text is passed on unchanged, and the empty name pattern matches everything.
  struct Case {
    ProcviewSearch kind;
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {ProcviewSearch::all, "ignored", {".*", ".*", ".*", ".*", ".*", ".*", ".*"}},
      {ProcviewSearch::by_name, "plug_in", {"plug[-_]in", ".*", ".*", ".*", ".*", ".*", ".*"}},
      {ProcviewSearch::by_name, "plug-in", {"plug[-_]in", ".*", ".*", ".*", ".*", ".*", ".*"}},
      {ProcviewSearch::by_name,
       "^kesp_.*-x$",
       {"^kesp[-_].*[-_]x$", ".*", ".*", ".*", ".*", ".*", ".*"}},
      {ProcviewSearch::by_name, "", {"", ".*", ".*", ".*", ".*", ".*", ".*"}},
      {ProcviewSearch::by_blurb, "a_b-c", {".*", "a_b-c", ".*", ".*", ".*", ".*", ".*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(procview_query_patterns(c.kind, c.text), c.want);
  }
}

TEST(ProcviewListOrder, NamesGoInByteOrderAsTheyArriveAndShowDashes) {
  std::vector<const char*> rows;
  for (const char* name : {"kesp_b", "Zeta", "kesp_a", "kesp-a", "alpha", "Alpha", "kesp_a"}) {
    // The position is worked out against the rows already there, so the list is in order after
    // every single insertion and needs no sort at the end. The rows hold pointers only, which is
    // enough here because string literals last as long as the program.
    const int at = procview_insert_position(rows, name);
    rows.insert(rows.begin() + at, name);
  }
  // Upper case before lower case; "-" (0x2d) before "_" (0x5f); an equal
  // name goes before the one already there.
  EXPECT_EQ(
      std::vector<std::string>(rows.begin(), rows.end()),
      (std::vector<std::string>{"Alpha", "Zeta", "alpha", "kesp-a", "kesp_a", "kesp_a", "kesp_b"}));
  // Underscores are replaced one for one, so a double one gives two dashes. The result is for
  // display; look-ups need the name as it was registered.
  EXPECT_EQ(procview_display_name("kesp_image_new__x"), "kesp-image-new--x");
  EXPECT_EQ(procview_display_name("plain"), "plain");
}

TEST(ProcviewTypeNames, EveryTypeNumberAndUnknownOnesOutside) {
  // The known numbers run from 0 to 22, so -1 and 23 test the first values outside on either side.
  struct Case {
    int type;
    const char* name;
  } cases[] = {{0, "INT32"},     {4, "STRING"},    {9, "STRINGARRAY"}, {13, "IMAGE"},
               {16, "DRAWABLE"}, {20, "PARASITE"}, {21, "STATUS"},     {22, "END"},
               {-1, "UNKNOWN?"}, {23, "UNKNOWN?"}, {-100, "UNKNOWN?"}};
  for (const Case& c : cases) EXPECT_STREQ(procview_type_name(c.type), c.name) << c.type;
}

// Turns the rows into one letter each, so that a whole layout compares as a short string. The
// letters are indexed by the numeric value of the row kind, so their order must follow that
// enumeration: 0 is the name, 2 a separator, 5 the help.
std::string layout(int nargs, int nvals, const char* help) {
  static const char* const letters = "NB-IOHADC";
  std::string s;
  for (const ProcviewDetailRow& r : procview_detail_rows(nargs, nvals, help))
    s += letters[int(r.kind)];
  return s;
}

TEST(ProcviewDetails, RowsFollowTheDeclarationAndFitTheTable) {
  // A separator comes before each group that has rows, so an absent group leaves no double
  // separator: 3 arguments, 2 values and a help text give NB, III, OO, H and ADC with four
  // separators between them. A help text gets its row only from two characters on: "x" gives none,
  // "xy" does.
  struct Case {
    int nargs, nvals;
    const char* help;
    const char* rows;  // N name, B blurb, - separator, I in, O out, H help, A/D/C
  } cases[] = {
      {3, 2, "some help", "NB-III-OO-H-ADC"},
      {0, 0, "some help", "NB-H-ADC"},
      {0, 0, nullptr, "NB-ADC"},
      {0, 0, "", "NB-ADC"},
      {0, 0, "x", "NB-ADC"},
      {0, 0, "xy", "NB-H-ADC"},
      {2, 0, "", "NB-II-ADC"},
      {0, 1, "", "NB-O-ADC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(layout(c.nargs, c.nvals, c.help), c.rows);
    // The table's height is computed from the two counts without knowing the help text, so it has
    // to be enough for the longest layout these counts can give.
    EXPECT_LE(int(procview_detail_rows(c.nargs, c.nvals, c.help).size()),
              procview_table_rows(c.nargs, c.nvals));
  }
  // The indexes of the argument rows.
  auto rows = procview_detail_rows(2, 1, "");
  // For 2 arguments and 1 value the rows are N, B, separator, I, I, separator, O. The index counts
  // within its own group, so the arguments have 0 and 1 and the value in row 6 starts again at 0.
  EXPECT_EQ(rows[3].index, 0);
  EXPECT_EQ(rows[4].index, 1);
  EXPECT_EQ(rows[6].index, 0);
}

// proc_info as the library answers: a full declaration, an unknown name
// (nothing filled), or a declaration whose argument look-up failed half way.
int answer_mode = 0;
// The strings and arrays are allocated with GLib for each call and handed over to the record,
// which has to release them.
gboolean fake_proc_info(const char* name, char** blurb, char** help, char** author,
                        char** copyright, char** date, int* proc_type, int* nparams,
                        int* nreturn_vals, PlugInParamDef** params, PlugInParamDef** return_vals) {
  // Returns without touching the outputs, so anything the caller had in them before would still be
  // there.
  if (answer_mode == 1) return FALSE;
  *blurb = g_strdup_printf("blurb of %s", name);
  *help = g_strdup("help");
  *author = g_strdup("author");
  *copyright = g_strdup("copyright");
  *date = g_strdup("date");
  *proc_type = 1;
  *params = g_new0(PlugInParamDef, 2);
  *return_vals = g_new0(PlugInParamDef, 1);
  (*params)[0] = {PDB_INT32, g_strdup("run_mode"), g_strdup("mode")};
  // In mode 2 the second entry stays zeroed from g_new0, so its name is null although the count
  // below says 2.
  if (answer_mode == 0) (*params)[1] = {PDB_IMAGE, g_strdup("image"), g_strdup("the image")};
  *nparams = 2;
  *nreturn_vals = 0;
  // The half-filled answer also reports FALSE, so the return value alone does not tell whether
  // there is something to release.
  return answer_mode == 0;
}

TEST(ProcviewRecord, AProcedureGoneSinceTheSearchShowsEmptyFields) {
  ProcBrowserWindow r;
  // The record has to start zeroed, with no stray pointers in it. It is then shown three times
  // without a clear in between, so each show must itself get rid of what the one before left.
  memset(&r, 0, sizeof r);
  answer_mode = 0;
  procview_record_show(&r, "plug_in_here", fake_proc_info);
  EXPECT_STREQ(r.selected_name, "plug_in_here");
  EXPECT_STREQ(r.display_name, "plug-in-here");
  EXPECT_STREQ(r.blurb, "blurb of plug_in_here");
  ASSERT_EQ(r.num_args, 2);
  EXPECT_STREQ(r.args[1].name, "image");

  answer_mode = 1;  // gone
  // The names are set even when the look-up fails, but the blurb and arguments of "plug_in_here"
  // must not stay on display under the new name.
  procview_record_show(&r, "plug_in_gone", fake_proc_info);
  EXPECT_STREQ(r.selected_name, "plug_in_gone");
  for (char* s : {r.blurb, r.help, r.author, r.copyright, r.date}) EXPECT_EQ(s, nullptr);
  EXPECT_EQ(r.args, nullptr);
  EXPECT_EQ(r.values, nullptr);
  EXPECT_EQ(r.num_args, 0);
  EXPECT_EQ(r.num_values, 0);
  // The empty record still gives a valid layout: no arguments, no values and a null help text
  // leave just the fixed rows.
  EXPECT_EQ(layout(r.num_args, r.num_values, r.help), "NB-ADC");

  answer_mode = 2;  // half filled: what came is kept and released later
  procview_record_show(&r, "plug_in_half", fake_proc_info);
  // The count is kept although the look-up reported failure, so code that walks the arguments must
  // expect a null name among them.
  ASSERT_EQ(r.num_args, 2);
  EXPECT_STREQ(r.args[0].name, "run_mode");
  EXPECT_EQ(r.args[1].name, nullptr);
  // Clearing has to cope with the null name of the second argument, and it leaves null pointers
  // behind, not dangling ones.
  procview_record_clear(&r);
  EXPECT_EQ(r.selected_name, nullptr);
  EXPECT_EQ(r.args, nullptr);
}

}  // namespace
