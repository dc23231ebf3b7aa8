// Run-length coding of the native format's tiles.
//
// A tile is coded plane by plane (plane i holds byte i of every pixel, in
// pixel order), all planes in one sequence. Each plane is packets covering
// exactly its width × height bytes: marker 0-126 a run of marker + 1 copies
// of the next byte; 127 a run with a 16-bit big-endian count, then the byte;
// 129-255 a literal of 256 - marker bytes; 128 a literal with a 16-bit
// count, then the bytes. The encoder uses the long forms only for 128 bytes
// and more and never makes a packet longer than 32768 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The room an encoded tile of bpp bytes per pixel may need (64 × 64 × bpp ×
// 1.5), enough for any tile up to 64 × 64.
constexpr size_t tvd_rle_buffer_size(int bpp) { return size_t(6144) * size_t(bpp); }

// Encodes the width × height × bpp bytes of a tile (pixels row by row) into
// out, which holds tvd_rle_buffer_size(bpp) bytes; returns the bytes
// written. *bad_plane_sum, when given, becomes the packet total of the first
// plane whose packets do not cover it exactly, or -1 when all do.
size_t tvd_write_tile_rle(const uint8_t* tile, int width, int height, int bpp, uint8_t* out,
                      int* bad_plane_sum = nullptr);

// What decoding one tile found.
struct TvdRleResult {
  bool complete;    // every plane was filled before the input ended
  int overrun_sum;  // a packet ran past its plane: the bytes the plane had
                    // received including it (the packet was clipped); -1 if none
};

// Decodes from in (in_size bytes, never read beyond) into the width × height
// × bpp bytes of tile; nothing is written outside it. A packet longer than
// what is left of its plane is clipped to it.
TvdRleResult tvd_read_tile_rle(const uint8_t* in, size_t in_size, uint8_t* tile, int width,
                            int height, int bpp);

// The two halves of tvd_read_tile_rle, for a caller that looks at the planes
// before it has pixels (the loader compares a tile with its neighbour that
// way) or spreads them straight into tile memory.
//
// Decodes the planes only: plane i to planes + i × width × height, every one
// of the width × height × bpp bytes written when the result is complete;
// the same checks and result as tvd_read_tile_rle.
TvdRleResult tvd_rle_decode_planes(const uint8_t* in, size_t in_size, uint8_t* planes, int width,
                                   int height, int bpp);
// Spreads complete planes into the width × height × bpp bytes of tile
// (pixels row by row); planes and tile do not overlap.
void tvd_rle_merge_planes(const uint8_t* planes, int width, int height, int bpp, uint8_t* tile);
