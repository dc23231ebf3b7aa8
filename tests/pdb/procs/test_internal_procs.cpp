// The "Procedural database" procedures and the start-up registration of the
// internal procedure groups.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/startup_status.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/internal_procs.h"
#include "pdb/procs/procedural_db_cmds.h"
#include "tests/pdb/size_limited.h"
#include "tests/support/kesp_test.h"

namespace {

// Checks the procedures that query, dump and describe the procedural database and store named data
// in it, then the start-up registration of all internal groups. The fixture gives each test a new
// database holding one group of eight procedures, and tests add the static records below as
// needed. Calls go through procedural_db_run_proc, whose result has the status in slot 0 and n
// values after it, so n + 1 slots are destroyed. The start-up tests install record_status as the
// sink and compare the calls it collects in status_calls.
struct StatusCall {
  // Optional so that a null text stays distinct from an empty one.
  std::optional<std::string> first, second;
  double fraction;
};
// Shared by the tests that install the sink. It is not reset by the fixture, so each of them
// clears it before the call it watches.
std::vector<StatusCall> status_calls;

// Copies both texts, so the record does not depend on how long the caller's strings live.
void record_status(const char* first, const char* second, double fraction) {
  StatusCall c;
  if (first) c.first = first;
  if (second) c.second = second;
  c.fraction = fraction;
  status_calls.push_back(c);
}

// Fills the marshal slot of the internal test records, which are looked up and described here but
// never run.
Argument* no_marshal(Argument*) { return nullptr; }

class PdbProcs : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    // The database is set up before the group is registered into it. No sink is installed at this
    // point, so this first init leaves nothing in status_calls.
    procedural_db_init();
    procedural_db_procedures_register();
  }
  void TearDown() override {
    procedural_db_free();
    // Removes a sink that a test installed, so that later tests do not go on recording.
    startup_set_status_sink(nullptr);
    KespTest::TearDown();
  }

  // Runs the query; returns the names, or nullopt when it failed.
  std::optional<std::vector<std::string>> query(const char* name, const char* blurb,
                                                const char* help, const char* author,
                                                const char* copyright, const char* date,
                                                const char* type) {
    int n = 0;
    Argument* r = procedural_db_run_proc("kesp_procedural_db_query", &n, PDB_STRING, name,
                                         PDB_STRING, blurb, PDB_STRING, help, PDB_STRING, author,
                                         PDB_STRING, copyright, PDB_STRING, date, PDB_STRING, type,
                                         PDB_END);
    EXPECT_NE(r, nullptr);
    if (!r) return std::nullopt;
    std::optional<std::vector<std::string>> names;
    // Slot 1 holds the number of names and slot 2 the array.
    if (r[0].value.pdb_int == PDB_SUCCESS) {
      // Makes a successful query without matches an empty list, which callers can tell from the
      // nullopt of a failed one.
      names.emplace();
      auto** list = static_cast<char**>(r[2].value.pdb_pointer);
      for (int i = 0; i < r[1].value.pdb_int; i++) names->push_back(list[i]);
      // No matches means a null array, not an empty one.
      if (r[1].value.pdb_int == 0) {
        EXPECT_EQ(list, nullptr);
      }
    }
    // The names were copied into strings above, so the result can go.
    procedural_db_destroy_args(r, n + 1);
    return names;
  }

  // n by reference: it is read after the call that sets it.
  gint32 status_of(Argument* r, const int& n) {
    // A missing result reads as -1.
    gint32 s = r ? r[0].value.pdb_int : -1;
    procedural_db_destroy_args(r, n + 1);
    return s;
  }
};

ProcedureArgDef one_string[] = {{PDB_STRING, "text", "Some text"}};
// Braces, quotes, a backslash and '@' are the characters the dump has to escape. Type 40 has no
// name, so the dump must write a text for an unknown type.
ProcedureArgDef weird_values[] = {{PDB_INT32, "a{b}", "quote \" and back\\slash"},
                                  {static_cast<PDBArgType>(40), "odd", "@"}};

