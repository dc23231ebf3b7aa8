// Lookup tables over pixel regions.
#include "pixel/kesp_lut.h"

#include <stdio.h>
#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "pixel/pixel_region.h"

namespace {

void free_tables(KespLut* lut) {
  for (int i = 0; i < lut->nchannels; i++) g_free(lut->luts[i]);
  g_free(lut->luts);
  lut->luts = nullptr;
  lut->nchannels = 0;
}

template <int N>
void map_run(guchar* const* luts, const guchar* src, guchar* dest, int pixels) {
  const guchar* t0 = luts[0];
  const guchar* t1 = N > 1 ? luts[1] : nullptr;
  const guchar* t2 = N > 2 ? luts[2] : nullptr;
  const guchar* t3 = N > 3 ? luts[3] : nullptr;
  for (int i = 0; i < pixels; i++) {
    dest[0] = t0[src[0]];
    if constexpr (N > 1) dest[1] = t1[src[1]];
    if constexpr (N > 2) dest[2] = t2[src[2]];
    if constexpr (N > 3) dest[3] = t3[src[3]];
    src += N;
    dest += N;
  }
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Four channels: the tables are widened once per run into words already
// shifted to their byte, so each pixel is a few loads and ors, and whole
// pixels are read before anything is written. An identity alpha table (the
// usual case: colour tools leave alpha alone) costs no lookup at all.
// Kept scalar: the compiler's widened form assembles the table loads lane by
// lane and runs at half the speed.
#if defined(__clang__)
#define KESP_SCALAR_LOOP
#else
#define KESP_SCALAR_LOOP __attribute__((optimize("no-tree-vectorize")))
#endif
template <bool kAlphaIdentity>
KESP_SCALAR_LOOP void map_words4(const guint32 (*t)[256], const guchar* src, guchar* dest, int pixels) {
#if defined(__clang__)
#pragma clang loop vectorize(disable)
#endif
  for (int i = 0; i < pixels; i++) {
    guint32 p;
    memcpy(&p, src + 4 * i, 4);
    const guint32 a = kAlphaIdentity ? (p & 0xFF000000u) : t[3][p >> 24];
    const guint32 out = t[0][p & 255] | t[1][(p >> 8) & 255] | t[2][(p >> 16) & 255] | a;
    memcpy(dest + 4 * i, &out, 4);
  }
}

bool alpha_is_identity(const guchar* table) {
  bool same = true;
  for (int v = 0; v < 256; v++) same &= table[v] == v;
  return same;
}

#if defined(__x86_64__) && defined(__GNUC__)
// 64 bytes (16 pixels) at a time where the processor has byte permutes: a
// permute of two 64-byte registers looks up 128 entries, the index's top bit
// picks the half of the table, and each channel's bytes take its own table.
template <bool kAlphaIdentity>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void map_run4_vbmi(
    guchar* const* luts, const guchar* src, guchar* dest, int pixels) {
  __m512i t[4][4];
  for (int c = 0; c < 4; c++)
    for (int q = 0; q < 4; q++) t[c][q] = _mm512_loadu_si512(luts[c] + 64 * q);
  const __mmask64 channel[4] = {0x1111111111111111ull, 0x2222222222222222ull,
                                0x4444444444444444ull, 0x8888888888888888ull};
  const size_t bytes = size_t(pixels) * 4;
  auto map64 = [&](__m512i x) __attribute__((target("avx512f,avx512bw,avx512vbmi"))) {
    const __mmask64 high = _mm512_movepi8_mask(x);
    __m512i out = kAlphaIdentity ? _mm512_maskz_mov_epi8(channel[3], x) : _mm512_setzero_si512();
    for (int c = 0; c < (kAlphaIdentity ? 3 : 4); c++) {
      out = _mm512_or_si512(
          out, _mm512_maskz_permutex2var_epi8(channel[c] & ~high, t[c][0], x, t[c][1]));
      out = _mm512_or_si512(
          out, _mm512_maskz_permutex2var_epi8(channel[c] & high, t[c][2], x, t[c][3]));
    }
    return out;
  };
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64)
    _mm512_storeu_si512(dest + i, map64(_mm512_loadu_si512(src + i)));
  if (i < bytes) {
    // The tail through masks: bytes past the row are neither read nor written.
    const __mmask64 live = (1ull << (bytes - i)) - 1;
    _mm512_mask_storeu_epi8(dest + i, live, map64(_mm512_maskz_loadu_epi8(live, src + i)));
  }
}

bool g_lut_vbmi = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                  __builtin_cpu_supports("avx512vbmi");
#endif

void map_run4(guchar* const* luts, const guchar* src, guchar* dest, int pixels) {
  const bool alpha_identity = alpha_is_identity(luts[3]);
#if defined(__x86_64__) && defined(__GNUC__)
  if (g_lut_vbmi) {
    if (alpha_identity)
      map_run4_vbmi<true>(luts, src, dest, pixels);
    else
      map_run4_vbmi<false>(luts, src, dest, pixels);
    return;
  }
#endif
  guint32 t[4][256];
  for (int c = 0; c < 4; c++)
    for (int v = 0; v < 256; v++) t[c][v] = guint32(luts[c][v]) << (8 * c);
  if (alpha_identity)
    map_words4<true>(t, src, dest, pixels);
  else
    map_words4<false>(t, src, dest, pixels);
}
#endif

bool map_row(const KespLut* lut, const guchar* src, guchar* dest, int pixels) {
  switch (lut->nchannels) {
    case 1: map_run<1>(lut->luts, src, dest, pixels); return true;
    case 2: map_run<2>(lut->luts, src, dest, pixels); return true;
    case 3: map_run<3>(lut->luts, src, dest, pixels); return true;
    case 4:
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      map_run4(lut->luts, src, dest, pixels);
#else
      map_run<4>(lut->luts, src, dest, pixels);
#endif
      return true;
    default: return false;
  }
}

void process(KespLut* lut, PixelRegion* src, PixelRegion* dest) {
  const int n = lut->nchannels;
  const bool fits = n >= 1 && n <= 4 && src->bytes >= n && dest->bytes >= n;
  const bool contiguous = src->rowstride == n * src->w && dest->rowstride == n * dest->w;
  const int rows = contiguous ? 1 : src->h;
  const int pixels = contiguous ? src->w * src->h : src->w;
  for (int row = 0; row < rows; row++) {
    if (!fits) {
      // A table wider than the pixels would run past the rows.
      fprintf(stderr, "kesplut: Error: nchannels = %d\n", n);
      continue;
    }
    map_row(lut, src->data + row * src->rowstride, dest->data + row * dest->rowstride, pixels);
  }
}

}  // namespace

