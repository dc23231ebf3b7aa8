// Plug-in definitions: image types and word lists, the global list's order
// and replacement rules, "plug-in" statements, file-handler texts, the
// cache file written byte for byte, read back through the rc reader, and
// damaged entries dropped.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/kesprc.h"
#include "pdb/plug_in_def.h"
#include "pdb/procedural_db.h"
#include "tests/pdb/size_limited.h"
#include "tests/support/kesp_test.h"

namespace {

// The strings are only borrowed here. arg_defs() makes the copies that end up in a procedure
// record.
struct ArgDecl {
  PDBArgType type;
  const char* name;
  const char* description;
};

// An empty list gives a null array to go with a count of 0. Otherwise the array and its strings
// are GLib heap copies, because the record that holds them is later torn down by
// plug_in_proc_def_destroy().
ProcedureArgDef* arg_defs(const std::vector<ArgDecl>& decls) {
  if (decls.empty()) return nullptr;
  auto* defs = g_new0(ProcedureArgDef, decls.size());
  for (size_t i = 0; i < decls.size(); i++) {
    defs[i].arg_type = decls[i].type;
    defs[i].name = g_strdup(decls[i].name);
    defs[i].description = g_strdup(decls[i].description);
  }
  return defs;
}

// Builds a heap record the way an installed procedure would look. g_strdup() passes a null menu
// path through as null, and g_new0() leaves every field not set here at zero: no extensions, no
// image types, and internal false, so reset() will destroy the record if it is still in proc_defs.
PlugInProcDef* proc(const char* name, const char* menu_path, ProcType type = PLUGIN,
                    std::vector<ArgDecl> args = {}, std::vector<ArgDecl> values = {}) {
  auto* d = g_new0(PlugInProcDef, 1);
  d->menu_path = g_strdup(menu_path);
  d->db_info.name = g_strdup(name);
  d->db_info.proc_type = type;
  d->db_info.num_args = static_cast<gint32>(args.size());
  d->db_info.args = arg_defs(args);
  d->db_info.num_values = static_cast<gint32>(values.size());
  d->db_info.values = arg_defs(values);
  return d;
}

// query is 1 for a program that still has to be asked for its procedures and 0 for one whose data
// came from the cache. The cache tests tell by this field whether an entry was accepted. The
// procedure list starts out empty, so callers append to prog->proc_defs themselves.
PlugInDef* program(const char* path, time_t mtime, int query = 1) {
  auto* p = g_new0(PlugInDef, 1);
  p->prog = g_strdup(path);
  p->mtime = mtime;
  p->query = query;
  return p;
}

// Gives the names in list order, so a single comparison checks both membership and sorting. A
// std::string is built from each name, so no entry may have a null one.
std::vector<std::string> names(GSList* list) {
  std::vector<std::string> out;
  for (GSList* l = list; l; l = l->next)
    out.push_back(static_cast<PlugInProcDef*>(l->data)->db_info.name);
  return out;
}

// The definition lists, the write flag, the callbacks and the rc hooks are all globals, so one
// test could leak state into the next. The fixture therefore clears them both before and after
// each test.
class PlugInDefTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    reset();
  }
  void TearDown() override {
    // Runs before the base class is torn down, mirroring SetUp(), so the lists are released while
    // the base fixture is still in place.
    reset();
    KespTest::TearDown();
  }
  // Also called in the middle of a test, by the damaged-entry cases, to start again from empty
  // globals.
  static void reset() {
    for (GSList* l = proc_defs; l; l = l->next) {
      auto* d = static_cast<PlugInProcDef*>(l->data);
      // Records flagged internal are only dropped from the list, not destroyed, since they need
      // not live on the heap.
      if (!d->internal) plug_in_proc_def_destroy(d, FALSE);
    }
    // Frees the list cells only. The loop above has already dealt with the records, and the cells
    // had to last until then because it steps through l->next.
    g_slist_free(proc_defs);
    // The global would otherwise point at freed cells, and the next insertion would walk them.
    proc_defs = nullptr;
    g_slist_free_full(plug_in_statement_defs, [](gpointer d) {
      plug_in_proc_def_destroy(static_cast<PlugInProcDef*>(d), FALSE);
    });
    plug_in_statement_defs = nullptr;
    for (GSList* l = plug_in_defs; l; l = l->next)
      plug_in_def_free(static_cast<PlugInDef*>(l->data), TRUE);
    g_slist_free(plug_in_defs);
    plug_in_defs = nullptr;
    write_pluginrc = FALSE;
    plug_in_def_set_current_func(nullptr);
    plug_in_def_set_menu_destroy_func(nullptr);
    // This also removes what plug_in_def_install_rc_hooks() put in place, so after a reset the
    // hooks must be installed again before a cache file is parsed.
    kesprc_hooks = KesprcStatementHooks();
  }
};