ProcedureRecord plug_record = {"t_plug_in", "A plug-in", "plug-in help", "me", "me", "2026",
                               PLUGIN, 0, nullptr, 0, nullptr, {nullptr}};
ProcedureRecord temp_record = {"t_temporary", "A temporary", "temporary help", "me", "me", "2026",
                               TEMPORARY, 0, nullptr, 0, nullptr, {nullptr}};
// All five texts are null; a query must treat them as empty strings and not fail on them.
ProcedureRecord null_texts = {"t_null_texts", nullptr, nullptr, nullptr, nullptr, nullptr,
                              PLUGIN, 0, nullptr, 0, nullptr, {nullptr}};
// Shares its name with dup_new and is registered first in each test that uses both, which makes it
// the older record. Its blurb "old" must never be matched or returned once dup_new is there.
ProcedureRecord dup_old = {"t_dup", "old", "a, {b} and @c", "x", "y", "1997",
                           INTERNAL, 1, one_string, 0, nullptr, {no_marshal}};
// Type 9 has no description, so its type text is empty: the dump writes "" for it and the query
// pattern "^$" matches it.
ProcedureRecord dup_new = {"t_dup", "new \"quoted\"", "back\\slash", "x", "y", "1998",
                           static_cast<ProcType>(9), 0, nullptr, 2, weird_values, {no_marshal}};

TEST_F(PdbProcs, QueryMatchesEachNameOnceByItsNewestRecord) {
  procedural_db_register(&dup_old);
  procedural_db_register(&dup_new);
  procedural_db_register(&plug_record);
  procedural_db_register(&temp_record);
  procedural_db_register(&null_texts);

  auto all = query(".*", ".*", ".*", ".*", ".*", ".*", ".*");
  ASSERT_TRUE(all);
  std::multiset<std::string> names(all->begin(), all->end());
  // Five records were added but only four names, since both t_dup records count as one: 8 + 4 =
  // 12.
  EXPECT_EQ(names.size(), 12u);  // eight of the group and four names of the test
  for (const char* n : {"kesp_procedural_db_query", "kesp_procedural_db_set_data", "t_dup",
                        "t_plug_in", "t_temporary", "t_null_texts"})
    EXPECT_EQ(names.count(n), 1u) << n;

  struct Case {
    const char* what;
    const char* patterns[7];
    std::vector<std::string> expected;
  } cases[] = {
      {"type Temporary", {".*", ".*", ".*", ".*", ".*", ".*", "Temporary"}, {"t_temporary"}},
      {"the description's spelling", {".*", ".*", ".*", ".*", ".*", ".*", "KESP Plug-in"}, {}},
      {"the type text", {"^t_", ".*", ".*", ".*", ".*", ".*", "KESP Plug-In"},
       {"t_null_texts", "t_plug_in"}},
      {"newest record only", {"t_dup", "old", "", "", "", "", ""}, {}},
      {"newest record's blurb", {"t_dup", "quoted", "", "", "", "1998", "^$"}, {"t_dup"}},
      {"case-sensitive", {"T_PLUG", "", "", "", "", "", ""}, {}},
      {"not anchored", {"plug", "", "", "", "", "", ""}, {"t_plug_in"}},
      {"null texts read as empty", {"t_null", "^$", "^$", "^$", "^$", "^$", "Plug-In"},
       {"t_null_texts"}},
  };
  // The pattern "old" finds nothing for t_dup because only the newest record is looked at, while
  // "quoted" hits the newest blurb. "KESP Plug-in" fails against the text "KESP Plug-In" by the
  // case of one letter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = query(c.patterns[0], c.patterns[1], c.patterns[2], c.patterns[3], c.patterns[4],
                     c.patterns[5], c.patterns[6]);
    ASSERT_TRUE(got);
    // Sets make the comparison independent of the order in which names are returned.
    std::set<std::string> got_set(got->begin(), got->end());
    EXPECT_EQ(got_set, std::set<std::string>(c.expected.begin(), c.expected.end()));
  }
}

