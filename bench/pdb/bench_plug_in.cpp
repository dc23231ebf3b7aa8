// Plug-in runs against the raw pipe. A 4000 x 3000 RGBA drawable goes to the
// test plug-in tile by tile and comes back inverted (every tile requested,
// then sent back), against the same bytes echoed in tile-sized blocks by a
// child over two plain pipes. Empty procedure calls from the plug-in into
// the editor, against a four-byte ping-pong between two processes. The
// drawable's counter vs_echo is its time over the echo's of the same run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "base/settings.h"
#include "bench/support/plug_in_test_host.h"

namespace {

// A child that echoes every block it reads; the parent writes one block and
// reads it back, block after block.
struct Echo {
  int to_child[2];
  int from_child[2];
  pid_t pid;
  explicit Echo(size_t block) {
    if (pipe(to_child) || pipe(from_child)) abort();
    pid = fork();
    if (pid == 0) {
      close(to_child[1]);
      close(from_child[0]);
      std::vector<char> buf(block);
      for (;;) {
        size_t got = 0;
        while (got < block) {
          ssize_t n = read(to_child[0], buf.data() + got, block - got);
          if (n <= 0) _exit(0);
          got += size_t(n);
        }
        if (write(from_child[1], buf.data(), block) != ssize_t(block)) _exit(0);
      }
    }
    close(to_child[0]);
    close(from_child[1]);
  }
  ~Echo() {
    close(to_child[1]);
    close(from_child[0]);
    waitpid(pid, nullptr, 0);
  }
  void round(char* buf, size_t block) {
    if (write(to_child[1], buf, block) != ssize_t(block)) abort();
    size_t got = 0;
    while (got < block) {
      ssize_t n = read(from_child[0], buf + got, block - got);
      if (n <= 0) abort();
      got += size_t(n);
    }
  }
};

constexpr int kWidth = 4000, kHeight = 3000, kBpp = 4;
constexpr size_t kBytes = size_t(kWidth) * kHeight * kBpp;

// Seconds per iteration of the echo in this run, 0 until it ran.
double echo_seconds = 0;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RawPipeEchoTileBlocks(benchmark::State& state) {
  const size_t block = 64 * 64 * kBpp;
  Echo echo(block);
  std::vector<char> buf(block, 'x');
  const size_t rounds = kBytes / block;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    for (size_t i = 0; i < rounds; i++) echo.round(buf.data(), block);
  echo_seconds = seconds_since(start) / double(state.iterations());
  // Each byte went to the child and back, as the tiles do.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * rounds * block));
}
BENCHMARK(BM_RawPipeEchoTileBlocks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlugInDrawableThereAndBack(benchmark::State& state) {
  // The whole drawable stays in memory: the measure is the pipe, not swap.
  tile_cache_size = size_t(1) << 30;
  testhost::init();
  static KespDrawable* d =
      testhost::make_drawable(kWidth, kHeight, 1, [](int x, int y, int c) { return x ^ y ^ c; });
  gint32 image = pdb_image_to_id(kesp_drawable_qimage(d));
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    int n = 0;
    Argument* r = procedural_db_run_proc("plug_in_test_invert", &n, PDB_INT32, 1, PDB_IMAGE,
                                         image, PDB_DRAWABLE, drawable_ID(d), PDB_END);
    if (!r || r[0].value.pdb_int != PDB_SUCCESS) state.SkipWithError("run failed");
    procedural_db_destroy_args(r, n + 1);
  }
  if (echo_seconds > 0)
    state.counters["vs_echo"] = seconds_since(start) / double(state.iterations()) / echo_seconds;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * kBytes));
}
BENCHMARK(BM_PlugInDrawableThereAndBack)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RawPipePingPong(benchmark::State& state) {
  Echo echo(4);
  char word[4] = {1, 2, 3, 4};
  for (auto _ : state) echo.round(word, 4);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RawPipePingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlugInEmptyProcedureCall(benchmark::State& state) {
  testhost::init();
  const int calls = int(state.range(0));
  for (auto _ : state) {
    int n = 0;
    Argument* r = procedural_db_run_proc("plug_in_test_calls", &n, PDB_INT32, 1, PDB_INT32, calls,
                                         PDB_END);
    if (!r || r[0].value.pdb_int != PDB_SUCCESS) state.SkipWithError("run failed");
    procedural_db_destroy_args(r, n + 1);
  }
  // Per call; the plug-in's start is spread over the calls of one run.
  state.SetItemsProcessed(int64_t(state.iterations()) * calls);
}
BENCHMARK(BM_PlugInEmptyProcedureCall)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The start and end of a plug-in alone, to separate it from the calls.
BENCHMARK(BM_PlugInEmptyProcedureCall)->Name("BM_PlugInStartOnly")->Arg(0)
    ->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
