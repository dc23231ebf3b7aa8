// Resources benchmarks, in one run:
// - start-up loading of 500 brushes, 200 generated brushes, 300 patterns,
//   300 palettes and 300 gradients, each against opening and pread-ing the
//   same files (the I/O floor), and 1000 brushes all "Unnamed";
// - a 4096 × 4096 two-colour gradient through grad_get_color_at against
//   `convert -size 4096x4096 gradient:black-white` on one thread;
// - generating brush masks at radius 10, 100 (budget 1 ms) and 1000.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "resources/brush_generated.h"
#include "resources/brushes.h"
#include "resources/gradients.h"
#include "resources/palettes.h"
#include "resources/patterns.h"

// Times the loaders over synthetic files, with each load paired with a plain read of the same
// directory so that parsing cost can be told from file access. A static initializer builds the
// file tree before main, and the benchmarks then share it without changing it. The loaders find
// their files through global path variables and leave their results in global lists and counts, so
// each benchmark sets its path first and reads its counters before freeing. Gradient rendering and
// brush generation work in memory and do not use the tree.
extern char** environ;

namespace {

// Big-endian whatever the host order: 28 becomes the bytes 0, 0, 0, 28. The braces build the
// string from four separate chars, so zero bytes are kept instead of ending it.
std::string be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Binary mode and an explicit length let names and pixels hold zero bytes. A file that cannot be
// opened ends the run, since a smaller tree would falsify the figures.
void put(const std::string& path, const std::string& bytes) {
  FILE* fp = fopen(path.c_str(), "wb");
  if (!fp) abort();
  fwrite(bytes.data(), 1, bytes.size(), fp);
  fclose(fp);
}

// The synthetic tree, made once per run in a private directory.
struct Tree {
  std::string root;
  Tree() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kesp-bench-res-XXXXXX";
    root = mkdtemp(tmpl);
    for (const char* d : {"brushes", "generated", "patterns", "palettes", "gradients", "unnamed"})
      mkdir((root + "/" + d).c_str(), 0700);
    // The fixed seed makes the sizes repeatable from run to run, and the unsigned arithmetic wraps
    // by definition. The shift drops the low bits, which vary least in such a generator. The first
    // draw gives 1103527590, shifted to 4310654, and modulo 96 that is 62, so the first brush is
    // 67 wide.
    uint32_t seed = 1;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    for (int i = 0; i < 500; i++) {
      const uint32_t w = 5 + next(96), h = 5 + next(96);
      // The terminating zero is part of the string and so of name.size(): "Brush 7" counts 8
      // bytes, and its header size field becomes 36, the 28 fixed bytes plus the name. The loader
      // needs that sum to find where the pixels start.
      const std::string name = "Brush " + std::to_string(i) + std::string(1, '\0');
      put(dir("brushes") + "/b" + std::to_string(i) + ".qbr",
          be32(28 + uint32_t(name.size())) + be32(2) + be32(w) + be32(h) + be32(1) + "KESP" +
              be32(20) + name + std::string(w * h, char(i)));
    }
    // A header size of exactly 28 leaves no room for a name, so every brush here arrives nameless
    // and the loader has to tell 1000 equal names apart. The 8 x 8 masks keep pixel reading small
    // beside that.
    for (int i = 0; i < 1000; i++)
      put(dir("unnamed") + "/u" + std::to_string(i) + ".qbr",
          be32(28) + be32(2) + be32(8) + be32(8) + be32(1) + "KESP" + be32(20) +
              std::string(64, 'x'));
    for (int i = 0; i < 200; i++)
      put(dir("generated") + "/g" + std::to_string(i) + ".vbr",
          "KESP-VBR\n1.0\nGen" + std::to_string(i) + "\n20\n" + std::to_string(2 + next(40)) +
              "\n0." + std::to_string(next(10)) + "\n" + std::to_string(1 + next(3)) + "\n" +
              std::to_string(next(180)) + "\n");
    for (int i = 0; i < 300; i++) {
      // Sides run from 64 to 256, so the three-byte pixels of one pattern take at most 196608
      // bytes.
      const uint32_t w = 64 + next(193), h = 64 + next(193);
      const std::string name = "Pattern " + std::to_string(i) + std::string(1, '\0');
      put(dir("patterns") + "/p" + std::to_string(i) + ".pat",
          be32(24 + uint32_t(name.size())) + be32(1) + be32(w) + be32(h) + be32(3) + "KPAT" +
              name + std::string(size_t(w) * h * 3, char(i)));
    }
    for (int i = 0; i < 300; i++) {
      std::string text = "KESP Palette\n# Palette " + std::to_string(i) + "\n";
      // With 256 entries in each of 300 files, a complete load reports 76800 colours.
      for (int c = 0; c < 256; c++)
        text += std::to_string(c) + " " + std::to_string(next(256)) + " " +
                std::to_string(next(256)) + "\tColour " + std::to_string(c) + "\n";
      put(dir("palettes") + "/Palette" + std::to_string(i), text);
    }
    for (int i = 0; i < 300; i++) {
      const int n = 1 + int(next(50));
      std::string text = "KESP Gradient\n" + std::to_string(n) + "\n";
      for (int s = 0; s < n; s++) {
        char line[256];
        // Segments must join without gaps: the right end of one and the left end of the next come
        // from the same quotient and print alike. For n = 2 the positions are 0, 0.25, 0.5 and
        // then 0.5, 0.75, 1.
        snprintf(line, sizeof line, "%f %f %f 0.1 0.2 0.3 1.0 0.9 0.8 0.7 1.0 %d %d\n",
                 double(s) / n, (s + 0.5) / n, double(s + 1) / n, s % 5, s % 3);
        text += line;
      }
      put(dir("gradients") + "/Gradient" + std::to_string(i), text);
    }
  }
  std::string dir(const char* kind) const { return root + "/" + kind; }
  ~Tree() {
    // The path needs no quoting, because the template and the letters and digits mkdtemp puts in
    // hold nothing special to the shell. A failed removal is ignored.
    const std::string cmd = "rm -rf " + root;
    if (system(cmd.c_str()) != 0) {
    }
  }
};