TEST_F(PdbProcs, QueryFailsOnAMissingOrInvalidPattern) {
  // A null pattern is a calling error: the query fails without showing a message.
  EXPECT_FALSE(query(".*", ".*", nullptr, ".*", ".*", ".*", ".*"));
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
  // The interval opened by "\{" is never closed, so the expression cannot be compiled. This
  // failure does show a message, and it quotes the pattern.
  EXPECT_FALSE(query(".*", ".*", ".*", ".*", "a\\{1", ".*", ".*"));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Invalid regular expression \"a\\{1\""));
  // An unclosed bracket in the name pattern must fail as well, so a bad first pattern is caught
  // like a later one.
  EXPECT_FALSE(query("[", ".*", ".*", ".*", ".*", ".*", ".*"));
}

TEST_F(PdbProcs, DumpWritesEveryRecordOfEveryName) {
  procedural_db_register(&dup_old);
  procedural_db_register(&dup_new);
  std::string path = dir_.file("pdb.dump");
  int n = 0;
  EXPECT_EQ(status_of(procedural_db_run_proc("kesp_procedural_db_dump", &n, PDB_STRING,
                                             path.c_str(), PDB_END),
                      n),
            PDB_SUCCESS);
  std::string dump = read_file(path);
  // A name with several records is numbered from the newest, so dup_new is <1> and dup_old <2>.
  // Quotes and backslashes get a backslash in front, while braces and '@' get an '@': "a{b}"
  // becomes "a@{b@}" and "@" becomes "@@". The arguments come first and the return values second,
  // each list in parentheses even when empty.
  const std::string expected =
      "\n(register-procedure \"t_dup <1>\"\n"
      "\"new \\\"quoted\\\"\"\n"
      "\"back\\\\slash\"\n"
      "\"x\"\n\"y\"\n\"1998\"\n"
      "\"\"\n"
      "( "
      " ) "
      "( "
      "( \"a@{b@}\"\n\"PDB_INT32\"\n\"quote \\\" and back\\\\slash\"\n ) "
      "( \"odd\"\n\"(PDB type 40 unknown)\"\n\"@@\"\n ) "
      " ) "
      " ) "
      "\n(register-procedure \"t_dup <2>\"\n"
      "\"old\"\n"
      "\"a, @{b@} and @@c\"\n"
      "\"x\"\n\"y\"\n\"1997\"\n"
      "\"Internal KESP procedure\"\n"
      "( ( \"text\"\n\"PDB_STRING\"\n\"Some text\"\n )  ) "
      "(  ) "
      " ) ";
  EXPECT_NE(dump.find(expected), std::string::npos) << dump.substr(0, 2000);
  // Every name once, with the group's eight unnumbered.
  EXPECT_NE(dump.find("\n(register-procedure \"kesp_procedural_db_dump\"\n"
                      "\"Dumps the current contents of the procedural database\"\n"),
            std::string::npos);
  // Here each record counts, not each name: eight of the group and two for t_dup make 10.
  size_t forms = 0;
  for (size_t at = 0; (at = dump.find("(register-procedure ", at)) != std::string::npos; at++) forms++;
  EXPECT_EQ(forms, 10u);
}

