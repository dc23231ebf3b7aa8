#include "files/tvd_rle.h"

#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kMaxPacket = 32768;
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

// The index of the first byte of w (in memory order) that is not zero; w ≠ 0.
inline int first_nonzero_byte(uint64_t w) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(w) / 8;
  return std::countl_zero(w) / 8;
}

// How many of the m bytes from p equal v, counted from the start.
int equal_run(const uint8_t* p, uint8_t v, int m) {
  const uint64_t pattern = kOnes * v;
  int k = 0;
  for (; k + 8 <= m; k += 8)
    if (const uint64_t d = load64(p + k) ^ pattern) return k + first_nonzero_byte(d);
  while (k < m && p[k] == v) k++;
  return k;
}

// Where a literal that has reached x[from - 1] ends: the first i in
// [from, limit) where x[i - 1] = x[i] and x[i + 1] repeats them too (or x[i]
// is the plane's last byte), else limit.
int literal_end(const uint8_t* x, int from, int limit, int n) {
  int i = from;
#if defined(__SSE2__)
  // Sixteen candidates at a time, each compared with both neighbours.
  for (; i + 16 < n && i < limit; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i - 1));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + 1));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(before, b), _mm_cmpeq_epi8(b, after));
    if (const int mask = _mm_movemask_epi8(both)) {
      const int k = i + std::countr_zero(unsigned(mask));
      return k < limit ? k : limit;
    }
  }
#endif
  // Eight candidates at a time while every one of them has a next byte.
  for (; i + 8 < n && i < limit; i += 8) {
    const uint64_t b = load64(x + i);
    const uint64_t d = (load64(x + i - 1) ^ b) | (b ^ load64(x + i + 1));
    // The lowest zero byte of d is found exactly; higher ones may be false.
    if (const uint64_t z = (d - kOnes) & ~d & kHighs) {
      const int k = i + first_nonzero_byte(z);
      return k < limit ? k : limit;
    }
  }
  for (; i < limit; i++)
    if (x[i - 1] == x[i] && (i == n - 1 || x[i] == x[i + 1])) return i;
  return limit;
}

uint8_t* put_header(uint8_t* out, int length, bool run) {
  if (length >= 128) {
    *out++ = run ? 127 : 128;
    *out++ = uint8_t(length >> 8);
    *out++ = uint8_t(length);
  } else {
    *out++ = run ? uint8_t(length - 1) : uint8_t(256 - length);
  }
  return out;
}

// One plane of n contiguous bytes. The packet choice is part of the format's
// output: a packet starting with two equal bytes is a run to the last equal
// one; otherwise a literal gathers bytes until a byte repeated three times in
// a row (or twice at the plane's end) — the first of the repeats still goes
// into the literal — and a run starts on the second.
uint8_t* encode_plane(const uint8_t* x, int n, uint8_t* out, int* sum) {
  int s = 0;
  while (s < n) {
    int length;
    if (s + 1 == n || x[s + 1] == x[s]) {
      const int most = n - s < kMaxPacket ? n - s : kMaxPacket;
      length = most == 1 ? 1 : 2 + equal_run(x + s + 2, x[s], most - 2);
      out = put_header(out, length, true);
      *out++ = x[s];
    } else {
      const int limit = n - s < kMaxPacket ? n : s + kMaxPacket;
      length = literal_end(x, s + 2, limit, n) - s;
      out = put_header(out, length, false);
      memcpy(out, x + s, size_t(length));
      out += length;
    }
    s += length;
  }
  *sum = s;
  return out;
}

// A plane's bytes side by side, for tiles of more than one byte per pixel.
class PlaneBuffer {
 public:
  explicit PlaneBuffer(size_t size) {
    if (size > sizeof(local_)) heap_.resize(size);
    data_ = size > sizeof(local_) ? heap_.data() : local_;
  }
  uint8_t* data() { return data_; }

 private:
  uint8_t local_[64 * 64 * 4];
  std::vector<uint8_t> heap_;
  uint8_t* data_;
};

// Pixels of bpp bytes to bpp planes of size bytes each, side by side, and
// back. The fixed-width forms let the compiler keep a pixel in a register.
template <int Bpp>
void split_fixed(const uint8_t* pixels, size_t size, uint8_t* planes) {
  for (size_t k = 0; k < size; k++, pixels += Bpp)
    for (int i = 0; i < Bpp; i++) planes[size * size_t(i) + k] = pixels[i];
}
template <int Bpp>
void merge_fixed(const uint8_t* planes, size_t size, uint8_t* pixels) {
  for (size_t k = 0; k < size; k++, pixels += Bpp)
    for (int i = 0; i < Bpp; i++) pixels[i] = planes[size * size_t(i) + k];
}
void split_planes(const uint8_t* pixels, size_t size, int bpp, uint8_t* planes) {
  switch (bpp) {
    case 2: return split_fixed<2>(pixels, size, planes);
    case 3: return split_fixed<3>(pixels, size, planes);
    case 4: return split_fixed<4>(pixels, size, planes);
  }
  for (int i = 0; i < bpp; i++)
    for (size_t k = 0; k < size; k++) planes[size * size_t(i) + k] = pixels[k * size_t(bpp) + i];
}
#if defined(__SSE2__)
// Sixteen pixels at a time by interleaving the planes' bytes (SSE2 is part
// of every x86-64); the rest as above.
void merge2_sse2(const uint8_t* planes, size_t size, uint8_t* pixels) {
  const uint8_t *p0 = planes, *p1 = planes + size;
  size_t k = 0;
  for (; k + 16 <= size; k += 16, pixels += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm_unpacklo_epi8(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 16), _mm_unpackhi_epi8(a, b));
  }
  for (; k < size; k++, pixels += 2) pixels[0] = p0[k], pixels[1] = p1[k];
}
template <bool Stream>
inline void store16(uint8_t* p, __m128i v) {
  if constexpr (Stream)
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
  else
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
// Stream: pixels is 16-byte aligned and is written past the caches.
template <bool Stream>
void merge4_sse2(const uint8_t* planes, size_t size, uint8_t* pixels) {
  const uint8_t *p0 = planes, *p1 = planes + size, *p2 = planes + 2 * size, *p3 = planes + 3 * size;
  size_t k = 0;
  for (; k + 16 <= size; k += 16, pixels += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + k));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + k));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p3 + k));
    const __m128i ab_lo = _mm_unpacklo_epi8(a, b), ab_hi = _mm_unpackhi_epi8(a, b);
    const __m128i cd_lo = _mm_unpacklo_epi8(c, d), cd_hi = _mm_unpackhi_epi8(c, d);
    store16<Stream>(pixels, _mm_unpacklo_epi16(ab_lo, cd_lo));
    store16<Stream>(pixels + 16, _mm_unpackhi_epi16(ab_lo, cd_lo));
    store16<Stream>(pixels + 32, _mm_unpacklo_epi16(ab_hi, cd_hi));
    store16<Stream>(pixels + 48, _mm_unpackhi_epi16(ab_hi, cd_hi));
  }
  if constexpr (Stream) _mm_sfence();
  for (; k < size; k++, pixels += 4)
    pixels[0] = p0[k], pixels[1] = p1[k], pixels[2] = p2[k], pixels[3] = p3[k];
}
#endif

