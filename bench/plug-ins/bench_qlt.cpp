// qlt against its peers, in one run: 10 RGBA layers with real alpha saved
// as a gzip archive through the plug-in host, against cjpeg x 20 (colour
// and alpha of each layer), tar and gzip; loaded, against gzip, tar -xf and
// djpeg x 20. bzip2 apart (it is slow on JPEG data and gains little): our
// ".qltbz2" save against cjpeg x 20, tar and bzip2. Both sizes take the
// benchmark's arguments: 4000 x 3000, and 1000 x 750 for a quick run
// (--benchmark_filter=/1000/).
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "base/settings.h"
#include "bench/plug-ins/bench_support.h"
#include "bench/support/run_peer.h"

namespace {

using bench_peer::run_peer;

constexpr int LAYERS = 10;

// Removes what a peer left in its directory, then the directory.
void remove_dir(const std::string& dir) {
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* n = g_dir_read_name(d)) unlink((dir + "/" + n).c_str());
    g_dir_close(d);
  }
  rmdir(dir.c_str());
}

// The benchmark's inputs for one size: the image in the editor, the
// layers as PPM and PGM files for the peers, and a saved archive to load.
struct Inputs {
  TempDir dir;
  int image = -1;
  std::vector<std::string> colour_files, alpha_files;
};

Inputs& inputs(int w, int h) {
  // Kept to the end of the run, then removed with their directory.
  static std::map<std::pair<int, int>, std::unique_ptr<Inputs>> made;
  std::unique_ptr<Inputs>& in = made[{w, h}];
  if (in) return *in;
  in = std::make_unique<Inputs>();
  // The layers and a loaded copy stay in memory; a swap file goes beside
  // the inputs.
  swap_path = g_strdup(in->dir.path().c_str());
  temp_path = g_strdup(in->dir.path().c_str());
  tile_cache_size = size_t(2) << 30;
  const plugtest::Picture& photo = benchsupport::photo();
  KespImage* image = qimage_new(w, h, 0);
  for (int k = 0; k < LAYERS; k++) {
    KespLayer* layer = layer_new(image, w, h, 1, "layer", 255, 0);
    kesp_image_add_layer(image, layer, -1);
    pixel_access::Bytes px(size_t(w) * h * 4);
    plugtest::Picture colour{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3)};
    plugtest::Picture alpha{w, h, 1, std::vector<uint8_t>(size_t(w) * h)};
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const size_t i = size_t(y) * w + x;
        for (int c = 0; c < 3; c++)
          colour.pixels[i * 3 + c] = photo.at((x + 37 * k) % benchsupport::WIDTH, y % benchsupport::HEIGHT, c);
        alpha.pixels[i] = uint8_t(x < w / 4 ? 0 : ((x / 8 + y / 8 + k * 16) & 255));
        for (int c = 0; c < 3; c++) px[i * 4 + c] = colour.pixels[i * 3 + c];
        px[i * 4 + 3] = alpha.pixels[i];
      }
    pixel_access::write_all(KESP_DRAWABLE(layer)->tiles, px);
    in->colour_files.push_back(in->dir.file("c" + std::to_string(k) + ".ppm"));
    in->alpha_files.push_back(in->dir.file("a" + std::to_string(k) + ".pgm"));
    plugtest::write_pnm(in->colour_files.back(), colour);
    plugtest::write_pnm(in->alpha_files.back(), alpha);
  }
  in->image = pdb_image_to_id(image);
  return *in;
}

int save(int image, const std::string& path) {
  int n = 0;
  KespImage* im = pdb_id_to_image(image);
  const int drawable = drawable_ID(KESP_DRAWABLE(im->layers->data));
  return hosttest::status_of(
      procedural_db_run_proc("file_qlt_save", &n, PDB_INT32, 1, PDB_IMAGE, image, PDB_DRAWABLE, drawable,
                             PDB_STRING, path.c_str(), PDB_STRING, path.c_str(), PDB_FLOAT, 0.75, PDB_FLOAT,
                             0.0, PDB_INT32, 1, PDB_INT32, 0, PDB_END),
      n);
}

void BM_QltSave(benchmark::State& state, const char* suffix) {
  if (!benchsupport::init({KESP_QLT_PATH})) {
    state.SkipWithError("qlt could not be queried");
    return;
  }
  Inputs& in = inputs(int(state.range(0)), int(state.range(1)));
  const std::string path = in.dir.file(std::string("ours.") + suffix);
  for (auto _ : state)
    if (save(in.image, path) != PDB_SUCCESS) state.SkipWithError("the save failed");
  struct stat st = {};
  state.counters["archive_MB"] = stat(path.c_str(), &st) == 0 ? double(st.st_size) / 1e6 : 0;
  unlink(path.c_str());
}