// The expected numbers are sums of bits: RGB 1, GRAY 2, INDEXED 4, RGBA 8, GRAYA 16, INDEXEDA 32.
// A star means with and without alpha, so "RGB*, GRAY*" is 1 + 8 + 2 + 16 = 27. A null text counts
// as the three types without alpha, 1 + 2 + 4 = 7, whereas an empty text gives 0.
TEST_F(PlugInDefTest, ImageTypeTexts) {
  // The odd entries pin down the matching: it is case-sensitive, unknown words are skipped, and a
  // type is recognised even when other characters follow it directly. Thus "RGBX" still gives 1,
  // and "GRAY*RGB" gives 2 + 16 + 1 = 19 without a separator.
  const struct {
    const char* text;
    int bits;
  } cases[] = {
      {nullptr, 7},      {"", 0},         {"RGB*, GRAY*", 27}, {"RGBA", 8},
      {"INDEXED", 4},    {"xyz GRAY", 2}, {"rgb", 0},          {"RGB,\tGRAYA INDEXEDA", 49},
      {"INDEXED*", 36},  {"GREY", 0},     {"RED", 0},          {"R", 0},
      {"RGBX", 1},       {"GRAY*RGB", 19},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plug_in_image_types_parse(c.text), c.bits) << (c.text ? c.text : "(none)");
}

// Commas, spaces and tabs all separate words, and a run of them counts as one separator, so ", "
// does not produce an empty word.
TEST_F(PlugInDefTest, WordLists) {
  GSList* l = plug_in_extensions_parse("qlt,qltgz, qltbz2");
  ASSERT_EQ(g_slist_length(l), 3u);
  EXPECT_STREQ(static_cast<char*>(l->data), "qlt");
  EXPECT_STREQ(static_cast<char*>(l->next->next->data), "qltbz2");
  // The caller owns both the cells and the words.
  g_slist_free_full(l, g_free);
  // A text of separators alone holds no words, and the empty result is a null list, the same as
  // for a null text.
  EXPECT_EQ(plug_in_extensions_parse(", ,\t,"), nullptr);
  EXPECT_EQ(plug_in_extensions_parse(nullptr), nullptr);
}

// Entries are inserted in the order b, a, none and must come out sorted. A null menu path sorts
// before any text. The null second argument means that nobody is told about replaced entries.
TEST_F(PlugInDefTest, TheGlobalListKeepsMenuPathOrder) {
  plug_in_proc_def_insert(proc("b", "<Image>/B"), nullptr);
  plug_in_proc_def_insert(proc("a", "<Image>/A"), nullptr);
  plug_in_proc_def_insert(proc("none", nullptr), nullptr);
  EXPECT_EQ(names(proc_defs), (std::vector<std::string>{"none", "a", "b"}));
}

// The callback receives nothing but the record, so the results are gathered in a global that the
// test clears before use.
std::vector<PlugInProcDef*> superseded_defs;
void record_superseded(PlugInProcDef* d) { superseded_defs.push_back(d); }

TEST_F(PlugInDefTest, ASameNamedEntryBeforeTheInsertionPointIsReplacedInPlace) {
  superseded_defs.clear();
  PlugInProcDef* old_a = proc("a", "<Image>/A");
  old_a->accelerator = g_strdup("<control>A");
  plug_in_proc_def_insert(old_a, nullptr);
  plug_in_proc_def_insert(proc("c", "<Image>/C"), nullptr);
  // "a" comes again with a menu path sorting after C: the old entry is met
  // first and replaced, and the menu path and accelerator are the old ones.
  PlugInProcDef* new_a = proc("a", "<Image>/Z");
  plug_in_proc_def_insert(new_a, record_superseded);
  EXPECT_EQ(names(proc_defs), (std::vector<std::string>{"a", "c"}));
  // The list cell now holds the new record itself; the new data was not copied into the old
  // record.
  EXPECT_EQ(proc_defs->data, new_a);
  EXPECT_STREQ(new_a->menu_path, "<Image>/A");
  EXPECT_STREQ(new_a->accelerator, "<control>A");
  ASSERT_EQ(superseded_defs.size(), 1u);
  EXPECT_EQ(superseded_defs[0], old_a);
  // "c" again, sorting before everything: inserted at the front, while the
  // old "c" lies after the insertion point and is not seen.
  plug_in_proc_def_insert(proc("c", "<Image>/0"), record_superseded);
  // '0' sorts below 'A', so the new entry goes in at once and the search ends there. Two entries
  // named "c" are the expected result, and the callback count stays at 1.
  EXPECT_EQ(names(proc_defs), (std::vector<std::string>{"c", "a", "c"}));
  EXPECT_EQ(superseded_defs.size(), 1u);
}

