// The "Index:" and "Hex Triplet:" texts of the colormap window, and the
// grid for any area and count: no undefined behaviour, results in range.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "dialogs/colormap_grid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at a NUL
  const int n = size ? data[0] + 1 : 0;  // 1..256
  int index = -1;
  if (colormap_parse_index(text.c_str(), n, &index) && (index < 0 || index >= n)) abort();
  guint32 rgb = 0;
  if (colormap_parse_hex(text.c_str(), &rgb) && rgb > 0xffffff) abort();
  if (size >= 6) {
    const int w = int(int16_t(data[1] | data[2] << 8)), h = int(int16_t(data[3] | data[4] << 8));
    const int count = data[5] + 1;
    const ColormapGrid g = colormap_grid(w, h, count);
    if (g.cell_size < 4 || g.columns < 1 || g.columns * g.rows < count) abort();
    if (g.columns * g.cell_size <= 512 && g.rows * g.cell_size <= 512) {
      std::vector<guchar> cmap(size_t(count) * 3, 9);
      std::vector<guchar> out(size_t(g.columns) * g.cell_size * g.rows * g.cell_size * 3);
      colormap_draw_grid(cmap.data(), count, g, index, 255, 204, out.data());
    }
  }
  return 0;
}
