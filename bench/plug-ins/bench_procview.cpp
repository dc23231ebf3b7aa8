// procview's full search (its window built and filled, every name put in
// its sorted place) over the database with 5,000 temporary procedures
// installed by a benchmark plug-in, against the bare seven-pattern query
// of the same database from the same plug-in. The plug-in times itself
// (manual time); its start and the installs are not counted. The window
// goes to an X server of the benchmark's own.
#include "bench/plug-ins/bench_support.h"
#include "bench/support/own_xvfb.h"

namespace {

constexpr int kTemporary = 5000;

// FALSE when the benchmark plug-in could not be queried.
bool init() {
  static OwnXvfb* server = [] {
    auto* s = new OwnXvfb(1024, 768, 24);
    if (!s->display().empty()) setenv("DISPLAY", s->display().c_str(), 1);
    return s;
  }();
  (void)server;
  return benchsupport::init({KESP_PROCVIEW_BENCH_PATH});
}

void search(benchmark::State& state, int what) {
  if (!init()) {
    state.SkipWithError("the benchmark plug-in could not be queried");
    return;
  }
  int found = 0;
  for (auto _ : state) {
    int n = 0;
    Argument* r = procedural_db_run_proc("bench_procview_search", &n, PDB_INT32, 1, PDB_INT32, what,
                                         PDB_INT32, kTemporary, PDB_END);
    if (!r || r[0].value.pdb_int != PDB_SUCCESS) {
      state.SkipWithError("the run failed");
      if (r) procedural_db_destroy_args(r, n);
      break;
    }
    state.SetIterationTime(r[1].value.pdb_float);
    found = r[2].value.pdb_int;
    procedural_db_destroy_args(r, n);
  }
  state.counters["procedures"] = found;
}

void BM_ProcviewFullSearch(benchmark::State& state) { search(state, 1); }
void BM_BareDatabaseQuery(benchmark::State& state) { search(state, 0); }

BENCHMARK(BM_ProcviewFullSearch)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDatabaseQuery)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