// A dump onto what it may not replace fails with the writer's reason shown,
// and the target stays what it was: no file appears beside it and a FIFO,
// a device or a directory keeps its kind.
TEST_F(PdbProcs, DumpThatCannotBeWrittenFailsWithItsReasonAndLeavesNothing) {
  // Making a device node needs root, so that case is skipped for other users.
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> make;  // FALSE: cannot be made here
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"no/such/dir/pdb.dump", [](const std::string&) { return true; }, "No such file or directory"},
      {"directory", [](const std::string& p) { return g_mkdir(p.c_str(), 0700) == 0; },
       "Is a directory"},
      {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; },
       "Operation not permitted"},
      {"device", [&](const std::string& p) {
         return root && mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
       }, "Operation not permitted"},
      {"link-to-device", [](const std::string& p) { return symlink("/dev/null", p.c_str()) == 0; },
       "Operation not permitted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file(c.name);
    // Skips a target that this user or system cannot create.
    if (!c.make(path)) continue;
    struct stat before = {};
    // lstat looks at the link itself, so for link-to-device the comparison is about the link and
    // not about /dev/null. In the missing directory case nothing exists before, and nothing may
    // exist afterwards.
    const bool exists = lstat(path.c_str(), &before) == 0;
    // The message list is compared as a whole below, so messages from earlier cases have to go
    // first.
    log_.clear();
    int n = 0;
    EXPECT_EQ(status_of(procedural_db_run_proc("kesp_procedural_db_dump", &n, PDB_STRING,
                                               path.c_str(), PDB_END),
                        n),
              PDB_EXECUTION_ERROR);
    EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE),
              std::vector<std::string>{"Could not write \"" + path + "\": " + c.reason});
    struct stat after = {};
    EXPECT_EQ(lstat(path.c_str(), &after) == 0, exists);
    if (exists) {
      // The mode holds the file type as well as the permissions, and the same inode shows that the
      // target was not swapped for a new file.
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_ino, before.st_ino);
    }
  }
  // Listed in name order, which is why "device" goes in front of "directory". The case with the
  // missing directory must not add an entry.
  std::vector<std::string> made = {"directory", "fifo", "link-to-device"};
  if (root) made.insert(made.begin(), "device");
  EXPECT_EQ(dir_entries(dir_.path()), made) << "no temporary file is left";
  int n = 0;
  log_.clear();
  // A null file name fails too, but without a message.
  EXPECT_EQ(status_of(procedural_db_run_proc("kesp_procedural_db_dump", &n, PDB_STRING, nullptr,
                                             PDB_END),
                      n),
            PDB_EXECUTION_ERROR);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0) << "a calling error shows nothing";
}

// A dump that fails part-way (the file may hold 100 bytes) fails with its
// reason shown: the old file stays as it was and no temporary file is left.
TEST_F(PdbProcs, ADumpWhoseWriteFailsLeavesTheOldFileAsItWas) {
  std::string path = dir_.file("pdb.dump");
  // Written before the limit applies, and with 9 bytes well below it.
  ASSERT_TRUE(write_file(path, "old dump\n"));
  // Eight records are far longer than 100 bytes, so the write must fail part-way. The status and
  // the message are checked inside the callback, while the limit is in force, and are reported as
  // one bool.
  EXPECT_EQ(size_limited::run(100,
                              [&] {
                                int n = 0;
                                Argument* r = procedural_db_run_proc(
                                    "kesp_procedural_db_dump", &n, PDB_STRING, path.c_str(),
                                    PDB_END);
                                return r && r[0].value.pdb_int == PDB_EXECUTION_ERROR &&
                                       log_.texts(G_LOG_LEVEL_MESSAGE) ==
                                           std::vector<std::string>{"Could not write \"" + path +
                                                                    "\": File too large"};
                              }),
            0);
  EXPECT_EQ(read_file(path), "old dump\n");
  // With pdb.dump as the only entry, the partly written output has been removed.
  EXPECT_EQ(dir_entries(dir_.path()), std::vector<std::string>({"pdb.dump"}));
}

