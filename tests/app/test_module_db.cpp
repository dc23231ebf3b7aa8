// The module loader with real shared libraries: names, the exclusion list,
// loading every kind of test module at start-up, unloading at once and
// later, references, and "modulerc".
#include <gtest/gtest.h>
#include <stdio.h>

#include "app/module_db.h"
#include "base/flags.h"
#include "base/kesprc.h"
#include "tests/app/module_test_util.h"
#include "widgets/color_notebook.h"

using module_test::find;
using module_test::mapped;
using module_test::ModuleDir;

namespace {

// Fixture for the module tests. KespTest supplies the temporary directory dir_ and the captured
// log log_ that the tests use, and the kesprc parser is set up before each test because they read
// "module-load-inhibit" statements through it.
class ModuleDb : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    kesprc_parser_init();
  }
};

// Shared by the tests that watch the "modified" signal. The handler ignores its arguments, so each
// such test sets the counter to 0 before it connects.
int modified_count = 0;
void count_modified(GtkObject*, gpointer) { modified_count++; }

// Walks the host's linked list of colour selectors. g_strcmp0 accepts a NULL name, so such an
// entry simply doesn't match.
bool selector_registered(const char* name) {
  for (ColorSelectorInfo* i = color_selectors; i; i = i->next)
    if (g_strcmp0(i->name, name) == 0) return true;
  return false;
}

// The suffix is case-sensitive, must end the last path component and needs at least one character
// before it: "/m/.so" fails although the whole path is longer than the suffix, and "/m.so/x" fails
// because only its directory has the suffix.
TEST_F(ModuleDb, ModuleNamesEndInTheSuffixExactly) {
  const struct {
    const char* name;
    gboolean valid;
  } cases[] = {{"x.so", TRUE},      {"/m/x.so", TRUE},   {".so", FALSE},   {"/m/.so", FALSE},
               {"c.so.bak", FALSE}, {"x.SO", FALSE},     {"x.dll", FALSE}, {"xso", FALSE},
               {"/m.so/x", FALSE},  {"ab.so", TRUE}};
  for (const auto& c : cases) EXPECT_EQ(module_name_valid(c.name), c.valid) << c.name;
}

