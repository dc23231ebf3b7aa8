// Reading rc files: a plug-in cache of many definitions (the one large rc
// file) and a full main configuration, from memory, with the statement hooks
// installed as the plug-in host would.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

#include "base/kesprc.h"
#include "base/kespunit.h"
#include "base/settings.h"

namespace {
// Feeds generated rc text to the parser over and over from a memory stream and reports the
// throughput in bytes. Three texts go through the one driver, read_text: a plug-in cache that
// grows with the number of programs, a fixed main configuration and a long run of token
// statements. The parser works on process-wide state (settings, hooks, tokens), so read_text sets
// it up before the timed loop and puts hooks and settings back after it, and the token benchmark
// clears its tokens itself.
std::string plugin_cache(int programs) {
  std::string out;
  for (int p = 0; p < programs; p++) {
    out += "(plug-in-def \"/usr/lib/kesp/plug-ins/prog" + std::to_string(p) + "\" 946684800\n";
    // Three procedures per program with three arguments each: 300 programs make 900 proc-def and
    // 2700 proc-arg statements.
    for (int d = 0; d < 3; d++) {
      out += "  (proc-def \"plug_in_" + std::to_string(p) + "_" + std::to_string(d) +
             "\" 1 \"A filter\" \"It filters the image in some way.\" \"Someone\" \"Someone\" "
             "\"1999\"\n    \"<Image>/Filters/Misc/Filter " +
             std::to_string(p) + "\" \"\" \"\" \"\" \"RGB*, GRAY*\"\n    3 0\n"
             "    (proc-arg 0 \"run_mode\" \"Interactive, non-interactive\")\n"
             "    (proc-arg 13 \"image\" \"Input image\")\n"
             "    (proc-arg 16 \"drawable\" \"Input drawable\"))\n";
    }
    out += ")\n";
  }
  return out;
}

// The values differ in form on purpose of coverage: paths with variables, a tilde and both
// separators, a size with a suffix, several numbers in one statement, a negated flag and words for
// numbers.
const char* const kMainConfig =
    "(temp-path \"${kesp_dir}/tmp\")\n(swap-path \"${kesp_dir}\")\n"
    "(brush-path \"${kesp_dir}/brushes:${kesp_install_dir}/brushes\")\n"
    "(pattern-path \"~/patterns;${kesp_install_dir}/patterns\")\n"
    "(plug-in-path \"${kesp_dir}/plug-ins;${kesp_install_dir}/plug-ins\")\n"
    "(gamma-correction 1.0)\n(color-cube 6 6 4 24)\n(tile-cache-size 10m)\n"
    "(marching-ants-speed 300)\n(undo-levels 5)\n(dont-show-rulers)\n(show-statusbar yes)\n"
    "(default-image-size 640 480)\n(default-image-type rgb)\n(preview-size medium)\n"
    "(default-units millimeters)\n(default-xresolution 300.0)\n(my-token \"${kesp_dir}/x\")\n";

void read_text(benchmark::State& state, const std::string& text) {
  kesprc_parser_init();
  kesprc_init_tokens("/home/user/.kesp-1.1");
  int procs = 0;
  // The lambda reaches the count through a static, which needs no capture. The pointer is assigned
  // on every call because procs is a new local each time.
  static int* counter;
  counter = &procs;
  kesprc_hooks.plug_in_def_add = [](const KesprcPlugInDef& def) {
    *counter += int(def.procs.size());
  };
  for (auto _ : state) {
    // A stream is used up by one parse, so each pass opens a new one over the same text; mode "r"
    // leaves the string unchanged.
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    bool ok = parse_kesprc_input(f, "bench");
    fclose(f);
    if (!ok) state.SkipWithError("the text did not parse");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  benchmark::DoNotOptimize(procs);
  kesprc_hooks = KesprcStatementHooks();
  kesprc_settings_reset();
}

void BM_PluginCache(benchmark::State& state) {
  read_text(state, plugin_cache(int(state.range(0))));
}
BENCHMARK(BM_PluginCache)->Arg(10)->Arg(300);

void BM_MainConfig(benchmark::State& state) { read_text(state, kMainConfig); }
BENCHMARK(BM_MainConfig);

// Many distinct token statements: the time per statement should not grow
// with their number.
void BM_TokenStatements(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); i++)
    text += "(tok" + std::to_string(i) + " \"value " + std::to_string(i) + "\")\n";
  read_text(state, text);
  // Rate and inversion together give seconds per statement: 12500 statements parsed in 25 ms show
  // as 2 microseconds.
  state.counters["per_statement"] = benchmark::Counter(
      double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                  benchmark::Counter::kInvert);
  kesprc_tokens_clear();
}
BENCHMARK(BM_TokenStatements)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
