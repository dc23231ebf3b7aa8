// Row compositing: layer modes, combine and initial rows, conversions.
#include "pixel/paint_funcs.h"

#include <stdio.h>
#include <string.h>


#include <algorithm>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "base/intl.h"
#include "pixel/image_types.h"

const LayerModeInfo layer_modes[KESP_LAYER_MODE_COUNT] = {
    {1, 1, 0, N_("Normal")},
    {1, 1, 0, N_("Dissolve")},
    {1, 1, 0, N_("Behind")},
    {0, 0, 0, N_("Multiply (Burn)")},
    {0, 0, 0, N_("Screen")},
    {0, 0, 0, N_("Overlay")},
    {0, 0, 0, N_("Difference")},
    {0, 0, 0, N_("Addition")},
    {0, 0, 0, N_("Subtraction")},
    {0, 0, 0, N_("Darken Only")},
    {0, 0, 0, N_("Lighten Only")},
    {0, 0, 0, N_("Hue")},
    {0, 0, 0, N_("Saturation")},
    {0, 0, 0, N_("Color")},
    {0, 0, 0, N_("Value")},
    {0, 0, 0, N_("Divide (Dodge)")},
    {1, 0, 1, N_("Erase")},
    {1, 1, 1, N_("Replace")},
};

namespace {

constexpr int kScratchStart = 1021;
constexpr int kColorCacheSize = 1021;
constexpr int kRandomTableSize = 4096;
constexpr guint32 kRandomSeed = 314159265u;

struct ColorCacheSlot {
  guint32 key;
  int index;
  const void* image;
  guchar rgb[3];  // colour of the entry `index` when it was cached
  bool used;
};

std::vector<guchar> g_scratch;
std::vector<guchar> g_mode_row;  // result rows of the layer modes
ColorCacheSlot g_color_cache[kColorCacheSize];
guint g_color_hits = 0;
guint g_color_misses = 0;
guint32 g_random_table[kRandomTableSize];
bool g_random_ready = false;

// Counter-based generator: value k of the stream started by `seed`. Skipping
// ahead is free, so every pixel gets the same value however a row is cut.
inline guint32 stream_value(guint32 seed, guint32 k) {
  guint32 x = seed ^ (k * 0x9E3779B1u);
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  x *= 0xC2B2AE35u;
  x ^= x >> 16;
  return x;
}

// Kept with probability alpha × opacity / 65025: the top 16 random bits are
// scaled into 0…65024, so opacity 0 keeps nothing and 255 everything.
inline bool dissolve_keep(guint32 r, guint32 threshold) {
  return (((r >> 16) * 65025u) >> 16) < threshold;
}

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && \
    (defined(__x86_64__) || defined(__i386__))
#define KESP_VECTOR_DISSOLVE 1
typedef guint32 v8u32 __attribute__((vector_size(32)));
typedef gint32 v8i32 __attribute__((vector_size(32)));

// dissolve_keep of pixels x + 8g … x + 8g + 7 with the alphas of the words
// `p`, as all-ones or all-zero lanes: stream_value lane by lane.
#define KESP_DISSOLVE_KEEP8(g, p)                                                         \
  ({                                                                                      \
    const v8u32 k_ = v8u32{0, 1, 2, 3, 4, 5, 6, 7} + guint32(x + 8 * (g));                \
    v8u32 h_ = seed ^ (k_ * 0x9E3779B1u);                                                 \
    h_ ^= h_ >> 16;                                                                       \
    h_ *= 0x85EBCA6Bu;                                                                    \
    h_ ^= h_ >> 13;                                                                       \
    h_ *= 0xC2B2AE35u;                                                                    \
    h_ ^= h_ >> 16;                                                                       \
    const v8u32 threshold_ = ((p) >> 24) * guint32(opacity);                              \
    (v8u32)((((h_ >> 16) * 65025u) >> 16) < threshold_);                                  \
  })

// Eight RGBA pixels of the dissolve at once: the same values as
// stream_value and dissolve_keep, lane by lane.
#define KESP_DISSOLVE8_BODY                                                               \
  for (int g = 0; g < groups; g++) {                                                      \
    v8u32 p;                                                                              \
    memcpy(&p, src + 32 * g, 32);                                                         \
    const v8u32 keep = KESP_DISSOLVE_KEEP8(g, p);                                         \
    const v8u32 out = (p & 0x00FFFFFFu) | (keep & 0xFF000000u);                           \
    memcpy(dest + 32 * g, &out, 32);                                                      \
  }

__attribute__((target("avx2"))) void dissolve8_avx2(const guchar* src, guchar* dest, int x,
                                                    guint32 seed, int opacity, int groups) {
  KESP_DISSOLVE8_BODY
}
void dissolve8_base(const guchar* src, guchar* dest, int x, guint32 seed, int opacity,
                    int groups) {
  KESP_DISSOLVE8_BODY
}
#undef KESP_DISSOLVE8_BODY

// The same noise, composited at once: a kept pixel is opaque, and an opaque
// pixel over anything in Normal compositing is the pixel itself; a dropped
// pixel leaves the bottom as it is.
#define KESP_DISSOLVE_OVER8_BODY                                                          \
  for (int g = 0; g < groups; g++) {                                                      \
    v8u32 p1, p2;                                                                         \
    memcpy(&p1, src1 + 32 * g, 32);                                                       \
    memcpy(&p2, src2 + 32 * g, 32);                                                       \
    const v8u32 keep = KESP_DISSOLVE_KEEP8(g, p2);                                        \
    const v8u32 out = (keep & (p2 | 0xFF000000u)) | (~keep & p1);                         \
    memcpy(dest + 32 * g, &out, 32);                                                      \
  }

__attribute__((target("avx2"))) void dissolve_over8_avx2(const guchar* src1, const guchar* src2,
                                                         guchar* dest, int x, guint32 seed,
                                                         int opacity, int groups) {
  KESP_DISSOLVE_OVER8_BODY
}
void dissolve_over8_base(const guchar* src1, const guchar* src2, guchar* dest, int x,
                         guint32 seed, int opacity, int groups) {
  KESP_DISSOLVE_OVER8_BODY
}
#undef KESP_DISSOLVE_OVER8_BODY
#undef KESP_DISSOLVE_KEEP8
bool g_dissolve_avx2 = __builtin_cpu_supports("avx2");
#endif

void make_random_table() {
  guint32 k = 0;
  for (int i = 0; i < kRandomTableSize; i++)
    g_random_table[i] = stream_value(kRandomSeed, k++) & 0x7FFFFFFF;
  for (int i = 0; i < kRandomTableSize; i++) {
    guint32 next = stream_value(kRandomSeed, k++) & 0x7FFFFFFF;
    int j = i + int(next % guint32(kRandomTableSize - i));
    std::swap(g_random_table[i], g_random_table[j]);
  }
  g_random_ready = true;
}

guchar* mode_row(size_t size) {
  if (g_mode_row.size() < size) g_mode_row.resize(size);
  return g_mode_row.data();
}

inline int mask_at(const guchar* mask, int i) { return mask ? mask[i] : 255; }

// The per-channel frame shared by the arithmetic modes.
template <typename Op>
void channel_mode_row(const guchar* src1, const guchar* src2, guchar* dest, int length,
                      int bytes1, int bytes2, int ha1, int ha2, Op op) {
  const int channels = (ha1 || ha2) ? std::max(bytes1, bytes2) - 1 : bytes1;
  if (bytes1 == 4 && bytes2 == 4 && ha1 && ha2) {
    for (int i = 0; i < length; i++) {
      dest[0] = guchar(op(src1[0], src2[0]));
      dest[1] = guchar(op(src1[1], src2[1]));
      dest[2] = guchar(op(src1[2], src2[2]));
      dest[3] = std::min(src1[3], src2[3]);
      src1 += 4;
      src2 += 4;
      dest += 4;
    }
    return;
  }
  for (int i = 0; i < length; i++) {
    for (int c = 0; c < channels; c++) dest[c] = guchar(op(src1[c], src2[c]));
    if (ha1 && ha2)
      dest[channels] = std::min(src1[channels], src2[channels]);
    else if (ha2)
      dest[channels] = src2[channels];
    src1 += bytes1;
    src2 += bytes2;
    dest += bytes2;
  }
}

// The frame of the colour-space modes (RGB or RGBA only): `mix` takes the
// two pixels' colours and leaves the result in the first.
template <typename Mix>
void color_space_mode_row(const guchar* src1, const guchar* src2, guchar* dest, int length,
                          int bytes1, int bytes2, int ha1, int ha2, Mix mix) {
  for (int i = 0; i < length; i++) {
    int c1[3] = {src1[0], src1[1], src1[2]};
    int c2[3] = {src2[0], src2[1], src2[2]};
    mix(c1, c2);
    dest[0] = guchar(c1[0]);
    dest[1] = guchar(c1[1]);
    dest[2] = guchar(c1[2]);
    if (ha1 && ha2)
      dest[3] = std::min(src1[3], src2[3]);
    else if (ha2)
      dest[3] = src2[3];
    src1 += bytes1;
    src2 += bytes2;
    dest += bytes2;
  }
}

void hsv_mode_row(const guchar* src1, const guchar* src2, guchar* dest, int length,
                  int bytes1, int bytes2, int ha1, int ha2, int mode) {
  const int part = mode == HUE_MODE ? 0 : mode == SATURATION_MODE ? 1 : 2;
  color_space_mode_row(src1, src2, dest, length, bytes1, bytes2, ha1, ha2,
                       [part](int* c1, int* c2) {
                         rgb_to_hsv(&c1[0], &c1[1], &c1[2]);
                         rgb_to_hsv(&c2[0], &c2[1], &c2[2]);
                         c1[part] = c2[part];
                         hsv_to_rgb(&c1[0], &c1[1], &c1[2]);
                       });
}

// Hue and saturation of source 2; the lightness of source 1 stays.
void color_mode_row(const guchar* src1, const guchar* src2, guchar* dest, int length,
                    int bytes1, int bytes2, int ha1, int ha2) {
  color_space_mode_row(src1, src2, dest, length, bytes1, bytes2, ha1, ha2,
                       [](int* c1, int* c2) {
                         rgb_to_hls(&c1[0], &c1[1], &c1[2]);
                         rgb_to_hls(&c2[0], &c2[1], &c2[2]);
                         c1[0] = c2[0];
                         c1[2] = c2[2];
                         hls_to_rgb(&c1[0], &c1[1], &c1[2]);
                       });
}

}  // namespace

