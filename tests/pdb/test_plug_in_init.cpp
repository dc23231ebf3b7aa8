// Plug-in start-up against real child processes: discovery along
// "plug-in-path", the query on the first start and the cache on the next,
// changed and vanished programs, duplicates, a hanging query, "plug-in"
// statements, file handlers, extensions and their temporary procedures, and
// the shut-down.
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>

#include "base/flags.h"
#include "base/settings.h"
#include "pdb/plug_in_init.h"
#include "tests/pdb/plug_in_start_fixture.h"
#include "tests/support/piped_child.h"

// The tests live in the fixture's namespace, beside its helpers.
namespace plug_in_start {
namespace {

std::set<std::string> joined(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

struct stat stat_of(const std::string& path) {
  struct stat st;
  memset(&st, 0, sizeof st);
  stat(path.c_str(), &st);
  return st;
}

TEST_F(StartUp, FirstStartQueriesNextStartTrustsTheCache) {
  std::string alpha = install("p1", "alpha");
  install("p1", "beta");

  plug_in_init();
  EXPECT_EQ(queries(), (std::set<std::string>{"alpha", "beta"}));
  std::string cache = read_file(rc());
  ASSERT_FALSE(cache.empty());
  ProcedureRecord* r = procedural_db_lookup("plug_in_alpha");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->proc_type, PLUGIN);
  EXPECT_STREQ(r->exec.filename, alpha.c_str());
  ASSERT_NE(procedural_db_lookup("plug_in_beta_nomenu"), nullptr);
  // No entry for file handlers, procedures without a menu path, or the bare
  // "<Load>" procedure (a file handler by default).
  EXPECT_EQ(menu_paths(), joined(started_menus("alpha"), started_menus("beta")));
  // Extensions without arguments are started once; they install their
  // temporary procedures.
  EXPECT_EQ(logged("run extension_alpha"), 1);
  EXPECT_EQ(logged("run extension_beta"), 1);
  EXPECT_EQ(logged("run extension_alpha_args 0"), 0);
  ProcedureRecord* temp = procedural_db_lookup("temp_alpha");
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->proc_type, TEMPORARY);
  std::vector<HandlerCall> first_handlers = handler_calls;
  EXPECT_NE(std::find(first_handlers.begin(), first_handlers.end(),
                      HandlerCall{"kesp_register_save_handler", "file_alpha_save", "alpha", "", ""}),
            first_handlers.end());
  EXPECT_NE(std::find(first_handlers.begin(), first_handlers.end(),
                      HandlerCall{"kesp_register_magic_load_handler", "file_alpha_load", "alpha",
                                  "", "0,string,KESP"}),
            first_handlers.end());
  EXPECT_NE(std::find(first_handlers.begin(), first_handlers.end(),
                      HandlerCall{"kesp_register_magic_load_handler", "file_alpha_bare", "", "",
                                  ""}),
            first_handlers.end());
  EXPECT_EQ(first_handlers.size(), 6u);
  struct stat before = stat_of(rc());
  std::set<std::string> first_menus = menu_paths();

  reset_host();
  clear_log();
  g_usleep(20000);  // a rewrite would show in the modification time
  plug_in_init();
  EXPECT_TRUE(queries().empty());
  EXPECT_EQ(read_file(rc()), cache);
  struct stat after = stat_of(rc());
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // The cached start-up makes the same entries and handlers.
  EXPECT_EQ(menu_paths(), first_menus);
  EXPECT_EQ(handler_calls, first_handlers);
  r = procedural_db_lookup("plug_in_alpha");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->exec.filename, alpha.c_str());
  EXPECT_EQ(logged("run extension_alpha"), 1);
}

TEST_F(StartUp, ChangedProgramIsQueriedAgainVanishedOneDropped) {
  std::string alpha = install("p1", "alpha");
  std::string beta = install("p1", "beta");
  plug_in_init();
  reset_host();
  clear_log();

  struct stat st = stat_of(beta);
  struct utimbuf times = {st.st_atime, st.st_mtime + 100};
  utime(beta.c_str(), &times);
  plug_in_init();
  EXPECT_EQ(queries(), std::set<std::string>{"beta"});
  EXPECT_NE(read_file(rc()).find(std::to_string(long(st.st_mtime + 100))), std::string::npos);
  reset_host();
  clear_log();

  unlink(alpha.c_str());
  std::string out = init_capturing();
  EXPECT_NE(out.find("\"" + alpha + "\" executable not found\n"), std::string::npos) << out;
  EXPECT_TRUE(queries().empty());
  EXPECT_EQ(procedural_db_lookup("plug_in_alpha"), nullptr);
  EXPECT_NE(procedural_db_lookup("plug_in_beta"), nullptr);
  EXPECT_EQ(read_file(rc()).find(alpha), std::string::npos);
  EXPECT_EQ(menu_paths(), started_menus("beta"));
}