TEST_F(PdbProcs, ProcedureInformation) {
  procedural_db_register(&dup_old);
  procedural_db_register(&dup_new);
  int n = 0;
  Argument* r =
      procedural_db_run_proc("kesp_procedural_db_proc_info", &n, PDB_STRING, "t_dup", PDB_END);
  ASSERT_NE(r, nullptr);
  // n leaves out the status, so the valid slots are r[0] to r[8].
  ASSERT_EQ(n, 8);
  EXPECT_EQ(r[0].value.pdb_int, PDB_SUCCESS);
  // Two records have this name; the newest one is described.
  EXPECT_STREQ(static_cast<char*>(r[1].value.pdb_pointer), "new \"quoted\"");
  EXPECT_STREQ(static_cast<char*>(r[2].value.pdb_pointer), "back\\slash");
  EXPECT_STREQ(static_cast<char*>(r[5].value.pdb_pointer), "1998");
  // The pointers must differ because the result is destroyed below, while dup_new is a static
  // record.
  EXPECT_NE(r[1].value.pdb_pointer, dup_new.blurb);  // a copy
  // The type number comes back as it was registered, even though 9 has no description.
  EXPECT_EQ(r[6].value.pdb_int, 9);
  // Slot 7 is the number of arguments and slot 8 the number of return values; dup_new has none and
  // two.
  EXPECT_EQ(r[7].value.pdb_int, 0);
  EXPECT_EQ(r[8].value.pdb_int, 2);
  procedural_db_destroy_args(r, n + 1);

  // The cast gives both elements the same type, without which the list's type could not be
  // deduced.
  for (const char* name : {"t_unknown", static_cast<const char*>(nullptr)}) {
    r = procedural_db_run_proc("kesp_procedural_db_proc_info", &n, PDB_STRING, name, PDB_END);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0].value.pdb_int, PDB_EXECUTION_ERROR);
    // A failed call still returns all eight value slots, but empty, so a caller may look at them
    // and destroy them as usual.
    for (int i = 1; i <= 8; i++) EXPECT_EQ(r[i].value.pdb_pointer, nullptr);
    procedural_db_destroy_args(r, n + 1);
  }
}

TEST_F(PdbProcs, ArgumentAndReturnValueDetails) {
  procedural_db_register(&dup_new);  // no arguments, two values
  procedural_db_register(&plug_record);
  struct Case {
    const char* proc;
    const char* name;
    // Counted from 0. The query procedure has seven arguments, so 6 is the last valid number and 7
    // is one past the end; t_dup has two values, so 1 is valid and 2 is not.
    gint32 number;
    bool ok;
    gint32 type;
    const char* arg_name;
  } cases[] = {
      {"kesp_procedural_db_proc_arg", "kesp_procedural_db_query", 6, true, PDB_STRING, "proc_type"},
      {"kesp_procedural_db_proc_arg", "kesp_procedural_db_query", 7, false, 0, nullptr},
      {"kesp_procedural_db_proc_arg", "kesp_procedural_db_query", -1, false, 0, nullptr},
      {"kesp_procedural_db_proc_arg", "t_plug_in", 0, false, 0, nullptr},
      {"kesp_procedural_db_proc_arg", "t_unknown", 0, false, 0, nullptr},
      {"kesp_procedural_db_proc_arg", nullptr, 0, false, 0, nullptr},
      {"kesp_procedural_db_proc_val", "t_dup", 1, true, 40, "odd"},
      {"kesp_procedural_db_proc_val", "t_dup", 2, false, 0, nullptr},
      {"kesp_procedural_db_proc_val", "kesp_procedural_db_get_data", 1, true, PDB_INT8ARRAY,
       "data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.proc) + " " + (c.name ? c.name : "NULL") + " " +
                 std::to_string(c.number));
    int n = 0;
    Argument* r = procedural_db_run_proc(c.proc, &n, PDB_STRING, c.name, PDB_INT32, c.number, PDB_END);
    ASSERT_NE(r, nullptr);
    // Three values come back on failure as well as on success.
    ASSERT_EQ(n, 3);
    EXPECT_EQ(r[0].value.pdb_int, c.ok ? PDB_SUCCESS : PDB_EXECUTION_ERROR);
    if (c.ok) {
      EXPECT_EQ(r[1].value.pdb_int, c.type);
      EXPECT_STREQ(static_cast<char*>(r[2].value.pdb_pointer), c.arg_name);
      // The description is only checked for being there.
      EXPECT_NE(r[3].value.pdb_pointer, nullptr);
    } else {
      // A failed lookup must not hand out a name.
      EXPECT_EQ(r[2].value.pdb_pointer, nullptr);
    }
    procedural_db_destroy_args(r, n + 1);
  }
}

