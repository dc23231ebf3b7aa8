// The document index at 1k, 10k and 50k entries, with the window closed:
//   load   "ideas" read into the index (each name checked for duplicates);
//   add    100 new names put on top;
//   move   the top entry to the bottom and back;
//   save   the index written whole through a temporary file and a rename;
// against reading and writing the same bytes raw (fread, and fwrite to a
// plain file). Names are 40 to 60 bytes, some with blanks.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "base/kesp_dirs.h"
#include "bench/support/temp_dir.h"
#include "dialogs/document_index.h"

namespace {

std::vector<std::string> names_of(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; i++)
    names.push_back("/home/someone/pictures/holiday " + std::to_string(i) + "/image-" +
                    std::string(size_t(i % 20), 'x') + ".tvd");
  return names;
}

// A personal directory holding an "ideas" of n entries.
struct Index {
  TempDir dir;
  std::string path, bytes;
  explicit Index(int n) {
    g_setenv("KESP_DIRECTORY", dir.path().c_str(), TRUE);
    kesp_dirs_forget();
    path = dir.file("ideas");
    ideas_write_file(path.c_str(), {10, 10, 300, 400}, names_of(n));
    FILE* fp = fopen(path.c_str(), "rb");
    char buf[65536];
    for (size_t got; (got = fread(buf, 1, sizeof buf, fp)) > 0;) bytes.append(buf, got);
    fclose(fp);
  }
  ~Index() {
    idea_reset_for_tests();
    g_unsetenv("KESP_DIRECTORY");
    kesp_dirs_forget();
  }
  void reload() {
    idea_reset_for_tests();
    benchmark::DoNotOptimize(idea_list_names().size());
  }
};

void BM_IndexLoad(benchmark::State& state) {
  Index index(int(state.range(0)));
  for (auto _ : state) {
    // Freeing the previous index is not part of loading.
    state.PauseTiming();
    idea_reset_for_tests();
    state.ResumeTiming();
    benchmark::DoNotOptimize(idea_list_names().size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(index.bytes.size()));
}

void BM_RawRead(benchmark::State& state) {
  Index index(int(state.range(0)));
  std::string bytes;
  for (auto _ : state) {
    bytes.clear();
    FILE* fp = fopen(index.path.c_str(), "rb");
    char buf[65536];
    for (size_t got; (got = fread(buf, 1, sizeof buf, fp)) > 0;) bytes.append(buf, got);
    fclose(fp);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(index.bytes.size()));
}

void BM_IndexAdd100(benchmark::State& state) {
  Index index(int(state.range(0)));
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    index.reload();
    state.ResumeTiming();
    for (int i = 0; i < 100; i++) idea_add(("/new/" + std::to_string(next++)).c_str());
  }
}

void BM_IndexMove(benchmark::State& state) {
  Index index(int(state.range(0)));
  index.reload();
  const int n = int(state.range(0));
  for (auto _ : state) {
    idea_move(0, n, FALSE);
    idea_move(n - 1, -n, FALSE);
  }
}

void BM_IndexSave(benchmark::State& state) {
  Index index(int(state.range(0)));
  index.reload();
  for (auto _ : state) idea_hide_callback(nullptr, nullptr);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(index.bytes.size()));
}

void BM_RawWrite(benchmark::State& state) {
  Index index(int(state.range(0)));
  const std::string raw = index.dir.file("raw");
  for (auto _ : state) {
    FILE* fp = fopen(raw.c_str(), "wb");
    fwrite(index.bytes.data(), 1, index.bytes.size(), fp);
    fclose(fp);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(index.bytes.size()));
}

#define SIZES Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_IndexLoad)->SIZES;
BENCHMARK(BM_RawRead)->SIZES;
BENCHMARK(BM_IndexAdd100)->SIZES;
BENCHMARK(BM_IndexMove)->SIZES;
BENCHMARK(BM_IndexSave)->SIZES;
BENCHMARK(BM_RawWrite)->SIZES;

}  // namespace

BENCHMARK_MAIN();
