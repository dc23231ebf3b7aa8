// Temporary buffers: plain blocks of pixels outside the tile system (brush
// masks, patterns, paint canvases, previews, scratch areas).
//
// A TempBuf owns its data: width × height × bytes bytes, row-major. While
// "stingy-memory-use" is on, owners of long-lived buffers may call
// temp_buf_swap to write the pixels to a private file and free the memory;
// temp_buf_data brings them back transparently. Wrap a buffer as a buffer
// region with data = temp_buf_data(buf), rowstride = width × bytes.
//
// A MaskBuf is a TempBuf of one byte per pixel. Single thread only.
#pragma once

#include <glib.h>

struct TempBuf {
  int bytes;   // 1 to 4
  int width;
  int height;
  int x;       // top-left pixel in the owner's coordinates
  int y;
  bool swapped;
  char* filename;  // swap file while swapped, else null
  guchar* data;    // null while swapped out
};

using MaskBuf = TempBuf;

// With color (bytes bytes) every pixel is set to it; without, the contents
// are undefined.
TempBuf* temp_buf_new(int width, int height, int bytes, int x, int y, const guchar* color);
// Null makes a new unfilled buffer. A change of data size keeps the leading
// bytes (bringing a swapped buffer back first); the same size leaves the data
// and a swapped state alone.
TempBuf* temp_buf_resize(TempBuf* buf, int bytes, int x, int y, int width, int height);
// Frees the buffer and deletes its swap file.
void temp_buf_free(TempBuf* buf);
// The pixels, brought back into memory first when swapped.
guchar* temp_buf_data(TempBuf* buf);

// Writes the pixels to a new file "<temp-path>/kesp<pid>.<n>" and frees the
// memory; on failure a message is shown and the buffer stays in memory.
void temp_buf_swap(TempBuf* buf);
// Reads a swapped buffer back and deletes its file.
void temp_buf_unswap(TempBuf* buf);
// Called at shut-down; the swapper keeps no buffer of its own, so there is
// nothing left to free.
void temp_buf_swap_free();

MaskBuf* mask_buf_new(int width, int height);  // filled with 0, at (0, 0)
void mask_buf_free(MaskBuf* buf);
guchar* mask_buf_data(MaskBuf* buf);