// A plain substring search is not enough. In "/x/m/b.so;/m/b.so" the path "/m/b.so" first occurs
// at offset 2, inside the first entry, and the search must go on to the real entry at offset 10.
// Empty entries around a stray ";" do no harm, and an empty or NULL list excludes nothing.
TEST_F(ModuleDb, ExclusionListIsComparedEntryByEntry) {
  const struct {
    const char* list;
    const char* path;
    gboolean listed;
  } cases[] = {
      {"/m/a.so;/m/b.so", "/m/b.so", TRUE},   {"/m/a.so;/m/b.so", "/m/ab.so", FALSE},
      {"/x/m/b.so;/m/b.so", "/m/b.so", TRUE}, {"/x/m/b.so;/m/b.so", "/m/ab.so", FALSE},
      {"/m/ab.so", "/m/b.so", FALSE},         {"/m/b.so;", "/m/b.so", TRUE},
      {";/m/b.so", "/m/b.so", TRUE},          {"/m/b.so.x", "/m/b.so", FALSE},
      {"", "/m/b.so", FALSE},                 {nullptr, "/m/b.so", FALSE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(module_inhibit_listed(c.path, c.list), c.listed)
        << (c.list ? c.list : "(null)") << " " << c.path;
}

TEST_F(ModuleDb, ExclusionListIsReadAsAPlainString) {
  const std::string text = "(module-load-inhibit \"~/m/a.so;${no_such_token}/b.so\")\n";
  // The stream reads straight from the string's buffer, so text has to outlive f. Mode "r" never
  // writes, which makes the const_cast acceptable.
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  ASSERT_TRUE(parse_kesprc_input(f, "modulerc"));
  fclose(f);
  // Neither "~" nor "${...}" is expanded, so an entry is compared with a module's path exactly as
  // written.
  EXPECT_STREQ(module_db_load_inhibit, "~/m/a.so;${no_such_token}/b.so");
}

// Every kind of module at start-up; none stops it.
TEST_F(ModuleDb, StartUpLoadsEveryKindAndKeepsGoing) {
  ModuleDir md(dir_.path());
  const std::string sel = md.add(TEST_SELECTOR_MODULE, "sel.so");
  const std::string plain = md.add(TEST_MODULE_PLAIN, "plain.so");
  const std::string refuse = md.add(TEST_MODULE_REFUSE, "refuse.so");
  const std::string noinit = md.add(TEST_MODULE_NO_INIT, "noinit.so");
  const std::string skipped = md.add(TEST_MODULE_PLAIN, "skipped.so");
  // Passes the name check but cannot be opened as a library, unlike the next three files, which
  // already fail on their names.
  const std::string bad = md.add_text("bad.so", "not a library\n");
  md.add_text("notes.txt", "x");
  md.add_text("c.so.bak", "x");
  md.add_text(".so", "x");
  // Has to exist before module_db_init(), which takes the exclusion list from it.
  ASSERT_TRUE(write_file(md.modulerc(), "(module-load-inhibit \"/x" + skipped + ";" + skipped + "\")\n"));

  // A global flag, raised only around the start-up so that the progress lines are printed and
  // later tests are not affected.
  be_verbose = TRUE;
  testing::internal::CaptureStdout();
  module_db_init();
  const std::string out = testing::internal::GetCapturedStdout();
  be_verbose = FALSE;

  EXPECT_NE(out.find("skipping module: \"" + skipped + "\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("load module: \"" + sel + "\"\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("notes.txt"), std::string::npos);
  EXPECT_EQ(out.find("c.so.bak"), std::string::npos);
  EXPECT_EQ(find(md.dir() + "/.so"), nullptr);
  EXPECT_EQ(find(md.dir() + "/c.so.bak"), nullptr);

  // The selector found the host's table before its init and registered.
  ModuleInfo* m = find(sel);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->state, ST_LOADED_OK);
  // The one reference is held by the successful load itself; dropping it closes the library.
  EXPECT_EQ(m->refs, 1);
  EXPECT_TRUE(m->unload);
  ASSERT_TRUE(m->info);
  EXPECT_STREQ(m->info->purpose, "A colour selector for the tests");
  EXPECT_TRUE(selector_registered("TestSel"));

  m = find(plain);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->state, ST_LOADED_OK);
  // An unload function is optional: without one the module still loads and stays mapped.
  EXPECT_EQ(m->unload, nullptr);
  EXPECT_TRUE(mapped(plain));

  m = find(refuse);
  ASSERT_TRUE(m);
  // ST_LOAD_FAILED stands for a module that was opened but declined to run, and its library is
  // closed again. ST_MODULE_ERROR, below, is for a file the loader cannot use: no module_init()
  // symbol, or not a library at all.
  EXPECT_EQ(m->state, ST_LOAD_FAILED);
  EXPECT_EQ(m->refs, 0);
  EXPECT_EQ(m->module, nullptr);
  EXPECT_EQ(m->info, nullptr);
  EXPECT_FALSE(mapped(refuse));

  m = find(noinit);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->state, ST_MODULE_ERROR);
  EXPECT_STREQ(m->last_module_error, "missing module_init() symbol");
  EXPECT_FALSE(mapped(noinit));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, noinit + ": module_init() symbol not found"));

  m = find(bad);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->state, ST_MODULE_ERROR);
  ASSERT_TRUE(m->last_module_error);
  EXPECT_NE(std::string(m->last_module_error).find("bad.so"), std::string::npos);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "module load error: " + bad + ": "));

  // Listed as its own entry after one that only ends in its path.
  m = find(skipped);
  ASSERT_TRUE(m);
  // An excluded module still gets its entry in the set, in the same state as one that was
  // unloaded, but its library is never opened.
  EXPECT_TRUE(m->load_inhibit);
  EXPECT_EQ(m->state, ST_UNLOADED_OK);
  EXPECT_FALSE(mapped(skipped));
}