TEST_F(PlugInDefTest, TheProgramsOwnHandlersAreNeverReplaced) {
  // The record's text fields are plain char pointers, so writable arrays are used in place of
  // string literals. They are static because the record that points at them is static too.
  static char name[] = "kesp_tvd_save";
  static char menu[] = "<Save>/TVD";
  static PlugInProcDef tvd_save = {};
  tvd_save.db_info.name = name;
  tvd_save.menu_path = menu;
  plug_in_add_internal(&tvd_save);
  PlugInDef* prog = program("/pi/intruder", 1);
  PlugInProcDef* intruder = proc("kesp_tvd_save", "<Save>/Other");
  // The intruder is linked into its program before the insertion, so that the test can see
  // plug_in_proc_def_dead() take it out of there.
  prog->proc_defs = g_slist_append(nullptr, intruder);
  plug_in_defs = g_slist_append(nullptr, prog);
  // Here the callback is handed the new record and not the one already in the list, the reverse of
  // an ordinary replacement.
  plug_in_proc_def_insert(intruder, plug_in_proc_def_dead);
  ASSERT_EQ(g_slist_length(proc_defs), 1u);
  EXPECT_EQ(proc_defs->data, &tvd_save);
  EXPECT_STREQ(tvd_save.menu_path, "<Save>/TVD");
  EXPECT_EQ(prog->proc_defs, nullptr);  // taken out of its program as well
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING,
                            "removing duplicate PDB procedure \"kesp_tvd_save\""));
  // Unlinks the static record by hand, so that proc_defs is empty when reset() walks it.
  proc_defs = g_slist_remove(proc_defs, &tvd_save);
}

// A name without the "plug_in_" prefix gets it, so "blur" is stored as "plug_in_blur", while
// "plug_in_sharpen" is left as it is. New entries go to the front. The second "blur" updates the
// existing entry where it stands, which is why it is still last.
TEST_F(PlugInDefTest, PlugInStatements) {
  plug_in_add(g_strdup("blur"), g_strdup("<Image>/Filters/Blur"), nullptr);
  plug_in_add(g_strdup("plug_in_sharpen"), g_strdup("<Image>/S"), g_strdup("<alt>S"));
  plug_in_add(g_strdup("blur"), g_strdup("<Image>/Blur again"), g_strdup("B"));
  EXPECT_EQ(names(plug_in_statement_defs),
            (std::vector<std::string>{"plug_in_sharpen", "plug_in_blur"}));
  auto* blur = static_cast<PlugInProcDef*>(plug_in_statement_defs->next->data);
  EXPECT_STREQ(blur->menu_path, "<Image>/Blur again");
  EXPECT_STREQ(blur->accelerator, "B");
}

// The statement with only a name parses without error but adds no entry. The other two appear in
// reverse file order, because each new one goes to the front.
TEST_F(PlugInDefTest, PlugInStatementsThroughTheRcReader) {
  std::string file = dir_.file("kesprc");
  ASSERT_TRUE(write_file(file, "(plug-in \"blur\" \"<Image>/Filters/Blur\")\n"
                               "(plug-in \"plug_in_only_a_name\")\n"
                               "(plug-in \"plug_in_s\" \"<Image>/S\" \"<control>S\")\n"));
  // Must come before the parse, since the "plug-in" statements reach this module through the
  // hooks.
  plug_in_def_install_rc_hooks();
  ASSERT_TRUE(parse_kesprc_file(file.c_str()));
  EXPECT_EQ(names(plug_in_statement_defs), (std::vector<std::string>{"plug_in_s", "plug_in_blur"}));
  EXPECT_STREQ(static_cast<PlugInProcDef*>(plug_in_statement_defs->data)->accelerator,
               "<control>S");
}

// The module asks a function for the plug-in being queried, so the test keeps its answer in a
// global.
PlugInDef* queried = nullptr;
PlugInDef* queried_def() { return queried; }
std::vector<std::string> destroyed_menus;
void record_menu(const char* path) { destroyed_menus.push_back(path); }