// ---------------------------------------------------------------- set-up

void paint_funcs_setup() {
  g_scratch.assign(kScratchStart, 0);
  for (auto& slot : g_color_cache) slot = ColorCacheSlot{};
  g_color_hits = 0;
  g_color_misses = 0;
  make_random_table();
}

void paint_funcs_free() {
  std::vector<guchar>().swap(g_scratch);
  std::vector<guchar>().swap(g_mode_row);
}

guchar* paint_funcs_scratch(size_t size) {
  if (g_scratch.size() < size) g_scratch.resize(size);
  return g_scratch.data();
}

// ---------------------------------------------------------------- modes

void dissolve_row(const guchar* src, guchar* dest, int x, int y, int opacity, int length,
                  int src_bytes, int dest_bytes, int has_alpha) {
  if (!g_random_ready) make_random_table();
  const guint32 seed = g_random_table[((y % kRandomTableSize) + kRandomTableSize) %
                                      kRandomTableSize];
  if (src_bytes == 4 && dest_bytes == 4 && has_alpha) {
    int i = 0;
#if defined(KESP_VECTOR_DISSOLVE)
    const int groups = length / 8;
    if (g_dissolve_avx2)
      dissolve8_avx2(src, dest, x, seed, opacity, groups);
    else
      dissolve8_base(src, dest, x, seed, opacity, groups);
    i = groups * 8;
#endif
    for (; i < length; i++) {
      const guint32 threshold = src[4 * i + 3] * guint32(opacity);
      const guint32 keep = dissolve_keep(stream_value(seed, guint32(x + i)), threshold);
      const guchar out[4] = {src[4 * i], src[4 * i + 1], src[4 * i + 2], guchar(keep ? 255 : 0)};
      memcpy(dest + 4 * i, out, 4);
    }
    return;
  }
  const int colour_bytes = dest_bytes - 1;
  for (int i = 0; i < length; i++) {
    const guint32 threshold = guint32((has_alpha ? src[src_bytes - 1] : 255) * opacity);
    const guint32 r = stream_value(seed, guint32(x + i));
    for (int c = 0; c < colour_bytes; c++) dest[c] = src[c];
    dest[colour_bytes] = dissolve_keep(r, threshold) ? 255 : 0;
    src += src_bytes;
    dest += dest_bytes;
  }
}

void dissolve_over_rgba_row(const guchar* src1, const guchar* src2, guchar* dest, int x,
                            int y, int opacity, int length) {
  if (!g_random_ready) make_random_table();
  const guint32 seed = g_random_table[((y % kRandomTableSize) + kRandomTableSize) %
                                      kRandomTableSize];
  int i = 0;
#if defined(KESP_VECTOR_DISSOLVE)
  const int groups = length / 8;
  if (g_dissolve_avx2)
    dissolve_over8_avx2(src1, src2, dest, x, seed, opacity, groups);
  else
    dissolve_over8_base(src1, src2, dest, x, seed, opacity, groups);
  i = groups * 8;
#endif
  for (; i < length; i++) {
    const guint32 threshold = src2[4 * i + 3] * guint32(opacity);
    if (dissolve_keep(stream_value(seed, guint32(x + i)), threshold)) {
      dest[4 * i] = src2[4 * i];
      dest[4 * i + 1] = src2[4 * i + 1];
      dest[4 * i + 2] = src2[4 * i + 2];
      dest[4 * i + 3] = 255;
    } else {
      memmove(dest + 4 * i, src1 + 4 * i, 4);
    }
  }
}

int layer_mode_apply_row(const guchar* src1, const guchar* src2, const guchar** result,
                         int x, int y, int opacity, int length, int mode, int bytes1,
                         int bytes2, int has_alpha1, int has_alpha2,
                         int* mode_affects_alpha) {
  int type;
  if (!has_alpha1 && !has_alpha2)
    type = COMBINE_COLOR_WITH_COLOR;
  else if (!has_alpha1)
    type = COMBINE_COLOR_WITH_COLOR_ALPHA;
  else if (!has_alpha2)
    type = COMBINE_COLOR_ALPHA_WITH_COLOR;
  else
    type = COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA;

  const int ha1 = has_alpha1, ha2 = has_alpha2;
  switch (mode) {
    case NORMAL_MODE:
      *result = src2;
      break;
    case DISSOLVE_MODE: {
      const int out_bytes = has_alpha2 ? bytes2 : bytes2 + 1;
      guchar* row = mode_row(size_t(length) * out_bytes);
      dissolve_row(src2, row, x, y, opacity, length, bytes2, out_bytes, has_alpha2);
      *result = row;
      type = has_alpha1 ? COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA : COMBINE_COLOR_WITH_COLOR_ALPHA;
      break;
    }
    case BEHIND_MODE:
      *result = src2;
      type = has_alpha1 ? BEHIND_COLOR : NO_COMBINATION;
      break;
    case ERASE_MODE:
      *result = src2;
      if (has_alpha1 && has_alpha2) type = ERASE_COLOR;
      break;
    case REPLACE_MODE:
      *result = src2;
      type = REPLACE_COLOR;
      break;
    case HUE_MODE:
    case SATURATION_MODE:
    case VALUE_MODE:
    case COLOR_MODE:
      if (bytes1 > 2 && bytes2 > 2) {
        guchar* row = mode_row(size_t(length) * bytes2);
        if (mode == COLOR_MODE)
          color_mode_row(src1, src2, row, length, bytes1, bytes2, ha1, ha2);
        else
          hsv_mode_row(src1, src2, row, length, bytes1, bytes2, ha1, ha2, mode);
        *result = row;
      } else {
        *result = src2;
      }
      break;
    case MULTIPLY_MODE:
    case SCREEN_MODE:
    case OVERLAY_MODE:
    case DIFFERENCE_MODE:
    case ADDITION_MODE:
    case SUBTRACT_MODE:
    case DARKEN_ONLY_MODE:
    case LIGHTEN_ONLY_MODE:
    case DIVIDE_MODE: {
      guchar* row = mode_row(size_t(length) * bytes2);
      auto run = [&](auto op) {
        channel_mode_row(src1, src2, row, length, bytes1, bytes2, ha1, ha2, op);
      };
      switch (mode) {
        case MULTIPLY_MODE:
          run([](int a, int b) { return round_mul(a, b); });
          break;
        case SCREEN_MODE:
          run([](int a, int b) { return 255 - round_mul(255 - a, 255 - b); });
          break;
        case OVERLAY_MODE:
          run([](int a, int b) {
            int m = round_mul(a, b);
            int s = round_mul(255 - a, 255 - b);
            return round_mul(255 - s - m, a) + m;
          });
          break;
        case DIFFERENCE_MODE:
          run([](int a, int b) { return a > b ? a - b : b - a; });
          break;
        case ADDITION_MODE:
          run([](int a, int b) { return std::min(a + b, 255); });
          break;
        case SUBTRACT_MODE:
          run([](int a, int b) { return std::max(a - b, 0); });
          break;
        case DARKEN_ONLY_MODE:
          run([](int a, int b) { return std::min(a, b); });
          break;
        case LIGHTEN_ONLY_MODE:
          run([](int a, int b) { return std::max(a, b); });
          break;
        default:  // DIVIDE_MODE
          run([](int a, int b) { return std::min((a * 256) / (b + 1), 255); });
          break;
      }
      *result = row;
      break;
    }
    default:
      break;
  }
  if (mode >= 0 && mode < KESP_LAYER_MODE_COUNT)
    *mode_affects_alpha = layer_modes[mode].affect_alpha;
  else
    *mode_affects_alpha = 0;
  return type;
}

int layer_mode_apply_indexed_row(const guchar* src1, const guchar* src2,
                                 const guchar** result, int mode, int has_alpha1,
                                 int has_alpha2) {
  int type;
  if (!has_alpha1 && !has_alpha2)
    type = COMBINE_INDEXED_WITH_INDEXED;
  else if (!has_alpha1)
    type = COMBINE_INDEXED_WITH_INDEXED_ALPHA;
  else if (has_alpha2)
    type = COMBINE_INDEXED_ALPHA_WITH_INDEXED_ALPHA;
  else
    type = NO_COMBINATION;
  *result = src2;
  switch (mode) {
    case BEHIND_MODE:
      type = has_alpha1 ? BEHIND_INDEXED : NO_COMBINATION;
      break;
    case ERASE_MODE:
      if (has_alpha1 && has_alpha2) type = ERASE_INDEXED;
      break;
    case REPLACE_MODE:
      type = REPLACE_INDEXED;
      break;
    default:
      break;
  }
  return type;
}

// ---------------------------------------------------------------- combine rows