TEST_F(StartUp, EmptyPathQueriesAndWritesNothing) {
  set_path("");
  statuses.clear();
  plug_in_init();
  EXPECT_TRUE(log().empty());
  EXPECT_FALSE(std::filesystem::exists(rc()));
  EXPECT_TRUE(plug_in_ui_recorder::menus.empty());
  EXPECT_EQ(statuses.front(), "Resource configuration|" + rc() + "|-1.000");
}

TEST_F(StartUp, FirstOfTwoEqualBaseNamesWins) {
  std::string first = install("p1", "gamma");
  std::string second = install("p2", "gamma");
  std::string other_case = install("p2", "Gamma");
  set_path(dir_.file("p1") + ";" + dir_.file("p2"));
  std::string out = init_capturing();
  EXPECT_NE(out.find("duplicate plug-in: \"" + second + "\" (skipping)\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find(other_case + "\" (skipping)"), std::string::npos);
  ProcedureRecord* r = procedural_db_lookup("plug_in_gamma");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->exec.filename, first.c_str());
  // Names compare exactly: a base name that differs in case is another program.
  ASSERT_NE(procedural_db_lookup("plug_in_Gamma"), nullptr);
  EXPECT_EQ(queries(), (std::set<std::string>{"gamma", "Gamma"}));
}

TEST_F(StartUp, HangingQueryIsKilledAndStartUpGoesOn) {
  install("p1", "hang");
  install("p1", "delta");
  setenv("KESP_STARTPLUG_HANG", "hang", 1);
  // Long enough for the program that answers to start on a loaded machine.
  plug_in_query_timeout_ms = 2000;
  plug_in_init();
  EXPECT_EQ(queries(), (std::set<std::string>{"hang", "delta"}));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "did not finish its query in time"));
  EXPECT_EQ(procedural_db_lookup("plug_in_hang"), nullptr);
  EXPECT_NE(procedural_db_lookup("plug_in_delta"), nullptr);

  // Remembered by its time: the next start asks neither program.
  reset_host();
  clear_log();
  log_.clear();
  plug_in_init();
  EXPECT_TRUE(queries().empty());
  EXPECT_FALSE(log_.contains(G_LOG_LEVEL_MESSAGE, "did not finish its query in time"));
  EXPECT_NE(procedural_db_lookup("plug_in_delta"), nullptr);
  // Changed, it is asked again.
  struct utimbuf times = {time(nullptr) - 100, time(nullptr) - 100};
  ASSERT_EQ(utime(dir_.file("p1/hang").c_str(), &times), 0);
  reset_host();
  clear_log();
  plug_in_init();
  EXPECT_EQ(queries(), (std::set<std::string>{"hang"}));
}

// Ends the process if a step blocks, so that a hang fails the test.
struct HangGuard {
  HangGuard() { alarm(30); }
  ~HangGuard() { alarm(0); }
};

TEST_F(StartUp, AQueryThatStopsInTheMiddleOfAMessageIsKilledAtTheDeadline) {
  install("p1", "half");
  install("p1", "delta");
  setenv("KESP_STARTPLUG_HALF", "half", 1);
  plug_in_query_timeout_ms = 2000;  // delta answers in time even on a loaded machine
  {
    HangGuard guard;
    plug_in_init();
  }
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                            "plug-in \"" + dir_.file("p1/half") +
                                "\" did not finish its query in time; killing it"));
  EXPECT_NE(procedural_db_lookup("plug_in_delta"), nullptr);
}

// The program ends at once but leaves a process holding its pipe: the query
// ends with it, long before its deadline, and that process is ended too.
TEST_F(StartUp, AQueryEndsWhenTheProgramEndsThoughAProgramItStartedHoldsThePipe) {
  install("p1", "forker");
  setenv("KESP_STARTPLUG_FORK", "forker", 1);
  plug_in_query_timeout_ms = 20000;
  {
    HangGuard guard;
    plug_in_init();
  }
  EXPECT_FALSE(log_.contains(G_LOG_LEVEL_MESSAGE, "did not finish its query in time"));
  EXPECT_NE(procedural_db_lookup("plug_in_forker"), nullptr);  // installed before it ended
  std::vector<std::string> lines = log();
  auto it = std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.rfind("grandchild ", 0) == 0; });
  ASSERT_NE(it, lines.end());
  pid_t grandchild = pid_t(std::stoi(it->substr(11)));
  EXPECT_TRUE(process_gone(grandchild));
  if (!process_gone(grandchild)) kill(grandchild, SIGKILL);
}