// Built on the first call and destroyed at normal exit, which removes the directory; an abort
// leaves it behind.
const Tree& tree() {
  static Tree t;
  return t;
}

void quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The I/O floor: list the directory, open, stat and pread every file whole.
void read_raw(benchmark::State& state, const char* kind) {
  const std::string d = tree().dir(kind);
  std::vector<char> buffer;
  size_t files = 0;
  for (auto _ : state) {
    // Reset on every pass, so the counter gives the files of one pass and not the sum over all
    // iterations.
    files = 0;
    DIR* dp = opendir(d.c_str());
    while (struct dirent* e = readdir(dp)) {
      if (e->d_name[0] == '.') continue;
      const std::string path = d + "/" + e->d_name;
      const int fd = open(path.c_str(), O_RDONLY);
      struct stat st;
      fstat(fd, &st);
      // The buffer keeps its capacity when it shrinks, so once the largest file has been met no
      // further allocation is timed.
      buffer.resize(size_t(st.st_size));
      benchmark::DoNotOptimize(pread(fd, buffer.data(), buffer.size(), 0));
      close(fd);
      files++;
    }
    closedir(dp);
  }
  state.counters["files"] = double(files);
}

void BM_Raw_Brushes(benchmark::State& s) { read_raw(s, "brushes"); }
void BM_Raw_Generated(benchmark::State& s) { read_raw(s, "generated"); }
void BM_Raw_Patterns(benchmark::State& s) { read_raw(s, "patterns"); }
void BM_Raw_Palettes(benchmark::State& s) { read_raw(s, "palettes"); }
void BM_Raw_Gradients(benchmark::State& s) { read_raw(s, "gradients"); }
void BM_Raw_Unnamed(benchmark::State& s) { read_raw(s, "unnamed"); }

// The path is a heap copy because the next caller releases it with g_free. brushes_init repeats
// with no brushes_free between, so whatever it does about a list already loaded is part of the
// time. The length has to be read before the final free.
void load_brushes(benchmark::State& state, const char* kind) {
  g_free(brush_path);
  brush_path = g_strdup(tree().dir(kind).c_str());
  for (auto _ : state) brushes_init(FALSE);
  state.counters["brushes"] = kesp_brush_list_length(brush_list);
  brushes_free();
}

void BM_Load_Brushes(benchmark::State& s) { load_brushes(s, "brushes"); }
void BM_Load_Generated(benchmark::State& s) { load_brushes(s, "generated"); }
void BM_Load_Unnamed(benchmark::State& s) {
  load_brushes(s, "unnamed");
  // load_brushes has already freed its list, so the brushes are loaded once more, untimed, for the
  // lookup. brush_path still names the same directory.
  brushes_init(FALSE);
  // The last of the 1000 is "Unnamed#1000".
  s.counters["has_1000"] = kesp_brush_list_find_by_name(brush_list, "Unnamed#1000") != nullptr;
  brushes_free();
}

void BM_Load_Patterns(benchmark::State& state) {
  g_free(pattern_path);
  pattern_path = g_strdup(tree().dir("patterns").c_str());
  for (auto _ : state) patterns_init(FALSE);
  state.counters["patterns"] = num_patterns;
  patterns_free();
}