void combine_row_indexed_with_indexed(const guchar* src1, const guchar* src2, guchar* dest,
                                      const guchar* mask, int opacity, const int* affect,
                                      int length, int bytes) {
  for (int i = 0; i < length; i++) {
    const int w = mask ? round_mul(opacity, mask[i]) : opacity;
    for (int b = 0; b < bytes; b++)
      dest[b] = (affect[b] && w >= 128) ? src2[b] : src1[b];
    src1 += bytes;
    src2 += bytes;
    dest += bytes;
  }
}

void combine_row_indexed_with_indexed_alpha(const guchar* src1, const guchar* src2,
                                            guchar* dest, const guchar* mask, int opacity,
                                            const int* affect, int length, int bytes) {
  const int alpha = 1;  // src2 is index + alpha
  for (int i = 0; i < length; i++) {
    const int w = mask ? round_mul3(opacity, src2[alpha], mask[i])
                       : round_mul(opacity, src2[alpha]);
    for (int b = 0; b < bytes; b++)
      dest[b] = (affect[b] && w >= 128) ? src2[b] : src1[b];
    src1 += bytes;
    src2 += 2;
    dest += bytes;
  }
}

void combine_row_indexed_alpha_with_indexed_alpha(const guchar* src1, const guchar* src2,
                                                  guchar* dest, const guchar* mask,
                                                  int opacity, const int* affect,
                                                  int length) {
  for (int i = 0; i < length; i++) {
    const int w = mask ? round_mul3(opacity, src2[1], mask[i]) : round_mul(opacity, src2[1]);
    dest[0] = (affect[0] && w >= 128) ? src2[0] : src1[0];
    dest[1] = (affect[1] && w >= 128) ? 255 : src1[1];
    src1 += 2;
    src2 += 2;
    dest += 2;
  }
}

void combine_row_color_alpha_with_indexed_alpha(const guchar* src1, const guchar* src2,
                                                guchar* dest, const guchar* mask,
                                                const guchar* cmap, int opacity, int length,
                                                int bytes) {
  const int alpha = bytes - 1;
  for (int i = 0; i < length; i++) {
    const int w = mask ? round_mul3(opacity, src2[1], mask[i]) : round_mul(opacity, src2[1]);
    if (w >= 128) {
      const guchar* entry = cmap + src2[0] * 3;
      for (int b = 0; b < alpha; b++) dest[b] = entry[b];
      dest[alpha] = 255;
    } else {
      for (int b = 0; b < bytes; b++) dest[b] = src1[b];
    }
    src1 += bytes;
    src2 += 2;
    dest += bytes;
  }
}

void combine_row_color_alpha_with_channel(const guchar* src1, const guchar* channel,
                                          guchar* dest, const guchar* color, int opacity,
                                          int length, int bytes, int as_selection) {
  const int alpha = bytes - 1;
  for (int i = 0; i < length; i++) {
    const int v = channel[i];
    int t = as_selection ? round_mul(v, opacity) : round_mul(255 - v, opacity);
    if (t == 0) {
      for (int b = 0; b < bytes; b++) dest[b] = src1[b];
    } else {
      const int a1 = src1[alpha];
      const int na = a1 + round_mul(255 - a1, t);
      if (na != 255) t = t * 255 / na;
      for (int b = 0; b < alpha; b++)
        dest[b] = guchar(round_mul(color[b], t) + round_mul(src1[b], 255 - t));
      dest[alpha] = guchar(na);
    }
    src1 += bytes;
    dest += bytes;
  }
}

void combine_row_color_with_color(const guchar* src1, const guchar* src2, guchar* dest,
                                  const guchar* mask, int opacity, const int* affect,
                                  int length, int bytes) {
  for (int i = 0; i < length; i++) {
    const int w = mask ? round_mul(opacity, mask[i]) : opacity;
    for (int b = 0; b < bytes; b++)
      dest[b] = affect[b] ? guchar(blend_by(src1[b], src2[b], w)) : src1[b];
    src1 += bytes;
    src2 += bytes;
    dest += bytes;
  }
}

namespace {

// Type 5/7 with every colour byte affected, for a fixed pixel size.
template <int N>
void combine_with_alpha_all(const guchar* src1, const guchar* src2, guchar* dest,
                            const guchar* mask, int opacity, int length) {
  // Eight opaque source pixels under a full mask (a fill's inside) weigh 255
  // each at full opacity.
  auto opaque8 = [&](int i) {
    guint64 a[4], m = ~guint64(0);
    memcpy(a, src2, 32);
    if (mask) memcpy(&m, mask + i, 8);
    return !(~(a[0] & a[1] & a[2] & a[3]) & 0xFF000000FF000000ull) && !~m;
  };
  for (int i = 0; i < length;) {
    if (N == 3 && opacity == 255 && i + 8 <= length && opaque8(i)) {
      // Four-byte moves that each overrun into the next pixel, which the
      // next move writes; the last moves three, so nothing past the block is
      // touched (dest may be src1, whose next pixel is still to be read).
      for (int k = 0; k < 7; k++) memcpy(dest + k * N, src2 + k * (N + 1), 4);
      memcpy(dest + 7 * N, src2 + 7 * (N + 1), N);
      i += 8, src1 += 8 * N, src2 += 8 * (N + 1), dest += 8 * N;
      continue;
    }
    for (const int end = std::min(length, i + 8); i < end;
         i++, src1 += N, src2 += N + 1, dest += N) {
      const int a2 = src2[N];
      const int w = mask ? round_mul3(opacity, a2, mask[i]) : round_mul(opacity, a2);
      if (w == 255) {
        memcpy(dest, src2, N);
      } else {
        for (int b = 0; b < N; b++) dest[b] = guchar(blend_by(src1[b], src2[b], w));
      }
    }
  }
}

}  // namespace

void combine_row_color_with_color_alpha(const guchar* src1, const guchar* src2,
                                        guchar* dest, const guchar* mask, int opacity,
                                        const int* affect, int length, int bytes) {
  bool all = true;
  for (int b = 0; b < bytes; b++) all = all && affect[b];
  if (all && bytes == 3) return combine_with_alpha_all<3>(src1, src2, dest, mask, opacity, length);
  if (all && bytes == 1) return combine_with_alpha_all<1>(src1, src2, dest, mask, opacity, length);
  const int bytes2 = bytes + 1;
  for (int i = 0; i < length; i++) {
    const int a2 = src2[bytes];
    const int w = mask ? round_mul3(opacity, a2, mask[i]) : round_mul(opacity, a2);
    // At weight 255 the blend gives src2's byte exactly: a fill's inside.
    if (w == 255)
      for (int b = 0; b < bytes; b++) dest[b] = affect[b] ? src2[b] : src1[b];
    else
      for (int b = 0; b < bytes; b++)
        dest[b] = affect[b] ? guchar(blend_by(src1[b], src2[b], w)) : src1[b];
    src1 += bytes;
    src2 += bytes2;
    dest += bytes;
  }
}