void kesp_lut_use_vector(bool allowed) {
#if defined(__x86_64__) && defined(__GNUC__)
  g_lut_vbmi = allowed && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
#else
  (void)allowed;
#endif
}

KespLut* kesp_lut_new() { return new KespLut(); }

void kesp_lut_free(KespLut* lut) {
  if (!lut) return;
  free_tables(lut);
  delete lut;
}

void kesp_lut_setup(KespLut* lut, KespLutFunc func, void* user_data, int nchannels) {
  free_tables(lut);
  if (nchannels <= 0) return;
  lut->nchannels = nchannels;
  lut->luts = g_new(guchar*, nchannels);
  for (int c = 0; c < nchannels; c++) {
    lut->luts[c] = g_new(guchar, 256);
    for (int v = 0; v < 256; v++) {
      const double x = double(func(user_data, nchannels, c, float(v / 255.0))) * 255.0 + 0.5;
      lut->luts[c][v] = x < 0.0 ? 0 : x >= 255.0 ? 255 : guchar(x);
    }
  }
}

void kesp_lut_setup_alt(KespLut* lut, KespLutFunc func, void* user_data, int nchannels) {
  kesp_lut_setup(lut, func, user_data, nchannels);
}

void kesp_lut_process(KespLut* lut, PixelRegion* src, PixelRegion* dest) {
  process(lut, src, dest);
}

void kesp_lut_process_inline(KespLut* lut, PixelRegion* region) { process(lut, region, region); }

void kesp_lut_image_map_process(PixelRegion* src, PixelRegion* dest, KespLut* lut) {
  process(lut, src, dest);
}
