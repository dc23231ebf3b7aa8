// tintwarp's mapping without the editor or the toolkit: each of red, green
// and blue through its own sine, cosine or identity curve, and the size of
// the dialog's preview.
#pragma once

#include <cstdint>

// Stored by the editor under the procedure name after an interactive run:
// 36 bytes, the three doubles then the three modes.
#pragma pack(push, 4)
struct MapSettings {
  double redstretch, greenstretch, bluestretch;  // 0 to 128 from the dialog
  int32_t redmode, greenmode, bluemode;          // 0 sine, 1 cosine, 2 none
};
#pragma pack(pop)
static_assert(sizeof(MapSettings) == 36, "the stored record has 36 bytes");

inline constexpr MapSettings MAP_DEFAULTS = {128.0, 128.0, 128.0, 1, 0, 0};
enum { MAP_SINE = 0, MAP_COSINE = 1, MAP_NONE = 2 };

// TRUE when a stored record may be used: known modes and finite stretches
// no larger than the dialog's and the arguments' range (|stretch| <= 128).
bool map_settings_valid(const MapSettings& s);

// Maps the three values in place; a result of exactly 256 becomes 255, and
// a negative stretch gives negative results (the caller keeps the low byte).
void transform(int16_t* red, int16_t* green, int16_t* blue, const MapSettings& s);

// One row of n pixels of bpp bytes (at least 3): red, green and blue
// mapped, further bytes (alpha) copied.
void map_line(const uint8_t* src, uint8_t* dest, int n, int bpp, const MapSettings& s);

// The preview's size for a selection of sel_width x sel_height: the longer
// side at most 128, the other in proportion, each at least 2.
void map_preview_size(int sel_width, int sel_height, int* width, int* height);