TEST_F(PlugInDefTest, FileHandlerTextsAndLookups) {
  PlugInProcDef* global = proc("file_a_load", "<Load>/A");
  global->image_types = g_strdup("RGB*");
  plug_in_proc_def_insert(global, nullptr);
  // The call fills in the record already in the list and returns that same pointer. The texts are
  // kept as given and also split into words: "a,aa" into 2 and "0,string,A" into 3.
  PlugInProcDef* def = plug_in_set_file_handler("file_a_load", "a,aa", nullptr, "0,string,A");
  ASSERT_EQ(def, global);
  EXPECT_STREQ(def->extensions, "a,aa");
  EXPECT_EQ(g_slist_length(def->extensions_list), 2u);
  EXPECT_EQ(g_slist_length(def->magics_list), 3u);
  EXPECT_EQ(plug_in_set_file_handler("nothing", "x", nullptr, nullptr), nullptr);
  EXPECT_STREQ(plug_in_image_types("file_a_load"), "RGB*");

  // While a plug-in is queried only its own procedures are searched.
  queried = program("/pi/b", 3);
  PlugInProcDef* own = proc("file_b_save", "<Save>/B");
  // The procedure is linked only to its program and not to proc_defs, so finding it proves that
  // the program's own list was searched.
  queried->proc_defs = g_slist_append(nullptr, own);
  plug_in_defs = g_slist_append(nullptr, queried);
  plug_in_def_set_current_func(queried_def);
  EXPECT_EQ(plug_in_set_file_handler("file_a_load", "z", nullptr, nullptr), nullptr);
  EXPECT_EQ(plug_in_set_file_handler("file_b_save", "b", "b:", nullptr), own);
  EXPECT_EQ(plug_in_image_types("file_a_load"), nullptr);
  EXPECT_STREQ(plug_in_menu_path("file_b_save"), "<Save>/B");
  // The menu path lookup differs from the image type lookup here: it still finds the global
  // procedure while another plug-in is being queried.
  EXPECT_STREQ(plug_in_menu_path("file_a_load"), "<Load>/A");
  plug_in_def_set_current_func(nullptr);
}

TEST_F(PlugInDefTest, RemovingADefinition) {
  destroyed_menus.clear();
  plug_in_def_set_menu_destroy_func(record_menu);
  PlugInProcDef* t = proc("temp_1", "<Toolbox>/T", TEMPORARY);
  plug_in_proc_def_insert(t, nullptr);
  // The database stores the address of the db_info embedded in the record, so the record has to be
  // unregistered before its contents go away.
  procedural_db_register(&t->db_info);
  ASSERT_EQ(procedural_db_lookup("temp_1"), &t->db_info);
  // One call does four things that are checked below: it unregisters the procedure, unlinks it
  // from proc_defs, reports its menu path for removal and frees its contents.
  plug_in_proc_def_remove(t);
  EXPECT_EQ(procedural_db_lookup("temp_1"), nullptr);
  EXPECT_EQ(proc_defs, nullptr);
  EXPECT_EQ(destroyed_menus, (std::vector<std::string>{"<Toolbox>/T"}));
  EXPECT_EQ(t->db_info.name, nullptr);  // contents freed, record kept
  // Only the bare structure is left at this point, so a plain g_free() finishes the job.
  g_free(t);
}

// The four programs found on disk come first, with query 1, and cached copies with query 0 are
// then offered one by one. A cached copy is used only if both path and modification time agree:
// "/a/changed" has 11 against 10, and "/b/moved" has another directory.
TEST_F(PlugInDefTest, CachedProgramsMatchedWithTheProgramsFound) {
  plug_in_defs = g_slist_append(plug_in_defs, program("/a/same", 10));
  plug_in_defs = g_slist_append(plug_in_defs, program("/a/changed", 10));
  plug_in_defs = g_slist_append(plug_in_defs, program("/a/moved", 10));
  plug_in_defs = g_slist_append(plug_in_defs, program("/a/Blur", 10));

  PlugInDef* same = program("/a/same", 10, 0);
  PlugInProcDef* load = proc("load_x", "<Load>/X");
  same->proc_defs = g_slist_append(nullptr, load);
  plug_in_def_add(same);
  plug_in_def_add(program("/a/changed", 11, 0));
  plug_in_def_add(program("/b/moved", 10, 0));
  // An outdated or moved program alone does not ask for the cache to be rewritten. Only a cached
  // program whose base name is not found at all does so, further down.
  EXPECT_FALSE(write_pluginrc);
  // The notice goes to standard output and not to the log, so it has to be captured there.
  testing::internal::CaptureStdout();
  plug_in_def_add(program("/a/blur", 10, 0));  // base names compare exactly
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\"/a/blur\" executable not found\n");
  EXPECT_TRUE(write_pluginrc);

  std::vector<int> queries;
  for (GSList* l = plug_in_defs; l; l = l->next)
    queries.push_back(static_cast<PlugInDef*>(l->data)->query);
  // The list keeps its length and order. Only the first program was replaced by its cached copy;
  // the other three still have to be queried.
  EXPECT_EQ(queries, (std::vector<int>{0, 1, 1, 1}));
  EXPECT_EQ(plug_in_defs->data, same);
  // A cached load procedure without texts stays a file handler.
  ASSERT_NE(load->extensions, nullptr);
  EXPECT_STREQ(load->extensions, "");
}