TEST_F(PdbProcs, NamedDataIsStoredReplacedAndReadBackAsCopies) {
  int n = 0;
  guint8 first[4] = {1, 2, 3, 4};
  guint8 second[2] = {9, 8};
  const char* id = "test_named_data";
  // n is captured by reference and passed on by reference, so status_of sees the count that this
  // very call wrote.
  auto set = [&](const char* ident, gint32 bytes, guint8* data) {
    return status_of(procedural_db_run_proc("kesp_procedural_db_set_data", &n, PDB_STRING, ident,
                                            PDB_INT32, bytes, PDB_INT8ARRAY, data, PDB_END),
                     n);
  };
  auto size = [&](const char* ident) {
    Argument* r =
        procedural_db_run_proc("kesp_procedural_db_get_data_size", &n, PDB_STRING, ident, PDB_END);
    // -1 stands for a failed call, which no stored size can equal because sizes below 1 are
    // refused.
    gint32 s = r[0].value.pdb_int == PDB_SUCCESS ? r[1].value.pdb_int : -1;
    procedural_db_destroy_args(r, n + 1);
    return s;
  };

  EXPECT_EQ(size("test_never_set"), -1);
  Argument* r =
      procedural_db_run_proc("kesp_procedural_db_get_data", &n, PDB_STRING, "test_never_set", PDB_END);
  EXPECT_EQ(r[0].value.pdb_int, PDB_EXECUTION_ERROR);
  procedural_db_destroy_args(r, n + 1);

  EXPECT_EQ(set(id, 4, first), PDB_SUCCESS);
  // Setting the same identifier again replaces the old data, size included: 4 bytes become 2.
  EXPECT_EQ(set(id, 2, second), PDB_SUCCESS);
  EXPECT_EQ(set(id, 0, first), PDB_EXECUTION_ERROR);
  EXPECT_EQ(set(id, -3, first), PDB_EXECUTION_ERROR);
  EXPECT_EQ(set(id, 2, nullptr), PDB_EXECUTION_ERROR);
  EXPECT_EQ(set(nullptr, 2, second), PDB_EXECUTION_ERROR);
  // Still the 2 bytes of the last accepted call, so the refused ones changed nothing.
  EXPECT_EQ(size(id), 2);
  EXPECT_EQ(size(nullptr), -1);

  r = procedural_db_run_proc("kesp_procedural_db_get_data", &n, PDB_STRING, id, PDB_END);
  ASSERT_EQ(r[0].value.pdb_int, PDB_SUCCESS);
  // Slot 1 is the number of bytes and slot 2 the data.
  ASSERT_EQ(r[1].value.pdb_int, 2);
  auto* got = static_cast<guint8*>(r[2].value.pdb_pointer);
  EXPECT_EQ(got[0], 9);
  EXPECT_EQ(got[1], 8);
  got[0] = 77;  // the caller's copy
  procedural_db_destroy_args(r, n + 1);
  second[0] = 55;  // the store keeps its own copy too
  r = procedural_db_run_proc("kesp_procedural_db_get_data", &n, PDB_STRING, id, PDB_END);
  // The first byte is neither 77 nor 55: writing to a returned copy or to the buffer once passed
  // in does not reach the store.
  EXPECT_EQ(static_cast<guint8*>(r[2].value.pdb_pointer)[0], 9);
  procedural_db_destroy_args(r, n + 1);
}

