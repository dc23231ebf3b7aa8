// libFuzzer target on the native format's loader: any bytes, loaded from a
// file as the handler would. A refused file must leave no image behind; an
// accepted one must save again and load back to the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "files/tvd.h"
#include "model/kesp_image.h"
#include "model/kesp_set.h"

namespace {

std::string path(const char* what) {
  return std::string(g_get_tmp_dir()) + "/fuzz_tvd_" + std::to_string(getpid()) + what;
}

int images() {
  int n = 0;
  qimage_foreach([](gpointer, gpointer data) { ++*static_cast<int*>(data); }, &n);
  return n;
}

void quiet(const char*, GLogLevelFlags, const char*, gpointer) {}

std::string slurp(const std::string& p) {
  std::string s;
  if (FILE* f = fopen(p.c_str(), "rb")) {
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    fclose(f);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  image_set_init();
  g_log_set_default_handler(quiet, nullptr);
  g_log_set_handler(nullptr, GLogLevelFlags(G_LOG_LEVEL_MASK), quiet, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = path(".tvd"), out = path("-again.tvd");
  FILE* f = fopen(in.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  const int before = images();
  KespImage* image = tvd_load_image(in.c_str());
  if (!image) {
    if (images() != before) __builtin_trap();
    return 0;
  }
  // What was accepted saves, and the saved file loads to the same bytes.
  if (!tvd_save_image(image, out.c_str())) __builtin_trap();
  KespImage* again = tvd_load_image(out.c_str());
  if (!again) __builtin_trap();
  const std::string first = slurp(out);
  if (!tvd_save_image(again, out.c_str()) || slurp(out) != first) __builtin_trap();
  qimage_delete(again);
  qimage_delete(image);
  unlink(out.c_str());
  return 0;
}