// stream: the pixels are written past the caches where that can be done.
void merge_planes(const uint8_t* planes, size_t size, int bpp, uint8_t* pixels,
                  bool stream = false) {
#if defined(__SSE2__)
  if (bpp == 2) return merge2_sse2(planes, size, pixels);
  if (bpp == 4) {
    if (stream && reinterpret_cast<uintptr_t>(pixels) % 16 == 0)
      return merge4_sse2<true>(planes, size, pixels);
    return merge4_sse2<false>(planes, size, pixels);
  }
#else
  (void)stream;
#endif
  switch (bpp) {
    case 2: return merge_fixed<2>(planes, size, pixels);
    case 3: return merge_fixed<3>(planes, size, pixels);
    case 4: return merge_fixed<4>(planes, size, pixels);
  }
  for (int i = 0; i < bpp; i++)
    for (size_t k = 0; k < size; k++) pixels[k * size_t(bpp) + i] = planes[size * size_t(i) + k];
}

}  // namespace

size_t tvd_write_tile_rle(const uint8_t* tile, int width, int height, int bpp, uint8_t* out,
                      int* bad_plane_sum) {
  const int size = width * height;
  uint8_t* p = out;
  if (bad_plane_sum) *bad_plane_sum = -1;
  // A tile of one colour (common in masks, backgrounds and flat layers):
  // every plane is runs of its byte.
  if (size > 0 && memcmp(tile, tile + bpp, size_t(size - 1) * size_t(bpp)) == 0) {
    for (int i = 0; i < bpp; i++)
      for (int left = size; left > 0;) {
        const int length = left < kMaxPacket ? left : kMaxPacket;
        p = put_header(p, length, true);
        *p++ = tile[i];
        left -= length;
      }
    return size_t(p - out);
  }
  // The planes are gathered side by side first, in one pass over the pixels.
  PlaneBuffer planes(bpp > 1 ? size_t(size) * size_t(bpp) : 0);
  if (bpp > 1) split_planes(tile, size_t(size), bpp, planes.data());
  for (int i = 0; i < bpp; i++) {
    const uint8_t* bytes = bpp > 1 ? planes.data() + size_t(size) * size_t(i) : tile;
    int sum = 0;
    p = encode_plane(bytes, size, p, &sum);
    if (sum != size && bad_plane_sum && *bad_plane_sum < 0) *bad_plane_sum = sum;
  }
  return size_t(p - out);
}

TvdRleResult tvd_rle_decode_planes(const uint8_t* in, size_t in_size, uint8_t* planes, int width,
                                   int height, int bpp) {
  TvdRleResult result{true, -1};
  const uint8_t* end = in + in_size;
  const size_t size = size_t(width) * size_t(height);
  // Runs and literals become memset and memcpy into the plane.
  for (int i = 0; i < bpp; i++) {
    uint8_t* dst = planes + size * size_t(i);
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
        memset(dst, *in++, take);
      } else {
        if (size_t(end - in) < n) return {false, result.overrun_sum};
        memcpy(dst, in, take);
        in += n;
      }
      dst += take;
      remaining -= take;
    }
  }
  return result;
}

void tvd_rle_merge_planes(const uint8_t* planes, int width, int height, int bpp, uint8_t* tile) {
  const size_t size = size_t(width) * size_t(height);
  if (bpp == 1)
    memcpy(tile, planes, size);
  else
    merge_planes(planes, size, bpp, tile, true);
}

TvdRleResult tvd_read_tile_rle(const uint8_t* in, size_t in_size, uint8_t* tile, int width,
                            int height, int bpp) {
  const size_t size = size_t(width) * size_t(height);
  // Planes are decoded side by side, then spread to their places in the
  // pixels (a single plane is the tile itself).
  PlaneBuffer planes(bpp > 1 ? size * size_t(bpp) : 0);
  uint8_t* dst = bpp > 1 ? planes.data() : tile;
  TvdRleResult result = tvd_rle_decode_planes(in, in_size, dst, width, height, bpp);
  if (result.complete && bpp > 1) merge_planes(planes.data(), size, bpp, tile);
  return result;
}
