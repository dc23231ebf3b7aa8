#include "files/tvd_rle.h"

#include <cstring>

namespace {

constexpr int kMaxPacket = 32768;

// One plane, walked with the state machine whose packet choice is part of
// the format's output: literal bytes are gathered until a repeat of at least
// two starts (or the plane ends), runs until the byte changes.
uint8_t* encode_plane(const uint8_t* data, int size, int bpp, uint8_t* out, int* sum) {
  enum { RUN, LITERAL } state = RUN;
  int length = 0;
  int last = -1;
  int remaining = size;
  int count = 0;
  while (remaining > 0) {
    if (state == RUN) {
      if (length == kMaxPacket || remaining - length <= 0 || (length > 1 && last != *data)) {
        count += length;
        if (length >= 128) {
          *out++ = 127;
          *out++ = uint8_t(length >> 8);
          *out++ = uint8_t(length);
        } else {
          *out++ = uint8_t(length - 1);
        }
        *out++ = uint8_t(last);
        remaining -= length;
        length = 0;
      } else if (length == 1 && last != *data) {
        state = LITERAL;
      }
    } else {
      if (length == kMaxPacket || remaining - length == 0 ||
          (length > 0 && last == *data && (remaining - length == 1 || last == data[bpp]))) {
        count += length;
        state = RUN;
        if (length >= 128) {
          *out++ = 128;
          *out++ = uint8_t(length >> 8);
          *out++ = uint8_t(length);
        } else {
          *out++ = uint8_t(256 - length);
        }
        const uint8_t* t = data - size_t(length) * bpp;
        for (int k = 0; k < length; k++, t += bpp) *out++ = *t;
        remaining -= length;
        length = 0;
      }
    }
    if (remaining > 0) {
      length++;
      last = *data;
      data += bpp;
    }
  }
  *sum = count;
  return out;
}

}  // namespace

size_t tvd_write_tile_rle(const uint8_t* tile, int width, int height, int bpp, uint8_t* out,
                      int* bad_plane_sum) {
  const int size = width * height;
  uint8_t* p = out;
  if (bad_plane_sum) *bad_plane_sum = -1;
  for (int i = 0; i < bpp; i++) {
    int sum = 0;
    p = encode_plane(tile + i, size, bpp, p, &sum);
    if (sum != size && bad_plane_sum && *bad_plane_sum < 0) *bad_plane_sum = sum;
  }
  return size_t(p - out);
}

TvdRleResult tvd_read_tile_rle(const uint8_t* in, size_t in_size, uint8_t* tile, int width,
                            int height, int bpp) {
  TvdRleResult result{true, -1};
  const uint8_t* end = in + in_size;
  const size_t size = size_t(width) * size_t(height);
  for (int i = 0; i < bpp; i++) {
    uint8_t* dst = tile + i;
    size_t remaining = size;
    while (remaining > 0) {
      if (in >= end) return {false, result.overrun_sum};
      const int marker = *in++;
      size_t n;
      bool run;
      if (marker == 127 || marker == 128) {
        if (end - in < 2) return {false, result.overrun_sum};
        n = size_t(in[0]) << 8 | in[1];
        in += 2;
        run = marker == 127;
      } else if (marker < 127) {
        n = size_t(marker) + 1;
        run = true;
      } else {
        n = size_t(256 - marker);
        run = false;
      }
      if (n > remaining) {
        if (result.overrun_sum < 0) result.overrun_sum = int(size - remaining + n);
      }
      const size_t take = n < remaining ? n : remaining;
      if (run) {
        if (in >= end) return {false, result.overrun_sum};
        const uint8_t v = *in++;
        if (bpp == 1) {
          memset(dst, v, take);
          dst += take;
        } else {
          for (size_t k = 0; k < take; k++, dst += bpp) *dst = v;
        }
      } else {
        if (size_t(end - in) < n) return {false, result.overrun_sum};
        if (bpp == 1) {
          memcpy(dst, in, take);
          dst += take;
        } else {
          for (size_t k = 0; k < take; k++, dst += bpp) *dst = in[k];
        }
        in += n;
      }
      remaining -= take;
    }
  }
  return result;
}