// ---- the cache file

const std::string kIndent13(13, ' ');
// The indents line up with the text after the opening keyword: "(plug-in-def " is 13 characters
// long, and "(proc-def " adds 10 more, which makes 23.
const std::string kIndent23(23, ' ');

TEST_F(PlugInDefTest, TheCacheFileByteForByte) {
  PlugInDef* prog = program("/pi/prog", 5);
  prog->proc_defs = g_slist_append(
      nullptr, proc("plug_in_x", nullptr, PLUGIN, {{PDB_INT32, "run_mode", "Interactive"}}));
  plug_in_defs = g_slist_append(nullptr, prog);
  std::string file = dir_.file("pluginrc");
  ASSERT_TRUE(plug_in_write_rc(file.c_str()));
  std::string expect = "(plug-in-def \"/pi/prog\" 5\n" + kIndent13 + "(proc-def \"plug_in_x\" 1\n";
  // A procedure record has ten text fields, and null ones are written as empty strings, so the
  // reader can rely on a fixed number of them.
  for (int i = 0; i < 10; i++) expect += kIndent23 + "\"\"\n";
  // The counts are arguments first, then return values. Of the three closing brackets, one ends
  // the argument, one the procedure and one the program.
  expect += kIndent23 + "1 0\n" + kIndent23 + "(proc-arg 0 \"run_mode\"\"Interactive\")))\n";
  EXPECT_EQ(read_file(file), expect);
}

// pluginrc a link to a device or a FIFO: refused, and the node stays what
// it was (root once got a regular file in place of the device).
TEST_F(PlugInDefTest, TheCacheIsNotWrittenOverADeviceOrAFifo) {
  plug_in_defs = g_slist_append(nullptr, program("/pi/prog", 5));
  const std::string file = dir_.file("pluginrc");
  ASSERT_EQ(mkfifo(dir_.file("fifo").c_str(), 0600), 0);
  for (const std::string& target : {std::string("/dev/null"), dir_.file("fifo")}) {
    SCOPED_TRACE(target);
    // Removes the link left by the previous pass, not its target. On the first pass there is
    // nothing to remove, so the result is not checked.
    unlink(file.c_str());
    ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
    EXPECT_FALSE(plug_in_write_rc(file.c_str()));
    struct stat st;
    // stat() follows the link, so this looks at the device or FIFO itself.
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
  }
}

// Three programs: two procedures (escapes, no arguments at all), one, none.
void fill_three_programs() {
  PlugInDef* a = program("/pi/a b", 1234567890);
  PlugInProcDef* p1 = proc("plug_in_a \"quoted\"", "<Image>/Filters/A", PLUGIN,
                           {{PDB_INT32, "run_mode", "Interactive, non-interactive"},
                            {PDB_IMAGE, "image", "Input image"},
                            {PDB_DRAWABLE, "drawable", "Input drawable"}},
                           {{PDB_INT32, "n", "Count"}});
  // These 34 characters cover each escape: newline, quote, carriage return, backslash and the 0x1a
  // character. The full stop matters in the source as well, because a hex digit after \x1a would
  // be read as part of the escape.
  std::string help = "Line one\nline \"two\"\r with \\ and \x1a.";
  help += std::string(3000, 'h');  // longer than any fixed token buffer
  p1->db_info.blurb = g_strdup("Blurb");
  p1->db_info.help = g_strdup(help.c_str());
  p1->db_info.author = g_strdup("Au Thor");
  p1->db_info.copyright = g_strdup("");
  p1->db_info.date = g_strdup("1997");
  p1->image_types = g_strdup("RGB*, GRAY*");
  // Set by hand to what the parser gives for this text. Only the text goes into the file, so the
  // reader has to work the number out again.
  p1->image_types_val = 27;
  PlugInProcDef* p2 = proc("extension_b", nullptr, EXTENSION);
  a->proc_defs = g_slist_append(g_slist_append(nullptr, p1), p2);
  PlugInDef* b = program("/pi/c", 7);
  PlugInProcDef* p3 = proc("file_c_load", "<Load>/C", PLUGIN,
                           {{PDB_INT32, "run_mode", ""}, {PDB_STRING, "filename", ""},
                            {PDB_STRING, "raw_filename", ""}});
  p3->extensions = g_strdup("c,cc");
  p3->magics = g_strdup("0,string,C");
  b->proc_defs = g_slist_append(nullptr, p3);
  plug_in_defs = g_slist_append(g_slist_append(g_slist_append(nullptr, a), b),
                                program("/pi/empty", 3));
}