TEST_F(PdbProcs, InitShowsItsStatus) {
  startup_set_status_sink(record_status);
  status_calls.clear();
  // The fixture's init ran before the sink was installed, so a second init is needed to record the
  // message.
  procedural_db_init();
  ASSERT_EQ(status_calls.size(), 1u);
  EXPECT_EQ(status_calls[0].first, "Procedural Database");
  EXPECT_FALSE(status_calls[0].second);
  EXPECT_EQ(status_calls[0].fraction, -1);
}

TEST_F(PdbProcs, GroupsRegisterInTheirOrderWithFixedProgress) {
  // Drops what the fixture registered, so that the procedures found below come from
  // internal_procedures_init alone.
  procedural_db_free();
  startup_set_status_sink(record_status);
  status_calls.clear();
  internal_procedures_init();
  // The text and fraction of each call, in calling order. A group that is added, removed or moved
  // needs a change here and in the count of 31 below.
  const std::vector<std::pair<const char*, double>> expected = {
      {"Brush UI", 0.000}, {"Brushes", 0.010}, {"Channel", 0.047},
      {"Channel Ops", 0.094}, {"Color", 0.101}, {"Convert", 0.141},
      {"Drawable procedures", 0.155}, {"Edit procedures", 0.229}, {"File Operations", 0.249},
      {"Floating selections", 0.269}, {"QDisplay procedures", 0.290}, {"Image", 0.300},
      {"Image mask", 0.481}, {"Kesprc procedures", 0.539}, {"Gradients", 0.545},
      {"Gradient UI", 0.562}, {"Guide procedures", 0.576}, {"Interface", 0.596},
      {"Layer", 0.606}, {"Miscellaneous", 0.707}, {"Palette", 0.714},
      {"Parasite procedures", 0.737}, {"Paths", 0.781}, {"Pattern UI", 0.811},
      {"Patterns", 0.822}, {"Plug-in", 0.835}, {"Procedural database", 0.848},
      {"Text procedures", 0.875}, {"Tool procedures", 0.889}, {"Undo", 0.956},
      {"Units", 0.963}};
  ASSERT_EQ(status_calls.size(), expected.size());
  EXPECT_EQ(internal_procedures_group_count(), 31);
  for (size_t i = 0; i < expected.size(); i++) {
    SCOPED_TRACE(expected[i].first);
    // Only the first call carries the title; the later ones pass null for it and just the group
    // name and progress.
    if (i == 0)
      EXPECT_EQ(status_calls[i].first, "Internal Procedures");
    else
      EXPECT_FALSE(status_calls[i].first);
    // Compares the texts, not the pointers, since the recorded side is a string.
    EXPECT_EQ(status_calls[i].second, expected[i].first);
    EXPECT_DOUBLE_EQ(status_calls[i].fraction, expected[i].second);
  }
  for (const char* name :
       {"kesp_procedural_db_dump", "kesp_procedural_db_query", "kesp_procedural_db_proc_info",
        "kesp_procedural_db_proc_arg", "kesp_procedural_db_proc_val", "kesp_procedural_db_get_data",
        "kesp_procedural_db_get_data_size", "kesp_procedural_db_set_data"})
    EXPECT_NE(procedural_db_lookup(name), nullptr) << name;
  // The number of groups present is checked apart from the fixed count of 31, and only has to be
  // at least one.
  EXPECT_GE(internal_procedures_groups_present(), 1);
}

TEST_F(PdbProcs, GroupsRegisterTheSameWithoutAStartupWindow) {
  // Starts again from nothing, and this time no sink is installed, so registration has to work
  // without anyone receiving the progress.
  procedural_db_free();
  internal_procedures_init();
  auto all = query(".*", ".*", ".*", ".*", ".*", ".*", ".*");
  ASSERT_TRUE(all);
  // The eight procedures of the database group are the minimum; other groups may add more.
  EXPECT_GE(all->size(), 8u);
  for (const std::string& name : *all) EXPECT_NE(procedural_db_lookup(name.c_str()), nullptr);
}

}  // namespace