namespace {

// Single-precision blend of the combine rules: (int) (s2 × ratio + s1 ×
// (1 - ratio) + 0.0001). Kept out of line of the callers' branches.
inline guchar float_blend(int s1, int s2, float ratio, float complement) {
  return guchar(int(float(s2) * ratio + float(s1) * complement + 0.0001f));
}

// Eight RGBA pixels of types 8 and 9 at once (source 2 with alpha, every
// byte affected), written with vector extensions so that the same code runs
// as SSE2 or, where the processor has it, AVX2. Bit-exact with the scalar
// rules: the same integer products and the same single-precision operations
// in the same order; ratio = e / n, which gives s1 exactly for e = 0 and s2
// exactly for e = n, and 0 for n = 0.
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && \
    (defined(__x86_64__) || defined(__i386__))
#define KESP_VECTOR_COMBINE 1
typedef gint32 v8si __attribute__((vector_size(32)));
typedef guint32 v8su __attribute__((vector_size(32)));
typedef float v8sf __attribute__((vector_size(32)));
typedef guchar v8qu __attribute__((vector_size(8)));
typedef guint16 v16hu __attribute__((vector_size(32)));
typedef gint32 v16si __attribute__((vector_size(64)));
typedef guint32 v16su __attribute__((vector_size(64)));
typedef float v16sf __attribute__((vector_size(64)));
typedef guchar v16qu __attribute__((vector_size(16)));
typedef guint16 v32hu __attribute__((vector_size(64)));
// The lane types of KESP_RM16 and KESP_COMBINE8_CORE: eight lanes here, the
// sixteen-lane functions declare their own.
using VSI = v8si;
using VSU = v8su;
using VSF = v8sf;
using VHU = v16hu;

// round_mul of lanes below 256, in 16-bit halves: every intermediate stays
// below 65536, and the zero upper halves stay zero.
#define KESP_RM16(a, b)                                                                   \
  ({                                                                                      \
    const VHU t_ = (VHU)(a) * (VHU)(b) + 128;                                             \
    (VSI)(((t_ >> 8) + t_) >> 8);                                                         \
  })

// out from p1, p2 (eight pixels each) and mq (their eight mask bytes).
#define KESP_COMBINE8_CORE                                                                \
  VSI e;                                                                                  \
  const VSI a1 = VSI(p1 >> 24), a2 = VSI(p2 >> 24);                                       \
  if (kMask) {                                                                            \
    const VSI mv = __builtin_convertvector(mq, VSI);                                      \
    if (kFull) {                                                                          \
      e = KESP_RM16(a2, mv);                                                              \
    } else {                                                                              \
      const VSI t = a2 * mv * opacity + 0x7F5B;                                           \
      e = ((t >> 7) + t) >> 16;                                                           \
    }                                                                                     \
  } else if (kFull) {                                                                     \
    e = a2;                                                                               \
  } else {                                                                                \
    const VSI op_ = VSI{} + opacity;                                                      \
    e = KESP_RM16(a2, op_);                                                               \
  }                                                                                       \
  const VSI inv_ = 255 - a1;                                                              \
  const VSI n = a1 + KESP_RM16(inv_, e);                                                  \
  const VSI alpha = affects_alpha ? n : (a1 == 0 ? n : a1);                               \
  VSU out = VSU(alpha) << 24;                                                             \
  /* e = 0 gives source 1's colour and e = n (not 0) source 2's, the ratio                \
     being 0 or 1 exactly: a group of only such lanes needs no division. */               \
  const VSI copy2 = (e == n) & (e != 0);                                                  \
  if (KESP_ANY_LANE((e != n) & (e != 0))) {                                               \
    const VSF q = __builtin_convertvector(e, VSF) / __builtin_convertvector(n, VSF);      \
    const VSF ratio = (VSF)(VSI(n != 0) & (VSI)q);                                        \
    const VSF comp = 1.0f - ratio;                                                        \
    for (int c = 0; c < 3; c++) {                                                         \
      const VSF c1 = __builtin_convertvector(VSI((p1 >> (8 * c)) & 255), VSF);            \
      const VSF c2 = __builtin_convertvector(VSI((p2 >> (8 * c)) & 255), VSF);            \
      const VSF prod2 = c2 * ratio;                                                       \
      const VSF prod1 = c1 * comp;                                                        \
      const VSF sum = prod2 + prod1;                                                      \
      const VSF v = sum + 0.0001f;                                                        \
      out |= VSU(__builtin_convertvector(v, VSI)) << (8 * c);                             \
    }                                                                                     \
  } else {                                                                                \
    out |= ((VSU(copy2) & p2) | (~VSU(copy2) & p1)) & 0xFFFFFFu;                          \
  }

#define KESP_COMBINE8_BODY                                                                \
  v8su p1, p2;                                                                            \
  memcpy(&p1, s1, 32);                                                                    \
  memcpy(&p2, s2, 32);                                                                    \
  v8qu mq = {};                                                                           \
  if (kMask) memcpy(&mq, m, 8);                                                           \
  KESP_COMBINE8_CORE                                                                      \
  memcpy(d, &out, 32);

// Whether any lane of v is set: a vector test where the group may skip
// work, always true in the baseline form.
#define KESP_ANY_LANE(v) !_mm256_testz_si256((__m256i)(v), (__m256i)(v))

// The last 1..7 pixels of a row as one group whose unused lanes are neither
// read nor written: each pixel's bytes depend on that pixel alone, so they
// are the scalar loop's, and dest may be src1.
template <bool kMask, bool kFull>
__attribute__((target("avx2"))) inline void combine8_tail_avx2(const guchar* s1,
                                                               const guchar* s2,
                                                               const guchar* m, guchar* d,
                                                               int opacity, int affects_alpha,
                                                               int len) {
  const __m256i lanes =
      _mm256_cmpgt_epi32(_mm256_set1_epi32(len), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const v8su p1 = (v8su)_mm256_maskload_epi32(reinterpret_cast<const int*>(s1), lanes);
  const v8su p2 = (v8su)_mm256_maskload_epi32(reinterpret_cast<const int*>(s2), lanes);
  v8qu mq = {};
  if (kMask)
    for (int i = 0; i < len; i++) mq[i] = m[i];
  KESP_COMBINE8_CORE
  _mm256_maskstore_epi32(reinterpret_cast<int*>(d), lanes, (__m256i)out);
}

// A whole row of length pixels, the tail included; inlined into the row
// loop so that its constants are set up once per call.
template <bool kMask, bool kFull>
__attribute__((target("avx2"), always_inline)) inline void combine8_avx2(
    const guchar* s1, const guchar* s2, const guchar* m, guchar* d, int opacity,
    int affects_alpha, int length) {
  const int count = length / 8;
  for (int k = 0; k < count; k++, s1 += 32, s2 += 32, d += 32, m += kMask ? 8 : 0) {
    KESP_COMBINE8_BODY
  }
  if (length % 8)
    combine8_tail_avx2<kMask, kFull>(s1, s2, m, d, opacity, affects_alpha, length % 8);
}

#undef KESP_ANY_LANE
#define KESP_ANY_LANE(v) true
// count groups of eight; the caller takes the rest.
template <bool kMask, bool kFull>
void combine8_base(const guchar* s1, const guchar* s2, const guchar* m, guchar* d, int opacity,
                   int affects_alpha, int count) {
  for (int k = 0; k < count; k++, s1 += 32, s2 += 32, d += 32, m += kMask ? 8 : 0) {
    KESP_COMBINE8_BODY
  }
}
#undef KESP_ANY_LANE
// The same over several rows of a portion, so that short tile rows do not
// pay the call and set-up per row.
template <bool kMask, bool kFull>
__attribute__((target("avx2"))) void combine8_rows_avx2(
    const guchar* src1, int stride1, const guchar* src2, int stride2, const guchar* mask,
    int mask_stride, guchar* dest, int dest_stride, int opacity, int affects_alpha, int length,
    int rows) {
  for (int r = 0; r < rows; r++)
    combine8_avx2<kMask, kFull>(src1 + r * stride1, src2 + r * stride2,
                                kMask ? mask + r * mask_stride : nullptr, dest + r * dest_stride,
                                opacity, affects_alpha, length);
}

template <bool kMask, bool kFull>
void combine8_rows_base(const guchar* src1, int stride1, const guchar* src2, int stride2,
                        const guchar* mask, int mask_stride, guchar* dest, int dest_stride,
                        int opacity, int affects_alpha, int count, int rows) {
  for (int r = 0; r < rows; r++)
    combine8_base<kMask, kFull>(src1 + r * stride1, src2 + r * stride2,
                                kMask ? mask + r * mask_stride : nullptr, dest + r * dest_stride,
                                opacity, affects_alpha, count);
}

// Sixteen pixels at a time where the processor has AVX-512, with the same
// lane operations; a row's tail is one masked group.
#define KESP_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
#define KESP_ANY_LANE(v) (_mm512_test_epi32_mask((__m512i)(v), (__m512i)(v)) != 0)
template <bool kMask, bool kFull>
KESP_AVX512 __attribute__((always_inline)) inline void combine16_avx512(
    const guchar* s1, const guchar* s2, const guchar* m, guchar* d, int opacity,
    int affects_alpha, int length) {
  using VSI = v16si;
  using VSU = v16su;
  using VSF = v16sf;
  using VHU = v32hu;
  for (int k = 0; k < length; k += 16) {
    const __mmask16 lanes = __mmask16((1u << std::min(16, length - k)) - 1);
    const VSU p1 = (VSU)_mm512_maskz_loadu_epi32(lanes, s1 + 4 * k);
    const VSU p2 = (VSU)_mm512_maskz_loadu_epi32(lanes, s2 + 4 * k);
    v16qu mq = {};
    if (kMask) mq = (v16qu)_mm_maskz_loadu_epi8(lanes, m + k);
    KESP_COMBINE8_CORE
    _mm512_mask_storeu_epi32(d + 4 * k, lanes, (__m512i)out);
  }
}

#undef KESP_ANY_LANE

template <bool kMask, bool kFull>
KESP_AVX512 void combine16_rows_avx512(const guchar* src1, int stride1, const guchar* src2,
                                       int stride2, const guchar* mask, int mask_stride,
                                       guchar* dest, int dest_stride, int opacity,
                                       int affects_alpha, int length, int rows) {
  for (int r = 0; r < rows; r++)
    combine16_avx512<kMask, kFull>(src1 + r * stride1, src2 + r * stride2,
                                   kMask ? mask + r * mask_stride : nullptr,
                                   dest + r * dest_stride, opacity, affects_alpha, length);
}

#undef KESP_COMBINE8_BODY
#undef KESP_COMBINE8_CORE

KESP_AVX512 inline __m512i rm16_avx512(__m512i a, __m512i b) {
  const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(a, b), _mm512_set1_epi16(128));
  return _mm512_srli_epi16(_mm512_add_epi16(_mm512_srli_epi16(t, 8), t), 8);
}

// GCC 12's AVX-512 headers warn of their own undefined start values here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
KESP_AVX512 void coverage_rows_avx512(guchar* cover, int cover_stride, const guchar* mask,
                                      int mask_stride, guchar* pixels, int pixel_stride,
                                      int opacity, int length, int rows) {
  for (int r = 0; r < rows; r++) {
    guchar* c = cover + r * cover_stride;
    const guchar* m = mask + r * mask_stride;
    guchar* px = pixels + r * pixel_stride;
    for (int k = 0; k < length; k += 16) {
      const __mmask16 lanes = __mmask16((1u << std::min(16, length - k)) - 1);
      __m512i cv = _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(lanes, c + k));
      __m512i mv = _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(lanes, m + k));
      __m512i p = _mm512_maskz_loadu_epi32(lanes, px + 4 * k);
      if (opacity != 255) mv = rm16_avx512(_mm512_set1_epi32(opacity), mv);
      cv = _mm512_add_epi32(cv, rm16_avx512(_mm512_sub_epi32(_mm512_set1_epi32(255), cv), mv));
      const __m512i a = rm16_avx512(_mm512_srli_epi32(p, 24), cv);
      p = _mm512_or_si512(_mm512_and_si512(p, _mm512_set1_epi32(0xFFFFFF)),
                          _mm512_slli_epi32(a, 24));
      _mm_mask_storeu_epi8(c + k, lanes, _mm512_cvtepi32_epi8(cv));
      _mm512_mask_storeu_epi32(px + 4 * k, lanes, p);
    }
  }
}

