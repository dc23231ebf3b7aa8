// A buffer region over a whole TempBuf (the canvas, mask and scratch
// buffers of the paint code): data at the buffer's first pixel, its row
// length as rowstride, region coordinates 0, 0. Header-only so that the
// display-free paint libraries can share it.
#pragma once

#include "pixel/pixel_region.h"
#include "pixel/temp_buf.h"

inline void paint_buffer_region(PixelRegion* pr, TempBuf* buf, bool dirty = false) {
  *pr = PixelRegion{};
  pr->data = temp_buf_data(buf);
  pr->bytes = buf->bytes;
  pr->rowstride = buf->width * buf->bytes;
  pr->w = buf->width;
  pr->h = buf->height;
  pr->dirty = dirty;
}
