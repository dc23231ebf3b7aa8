// The host for the plug-in start-up tests: the database with the internal
// groups and two handler-registration stand-ins, the recording interface,
// and a fixture with a private personal directory, plug-in directories, a
// log the test plug-in writes, and a reset that undoes plug_in_init.
#pragma once

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "base/flags.h"
#include "base/kesp_dirs.h"
#include "base/settings.h"
#include "base/startup_status.h"
#include "bench/support/plug_in_ui_recorder.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "pdb/plug_in.h"
#include "pdb/plug_in_def.h"
#include "pdb/plug_in_init.h"
#include "pdb/plug_in_menus.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/internal_procs.h"
#include "pdb/procs/internal_procs.h"
#include "tests/support/kesp_test.h"

namespace plug_in_start {

// ---- The host: handler-registration stand-ins and the internal groups.

struct HandlerCall {
  // A null argument is stored as an empty string, and magics stays empty for the save handler,
  // which has no such argument.
  std::string proc, name, extensions, prefixes, magics;
  bool operator==(const HandlerCall&) const = default;
};
// Emptied by reset_host after each test.
inline std::vector<HandlerCall> handler_calls;  // made outside any plug-in's query
// Each entry is formatted by record_status. reset_host does not empty this list, so entries carry
// over between tests in one process unless a test clears them.
inline std::vector<std::string> statuses;
inline std::vector<std::string> internal_statuses;

// Makes a null string argument recordable; null and empty then look the same.
inline const char* str(const Argument& a) {
  return a.value.pdb_pointer ? static_cast<const char*>(a.value.pdb_pointer) : "";
}

// The order gives the indexes used in handler_marshal. The save handler shares the table but
// declares three arguments, so it stops before magics.
inline ProcedureArgDef four_strings[] = {{PDB_STRING, "procedure_name", ""},
                                  {PDB_STRING, "extensions", ""},
                                  {PDB_STRING, "prefixes", ""},
                                  {PDB_STRING, "magics", ""}};
inline ProcedureRecord load_handler_proc, save_handler_proc;

// A marshaller receives just its arguments, so the record is bound as a template parameter to give
// each procedure its own name and return values.
template <ProcedureRecord* Rec, bool Save>
Argument* handler_marshal(Argument* a) {
  // The save handler is declared with three arguments, so a[3] must not be read for it.
  const char* magics = Save ? nullptr : static_cast<const char*>(a[3].value.pdb_pointer);
  // The optional lists are passed as raw pointers, keeping null distinct from empty; str would
  // merge the two.
  PlugInProcDef* def = plug_in_set_file_handler(str(a[0]), static_cast<const char*>(a[1].value.pdb_pointer),
                                                static_cast<const char*>(a[2].value.pdb_pointer), magics);
  if (!current_plug_in)
    handler_calls.push_back(
        {Rec->name, str(a[0]), str(a[1]), str(a[2]), Save ? "" : str(a[3])});
  // The call reports success exactly when a definition was returned for the named procedure.
  return procedural_db_return_args(Rec, def != nullptr);
}

// Absent texts become a dash: "Load", null and 0.5 give "Load|-|0.500".
inline void record_status(const char* first, const char* second, double fraction) {
  char buf[32];
  g_snprintf(buf, sizeof buf, "%.3f", fraction);
  statuses.push_back(std::string(first ? first : "-") + "|" + (second ? second : "-") + "|" + buf);
}

// Runs its body once per process, since the database and the static records outlive each test. The
// sink is set before the internal groups are initialised so that their reports are caught, then
// moved to internal_statuses, leaving statuses empty for plug-in start-up.
inline void init_host() {
  static bool done = false;
  if (done) return;
  done = true;
  image_set_init();
  procedural_db_init();
  startup_set_status_sink(record_status);
  internal_procedures_init();
  internal_statuses = statuses;
  statuses.clear();
  load_handler_proc = {"kesp_register_magic_load_handler", "", "", "", "", "", INTERNAL, 4,
                       four_strings, 0, nullptr, {handler_marshal<&load_handler_proc, false>}};
  save_handler_proc = {"kesp_register_save_handler", "", "", "", "", "", INTERNAL, 3,
                       four_strings, 0, nullptr, {handler_marshal<&save_handler_proc, true>}};
  procedural_db_register(&load_handler_proc);
  procedural_db_register(&save_handler_proc);
  plug_in_ui_recorder::install();
}

// Everything plug_in_init leaves behind, undone, so a test can start again.
inline void reset_host() {
  // Plug-ins are stopped before the definitions they may refer to are freed.
  plug_in_kill();
  plug_in_progress_sweep();
  for (GSList* l = proc_defs; l; l = l->next) {
    auto* def = static_cast<PlugInProcDef*>(l->data);
    // The database record is embedded in the definition, so it must be unregistered before the
    // definition is destroyed, or the database would keep a dangling pointer.
    procedural_db_unregister_record(&def->db_info);
    plug_in_proc_def_destroy(def, FALSE);
  }
  g_slist_free(proc_defs);
  proc_defs = nullptr;
  for (GSList* l = plug_in_statement_defs; l; l = l->next)
    plug_in_proc_def_destroy(static_cast<PlugInProcDef*>(l->data), FALSE);
  g_slist_free(plug_in_statement_defs);
  plug_in_statement_defs = nullptr;
  last_plug_in = nullptr;
  plug_in_ui_recorder::clear();
  handler_calls.clear();
}

// With WNOHANG, waitpid returns 0 while a child still runs and a pid for an exited one, which it
// reaps; both give false. ECHILD alone means that no child is left.
inline bool no_children() {
  int status = 0;
  return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

class StartUp : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    init_host();
    home_ = dir_.file("home");
    mkdir(home_.c_str(), 0700);
    setenv("KESP_DIRECTORY", home_.c_str(), 1);
    // Must follow the setenv, so that a directory looked up earlier is not used again.
    kesp_dirs_forget();
    log_path_ = dir_.file("plug-in.log");
    setenv("KESP_STARTPLUG_LOG", log_path_.c_str(), 1);
    // Both directories exist, but the search path starts with p1 alone; a test that wants p2
    // passes it to set_path.
    for (const char* d : {"p1", "p2"}) mkdir(dir_.file(d).c_str(), 0700);
    set_path(dir_.file("p1"));
    plug_in_reply_timeout_ms = 10000;
    plug_in_query_timeout_ms = 10000;
    plug_in_startup_timeout_ms = 60000;
    // A failing test must not hang the suite in a nested wait.
    watchdog_ = g_timeout_add(
        60000, [](gpointer) -> gboolean { abort(); }, nullptr);
  }
  void TearDown() override {
    // Left in place, the timeout could fire in a later test's main loop and abort it.
    g_source_remove(watchdog_);
    reset_host();
    // Checked after reset_host, which is what stops the plug-ins.
    EXPECT_TRUE(no_children());
    EXPECT_EQ(plug_in_ui_recorder::live_progress, 0);
    // The environment belongs to the whole process and is inherited by children, so switches set
    // by one test must not reach the next.
    for (const char* v : {"KESP_DIRECTORY", "KESP_STARTPLUG_LOG", "KESP_STARTPLUG_HANG",
                          "KESP_STARTPLUG_BADNAME", "KESP_STARTPLUG_EXT_EXIT", "KESP_STARTPLUG_DIE",
                          "KESP_STARTPLUG_HALF", "KESP_STARTPLUG_FORK", "KESP_STARTPLUG_NOACK"})
      unsetenv(v);
    kesp_dirs_forget();
    KespTest::TearDown();
  }