// apply_mask_to_alpha_row for RGBA rows: round_mul, or round_mul3 in 32-bit
// lanes (255³ + 0x7F5B fits).
KESP_AVX512 void mask_alpha_row_avx512(guchar* row, const guchar* mask, int opacity,
                                       int length) {
  for (int k = 0; k < length; k += 16) {
    const __mmask16 lanes = __mmask16((1u << std::min(16, length - k)) - 1);
    __m512i p = _mm512_maskz_loadu_epi32(lanes, row + 4 * k);
    const __m512i mv = _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(lanes, mask + k));
    __m512i a = _mm512_srli_epi32(p, 24);
    if (opacity == 255) {
      a = rm16_avx512(a, mv);
    } else {
      const __m512i t = _mm512_add_epi32(
          _mm512_mullo_epi32(_mm512_mullo_epi32(a, mv), _mm512_set1_epi32(opacity)),
          _mm512_set1_epi32(0x7F5B));
      a = _mm512_srli_epi32(_mm512_add_epi32(_mm512_srli_epi32(t, 7), t), 16);
    }
    p = _mm512_or_si512(_mm512_and_si512(p, _mm512_set1_epi32(0xFFFFFF)),
                        _mm512_slli_epi32(a, 24));
    _mm512_mask_storeu_epi32(row + 4 * k, lanes, p);
  }
}
#pragma GCC diagnostic pop
#undef KESP_AVX512

bool avx512_usable() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl");
}
bool g_has_avx512 = avx512_usable();

bool g_has_avx2 = __builtin_cpu_supports("avx2");

// round_mul of 32-bit lanes below 256 in their 16-bit halves (the upper
// halves stay zero), as KESP_RM16.
__attribute__((target("avx2"))) inline __m256i rm16_avx2(__m256i a, __m256i b) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_srli_epi16(t, 8), t), 8);
}

// Eight pixels of accumulate_coverage_rows for RGBA rows; len < 8 is a last
// group whose unused lanes are neither read nor written.
__attribute__((target("avx2"))) inline void coverage8_avx2(guchar* c, const guchar* m,
                                                           guchar* px, int opacity, int len) {
  guint64 cq = 0, mq = 0;
  __m256i p, lanes{};
  if (len == 8) {
    memcpy(&cq, c, 8);
    memcpy(&mq, m, 8);
    p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px));
  } else {
    for (int i = 0; i < len; i++) {
      cq |= guint64(c[i]) << (8 * i);
      mq |= guint64(m[i]) << (8 * i);
    }
    lanes =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(len), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    p = _mm256_maskload_epi32(reinterpret_cast<const int*>(px), lanes);
  }
  __m256i cv = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(gint64(cq)));
  __m256i mv = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(gint64(mq)));
  if (opacity != 255) mv = rm16_avx2(_mm256_set1_epi32(opacity), mv);
  cv = _mm256_add_epi32(cv, rm16_avx2(_mm256_sub_epi32(_mm256_set1_epi32(255), cv), mv));
  const __m256i a = rm16_avx2(_mm256_srli_epi32(p, 24), cv);
  p = _mm256_or_si256(_mm256_and_si256(p, _mm256_set1_epi32(0xFFFFFF)),
                      _mm256_slli_epi32(a, 24));
  const __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(cv), _mm256_extracti128_si256(cv, 1));
  cq = guint64(_mm_cvtsi128_si64(_mm_packus_epi16(w, w)));
  if (len == 8) {
    memcpy(c, &cq, 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), p);
  } else {
    for (int i = 0; i < len; i++) c[i] = guchar(cq >> (8 * i));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(px), lanes, p);
  }
}

// The same eight pixels at a time; len < 8 as coverage8_avx2.
__attribute__((target("avx2"))) void mask_alpha_row_avx2(guchar* row, const guchar* mask,
                                                         int opacity, int length) {
  for (int k = 0; k < length; k += 8) {
    const int len = std::min(8, length - k);
    const __m256i lanes =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(len), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    guint64 mq = 0;
    if (len == 8)
      memcpy(&mq, mask + k, 8);
    else
      for (int i = 0; i < len; i++) mq |= guint64(mask[k + i]) << (8 * i);
    int* px = reinterpret_cast<int*>(row + 4 * k);
    __m256i p = _mm256_maskload_epi32(px, lanes);
    const __m256i mv = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(gint64(mq)));
    __m256i a = _mm256_srli_epi32(p, 24);
    if (opacity == 255) {
      a = rm16_avx2(a, mv);
    } else {
      const __m256i t = _mm256_add_epi32(
          _mm256_mullo_epi32(_mm256_mullo_epi32(a, mv), _mm256_set1_epi32(opacity)),
          _mm256_set1_epi32(0x7F5B));
      a = _mm256_srli_epi32(_mm256_add_epi32(_mm256_srli_epi32(t, 7), t), 16);
    }
    p = _mm256_or_si256(_mm256_and_si256(p, _mm256_set1_epi32(0xFFFFFF)),
                        _mm256_slli_epi32(a, 24));
    _mm256_maskstore_epi32(px, lanes, p);
  }
}

__attribute__((target("avx2"))) void color_pixels4_avx2(guchar* dest, guint32 v, int length) {
  const __m256i pattern = _mm256_set1_epi32(gint32(v));
  int i = 0;
  for (; i + 8 <= length; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 4 * i), pattern);
  for (; i < length; i++) memcpy(dest + 4 * i, &v, 4);
}

__attribute__((target("avx2"))) void coverage_rows_avx2(guchar* cover, int cover_stride,
                                                        const guchar* mask, int mask_stride,
                                                        guchar* pixels, int pixel_stride,
                                                        int opacity, int length, int rows) {
  for (int r = 0; r < rows; r++) {
    guchar* c = cover + r * cover_stride;
    const guchar* m = mask + r * mask_stride;
    guchar* px = pixels + r * pixel_stride;
    int i = 0;
    for (; i + 8 <= length; i += 8) coverage8_avx2(c + i, m + i, px + 4 * i, opacity, 8);
    if (i < length) coverage8_avx2(c + i, m + i, px + 4 * i, opacity, length - i);
  }
}
#endif

// Fast form of types 8 and 9 for RGBA with every byte affected.
template <bool kHasAlpha2, bool kMask, bool kFullOpacity>
void combine_rgba_all(const guchar* src1, const guchar* src2, guchar* dest,
                      const guchar* mask, int opacity, int mode_affects_alpha, int length) {
  constexpr int bytes2 = kHasAlpha2 ? 4 : 3;
  constexpr int kChunk = 64;
  int E[kChunk], N[kChunk];
  guchar A[kChunk];
#if defined(KESP_VECTOR_COMBINE)
  if (kHasAlpha2) {
    if (g_has_avx512) {
      combine16_rows_avx512<kMask, kFullOpacity>(src1, 0, src2, 0, mask, 0, dest, 0, opacity,
                                                 mode_affects_alpha, length, 1);
      return;
    }
    if (g_has_avx2) {
      combine8_rows_avx2<kMask, kFullOpacity>(src1, 0, src2, 0, mask, 0, dest, 0, opacity,
                                              mode_affects_alpha, length, 1);
      return;
    }
    const int groups = length / 8;
    if (groups) {
      combine8_base<kMask, kFullOpacity>(src1, src2, mask, dest, opacity, mode_affects_alpha,
                                         groups);
      const int done = groups * 8;
      src1 += 4 * done;
      src2 += 4 * done;
      dest += 4 * done;
      if (kMask) mask += done;
      length -= done;
    }
  }
#endif
  for (int start = 0; start < length; start += kChunk) {
    const int len = std::min(kChunk, length - start);
    const guchar* s1 = src1 + 4 * start;
    const guchar* s2 = src2 + bytes2 * start;
    const guchar* m = kMask ? mask + start : nullptr;
    for (int i = 0; i < len; i++) {
      int e;
      if (kHasAlpha2) {
        const int a2 = s2[4 * i + 3];
        if (kMask)
          e = kFullOpacity ? round_mul(a2, m[i]) : round_mul3(a2, m[i], opacity);
        else
          e = kFullOpacity ? a2 : round_mul(opacity, a2);
      } else {
        if (kMask)
          e = kFullOpacity ? m[i] : round_mul(opacity, m[i]);
        else
          e = opacity;
      }
      const int a1 = s1[4 * i + 3];
      const int n = a1 + round_mul(255 - a1, e);
      E[i] = e;
      N[i] = n;
      A[i] = guchar(mode_affects_alpha ? n : (a1 ? a1 : n));
    }
    {
      guchar* d = dest + 4 * start;
      for (int i = 0; i < len; i++) {
        const float ratio = N[i] ? float(E[i]) / float(N[i]) : 0.0f;
        const float complement = 1.0f - ratio;
        d[4 * i + 0] = float_blend(s1[4 * i + 0], s2[bytes2 * i + 0], ratio, complement);
        d[4 * i + 1] = float_blend(s1[4 * i + 1], s2[bytes2 * i + 1], ratio, complement);
        d[4 * i + 2] = float_blend(s1[4 * i + 2], s2[bytes2 * i + 2], ratio, complement);
        d[4 * i + 3] = A[i];
      }
    }
  }
}

}  // namespace