// Three programs that never answer, 1000 ms each, 1500 ms for the start-up:
// the third is not asked (and so not remembered: the next start asks it).
// The half second left for the second leaves room for a slow spawn.
TEST_F(StartUp, TheQueriesOfOneStartUpShareOneBoundedWait) {
  for (const char* b : {"hang1", "hang2", "hang3"}) install("p1", b);
  setenv("KESP_STARTPLUG_HANG", "hang1,hang2,hang3", 1);
  plug_in_query_timeout_ms = 1000;
  plug_in_startup_timeout_ms = 1500;
  plug_in_init();
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE).size(), 3u);
  EXPECT_EQ(queries().size(), 2u);
  int no_time = 0;
  for (const std::string& t : log_.texts(G_LOG_LEVEL_MESSAGE))
    if (t.find("no time left to query plug-in") != std::string::npos) no_time++;
  EXPECT_EQ(no_time, 1);
  std::set<std::string> asked = queries();

  reset_host();
  clear_log();
  plug_in_startup_timeout_ms = 60000;
  plug_in_init();
  std::set<std::string> all = {"hang1", "hang2", "hang3"};
  std::set<std::string> left;
  std::set_difference(all.begin(), all.end(), asked.begin(), asked.end(),
                      std::inserter(left, left.end()));
  EXPECT_EQ(queries(), left);
}

// An extension that never acknowledges costs its wait once: it is killed
// (the timeout's source removed once, no critical) and its program is
// remembered, so the next start does not start it again.
TEST_F(StartUp, AnExtensionThatNeverAcknowledgesIsKilledOnceAndNotStartedAgain) {
  install("p1", "alpha");
  setenv("KESP_STARTPLUG_NOACK", "1", 1);
  plug_in_reply_timeout_ms = 300;
  plug_in_init();
  EXPECT_EQ(logged("run extension_alpha"), 1);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "did not acknowledge its start; killing it"));
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 0);
  EXPECT_EQ(open_plug_ins, nullptr);

  reset_host();
  clear_log();
  log_.clear();
  plug_in_init();
  EXPECT_TRUE(queries().empty());
  EXPECT_EQ(logged("run extension_alpha"), 0);
  EXPECT_FALSE(log_.contains(G_LOG_LEVEL_MESSAGE, "did not acknowledge"));
}

TEST_F(StartUp, QueryThatDiesKeepsWhatItInstalled) {
  install("p1", "omega");
  setenv("KESP_STARTPLUG_DIE", "omega", 1);
  plug_in_init();
  EXPECT_NE(procedural_db_lookup("plug_in_omega"), nullptr);
  EXPECT_EQ(procedural_db_lookup("plug_in_omega_tool"), nullptr);
  EXPECT_TRUE(no_children());
}

TEST_F(StartUp, PlugInStatementMovesTheInstalledProcedure) {
  install("p1", "alpha");
  ASSERT_TRUE(write_file(rc(), "(plug-in \"alpha\" \"<Image>/Filters/Moved/alpha\" \"<control>M\")\n"));
  plug_in_init();
  const plug_in_ui_recorder::MenuEntry* e = plug_in_ui_recorder::find_menu("<Image>/Filters/Moved/alpha");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->accelerator, "<control>M");
  EXPECT_EQ(e->data, procedural_db_lookup("plug_in_alpha"));
  EXPECT_EQ(plug_in_ui_recorder::find_menu("<Image>/Filters/Start/alpha"), nullptr);
  // Taking over a menu place is no duplicate.
  EXPECT_FALSE(log_.contains(G_LOG_LEVEL_WARNING, "removing duplicate"));
}

TEST_F(StartUp, NamesWithQuotesAreRefusedSoTheCacheStaysReadable) {
  install("p1", "alpha");
  setenv("KESP_STARTPLUG_BADNAME", "1", 1);
  plug_in_init();
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "quotes or control characters"));
  EXPECT_EQ(procedural_db_lookup("plug_in_alpha\"bad"), nullptr);
  EXPECT_NE(procedural_db_lookup("plug_in_alpha"), nullptr);
  reset_host();
  clear_log();
  log_.clear();
  plug_in_init();
  EXPECT_TRUE(queries().empty());
  EXPECT_FALSE(log_.contains(G_LOG_LEVEL_MESSAGE, "error parsing pluginrc"));
  EXPECT_NE(procedural_db_lookup("plug_in_alpha"), nullptr);
}

