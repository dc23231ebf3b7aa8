// What running an internal procedure through the database costs compared
// with calling its function directly: by argument array (lookup, type check,
// dispatch, result check) and by variable arguments (plus building the
// array), for an empty procedure and for "kesp_procedural_db_get_data_size".
// Also lookups among the internal names plus 2,000 plug-in names.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pdb/procedural_db.h"
#include "pdb/procs/procedural_db_cmds.h"

namespace {

// Every benchmark starts by calling the guarded setup, which fills one process-wide database, then
// repeats a single route to a procedure and frees the returned array inside the timed loop. A
// returned array holds the status in slot 0 and the values from slot 1, so its length is the
// number of values plus one. The direct variants go through the record's marshal pointer, and the
// others pass the procedure's name to the database.
ProcedureArgDef empty_inargs[] = {{PDB_INT32, "value", "A value"}};
ProcedureArgDef empty_outargs[] = {{PDB_INT32, "value", "The value"}};
ProcedureRecord empty_proc;

Argument* empty_marshal(Argument* args) {
  Argument* r = procedural_db_return_args(&empty_proc, TRUE);
  // Slot 0 is the status, so the echoed argument goes into slot 1, the only declared return value.
  r[1].value.pdb_int = args[0].value.pdb_int;
  return r;
}

std::vector<ProcedureRecord> filler;
std::vector<std::string> filler_names;

void setup() {
  // The library may enter a benchmark function several times, and each entry calls setup. Without
  // this guard the names would be appended and registered again.
  static bool done = false;
  if (done) return;
  done = true;
  procedural_db_init();
  procedural_db_procedures_register();
  empty_proc = {"bench_empty", "", "", "", "", "", INTERNAL, 1, empty_inargs, 1, empty_outargs,
                {empty_marshal}};
  procedural_db_register(&empty_proc);
  // Stand-ins for the rest of the internal procedures and for plug-ins'.
  filler.resize(2296);
  // The records keep c_str pointers into these strings. Growing the vector would move the string
  // objects, and with them short names stored inside the objects, leaving earlier records with
  // dangling pointers.
  filler_names.reserve(filler.size());
  for (size_t i = 0; i < filler.size(); i++) {
    // Index 295 gives kesp_internal_295 as an internal record and index 296 gives
    // plug_in_filter_296 as a plug-in one, so 2296 - 296 = 2000 are plug-in names.
    filler_names.push_back((i < 296 ? "kesp_internal_" : "plug_in_filter_") + std::to_string(i));
    // The marshal pointer is null because these records are only looked up; executing one would
    // have no function to call.
    filler[i] = {filler_names.back().c_str(), "", "", "", "", "", i < 296 ? INTERNAL : PLUGIN, 0,
                 nullptr, 0, nullptr, {nullptr}};
    procedural_db_register(&filler[i]);
  }
  // The data-size benchmarks ask for this same identifier, so the entry has to be stored before
  // they run.
  char id[] = "bench_data";
  guint8 data[16] = {};
  int n = 0;
  Argument* r = procedural_db_run_proc("kesp_procedural_db_set_data", &n, PDB_STRING, id, PDB_INT32,
                                       16, PDB_INT8ARRAY, data, PDB_END);
  procedural_db_destroy_args(r, n + 1);
}

void BM_EmptyDirect(benchmark::State& state) {
  setup();
  Argument args[1] = {{PDB_INT32, {}}};
  for (auto _ : state) {
    Argument* r = empty_proc.exec.marshal(args);
    benchmark::DoNotOptimize(r);
    procedural_db_destroy_args(r, 2);
  }
}
BENCHMARK(BM_EmptyDirect);

void BM_EmptyExecute(benchmark::State& state) {
  setup();
  Argument args[1] = {{PDB_INT32, {}}};
  for (auto _ : state) {
    Argument* r = procedural_db_execute("bench_empty", args);
    benchmark::DoNotOptimize(r);
    procedural_db_destroy_args(r, 2);
  }
}
BENCHMARK(BM_EmptyExecute);

void BM_EmptyRunProc(benchmark::State& state) {
  setup();
  int n = 0;
  for (auto _ : state) {
    Argument* r = procedural_db_run_proc("bench_empty", &n, PDB_INT32, 5, PDB_END);
    benchmark::DoNotOptimize(r);
    procedural_db_destroy_args(r, n + 1);
  }
}
BENCHMARK(BM_EmptyRunProc);

void BM_DataSizeDirect(benchmark::State& state) {
  setup();
  // The lookup happens once before the loop, which keeps its cost out of the direct timing.
  ProcedureRecord* rec = procedural_db_lookup("kesp_procedural_db_get_data_size");
  char id[] = "bench_data";
  Argument args[1] = {{PDB_STRING, {}}};
  args[0].value.pdb_pointer = id;
  for (auto _ : state) {
    Argument* r = rec->exec.marshal(args);
    benchmark::DoNotOptimize(r);
    procedural_db_destroy_args(r, 2);
  }
}
BENCHMARK(BM_DataSizeDirect);

void BM_DataSizeExecute(benchmark::State& state) {
  setup();
  char id[] = "bench_data";
  Argument args[1] = {{PDB_STRING, {}}};
  args[0].value.pdb_pointer = id;
  for (auto _ : state) {
    Argument* r = procedural_db_execute("kesp_procedural_db_get_data_size", args);
    benchmark::DoNotOptimize(r);
    procedural_db_destroy_args(r, 2);
  }
}
BENCHMARK(BM_DataSizeExecute);

void BM_DataSizeRunProc(benchmark::State& state) {
  setup();
  char id[] = "bench_data";
  int n = 0;
  for (auto _ : state) {
    Argument* r =
        procedural_db_run_proc("kesp_procedural_db_get_data_size", &n, PDB_STRING, id, PDB_END);
    benchmark::DoNotOptimize(r);
    procedural_db_destroy_args(r, n + 1);
  }
}
BENCHMARK(BM_DataSizeRunProc);

void BM_Lookup(benchmark::State& state) {
  setup();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(procedural_db_lookup(filler_names[i].c_str()));
    // The step wraps at the end of the list: after 2282 and 2289 comes 2296 % 2296 = 0.
    i = (i + 7) % filler_names.size();
  }
}
BENCHMARK(BM_Lookup);

}  // namespace

BENCHMARK_MAIN();