void combine_row_color_alpha_with_color(const guchar* src1, const guchar* src2,
                                        guchar* dest, const guchar* mask, int opacity,
                                        const int* affect, int mode_affects_alpha,
                                        int length, int bytes1, int has_alpha2) {
  const int alpha = bytes1 - 1;
  const int bytes2 = has_alpha2 ? bytes1 : bytes1 - 1;
  if (bytes1 == 4 && affect[0] && affect[1] && affect[2] && affect[3]) {
    const bool full = opacity == 255;
#define KESP_COMBINE_FAST(HA, M)                                                          \
  (full ? combine_rgba_all<HA, M, true>(src1, src2, dest, mask, opacity, mode_affects_alpha, \
                                        length)                                           \
        : combine_rgba_all<HA, M, false>(src1, src2, dest, mask, opacity,                 \
                                         mode_affects_alpha, length))
    if (has_alpha2)
      mask ? KESP_COMBINE_FAST(true, true) : KESP_COMBINE_FAST(true, false);
    else
      mask ? KESP_COMBINE_FAST(false, true) : KESP_COMBINE_FAST(false, false);
#undef KESP_COMBINE_FAST
    return;
  }
  for (int i = 0; i < length; i++) {
    const int m = mask_at(mask, i);
    int e;
    if (has_alpha2) {
      const int a2 = src2[alpha];
      if (mask)
        e = opacity == 255 ? round_mul(a2, m) : round_mul3(a2, m, opacity);
      else
        e = opacity == 255 ? a2 : round_mul(opacity, a2);
    } else {
      if (mask)
        e = opacity == 255 ? m : round_mul(opacity, m);
      else
        e = opacity;
    }
    const int a1 = src1[alpha];
    const int n = a1 + round_mul(255 - a1, e);
    if (e != 0 && n != 0) {
      if (n == e) {
        for (int b = 0; b < alpha; b++) dest[b] = affect[b] ? src2[b] : src1[b];
      } else {
        const float ratio = float(e) / float(n);
        const float complement = 1.0f - ratio;
        for (int b = 0; b < alpha; b++)
          dest[b] = affect[b] ? float_blend(src1[b], src2[b], ratio, complement) : src1[b];
      }
    } else {
      for (int b = 0; b < alpha; b++) dest[b] = src1[b];
    }
    if (mode_affects_alpha)
      dest[alpha] = affect[alpha] ? guchar(n) : guchar(a1);
    else
      dest[alpha] = a1 ? guchar(a1) : (affect[alpha] ? guchar(n) : 0);
    src1 += bytes1;
    src2 += bytes2;
    dest += bytes1;
  }
}

void combine_rows_color_alpha_with_color(const guchar* src1, int stride1, const guchar* src2,
                                         int stride2, guchar* dest, int dest_stride,
                                         const guchar* mask, int mask_stride, int opacity,
                                         const int* affect, int mode_affects_alpha, int length,
                                         int rows, int bytes1, int has_alpha2) {
  int done = 0;
#if defined(KESP_VECTOR_COMBINE)
  if (bytes1 == 4 && has_alpha2 && affect[0] && affect[1] && affect[2] && affect[3] &&
      (g_has_avx2 || length >= 8)) {
    // With AVX2 or AVX-512 the rows' tails are masked groups; the baseline
    // leaves them to the row loop below.
    const int count = length / 8;
    const bool full = opacity == 255;
#define KESP_ROWS_CALL(M, F)                                                              \
  (g_has_avx512 ? combine16_rows_avx512<M, F>(src1, stride1, src2, stride2, mask, mask_stride,  \
                                              dest, dest_stride, opacity, mode_affects_alpha,   \
                                              length, rows)                               \
  : g_has_avx2 ? combine8_rows_avx2<M, F>(src1, stride1, src2, stride2, mask, mask_stride, dest, \
                                          dest_stride, opacity, mode_affects_alpha, length, rows) \
              : combine8_rows_base<M, F>(src1, stride1, src2, stride2, mask, mask_stride, dest, \
                                          dest_stride, opacity, mode_affects_alpha, count, rows))
    if (mask)
      full ? KESP_ROWS_CALL(true, true) : KESP_ROWS_CALL(true, false);
    else
      full ? KESP_ROWS_CALL(false, true) : KESP_ROWS_CALL(false, false);
#undef KESP_ROWS_CALL
    if (g_has_avx2) return;
    done = count * 8;
    if (done == length) return;
  }
#endif
  const int bytes2 = has_alpha2 ? bytes1 : bytes1 - 1;
  for (int r = 0; r < rows; r++)
    combine_row_color_alpha_with_color(src1 + r * stride1 + done * bytes1,
                                       src2 + r * stride2 + done * bytes2,
                                       dest + r * dest_stride + done * bytes1,
                                       mask ? mask + r * mask_stride + done : nullptr, opacity,
                                       affect, mode_affects_alpha, length - done, bytes1,
                                       has_alpha2);
}

void behind_row_color(const guchar* src1, const guchar* src2, guchar* dest,
                      const guchar* mask, int opacity, const int* affect, int length,
                      int bytes1, int bytes2) {
  const int alpha = bytes1 - 1;
  // A source without alpha counts as opaque and is stepped by its own size.
  const bool has_alpha2 = bytes2 == bytes1;
  for (int i = 0; i < length; i++) {
    const int a1 = src1[alpha];
    const int a2 = has_alpha2 ? src2[alpha] : 255;
    const int e = round_mul3(a2, mask_at(mask, i), opacity);
    const int n = e + round_mul(255 - e, a1);
    const float ratio = n ? float(a1) / float(n) : 0.0f;
    const float complement = 1.0f - ratio;
    for (int b = 0; b < alpha; b++)
      dest[b] = affect[b] ? guchar(int(float(src1[b]) * ratio + float(src2[b]) * complement +
                                       0.0001f))
                          : src1[b];
    dest[alpha] = affect[alpha] ? guchar(n) : guchar(a1);
    src1 += bytes1;
    src2 += bytes2;
    dest += bytes1;
  }
}

void behind_row_indexed(const guchar* src1, const guchar* src2, guchar* dest,
                        const guchar* mask, int opacity, const int* affect, int length,
                        int bytes1, int bytes2) {
  const int alpha = bytes1 - 1;
  const bool has_alpha2 = bytes2 == bytes1;
  for (int i = 0; i < length; i++) {
    const int a2 = has_alpha2 ? src2[alpha] : 255;
    const bool take = round_mul3(a2, mask_at(mask, i), opacity) >= 128 && src1[alpha] >= 128;
    for (int b = 0; b < bytes1; b++) {
      const int s2 = (b == alpha && !has_alpha2) ? 255 : src2[b];
      dest[b] = (affect[b] && take) ? guchar(s2) : src1[b];
    }
    src1 += bytes1;
    src2 += bytes2;
    dest += bytes1;
  }
}

void replace_row_color(const guchar* src1, const guchar* src2, guchar* dest,
                       const guchar* mask, int opacity, const int* affect, int length,
                       int bytes1, int bytes2) {
  const int n = std::min(bytes1, bytes2);
  // At full strength the blend gives src2's byte exactly (x + round_mul(y - x,
  // 255) = y), so a whole-row replace is a copy: the common case of a colour
  // tool's result going back without a selection.
  if (!mask && opacity == 255) {
    bool all = bytes1 == bytes2;
    for (int b = 0; b < n; b++) all = all && affect[b];
    if (all) {
      if (dest != src2) memmove(dest, src2, size_t(length) * size_t(bytes1));
      return;
    }
    for (int i = 0; i < length; i++) {
      for (int b = n; b < bytes1; b++) dest[b] = src1[b];
      for (int b = 0; b < n; b++) dest[b] = affect[b] ? src2[b] : src1[b];
      src1 += bytes1;
      src2 += bytes2;
      dest += bytes1;
    }
    return;
  }
  for (int i = 0; i < length; i++) {
    const int w = round_mul(opacity, mask_at(mask, i));
    for (int b = n; b < bytes1; b++) dest[b] = src1[b];
    for (int b = 0; b < n; b++)
      dest[b] = affect[b] ? guchar(blend_by(src1[b], src2[b], w)) : src1[b];
    src1 += bytes1;
    src2 += bytes2;
    dest += bytes1;
  }
}

void replace_row_indexed(const guchar* src1, const guchar* src2, guchar* dest,
                         const guchar* mask, int opacity, const int* affect, int length,
                         int bytes1, int bytes2) {
  const int n = std::min(bytes1, bytes2);
  for (int i = 0; i < length; i++) {
    const bool take = round_mul(mask_at(mask, i), opacity) != 0;
    for (int b = n; b < bytes1; b++) dest[b] = src1[b];
    for (int b = 0; b < n; b++) dest[b] = (affect[b] && take) ? src2[b] : src1[b];
    src1 += bytes1;
    src2 += bytes2;
    dest += bytes1;
  }
}

void erase_row_color(const guchar* src1, const guchar* src2, guchar* dest,
                     const guchar* mask, int opacity, int length, int bytes) {
  const int alpha = bytes - 1;
  for (int i = 0; i < length; i++) {
    for (int b = 0; b < alpha; b++) dest[b] = src1[b];
    const int a1 = src1[alpha];
    dest[alpha] = guchar(a1 - round_mul(a1, round_mul3(src2[alpha], mask_at(mask, i), opacity)));
    src1 += bytes;
    src2 += bytes;
    dest += bytes;
  }
}

void erase_row_indexed(const guchar* src1, const guchar* src2, guchar* dest,
                       const guchar* mask, int opacity, int length, int bytes) {
  const int alpha = bytes - 1;
  for (int i = 0; i < length; i++) {
    for (int b = 0; b < alpha; b++) dest[b] = src1[b];
    dest[alpha] =
        round_mul3(src2[alpha], mask_at(mask, i), opacity) >= 128 ? 0 : src1[alpha];
    src1 += bytes;
    src2 += bytes;
    dest += bytes;
  }
}