  void set_path(const std::string& path) {
    // The old value is freed here, so plug_in_path must be null or GLib-allocated.
    g_free(plug_in_path);
    plug_in_path = g_strdup(path.c_str());
  }
  // Copies the one test plug-in under a chosen name, so several plug-ins can come from the same
  // binary. An existing copy is replaced.
  std::string install(const char* dir, const char* base) {
    std::string path = dir_.file(dir) + "/" + base;
    std::filesystem::copy_file(KESP_STARTPLUG_PATH, path,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(path.c_str(), 0755);
    return path;
  }
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(log_path_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  int logged(const std::string& line) const {
    auto l = log();
    return int(std::count(l.begin(), l.end(), line));
  }
  // Strips the six characters of "query ", so "query abc" yields "abc". Repeated queries collapse
  // in the set; use logged to count them.
  std::set<std::string> queries() const {
    std::set<std::string> q;
    for (const std::string& l : log())
      if (l.rfind("query ", 0) == 0) q.insert(l.substr(6));
    return q;
  }
  void clear_log() const { unlink(log_path_.c_str()); }
  // Runs the main loop until the plug-in logged the line.
  bool wait_for_log(const std::string& line) const {
    // Gives up after 10 seconds. Between checks the pending main loop events are dispatched, so
    // the host can answer a plug-in that waits for it before logging.
    gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < end) {
      if (logged(line)) return true;
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(2000);
    }
    return false;
  }
  std::set<std::string> menu_paths() const {
    std::set<std::string> s;
    for (const auto& e : plug_in_ui_recorder::menus) s.insert(e.path);
    return s;
  }
  std::string rc() const { return home_ + "/pluginrc"; }
  // Runs plug_in_init with standard output captured.
  std::string init_capturing() {
    ::testing::internal::CaptureStdout();
    plug_in_init();
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  std::string home_, log_path_;
  // Source ID of the 60-second abort. It fires from the main loop, so it catches waits that
  // iterate the loop, not code that blocks outside it.
  guint watchdog_ = 0;
};

// For "a" these are "<Image>/Filters/Start/a", "<Toolbox>/Xtns/a tool" and "<Toolbox>/Xtns/a ext".
inline std::set<std::string> expected_menus(const std::string& b) {
  return {"<Image>/Filters/Start/" + b, "<Toolbox>/Xtns/" + b + " tool",
          "<Toolbox>/Xtns/" + b + " ext"};
}

// With the entry of the temporary procedure that its extension installs
// once it has been started.
inline std::set<std::string> started_menus(const std::string& b) {
  std::set<std::string> menus = expected_menus(b);
  menus.insert("<Toolbox>/Xtns/temp " + b);
  return menus;
}

}  // namespace plug_in_start
