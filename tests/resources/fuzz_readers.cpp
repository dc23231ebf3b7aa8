// libFuzzer targets on the resource readers: the bytes become a file that
// the reader chosen at compile time (FUZZ_READER_BRUSH, _VBR, _PATTERN,
// _PALETTE or _GRADIENT) reads. Every read must end in a resource or a
// refusal, never in a crash, a leak or a large allocation; a gradient that
// loads is also sampled at 1000 positions, which must give finite colours.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "resources/brush_generated.h"
#include "resources/gradients.h"
#include "resources/palettes.h"
#include "resources/patterns.h"

namespace {

void quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

std::string scratch_file() {
  char dir[] = "/tmp/kesp-fuzz-XXXXXX";
  const char* made = mkdtemp(dir);
  return std::string(made ? made : "/tmp") + "/resource";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_log_set_handler(nullptr,
                    GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_CRITICAL),
                    quiet, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = scratch_file();
  FILE* fp = fopen(path.c_str(), "wb");
  if (!fp) return 0;
  if (size) fwrite(data, 1, size, fp);
  fclose(fp);

#if defined(FUZZ_READER_BRUSH)
  KespBrush* brush = kesp_brush_new(path.c_str());
  if (brush) {
    if (brush->spacing < 0 || brush->spacing > kBrushMaxSpacing) abort();
    kesp_object_release(GTK_OBJECT(brush));
  }
#elif defined(FUZZ_READER_VBR)
  KespBrush* brush = kesp_brush_generated_load(path.c_str());
  if (brush) {
    if (!brush->mask || brush->spacing < 0 || brush->spacing > kBrushMaxSpacing) abort();
    kesp_object_release(GTK_OBJECT(brush));
  }
#elif defined(FUZZ_READER_PATTERN)
  pattern_file_load(path.c_str());
  patterns_free();
#elif defined(FUZZ_READER_PALETTE)
  palette_file_load(path.c_str());
  palettes_list = g_slist_reverse(palettes_list);  // nothing is changed, nothing written
  g_slist_free_full(palettes_list, reinterpret_cast<GDestroyNotify>(palette_free));
  palettes_list = nullptr;
  num_palettes = 0;
#elif defined(FUZZ_READER_GRADIENT)
  grad_load_gradient(path.c_str());
  if (gradients_list) {
    current_gradient = static_cast<Gradient*>(gradients_list->data);
    for (int i = 0; i < 1000; i++) {
      double r, g, b, a;
      grad_get_color_at((i % 7 == 0) ? NAN : (i * 7919 % 1000) / 999.0, &r, &g, &b, &a);
      if (!isfinite(r) || !isfinite(g) || !isfinite(b) || !isfinite(a)) abort();
    }
  }
  g_slist_free_full(gradients_list, reinterpret_cast<GDestroyNotify>(grad_free_gradient));
  gradients_list = nullptr;
  num_gradients = 0;
  current_gradient = nullptr;
#endif
  return 0;
}