void combine_row(int type, const guchar* src1, const guchar* src2, guchar* dest,
                 const guchar* mask, const guchar* data, int opacity, const int* affect,
                 int mode_affects_alpha, int length, int bytes1, int bytes2) {
  switch (type) {
    case COMBINE_INDEXED_WITH_INDEXED:
      combine_row_indexed_with_indexed(src1, src2, dest, mask, opacity, affect, length, bytes1);
      break;
    case COMBINE_INDEXED_WITH_INDEXED_ALPHA:
      combine_row_indexed_with_indexed_alpha(src1, src2, dest, mask, opacity, affect, length,
                                             bytes1);
      break;
    case COMBINE_INDEXED_ALPHA_WITH_INDEXED_ALPHA:
      combine_row_indexed_alpha_with_indexed_alpha(src1, src2, dest, mask, opacity, affect,
                                                   length);
      break;
    case COMBINE_COLOR_ALPHA_WITH_INDEXED_ALPHA:
      combine_row_color_alpha_with_indexed_alpha(src1, src2, dest, mask, data, opacity, length,
                                                 bytes1);
      break;
    case COMBINE_COLOR_ALPHA_WITH_CHANNEL_MASK:
    case COMBINE_COLOR_ALPHA_WITH_CHANNEL_SELECTION:
      combine_row_color_alpha_with_channel(src1, src2, dest, data, opacity, length, bytes1,
                                           type == COMBINE_COLOR_ALPHA_WITH_CHANNEL_SELECTION);
      break;
    case COMBINE_COLOR_WITH_COLOR:
      combine_row_color_with_color(src1, src2, dest, mask, opacity, affect, length, bytes1);
      break;
    case COMBINE_COLOR_WITH_COLOR_ALPHA:
      combine_row_color_with_color_alpha(src1, src2, dest, mask, opacity, affect, length,
                                         bytes1);
      break;
    case COMBINE_COLOR_ALPHA_WITH_COLOR:
      combine_row_color_alpha_with_color(src1, src2, dest, mask, opacity, affect,
                                         mode_affects_alpha, length, bytes1, FALSE);
      break;
    case COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA:
      combine_row_color_alpha_with_color(src1, src2, dest, mask, opacity, affect,
                                         mode_affects_alpha, length, bytes1, TRUE);
      break;
    case BEHIND_COLOR:
      behind_row_color(src1, src2, dest, mask, opacity, affect, length, bytes1, bytes2);
      break;
    case BEHIND_INDEXED:
      behind_row_indexed(src1, src2, dest, mask, opacity, affect, length, bytes1, bytes2);
      break;
    case REPLACE_COLOR:
      replace_row_color(src1, src2, dest, mask, opacity, affect, length, bytes1, bytes2);
      break;
    case REPLACE_INDEXED:
      replace_row_indexed(src1, src2, dest, mask, opacity, affect, length, bytes1, bytes2);
      break;
    case ERASE_COLOR:
      erase_row_color(src1, src2, dest, mask, opacity, length, bytes1);
      break;
    case ERASE_INDEXED:
      erase_row_indexed(src1, src2, dest, mask, opacity, length, bytes1);
      break;
    case NO_COMBINATION:
      g_warning("NO_COMBINATION");
      break;
    default:
      g_warning("UNKNOWN COMBINATION");
      break;
  }
}

void replace_pixels(const guchar* src1, const guchar* src2, guchar* dest,
                    const guchar* mask, int length, int opacity, const int* affect,
                    int bytes1, int bytes2) {
  if (bytes1 != bytes2) {
    g_warning("replace_pixels only works on commensurate pixel regions");
    return;
  }
  const int alpha = bytes1 - 1;
  const double norm = 1.0 / 65025.0;
  for (int i = 0; i < length; i++) {
    const double w = double(mask[i]) * opacity * norm;
    const double a1 = src1[alpha], a2 = src2[alpha];
    const double A = a1 + w * (a2 - a1);
    for (int b = 0; b < alpha; b++) {
      if (affect[b]) {
        const double s1 = src1[b], s2 = src2[b];
        const double v = A != 0.0 ? (s1 * a1 + w * (s2 * a2 - s1 * a1)) / A : 0.0;
        dest[b] = guchar(std::min(255, int(v + 0.5)));
      } else {
        dest[b] = src1[b];
      }
    }
    dest[alpha] = affect[alpha] ? guchar(int(A + 0.5)) : src1[alpha];
    src1 += bytes1;
    src2 += bytes2;
    dest += bytes2;
  }
}

// ---------------------------------------------------------------- initial rows

void initial_row_channel(const guchar* src, guchar* dest, int length, int dest_bytes) {
  const int alpha = dest_bytes - 1;
  for (int i = 0; i < length; i++) {
    for (int b = 0; b < alpha; b++) dest[b] = src[i];
    dest[alpha] = 255;
    dest += dest_bytes;
  }
}

void initial_row_indexed(const guchar* src, guchar* dest, const guchar* cmap, int length) {
  for (int i = 0; i < length; i++) {
    const guchar* entry = cmap + src[i] * 3;
    dest[0] = entry[0];
    dest[1] = entry[1];
    dest[2] = entry[2];
    dest[3] = 255;
    dest += 4;
  }
}

void initial_row_indexed_alpha(const guchar* src, guchar* dest, const guchar* mask,
                               const guchar* cmap, int opacity, int length) {
  for (int i = 0; i < length; i++) {
    const guchar* entry = cmap + src[0] * 3;
    dest[0] = entry[0];
    dest[1] = entry[1];
    dest[2] = entry[2];
    dest[3] = round_mul3(opacity, src[1], mask_at(mask, i)) >= 128 ? 255 : 0;
    src += 2;
    dest += 4;
  }
}

void initial_row_color(const guchar* src, guchar* dest, const guchar* mask, int opacity,
                       const int* affect, int length, int bytes) {
  if (!affect[bytes]) opacity = 0;
  const int dest_bytes = bytes + 1;
  for (int i = 0; i < length; i++) {
    for (int b = 0; b < bytes; b++) dest[b] = affect[b] ? src[b] : 0;
    dest[bytes] = guchar((mask && opacity) ? round_mul(opacity, mask[i]) : opacity);
    src += bytes;
    dest += dest_bytes;
  }
}

void initial_row_color_alpha(const guchar* src, guchar* dest, const guchar* mask,
                             int opacity, const int* affect, int length, int bytes) {
  const int alpha = bytes - 1;
  for (int i = 0; i < length; i++) {
    for (int b = 0; b < alpha; b++) dest[b] = affect[b] ? src[b] : 0;
    if (!affect[alpha])
      dest[alpha] = 0;
    else
      dest[alpha] = guchar(mask ? round_mul3(opacity, src[alpha], mask[i])
                                : round_mul(opacity, src[alpha]));
    src += bytes;
    dest += bytes;
  }
}

// ---------------------------------------------------------------- small rows

void color_pixels(guchar* dest, const guchar* color, int length, int bytes) {
  if (length <= 0) return;
  if (bytes == 1 || (bytes == 3 && color[0] == color[1] && color[1] == color[2]) ||
      (bytes == 4 && color[0] == color[1] && color[1] == color[2] && color[2] == color[3])) {
    memset(dest, color[0], size_t(length) * bytes);
    return;
  }
  if (bytes == 4) {
    guint32 v;
    memcpy(&v, color, 4);
#if defined(KESP_VECTOR_COMBINE)
    // A dab's canvas is filled per dab: whole vector stores save most of it.
    if (g_has_avx2) {
      color_pixels4_avx2(dest, v, length);
      return;
    }
#endif
    for (int i = 0; i < length; i++) memcpy(dest + 4 * i, &v, 4);
    return;
  }
  for (int i = 0; i < length; i++, dest += bytes)
    for (int b = 0; b < bytes; b++) dest[b] = color[b];
}

void add_alpha_row(const guchar* src, guchar* dest, int length, int bytes) {
  for (int i = 0; i < length; i++) {
    for (int b = 0; b < bytes; b++) dest[b] = src[b];
    dest[bytes] = 255;
    src += bytes;
    dest += bytes + 1;
  }
}

void extract_alpha_row(const guchar* src, const guchar* mask, guchar* dest, int length,
                       int bytes) {
  const int alpha = bytes - 1;
  for (int i = 0; i < length; i++) {
    dest[i] = guchar(round_mul(src[alpha], mask_at(mask, i)));
    src += bytes;
  }
}

void apply_mask_to_alpha_row(guchar* row, const guchar* mask, int opacity, int length,
                             int bytes) {
#if defined(KESP_VECTOR_COMBINE)
  // An incremental dab's canvas goes through here.
  if (bytes == 4 && (g_has_avx512 || g_has_avx2)) {
    (g_has_avx512 ? mask_alpha_row_avx512 : mask_alpha_row_avx2)(row, mask, opacity, length);
    return;
  }
#endif
  const int alpha = bytes - 1;
  for (int i = 0; i < length; i++, row += bytes)
    row[alpha] = guchar(opacity == 255 ? round_mul(row[alpha], mask[i])
                                       : round_mul3(opacity, row[alpha], mask[i]));
}

void combine_mask_into_alpha_row(guchar* row, const guchar* mask, int opacity, int length,
                                 int bytes) {
  const int alpha = bytes - 1;
  for (int i = 0; i < length; i++, row += bytes) {
    const int k = opacity == 255 ? mask[i] : round_mul(opacity, mask[i]);
    row[alpha] = guchar(row[alpha] + round_mul(255 - row[alpha], k));
  }
}

// After the vector forms, whose switches these are.
void paint_funcs_use_avx2(bool allowed) {
#if defined(KESP_VECTOR_COMBINE)
  g_has_avx2 = allowed && __builtin_cpu_supports("avx2");
  g_has_avx512 = allowed && avx512_usable();
#endif
#if defined(KESP_VECTOR_DISSOLVE)
  g_dissolve_avx2 = allowed && __builtin_cpu_supports("avx2");
#endif
}

void paint_funcs_use_avx512(bool allowed) {
#if defined(KESP_VECTOR_COMBINE)
  g_has_avx512 = allowed && avx512_usable();
#endif
}