TEST_F(StartUp, ExtensionThatEndsBeforeItsAcknowledgementDoesNotStopStartUp) {
  install("p1", "alpha");
  setenv("KESP_STARTPLUG_EXT_EXIT", "1", 1);
  plug_in_init();
  EXPECT_EQ(logged("run extension_alpha"), 1);
  EXPECT_EQ(procedural_db_lookup("temp_alpha"), nullptr);
  EXPECT_EQ(menu_paths(), expected_menus("alpha"));
}

TEST_F(StartUp, TemporaryProcedureRunsAndGoesWithItsOwner) {
  install("p1", "alpha");
  plug_in_init();
  ProcedureRecord* temp = procedural_db_lookup("temp_alpha");
  ASSERT_NE(temp, nullptr);
  // Installing it made its menu entry, which a pick runs.
  const plug_in_ui_recorder::MenuEntry* entry = plug_in_ui_recorder::find_menu("<Toolbox>/Xtns/temp alpha");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->data, temp);
  int n = 0;
  Argument* r = procedural_db_run_proc("temp_alpha", &n, PDB_INT32, 1, PDB_INT32, 7, PDB_END);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].value.pdb_int, PDB_SUCCESS);
  procedural_db_destroy_args(r, n + 1);
  EXPECT_TRUE(wait_for_log("temp temp_alpha 1 7"));

  // A pick of the temporary procedure's entry sends the run mode alone.
  plug_in_callback(nullptr, temp);
  EXPECT_TRUE(wait_for_log("temp temp_alpha 0"));

  plug_in_kill();
  EXPECT_EQ(procedural_db_lookup("temp_alpha"), nullptr);
  EXPECT_NE(std::find(plug_in_ui_recorder::destroyed.begin(), plug_in_ui_recorder::destroyed.end(), "<Toolbox>/Xtns/temp alpha"),
            plug_in_ui_recorder::destroyed.end());
  EXPECT_TRUE(no_children());
}

TEST_F(StartUp, ShutDownClosesEveryRunningPlugIn) {
  install("p1", "alpha");
  install("p1", "beta");
  plug_in_init();
  EXPECT_EQ(g_slist_length(open_plug_ins), 2u);
  EXPECT_FALSE(no_children());
  plug_in_kill();
  EXPECT_EQ(open_plug_ins, nullptr);
  EXPECT_TRUE(no_children());
}

TEST_F(StartUp, VerboseLinesOnlyWhenAskedFor) {
  std::string alpha = install("p1", "alpha");
  be_verbose = TRUE;
  std::string out = init_capturing();
  be_verbose = FALSE;
  EXPECT_NE(out.find("query plug-in: \"" + alpha + "\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("writing \"" + rc() + "\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Starting extensions: extension_alpha \n"), std::string::npos) << out;
  reset_host();
  out = init_capturing();
  EXPECT_EQ(out.find("Starting extensions"), std::string::npos) << out;
  EXPECT_EQ(out.find("query plug-in"), std::string::npos) << out;
}

TEST_F(StartUp, CacheFileName) {
  struct Case {
    const char* setting;
    std::string expected;
  } cases[] = {{nullptr, home_ + "/pluginrc"},
               {"cache/rc", home_ + "/cache/rc"},
               {"/abs/rc", "/abs/rc"}};
  for (const Case& c : cases) {
    g_free(pluginrc_path);
    pluginrc_path = c.setting ? g_strdup(c.setting) : nullptr;
    char* name = plug_in_rc_filename();
    EXPECT_EQ(name, c.expected) << (c.setting ? c.setting : "(none)");
    g_free(name);
  }
}

TEST(InternalGroups, PlugInGroupRegistersInItsPlace) {
  init_host();
  auto at = std::find(internal_statuses.begin(), internal_statuses.end(), "-|Plug-in|0.835");
  ASSERT_NE(at, internal_statuses.end());
  EXPECT_EQ(*(at + 1), "-|Procedural database|0.848");
  EXPECT_EQ(internal_statuses.front(), "Internal Procedures|Brush UI|0.000");
  for (const char* name : {"kesp_progress_init", "kesp_progress_update", "kesp_temp_PDB_name",
                           "kesp_plugins_query", "kesp_procedural_db_query"})
    EXPECT_NE(procedural_db_lookup(name), nullptr) << name;
}

}  // namespace
}  // namespace plug_in_start