// cjpeg for every colour and alpha plane, tar, then the compressor.
void BM_PeerSave(benchmark::State& state, const char* compressor) {
  Inputs& in = inputs(int(state.range(0)), int(state.range(1)));
  const std::string work = in.dir.file("peer");
  g_mkdir_with_parents(work.c_str(), 0700);
  for (auto _ : state) {
    std::vector<std::string> tar = {"tar", "-C", work, "-cf", work + "/arc.tar"};
    bool ok = true;
    for (int k = 0; k < LAYERS && ok; k++) {
      const std::string l = "l" + std::to_string(k) + ".jpg", a = "la" + std::to_string(k) + ".jpg";
      ok = run_peer({"cjpeg", "-quality", "75", "-optimize", "-outfile", work + "/" + l, in.colour_files[k]}) &&
           run_peer({"cjpeg", "-quality", "75", "-optimize", "-outfile", work + "/" + a, in.alpha_files[k]});
      tar.push_back(l);
      tar.push_back(a);
    }
    ok = ok && run_peer(tar) && run_peer({compressor, "-f", work + "/arc.tar"});
    if (!ok) state.SkipWithError("a peer failed");
  }
  remove_dir(work);
}

void BM_QltLoad(benchmark::State& state) {
  if (!benchsupport::init({KESP_QLT_PATH})) {
    state.SkipWithError("qlt could not be queried");
    return;
  }
  Inputs& in = inputs(int(state.range(0)), int(state.range(1)));
  const std::string path = in.dir.file("load.qltgz");
  if (save(in.image, path) != PDB_SUCCESS) state.SkipWithError("the save failed");
  for (auto _ : state) {
    int n = 0;
    Argument* r = procedural_db_run_proc("file_qlt_load", &n, PDB_INT32, 1, PDB_STRING, path.c_str(), PDB_STRING,
                                         path.c_str(), PDB_END);
    const bool ok = r && r[0].value.pdb_int == PDB_SUCCESS;
    const int image = ok ? r[1].value.pdb_int : -1;
    if (r) procedural_db_destroy_args(r, n + 1);
    state.PauseTiming();
    if (!ok) state.SkipWithError("the load failed");
    else qimage_delete(pdb_id_to_image(image));
    state.ResumeTiming();
  }
  unlink(path.c_str());
}

// gzip -d, tar -xf, then djpeg for every member.
void BM_PeerLoad(benchmark::State& state) {
  if (!benchsupport::init({KESP_QLT_PATH})) {
    state.SkipWithError("qlt could not be queried");
    return;
  }
  Inputs& in = inputs(int(state.range(0)), int(state.range(1)));
  const std::string path = in.dir.file("peer-load.qltgz"), work = in.dir.file("peer-load");
  if (save(in.image, path) != PDB_SUCCESS) state.SkipWithError("the save failed");
  g_mkdir_with_parents(work.c_str(), 0700);
  // gzip decompresses beside its input, which it keeps.
  const std::string packed = work + "/arc.tar.gz";
  gchar* bytes = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &bytes, &length, nullptr) ||
      !g_file_set_contents(packed.c_str(), bytes, gssize(length), nullptr))
    state.SkipWithError("no copy of the archive");
  g_free(bytes);
  for (auto _ : state) {
    bool ok = run_peer({"gzip", "-dkf", packed}) &&
              run_peer({"tar", "-C", work, "-xf", work + "/arc.tar"});
    for (int k = 0; k < LAYERS && ok; k++)
      for (const std::string& m : {"l" + std::to_string(k), "la" + std::to_string(k)})
        ok = ok && run_peer({"djpeg", "-pnm", "-outfile", work + "/" + m + ".pnm", work + "/" + m + ".jpg"});
    if (!ok) state.SkipWithError("a peer failed");
  }
  remove_dir(work);
  unlink(path.c_str());
}

}  // namespace

BENCHMARK_CAPTURE(BM_QltSave, gzip, "qltgz")->Args({1000, 750})->Args({4000, 3000})->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PeerSave, gzip, "gzip")->Args({1000, 750})->Args({4000, 3000})->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QltLoad)->Args({1000, 750})->Args({4000, 3000})->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PeerLoad)->Args({1000, 750})->Args({4000, 3000})->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_QltSave, bzip2, "qltbz2")->Args({1000, 750})->Args({4000, 3000})->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PeerSave, bzip2, "bzip2")->Args({1000, 750})->Args({4000, 3000})->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