void accumulate_coverage_rows(guchar* cover, int cover_stride, const guchar* mask,
                              int mask_stride, guchar* pixels, int pixel_stride, int opacity,
                              int length, int rows, int bytes) {
#if defined(KESP_VECTOR_COMBINE)
  if (bytes == 4 && (g_has_avx512 || g_has_avx2)) {
    (g_has_avx512 ? coverage_rows_avx512 : coverage_rows_avx2)(
        cover, cover_stride, mask, mask_stride, pixels, pixel_stride, opacity, length, rows);
    return;
  }
#endif
  for (int r = 0; r < rows; r++) {
    guchar* c = cover + r * cover_stride;
    const guchar* m = mask + r * mask_stride;
    // The coverage first, in a loop over contiguous bytes the compiler can
    // widen; then the alpha, one byte per pixel.
    if (opacity == 255) {
      for (int i = 0; i < length; i++) c[i] = guchar(c[i] + round_mul(255 - c[i], m[i]));
    } else {
      for (int i = 0; i < length; i++)
        c[i] = guchar(c[i] + round_mul(255 - c[i], round_mul(opacity, m[i])));
    }
    guchar* px = pixels + r * pixel_stride + bytes - 1;
    for (int i = 0; i < length; i++, px += bytes) *px = guchar(round_mul(*px, c[i]));
  }
}

void swap_rows(guchar* a, guchar* b, int count) {
  guchar tmp[256];
  while (count > 0) {
    const int n = std::min(count, int(sizeof tmp));
    memcpy(tmp, a, size_t(n));
    memcpy(a, b, size_t(n));
    memcpy(b, tmp, size_t(n));
    a += n;
    b += n;
    count -= n;
  }
}

void gray_to_color_alpha_row(const guchar* src, guchar* dest, int length, int dest_bytes) {
  const int alpha = dest_bytes - 1;
  for (int i = 0; i < length; i++, dest += dest_bytes) {
    for (int b = 0; b < alpha; b++) dest[b] = src[i];
    dest[alpha] = 255;
  }
}

void extract_from_color_row(guchar* src, guchar* dest, const guchar* mask,
                            const guchar* background, int cut, int length, int bytes,
                            int has_alpha) {
  const int colour = has_alpha ? bytes - 1 : bytes;
  const int dest_bytes = colour + 1;
  for (int i = 0; i < length; i++) {
    const int m = mask_at(mask, i);
    for (int b = 0; b < colour; b++) dest[b] = src[b];
    if (has_alpha) {
      dest[colour] = guchar(round_mul(m, src[colour]));
      if (cut) src[colour] = guchar(round_mul(255 - m, src[colour]));
    } else {
      dest[colour] = guchar(m);
      if (cut)
        for (int b = 0; b < bytes; b++) src[b] = guchar(blend_by(src[b], background[b], m));
    }
    src += bytes;
    dest += dest_bytes;
  }
}

void extract_from_indexed_row(guchar* src, guchar* dest, const guchar* mask,
                              const guchar* cmap, const guchar* background, int cut,
                              int length, int bytes, int has_alpha) {
  for (int i = 0; i < length; i++) {
    const int m = mask_at(mask, i);
    const guchar* entry = cmap + src[0] * 3;
    dest[0] = entry[0];
    dest[1] = entry[1];
    dest[2] = entry[2];
    if (has_alpha) {
      dest[3] = guchar(round_mul(m, src[bytes - 1]));
      if (cut) src[bytes - 1] = guchar(round_mul(255 - m, src[bytes - 1]));
    } else {
      dest[3] = guchar(m);
      if (cut && m >= 128) src[0] = background[0];
    }
    src += bytes;
    dest += 4;
  }
}

// ---------------------------------------------------------------- colour spaces

namespace {
float hue_of(int r, int g, int b, int max, int min) {
  const float d = float(max - min);
  float h;
  if (r == max)
    h = float(g - b) / d;
  else if (g == max)
    h = 2.0f + float(b - r) / d;
  else
    h = 4.0f + float(r - g) / d;
  h *= 42.5f;
  if (h < 0.0f) h += 255.0f;
  if (h > 255.0f) h -= 255.0f;
  return h;
}
}  // namespace

void rgb_to_hsv(int* r, int* g, int* b) {
  const int red = *r, green = *g, blue = *b;
  const int max = std::max({red, green, blue});
  const int min = std::min({red, green, blue});
  const float s = max ? float(max - min) * 255.0f / float(max) : 0.0f;
  const float h = s == 0.0f ? 0.0f : hue_of(red, green, blue, max, min);
  *r = int(h);
  *g = int(s);
  *b = max;
}

void hsv_to_rgb(int* h, int* s, int* v) {
  if (*s == 0) {
    *h = *v;
    *s = *v;
    return;
  }
  const float h6 = float(*h) * 6.0f / 255.0f;
  const int i = int(h6);
  const float f = h6 - float(i);
  const float V = float(*v) / 255.0f;
  const float S = float(*s) / 255.0f;
  const float p = V * (1.0f - S) * 255.0f;
  const float q = V * (1.0f - S * f) * 255.0f;
  const float t = V * (1.0f - S * (1.0f - f)) * 255.0f;
  const float vv = V * 255.0f;
  float r, g, b;
  switch (i) {
    case 0: r = vv; g = t; b = p; break;
    case 1: r = q; g = vv; b = p; break;
    case 2: r = p; g = vv; b = t; break;
    case 3: r = p; g = q; b = vv; break;
    case 4: r = t; g = p; b = vv; break;
    case 5: r = vv; g = p; b = q; break;
    default: return;  // hue 255, never produced by rgb_to_hsv
  }
  *h = int(r);
  *s = int(g);
  *v = int(b);
}

void rgb_to_hls(int* r, int* g, int* b) {
  const int red = *r, green = *g, blue = *b;
  const int max = std::max({red, green, blue});
  const int min = std::min({red, green, blue});
  const float l = float(max + min) / 2.0f;
  float h = 0.0f, s = 0.0f;
  if (max != min) {
    const float d = float(max - min);
    s = l < 128.0f ? d * 255.0f / float(max + min) : d * 255.0f / float(511 - max - min);
    h = hue_of(red, green, blue, max, min);
  }
  *r = int(h);
  *g = int(l);
  *b = int(s);
}

namespace {
float hls_value(float n1, float n2, float hue) {
  if (hue > 255.0f)
    hue -= 255.0f;
  else if (hue < 0.0f)
    hue += 255.0f;
  float v;
  if (hue < 42.5f)
    v = n1 + (n2 - n1) * (hue / 42.5f);
  else if (hue < 127.5f)
    v = n2;
  else if (hue < 170.0f)
    v = n1 + (n2 - n1) * ((170.0f - hue) / 42.5f);
  else
    v = n1;
  return v * 255.0f;
}
}  // namespace

void hls_to_rgb(int* h, int* l, int* s) {
  const float hue = float(*h), light = float(*l), sat = float(*s);
  if (*s == 0) {
    *h = *l;
    *s = *l;
    return;
  }
  const float m2 = light < 128.0f ? light * (255.0f + sat) / 65025.0f
                                  : (light + sat - light * sat / 255.0f) / 255.0f;
  const float m1 = light / 127.5f - m2;
  *h = int(hls_value(m1, m2, hue + 85.0f));
  *l = int(hls_value(m1, m2, hue));
  *s = int(hls_value(m1, m2, hue - 85.0f));
}

int rgb_to_lightness(int r, int g, int b) {
  return (std::max({r, g, b}) + std::min({r, g, b})) / 2;
}

void map_to_rgb(int base_type, const guchar* cmap, const guchar* pixel, guchar* rgb) {
  switch (base_type) {
    case RGB:
      rgb[0] = pixel[0];
      rgb[1] = pixel[1];
      rgb[2] = pixel[2];
      break;
    case GRAY:
      rgb[0] = rgb[1] = rgb[2] = pixel[0];
      break;
    case INDEXED: {
      const guchar* entry = cmap + pixel[0] * 3;
      rgb[0] = entry[0];
      rgb[1] = entry[1];
      rgb[2] = entry[2];
      break;
    }
    default:
      break;
  }
}

int map_rgb_to_indexed(const guchar* cmap, int num_cols, const void* image, int r, int g,
                       int b) {
  const guint32 key = (guint32(r) << 16) | (guint32(g) << 8) | guint32(b);
  ColorCacheSlot& slot = g_color_cache[key % kColorCacheSize];
  if (slot.used && slot.image == image && slot.key == key && slot.index < num_cols) {
    const guchar* entry = cmap + slot.index * 3;
    if (entry[0] == slot.rgb[0] && entry[1] == slot.rgb[1] && entry[2] == slot.rgb[2]) {
      g_color_hits++;
      return slot.index;
    }
  }
  int best = 0;
  int best_dist = 195076;
  for (int i = 0; i < num_cols; i++) {
    const int dr = r - cmap[i * 3], dg = g - cmap[i * 3 + 1], db = b - cmap[i * 3 + 2];
    const int dist = dr * dr + dg * dg + db * db;
    if (dist < best_dist) {
      best_dist = dist;
      best = i;
    }
  }
  slot.used = true;
  slot.key = key;
  slot.index = best;
  slot.image = image;
  if (num_cols > 0) memcpy(slot.rgb, cmap + best * 3, 3);
  g_color_misses++;
  return best;
}

void map_rgb_to_indexed_forget(const void* image) {
  for (auto& slot : g_color_cache)
    if (slot.image == image) slot.used = false;
}

void map_rgb_to_indexed_stats(guint* hits, guint* misses) {
  if (hits) *hits = g_color_hits;
  if (misses) *misses = g_color_misses;
}