TEST_F(PlugInDefTest, SeveralProgramsAndEscapes) {
  fill_three_programs();
  std::string file = dir_.file("pluginrc");
  ASSERT_TRUE(plug_in_write_rc(file.c_str()));
  std::string text = read_file(file);
  // The 0x1a character is written as \z, so the raw byte never appears in the file.
  std::string head = "(plug-in-def \"/pi/a b\" 1234567890\n" + kIndent13 +
                     "(proc-def \"plug_in_a \\\"quoted\\\"\" 1\n" + kIndent23 + "\"Blurb\"\n" +
                     kIndent23 + "\"Line one\\nline \\\"two\\\"\\r with \\\\ and \\z.hhh";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // Arguments and return values share the "proc-arg" form and are told apart only by the counts "3
  // 1": the first three are arguments, the fourth is the return value. The last one is followed by
  // a single extra bracket, because another procedure of the same program comes next.
  std::string tail = kIndent23 + "\"\"\n" + kIndent23 + "\"RGB*, GRAY*\"\n" + kIndent23 +
                     "3 1\n" + kIndent23 + "(proc-arg 0 \"run_mode\"\"Interactive, non-interactive\")\n" +
                     kIndent23 + "(proc-arg 13 \"image\"\"Input image\")\n" + kIndent23 +
                     "(proc-arg 16 \"drawable\"\"Input drawable\")\n" + kIndent23 +
                     "(proc-arg 0 \"n\"\"Count\"))\n" + kIndent13 + "(proc-def \"extension_b\" 2\n";
  EXPECT_NE(text.find(tail), std::string::npos);
  // No arguments: the procedure's ")" opens the line after the counts.
  std::string second = kIndent23 + "0 0\n))\n\n(plug-in-def \"/pi/c\" 7\n";
  EXPECT_NE(text.find(second), std::string::npos);
  // The blank line at the end is there because "/pi/c" is not last in the list, even though the
  // program after it is left out. With a single program, as in the byte-for-byte test, the file
  // ends in one newline.
  std::string end = kIndent23 + "\"c,cc\"\n" + kIndent23 + "\"\"\n" + kIndent23 +
                    "\"0,string,C\"\n" + kIndent23 + "\"\"\n" + kIndent23 + "3 0\n" +
                    kIndent23 + "(proc-arg 0 \"run_mode\"\"\")\n" + kIndent23 +
                    "(proc-arg 4 \"filename\"\"\")\n" + kIndent23 +
                    "(proc-arg 4 \"raw_filename\"\"\")))\n\n";
  // Without this check a short text would make the unsigned subtraction below wrap round, and
  // substr() would throw.
  ASSERT_GE(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);  // "/pi/empty" is not written
  EXPECT_EQ(text.find("/pi/empty"), std::string::npos);
}

// Replaces the program list by bare "found on disk" copies of it.
void rediscover() {
  std::vector<std::pair<std::string, time_t>> found;
  for (GSList* l = plug_in_defs; l; l = l->next) {
    auto* d = static_cast<PlugInDef*>(l->data);
    // The path is copied into a std::string before the record that owns it is freed on the next
    // line. The list cell itself stays valid until the loop is over.
    found.emplace_back(d->prog, d->mtime);
    plug_in_def_free(d, TRUE);
  }
  g_slist_free(plug_in_defs);
  plug_in_defs = nullptr;
  for (const auto& [path, mtime] : found)
    plug_in_defs = g_slist_append(plug_in_defs, program(path.c_str(), mtime));
}

