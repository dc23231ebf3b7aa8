// A private directory that is removed with its contents at the end, for
// tests and benchmarks.
#pragma once

#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

class TempDir {
 public:
  TempDir() {
    GError* error = nullptr;
    char* p = g_dir_make_tmp("kesp-test-XXXXXX", &error);
    if (!p) {
      fprintf(stderr, "cannot make a temporary directory: %s\n", error->message);
      abort();
    }
    path_ = p;
    g_free(p);
  }
  ~TempDir() { remove_tree(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Removes path with everything in it (also for directories made otherwise).
  static void remove_tree(const std::string& path) {
    GDir* dir = g_dir_open(path.c_str(), 0, nullptr);
    if (dir) {
      const char* name;
      while ((name = g_dir_read_name(dir))) {
        std::string child = path + "/" + name;
        if (g_file_test(child.c_str(), G_FILE_TEST_IS_DIR) &&
            !g_file_test(child.c_str(), G_FILE_TEST_IS_SYMLINK))
          remove_tree(child);
        else
          remove(child.c_str());
      }
      g_dir_close(dir);
    }
    chmod(path.c_str(), 0700);
    remove(path.c_str());
  }

 private:
  std::string path_;
};

// A benchmark's scratch directory for big files: in memory (/dev/shm) when
// there is one, made on first use and removed with everything in it when the
// program exits, however its benchmarks end.
inline const std::string& bench_scratch_dir(const char* stem) {
  // Never destroyed, so that it is still there when the exit handler runs.
  static const std::string& d = *[stem] {
    const char* base = g_file_test("/dev/shm", G_FILE_TEST_IS_DIR) ? "/dev/shm" : g_get_tmp_dir();
    auto* t = new std::string(std::string(base) + "/" + stem + "_XXXXXX");
    if (!g_mkdtemp(t->data())) {
      fprintf(stderr, "cannot make a scratch directory in %s\n", base);
      abort();
    }
    return t;
  }();
  static const bool registered = atexit([] { TempDir::remove_tree(d); }) == 0;
  (void)registered;
  return d;
}
