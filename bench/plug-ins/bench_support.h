// Shared by the plug-in benchmarks: the 4000 x 3000 RGB input (a plasma
// made by convert with a fixed seed, once per build tree), the editor in
// process with the programs registered, a drawable holding the input, and
// oracle programs timed and measured as children.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <fstream>

#include "bench/support/pictures.h"
#include "bench/support/pixel_access.h"
#include "bench/support/plug_in_host.h"
#include "bench/support/scratch_tiles.h"
#include "bench/support/temp_dir.h"

namespace benchsupport {

// The host started as hosttest::init does, with the tiles as the other
// benchmarks have them: a cache the size of the pictures and a swap file of
// its own, whose directory goes at exit. (Set up on the first call, not
// while statics are made: the tile swap's own tables may not exist yet.)
[[nodiscard]] inline bool init(const std::vector<std::string>& programs) {
  static const bool tiles = [] {
    static const std::string& scratch = *new std::string(bench_scratch::setup("plug-ins"));
    atexit([] { TempDir::remove_tree(scratch); });
    return true;
  }();
  (void)tiles;
  return hosttest::init(programs);
}
constexpr int WIDTH = 4000, HEIGHT = 3000;

inline const std::string& photo_path() {
  static const std::string path = [] {
    const std::string dir = KESP_BENCH_DATA_DIR;
    g_mkdir_with_parents(dir.c_str(), 0755);
    const std::string p = dir + "/photo4000x3000.ppm";
    if (!g_file_test(p.c_str(), G_FILE_TEST_EXISTS))
      plugtest::run_tool({"convert", "-seed", "1", "-size", "4000x3000", "plasma:fractal", "-depth", "8", p});
    return p;
  }();
  return path;
}

inline const plugtest::Picture& photo() {
  static const plugtest::Picture p = plugtest::read_pnm(photo_path());
  if (p.width != WIDTH) abort();
  return p;
}

// A layer holding the photo, in an image of its own.
inline KespLayer* photo_layer() {
  const plugtest::Picture& p = photo();
  KespImage* image = qimage_new(WIDTH, HEIGHT, 0);
  KespLayer* layer = layer_new(image, WIDTH, HEIGHT, 0, "photo", 255, 0);
  kesp_image_add_layer(image, layer, -1);
  pixel_access::write_all(KESP_DRAWABLE(layer)->tiles, p.pixels);
  return layer;
}

// The largest resident size of this process since the last reset, in MB.
inline void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
inline double peak_mb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}
// The peak resident size (VmHWM, MB) of a child process of this one that
// runs the program of the name, watched from a thread while it runs: a
// child's rusage would also count the pages it shared with this process
// before its exec.
class ChildPeak {
 public:
  explicit ChildPeak(std::string comm) : comm_(std::move(comm)), thread_([this] { watch(); }) {}
  ~ChildPeak() { stop(); }
  double stop() {
    if (thread_.joinable()) {
      done_ = true;
      thread_.join();
    }
    return peak_mb_;
  }

 private:
  void watch() {
    const std::string parent = std::to_string(getpid());
    while (!done_) {
      if (GDir* dir = g_dir_open("/proc", 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir)) {
          if (!g_ascii_isdigit(name[0])) continue;
          std::ifstream in(std::string("/proc/") + name + "/status");
          std::string line, comm;
          bool ours = false;
          double hwm = 0;
          while (std::getline(in, line)) {
            if (line.rfind("Name:", 0) == 0) comm = g_strstrip(line.data() + 5);
            if (line.rfind("PPid:", 0) == 0) ours = std::string(g_strstrip(line.data() + 5)) == parent;
            if (line.rfind("VmHWM:", 0) == 0) hwm = std::stod(line.substr(6)) / 1024.0;
          }
          if (ours && comm == comm_) peak_mb_ = std::max(peak_mb_, hwm);
        }
        g_dir_close(dir);
      }
      g_usleep(2000);
    }
  }
  std::string comm_;
  std::atomic<bool> done_{false};
  double peak_mb_ = 0;
  std::thread thread_;
};

// Runs a program (argument vector, environment added to ours) and waits;
// FALSE when it failed.
inline bool run_program(const std::vector<std::string>& args,
                        const std::vector<std::string>& env = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace benchsupport
