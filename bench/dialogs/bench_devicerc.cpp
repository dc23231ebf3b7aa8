// "devicerc" of 50,000 and 200,000 devices read at start-up (devices_init,
// then devices_restore: every statement looked up among the records and
// kept as an absent device's), with the core pointer the only device
// present, against the rc-file parser reading the same file with no
// receiver for its statements. Each statement gives a mode, three axes, two
// keys, a brush, a tool and a colour. Needs no X server.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <string>

#include "base/kesp_dirs.h"
#include "base/kesprc.h"
#include "base/rc_tokenizer.h"
#include "bench/support/temp_dir.h"
#include "dialogs/devices.h"

namespace {

const DeviceLayer core_only = {
    [] { return std::vector<DeviceLayerDevice>{{CORE_POINTER_ID, "Core Pointer", 1, {1, 2}, {}}}; },
    [](guint32, int) {},
    [](guint32, int, int) {},
    [](guint32, int, guint, int) {},
    [](GdkEvent*) { return current_device; },
};

// A personal directory holding a "devicerc" of n absent devices.
struct Devicerc {
  TempDir dir;
  std::string path;
  explicit Devicerc(int n) {
    g_setenv("KESP_DIRECTORY", dir.path().c_str(), TRUE);
    kesp_dirs_forget();
    kesprc_parser_init();
    devices_set_layer(core_only);
    std::string text;
    for (int i = 0; i < n; i++)
      text += "(device \"Tablet " + std::to_string(i) +
              " stylus\"\n        (mode screen)\n        (axes 3 x y pressure)\n"
              "        (keys 2 \"<control>a\" \"\")\n        (brush \"Circle (11)\")\n"
              "        (tool \"Paintbrush\")\n        (foreground 10 20 " +
              std::to_string(i % 256) + "))\n";
    path = dir.file("devicerc");
    g_file_set_contents(path.c_str(), text.data(), gssize(text.size()), nullptr);
  }
  ~Devicerc() {
    devices_reset_for_tests();
    g_unsetenv("KESP_DIRECTORY");
    kesp_dirs_forget();
  }
};

void BM_DevicercRead(benchmark::State& state) {
  const int n = int(state.range(0));
  Devicerc rc(n);
  for (auto _ : state) {
    state.PauseTiming();
    devices_reset_for_tests();
    state.ResumeTiming();
    devices_init();
    devices_restore();
  }
  const DeviceInfo& last = devices_info.back();
  if (devices_info.size() != size_t(n) + 1 || last.tool != 19 ||
      last.foreground[2] != (n - 1) % 256 || last.name != "Tablet " + std::to_string(n - 1) + " stylus")
    state.SkipWithError("the records are not the file's");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DevicercRead)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_DevicercParseOnly(benchmark::State& state) {
  Devicerc rc(int(state.range(0)));
  const KesprcStatementHooks none;
  for (auto _ : state) {
    kesprc_hooks = none;
    kesprc_hooks.tool_name = [](int row) -> const char* { return row == 19 ? "Paintbrush" : nullptr; };
    if (!parse_kesprc_file(rc.path.c_str())) state.SkipWithError("the file did not parse");
  }
  kesprc_hooks = none;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DevicercParseOnly)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
