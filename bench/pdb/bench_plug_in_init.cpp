// Plug-in start-up with an up-to-date cache of 200 programs (no program is
// started), against querying one program (its process started with
// "-query" and its messages handled). The cached start-up should cost a
// small fraction of one query per program.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/datafiles.h"
#include "base/kesp_dirs.h"
#include "base/settings.h"
#include "model/kesp_image.h"
#include "pdb/plug_in.h"
#include "pdb/plug_in_def.h"
#include "pdb/plug_in_init.h"
#include "pdb/procedural_db.h"

namespace {

// A temporary tree of linked programs and a matching cache file are built before any benchmark
// runs, and main removes them afterwards. Each cached start-up fills the global proc_defs list,
// which is then checked and emptied with the clock paused, so that the next iteration starts from
// an empty list. The query benchmark does not use the tree: it runs the test plug-in from its own
// path and fills a fresh definition each time.
constexpr int kPrograms = 200;

std::string root;

void undo_init() {
  for (GSList* l = proc_defs; l; l = l->next) {
    auto* def = static_cast<PlugInProcDef*>(l->data);
    // The record is embedded in the definition, so it must leave the database before the
    // definition is destroyed.
    procedural_db_unregister_record(&def->db_info);
    plug_in_proc_def_destroy(def, FALSE);
  }
  g_slist_free(proc_defs);
  // The list nodes are freed by now, so the global must not keep pointing at them when the next
  // start-up uses it.
  proc_defs = nullptr;
}

PlugInProcDef* proc_def(const std::string& prog, const std::string& name, const char* menu,
                        int nargs, time_t mtime) {
  // The table has three entries, so nargs must not exceed 3.
  static ProcedureArgDef image_args[] = {
      {PDB_INT32, "run_mode", ""}, {PDB_IMAGE, "image", ""}, {PDB_DRAWABLE, "drawable", ""}};
  auto* pd = g_new0(PlugInProcDef, 1);
  pd->prog = g_strdup(prog.c_str());
  // A null menu stays null, since g_strdup returns null for null; the third procedure of each
  // program relies on this.
  pd->menu_path = g_strdup(menu);
  pd->image_types = g_strdup("RGB*, GRAY*");
  // The parsed value is derived from the string just stored, so the two have to be set in this
  // order.
  pd->image_types_val = plug_in_image_types_parse(pd->image_types);
  pd->mtime = mtime;
  ProcedureRecord* r = &pd->db_info;
  r->name = g_strdup(name.c_str());
  for (const char** t : {&r->blurb, &r->help, &r->author, &r->copyright, &r->date})
    *t = g_strdup("benchmark");
  r->proc_type = PLUGIN;
  r->num_args = nargs;
  r->args = g_new0(ProcedureArgDef, nargs);
  for (int i = 0; i < nargs; i++)
    r->args[i] = {image_args[i].arg_type, g_strdup(image_args[i].name), g_strdup("")};
  return pd;
}

// 200 hard links of the test plug-in, each with three procedures in the
// cache file.
void set_up() {
  char tmpl[] = "/tmp/kesp-bench-XXXXXX";
  // mkdtemp writes the generated name over the X characters, which is why the template is a
  // writable array.
  root = mkdtemp(tmpl);
  std::string home = root + "/home", plugs = root + "/plug-ins";
  mkdir(home.c_str(), 0700);
  mkdir(plugs.c_str(), 0700);
  setenv("KESP_DIRECTORY", home.c_str(), 1);
  kesp_dirs_forget();
  g_free(plug_in_path);
  plug_in_path = g_strdup(plugs.c_str());
  struct stat st;
  // Hard links share one inode and so one modification time, which lets a single stat serve all
  // 200 programs.
  stat(KESP_STARTPLUG_PATH, &st);
  for (int i = 0; i < kPrograms; i++) {
    std::string prog = plugs + "/prog" + std::to_string(i);
    // A hard link cannot cross file systems, so the run aborts if the test plug-in and /tmp are on
    // different ones.
    if (link(KESP_STARTPLUG_PATH, prog.c_str()) != 0) abort();
    auto* def = g_new0(PlugInDef, 1);
    def->prog = g_strdup(prog.c_str());
    def->mtime = st.st_mtime;
    std::string n = "plug_in_prog" + std::to_string(i);
    std::string menu = "<Image>/Filters/Bench/prog" + std::to_string(i);
    def->proc_defs = g_slist_append(def->proc_defs, proc_def(prog, n, menu.c_str(), 3, st.st_mtime));
    def->proc_defs = g_slist_append(def->proc_defs, proc_def(prog, n + "_b", (menu + " b").c_str(), 3, st.st_mtime));
    def->proc_defs = g_slist_append(def->proc_defs, proc_def(prog, n + "_c", nullptr, 3, st.st_mtime));
    plug_in_defs = g_slist_append(plug_in_defs, def);
  }
  char* rc = plug_in_rc_filename();
  if (!plug_in_write_rc(rc)) abort();
  g_free(rc);
  // The definitions were needed only to write the cache file. Emptying the list leaves the file as
  // their only source for the timed start-ups.
  for (GSList* l = plug_in_defs; l; l = l->next) plug_in_def_free(static_cast<PlugInDef*>(l->data), TRUE);
  g_slist_free(plug_in_defs);
  plug_in_defs = nullptr;
}

void BM_StartUpCached(benchmark::State& state) {
  for (auto _ : state) {
    plug_in_init();
    state.PauseTiming();
    // Three procedures for each of 200 programs make 600; another count means the list did not
    // come from the cache as written.
    if (g_slist_length(proc_defs) != 3 * kPrograms) state.SkipWithError("cache not used");
    undo_init();
    state.ResumeTiming();
  }
  state.counters["programs"] = kPrograms;
  // The rate is inverted into seconds per program: 10 iterations over 200 programs in 0.02 s give
  // 0.02 / 2000, or 10 microseconds.
  state.counters["us_per_program"] = benchmark::Counter(
      double(state.iterations()) * kPrograms, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StartUpCached)->Unit(benchmark::kMillisecond);

void BM_QueryOneProgram(benchmark::State& state) {
  plug_in_host_init();
  for (auto _ : state) {
    auto* def = g_new0(PlugInDef, 1);
    def->prog = g_strdup(KESP_STARTPLUG_PATH);
    plug_in_query(def->prog, def);
    state.PauseTiming();
    if (!def->proc_defs) state.SkipWithError("query failed");
    // Freeing happens while the clock is paused, so only the allocation and the query are
    // measured.
    plug_in_def_free(def, TRUE);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_QueryOneProgram)->Unit(benchmark::kMillisecond);

}  // namespace

// A hand-written main is used because the tree must exist before the benchmarks run and be removed
// after them. The files are unlinked first, since rmdir only removes empty directories, and the
// root goes last.
int main(int argc, char** argv) {
  image_set_init();
  procedural_db_init();
  set_up();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::string cmd = root;
  for (int i = 0; i < kPrograms; i++) unlink((root + "/plug-ins/prog" + std::to_string(i)).c_str());
  unlink((root + "/home/pluginrc").c_str());
  rmdir((root + "/plug-ins").c_str());
  rmdir((root + "/home").c_str());
  rmdir(root.c_str());
  return 0;
}