TEST_F(ModuleDb, ProgressLinesOnlyWhenVerbose) {
  ModuleDir md(dir_.path());
  md.add(TEST_MODULE_REFUSE, "refuse.so");
  be_verbose = FALSE;
  no_splash = FALSE;
  testing::internal::CaptureStdout();
  module_db_init();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Warnings belong to verbose start-up loads only; a browser's load is quiet.
  md.add_text("bad.so", "x");
  log_.clear();
  module_db_refresh();
  // be_verbose is still FALSE here, so this warning does not depend on it. The load below is quiet
  // because of the FALSE passed to mod_load().
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "module load error"));
  ModuleInfo* m = find(md.dir() + "/bad.so");
  log_.clear();
  mod_load(m, FALSE);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
  // no_splash alone is enough to bring the progress lines back. The refresh needs a new file,
  // second.so, to have something to load.
  no_splash = TRUE;
  testing::internal::CaptureStdout();
  md.add(TEST_MODULE_REFUSE, "second.so");
  module_db_refresh();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("load module: "), std::string::npos);
  no_splash = FALSE;
}

// The selector completes at once (no notebook uses it): the library is
// closed by the last reference, after its unload function returned.
TEST_F(ModuleDb, UnloadCompletedAtOnce) {
  ModuleDir md(dir_.path());
  const std::string sel = md.add(TEST_SELECTOR_MODULE, "sel.so");
  module_db_init();
  ModuleInfo* m = find(sel);
  ASSERT_TRUE(m && m->state == ST_LOADED_OK);
  modified_count = 0;
  // Connected after the start-up load, so only the signals of the unload are counted.
  gulong h = gtk_signal_connect(GTK_OBJECT(m), "modified", GTK_SIGNAL_FUNC(count_modified), nullptr);
  mod_unload(m, FALSE);
  EXPECT_EQ(m->state, ST_UNLOADED_OK);
  EXPECT_EQ(m->refs, 0);
  EXPECT_EQ(m->module, nullptr);
  EXPECT_EQ(m->info, nullptr);
  // The whole unload reports itself once, not once for each field it changes.
  EXPECT_EQ(modified_count, 1);
  EXPECT_FALSE(mapped(sel));
  EXPECT_FALSE(selector_registered("TestSel"));
  // And loads again.
  mod_load(m, FALSE);
  // The ModuleInfo outlives its library, so the same object can be loaded again.
  EXPECT_EQ(m->state, ST_LOADED_OK);
  EXPECT_TRUE(selector_registered("TestSel"));
  gtk_signal_disconnect(GTK_OBJECT(m), h);
}

TEST_F(ModuleDb, UnloadCompletedLater) {
  ModuleDir md(dir_.path());
  const std::string path = md.add(TEST_MODULE_DEFERRED, "deferred.so");
  module_db_init();
  ModuleInfo* m = find(path);
  ASSERT_TRUE(m && m->state == ST_LOADED_OK);
  gpointer pending = nullptr, pending_data = nullptr, shutdown = nullptr;
  // g_module_symbol() returns the address of the variable inside the library, hence the extra
  // dereference when each one is read. The lookups need the library open, so they come before the
  // unload.
  ASSERT_TRUE(g_module_symbol(m->module, "test_module_pending", &pending));
  ASSERT_TRUE(g_module_symbol(m->module, "test_module_pending_data", &pending_data));
  ASSERT_TRUE(g_module_symbol(m->module, "test_module_shutdown_data", &shutdown));
  const gpointer expected_shutdown = m->info->shutdown_data;
  modified_count = 0;
  gulong h = gtk_signal_connect(GTK_OBJECT(m), "modified", GTK_SIGNAL_FUNC(count_modified), nullptr);
  mod_unload(m, FALSE);
  EXPECT_EQ(m->state, ST_UNLOAD_REQUESTED);
  EXPECT_EQ(m->refs, 1);
  EXPECT_TRUE(mapped(path));
  // The pointer published in the module's info is the one that arrived in the module.
  EXPECT_EQ(*static_cast<gpointer*>(shutdown), expected_shutdown);
  mod_unload(m, FALSE);  // already requested: left alone
  EXPECT_EQ(m->refs, 1);
  // Nothing is signalled while the unload is only requested; the single signal comes with the
  // completion.
  EXPECT_EQ(modified_count, 0);

  // The host's main loop runs the completion (copied out first: the call
  // closes the library that holds these variables).
  auto done = *static_cast<void (**)(gpointer)>(pending);
  gpointer data = *static_cast<gpointer*>(pending_data);
  ASSERT_TRUE(done);
  // Drops the last reference, from 1 to 0, which closes the library. The function belongs to the
  // host, so it can still be called below when the library is gone.
  done(data);
  EXPECT_EQ(m->state, ST_UNLOADED_OK);
  EXPECT_EQ(m->refs, 0);
  EXPECT_EQ(m->module, nullptr);
  EXPECT_EQ(modified_count, 1);
  EXPECT_FALSE(mapped(path));
  // A second completion is refused.
  done(data);
  // The state is ST_UNLOADED_OK by now, so the precondition fails and its text is logged.
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "mod->state == ST_UNLOAD_REQUESTED"));
  gtk_signal_disconnect(GTK_OBJECT(m), h);
}