TEST_F(PlugInDefTest, TheCacheFileReadsBackThroughTheRcReader) {
  fill_three_programs();
  std::string file = dir_.file("pluginrc");
  ASSERT_TRUE(plug_in_write_rc(file.c_str()));
  std::string first = read_file(file);
  rediscover();
  plug_in_def_install_rc_hooks();
  ASSERT_TRUE(parse_kesprc_file(file.c_str()));
  EXPECT_FALSE(log_.contains(G_LOG_LEVEL_MESSAGE, "error parsing pluginrc"));

  // The cached entry has taken the place of the bare one at the same position in the list.
  auto* a = static_cast<PlugInDef*>(plug_in_defs->data);
  EXPECT_EQ(a->query, 0);
  ASSERT_EQ(g_slist_length(a->proc_defs), 2u);
  auto* p1 = static_cast<PlugInProcDef*>(a->proc_defs->data);
  EXPECT_STREQ(p1->db_info.name, "plug_in_a \"quoted\"");
  // The first 35 characters are the 34 of the special text plus the first of the 3000 filler
  // letters.
  EXPECT_EQ(std::string(p1->db_info.help).substr(0, 35),
            "Line one\nline \"two\"\r with \\ and \x1a.h");
  EXPECT_EQ(strlen(p1->db_info.help), 34u + 3000);
  EXPECT_STREQ(p1->db_info.copyright, "");  // kept even when empty
  // The file names the program and its time once, in the enclosing entry, and the reader copies
  // both into each procedure. proc() never set them.
  EXPECT_STREQ(p1->prog, "/pi/a b");
  EXPECT_EQ(p1->mtime, 1234567890);
  EXPECT_EQ(p1->image_types_val, 27);
  EXPECT_EQ(p1->db_info.values[0].arg_type, PDB_INT32);
  auto* p2 = static_cast<PlugInProcDef*>(a->proc_defs->next->data);
  EXPECT_EQ(p2->menu_path, nullptr);  // empty text: none
  EXPECT_EQ(p2->image_types, nullptr);
  EXPECT_EQ(p2->image_types_val, 7);  // as at installation
  EXPECT_EQ(p2->db_info.values, nullptr);
  auto* c = static_cast<PlugInDef*>(plug_in_defs->next->data);
  EXPECT_EQ(c->query, 0);
  auto* p3 = static_cast<PlugInProcDef*>(c->proc_defs->data);
  // The word lists are not stored in the file. They are rebuilt from the text "c,cc".
  EXPECT_EQ(g_slist_length(p3->extensions_list), 2u);
  // "/pi/empty" was never written to the cache, so nothing replaced it and it will be queried
  // again.
  EXPECT_EQ(static_cast<PlugInDef*>(plug_in_defs->next->next->data)->query, 1);

  // Written again, the file is the same to the byte.
  ASSERT_TRUE(plug_in_write_rc(file.c_str()));
  EXPECT_EQ(read_file(file), first);
}