void BM_Load_Palettes(benchmark::State& state) {
  g_free(palette_path);
  palette_path = g_strdup(tree().dir("palettes").c_str());
  long colours = 0;
  for (auto _ : state) {
    palettes_load(FALSE);
    // Counting and freeing are kept off the clock, and freeing on every pass means each load
    // starts without the previous palettes.
    state.PauseTiming();
    colours = 0;
    for (GSList* l = palettes_list; l; l = l->next) colours += static_cast<Palette*>(l->data)->n_colors;
    palettes_save_and_free();  // nothing changed, nothing written
    state.ResumeTiming();
  }
  state.counters["colours"] = double(colours);
}

void BM_Load_Gradients(benchmark::State& state) {
  g_free(gradient_path);
  gradient_path = g_strdup(tree().dir("gradients").c_str());
  for (auto _ : state) {
    gradients_init(FALSE);
    state.PauseTiming();
    state.counters["gradients"] = num_gradients;
    gradients_free();
    state.ResumeTiming();
  }
}

// 4096 × 4096 samples of a black-to-white gradient into 8-bit gray pixels,
// row by row as convert's gradient runs top to bottom.
void BM_GradientRender4096(benchmark::State& state) {
  Gradient* grad = grad_create_default_gradient();
  grad->name = g_strdup("bench");
  // grad_get_color_at takes no gradient argument and works on this global, so it must be set
  // before the loop.
  current_gradient = grad;
  const int n = 4096;
  std::vector<guchar> pixels(size_t(n) * n);
  for (auto _ : state) {
    for (int y = 0; y < n; y++) {
      double r, g, b, a;
      guchar* row = pixels.data() + size_t(y) * n;
      for (int x = 0; x < n; x++) {
        // The position depends only on y, yet the lookup is repeated for every pixel on purpose of
        // measuring it: 16777216 calls a pass. Dividing by n - 1 makes the last row exactly 1.0.
        grad_get_color_at(double(y) / (n - 1), &r, &g, &b, &a);
        // Adding 0.5 rounds to nearest, as the cast alone would truncate: 127.53 becomes 128. Red
        // alone is enough for a gray ramp.
        row[x] = guchar(r * 255.0 + 0.5);
      }
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  // Cleared before the gradient is freed, so that the global never points at released memory.
  current_gradient = nullptr;
  grad_free_gradient(grad);
}

void BM_ConvertGradient4096(benchmark::State& state) {
  const char* convert = "/usr/bin/convert";
  if (access(convert, X_OK) != 0) {
    state.SkipWithError("ImageMagick's convert is not installed");
    return;
  }
  char* argv[] = {const_cast<char*>("convert"), const_cast<char*>("-limit"),
                  const_cast<char*>("thread"),  const_cast<char*>("1"),
                  const_cast<char*>("-size"),   const_cast<char*>("4096x4096"),
                  const_cast<char*>("gradient:black-white"), const_cast<char*>("null:"), nullptr};
  // Only pointers are copied; the strings stay where they are. posix_spawn needs the closing null
  // to find the end of the list.
  std::vector<char*> env;
  for (char** e = environ; *e; e++) env.push_back(*e);
  env.push_back(const_cast<char*>("MAGICK_THREAD_LIMIT=1"));
  env.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, convert, nullptr, nullptr, argv, env.data()) != 0) {
      state.SkipWithError("convert did not start");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit status is meaningful only after a normal exit, so a child killed by a signal is
    // caught by the first test.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("convert failed");
      return;
    }
  }
}

void BM_GenerateBrush(benchmark::State& state) {
  KespBrush* brush = kesp_brush_generated_new(float(state.range(0)), 0.5f, 30.0f, 1.5f);
  // The brush is created outside the loop, so only regenerating its mask is timed. The mask size
  // is read afterwards and before the release, while the brush still exists.
  for (auto _ : state) kesp_brush_generated_generate(KESP_BRUSH_GENERATED(brush));
  state.counters["pixels"] = double(brush->mask->width) * brush->mask->height;
  kesp_object_release(GTK_OBJECT(brush));
}

// Runs during static initialization, so even a run filtered to one benchmark builds the whole
// tree, but none of that cost is timed. The null domain limits the silencing to messages logged
// without a domain.
int setup = [] {
  g_log_set_handler(nullptr, GLogLevelFlags(G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_WARNING), quiet,
                    nullptr);
  tree();
  return 0;
}();

}  // namespace

BENCHMARK(BM_Raw_Brushes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_Brushes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Patterns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_Patterns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Palettes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_Palettes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Gradients)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_Gradients)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Unnamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_Unnamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradientRender4096)->Unit(benchmark::kMillisecond);
// Real time is needed because the work happens in a child process, and this process's own CPU time
// would show almost nothing.
BENCHMARK(BM_ConvertGradient4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenerateBrush)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
