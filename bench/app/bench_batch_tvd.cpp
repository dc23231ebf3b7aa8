// Loading and saving a 4000 x 3000 native file in batch mode, nothing else,
// both whole processes:
//   kesp -n -b "(pdb-calls ... kesp_file_load ... kesp_file_save ...)" "(kesp-quit 0)"
// against `vips copy in.v out.v` on one thread (VIPS_CONCURRENCY=1) of the
// same pixels in its own format, and the program's start and quit alone.
// Two pictures: a photograph-like RGB one (smooth areas, edges and noise)
// and a flat white RGBA layer.
// The files live in a scratch directory in memory, removed at the end.
// Needs an X display (run under xvfb-run).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/support/pictures.h"
#include "bench/support/pixel_access.h"
#include "bench/support/run_peer.h"
#include "bench/support/temp_dir.h"
#include "base/settings.h"
#include "files/tvd.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/paint_funcs.h"
#include "pixel/tile_cache.h"

namespace {

constexpr int WIDTH = 4000, HEIGHT = 3000;

const std::string& scratch() { return bench_scratch_dir("kesp_bench_batch_tvd"); }
std::string in_tvd(int picture) { return scratch() + "/in" + std::to_string(picture) + ".tvd"; }
std::string in_v(int picture) { return scratch() + "/in" + std::to_string(picture) + ".v"; }
std::string out_tvd() { return scratch() + "/out.tvd"; }
std::string trace() { return scratch() + "/trace"; }

// The personal directory with the scripting extension's stand-in on its
// plug-in path, its pluginrc written by a first run.
bool set_up_personal() {
  static const bool ok = [] {
    const std::string personal = scratch() + "/personal", plug_ins = personal + "/plug-ins";
    if (mkdir(personal.c_str(), 0700) != 0 || mkdir(plug_ins.c_str(), 0700) != 0) return false;
    if (symlink(KESP_QUILL_EVAL_PATH, (plug_ins + "/quill-eval-test").c_str()) != 0) return false;
    setenv("KESP_DIRECTORY", personal.c_str(), 1);
    setenv("KESP_DATADIR", KESP_SOURCE_DATADIR, 1);
    return true;
  }();
  return ok;
}

// Runs the program in batch mode with the calls; TRUE when it exited with 0.
bool run_kesp(const std::vector<std::string>& calls) {
  std::string c = "(pdb-calls \"" + trace() + "\"";
  for (const auto& call : calls) c += " \"" + call + "\"";
  c += ")";
  const char* argv[] = {KESP_PROGRAM, "-n", "-b", c.c_str(), "(kesp-quit 0)", nullptr};
  pid_t pid = bench_peer::start_quiet(argv);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

std::string file_args(const std::string& path) { return "'" + path + "' '" + path + "'"; }

// Picture 0: the photograph, RGB; 1: flat white RGBA.
plugtest::Picture picture_of(int picture) {
  if (picture == 0) return plugtest::photo(WIDTH, HEIGHT, 3);
  return plugtest::Picture{WIDTH, HEIGHT, 4, std::vector<uint8_t>(size_t(WIDTH) * HEIGHT * 4, 255)};
}

// The native file, saved in this process from a layer holding the picture,
// and vips's own file of the same pixels (made from a PNM for the RGB one),
// each made once.
bool make_inputs(int picture) {
  static bool made[2] = {};
  if (made[picture]) return true;
  static const bool engine = [] {
    tile_cache_size = size_t(1) << 30;
    paint_funcs_setup();
    image_set_init();
    return true;
  }();
  (void)engine;
  const plugtest::Picture p = picture_of(picture);
  KespImage* im = qimage_new(WIDTH, HEIGHT, RGB);
  im->ref_count++;
  kesp_image_disable_undo(im);
  KespLayer* l = layer_new(im, WIDTH, HEIGHT, p.bpp == 4 ? RGBA_GIMAGE : RGB_GIMAGE, "bg", 255, 0);
  kesp_image_add_layer(im, l, 0);
  pixel_access::write_all(KESP_DRAWABLE(l)->tiles, p.pixels);
  const bool saved = tvd_save_image(im, in_tvd(picture).c_str());
  qimage_delete(im);
  if (!saved) return false;
  if (picture == 0) {
    const std::string ppm = scratch() + "/in0.ppm";
    if (!plugtest::write_pnm(ppm, p) || !bench_peer::run_peer({"vips", "copy", ppm, in_v(0)}))
      return false;
    unlink(ppm.c_str());
  } else if (!bench_peer::run_peer({"vips", "black", in_v(1), std::to_string(WIDTH),
                                    std::to_string(HEIGHT), "--bands", "4"}) ||
             !bench_peer::run_peer({"vips", "linear", in_v(1), scratch() + "/w.v", "1", "255",
                                    "--uchar"}) ||
             rename((scratch() + "/w.v").c_str(), in_v(1).c_str()) != 0) {
    return false;
  }
  made[picture] = true;
  return true;
}

bool have_display(benchmark::State& state) {
  if (getenv("DISPLAY")) return true;
  state.SkipWithError("no X display (run under xvfb-run)");
  return false;
}

void BM_KespBatchLoadSaveTvd(benchmark::State& state) {
  if (!have_display(state)) return;
  const int picture = int(state.range(0));
  if (!set_up_personal() || !make_inputs(picture)) {
    state.SkipWithError("the input files could not be made");
    return;
  }
  state.SetLabel(picture ? "flat RGBA" : "photo RGB");
  const std::vector<std::string> calls = {"IMG=kesp_file_load 1 " + file_args(in_tvd(picture)),
                                          "LAY=kesp_image_get_active_layer $IMG",
                                          "kesp_file_save 1 $IMG $LAY " + file_args(out_tvd())};
  for (auto _ : state) {
    if (!run_kesp(calls)) {
      state.SkipWithError("the program failed");
      return;
    }
  }
  struct stat st = {};
  state.counters["file_MB"] = stat(out_tvd().c_str(), &st) == 0 ? double(st.st_size) / 1e6 : 0;
  unlink(out_tvd().c_str());
}

// The same program started and ended with the same extension, no image.
void BM_KespBatchNothing(benchmark::State& state) {
  if (!have_display(state)) return;
  if (!set_up_personal()) {
    state.SkipWithError("no personal directory");
    return;
  }
  for (auto _ : state) {
    if (!run_kesp({})) {
      state.SkipWithError("the program failed");
      return;
    }
  }
}

void BM_VipsCopy(benchmark::State& state) {
  const int picture = int(state.range(0));
  if (!make_inputs(picture)) {
    state.SkipWithError("the input files could not be made");
    return;
  }
  state.SetLabel(picture ? "flat RGBA" : "photo RGB");
  const std::string out = scratch() + "/out.v";
  for (auto _ : state)
    if (!bench_peer::run_peer({"vips", "copy", in_v(picture), out})) {
      state.SkipWithError("vips failed");
      return;
    }
  unlink(out.c_str());
}

}  // namespace

BENCHMARK(BM_KespBatchLoadSaveTvd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_KespBatchNothing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_VipsCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
