// The byte layout of the native layered format ("tvd"): magics, property
// numbers, compression types and the limits the reader holds every file to.
// All numbers in a file are big-endian without padding; an offset is an
// absolute 32-bit position and 0 ends a list of offsets.
#pragma once

#include <cstdint>

// 14 bytes with the terminating zero: "kesp tvd file" (version 0) or
// "kesp tvd v%03d" (version N >= 1). The reader recognises the first nine.
constexpr int TVD_MAGIC_SIZE = 14;
constexpr char TVD_MAGIC_PREFIX[] = "kesp tvd ";
constexpr int TVD_MAGIC_PREFIX_SIZE = 9;

enum TvdPropType : uint32_t {
  TVD_PROP_END = 0,
  TVD_PROP_COLORMAP = 1,
  TVD_PROP_ACTIVE_LAYER = 2,
  TVD_PROP_ACTIVE_CHANNEL = 3,
  TVD_PROP_SELECTION = 4,
  TVD_PROP_FLOATING_SELECTION = 5,
  TVD_PROP_OPACITY = 6,
  TVD_PROP_MODE = 7,
  TVD_PROP_VISIBLE = 8,
  TVD_PROP_LINKED = 9,
  TVD_PROP_PRESERVE_TRANSPARENCY = 10,
  TVD_PROP_APPLY_MASK = 11,
  TVD_PROP_EDIT_MASK = 12,
  TVD_PROP_SHOW_MASK = 13,
  TVD_PROP_SHOW_MASKED = 14,
  TVD_PROP_OFFSETS = 15,
  TVD_PROP_COLOR = 16,
  TVD_PROP_COMPRESSION = 17,
  TVD_PROP_GUIDES = 18,
  TVD_PROP_RESOLUTION = 19,
  TVD_PROP_TATTOO = 20,
  TVD_PROP_PARASITES = 21,
  TVD_PROP_UNIT = 22,
  TVD_PROP_PATHS = 23,
  TVD_PROP_USER_UNIT = 24,
};

enum TvdCompression : uint8_t {
  COMPRESS_NONE = 0,
  COMPRESS_RLE = 1,
  COMPRESS_ZLIB = 2,     // never supported
  COMPRESS_FRACTAL = 3,  // never supported
};

// What the reader accepts, so that no file makes it allocate beyond what its
// own bytes justify or overflow a coordinate: widths and heights of images
// and drawables, layer offsets (offset plus size stays inside), colormap
// entries, the layer modes.
constexpr uint32_t TVD_MAX_SIZE = 65536;
constexpr int64_t TVD_MAX_OFFSET = int64_t(1) << 30;
constexpr uint32_t TVD_MAX_COLORS = 256;
constexpr uint32_t TVD_NUM_LAYER_MODES = 18;

// The stored size the reader assumes for the last tile of a level, which is
// also the most bytes any RLE tile can take (64 × 64 × 4 × 1.5).
constexpr uint32_t TVD_MAX_TILE_STORED = 24576;

// Levels of a hierarchy: 1, plus 1 for each halving while the size is above
// 64; a hierarchy has the larger count of its width and height.
constexpr int tvd_levels(uint32_t n) {
  int levels = 1;
  while (n > 64) {
    n /= 2;
    levels++;
  }
  return levels;
}