TEST_F(ModuleDb, ReferenceChecksChangeNothing) {
  ModuleDir md(dir_.path());
  const std::string path = md.add(TEST_MODULE_REFUSE, "refuse.so");
  module_db_init();
  ModuleInfo* m = find(path);
  kesp_module_ref(m);  // no open library
  kesp_module_unref(m);
  EXPECT_EQ(m->refs, 0);
  // The count of 0 alone would prove little, since a reference taken and dropped again also ends
  // there. One critical message for each call shows that both were refused.
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 2);
  // Unloading needs an open library and an unload function.
  mod_unload(m, FALSE);
  EXPECT_EQ(m->state, ST_LOAD_FAILED);
}

TEST_F(ModuleDb, ShutDownUnloadsAndWritesModulercOnlyAfterAChange) {
  ModuleDir md(dir_.path());
  const std::string sel = md.add(TEST_SELECTOR_MODULE, "sel.so");
  // The quote, backslash and space in this name must survive being written to "modulerc" and
  // parsed back.
  const std::string odd = md.add(TEST_MODULE_REFUSE, "q\"u\\o te.so");
  const std::string other = md.add(TEST_MODULE_REFUSE, "other.so");
  module_db_init();
  module_db_free();
  EXPECT_FALSE(g_file_test(md.modulerc().c_str(), G_FILE_TEST_EXISTS));
  // module_db_free() unloads the modules but keeps their entries, so find() still works and the
  // function can be called a second time below.
  EXPECT_EQ(find(sel)->state, ST_UNLOADED_OK);
  EXPECT_FALSE(mapped(sel));

  find(odd)->load_inhibit = TRUE;
  find(other)->load_inhibit = TRUE;
  // Setting load_inhibit directly does not mark the file as changed, so the test raises the flag
  // itself.
  modulerc_needs_write = TRUE;
  module_db_free();
  EXPECT_FALSE(modulerc_needs_write);
  const std::string text = read_file(md.modulerc());
  // rfind() with position 0 can only match at the start, so this checks the prefix.
  EXPECT_EQ(text.rfind("(module-load-inhibit \"", 0), 0u) << text;
  // Cleared first, so that the value checked below can only come from the file.
  g_free(module_db_load_inhibit);
  module_db_load_inhibit = nullptr;
  ASSERT_TRUE(parse_kesprc_file(md.modulerc().c_str()));
  // In the set's order, which follows the directory's.
  const std::string got = module_db_load_inhibit;
  EXPECT_TRUE(got == other + ";" + odd || got == odd + ";" + other) << got;
  EXPECT_TRUE(module_inhibit_listed(odd.c_str(), module_db_load_inhibit));
  // Nothing of the temporary file is left.
  GDir* d = g_dir_open((dir_.path() + "/home").c_str(), 0, nullptr);
  int entries = 0;
  while (g_dir_read_name(d)) entries++;
  g_dir_close(d);
  // Only "modulerc" itself; g_dir_read_name() leaves out "." and "..".
  EXPECT_EQ(entries, 1);

  // A file that cannot be written keeps the flag for a later try.
  unlink(md.modulerc().c_str());
  // A directory with a file in it can be neither opened for writing nor replaced by a renamed
  // file, even by root, whom file permissions would not stop.
  ASSERT_EQ(mkdir(md.modulerc().c_str(), 0755), 0);
  ASSERT_TRUE(write_file(md.modulerc() + "/x", "x"));
  modulerc_needs_write = TRUE;
  module_db_write_modulerc();
  EXPECT_TRUE(modulerc_needs_write);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Can't write to " + md.modulerc()));
}

}  // namespace