TEST_F(PlugInDefTest, DamagedEntriesAreDroppedAndQueriedAgain) {
  // Types 0, 13 and 16 are the run mode, image and drawable that a procedure under "<Image>" must
  // take. The closing brackets end the argument, the procedure and the program.
  const std::string good_args = kIndent23 + "3 0\n" + kIndent23 + "(proc-arg 0 \"r\"\"\")\n" +
                                kIndent23 + "(proc-arg 13 \"i\"\"\")\n" + kIndent23 +
                                "(proc-arg 16 \"d\"\"\")))\n";
  // Produces the ten text fields in file order, with the menu path as the sixth, so only the type,
  // the menu path and the argument part vary. The args text must bring its own counts and closing
  // brackets.
  auto entry = [&](const char* prog, const char* type, const char* menu,
                   const std::string& args) {
    std::string s = std::string("(plug-in-def \"") + prog + "\" 9\n" + kIndent13 +
                    "(proc-def \"p\" " + type + "\n";
    for (int i = 0; i < 5; i++) s += kIndent23 + "\"\"\n";
    s += kIndent23 + "\"" + menu + "\"\n";
    for (int i = 0; i < 4; i++) s += kIndent23 + "\"\"\n";
    return s + args;
  };
  // Each case departs from the sound entry so that one particular check rejects it. The two cases
  // about argument types have an empty menu path, which keeps the rules for menu locations out of
  // play.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"internal type", entry("/pi/x", "0", "<Image>/X", good_args)},
      {"temporary type", entry("/pi/x", "3", "<Image>/X", good_args)},
      {"bad location", entry("/pi/x", "1", "<Layers>/X", good_args)},
      {"missing standard args", entry("/pi/x", "1", "<Image>/X",
                                      kIndent23 + "1 0\n" + kIndent23 + "(proc-arg 0 \"r\"\"\")))\n")},
      {"array first", entry("/pi/x", "1", "",
                            kIndent23 + "1 0\n" + kIndent23 + "(proc-arg 7 \"a\"\"\")))\n")},
      {"unknown argument type", entry("/pi/x", "1", "",
                                      kIndent23 + "1 0\n" + kIndent23 + "(proc-arg 99 \"a\"\"\")))\n")},
      {"fewer arguments than counted", entry("/pi/x", "1", "<Image>/X",
                                             kIndent23 + "3 0\n" + kIndent23 + "(proc-arg 0 \"r\"\"\")))\n")},
  };
  std::string file = dir_.file("pluginrc");
  plug_in_def_install_rc_hooks();
  // The sound entry goes first to show that the helper writes text the reader accepts. Otherwise
  // the cases below could all be rejected for some unrelated reason.
  ASSERT_TRUE(write_file(file, entry("/pi/x", "1", "<Image>/X", good_args)));
  plug_in_defs = g_slist_append(nullptr, program("/pi/x", 9));
  EXPECT_TRUE(parse_kesprc_file(file.c_str()));
  EXPECT_EQ(static_cast<PlugInDef*>(plug_in_defs->data)->query, 0);  // the sound one is taken

  for (const auto& c : cases) {
    reset();
    // reset() has just cleared the hooks along with the lists.
    plug_in_def_install_rc_hooks();
    // A message left over from the previous case would make this one pass wrongly.
    log_.clear();
    plug_in_defs = g_slist_append(nullptr, program("/pi/x", 9));
    ASSERT_TRUE(write_file(file, c.text)) << c.name;
    // Captured only to keep the test output quiet; the text is thrown away. The parser's return
    // value is not checked either, since the log message and the query flag decide.
    testing::internal::CaptureStdout();
    parse_kesprc_file(file.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "error parsing pluginrc")) << c.name;
    EXPECT_EQ(static_cast<PlugInDef*>(plug_in_defs->data)->query, 1) << c.name;
  }
}

TEST_F(PlugInDefTest, AFailedWriteChangesNothing) {
  fill_three_programs();
  // The target is a directory: the rename fails, nothing is left behind.
  std::string target = dir_.file("pluginrc");
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  EXPECT_FALSE(plug_in_write_rc(target.c_str()));
  GDir* d = g_dir_open(dir_.path().c_str(), 0, nullptr);
  int entries = 0;
  while (g_dir_read_name(d)) entries++;
  g_dir_close(d);
  // g_dir_read_name() leaves out "." and "..", so the one entry is the target directory and no
  // temporary file remains.
  EXPECT_EQ(entries, 1);
  // A directory that does not exist: nothing written, nothing reported.
  EXPECT_FALSE(plug_in_write_rc(dir_.file("missing/pluginrc").c_str()));
  // The count covers the whole test, so the failed rename above must not have logged a warning
  // either.
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
}

// A write that fails part-way (the file may hold 64 bytes, the cache needs
// thousands): the old cache stays byte for byte, no temporary file is left.
TEST_F(PlugInDefTest, AWriteThatFailsLeavesTheOldCacheByteIdentical) {
  fill_three_programs();
  std::string target = dir_.file("pluginrc");
  // Short enough to be told apart from a new cache at a glance, and written before any limit
  // applies.
  const std::string old_cache = "(plug-in-def \"/pi/old\" 1)\n";
  ASSERT_TRUE(write_file(target, old_cache));
  // The result is the reverse of the callback's bool: 1 stands for the failed write, and 0 below
  // for a successful one.
  EXPECT_EQ(size_limited::run(64, [&] { return plug_in_write_rc(target.c_str()); }), 1);
  EXPECT_EQ(read_file(target), old_cache);
  GDir* d = g_dir_open(dir_.path().c_str(), 0, nullptr);
  std::vector<std::string> left;
  while (const char* e = g_dir_read_name(d)) left.push_back(e);
  g_dir_close(d);
  // Comparing names and not just a count also shows that the remaining file is the cache itself.
  EXPECT_EQ(left, std::vector<std::string>{"pluginrc"});
  // Without the limit the same write succeeds.
  EXPECT_EQ(size_limited::run(RLIM_INFINITY, [&] { return plug_in_write_rc(target.c_str()); }),
            0);
  // The help text alone has more than 3000 characters, so this size proves that the short old
  // cache was really replaced.
  EXPECT_GT(read_file(target).size(), 3000u);
}

}  // namespace
